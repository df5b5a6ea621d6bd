#!/usr/bin/env python3
"""Writes the first drafts of the 34 map files in data/maps/.

Each map is laid out from a few building blocks (blocks of houses, roads, runways, furniture,
islands, track loops) so that it reads at a glance: a city grid, an airport with its runway, a
farm, islands in water, a lava track, platforms in space, toy-sized rooms. Layouts are seeded per
map, so a run writes the same files again. Once a map has been edited by hand, its JSON file is
the source: run this only with --only NAME for maps you want to start over.

Units are metres; characters stand about 1 m tall. In the house, room and classroom maps the
furniture is built at toy scale (a table top 8 m up), so the characters are toy-sized.
"""
import argparse
import json
import math
import os
import random
import sys

MAP_NAMES = [
    "MilitaryBase", "City", "Airport", "Office", "Sandbox", "CrashedAtomicStation",
    "House", "Sandbox2", "BigParking", "Farm", "ZArena1", "ZombieTown2",
    "Islands", "Port", "Circuit02", "Empty", "Sandbox3", "RaceTrack1",
    "RaceTrack2", "House004", "Classroom", "ModernHome", "Space", "SpaceStation",
    "SpaceHangar", "PiratesIsland", "FunPhysicsBase", "Town370", "KidRoom", "Sea1",
    "Sea2", "LavaTrack", "ZTown3", "VeskoHouse",
]

ZOMBIE_MAPS = {"ZArena1", "ZombieTown2", "ZTown3"}


def r2(v):
    return round(v, 2)


def vec(*v):
    return [r2(x) for x in v]


class Map:
    def __init__(self, name, seed):
        self.name = name
        self.rng = random.Random(seed)
        self.geometry = []
        self.respawn = []
        self.zombie = []
        self.surfaces = []
        self.objects = []
        self.env = {
            "sky": {"top": "#5EA9F2", "horizon": "#CFE8FF", "bottom": "#E9F4FF"},
            "fog": {"color": "#CFE8FF", "start": 60.0, "end": 220.0},
            "ambient": "#9AAABE",
            "sun": {"rotation": [50.0, -30.0, 0.0], "color": "#FFF4E0", "intensity": 1.0},
            "ground": {"size": [200.0, 200.0], "y": 0.0, "color": "#7CC46A", "material": "grass"},
            "gravity": -9.81,
        }
        self.limits = {"maxInvObjectsCount": 100, "maxVehiclesCount": 10}
        self.kill_floor = -40.0
        self.hidden = None
        self.nav = False

    # ---- building blocks
    def box(self, pos, size, color, material="plastic", rot=(0, 0, 0), name=None):
        g = {"shape": "box", "position": vec(*pos), "size": vec(*size), "color": color, "material": material}
        if any(rot):
            g["rotation"] = vec(*rot)
        if name:
            g["name"] = name
        self.geometry.append(g)

    def ramp(self, pos, size, color, material="concrete", yaw=0.0, name=None):
        """A wedge rising along its local +Z: height size[1] at the far end, 0 at the near end."""
        g = {"shape": "ramp", "position": vec(*pos), "size": vec(*size), "color": color, "material": material}
        if yaw:
            g["rotation"] = vec(0, yaw, 0)
        if name:
            g["name"] = name
        self.geometry.append(g)

    def cylinder(self, pos, radius, height, color, material="concrete", name=None):
        g = {"shape": "cylinder", "position": vec(*pos), "radius": r2(radius), "height": r2(height),
             "color": color, "material": material}
        if name:
            g["name"] = name
        self.geometry.append(g)

    def sphere(self, pos, radius, color, material="plastic"):
        self.geometry.append({"shape": "sphere", "position": vec(*pos), "radius": r2(radius),
                              "color": color, "material": material})

    def surface(self, kind, pos, size):
        """Water or lava: a flat surface with its top at pos[1]."""
        self.surfaces.append({"kind": kind, "position": vec(*pos), "size": vec(*size)})

    def spawn(self, x, y, z, yaw=None):
        if yaw is None:
            yaw = math.degrees(math.atan2(-x, -z)) % 360 if (x or z) else 0.0
        self.respawn.append({"position": vec(x, y, z), "yaw": r2(yaw)})

    def spawn_ring(self, count, radius, y=0.0, cx=0.0, cz=0.0):
        for i in range(count):
            a = 2 * math.pi * i / count
            self.spawn(cx + radius * math.sin(a), y, cz + radius * math.cos(a))

    def zombie_spawn(self, x, y, z):
        self.zombie.append(vec(x, y, z))

    def house(self, x, z, w, d, h, wall, roof, yaw=0.0):
        self.box((x, h / 2, z), (w, h, d), wall, "plaster", rot=(0, yaw, 0))
        self.box((x, h + 0.4, z), (w + 0.6, 0.8, d + 0.6), roof, "roof", rot=(0, yaw, 0))

    def tree(self, x, z, h=4.0):
        self.cylinder((x, h * 0.35, z), 0.25, h * 0.7, "#8B5A2B", "wood")
        self.sphere((x, h * 0.8, z), h * 0.3, "#3FA34D", "leaves")

    def fence(self, x0, z0, x1, z1, color="#C8A165"):
        length = math.hypot(x1 - x0, z1 - z0)
        yaw = math.degrees(math.atan2(x1 - x0, z1 - z0))
        self.box(((x0 + x1) / 2, 0.6, (z0 + z1) / 2), (0.2, 1.2, length), color, "wood", rot=(0, yaw, 0))

    def walls(self, half, height, color, thickness=1.0, material="concrete"):
        for sx, sz, w, d in ((0, half, 2 * half, thickness), (0, -half, 2 * half, thickness),
                             (half, 0, thickness, 2 * half), (-half, 0, thickness, 2 * half)):
            self.box((sx, height / 2, sz), (w, height, d), color, material)

    def road(self, x, z, w, d, color="#4A4A52"):
        self.box((x, 0.02, z), (w, 0.04, d), color, "asphalt")

    def track_loop(self, rx, rz, width, segments, color="#3C3C44", barrier="#E8E8E8", y=0.0):
        """An oval ring of road pieces with low barriers on both sides."""
        for i in range(segments):
            a0 = 2 * math.pi * i / segments
            a1 = 2 * math.pi * (i + 1) / segments
            x0, z0 = rx * math.sin(a0), rz * math.cos(a0)
            x1, z1 = rx * math.sin(a1), rz * math.cos(a1)
            length = math.hypot(x1 - x0, z1 - z0) + 0.6
            yaw = math.degrees(math.atan2(x1 - x0, z1 - z0))
            mx, mz = (x0 + x1) / 2, (z0 + z1) / 2
            self.box((mx, y + 0.03, mz), (width, 0.06, length), color, "asphalt", rot=(0, yaw, 0))
            nx, nz = math.cos(math.radians(yaw)), -math.sin(math.radians(yaw))
            for side in (-1, 1):
                off = side * (width / 2 + 0.3)
                stripe = barrier if i % 2 == 0 else "#E04040"
                self.box((mx + nx * off, y + 0.45, mz + nz * off), (0.5, 0.9, length), stripe, "plastic",
                         rot=(0, yaw, 0))

    def blocked(self, p):
        """Whether a character standing at p would be inside a piece of geometry (a rough test:
        boxes and ramps by their yaw only)."""
        x, y, z = p
        for g in self.geometry:
            gx, gy, gz = g["position"]
            if g["shape"] in ("box", "ramp"):
                sx, sy, sz = g["size"]
                yaw = math.radians(g.get("rotation", [0, 0, 0])[1])
                dx, dz = x - gx, z - gz
                lx = dx * math.cos(yaw) - dz * math.sin(yaw)
                lz = dx * math.sin(yaw) + dz * math.cos(yaw)
                y0, y1 = (gy, gy + sy) if g["shape"] == "ramp" else (gy - sy / 2, gy + sy / 2)
                if abs(lx) < sx / 2 + 0.6 and abs(lz) < sz / 2 + 0.6 and y0 < y + 1.2 and y1 > y + 0.3:
                    return True
            elif g["shape"] == "cylinder":
                r, h = g["radius"], g["height"]
                if math.hypot(x - gx, z - gz) < r + 0.6 and gy - h / 2 < y + 1.2 and gy + h / 2 > y + 0.3:
                    return True
            elif g["shape"] == "sphere":
                if math.dist(p, [gx, gy, gz]) < g["radius"] + 0.7:
                    return True
        return False

    def clear_spawns(self):
        """Moves every respawn point that stands inside geometry to the nearest free spot."""
        for sp in self.respawn:
            x, y, z = sp["position"]
            if not self.blocked((x, y, z)):
                continue
            for step in range(1, 80):
                r = step * 0.75
                found = None
                for k in range(16):
                    a = 2 * math.pi * k / 16
                    c = (x + r * math.sin(a), y, z + r * math.cos(a))
                    if not self.blocked(c):
                        found = c
                        break
                if found:
                    sp["position"] = vec(*found)
                    break
            else:
                raise SystemExit(f"gen-maps: {self.name}: no free spot near respawn point {sp['position']}")

    def finish(self):
        self.clear_spawns()
        if self.hidden is None:
            # A closed room under the map where paused characters wait out of sight.
            self.hidden = vec(0, self.kill_floor + 12.0, 0)
            hx, hy, hz = self.hidden
            self.box((hx, hy - 0.5, hz), (6, 1, 6), "#404040", "concrete", name="HiddenRoomFloor")
        return {
            "name": self.name,
            "environment": self.env,
            "limits": self.limits,
            "isNavMeshArena": self.nav,
            "killFloorY": self.kill_floor,
            "hiddenPoint": self.hidden,
            "respawnPoints": self.respawn,
            "zombieSpawnPoints": self.zombie,
            "surfaces": self.surfaces,
            "geometry": self.geometry,
            "objects": self.objects,
        }


# ------------------------------------------------------------------ themes

def city_grid(m, blocks=4, block=22.0, street=10.0, tall=(6, 30), palette=None):
    palette = palette or ["#F2B880", "#8EC5E8", "#F19C9C", "#A8D99A", "#D4D4D4", "#F5D76E"]
    m.env["ground"].update(color="#8E8E96", material="concrete")
    span = blocks * block + (blocks + 1) * street
    half = span / 2
    for i in range(blocks + 1):
        c = -half + i * (block + street) + street / 2
        m.road(c, 0, street, span)
        m.road(0, c, span, street)
    for bx in range(blocks):
        for bz in range(blocks):
            cx = -half + street + bx * (block + street) + block / 2
            cz = -half + street + bz * (block + street) + block / 2
            m.box((cx, 0.1, cz), (block, 0.2, block), "#BDBDBD", "concrete")  # sidewalk
            for qx in (-1, 1):
                for qz in (-1, 1):
                    h = m.rng.uniform(*tall)
                    w = block / 2 - 2
                    m.box((cx + qx * block / 4, h / 2 + 0.2, cz + qz * block / 4), (w, h, w),
                          m.rng.choice(palette), "plaster")
    # a ramp or two for stunts
    m.ramp((-half + street / 2, 0, 0), (6, 2.5, 10), "#F0A030", yaw=0)
    m.ramp((block / 2 + street / 2 + 5, 0, -half + street / 2), (6, 2.5, 10), "#F0A030", yaw=90)
    return half


def open_field(m, size, color, material, props=0):
    m.env["ground"].update(size=[size, size], color=color, material=material)
    for _ in range(props):
        x, z = m.rng.uniform(-size / 3, size / 3), m.rng.uniform(-size / 3, size / 3)
        kind = m.rng.random()
        if kind < 0.4:
            s = m.rng.uniform(1.5, 4)
            m.box((x, s / 2, z), (s, s, s), m.rng.choice(["#F2C14E", "#F78154", "#4D9DE0", "#7DCE82"]))
        elif kind < 0.7:
            m.ramp((x, 0, z), (5, m.rng.uniform(1, 3), 8), "#E0E0E0", yaw=m.rng.choice([0, 90, 180, 270]))
        else:
            m.cylinder((x, 1, z), m.rng.uniform(1, 2.5), 2, "#B388EB")


def toy_room(m, half, floor, wall, furniture):
    """A room seen by toy-sized characters: walls 30 m high, furniture at that scale."""
    m.env["ground"].update(size=[2 * half, 2 * half], color=floor, material="wood")
    m.env["fog"].update(start=80.0, end=260.0, color="#F3EAD8")
    m.env["sky"].update(top="#F5EBDD", horizon="#F5EBDD", bottom="#F5EBDD")
    # Indoors the light is warm and mostly bounced: a brighter, warmer shade.
    m.env["ambient"] = "#BCB0A2"
    m.walls(half, 30.0, wall, thickness=2.0, material="plaster")
    for f in furniture:
        f(m)


def table(x, z, w=24, d=14, h=8, color="#A0522D"):
    def build(m):
        m.box((x, h, z), (w, 1, d), color, "wood")
        for sx in (-1, 1):
            for sz in (-1, 1):
                m.box((x + sx * (w / 2 - 1), h / 2, z + sz * (d / 2 - 1)), (1, h, 1), color, "wood")
        # a book ramp up, its high end flush with the table top
        m.ramp((x + w / 2 + 5, 0, z), (4, h + 0.5, 14), "#D2B48C", "wood", yaw=-90)
    return build


def sofa(x, z, color="#6C8EBF", yaw=0):
    def build(m):
        m.box((x, 2.5, z), (22, 5, 9), color, "fabric", rot=(0, yaw, 0))
        m.box((x, 7, z - 3.5), (22, 5, 2), color, "fabric", rot=(0, yaw, 0))
    return build


def bed(x, z, color="#E6A0C4"):
    def build(m):
        m.box((x, 3, z), (20, 6, 30), "#FFFFFF", "fabric")
        m.box((x, 6.5, z - 12), (16, 2, 5), color, "fabric")
        m.ramp((x - 13, 0, z + 6), (5, 6, 12), "#C4A484", "wood", yaw=90)
    return build


def blocks(x, z, n, seed_colors=("#E63946", "#F1C453", "#2A9D8F", "#457B9D")):
    def build(m):
        for i in range(n):
            s = m.rng.choice([3, 4, 5])
            m.box((x + m.rng.uniform(-15, 15), s / 2, z + m.rng.uniform(-15, 15)), (s, s, s),
                  m.rng.choice(seed_colors), "plastic", rot=(0, m.rng.uniform(0, 90), 0))
    return build


def islands(m, count, radius_range, spread, sand="#F4D58D", grass="#6FBF5B"):
    m.env["ground"] = None
    m.surface("water", (0, 0, 0), (spread * 2.6, spread * 2.6))
    m.kill_floor = -30.0
    centres = [(0.0, 0.0)]
    for i in range(count - 1):
        a = 2 * math.pi * i / (count - 1)
        centres.append((spread * math.sin(a), spread * math.cos(a)))
    for cx, cz in centres:
        r = m.rng.uniform(*radius_range)
        m.cylinder((cx, 0.0, cz), r, 2.0, sand, "sand")
        m.cylinder((cx, 1.1, cz), r * 0.8, 0.4, grass, "grass")
        for _ in range(3):
            a = m.rng.uniform(0, 2 * math.pi)
            d = m.rng.uniform(0, r * 0.6)
            m.tree(cx + d * math.sin(a), cz + d * math.cos(a), 5)
    return centres


# ------------------------------------------------------------------ maps

def build(name):
    seed = sum(ord(c) * (i + 1) for i, c in enumerate(name))
    m = Map(name, seed)
    builder = BUILDERS[name]
    builder(m)
    if name in ZOMBIE_MAPS:
        m.nav = True
    return m.finish()


def b_military_base(m):
    m.env["ground"].update(color="#A89F6B", material="sand", size=[220, 220])
    m.walls(70, 4, "#7A7D5A")
    for i in range(4):
        m.box((-40 + i * 18, 3, -40), (12, 6, 24), "#6B7350", "metal", name="Barracks")
    for x, z in ((-62, -62), (62, -62), (-62, 62), (62, 62)):
        m.cylinder((x, 5, z), 1, 10, "#5A5A48", "metal")
        m.box((x, 10.5, z), (5, 1, 5), "#6B7350", "metal")
    m.box((30, 0.05, 25), (24, 0.1, 24), "#505050", "concrete", name="Helipad")
    for i in range(8):
        m.box((-20 + i * 5, 0.6, 10), (4, 1.2, 1.2), "#C2B280", "sand", name="Sandbags")
    m.ramp((0, 0, 40), (8, 3, 12), "#8A8A7A")
    m.spawn_ring(8, 30)


def b_city(m):
    half = city_grid(m)
    m.env["ground"]["size"] = [half * 2 + 40, half * 2 + 40]
    # On the avenues at the city's edge, looking up them: the middle avenue first.
    street = 10.0
    avenues = [-half + street / 2 + k * (22.0 + street) for k in range(5)]
    for x in (avenues[2], avenues[1], avenues[3], avenues[0], avenues[4]):
        m.spawn(x, 0.1, -half + 3, 0.0)
        m.spawn(x, 0.1, half - 3, 180.0)


def airliner(m, x, z, livery="#2E86DE"):
    """A parked airliner built from boxes, nose towards -Z."""
    m.box((x, 3.2, z), (4, 4, 30), "#DCE1E8", "metal", name="Airliner")
    m.box((x, 3.2, z - 15.6), (3.2, 3.0, 1.4), "#DCE1E8", "metal")  # nose
    m.box((x, 4.0, z), (4.1, 0.6, 30.1), livery, "paint")  # stripe along the windows
    m.box((x, 2.6, z + 1), (32, 0.6, 6), "#C5CCD6", "metal")  # wings
    m.box((x, 7.2, z + 13), (0.6, 5, 4), livery, "paint")  # tail fin
    m.box((x, 5.0, z + 13.5), (12, 0.4, 3), "#C5CCD6", "metal")  # tail wings
    for wx in (-7, 7):
        m.box((x + wx, 1.6, z), (1.8, 1.8, 4), "#B0B8C4", "metal")  # engines
    for gx, gz in ((0, -11), (-2, 2), (2, 2)):
        m.box((x + gx, 0.6, z + gz), (0.5, 1.2, 0.5), "#333333", "metal")  # gear


def b_airport(m):
    m.env["ground"].update(size=[400, 400], color="#8FBF6A")
    m.box((0, 0.03, 0), (30, 0.06, 320), "#3E3E46", "asphalt", name="Runway")
    for z in range(-150, 151, 20):
        m.box((0, 0.07, z), (1, 0.02, 8), "#FFFFFF", "paint")
    m.box((45, 0.03, 0), (14, 0.06, 200), "#4A4A52", "asphalt", name="Taxiway")
    m.box((90, 7, -40), (40, 14, 80), "#D8E2EC", "glass", name="Terminal")
    for i, z in enumerate((40, 80)):
        m.box((95, 8, z), (36, 16, 30), "#B0B8C0", "metal", name="Hangar")
    m.cylinder((70, 12, 60), 3, 24, "#E0E0E0", "concrete", name="ControlTower")
    m.box((70, 25, 60), (9, 4, 9), "#7FB3D5", "glass")
    airliner(m, 22, -95)
    airliner(m, 0, -30, livery="#E84A5F")
    for i in range(3):
        m.box((30 + i * 5, 1.0, -105), (2.4, 2, 4), "#F6C945", "metal", name="ServiceTruck")
    for i in range(8):
        m.spawn(60 + (i % 4) * 6, 0, -90 + (i // 4) * 6, 270)


def b_office(m):
    desks = [table(x, z, 26, 14, 7, "#8C8C8C") for x in (-50, 0, 50) for z in (-40, 0, 40)]
    toy_room(m, 90, "#B9B4A6", "#E6E2D8", desks + [sofa(-60, 75, "#4A6FA5"), blocks(60, 70, 6)])
    for x, z in ((-60, -70), (60, -70)):
        m.box((x, 20, z), (20, 40, 20), "#6D6D6D", "metal", name="FilingCabinet")
    m.spawn_ring(8, 25)


def b_sandbox(m):
    open_field(m, 200, "#9BD17C", "grass", props=12)
    m.spawn_ring(8, 12)


def b_sandbox2(m):
    open_field(m, 240, "#E8D59A", "sand", props=10)
    for i in range(4):
        m.ramp((-60 + i * 40, 0, 50), (10, 4 + i, 16), "#F4A261")
    m.spawn_ring(8, 14)


def b_sandbox3(m):
    open_field(m, 200, "#B8C4CE", "concrete", props=8)
    for i in range(5):
        m.box((-50 + i * 25, 1.5 + i, -50), (12, 3 + 2 * i, 12), "#90A4AE", "concrete")
    m.spawn_ring(8, 12)


def b_empty(m):
    open_field(m, 300, "#A5D6A7", "grass", props=0)
    m.spawn_ring(6, 10)


def b_crashed_atomic(m):
    m.env["ground"].update(color="#7F8C6A", material="dirt")
    m.env["sky"].update(top="#7A8B7F", horizon="#C7D1B5")
    m.env["fog"].update(color="#B8C4A0", start=40.0, end=180.0)
    for x, z in ((-40, -30), (-40, 30)):
        m.cylinder((x, 16, z), 14, 32, "#C9C3B5", "concrete", name="CoolingTower")
    m.box((30, 10, 0), (36, 20, 40), "#9E9E8E", "concrete", name="Reactor")
    m.cylinder((30, 24, 0), 10, 8, "#8A8A7E", "concrete")
    for _ in range(30):
        s = m.rng.uniform(1, 4)
        m.box((m.rng.uniform(-70, 70), s / 4, m.rng.uniform(-70, 70)), (s, s / 2, s * 1.5), "#8C8470",
              "concrete", rot=(m.rng.uniform(-20, 20), m.rng.uniform(0, 180), m.rng.uniform(-20, 20)))
    m.surface("lava", (-7, 0.15, 0), (30, 14))  # a glowing spill between the towers and the reactor
    m.spawn_ring(8, 55)


def b_house(m):
    toy_room(m, 85, "#C8A27A", "#F1E3C6",
             [table(0, 0), sofa(-45, 60), bed(50, 45), blocks(-40, -40, 8)])
    m.box((-70, 14, -60), (8, 28, 30), "#8B6B4A", "wood", name="Shelf")
    m.spawn_ring(8, 30)


def b_house004(m):
    toy_room(m, 80, "#D9C5A0", "#E3EEF5",
             [table(-20, -20, 28, 16, 9, "#6F4E37"), sofa(40, -50, "#B56576"), bed(-45, 45, "#90BE6D")])
    m.spawn_ring(8, 28)


def b_modern_home(m):
    toy_room(m, 90, "#C9BBA6", "#FAFAFA",
             [table(30, 30, 30, 12, 9, "#FFFFFF"), sofa(-40, -50, "#2B2D42"), blocks(50, -50, 5)])
    m.box((-50, 4.5, 40), (36, 9, 14), "#ADB5BD", "stone", name="KitchenIsland")
    m.spawn_ring(8, 30)


def b_vesko_house(m):
    toy_room(m, 75, "#B08968", "#EDE0D4",
             [table(0, 20, 22, 14, 8, "#7F5539"), sofa(-35, -45, "#9C6644"), bed(40, -30, "#DDB892")])
    m.spawn_ring(8, 40)  # out from under the table, so the first view shows the room


def b_classroom(m):
    desks = [table(x, z, 16, 11, 7, "#C19A6B") for x in (-45, -15, 15, 45) for z in (-30, 0, 30)]
    toy_room(m, 80, "#CDB891", "#F0EAD6", desks)
    m.box((0, 16, 77), (70, 22, 1), "#2F4F4F", "paint", name="Blackboard")
    m.box((0, 5, 60), (30, 10, 12), "#8B5A2B", "wood", name="TeacherDesk")
    m.spawn_ring(8, 55)


def b_kid_room(m):
    toy_room(m, 80, "#8DB8E8", "#FFF1E6",
             [bed(45, 40, "#FFB5A7"), blocks(-20, -10, 14), table(-40, 50, 20, 12, 6, "#FCD5CE")])
    m.cylinder((-50, 3, -50), 8, 6, "#F9844A", "plastic", name="ToyDrum")
    m.sphere((20, 5, -50), 5, "#43AA8B", "plastic")
    m.spawn_ring(8, 28)


def b_big_parking(m):
    m.env["ground"].update(color="#55555E", material="asphalt", size=[220, 220])
    for row in range(6):
        for col in range(12):
            m.box((-66 + col * 12, 0.05, -60 + row * 24), (0.3, 0.02, 6), "#FFFFFF", "paint")
    m.box((0, 4, 70), (120, 0.6, 30), "#8D8D8D", "concrete", name="UpperDeck")
    for x in range(-55, 56, 22):
        m.box((x, 2, 70), (1.5, 4, 1.5), "#8D8D8D", "concrete")
    m.ramp((75, 0, 70), (10, 4, 22), "#9E9E9E", yaw=-90)
    cars = ["#E63946", "#F1FAEE", "#457B9D", "#F4A261", "#2A9D8F", "#1D3557"]
    for row in range(6):
        for col in range(11):
            x, z = -60 + col * 12, -60 + row * 24
            if math.hypot(x, z) < 48 or m.rng.random() < 0.45:
                continue  # the middle stays open for play; some bays are empty
            c = m.rng.choice(cars)
            m.box((x, 0.75, z), (2.2, 1.1, 4.4), c, "metal", name="ParkedCar")
            m.box((x, 1.7, z - 0.2), (2.0, 0.8, 2.4), c, "metal")
    m.spawn_ring(10, 40)


def b_farm(m):
    m.env["ground"].update(color="#8DBF5A", material="grass", size=[240, 240])
    m.box((-30, 6, -20), (22, 12, 30), "#B23A2E", "wood", name="Barn")
    # a gable roof: two ramps rising to a ridge along the barn's length
    m.ramp((-30 - 6, 12, -20), (31, 5, 12), "#6E2A20", "roof", yaw=90, name="BarnRoof")
    m.ramp((-30 + 6, 12, -20), (31, 5, 12), "#6E2A20", "roof", yaw=-90, name="BarnRoof")
    m.cylinder((-8, 9, -30), 4, 18, "#C0C0C0", "metal", name="Silo")
    for i, c in enumerate(("#D9B44A", "#7BA05B", "#C68642", "#9ACD32")):
        m.box((30 + (i % 2) * 34, 0.05, -30 + (i // 2) * 34), (30, 0.1, 30), c, "dirt", name="Field")
    m.fence(-60, -60, 60, -60)
    m.fence(60, -60, 60, 60)
    m.fence(60, 60, -60, 60)
    m.fence(-60, 60, -60, -60)
    for i in range(6):
        m.box((-40 + i * 3, 0.6, 30), (1.2, 1.2, 1.2), "#E6C229", "hay", name="HayBale")
    for x, z in ((-50, 45), (-45, 50), (50, 45)):
        m.tree(x, z, 6)
    m.spawn_ring(8, 40)


def b_zarena1(m):
    m.env["ground"].update(color="#9C8B6E", material="dirt", size=[140, 140])
    m.env["sky"].update(top="#4B3F5C", horizon="#C98E6A")
    m.env["fog"].update(color="#8C6E5A", start=25.0, end=110.0)
    m.walls(50, 6, "#6E5B45", thickness=2.0, material="stone")
    for x, z in ((-20, -20), (20, -20), (-20, 20), (20, 20)):
        m.cylinder((x, 4, z), 2.5, 8, "#7D6B55", "stone", name="Pillar")
    m.box((0, 1, 0), (10, 2, 10), "#8A7A62", "stone")
    m.spawn_ring(8, 10)
    for x, z in ((-44, -44), (44, -44), (-44, 44), (44, 44), (0, 44), (0, -44)):
        m.zombie_spawn(x, 0, z)


def town(m, houses, spread, colors):
    m.road(0, 0, 10, spread * 2.2)
    m.road(0, 0, spread * 2.2, 10)
    lots = []  # (x, z, half width, half depth) of each house, so nothing grows through a wall

    def free(x, z, hw, hd):
        return all(abs(x - lx) > hw + lw + 2 or abs(z - lz) > hd + ld + 2 for lx, lz, lw, ld in lots)

    for _ in range(houses):
        for _try in range(20):
            x = m.rng.choice([-1, 1]) * m.rng.uniform(12, spread)
            z = m.rng.choice([-1, 1]) * m.rng.uniform(12, spread)
            w, d, h = m.rng.uniform(8, 12), m.rng.uniform(8, 12), m.rng.uniform(4, 7)
            if free(x, z, w / 2 + 0.3, d / 2 + 0.3):
                break
        lots.append((x, z, w / 2 + 0.3, d / 2 + 0.3))
        m.house(x, z, w, d, h, m.rng.choice(colors), m.rng.choice(["#8C3B2E", "#3B5B8C", "#5C5C5C"]))
    for _ in range(houses // 2):
        for _try in range(20):
            x, z = m.rng.uniform(-spread, spread), m.rng.uniform(-spread, spread)
            if free(x, z, 2, 2) and abs(x) > 8 and abs(z) > 8:  # off the roads too
                break
        m.tree(x, z, m.rng.uniform(4, 7))


def b_zombie_town2(m):
    m.env["sky"].update(top="#3D3B4F", horizon="#A67C6D")
    m.env["fog"].update(color="#7D6A66", start=20.0, end=100.0)
    m.env["ground"].update(color="#6B7A55", size=[180, 180])
    town(m, 14, 60, ["#A89F91", "#8F8A7E", "#B5A58C"])
    m.spawn_ring(8, 6)
    for x, z in ((-70, 0), (70, 0), (0, -70), (0, 70), (-60, -60), (60, 60)):
        m.zombie_spawn(x, 0, z)


def b_ztown3(m):
    m.env["sky"].update(top="#2E2B3A", horizon="#8E6F68")
    m.env["fog"].update(color="#6E5F5D", start=18.0, end=90.0)
    m.env["ground"].update(color="#5E6B4C", size=[170, 170])
    town(m, 12, 55, ["#9E9484", "#877F70"])
    m.box((0, 2, 35), (20, 4, 12), "#7A6F60", "concrete", name="Gas station")
    m.spawn_ring(8, 6)
    for x, z in ((-65, 20), (65, -20), (20, -65), (-20, 65), (-60, -55)):
        m.zombie_spawn(x, 0, z)


def b_town370(m):
    m.env["ground"].update(size=[200, 200])
    town(m, 18, 70, ["#F2D0A4", "#F1E3C6", "#C9E4CA", "#B8D8F8", "#F7C8C8"])
    m.box((0, 0.1, 0), (16, 0.2, 16), "#D0D0D0", "stone", name="Square")
    m.cylinder((0, 1.5, 0), 2, 3, "#A0C4FF", "stone", name="Fountain")
    m.spawn_ring(8, 12)


def b_islands(m):
    centres = islands(m, 6, (12, 18), 55)
    for cx, cz in centres[1:]:
        length = math.hypot(cx, cz) - 22
        yaw = math.degrees(math.atan2(cx, cz))
        mx, mz = cx * 0.5, cz * 0.5
        m.box((mx, 1.2, mz), (3, 0.4, length), "#A0522D", "wood", rot=(0, yaw, 0), name="Bridge")
    for cx, cz in centres:
        m.spawn(cx + 3, 1.5, cz + 3)
    m.spawn(0, 1.5, -5)
    m.spawn(-4, 1.5, 0)


def b_pirates_island(m):
    islands(m, 3, (20, 26), 45, sand="#EED9A0", grass="#5DAA4F")
    m.box((0, 3, -70), (10, 5, 34), "#6B4226", "wood", name="PirateShip")
    m.cylinder((0, 12, -70), 0.5, 16, "#4A2F1B", "wood")
    m.box((0, 14, -70), (0.2, 8, 10), "#F5F5F5", "fabric")
    m.box((10, 1.3, 0), (2, 1.2, 1.4), "#8B5A2B", "wood", name="TreasureChest")
    m.spawn_ring(8, 10, y=1.5)


def b_port(m):
    m.env["ground"].update(color="#8A8F96", material="concrete", size=[200, 120])
    m.env["ground"]["center"] = [0, -40]
    m.surface("water", (0, -1.0, 70), (260, 100))
    m.box((0, -0.5, 25), (160, 1, 10), "#7D6650", "wood", name="Pier")
    colors = ["#D1495B", "#EDAE49", "#00798C", "#30638E", "#66A182"]
    for row in range(3):
        for col in range(8):
            for h in range(m.rng.randint(1, 3)):
                m.box((-56 + col * 16, 1.3 + h * 2.6, -30 + row * 8), (12, 2.6, 2.5), m.rng.choice(colors), "metal",
                      name="Container")
    for x in (-40, 0, 40):
        m.box((x, 12, 20), (2, 24, 2), "#F2C14E", "metal", name="Crane")
        m.box((x, 24, 26), (2, 2, 20), "#F2C14E", "metal")
    m.spawn_ring(8, 20, cz=-60)


def b_circuit(m):
    m.env["ground"].update(size=[260, 260])
    m.track_loop(80, 50, 14, 40)
    m.box((0, 4, -65), (60, 8, 8), "#C0C0C0", "metal", name="Grandstand")
    for i in range(8):
        m.spawn(-20 + (i % 4) * 5, 0.1, 50 + (i // 4) * 5, 90)


def b_race_track1(m):
    m.env["ground"].update(size=[260, 260], color="#A3C77D")
    m.track_loop(90, 60, 16, 48, color="#404048")
    m.ramp((0, 0, -60), (10, 3, 16), "#F4A261", yaw=90)
    for i in range(8):
        m.spawn(-20 + (i % 4) * 5, 0.1, 60 + (i // 4) * 5, 90)


def near_loop(x, z, rx, rz, reach, samples=720):
    """Whether (x, z) is within `reach` of the centre line of an oval track loop."""
    for k in range(samples):
        a = 2 * math.pi * k / samples
        if math.hypot(x - rx * math.sin(a), z - rz * math.cos(a)) < reach:
            return True
    return False


def b_race_track2(m):
    m.env["ground"].update(size=[280, 280], color="#D8C58E", material="sand")
    m.track_loop(100, 45, 14, 44, color="#505058")
    first = len(m.geometry)
    m.track_loop(45, 100, 14, 44, color="#505058")
    # Where the two loops cross, each loop's barriers would wall off the other's road.
    def crossing(g, i):
        if g["material"] != "plastic":
            return False
        x, _, z = g["position"]
        other = (45, 100) if i < first else (100, 45)
        return near_loop(x, z, other[0], other[1], 14 / 2 + 1.5)
    m.geometry = [g for i, g in enumerate(m.geometry) if not crossing(g, i)]
    for i in range(8):
        m.spawn(-20 + (i % 4) * 5, 0.1, 45 + (i // 4) * 5, 90)


def b_lava_track(m):
    m.env["ground"] = None
    m.env["sky"].update(top="#2B1B17", horizon="#D9480F", bottom="#FF6B35")
    m.env["fog"].update(color="#8C2F1B", start=30.0, end=160.0)
    m.env["ambient"] = "#A0603A"
    m.surface("lava", (0, -2.0, 0), (280, 280))
    m.kill_floor = -25.0
    m.track_loop(80, 55, 14, 40, color="#3A3030", barrier="#2B2B2B", y=0.0)
    # the track stands on stone pillars above the lava
    for i in range(12):
        a = 2 * math.pi * i / 12
        m.cylinder((80 * math.sin(a), -1.5, 55 * math.cos(a)), 3, 3, "#4A3B35", "stone")
    m.box((0, -0.5, 0), (30, 1, 30), "#4A3B35", "stone", name="CentrePlatform")
    for i in range(8):
        m.spawn(-20 + (i % 4) * 5, 0.2, 55 + (i // 4) * 4, 90)


def space_sky(m):
    m.env["ground"] = None
    m.env["sky"].update(top="#05060F", horizon="#1B1E3C", bottom="#05060F")
    m.env["fog"].update(color="#10132A", start=120.0, end=400.0)
    m.env["ambient"] = "#7C86B4"
    m.env["gravity"] = -4.0
    m.kill_floor = -80.0


def b_space(m):
    space_sky(m)
    m.box((0, -1, 0), (30, 2, 30), "#8E9AAF", "metal", name="CentrePlatform")
    for i in range(7):
        a = 2 * math.pi * i / 7
        x, z = 45 * math.sin(a), 45 * math.cos(a)
        y = m.rng.uniform(-4, 10)
        m.box((x, y - 1, z), (14, 2, 14), m.rng.choice(["#9B5DE5", "#00BBF9", "#F15BB5"]), "metal")
        m.box((x * 0.55, y * 0.5 - 0.8, z * 0.55), (3, 0.6, 22), "#CBC0D3", "glass",
              rot=(0, math.degrees(a), 0), name="Walkway")
    for i in range(12):
        m.sphere((m.rng.uniform(-150, 150), m.rng.uniform(20, 80), m.rng.uniform(-150, 150)),
                 m.rng.uniform(2, 9), m.rng.choice(["#C77DFF", "#FFD166", "#8ECAE6"]), "rock")
    m.spawn_ring(8, 9)


def b_space_station(m):
    space_sky(m)
    for i, (x, z) in enumerate(((0, 0), (50, 0), (-50, 0), (0, 50), (0, -50))):
        m.box((x, -1, z), (24, 2, 24), "#B8C0CC", "metal", name="Module")
        m.box((x, 9, z), (24, 1, 24), "#9AA4B2", "metal")
        m.cylinder((x, 4, z), 1.2, 8, "#6C7A89", "metal")
    for x, z, yaw in ((25, 0, 90), (-25, 0, 90), (0, 25, 0), (0, -25, 0)):
        m.box((x, -0.8, z), (6, 0.6, 26), "#CBD2D9", "metal", rot=(0, yaw, 0), name="Corridor")
    m.box((90, 10, 0), (40, 0.4, 16), "#1D3557", "glass", name="SolarPanel")
    m.spawn_ring(8, 8)


def b_space_hangar(m):
    m.env["ground"].update(color="#8A94A8", material="metal", size=[160, 160])
    m.env["sky"].update(top="#0B0C1F", horizon="#2E3359")
    m.env["fog"].update(color="#22264A", start=60.0, end=220.0)
    m.walls(70, 28, "#5A6880", thickness=2.0, material="metal")
    for x in (-30, 30):
        m.box((x, 3, 0), (16, 4, 36), "#D9D9D9", "metal", name="Spaceship")
        m.box((x, 3.5, 0), (40, 1, 10), "#A0A0A0", "metal")
        m.ramp((x, 0, 24), (6, 1.5, 8), "#8E8E8E", yaw=180)
    for i in range(6):
        m.box((-50 + i * 20, 1, -55), (6, 2, 4), "#F4D35E", "metal", name="Crate")
    m.spawn_ring(8, 16)


def b_fun_physics(m):
    m.env["ground"].update(color="#A0E7E5", material="plastic", size=[200, 200])
    for i in range(5):
        m.ramp((-60 + i * 30, 0, 40), (10, 3 + i * 1.5, 18), ["#FF6B6B", "#FFD93D", "#6BCB77", "#4D96FF", "#C77DFF"][i])
    # from the top of the platform (9 m) down to the ground towards +Z
    m.box((0, 4.6, -41), (20, 1, 40), "#FFB4A2", "plastic", rot=(13, 0, 0), name="Slide")
    m.box((0, 4.5, -63), (20, 9, 6), "#E5989B", "plastic")
    m.cylinder((40, 0.5, -40), 1, 1, "#6D6875", "metal")
    m.box((40, 1.2, -40), (24, 0.4, 3), "#B5838D", "wood", name="Seesaw")
    for i in range(12):
        m.box((-40 + (i % 4) * 3, 0.75 + (i // 4) * 1.5, -20), (1.5, 1.5, 1.5), "#FFAFCC", "plastic",
              name="StackBlock")
    m.limits["maxInvObjectsCount"] = 150
    m.spawn_ring(8, 10)


def sea(m, platforms, boats):
    m.env["ground"] = None
    m.env["sky"].update(top="#4F9DDE", horizon="#DDF3FF")
    m.surface("water", (0, 0, 0), (400, 400))
    m.kill_floor = -30.0
    m.box((0, 0.5, 0), (24, 1.5, 24), "#A9773F", "wood", name="Raft")
    for i in range(platforms):
        a = 2 * math.pi * i / platforms
        x, z = 60 * math.sin(a), 60 * math.cos(a)
        m.cylinder((x, 0.2, z), m.rng.uniform(6, 10), 2.2, "#E9D8A6", "sand")
        m.tree(x, z, 5)
    for i in range(boats):
        a = 2 * math.pi * (i + 0.5) / boats
        m.box((100 * math.sin(a), 1, 100 * math.cos(a)), (6, 2.5, 16), "#FFFFFF", "plastic",
              rot=(0, math.degrees(a), 0), name="Boat")
    m.spawn_ring(8, 7, y=1.3)


def b_sea1(m):
    sea(m, 5, 3)


def b_sea2(m):
    sea(m, 8, 5)
    m.box((0, 6, -130), (20, 12, 40), "#B0BEC5", "metal", name="Tanker")


BUILDERS = {
    "MilitaryBase": b_military_base, "City": b_city, "Airport": b_airport, "Office": b_office,
    "Sandbox": b_sandbox, "CrashedAtomicStation": b_crashed_atomic, "House": b_house,
    "Sandbox2": b_sandbox2, "BigParking": b_big_parking, "Farm": b_farm, "ZArena1": b_zarena1,
    "ZombieTown2": b_zombie_town2, "Islands": b_islands, "Port": b_port, "Circuit02": b_circuit,
    "Empty": b_empty, "Sandbox3": b_sandbox3, "RaceTrack1": b_race_track1, "RaceTrack2": b_race_track2,
    "House004": b_house004, "Classroom": b_classroom, "ModernHome": b_modern_home, "Space": b_space,
    "SpaceStation": b_space_station, "SpaceHangar": b_space_hangar, "PiratesIsland": b_pirates_island,
    "FunPhysicsBase": b_fun_physics, "Town370": b_town370, "KidRoom": b_kid_room, "Sea1": b_sea1,
    "Sea2": b_sea2, "LavaTrack": b_lava_track, "ZTown3": b_ztown3, "VeskoHouse": b_vesko_house,
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "data", "maps"))
    ap.add_argument("--only", action="append", help="write only this map (repeatable)")
    args = ap.parse_args()
    assert set(BUILDERS) == set(MAP_NAMES), set(MAP_NAMES) ^ set(BUILDERS)
    os.makedirs(args.out, exist_ok=True)
    names = args.only or MAP_NAMES
    for name in names:
        if name not in BUILDERS:
            sys.exit(f"gen-maps: no map named {name}")
        data = build(name)
        with open(os.path.join(args.out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1)
            f.write("\n")
    print(f"gen-maps: wrote {len(names)} maps to {os.path.normpath(args.out)}")


if __name__ == "__main__":
    main()

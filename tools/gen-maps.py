#!/usr/bin/env python3
"""Writes the first drafts of the 34 map files in data/maps/.

Each map is laid out from a few building blocks (blocks of houses, roads, runways, furniture,
islands, track loops) so that it reads at a glance: a city grid, an airport with its runway, a
farm, islands in water, a lava track, platforms in space, toy-sized rooms. Layouts are seeded per
map, so a run writes the same files again. Once a map has been edited by hand, its JSON file is
the source: run this only with --only NAME for maps you want to start over.

Units are metres; characters stand about 1 m tall. In the house, room and classroom maps the
furniture is built at toy scale (a table top 8 m up), so the characters are toy-sized.

Rewriting a file keeps what the file holds beyond the layout: its "objects" (placed templates,
vehicles) and any top-level keys this tool does not write stay as they were.

Looks: each piece's "material" shapes its light and picks a surface pattern ("texture" overrides
it, "none" keeps flat colour); "detail": true marks small props (drawn near the camera only and
left out on weak phones). The environment's sky takes "clouds", "cloudColor" and "stars", the sun
a "size", and "textureScale" enlarges every pattern (toy-scale rooms).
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
    def box(self, pos, size, color, material="plastic", rot=(0, 0, 0), name=None, detail=False, texture=None):
        g = {"shape": "box", "position": vec(*pos), "size": vec(*size), "color": color, "material": material}
        if any(rot):
            g["rotation"] = vec(*rot)
        if name:
            g["name"] = name
        if texture:
            g["texture"] = texture
        if detail:
            g["detail"] = True
        self.geometry.append(g)

    def sky(self, top, horizon, bottom=None, clouds=0.0, cloud_color="#FFFFFF", stars=0.0):
        self.env["sky"].update(top=top, horizon=horizon, bottom=bottom or horizon)
        if clouds:
            self.env["sky"].update(clouds=r2(clouds), cloudColor=cloud_color)
        if stars:
            self.env["sky"]["stars"] = r2(stars)

    def sun(self, pitch, yaw, color="#FFF4E0", intensity=1.0, size=None):
        self.env["sun"].update(rotation=[float(pitch), float(yaw), 0.0], color=color, intensity=intensity)
        if size is not None:
            self.env["sun"]["size"] = size

    def fog(self, color, start, end):
        self.env["fog"].update(color=color, start=float(start), end=float(end))

    # ---- props (small ones are marked detail)
    def street_light(self, x, z, h=5.0, yaw=0.0, color="#3A3F47"):
        self.cylinder((x, h / 2, z), 0.12, h, color, "metal", detail=True)
        a = math.radians(yaw)
        self.box((x + 0.6 * math.sin(a), h, z + 0.6 * math.cos(a)), (0.3, 0.2, 1.4), color, "metal",
                 rot=(0, yaw, 0), detail=True)
        self.box((x + 1.1 * math.sin(a), h - 0.15, z + 1.1 * math.cos(a)), (0.35, 0.1, 0.5), "#FFF3B0", "glass",
                 rot=(0, yaw, 0), detail=True)

    def bench(self, x, z, yaw=0.0, color="#8B5A2B"):
        self.box((x, 0.45, z), (1.8, 0.12, 0.6), color, "wood", rot=(0, yaw, 0), detail=True)
        a = math.radians(yaw)
        self.box((x - 0.25 * math.sin(a), 0.8, z - 0.25 * math.cos(a)), (1.8, 0.5, 0.1), color, "wood",
                 rot=(0, yaw, 0), detail=True)

    def crate(self, x, z, s=1.2, color="#A8743A", y=0.0, yaw=0.0):
        self.box((x, y + s / 2, z), (s, s, s), color, "wood", rot=(0, yaw, 0), detail=s < 2.5)

    def rock(self, x, z, s=1.5, color="#8A8580"):
        self.sphere((x, s * 0.25, z), s * 0.6, color, "rock", detail=s < 2.5)

    def cone(self, x, z):
        self.cylinder((x, 0.35, z), 0.25, 0.7, "#FF7A1A", "plastic", detail=True)

    def barrel(self, x, z, color="#2F6F9F"):
        self.cylinder((x, 0.6, z), 0.45, 1.2, color, "metal", detail=True)

    def sign(self, x, z, color="#2D6CDF", yaw=0.0, h=2.4, w=1.6):
        self.cylinder((x, h / 2, z), 0.08, h, "#9AA0A6", "metal", detail=True)
        self.box((x, h, z), (w, 0.9, 0.08), color, "paint", rot=(0, yaw, 0), detail=True)

    def tyre_wall(self, x, z, length, yaw, color="#1E1E22"):
        """Stacks of tyres along a line: rows of short black cylinders, every other one white."""
        a = math.radians(yaw)
        n = max(2, int(length / 1.1))
        for i in range(n):
            t = (i - (n - 1) / 2) * 1.1
            c = color if i % 3 else "#E8E8E8"
            self.cylinder((x + t * math.sin(a), 0.5, z + t * math.cos(a)), 0.5, 1.0, c, "plastic",
                          texture="none")

    def grandstand(self, x, z, width, rows, yaw, seat="#3A6EA5", roof="#D9D9D9"):
        """Stepped seats rising away from the track (local -Z faces the track), a roof on posts."""
        a = math.radians(yaw)
        fx, fz = math.sin(a), math.cos(a)  # towards the back
        for r in range(rows):
            d = r * 1.6
            self.box((x + fx * d, 0.45 + r * 0.9, z + fz * d), (width, 0.9 + r * 1.8, 1.6),
                     seat if r % 2 == 0 else "#E6E6E6", "concrete", rot=(0, yaw, 0))
        depth = rows * 1.6
        top = rows * 0.9 + 4
        self.box((x + fx * (depth / 2 - 0.8), top, z + fz * (depth / 2 - 0.8)), (width + 1, 0.4, depth + 1.5),
                 roof, "metal", rot=(0, yaw, 0))
        px, pz = math.cos(a), -math.sin(a)
        for k in (-1, 1):
            bx, bz = x + px * k * width / 2 + fx * (depth - 1), z + pz * k * width / 2 + fz * (depth - 1)
            self.box((bx, top / 2, bz), (0.5, top, 0.5), "#8A8F96", "metal")

    def gantry(self, x, z, span, yaw, color="#E03C31", lights=True):
        """The start gantry: two posts and a beam over the road, with a row of start lights."""
        a = math.radians(yaw)
        px, pz = math.cos(a), -math.sin(a)
        for k in (-1, 1):
            self.box((x + px * k * span / 2, 3.5, z + pz * k * span / 2), (0.8, 7, 0.8), "#D0D4D9", "metal",
                     rot=(0, yaw, 0))
        self.box((x, 7.2, z), (span + 0.8, 1.4, 0.9), color, "paint", rot=(0, yaw, 0), name="StartGantry")
        if lights:
            for i in range(5):
                t = (i - 2) * 1.4
                self.box((x + px * t, 6.3, z + pz * t), (0.7, 0.5, 0.5), "#FF3030", "glass", rot=(0, yaw, 0),
                         detail=True)

    def ramp(self, pos, size, color, material="concrete", yaw=0.0, name=None):
        """A wedge rising along its local +Z: height size[1] at the far end, 0 at the near end."""
        g = {"shape": "ramp", "position": vec(*pos), "size": vec(*size), "color": color, "material": material}
        if yaw:
            g["rotation"] = vec(0, yaw, 0)
        if name:
            g["name"] = name
        self.geometry.append(g)

    def cylinder(self, pos, radius, height, color, material="concrete", name=None, detail=False, texture=None,
                 rot=None):
        g = {"shape": "cylinder", "position": vec(*pos), "radius": r2(radius), "height": r2(height),
             "color": color, "material": material}
        if rot and any(rot):
            g["rotation"] = vec(*rot)
        if name:
            g["name"] = name
        if texture:
            g["texture"] = texture
        if detail:
            g["detail"] = True
        self.geometry.append(g)

    def sphere(self, pos, radius, color, material="plastic", detail=False, name=None):
        g = {"shape": "sphere", "position": vec(*pos), "radius": r2(radius), "color": color, "material": material}
        if name:
            g["name"] = name
        if detail:
            g["detail"] = True
        self.geometry.append(g)

    def surface(self, kind, pos, size, color=None):
        """Water or lava: a flat surface with its top at pos[1]; water may take its own tint."""
        s = {"kind": kind, "position": vec(*pos), "size": vec(*size)}
        if color:
            s["color"] = color
        self.surfaces.append(s)

    def spawn(self, x, y, z, yaw=None):
        if yaw is None:
            yaw = math.degrees(math.atan2(-x, -z)) % 360 if (x or z) else 0.0
        self.respawn.append({"position": vec(x, y, z), "yaw": r2(yaw)})

    def spawn_ring(self, count, radius, y=0.0, cx=0.0, cz=0.0, phase=0.0):
        for i in range(count):
            a = 2 * math.pi * i / count + math.radians(phase)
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

    @staticmethod
    def ray_hit(g, o, d):
        """Distance along the ray o + t d to piece g (boxes and ramps turned by their yaw, cylinders
        by their box, spheres exactly); None when missed, 0 when o is inside."""
        gx, gy, gz = g["position"]
        if g["shape"] == "sphere":
            oc = [o[k] - g["position"][k] for k in range(3)]
            b = sum(oc[k] * d[k] for k in range(3))
            c = sum(v * v for v in oc) - g["radius"] ** 2
            if c <= 0:
                return 0.0
            disc = b * b - c
            if disc < 0 or -b - math.sqrt(disc) < 0:
                return None
            return -b - math.sqrt(disc)
        if g["shape"] in ("box", "ramp"):
            hx, hy, hz = (v / 2 for v in g["size"])
            if g["shape"] == "ramp":
                gy += hy
        else:
            hx = hz = g["radius"]
            hy = g["height"] / 2
        yaw = math.radians(g.get("rotation", [0, 0, 0])[1])
        dx, dy, dz = o[0] - gx, o[1] - gy, o[2] - gz
        c, s = math.cos(yaw), math.sin(yaw)
        lo = (dx * c - dz * s, dy, dx * s + dz * c)
        ld = (d[0] * c - d[2] * s, d[1], d[0] * s + d[2] * c)
        enter, leave = 0.0, 1e9
        for k, h in enumerate((hx, hy, hz)):
            if abs(ld[k]) < 1e-6:
                if abs(lo[k]) > h:
                    return None
                continue
            t0, t1 = sorted(((-h - lo[k]) / ld[k], (h - lo[k]) / ld[k]))
            enter, leave = max(enter, t0), min(leave, t1)
            if enter > leave:
                return None
        return enter

    @staticmethod
    def slender(g):
        if g["shape"] in ("box", "ramp"):
            return g["size"][0] <= 1.2 and g["size"][2] <= 1.2
        return 2 * g["radius"] <= 1.2

    def clear_views(self):
        """What a player sees first: small props right ahead of a respawn point, or between it and
        the start camera (7 m behind, 4 m up), are taken away; a big piece there is reported."""
        for i, sp in enumerate(self.respawn):
            x, y, z = sp["position"]
            a = math.radians(sp["yaw"])
            chest = (x, y + 1.2, z)
            ahead = (math.sin(a), 0.0, math.cos(a))
            eye = (x - 7 * ahead[0], y + 4, z - 7 * ahead[2])
            back = [eye[k] - chest[k] for k in range(3)]
            dist = math.sqrt(sum(v * v for v in back))
            back = [v / dist for v in back]
            keep = []
            for g in self.geometry:
                if self.slender(g):
                    keep.append(g)
                    continue
                t1, t2 = self.ray_hit(g, chest, ahead), self.ray_hit(g, chest, back)
                blocks = (t1 is not None and t1 < 6.5) or (t2 is not None and t2 < dist)
                size = g["size"] if "size" in g else [2 * g["radius"]] * 3
                if blocks and max(size) <= 6 and not g.get("name"):
                    continue  # a crate or a block in the way: it goes
                if blocks:
                    print(f"gen-maps: {self.name}: respawn point {i} looks into {g.get('name') or g['shape']} "
                          f"at {g['position']}", file=sys.stderr)
                keep.append(g)
            self.geometry = keep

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
        self.clear_views()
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
    m.env["textureScale"] = 4.0  # planks and tiles at the toy characters' scale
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

# Time of day and weather of the maps whose builders leave the sky alone: (sky top, horizon,
# clouds, cloud colour, stars), (sun pitch, yaw, colour, intensity), fog (colour, start, end) or None.
SKIES = {
    "MilitaryBase": (("#6FA3D8", "#E6D7B8", 0.25, "#FFF6E8", 0), (40, -60, "#FFE6C0", 1.0), ("#E0D2B0", 60, 240)),
    "City": (("#4A98EC", "#D6EBFF", 0.3, "#FFFFFF", 0), (55, -35, "#FFF6E6", 1.0), None),
    "BigParking": (("#3B5BA5", "#F6A66B", 0.35, "#FFD0B0", 0), (14, -120, "#FFB070", 0.95), ("#E8A880", 60, 230)),
    "Farm": (("#5AA0E6", "#FFF0D2", 0.4, "#FFFFFF", 0), (30, 60, "#FFE8C0", 1.0), ("#F6EAD0", 70, 260)),
    "Islands": (("#2F8FE8", "#D8F4FF", 0.3, "#FFFFFF", 0), (60, -20, "#FFF8E8", 1.05), ("#D8F0FF", 90, 320)),
    "PiratesIsland": (("#2C4C8C", "#FFB36B", 0.4, "#FFB8A0", 0), (12, 100, "#FFB070", 0.95), ("#F0A878", 70, 280)),
    "Port": (("#7C93A8", "#D5DEE5", 0.6, "#EEF2F5", 0), (35, -140, "#F4F0E8", 0.9), ("#C8D2DA", 50, 220)),
    "Town370": (("#58A6F0", "#DDF0FF", 0.35, "#FFFFFF", 0), (48, 20, "#FFF4E0", 1.0), None),
    "FunPhysicsBase": (("#6FCBFF", "#E8FAFF", 0.5, "#FFFFFF", 0), (58, -30, "#FFFFFF", 1.0), None),
    "ZArena1": (("#4B3F5C", "#C98E6A", 0.5, "#8A6A78", 0), (10, 70, "#FF9E6B", 0.9), None),
    "LavaTrack": (("#2B1B17", "#D9480F", 0.55, "#5A2A20", 0), None, None),
    "Space": (("#05060F", "#1B1E3C", 0, "#FFFFFF", 1.0), None, None),
    "SpaceStation": (("#05060F", "#24183C", 0, "#FFFFFF", 0.9), None, None),
    "SpaceHangar": (("#0B0C1F", "#2E3359", 0, "#FFFFFF", 0.8), None, None),
    "Empty": (("#5EA9F2", "#CFE8FF", 0.15, "#FFFFFF", 0), None, None),
}


def build(name):
    seed = sum(ord(c) * (i + 1) for i, c in enumerate(name))
    m = Map(name, seed)
    builder = BUILDERS[name]
    builder(m)
    if name in SKIES:
        (top, horizon, clouds, cloud_color, stars), sun, fog = SKIES[name]
        m.sky(top, horizon, m.env["sky"]["bottom"], clouds=clouds, cloud_color=cloud_color, stars=stars)
        if sun:
            m.sun(*sun)
        if fog:
            m.fog(*fog)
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
        m.box((-20 + i * 5, 0.6, -22), (4, 1.2, 1.2), "#C2B280", "sand", name="Sandbags")
    m.ramp((0, 0, 40), (8, 3, 12), "#8A8A7A")
    for x, z in ((40, -10), (52, -10)):  # tents
        m.ramp((x - 2.5, 0, z), (8, 3.5, 5), "#6E7A4E", "fabric", yaw=90, name="Tent")
        m.ramp((x + 2.5, 0, z), (8, 3.5, 5), "#6E7A4E", "fabric", yaw=-90)
    for k in range(9):
        m.crate(-50 + (k % 3) * 1.6, 30 + (k // 3) * 1.6, 1.4, "#5E6B45")
    m.cylinder((0, 6, 55), 0.12, 12, "#C8C8C8", "metal", name="Flagpole")
    m.box((1.6, 11, 55), (3, 2, 0.1), "#C8102E", "fabric", detail=True)
    for x in range(-60, 61, 20):
        m.barrel(x, -64, "#4E5B3A")
    m.spawn_ring(8, 18)


def b_city(m):
    half = city_grid(m)
    street = 10.0
    for k in range(5):  # lights along the avenues
        c = -half + street / 2 + k * (22.0 + street)
        for z in range(-int(half) + 12, int(half) - 8, 24):
            m.street_light(c - street / 2 + 0.6, z, 6, 90)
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


def b_office(m):
    desks = [table(x, z, 26, 14, 7, "#8C8C8C") for x in (-50, 0, 50) for z in (-40, 0, 40)]
    toy_room(m, 90, "#8E98A6", "#E6E8EC", desks + [sofa(-60, 75, "#4A6FA5"), blocks(60, 70, 6)])
    m.env["ground"]["material"] = "fabric"  # grey-blue office carpet
    m.sky("#EEF1F5", "#EEF1F5", "#EEF1F5")
    m.env["ambient"] = "#B4B8C0"
    for x in (-50, 0, 50):  # low partitions on the far side of each desk
        for z in (-40, 0, 40):
            m.box((x, 5, z + (9 if z > 0 else -9)), (28, 10, 1), "#5C7A99", "fabric", name="Partition")
    for x in (-80, 80):
        m.cylinder((x, 4, 0), 4, 8, "#D9D9D9", "stone", name="PlantPot")
        m.sphere((x, 14, 0), 7, "#4C9A52", "leaves")
    m.cylinder((75, 9, -30), 3, 18, "#9BD3F0", "plastic", name="WaterCooler")
    for x, z in ((-60, -70), (60, -70)):
        m.box((x, 20, z), (20, 40, 20), "#6D6D6D", "metal", name="FilingCabinet")
    m.spawn_ring(8, 28, phase=22.5)


def b_empty(m):
    open_field(m, 300, "#A5D6A7", "grass", props=0)
    m.spawn_ring(6, 10)


def b_house(m):
    toy_room(m, 85, "#C8A27A", "#F1E3C6",
             [table(0, 0), sofa(-45, 60), bed(50, 45), blocks(-40, -40, 8)])
    m.box((-70, 14, -60), (8, 28, 30), "#8B6B4A", "wood", name="Shelf")
    m.spawn_ring(8, 34)


def b_classroom(m):
    desks = [table(x, z, 16, 11, 7, "#C19A6B") for x in (-45, -15, 15, 45) for z in (-30, 0, 30)]
    toy_room(m, 80, "#CDB891", "#F0EAD6", desks)
    m.box((0, 16, 77), (70, 22, 1), "#2F4F4F", "paint", name="Blackboard")
    m.box((0, 5, 60), (30, 10, 12), "#8B5A2B", "wood", name="TeacherDesk")
    m.sphere((8, 13, 60), 3, "#3A86C8", "plastic", name="Globe")
    m.box((8, 10.3, 60), (3, 0.6, 3), "#8B5A2B", "wood")
    for x in (-45, -15, 15, 45):  # chairs in the school's colours
        for z in (-30, 0, 30):
            m.box((x, 2.5, z - 8), (6, 5, 5), ("#E63946", "#F1C453", "#2A9D8F", "#457B9D")[(x // 30 + 2) % 4],
                  "plastic")
    m.box((-78.7, 16, 0), (0.6, 16, 26), "#F1C453", "paint", name="WorldMap")
    m.box((-78.4, 16, 0), (0.6, 12, 20), "#5DA9E9", "paint")
    m.box((70, 14, -60), (8, 28, 30), "#8B5A2B", "wood", name="Bookshelf")
    m.spawn_ring(8, 45, phase=22.5)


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
    for x in range(-60, 61, 30):  # lamps down the middle of the rows
        for z in (-48, 0, 48):
            m.street_light(x + 6, z - 12, 7, 0)
    m.box((90, 1.5, -80), (6, 3, 4), "#F2C14E", "plaster", name="TicketBooth")
    m.box((90, 3.2, -80), (7, 0.4, 5), "#D1495B", "metal")
    m.box((80, 1.0, -80), (10, 0.2, 0.2), "#E04040", "paint", detail=True, name="Barrier")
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
    for i in range(3):  # crop rows in the first field
        for k in range(6):
            m.box((18 + k * 4.5, 0.35, -44 + i * 10), (1.2, 0.6, 8), "#5E8C31", "leaves", detail=True)
    m.box((0, 1.0, 20), (3, 1.6, 4.5), "#C0392B", "paint", name="Tractor")
    m.box((0, 2.4, 19.2), (2.2, 1.4, 1.8), "#C0392B", "paint")
    for wx, wz, r in ((-1.6, 21.4, 0.9), (1.6, 21.4, 0.9), (-1.6, 18.6, 0.5), (1.6, 18.6, 0.5)):
        m.cylinder((wx, r, wz), r, 0.5, "#222222", "plastic", rot=(0, 0, 90), detail=True)
    m.cylinder((-50, 1.0, -50), 3, 2, "#8A9BA8", "metal", name="WaterTrough")
    for i in range(8):  # on the lane north of the yard, looking at the barn, the silo and the fields
        m.spawn(-21 + i * 6, 0, 45, 180)


def b_zarena1(m):
    m.env["ground"].update(color="#9C8B6E", material="dirt", size=[140, 140])
    m.env["sky"].update(top="#4B3F5C", horizon="#C98E6A")
    m.env["fog"].update(color="#8C6E5A", start=25.0, end=110.0)
    m.walls(50, 6, "#6E5B45", thickness=2.0, material="stone")
    for x, z in ((-20, -20), (20, -20), (-20, 20), (20, 20)):
        m.cylinder((x, 4, z), 2.5, 8, "#7D6B55", "stone", name="Pillar")
    m.box((0, 1, 0), (10, 2, 10), "#8A7A62", "stone")
    m.spawn_ring(8, 15)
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


def b_town370(m):
    m.env["ground"].update(size=[200, 200])
    town(m, 18, 70, ["#F2D0A4", "#F1E3C6", "#C9E4CA", "#B8D8F8", "#F7C8C8"])
    m.box((0, 0.1, 0), (16, 0.2, 16), "#D0D0D0", "stone", name="Square")
    m.cylinder((0, 1.5, 0), 2, 3, "#A0C4FF", "stone", name="Fountain")
    m.surface("water", (0, 1.1, 0), (7, 7), color="#6FC3F0")
    m.cylinder((0, 0.5, 0), 5.5, 1.0, "#C8C8C8", "stone")
    for k in range(4):
        a = math.pi / 2 * k + math.pi / 4
        m.bench(9 * math.sin(a), 9 * math.cos(a), math.degrees(a) + 180)
        m.street_light(7.5 * math.sin(a + 0.5), 7.5 * math.cos(a + 0.5), 4.5, 0)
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
    for sp in m.respawn:  # towards the ship at anchor
        x, _, z = sp["position"]
        sp["yaw"] = r2(math.degrees(math.atan2(-x, -70 - z)) % 360)
    m.box((0, 7.5, -58), (8, 4, 0.3), "#1A1A1A", "fabric", detail=True, name="JollyRoger")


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
    for x in range(-70, 71, 14):  # bollards along the quay, lamps behind them
        m.cylinder((x, 0.4, 21), 0.3, 0.8, "#2B2B2B", "metal", detail=True)
        m.street_light(x + 7, 16, 6, 0)
    m.box((60, 1.5, 45), (8, 3, 22), "#D1495B", "metal", name="Tugboat", rot=(0, 10, 0))
    m.box((60, 4, 42), (5, 2.5, 6), "#F2F2F2", "metal", rot=(0, 10, 0))
    m.cylinder((60, 6.5, 40), 0.8, 3, "#222222", "metal")
    m.spawn_ring(8, 20, cz=-60)


def near_loop(x, z, rx, rz, reach, samples=720):
    """Whether (x, z) is within `reach` of the centre line of an oval track loop."""
    for k in range(samples):
        a = 2 * math.pi * k / samples
        if math.hypot(x - rx * math.sin(a), z - rz * math.cos(a)) < reach:
            return True
    return False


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
    for k in range(10):  # dark rock spires out in the lava
        a = 2 * math.pi * k / 10 + 0.2
        r = 115 + (k % 3) * 12
        m.cylinder((r * math.sin(a), 4, r * math.cos(a)), 4 + k % 3, 14 + (k * 5) % 12, "#2E2422", "rock")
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
    m.spawn_ring(8, 10, phase=22.5)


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


# ------------------------------------------------------------------ looks shared by several maps

def indoor(m, ceiling, ambient="#BCB0A2", fog="#F3EAD8"):
    """A room: the open top reads as a ceiling colour, light warm and bounced."""
    m.sky(ceiling, ceiling, ceiling)
    m.fog(fog, 80, 260)
    m.env["ambient"] = ambient
    m.env["textureScale"] = 4.0


def track_path(m, points, width, color="#3C3C44", barrier="#E8E8E8", stripe="#E04040", y=0.0, step=9.0):
    """A closed road through the control points (a smooth spline), barriers on both sides.
    Returns the sampled centre line as (x, z, heading in degrees)."""
    n = len(points)

    def at(i, t):
        p0, p1, p2, p3 = (points[(i + k) % n] for k in (-1, 0, 1, 2))
        t2, t3 = t * t, t * t * t
        return tuple(0.5 * ((2 * p1[c]) + (-p0[c] + p2[c]) * t + (2 * p0[c] - 5 * p1[c] + 4 * p2[c] - p3[c]) * t2 +
                            (-p0[c] + 3 * p1[c] - 3 * p2[c] + p3[c]) * t3) for c in (0, 1))

    line = []
    for i in range(n):
        seg = math.dist(points[i], points[(i + 1) % n])
        k = max(2, int(seg / step))
        for j in range(k):
            line.append(at(i, j / k))
    out = []
    for i in range(len(line)):
        (x0, z0), (x1, z1) = line[i], line[(i + 1) % len(line)]
        length = math.hypot(x1 - x0, z1 - z0) + 0.8
        yaw = math.degrees(math.atan2(x1 - x0, z1 - z0))
        mx, mz = (x0 + x1) / 2, (z0 + z1) / 2
        m.box((mx, y + 0.03, mz), (width, 0.06, length), color, "asphalt", rot=(0, yaw, 0))
        nx, nz = math.cos(math.radians(yaw)), -math.sin(math.radians(yaw))
        for side in (-1, 1):
            off = side * (width / 2 + 0.3)
            m.box((mx + nx * off, y + 0.45, mz + nz * off), (0.5, 0.9, length), barrier if i % 2 == 0 else stripe,
                  "plastic", rot=(0, yaw, 0))
        out.append((mx, mz, yaw))
    return out


def grid_spawns(m, x, z, yaw, count=8, across=2, gap_along=6.0, gap_across=4.0, y=0.1):
    """A starting grid: rows of `across` behind (x, z) facing yaw."""
    a = math.radians(yaw)
    fx, fz = math.sin(a), math.cos(a)
    px, pz = math.cos(a), -math.sin(a)
    for i in range(count):
        row, col = i // across, i % across
        side = (col - (across - 1) / 2) * gap_across
        m.spawn(x - fx * row * gap_along + px * side, y, z - fz * row * gap_along + pz * side, yaw)


def palm(m, x, z, h=6.0, lean=8.0):
    m.cylinder((x, h / 2, z), 0.3, h, "#9C7A4E", "wood", rot=(lean, 0, 0))
    for k in range(5):
        a = 2 * math.pi * k / 5
        m.box((x + 1.6 * math.sin(a), h + 0.1, z + 1.6 * math.cos(a)), (0.8, 0.15, 3.4), "#3E9E4A", "leaves",
              rot=(-18, math.degrees(a), 0))


def dead_tree(m, x, z, h=5.0):
    m.cylinder((x, h / 2, z), 0.25, h, "#4A3B30", "wood")
    m.cylinder((x + 0.8, h * 0.7, z), 0.12, 2.2, "#4A3B30", "wood", rot=(0, 0, -40), detail=True)
    m.cylinder((x - 0.6, h * 0.55, z + 0.3), 0.1, 1.8, "#4A3B30", "wood", rot=(30, 0, 35), detail=True)


def ruin(m, x, z, w, d, h, wall, yaw=0.0):
    """A house with its roof gone and walls broken down to stumps on one side, rubble in front."""
    a = math.radians(yaw)
    fx, fz, px, pz = math.sin(a), math.cos(a), math.cos(a), -math.sin(a)
    t = 0.4
    m.box((x - fx * d / 2, h / 2, z - fz * d / 2), (w, h, t), wall, "plaster", rot=(0, yaw, 0))  # back wall
    m.box((x + px * w / 2, h * 0.35, z + pz * w / 2), (t, h * 0.7, d), wall, "plaster", rot=(0, yaw, 0))
    m.box((x - px * w / 2 + fx * d * 0.2, h * 0.2, z - pz * w / 2 + fz * d * 0.2), (t, h * 0.4, d * 0.6), wall,
          "plaster", rot=(0, yaw, 0))
    m.box((x + fx * d / 2 - px * w / 4, h * 0.15, z + fz * d / 2 - pz * w / 4), (w / 2, h * 0.3, t), wall, "plaster",
          rot=(0, yaw, 0))
    # the fallen roof leaning inside, and rubble
    m.box((x, h * 0.35, z), (w * 0.9, 0.3, d * 0.7), "#5A3A30", "roof", rot=(24, yaw, 6))
    for k in range(4):
        s = m.rng.uniform(0.6, 1.4)
        m.box((x + fx * (d / 2 + 1.5) + px * m.rng.uniform(-w / 2, w / 2), s / 3,
               z + fz * (d / 2 + 1.5) + pz * m.rng.uniform(-w / 2, w / 2)), (s, s * 0.6, s), "#8C8276", "stone",
              rot=(m.rng.uniform(-15, 15), m.rng.uniform(0, 90), 0), detail=True)


def wreck_car(m, x, z, yaw, color="#4A4440"):
    m.box((x, 0.6, z), (2.0, 0.9, 4.2), color, "metal", rot=(0, yaw, 3), name="Wreck")
    m.box((x, 1.3, z), (1.8, 0.6, 2.2), "#2E2A28", "metal", rot=(0, yaw, 3))


def cooling_tower(m, x, z, r=14.0, h=34.0):
    """Stacked rings narrowing to a waist two thirds up and widening again: the tower's curve."""
    profile = [1.0, 0.92, 0.84, 0.77, 0.72, 0.7, 0.72, 0.77]
    seg = h / len(profile)
    for i, k in enumerate(profile):
        m.cylinder((x, seg * (i + 0.5), z), r * k, seg + 0.05, "#C9C3B5" if i % 4 else "#B9B3A5", "concrete",
                   name="CoolingTower" if i == 0 else None)
    m.cylinder((x, h + 0.3, z), r * 0.78, 0.6, "#6E6A62", "concrete")


def sailboat(m, x, z, yaw, hull="#FFFFFF", sail="#F4F1E8"):
    m.box((x, 0.4, z), (2.4, 1.2, 7), hull, "plastic", rot=(0, yaw, 0), name="Sailboat")
    m.cylinder((x, 5, z), 0.1, 8.4, "#C8C8C8", "metal")
    a = math.radians(yaw)
    m.box((x + 0.1 * math.sin(a), 5, z + 1.4 * math.cos(a)), (0.05, 6.5, 2.6), sail, "fabric", rot=(0, yaw, 0))


def lighthouse(m, x, z, base_y=0.0):
    for i in range(5):
        m.cylinder((x, base_y + 2 + i * 4, z), 2.4 - i * 0.25, 4, "#F4F4F4" if i % 2 == 0 else "#D6332F", "paint",
                   name="Lighthouse" if i == 0 else None)
    m.cylinder((x, base_y + 22.5, z), 1.6, 3, "#FFE9A0", "glass")
    m.cylinder((x, base_y + 24.4, z), 1.9, 0.8, "#303030", "metal")


# ------------------------------------------------------------------ the maps the player meets first

def b_airport(m):
    m.sky("#4C8FE0", "#D8ECFF", "#E8F4FF", clouds=0.45)
    m.sun(38, -40, "#FFF1D6")
    m.fog("#D8ECFF", 100, 380)
    m.env["ground"].update(size=[400, 400], color="#8FBF6A")
    m.box((0, 0.03, 0), (30, 0.06, 320), "#3E3E46", "asphalt", name="Runway")
    for z in range(-140, 141, 20):
        m.box((0, 0.07, z), (1, 0.02, 8), "#FFFFFF", "paint")
    for x in (-14, 14):
        m.box((x, 0.07, 0), (0.5, 0.02, 316), "#FFFFFF", "paint")  # edge lines
        for z in range(-150, 151, 25):
            m.box((x + (1 if x > 0 else -1) * 1.5, 0.25, z), (0.4, 0.5, 0.4), "#FFE066", "glass", detail=True)
    for end in (-1, 1):  # threshold bars at both ends
        for k in range(8):
            m.box((-11.2 + k * 3.2, 0.07, end * 152), (1.6, 0.02, 10), "#FFFFFF", "paint")
    m.box((45, 0.03, 0), (14, 0.06, 200), "#4A4A52", "asphalt", name="Taxiway")
    m.box((45, 0.07, 0), (0.4, 0.02, 200), "#F2C14E", "paint")
    for z in (-90, 90):  # links from the taxiway onto the runway
        m.box((30, 0.035, z), (30, 0.06, 12), "#4A4A52", "asphalt")
    m.box((61, 0.04, -40), (18, 0.06, 150), "#B8BCC2", "concrete", name="Apron")
    # the terminal: a long white hall with a band of windows and a flat roof, a jet bridge out
    m.box((90, 6, -40), (40, 12, 80), "#E9ECEF", "plaster", name="Terminal")
    m.box((69.8, 7, -40), (0.6, 4, 76), "#3F7FBF", "glass")
    m.box((90, 12.4, -40), (42, 0.8, 82), "#8A939C", "metal")
    m.box((66, 4.5, -20), (10, 2.6, 3), "#C5CCD6", "metal", name="JetBridge")
    m.box((90, 14.5, -40), (14, 3.4, 1), "#2E86DE", "paint", name="TerminalSign")
    for i, z in enumerate((40, 80)):
        m.box((95, 6, z), (36, 12, 30), "#B0B8C0", "metal", name="Hangar")
        m.cylinder((95, 12, z), 15, 36, "#98A2AE", "metal", rot=(0, 0, 90))  # the arched roof
        m.box((76.9, 6, z), (0.3, 11, 26), "#5A6470", "metal", name="HangarDoor")
    m.cylinder((70, 12, 60), 3, 24, "#E0E0E0", "concrete", name="ControlTower")
    m.box((70, 24.3, 60), (10, 0.6, 10), "#D0D4D9", "concrete")
    m.cylinder((70, 26.6, 60), 4.6, 4, "#2F6F9F", "glass", name="TowerCab")
    m.cylinder((70, 28.9, 60), 5.4, 0.6, "#E0E0E0", "metal")
    m.cylinder((70, 31, 60), 0.1, 4, "#D0D0D0", "metal", detail=True)
    airliner(m, 22, -95)
    airliner(m, 0, -30, livery="#E84A5F")
    airliner(m, -32, 30, livery="#2BAE66")  # west of the runway, out of the taxiing planes' way
    # a small propeller plane by the hangars
    m.box((60, 1.3, 60), (1.4, 1.4, 7), "#F6F6F6", "paint", name="SmallPlane")
    m.box((60, 1.8, 59.5), (10, 0.2, 1.6), "#D6332F", "paint")
    m.box((60, 2.4, 63), (0.2, 1.6, 1.2), "#D6332F", "paint")
    for i in range(3):
        m.box((30 + i * 5, 1.0, -105), (2.4, 2, 4), "#F6C945", "metal", name="ServiceTruck")
    # Baggage carts and cones east of the taxiway: the propeller plane parked at (52, -82) rolls
    # north along x = 52 with a wing ten units across.
    for i in range(4):
        m.box((66 + i * 2.4, 0.5, -75), (1.6, 0.8, 2.4), "#7A8691", "metal", detail=True)  # baggage carts
    for z in (-60, -52, -44):
        m.cone(62, z)
    m.cylinder((28, 3, 120), 0.1, 6, "#C8C8C8", "metal", detail=True)
    m.box((28, 5.6, 121.2), (0.7, 0.7, 2.4), "#FF7A1A", "fabric", detail=True, name="Windsock")
    for z in range(-150, 151, 50):
        m.tree(-40, z, 6)
    # On the apron south of the terminal, looking over the runway at the airliners; the parked
    # helicopters stand behind these rows and the propeller plane to their west (the flight
    # scripts start from them).
    for i in range(8):
        m.spawn(60 + (i % 4) * 6, 0, -90 + (i // 4) * 6, 270)


def b_circuit(m):
    m.sky("#3E8EDE", "#CFE6FA", clouds=0.2)
    m.sun(55, -20)
    m.env["ground"].update(size=[280, 280], color="#79B85A")
    # A stadium circuit: two long straights joined by half circles.
    pts = [(-70, 45), (0, 45), (70, 45), (100, 20), (100, -20), (70, -45), (0, -45), (-70, -45), (-100, -20),
           (-100, 20)]
    track_path(m, pts, 14)
    m.gantry(-10, 45, 18, 90)
    m.grandstand(0, 60, 70, 6, 0, seat="#2D6CDF")
    m.box((0, 0.05, 30), (80, 0.1, 6), "#B8BCC2", "concrete", name="PitLane")
    m.box((0, 3, 24), (60, 6, 8), "#F2F2F2", "plaster", name="PitBuilding")
    m.box((0, 6.3, 24), (62, 0.6, 10), "#D6332F", "metal")
    for x in (-111, 111):  # tyre walls on the outside of both bends
        m.tyre_wall(x, 0, 40, 0)
    for z in (-55, 55):
        for x in (-95, 95):
            m.tyre_wall(x, z, 16, 90 if x > 0 else -90)
    for i in range(6):
        m.sign(-60 + i * 24, 53, "#D6332F" if i % 2 else "#F2F2F2")
    grid_spawns(m, -22, 45, 90)


def b_race_track1(m):
    m.sky("#5C8FD0", "#F6D9B4", clouds=0.4, cloud_color="#FFF1E0")
    m.sun(22, -110, "#FFD9A8", 1.0)
    m.fog("#F2DCC0", 70, 260)
    m.env["ground"].update(size=[280, 280], color="#A3C77D")
    # A twisty club circuit: a long back straight, a hairpin and an S through the middle.
    pts = [(-90, 60), (-20, 62), (40, 60), (90, 40), (95, 0), (60, -10), (30, 10), (0, -10), (20, -50), (70, -60),
           (80, -80), (0, -90), (-80, -80), (-105, -30), (-100, 20)]
    track_path(m, pts, 16, color="#404048", barrier="#F2F2F2", stripe="#2B6FD6")
    m.ramp((-60, 0, -83), (10, 2.5, 14), "#F4A261", yaw=90)
    m.gantry(-50, 61, 20, 90, color="#F2C14E")
    m.grandstand(-40, 76, 60, 5, 0, seat="#F28C28")
    m.grandstand(100, 60, 30, 4, 45, seat="#F28C28")
    for x, z, length, yaw in ((107, 0, 30, 0), (-117, -30, 30, 0), (80, -96, 24, 90), (-94, -92, 20, 45)):
        m.tyre_wall(x, z, length, yaw)
    for x, z in ((-20, 30), (40, 30), (-40, -40), (50, 15)):
        m.tree(x, z, 7)
    m.box((0, 4, 20), (20, 8, 10), "#E8E2D0", "plaster", name="Clubhouse")
    m.box((0, 8.3, 20), (21, 0.6, 11), "#2B6FD6", "metal")
    grid_spawns(m, -60, 61, 90, gap_across=5)


def b_race_track2(m):
    m.sky("#6AA8E0", "#F3E2B8", "#F8EED2", clouds=0.08)
    m.sun(62, 30, "#FFF0D0", 1.1)
    m.fog("#EEDDB5", 60, 240)
    m.env["ground"].update(size=[280, 280], color="#D8C58E", material="sand")
    m.track_loop(100, 45, 14, 44, color="#505058", barrier="#F2F2F2")
    first = len(m.geometry)
    m.track_loop(45, 100, 14, 44, color="#505058", barrier="#F2F2F2")

    # Where the two loops cross, each loop's barriers would wall off the other's road.
    def crossing(g, i):
        if g["material"] != "plastic":
            return False
        x, _, z = g["position"]
        other = (45, 100) if i < first else (100, 45)
        return near_loop(x, z, other[0], other[1], 14 / 2 + 1.5)
    m.geometry = [g for i, g in enumerate(m.geometry) if not crossing(g, i)]
    # The start is on the long north-south loop, looking down it to where it crosses the other.
    m.gantry(45, 2, 18, 180, color="#2B9E8F")
    m.grandstand(33, 0, 40, 5, 270, seat="#2B9E8F")
    for x, z in ((-118, 0), (118, 0)):
        m.tyre_wall(x, z, 36, 0)
    for z in (-118, 118):
        m.tyre_wall(0, z, 36, 90)
    for k in range(10):  # cacti and rocks out in the sand
        a = 2 * math.pi * k / 10 + 0.3
        x, z = 125 * math.sin(a), 125 * math.cos(a)
        m.cylinder((x, 2, z), 0.6, 4, "#4E8F4A", "leaves")
        m.cylinder((x + 0.9, 2.6, z), 0.35, 1.6, "#4E8F4A", "leaves", detail=True)
        m.rock(x + 6, z - 4, 3.0, "#B08A5A")
    grid_spawns(m, 45, 14, 180)


def b_kid_room(m):
    m.env["ground"].update(size=[160, 160], color="#7FB2EC", material="fabric")
    indoor(m, "#FFF6D6", "#C8BCA8", "#FFF1D0")
    m.walls(80, 30.0, "#FFE9A8", thickness=2.0, material="plaster")
    m.box((0, 8, 78.8), (156, 3, 0.4), "#FF8FA3", "paint")  # a painted band round the room
    m.box((0, 8, -78.8), (156, 3, 0.4), "#8FD3FF", "paint")
    m.box((-30, 17, 78.7), (24, 14, 0.6), "#A8E0FF", "glass", name="Window")
    m.box((-30, 17, 78.4), (25, 0.8, 0.8), "#FFFFFF", "paint")
    m.box((40, 16, -78.6), (14, 10, 0.3), "#FFD166", "paint", name="Poster")
    m.cylinder((0, 0.1, 0), 26, 0.2, "#FF6F91", "fabric", name="Rug")
    m.cylinder((0, 0.12, 0), 18, 0.22, "#FFC75F", "fabric")
    bed(45, 40, "#FFB5A7")(m)
    m.box((45, 7, 25.5), (22, 8, 2), "#E63946", "plastic")  # a race-car bed's front
    blocks(-20, -10, 14)(m)
    table(-40, 50, 20, 12, 6, "#FCD5CE")(m)
    m.cylinder((-50, 3, -50), 8, 6, "#F9844A", "plastic", name="ToyDrum")
    m.cylinder((-50, 6.1, -50), 8.2, 0.3, "#FFFFFF", "plastic")
    m.sphere((20, 5, -50), 5, "#43AA8B", "plastic", name="Ball")
    m.box((60, 5, -55), (16, 10, 12), "#4D96FF", "wood", name="ToyBox")
    m.box((60, 10.3, -55), (17, 0.8, 13), "#FFD93D", "wood")
    m.box((-74, 14, 0), (8, 28, 36), "#C77DFF", "wood", name="Bookshelf")
    for k in range(4):
        m.box((-70, 4 + k * 7, 0), (0.6, 0.5, 34), "#9D4EDD", "wood")
    # a teddy bear
    m.sphere((-58, 4, 30), 4, "#C68642", "fabric", name="Teddy")
    m.sphere((-58, 10, 30), 2.8, "#C68642", "fabric")
    m.spawn_ring(8, 28)


def b_modern_home(m):
    m.env["ground"].update(size=[180, 180], color="#D7D9DC", material="tiles")
    indoor(m, "#F4F6F8", "#B6BAC0", "#EEF1F4")
    m.walls(90, 30.0, "#FAFAFA", thickness=2.0, material="plaster")
    m.box((0, 15, 88.7), (120, 22, 0.6), "#9ED0E6", "glass", name="Window")
    m.box((-88.7, 12, 0), (0.6, 14, 30), "#202428", "plastic", name="TV")
    m.box((-88.5, 2, 0), (4, 4, 40), "#3A3F45", "wood")  # TV bench
    sofa(-40, -50, "#2B2D42")(m)
    m.box((-40, 2, -30), (18, 4, 10), "#BFE3EA", "glass", name="CoffeeTable")
    table(30, 30, 30, 12, 9, "#FFFFFF")(m)
    m.box((-50, 4.5, 40), (36, 9, 14), "#ADB5BD", "stone", name="KitchenIsland")
    m.box((-50, 9.2, 40), (37, 0.4, 15), "#2E3236", "stone")
    for k in range(3):
        m.cylinder((-62 + k * 12, 3, 50), 2, 6, "#1F9E89", "metal", name="Stool")
    m.box((-50, 14, -88.5), (60, 28, 2), "#E9ECEF", "plaster", name="Cabinets")
    for x in (70, -75):
        m.cylinder((x, 4, 75), 4, 8, "#EDEDED", "stone", name="Pot")
        m.sphere((x, 14, 75), 7, "#3C9D5D", "leaves")
    m.box((40, 0.15, -40), (40, 0.3, 30), "#1F9E89", "fabric", name="Rug")
    blocks(50, -50, 5)(m)
    m.spawn_ring(8, 30)


def b_house004(m):
    m.env["ground"].update(size=[160, 160], color="#7A5230", material="wood")
    indoor(m, "#EFE2C8", "#B8A48C", "#E8D9BC")
    m.walls(80, 30.0, "#B9CFA0", thickness=2.0, material="plaster")
    m.box((0, 4, 78.8), (156, 8, 0.4), "#7A5230", "wood")  # wooden panelling below the paper
    m.box((0, 4, -78.8), (156, 8, 0.4), "#7A5230", "wood")
    table(-20, -20, 28, 16, 9, "#6F4E37")(m)
    sofa(40, -50, "#8E2C3A")(m)
    bed(-45, 45, "#90BE6D")(m)
    # a stone fireplace with a glowing hearth
    m.box((0, 10, 76), (30, 20, 6), "#8C8276", "stone", name="Fireplace")
    m.box((0, 4, 72.8), (14, 8, 0.4), "#2A1E18", "stone")
    m.box((0, 1.2, 72.5), (10, 1.2, 1), "#FF7A1A", "paint")
    m.box((0, 20.5, 75), (34, 1, 8), "#6F4E37", "wood")
    m.box((70, 17, 40), (10, 34, 8), "#5B3A24", "wood", name="GrandfatherClock")
    m.cylinder((65, 24, 40), 3, 0.6, "#F5F0E1", "paint", rot=(0, 0, 90))
    m.box((20, 0.15, 20), (36, 0.3, 24), "#A4343A", "fabric", name="Rug")
    m.box((-74, 14, -30), (8, 28, 30), "#5B3A24", "wood", name="Bookshelf")
    m.box((50, 4, 10), (12, 8, 12), "#8E2C3A", "fabric", name="Armchair")
    m.box((50, 9, 15), (12, 6, 2), "#8E2C3A", "fabric")
    m.spawn_ring(8, 32)


def b_vesko_house(m):
    m.env["ground"].update(size=[150, 150], color="#B08968", material="wood")
    indoor(m, "#F2E6D8", "#BFAE9C", "#EFE2D2")
    m.walls(75, 30.0, "#E8B89A", thickness=2.0, material="plaster")  # terracotta
    table(0, 20, 22, 14, 8, "#7F5539")(m)
    sofa(-35, -45, "#9C6644")(m)
    bed(40, -30, "#DDB892")(m)
    m.box((-60, 10, 40), (12, 20, 24), "#7F5539", "wood", name="Wardrobe")
    m.box((0, 15, 73.7), (30, 16, 0.6), "#BEE3F8", "glass", name="Window")
    m.cylinder((-30, 0.1, 20), 16, 0.2, "#3D5A80", "fabric", name="Rug")
    # Spawns on the open floor in front of the window wall, looking into the room past the table.
    for x in sorted((-45 + i * 12.5 for i in range(8)), key=abs):
        m.spawn(x, 0, 58, 180 + (x * 0.4))


def b_sea1(m):
    # A calm, sunny coast: a sandy beach with palms and a lighthouse on its point, sailboats.
    m.sky("#3C9BEA", "#E2F4FF", clouds=0.25)
    m.sun(50, -35, "#FFF6E6", 1.05)
    m.fog("#DDF0FF", 100, 360)
    m.env["ground"] = None
    m.surface("water", (0, 0, 0), (400, 400), color="#2FB6C8")
    m.kill_floor = -30.0
    m.box((0, 0.5, 0), (24, 1.5, 24), "#A9773F", "wood", name="Raft")
    m.box((0, -1, 110), (260, 4, 70), "#F1DDA4", "sand", name="Beach")
    for k in range(9):
        palm(m, -100 + k * 25, 100 + (k % 2) * 8)
    m.box((120, 4, 95), (40, 12, 40), "#9A9188", "rock", name="Headland")
    lighthouse(m, 120, 95, 10)
    for i in range(5):
        a = 2 * math.pi * i / 5
        x, z = 60 * math.sin(a), 60 * math.cos(a) - 20
        m.cylinder((x, 0.2, z), m.rng.uniform(6, 10), 2.2, "#E9D8A6", "sand")
        palm(m, x, z, 5)
    for k, (x, z, yaw) in enumerate(((-40, -60, 30), (50, -80, -60), (-90, 20, 100))):
        sailboat(m, x, z, yaw, sail=("#F4F1E8", "#FF6F59", "#F4F1E8")[k])
    for k in range(6):
        m.cylinder((-30 + k * 12, 0.3, 70), 0.6, 1.0, "#FF4F4F" if k % 2 else "#FFFFFF", "plastic", detail=True)
    m.spawn_ring(8, 7, y=1.3)
    for sp in m.respawn:  # face the beach: the coast is what tells this sea apart
        x, _, z = sp["position"]
        sp["yaw"] = r2(math.degrees(math.atan2(-x * 0.3, 100 - z)) % 360)


def b_sea2(m):
    # A grey, stormy northern sea: a rocky coast with a breakwater and a harbour light, big ships.
    m.sky("#4A5866", "#A3AEB6", "#8C98A0", clouds=0.9, cloud_color="#8D98A2")
    m.sun(30, 150, "#C8D2DC", 0.75)
    m.fog("#8C98A0", 30, 180)
    m.env["ambient"] = "#8C96A4"
    m.env["ground"] = None
    m.surface("water", (0, 0, 0), (400, 400), color="#2F5D7C")
    m.kill_floor = -30.0
    m.box((0, 0.5, 0), (24, 1.5, 24), "#6B5A48", "wood", name="Raft")
    for k in range(12):  # the cliffs along the north
        x = -150 + k * 27
        h = 10 + (k * 7) % 9
        m.box((x, h / 2 - 2, -150 - (k % 3) * 6), (30, h, 24), "#5E6466", "rock", rot=(0, (k * 17) % 25, 0),
              name="Cliff" if k == 0 else None)
    m.box((-60, 1, -100), (8, 4, 80), "#8A8F94", "concrete", name="Breakwater", rot=(0, 20, 0))
    lighthouse(m, -47, -65, 3)
    for i in range(8):
        a = 2 * math.pi * i / 8
        x, z = 60 * math.sin(a), 60 * math.cos(a)
        m.cylinder((x, 0.2, z), m.rng.uniform(4, 7), 2.2, "#7D8388", "rock")
        m.rock(x + 2, z + 1, 3.0, "#6C7176")
    m.box((0, 6, -130), (20, 12, 40), "#B0BEC5", "metal", name="Tanker")
    m.box((0, 2, -100), (22, 6, 110), "#8B2E2E", "metal")  # the tanker's long red hull
    m.box((0, 15, -150), (16, 8, 10), "#E8E8E8", "metal")
    m.cylinder((4, 21, -150), 1.5, 6, "#333333", "metal")
    m.box((70, 1.5, 40), (6, 3, 16), "#2E6F9E", "metal", name="Trawler", rot=(0, 60, 0))
    m.box((70, 4.5, 40), (4, 3, 5), "#F0F0F0", "metal", rot=(0, 60, 0))
    for k in range(6):
        m.cylinder((-40 + k * 16, 0.4, -30), 0.5, 1.4, "#F2C14E", "plastic", detail=True)
    m.spawn_ring(8, 7, y=1.3)
    for sp in m.respawn:  # face the cliffs and the tanker
        x, _, z = sp["position"]
        sp["yaw"] = r2(math.degrees(math.atan2(-x * 0.3, -100 - z)) % 360)


def b_zombie_town2(m):
    # Dusk on a ruined main street: row houses both sides, burnt cars, barricades.
    m.sky("#3D3B4F", "#B5786A", "#7D6A66", clouds=0.75, cloud_color="#6A5560")
    m.sun(12, -70, "#FF9E6B", 0.9)
    m.fog("#7D6A66", 20, 110)
    m.env["ambient"] = "#8C7F86"
    m.env["ground"].update(color="#6B7A55", size=[180, 180])
    m.road(0, 0, 12, 170)
    m.box((-8, 0.1, 0), (4, 0.2, 170), "#9A948A", "concrete")
    m.box((8, 0.1, 0), (4, 0.2, 170), "#9A948A", "concrete")
    m.road(0, 40, 120, 10)
    walls = ["#A89F91", "#8F8A7E", "#B5A58C", "#9C8572"]
    for side in (-1, 1):
        for k in range(7):
            z = -72 + k * 22
            if abs(z - 40) < 10:
                continue
            w, d, h = 12, 16, m.rng.uniform(6, 9)
            x = side * (10 + d / 2 + 1)
            if k % 3 == 1:
                ruin(m, x, z, 12, d, h, m.rng.choice(walls), yaw=90 * side)
            else:
                m.house(x, z, d, w, h, m.rng.choice(walls), "#5C4038")
    for x, z, yaw in ((2, -30, 20), (-3, 10, -160), (3, 60, 80)):
        wreck_car(m, x, z, yaw)
    for k in range(6):
        m.crate(-4 + k * 1.6, -50, 1.2, "#7A5A3A", yaw=k * 12)
    for z in range(-70, 80, 20):
        m.street_light(-9, z, 5, 90)
    dead_tree(m, 30, 30)
    dead_tree(m, -40, 55)
    for k in range(6):
        m.crate(-45 + k * 18, 44 + (k % 2), 1.6, "#6E5F50")
    grid_spawns(m, 0, -20, 0, gap_across=4)
    for x, z in ((-70, 0), (70, 0), (0, -80), (0, 80), (-60, 40), (60, 40)):
        m.zombie_spawn(x, 0, z)


def b_ztown3(m):
    # Moonlit night: a grid of houses round a church and its graveyard, a gas station, fallen walls.
    m.sky("#0E1226", "#3A3350", "#262838", clouds=0.3, cloud_color="#3A3A50", stars=0.7)
    m.sun(40, 140, "#A8B8E0", 0.7, size=0.02)
    m.fog("#262838", 18, 95)
    m.env["ambient"] = "#6A7090"
    m.env["ground"].update(color="#4E5B40", size=[170, 170])
    town(m, 10, 55, ["#9E9484", "#877F70"])
    m.box((0, 2, 35), (20, 4, 12), "#7A6F60", "concrete", name="Gas station")
    m.box((0, 5, 35), (24, 0.5, 16), "#B83A2E", "metal")
    for x in (-6, 6):
        m.box((x, 1, 27), (1, 2, 1), "#D0D0D0", "metal", detail=True)
    # the church: nave, tower, spire
    m.box((-35, 6, -35), (14, 12, 26), "#8C8478", "stone", name="Church")
    m.ramp((-38.5, 12, -35), (27, 5, 7), "#4A3A3A", "roof", yaw=90)
    m.ramp((-31.5, 12, -35), (27, 5, 7), "#4A3A3A", "roof", yaw=-90)
    m.box((-35, 11, -52), (7, 22, 7), "#8C8478", "stone", name="ChurchTower")
    m.cylinder((-35, 24.5, -52), 3.5, 5, "#3A3030", "roof")
    for k in range(10):  # the graveyard
        m.box((-55 + (k % 5) * 4, 0.6, -15 - (k // 5) * 4), (1.2, 1.2, 0.3), "#9A9A9A", "stone", detail=True,
              rot=(0, 0, (k * 7) % 12 - 6))
    m.fence(-60, -8, -44, -8, "#3A3A3A")
    for x, z in ((40, -40), (-50, 40), (20, -60)):
        dead_tree(m, x, z, 6)
    ruin(m, 30, 20, 10, 10, 6, "#8A8070")
    ruin(m, -20, 55, 12, 9, 7, "#7E7466", yaw=90)
    for z in range(-50, 60, 25):
        m.street_light(6.5, z, 5, -90)
    m.spawn_ring(8, 7)
    for x, z in ((-65, 20), (65, -20), (20, -65), (-20, 65), (-60, -55)):
        m.zombie_spawn(x, 0, z)


def b_crashed_atomic(m):
    m.sky("#5F6E5C", "#B7C4A0", "#8E9A80", clouds=0.85, cloud_color="#8E9A7E")
    m.sun(28, -60, "#E8F0C8", 0.8)
    m.fog("#AEBB98", 45, 200)
    m.env["ground"].update(color="#7F8C6A", material="dirt")
    cooling_tower(m, -45, -35)
    cooling_tower(m, -45, 35)
    m.box((30, 10, 0), (36, 20, 40), "#9E9E8E", "concrete", name="Reactor")
    m.cylinder((30, 24, 0), 10, 8, "#8A8A7E", "concrete")
    m.box((36, 22, 12), (18, 1, 16), "#5A5A50", "concrete", rot=(18, 0, 12))  # the roof caved in
    m.cylinder((55, 2, -30), 2.5, 40, "#B5AFA0", "concrete", rot=(0, 30, 88), name="FallenChimney")
    for _ in range(30):
        s = m.rng.uniform(1, 4)
        m.box((m.rng.uniform(-70, 70), s / 4, m.rng.uniform(-50, 70)), (s, s / 2, s * 1.5), "#8C8470",
              "concrete", rot=(m.rng.uniform(-20, 20), m.rng.uniform(0, 180), m.rng.uniform(-20, 20)),
              detail=s < 2.5)
    for k in range(8):  # twisted girders
        m.box((10 + k * 3, 1, -30 + (k % 3) * 5), (0.5, 0.5, 9), "#7A4E3A", "metal",
              rot=(m.rng.uniform(-25, 25), m.rng.uniform(0, 180), m.rng.uniform(-30, 30)))
    for k in range(10):
        m.barrel(-10 + (k % 5) * 1.2, 40 + (k // 5) * 1.2, "#E8C21E")
    m.road(0, -70, 160, 10)
    for x in range(-70, 71, 6):
        m.box((x, 0.9, -77), (0.1, 1.8, 0.1), "#555555", "metal", detail=True)
    m.box((0, 0.9, -77), (144, 1.6, 0.04), "#6A6A6A", "metal", name="Fence")
    m.sign(12, -64, "#E8C21E", h=2.6, w=2.2)
    m.surface("lava", (-7, 0.15, 0), (30, 14))  # a glowing spill between the towers and the reactor
    for i in range(8):  # on the road in, looking at the towers and the reactor
        m.spawn(-28 + i * 8, 0, -64, 10 - i * 2.5)


def b_sandbox(m):
    # A park to build in: a pond, paths, benches, trees round the edge, ramps and a half-pipe.
    m.sky("#4FA3EE", "#D4ECFF", clouds=0.35)
    open_field(m, 200, "#9BD17C", "grass", props=8)
    m.surface("water", (-45, 0.05, 40), (30, 20), color="#4FA8D8")
    m.box((0, 0.04, 0), (4, 0.08, 160), "#D9C9A3", "sand", name="Path")
    m.box((0, 0.045, 0), (160, 0.08, 4), "#D9C9A3", "sand")
    for k in range(8):
        m.bench(3.5, -60 + k * 16, 90)
        m.street_light(-3, -56 + k * 16, 4, 90)
    for k in range(16):
        a = 2 * math.pi * k / 16
        m.tree(80 * math.sin(a), 80 * math.cos(a), 6 + (k % 3))
    m.ramp((40, 0, -40), (12, 4, 10), "#F28C28", yaw=90)
    m.ramp((55, 0, -40), (12, 4, 10), "#F28C28", yaw=-90)
    for k in range(6):
        m.crate(30 + (k % 3) * 1.3, 30 + (k // 3) * 1.3, 1.2)
    m.spawn_ring(8, 12)


def b_sandbox2(m):
    # A desert to build in: dunes, mesas, cacti, a ruined adobe wall and a row of jumps.
    m.sky("#4A90D9", "#F3DDB0", "#F6E7C6", clouds=0.05)
    m.sun(65, 20, "#FFF0D0", 1.1)
    m.fog("#F0DDB6", 80, 300)
    open_field(m, 240, "#E8D59A", "sand", props=6)
    for i in range(4):
        m.ramp((-60 + i * 40, 0, 50), (10, 4 + i, 16), "#F4A261")
    for x, z, r in ((-70, -60, 22), (60, -80, 28), (90, 40, 18)):
        m.sphere((x, -r * 0.8, z), r, "#E2C98A", "sand", name="Dune")
    for x, z in ((-100, 10), (100, -20)):
        m.box((x, 9, z), (26, 18, 30), "#C07A4A", "rock", name="Mesa")
    for k in range(12):
        a = 2 * math.pi * k / 12 + 0.2
        x, z = 45 * math.sin(a), 45 * math.cos(a)
        m.cylinder((x, 1.5, z), 0.45, 3, "#4E8F4A", "leaves")
        m.cylinder((x + 0.7, 2.0, z), 0.3, 1.2, "#4E8F4A", "leaves", detail=True)
    for k in range(5):
        m.box((-20 + k * 6, 1.2 + (k % 2) * 0.6, -30), (5.5, 2.4 + (k % 2) * 1.2, 0.8), "#C9A27A", "plaster",
              name="AdobeWall" if k == 0 else None)
    m.spawn_ring(8, 14)


def b_sandbox3(m):
    # A concrete test yard: steps, pipes, containers, painted lanes and a quarter pipe.
    m.sky("#7A8B9C", "#C9D2DA", clouds=0.65, cloud_color="#E4E8EC")
    m.sun(45, -15, "#F4F6FA", 0.95)
    open_field(m, 200, "#B8C4CE", "concrete", props=4)
    for i in range(5):
        m.box((-50 + i * 25, 1.5 + i, -50), (12, 3 + 2 * i, 12), "#90A4AE", "concrete")
    for k in range(6):
        m.box((-60 + k * 24, 0.02, 20), (0.6, 0.02, 60), "#F2C14E", "paint")
    for k in range(3):
        m.cylinder((40, 1.5, 40 + k * 4), 1.5, 14, "#7D8B96", "metal", rot=(0, 0, 90), name="Pipe")
    colors = ["#D1495B", "#00798C", "#EDAE49"]
    for k in range(3):
        m.box((-40, 1.3, 40 + k * 3), (12, 2.6, 2.5), colors[k], "metal", name="Container")
    m.ramp((60, 0, -20), (16, 6, 10), "#B0BEC5", yaw=180, name="QuarterPipe")
    for k in range(8):
        m.cone(-10 + k * 3, 60)
    for k in range(4):
        m.box((0, 0.5, -20 + k * 10), (6, 1, 0.6), "#E04040" if k % 2 else "#F2F2F2", "plastic", detail=True)
    m.spawn_ring(8, 12)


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


def dumps(value, indent=0):
    """JSON with one space of indent per level and lists of plain values on one line
    ("position": [4.0, 0.0, 0.0]), so a person reads and edits a piece on a few lines."""
    pad = " " * (indent + 1)
    if isinstance(value, dict):
        if not value:
            return "{}"
        items = [pad + json.dumps(k) + ": " + dumps(v, indent + 1) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    if isinstance(value, list):
        if not value:
            return "[]"
        if all(not isinstance(v, (dict, list)) for v in value):
            return "[" + ", ".join(json.dumps(v) for v in value) + "]"
        return "[\n" + ",\n".join(pad + dumps(v, indent + 1) for v in value) + "\n" + " " * indent + "]"
    return json.dumps(value)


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
        path = os.path.join(args.out, name + ".json")
        if os.path.exists(path):
            # What a person or another tool put in the file beyond the layout stays.
            with open(path, encoding="utf-8") as f:
                old = json.load(f)
            if old.get("objects"):
                data["objects"] = old["objects"]
            for key, value in old.items():
                if key not in data:
                    data[key] = value
        with open(path, "w", encoding="utf-8") as f:
            f.write(dumps(data))
            f.write("\n")
    print(f"gen-maps: wrote {len(names)} maps to {os.path.normpath(args.out)}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes data/looks/vehicles.json: the vehicle bodies from primitives, several colourings per kind.

The display wheels sit where the kind's physics wheels are (data/vehicles/<kind>.json): the
mount's x and z, and its y less the suspension's rest length. Run from anywhere:
    python3 tools/gen-vehicle-looks.py
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

PALETTE = {
    "tyre": [0.1, 0.1, 0.11], "rim": [0.78, 0.8, 0.84], "hub": [0.35, 0.36, 0.4],
    "glass": [0.16, 0.24, 0.36], "trim": [0.14, 0.14, 0.16], "chrome": [0.85, 0.86, 0.9],
    "head": [1.0, 0.97, 0.8], "tail": [0.95, 0.12, 0.1], "amber": [1.0, 0.6, 0.1],
    "white": [0.95, 0.95, 0.95], "black": [0.12, 0.12, 0.14],
    "blue": [0.16, 0.38, 0.85], "red": [0.85, 0.14, 0.12], "green": [0.2, 0.62, 0.3],
    "yellow": [0.98, 0.78, 0.12], "orange": [0.98, 0.45, 0.1], "teal": [0.1, 0.62, 0.66],
    "cream": [0.93, 0.88, 0.74], "navy": [0.1, 0.16, 0.38], "purple": [0.5, 0.22, 0.7],
    "lightblue": [0.35, 0.7, 1.0], "siren_red": [1.0, 0.15, 0.15], "siren_blue": [0.2, 0.45, 1.0],
    "steel": [0.55, 0.57, 0.62], "seat": [0.2, 0.15, 0.12],
}


def part(shape, at, scale, color, euler=None, glow=False):
    p = {"shape": shape, "at": [round(v, 3) for v in at], "scale": [round(v, 3) for v in scale], "color": color}
    if euler:
        p["euler"] = euler
    if glow:
        p["glow"] = True
    return p


def wheels_of(kind):
    with open(os.path.join(ROOT, "data", "vehicles", kind + ".json")) as f:
        t = json.load(f)
    rest = t.get("suspensionRestLength", 0.3)
    return [{"at": [w["at"][0], round(w["at"][1] - rest, 3), w["at"][2]], "radius": w["radius"], "width": w["width"]}
            for w in t["wheels"]]


def lights(front_z, back_z, y, x):
    return [
        part("box", [-x, y, front_z], [0.34, 0.14, 0.05], "head", glow=True),
        part("box", [x, y, front_z], [0.34, 0.14, 0.05], "head", glow=True),
        part("box", [-x, y, back_z], [0.34, 0.12, 0.05], "tail", glow=True),
        part("box", [x, y, back_z], [0.34, 0.12, 0.05], "tail", glow=True),
    ]


def sedan(body, roof=None):
    roof = roof or body
    return [
        part("rounded", [0, -0.02, 0], [1.8, 0.56, 4.2], body),
        part("rounded", [0, 0.46, -0.25], [1.6, 0.52, 2.1], roof),
        part("box", [0, 0.5, -0.25], [1.63, 0.3, 1.8], "glass"),
        part("box", [0, 0.46, 0.82], [1.42, 0.34, 0.1], "glass", euler=[-35, 0, 0]),
        part("box", [0, 0.46, -1.32], [1.42, 0.3, 0.1], "glass", euler=[35, 0, 0]),
        part("box", [0, -0.2, 2.1], [1.7, 0.16, 0.12], "trim"),
        part("box", [0, -0.2, -2.1], [1.7, 0.16, 0.12], "trim"),
    ] + lights(2.11, -2.11, 0.08, 0.6)


def police(body, doors):
    parts = [
        part("rounded", [0, -0.02, 0], [1.85, 0.58, 4.4], body),
        part("box", [0, 0.02, 0.05], [1.87, 0.3, 2.0], doors),
        part("rounded", [0, 0.48, -0.25], [1.64, 0.52, 2.2], doors),
        part("box", [0, 0.52, -0.25], [1.67, 0.3, 1.9], "glass"),
        part("box", [0, 0.48, 0.88], [1.46, 0.34, 0.1], "glass", euler=[-35, 0, 0]),
        part("box", [0, 0.48, -1.38], [1.46, 0.3, 0.1], "glass", euler=[35, 0, 0]),
        part("box", [0, 0.8, -0.2], [1.2, 0.1, 0.32], "trim"),
        part("box", [-0.3, 0.89, -0.2], [0.55, 0.12, 0.28], "siren_red", glow=True),
        part("box", [0.3, 0.89, -0.2], [0.55, 0.12, 0.28], "siren_blue", glow=True),
        part("box", [0, -0.18, 2.2], [1.75, 0.2, 0.14], "black"),
        part("box", [0, -0.18, -2.2], [1.75, 0.2, 0.14], "black"),
    ]
    return parts + lights(2.21, -2.21, 0.1, 0.62)


def pickup(body, bed):
    return [
        part("rounded", [0, -0.05, 0], [2.0, 0.7, 5.0], body),
        part("rounded", [0, 0.62, 0.75], [1.9, 0.7, 1.7], body),
        part("box", [0, 0.68, 0.75], [1.93, 0.36, 1.4], "glass"),
        part("box", [0, 0.66, 1.62], [1.7, 0.42, 0.1], "glass", euler=[-20, 0, 0]),
        part("box", [0, 0.32, -1.4], [1.8, 0.06, 2.3], bed),
        part("box", [-0.95, 0.5, -1.4], [0.1, 0.4, 2.3], body),
        part("box", [0.95, 0.5, -1.4], [0.1, 0.4, 2.3], body),
        part("box", [0, 0.5, -2.5], [2.0, 0.4, 0.1], body),
        part("box", [0, 1.0, 0.75], [1.5, 0.06, 0.2], "trim"),
        part("box", [0, -0.25, 2.5], [2.0, 0.24, 0.16], "chrome"),
        part("box", [0, -0.25, -2.5], [2.0, 0.2, 0.16], "trim"),
    ] + lights(2.51, -2.56, 0.12, 0.7)


def sports(body, stripe):
    return [
        part("rounded", [0, -0.04, 0], [1.9, 0.44, 4.3], body),
        part("rounded", [0, 0.3, -0.35], [1.45, 0.38, 1.7], body),
        part("box", [0, 0.33, -0.35], [1.48, 0.22, 1.4], "glass"),
        part("box", [0, 0.3, 0.52], [1.3, 0.3, 0.1], "glass", euler=[-55, 0, 0]),
        part("box", [-0.2, 0.19, 0.9], [0.22, 0.02, 2.4], stripe),
        part("box", [0.2, 0.19, 0.9], [0.22, 0.02, 2.4], stripe),
        part("box", [0, 0.5, -2.0], [1.85, 0.05, 0.4], "black"),
        part("box", [-0.6, 0.32, -2.0], [0.06, 0.32, 0.2], "black"),
        part("box", [0.6, 0.32, -2.0], [0.06, 0.32, 0.2], "black"),
        part("box", [0, -0.2, 2.16], [1.8, 0.1, 0.1], "black"),
    ] + lights(2.16, -2.16, 0.04, 0.62)


def sport_bike(body, accent):
    return [
        part("rounded", [0, 0.28, 0.1], [0.36, 0.34, 0.8], body),
        part("rounded", [0, 0.38, 0.62], [0.42, 0.44, 0.36], body, euler=[-25, 0, 0]),
        part("box", [0, 0.62, 0.58], [0.3, 0.16, 0.04], "glass", euler=[-40, 0, 0]),
        part("rounded", [0, 0.4, -0.45], [0.28, 0.12, 0.62], "seat"),
        part("rounded", [0, 0.35, -0.75], [0.3, 0.2, 0.35], accent),
        part("box", [0, 0.0, -0.05], [0.3, 0.3, 0.45], "steel"),
        part("cylinder", [0.12, -0.05, -0.55], [0.05, 0.5, 0.05], "chrome", euler=[80, 0, 0]),
        part("cylinder", [0, 0.1, 0.72], [0.03, 0.6, 0.03], "chrome", euler=[-20, 0, 0]),
        part("cylinder", [0, 0.58, 0.42], [0.02, 0.6, 0.02], "trim", euler=[0, 0, 90]),
        part("box", [0, 0.4, 0.82], [0.16, 0.1, 0.04], "head", glow=True),
        part("box", [0, 0.34, -0.93], [0.14, 0.06, 0.04], "tail", glow=True),
    ]


def cruiser(body, accent):
    return [
        part("rounded", [0, 0.34, 0.2], [0.34, 0.26, 0.55], body),
        part("rounded", [0, 0.26, -0.38], [0.34, 0.1, 0.55], "seat"),
        part("rounded", [0, 0.34, -0.72], [0.3, 0.14, 0.35], accent),
        part("cylinder", [0, 0.0, 0.0], [0.16, 0.32, 0.16], "chrome", euler=[0, 0, 90]),
        part("box", [0, -0.05, -0.25], [0.2, 0.26, 0.35], "steel"),
        part("cylinder", [0.14, -0.1, -0.4], [0.05, 0.9, 0.05], "chrome", euler=[88, 0, 0]),
        part("cylinder", [-0.14, -0.1, -0.4], [0.05, 0.9, 0.05], "chrome", euler=[88, 0, 0]),
        part("cylinder", [0, 0.15, 0.72], [0.03, 0.75, 0.03], "chrome", euler=[-30, 0, 0]),
        part("cylinder", [0, 0.62, 0.5], [0.02, 0.8, 0.02], "chrome", euler=[0, 0, 90]),
        part("cylinder", [0, 0.42, 0.86], [0.09, 0.06, 0.09], "head", euler=[90, 0, 0], glow=True),
        part("box", [0, 0.36, -0.92], [0.12, 0.06, 0.04], "tail", glow=True),
    ]


WHEELS = [
    {"id": "VehicleWheel_street", "parts": [
        part("cylinder", [0, 0, 0], [0.5, 1, 0.5], "tyre", euler=[0, 0, 90]),
        part("cylinder", [0, 0, 0], [0.32, 1.04, 0.32], "rim", euler=[0, 0, 90]),
        part("box", [0, 0, 0], [1.06, 0.12, 0.56], "hub"),
        part("box", [0, 0, 0], [1.06, 0.56, 0.12], "hub"),
    ]},
    {"id": "VehicleWheel_sport", "parts": [
        part("cylinder", [0, 0, 0], [0.5, 1, 0.5], "tyre", euler=[0, 0, 90]),
        part("cylinder", [0, 0, 0], [0.38, 1.04, 0.38], "trim", euler=[0, 0, 90]),
        part("box", [0, 0, 0], [1.06, 0.1, 0.7], "chrome"),
        part("box", [0, 0, 0], [1.06, 0.7, 0.1], "chrome"),
    ]},
    {"id": "VehicleWheel_offroad", "parts": [
        part("cylinder", [0, 0, 0], [0.5, 1, 0.5], "tyre", euler=[0, 0, 90]),
        part("cylinder", [0, 0, 0], [0.28, 1.04, 0.28], "white", euler=[0, 0, 90]),
        part("box", [0, 0, 0], [1.06, 0.14, 0.5], "trim"),
        part("box", [0, 0, 0], [1.06, 0.5, 0.14], "trim"),
    ]},
    {"id": "VehicleWheel_spoked", "parts": [
        part("cylinder", [0, 0, 0], [0.5, 1, 0.5], "tyre", euler=[0, 0, 90]),
        part("cylinder", [0, 0, 0], [0.4, 0.9, 0.4], "chrome", euler=[0, 0, 90]),
        part("box", [0, 0, 0], [1.0, 0.06, 0.8], "trim"),
        part("box", [0, 0, 0], [1.0, 0.8, 0.06], "trim"),
    ]},
]

# (look id, kind, wheel look, parts)
LOOKS = [
    ("sedan_blue", "sedan", "VehicleWheel_street", sedan("blue")),
    ("sedan_red", "sedan", "VehicleWheel_street", sedan("red", "white")),
    ("sedan_green", "sedan", "VehicleWheel_street", sedan("green", "cream")),
    ("pickup_orange", "pickup", "VehicleWheel_offroad", pickup("orange", "trim")),
    ("pickup_teal", "pickup", "VehicleWheel_offroad", pickup("teal", "steel")),
    ("sports_yellow", "sports", "VehicleWheel_sport", sports("yellow", "black")),
    ("sports_purple", "sports", "VehicleWheel_sport", sports("purple", "white")),
    ("police_blackwhite", "police", "VehicleWheel_street", police("black", "white")),
    ("police_navy", "police", "VehicleWheel_street", police("navy", "lightblue")),
    ("motorbike_sport", "motorbike", "VehicleWheel_spoked", sport_bike("red", "white")),
    ("motorbike_cruiser", "motorbike", "VehicleWheel_spoked", cruiser("black", "chrome")),
]


def main():
    looks = list(WHEELS)
    for look_id, kind, wheel, parts in LOOKS:
        looks.append({"id": "VehicleModel_" + look_id, "vehicleKind": kind, "wheelLook": wheel,
                      "wheels": wheels_of(kind), "parts": parts})
    out = {"palette": PALETTE, "looks": looks}
    path = os.path.join(ROOT, "data", "looks", "vehicles.json")
    with open(path, "w") as f:
        f.write("{\n  \"palette\": " + json.dumps(PALETTE) + ",\n  \"looks\": [\n")
        f.write(",\n".join("    " + json.dumps(look) for look in looks))
        f.write("\n  ]\n}\n")
    print("wrote", path, len(looks), "looks")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Made the built-in levels after the first twelve: appends them to assets/Text/Levels.json and their
descriptions to assets/Text/Strings.json, then puts every level in the order given as arguments
(level numbers, 1-based, taken from the difficulty table of tessaly-solve) and numbers the ids.
Run from the repository root on the twelve-level files; the shipped files are its output for
the order 1 15 3 26 24 20 11 2 7 16 25 4 13 28 21 9 6 8 5 14 18 23 22 17 10 19 29 30 12 27."""
import json
import math
import struct
import sys

PALETTE = [(120, 233, 7), (255, 88, 230), (124, 168, 255), (210, 124, 255), (255, 124, 168), (255, 146, 124),
           (140, 216, 63), (60, 206, 255), (101, 153, 255), (203, 101, 255), (232, 92, 140), (255, 127, 101),
           (123, 209, 38), (85, 194, 216), (85, 130, 216), (172, 85, 216), (216, 85, 130), (216, 107, 85)]
ROCK, PUSHER, STAR, RING = (85, 194, 216), (232, 92, 140), (124, 168, 255), (60, 206, 255)


def f32(v):
    v = struct.unpack('f', struct.pack('f', v))[0]
    if v == int(v):
        return f'{v:.1f}'
    for p in range(1, 10):
        t = f'{v:.{p}g}'
        if struct.unpack('f', struct.pack('f', float(t)))[0] == v:
            return t
    return repr(v)


def colour(rgb, a=1.0):
    if rgb is None:
        return {"r": 0.0, "g": 0.0, "b": 0.0, "a": 1.0}
    return {"r": rgb[0] / 255, "g": rgb[1] / 255, "b": rgb[2] / 255, "a": a}


def body(type_, x, y, mass, radius, effect=0.0, goal=0, rgb=None, vx=0.0, vy=0.0, dynamic=False):
    return {"type": type_, "position": {"x": x, "y": y}, "velocity": {"x": vx, "y": vy}, "dynamic": dynamic,
            "effect": effect, "absorbing": type_ == 1, "isZone": type_ == 2, "mass": mass, "color": colour(rgb),
            "radius": radius, "goal": goal, "fixedOrientation": False}


def hole(x, y, goal, mass=10.0, radius=0.3):
    return body(1, x, y, mass, radius, effect=1.0, goal=goal)


def rock(x, y, mass=3.0, radius=0.3, vx=0.0, vy=0.0, effect=0.0):
    return body(3, x, y, mass, radius, effect=effect, rgb=ROCK if effect == 0 else STAR, vx=vx, vy=vy,
                dynamic=(vx != 0.0 or vy != 0.0))


def pusher(x, y, mass=5.0, radius=0.28):
    return body(3, x, y, mass, radius, effect=-1.0, rgb=PUSHER)


def star(x, y, mass=4.0, radius=0.26):
    return body(3, x, y, mass, radius, effect=1.0, rgb=STAR)


def ring(x, y, radius=0.9):
    return body(2, x, y, 1.0, radius, rgb=RING)


def moon(x, y, around, mass=2.5, radius=0.22, hole_mass=10.0, clockwise=False, speed=1.0):
    dx, dy = x - around[0], y - around[1]
    r = math.hypot(dx, dy)
    v = math.sqrt(hole_mass / r) * speed
    tx, ty = (-dy / r, dx / r) if not clockwise else (dy / r, -dx / r)
    return body(3, x, y, mass, radius, effect=1.0, rgb=(210, 124, 255), vx=round(tx * v, 4), vy=round(ty * v, 4),
                dynamic=True)


# (title, description, bodies, boundary radius, hold to change size)
NEW_LEVELS = [
    ("Off Centre", "The black hole sits to one side. Use the open space to swing two planets round it.",
     [hole(3.0, 0.0, 2)], 0.0, False),
    ("Featherweight", "A light black hole pulls gently: pull back only a little, or your planets fly off.",
     [hole(0.0, 0.0, 2, mass=4.0, radius=0.24)], 0.0, False),
    ("Trio", "Three black holes, each wants one planet. Aim each launch at its own hole.",
     [hole(-3.0, -1.5, 1), hole(3.0, -1.5, 1), hole(0.0, 2.2, 1)], 0.0, False),
    ("Two Lanes", "Two rings around one hole. Circle through the rings, but keep your planets apart.",
     [hole(0.0, 0.0, 2), ring(0.0, 2.2, 0.7), ring(0.0, -3.2, 0.7)], 0.0, False),
    ("Heavy Heart", "A huge black hole swallows anything that comes close. Three wide orbits.",
     [hole(0.0, 0.0, 3, mass=22.0, radius=0.42)], 0.0, False),
    ("Gatekeepers", "Two rocks guard the black hole. Slip your planets past them.",
     [hole(0.0, 0.0, 2), rock(0.0, 1.6, radius=0.35), rock(0.0, -1.6, radius=0.35)], 0.0, False),
    ("Headwind", "The pink body pushes planets away. Find a lane where the hole wins the tug of war.",
     [hole(-1.0, 0.0, 2), pusher(2.6, 0.0, mass=6.0)], 0.0, False),
    ("Small World", "The edge is very close. Keep your orbits small and round.",
     [hole(0.0, 0.0, 2)], 3.0, False),
    ("Binary", "Two black holes side by side. Circle one tightly, or both at once.",
     [hole(-1.3, 0.0, 2), hole(1.3, 0.0, 2)], 0.0, False),
    ("Tug of War", "A star pulls on your planets too. Orbits bend towards it.",
     [hole(-1.5, 0.0, 2), star(2.5, 0.0, mass=6.0, radius=0.3)], 0.0, False),
    ("Wandering Rock", "A rock circles the hole. Don't let it knock your planets out of orbit.",
     [hole(0.0, 0.0, 3, mass=12.0, radius=0.32), rock(0.0, 2.4, mass=3.0, radius=0.3, vx=-2.2361)], 0.0, False),
    ("Squeeze", "Two black holes in a tight universe. One planet each, and no room to spare.",
     [hole(-1.4, 0.0, 1), hole(1.4, 0.0, 1)], 3.4, False),
    ("Grow and Push", "Hold still to grow your planet. A big planet shoves the drifting rocks aside.",
     [hole(0.0, 0.0, 2), rock(2.0, 0.0, mass=3.0, radius=0.3, vy=2.2361), rock(-2.0, 0.0, mass=3.0, radius=0.3, vy=-2.2361),
      rock(0.0, 3.2, mass=2.0, radius=0.25)], 0.0, True),
    ("Four Corners", "Four black holes, one planet each. Plan your lanes before you launch.",
     [hole(-3.2, -2.4, 1), hole(3.2, -2.4, 1), hole(-3.2, 2.4, 1), hole(3.2, 2.4, 1)], 0.0, False),
    ("Crossfire", "Pushers on both sides. Only a careful orbit stays between them.",
     [hole(0.0, 0.0, 3, mass=12.0, radius=0.32), pusher(-3.2, 0.0), pusher(3.2, 0.0)], 0.0, False),
    ("Moon Dance", "Two holes, two moons. Time your planets between the moons' passes.",
     [hole(-2.6, 0.0, 2), hole(2.6, 0.0, 2), moon(-2.6, 1.6, (-2.6, 0.0), speed=1.02), moon(2.6, -1.6, (2.6, 0.0), speed=1.02)], 0.0, False),
    ("Pinball", "A tight universe full of pushers. Thread two planets round the hole.",
     [hole(0.0, 0.0, 2), pusher(0.0, 2.4, mass=3.0, radius=0.24), pusher(0.0, -2.4, mass=3.0, radius=0.24),
      pusher(2.8, 0.0, mass=3.0, radius=0.24)], 4.0, False),
    ("Constellation", "Three holes, a star that pulls and a body that pushes in the middle. The last test.",
     [hole(-3.0, 1.0, 2), hole(3.0, 1.0, 1), hole(0.0, -2.4, 1, mass=12.0, radius=0.32), star(0.0, 2.4, mass=3.0, radius=0.24),
      pusher(0.0, 0.2, mass=3.0, radius=0.24)], 0.0, False),
]


def template(i):
    return body(0, 0.0, 0.0, 1.0, 0.12, rgb=PALETTE[i % len(PALETTE)], dynamic=True)


def level_json(i, title, bodies, boundary, hold):
    return {"id": f"level-{i + 1:02d}", "creationType": 1, "visibility": 3, "title": title, "description": "",
            "username": "Tessaly",
            "universe": {"bodies": bodies, "boundary": {"radius": boundary}, "holdToChangeSize": hold,
                         "collisionsDisabled": False},
            "bodyTemplate": template(i)}


def compact(value):
    if isinstance(value, bool):
        return 'true' if value else 'false'
    if isinstance(value, float):
        return f32(value)
    if isinstance(value, int):
        return str(value)
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, dict):
        return '{' + ','.join(json.dumps(k) + ':' + compact(v) for k, v in value.items()) + '}'
    return '[' + ','.join(compact(v) for v in value) + ']'


def write_level(level):
    u = level["universe"]
    lines = ['    {']
    for key in ("id", "creationType", "visibility", "title", "description", "username"):
        lines.append(f'      {json.dumps(key)}: {compact(level[key])},')
    lines.append('      "universe": {')
    lines.append('        "bodies": [')
    lines.append(',\n'.join('          ' + compact(b) for b in u["bodies"]))
    lines.append('        ],')
    lines.append(f'        "boundary": {{"radius": {f32(float(u["boundary"]["radius"]))}}},')
    lines.append(f'        "holdToChangeSize": {compact(u["holdToChangeSize"])},')
    lines.append(f'        "collisionsDisabled": {compact(u["collisionsDisabled"])}')
    lines.append('      },')
    lines.append(f'      "bodyTemplate": {compact(level["bodyTemplate"])}')
    lines.append('    }')
    return '\n'.join(lines)


def main():
    order = [int(a) for a in sys.argv[1:]]  # optional new order of level numbers (1-based)
    with open('assets/Text/Levels.json') as f:
        levels = json.load(f)["levels"]
    with open('assets/Text/Strings.json') as f:
        strings_text = f.read()
    strings = json.loads(strings_text)
    descriptions = strings["levelDescriptions"][:12]
    levels = levels[:12]
    for title, text, bodies, boundary, hold in NEW_LEVELS:
        levels.append(level_json(len(levels), title, bodies, float(boundary), hold))
        descriptions.append(text)
    if order:
        assert sorted(order) == list(range(1, len(levels) + 1)), "the order must name every level once"
        levels = [levels[n - 1] for n in order]
        descriptions = [descriptions[n - 1] for n in order]
    for i, level in enumerate(levels):
        level["id"] = f"level-{i + 1:02d}"
    with open('assets/Text/Levels.json', 'w') as f:
        f.write('{\n  "levels": [\n' + ',\n'.join(write_level(l) for l in levels) + '\n  ]\n}\n')
    strings["levelDescriptions"] = descriptions
    with open('assets/Text/Strings.json', 'w') as f:
        json.dump(strings, f, ensure_ascii=False, indent=2)
        f.write('\n')


if __name__ == '__main__':
    main()

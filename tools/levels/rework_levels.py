#!/usr/bin/env python3
"""Reworked the built-in series so that every level keeps its word: each description is true to what
wins it, every mechanic is taught once, where it first appears (hole numbers in level 1), the early
levels differ in what they ask, and the finale comes last. Run once from the repository root on the
thirty-level files that add_levels.py made; it rewrites assets/Text/Levels.json, the descriptions in
assets/Text/Strings.json and the promises in assets/Text/LevelLaunches.json. The stored solutions
are then made again by tessaly-solve (tools/level-table.sh --solutions assets/Text/Solutions)."""
import json
import sys

sys.path.insert(0, 'tools/levels')
from add_levels import hole, write_level  # noqa: E402

# New position -> level number before the rework. A number in NEW marks a changed design.
ORDER = [1, 8, 3, 5, 6, 2, 7, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
         21, 22, 23, 24, 25, 26, 27, 28, 30, 29]

DESCRIPTIONS = {
    1: "Touch near the black hole, pull back and let go. The number on a black hole counts the planets it "
       "still needs: get one to circle it once.",
    2: "This black hole needs two planets. Launch one, then give the second a lane of its own so they never meet.",
    3: "Two black holes, one planet each. Or one wide orbit round both: an orbit counts for every black hole it "
       "circles.",
    4: "A tight universe: whatever crosses the line is lost. Two black holes and no room to spare.",
    5: "The edge is even closer, and the hole wants two planets. Keep your orbits small and round.",
    6: "Three black holes, each wants a planet. How few launches can you do it with?",
    7: "Two black holes, and a star that tugs at every orbit it passes. Keep clear of it on your way round.",
    8: "Four black holes in the corners, and one in the middle that needs two planets. Plan your lanes before "
       "you launch.",
    10: "A ring lights up when a planet that flew through it circles the hole. Two planets win; can you light "
        "both rings?",
    12: "One wide ring beside the hole. Two planets win; light the ring on the way if you can.",
    16: "Here every planet you launch pulls on the others too. Three planets that tug each other round the hole.",
    18: "The edge hugs the hole. Three snug orbits.",
    20: "Pull back only a little here, or your planets fly off.",
    23: "A heavy star sits beside the hole. Find two orbits it bends but cannot break.",
    26: "A stronger pusher, closer to the hole. Find a lane where the hole wins the tug of war.",
    28: "Three holes, a star that pulls and a body that pushes in the middle. Plan every lane.",
    30: "Everything at once: two hungry holes, a pusher and a star that pulls. The last test. Good luck!",
}

TITLES = {16: "Pull Together"}

# The fewest launches that win each level, by new position: what its description may promise.
# Every one is what the goals force (a hole that wants n planets needs n launches). The table's
# search takes three for Constellation and Grand Finale; a wider one (tessaly-solve --fewest 3
# --candidates 384 --seed 2 and 3) wins both with two, so they promise two.
FEWEST = [1, 2, 1, 1, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 2, 3, 3, 2, 2, 3, 2, 3, 2, 2, 2, 2, 3, 2]


def rework(position, level):
    """The design changes, by new position."""
    u = level["universe"]
    if position == 8:
        # Four Corners: one loop round the corners won it; the middle hole asks for two lanes.
        u["bodies"] = [hole(x, y, 1) for y in (-3.0, 3.0) for x in (-3.0, 3.0)] + [hole(0.0, 0.0, 2)]
    elif position == 16:
        # Was a second lesson in holding to grow; now the planets pull on one another.
        u["bodies"] = [hole(0.0, 0.0, 3)]
        u["holdToChangeSize"] = False
        level["bodyTemplate"]["effect"] = 1.0
    elif position == 30:
        # The finale's boundary ran off a portrait screen's sides; smaller, the view shrinks less.
        u["boundary"]["radius"] = 6.0


def main():
    with open('assets/Text/Levels.json') as f:
        levels = json.load(f)["levels"]
    with open('assets/Text/Strings.json') as f:
        strings = json.load(f)
    descriptions = strings["levelDescriptions"]
    assert sorted(ORDER) == list(range(1, len(levels) + 1)), "the order must name every level once"
    levels = [levels[n - 1] for n in ORDER]
    descriptions = [descriptions[n - 1] for n in ORDER]
    for i, level in enumerate(levels):
        position = i + 1
        level["id"] = f"level-{position:02d}"
        rework(position, level)
        level["title"] = TITLES.get(position, level["title"])
        descriptions[i] = DESCRIPTIONS.get(position, descriptions[i])
    with open('assets/Text/Levels.json', 'w') as f:
        f.write('{\n  "levels": [\n' + ',\n'.join(write_level(l) for l in levels) + '\n  ]\n}\n')
    strings["levelDescriptions"] = descriptions
    with open('assets/Text/Strings.json', 'w') as f:
        json.dump(strings, f, ensure_ascii=False, indent=2)
        f.write('\n')
    assert len(FEWEST) == len(levels)
    with open('assets/Text/LevelLaunches.json', 'w') as f:
        f.write('{\n  "levels": [\n' + ',\n'.join(
            f'    {{"id": {json.dumps(l["id"])}, "fewestLaunches": {n}}}' for l, n in zip(levels, FEWEST)) + '\n  ]\n}\n')


if __name__ == '__main__':
    main()

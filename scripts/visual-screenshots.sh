#!/usr/bin/env bash
# Pictures of the game's visual feedback, each one run of the real game in a window under Xvfb,
# driven by a script of touches as a player's fingers would: aiming in levels 1, 6 and 4 and in the
# sandbox (slingshot line and fading preview), a planet in flight (trail and pulses), the field
# display switched on in the sandbox's view panel, and aiming on a landscape screen.
#   scripts/visual-screenshots.sh [OUT_DIR]
# Window points: the short side spans 10 world units (54 px a unit at 540 wide), the centre is the
# world's origin, and level records are shown with x and y exchanged on a portrait screen.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/shots/visuals}"
build="$root/build/release"
game="$build/app/tessaly"
if [ ! -x "$game" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 4 --target tessaly
fi
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shot NAME FRAMES SCRIPT-TEXT [GAME FLAGS...]: a fresh data folder, the script fed from the start.
shot() {
  local name="$1" frames="$2" script="$3"
  shift 3
  mkdir -p "$work/$name"
  printf '%b' "$script" >"$work/$name.txt"
  xvfb-run -a -s "-screen 0 1280x1280x24" "$game" --data-dir "$work/$name" --frames "$frames" --fixed-step \
    --script "$work/$name.txt" --screenshot "$out/$name.png" "$@" >"$work/$name.log" 2>&1 || {
    echo "$name failed:" >&2
    tail -5 "$work/$name.log" >&2
    return 1
  }
  echo "$out/$name.png"
}

# START in a level's intro (portrait), then a finger down at (X0, Y0), pulled in three moves to
# (X1, Y1) and held there: the planet goes the other way, from the finger back past the touch point.
start="1.00 down 0 440 547\n1.05 up 0\n"
pull() {
  local x0="$1" y0="$2" x1="$3" y1="$4" t="$5"
  awk -v x0="$x0" -v y0="$y0" -v x1="$x1" -v y1="$y1" -v t="$t" 'BEGIN {
    printf "%.2f down 0 %s %s\\n", t, x0, y0
    for (i = 1; i <= 3; i++) printf "%.2f move 0 %.1f %.1f\\n", t + 0.1 * i, x0 + (x1 - x0) * i / 3, y0 + (y1 - y0) * i / 3
  }'
}

# Level 1: one black hole at the centre; a planet 2.5 units below it pulled 1.7 units to the left
# leaves to the right, onto an orbit round the hole.
shot level1-aiming 170 "$start$(pull 270 615 178 615 2.0)" --level 1
shot level1-launched 330 "$start$(pull 270 615 178 615 2.0)2.80 up 0\n" --level 1
# Level 6: three black holes; from the middle, pulled down and to the left, the planet goes up and
# to the right between two of them.
shot level6-aiming 170 "$start$(pull 270 480 232 535 2.0)" --demo --level 6
# Level 4: two black holes close together inside a small boundary; from the left, pulled down, the
# planet goes up past the upper hole.
shot level4-aiming 170 "$start$(pull 151 480 151 540 2.0)" --demo --level 4

# The sandbox: its intro's button, then the add list's black hole placed in the middle and its first
# preset (a planet) chosen, then a planet aimed beside the hole; the field display from the view
# panel's switch.
sandbox="0.80 down 0 463 546\n0.85 up 0\n1.50 down 0 270 915\n1.55 up 0\n2.20 down 0 145 459\n2.25 up 0\n2.90 down 0 270 430\n2.95 up 0\n3.60 down 0 270 915\n3.65 up 0\n4.30 down 0 130 300\n4.35 up 0\n"
shot sandbox-aiming 350 "$sandbox$(pull 130 640 95 700 5.0)" --sandbox
field="5.00 down 0 120 915\n5.05 up 0\n5.70 down 0 270 816\n5.75 up 0\n6.40 down 0 270 920\n6.45 up 0\n"
shot sandbox-field 480 "$sandbox$field$(pull 130 640 95 700 7.1)" --sandbox

# Landscape, 960x540: START, then level 1's planet aimed to the right of the hole.
shot landscape-aiming 170 "1.00 down 0 772 345\n1.05 up 0\n$(pull 615 270 615 362 2.0)" --window 960x540 --level 1

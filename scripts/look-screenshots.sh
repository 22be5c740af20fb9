#!/usr/bin/env bash
# Pictures of the game's look and of what answers each thing a player does, at a phone's portrait
# (540x960), landscape (960x540) and a tablet's size (1200x1600). Every picture is one run of the real
# game in a window under Xvfb, a new player's data folder, driven by scripted touches only:
#   first-start  the first screen a new player sees (level 1's intro over the universe)
#   hint         level 1 in play before any touch: the first-launch hint
#   aim          a finger down and pulled back in level 1 (slingshot, preview; the hint gives way)
#   release      a few frames after letting go (the launch)
#   orbit        level 1's planet half way round the hole (the hole's progress ring)
#   win          the orbit closes: the hole is satisfied, the completion snackbar
#   end          NEXT on the snackbar: the end dialog
#   swallowed    a planet launched straight into the hole, falling in
#   offscreen    a planet flung out of the window (the edge badge)
#   lost         that planet lost at the edge of the universe (the badge's cross)
#   bodies       level 28 (three holes, a star and a pusher) in play
#   moons        level 14 (two moons round two holes) in play
#   rocks        level 17 (rocks round a hole) in play
#   gates        level 12 (a zone's dashed gate) in play
#   tooltip      a long press on the home button in level 1
#   sandbox      the sandbox's toolbar, its intro dismissed
#   sandbox-time the sandbox's time panel (its speed pills) opened from the toolbar
#   home         the home screen, shown as --demo shows the game (every level open)
#   [ONLY="win end"] scripts/look-screenshots.sh [OUT_DIR] [SIZES...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/shots/look}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(540x960 960x540 1200x1600)
build="${BUILD:-$root/build/release}"
game="$build/app/tessaly"
[ -x "$game" ] || { echo "no game at $game (build it first)" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# touches SIZE SPEC: turns a list of touches given in world units of a level record (landscape
# coordinates, as the levels are written) into window points for SIZE. The short side spans 10
# units, the window's centre is the origin, and on a portrait window a record's x and y are
# exchanged. SPEC lines: "tap T X Y" (window fractions), "hold T X Y S" (a finger down for S
# seconds, window fractions), "pull T X Y DX DY HOLD" (a finger down at
# the record point, pulled by the record vector in three moves, held HOLD s, then lifted; HOLD < 0
# keeps it down).
touches() {
  python3 - "$1" <<PY
import sys
w, h = (int(v) for v in sys.argv[1].split("x"))
ppu = min(w, h) / 10.0
portrait = w <= h
def screen(x, y):
    if portrait:
        x, y = y, x
    return w / 2 + x * ppu, h / 2 - y * ppu
for line in """$2""".strip().splitlines():
    f = line.split()
    if not f:
        continue
    if f[0] == "tap":
        t, fx, fy = map(float, f[1:4])
        print(f"{t:.2f} down 0 {fx * w:.1f} {fy * h:.1f}")
        print(f"{t + 0.05:.2f} up 0")
    elif f[0] == "hold":
        t, fx, fy, hold = map(float, f[1:5])
        print(f"{t:.2f} down 0 {fx * w:.1f} {fy * h:.1f}")
        print(f"{t + hold:.2f} up 0")
    elif f[0] == "pull":
        t, x, y, dx, dy, hold = map(float, f[1:7])
        sx, sy = screen(x, y)
        print(f"{t:.2f} down 0 {sx:.1f} {sy:.1f}")
        for i in range(1, 4):
            ex, ey = screen(x + dx * i / 3, y + dy * i / 3)
            print(f"{t + 0.1 * i:.2f} move 0 {ex:.1f} {ey:.1f}")
        if hold >= 0:
            print(f"{t + 0.3 + hold:.2f} up 0")
PY
}

# shot NAME SIZE FRAMES SPEC [GAME FLAGS...]: a new player's game, driven by the touches of SPEC.
shot() {
  local name="$1" size="$2" frames="$3" spec="$4"
  shift 4
  # ONLY="name name..." takes just those pictures.
  [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $name "* ]] || return 0
  local data="$work/$size-$name"
  mkdir -p "$data"
  local args=(--data-dir "$data" --window "$size" --frames "$frames" --fixed-step
              --screenshot "$out/$size-$name.png")
  if [ -n "$spec" ]; then
    touches "$size" "$spec" >"$work/$size-$name.txt"
    args+=(--script "$work/$size-$name.txt")
  fi
  xvfb-run -a -s "-screen 0 1600x1700x24" "$game" "${args[@]}" "$@" >"$work/$size-$name.log" 2>&1 || {
    echo "$size-$name failed:" >&2
    tail -5 "$work/$size-$name.log" >&2
    return 1
  }
  echo "$out/$size-$name.png"
}

# A tap beside level 1's intro card starts play, as START does; the card keeps to the side of the
# black hole away from the bottom of the screen.
begin="tap 1.0 0.5 0.93"
# Level 1 (record units): down 2.5 units beside the hole, pulled 1.7 units across; the planet goes
# once round the hole in about 7 s, which wins the level.
solve="pull 2.0 -2.5 0 0 -1.7 0.2"
# The in-game home button's middle: 100 dp from the left, 40 dp down; a dp is 1 to 1.25 pixels as
# the window widens from 360 to 800 (the UI's scale constants, at the reference density).
home_at() {
  local w="${1%x*}" h="${1#*x}"
  python3 -c "dp = 1 + 0.25 * min(max(($w - 360) / 440, 0), 1); print(100 * dp / $w, 40 * dp / $h)"
}
# Where the sandbox intro's GOT IT sits (window fractions).
got_it_at() {
  case $1 in
    540x960) echo "0.857 0.569" ;;
    960x540) echo "0.804 0.639" ;;
    *) echo "0.7425 0.547" ;;
  esac
}
# Where the sandbox toolbar's first tool (time) sits (window fractions).
time_tool_at() {
  case $1 in
    540x960) echo "0.083 0.953" ;;
    960x540) echo "0.582 0.907" ;;
    *) echo "0.257 0.969" ;;
  esac
}
# Where the completion snackbar's NEXT sits (window fractions): full width on a phone's portrait
# screen, a centred card elsewhere.
next_at() {
  case $1 in
    540x960) echo "0.907 0.975" ;;
    960x540) echo "0.661 0.902" ;;
    *) echo "0.629 0.967" ;;
  esac
}
for size in "${sizes[@]}"; do
  shot first-start "$size" 90 ""
  shot hint "$size" 150 "$begin"
  shot aim "$size" 155 "$begin
pull 2.0 -2.5 0 0 -1.7 -1"
  shot release "$size" 160 "$begin
$solve"
  shot orbit "$size" 400 "$begin
$solve"
  shot win "$size" 610 "$begin
$solve"
  shot end "$size" 720 "$begin
$solve
tap 10.4 $(next_at "$size")"
  shot swallowed "$size" 192 "$begin
pull 2.0 -2.5 0 -1.2 0 0.1"
  shot offscreen "$size" 260 "$begin
pull 2.0 -2.5 0 0 -3.4 0.1"
  shot lost "$size" 570 "$begin
pull 2.0 -2.5 0 0 -3.4 0.1"
  shot bodies "$size" 150 "" --demo --level 28 --play
  shot moons "$size" 150 "" --demo --level 14 --play
  shot rocks "$size" 150 "" --demo --level 17 --play
  shot gates "$size" 150 "" --demo --level 12 --play
  shot tooltip "$size" 170 "$begin
hold 2.0 $(home_at "$size") 0.9"
  shot sandbox "$size" 120 "tap 1.0 $(got_it_at "$size")" --sandbox
  shot sandbox-time "$size" 150 "tap 1.0 $(got_it_at "$size")
tap 1.8 $(time_tool_at "$size")" --sandbox
  shot home "$size" 90 "" --demo
done

#!/bin/sh
# Pictures of the game's screens under a virtual display, for looking at them by eye:
#   scripts/flow-screenshots.sh [BUILD_DIR] [OUT_DIR]
# Each picture is one run of the game with its own data folder and a script of taps; nothing is set
# behind the game's back. A returning player's folder is made by playing: level 1 from its intro,
# won with its stored solution and finished with NEXT.
set -eu
BUILD=${1:-build/dev}
OUT=${2:-screenshots}
GAME="$BUILD/app/tessaly"
SOLUTION=assets/Text/Solutions/level-01.txt
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The stored solution of level 1 with its times moved on by $1 seconds (it counts from START).
solution_at() {
  awk -v t="$1" '!/^#/ && NF { $1 = sprintf("%.2f", $1 + t); print }' "$SOLUTION"
}
START="1.00 down 0 440 547\n1.05 up 0\n"
NEXT="14.00 down 0 490 936\n14.05 up 0\n"
NEXT_LEVEL="16.50 down 0 150 808\n16.55 up 0\n"

RETURNING="$WORK/returning"
mkdir -p "$RETURNING"
{ printf "$START"; solution_at 1.05; printf "$NEXT"; } >"$WORK/returning.txt"
"$GAME" --headless --data-dir "$RETURNING" --frames 900 --script "$WORK/returning.txt" >"$WORK/returning.log" 2>&1
if ! grep -q "Logged custom event: level.end" "$WORK/returning.log"; then
  echo "level 1 was not won by its stored solution:"; tail -5 "$WORK/returning.log"; exit 1
fi

# run NAME WxH FRAMES WHO [SCRIPT-TEXT]: WHO is "new" (a first start) or "returning".
run() {
  name=$1 size=$2 frames=$3 who=$4 script=${5:-}
  data="$WORK/$name"
  if [ "$who" = returning ]; then cp -r "$RETURNING" "$data"; else mkdir -p "$data"; fi
  set -- --data-dir "$data" --window "$size" --frames "$frames" --fixed-step --screenshot "$OUT/$name.png"
  if [ -n "$script" ]; then
    printf '%b' "$script" >"$WORK/$name.txt"
    set -- "$@" --script "$WORK/$name.txt"
  fi
  xvfb-run -a -s "-screen 0 1280x1280x24" "$GAME" "$@" >"$WORK/$name.log" 2>&1 || {
    echo "$name failed:"; tail -5 "$WORK/$name.log"; return 1; }
  echo "$OUT/$name.png"
}

WIN="$START$(solution_at 1.05)\n"
run home 540x960 90 returning
run drawer 540x960 90 returning "0.50 down 0 40 40\n0.55 up 0\n"
# PLAY on the home screen: the next level's intro grows over the home universe as it goes.
run intro-fade 540x960 48 returning "0.50 down 0 270 804\n0.55 up 0\n"
run intro 540x960 60 new
run play 540x960 120 new "$START"
# START: the intro shrinks away while play begins.
run start-fade 540x960 78 new "$START"
# Mid-pull (slingshot line and preview), then in flight: level 1's stored solution.
AIM="${START}2.00 down 0 160 761\n2.10 move 0 177 763\n2.20 move 0 193 765\n2.60 up 0\n"
run aim 540x960 150 new "$AIM"
run launched 540x960 420 new "$AIM"
run complete 540x960 840 new "$WIN"
run end-fade 540x960 951 new "$WIN$NEXT"
run end 540x960 990 new "$WIN$NEXT"
run transition 540x960 1068 new "$WIN$NEXT$NEXT_LEVEL"
run next-intro 540x960 1160 new "$WIN$NEXT$NEXT_LEVEL"
run settings 540x960 100 returning "0.50 down 0 334 888\n0.55 up 0\n"
run about 540x960 100 returning "0.50 down 0 398 888\n0.55 up 0\n"
run camera 540x960 120 returning "0.50 down 0 496 40\n0.55 up 0\n"
run level2 540x960 100 returning "0.50 down 0 40 40\n0.55 up 0\n1.20 down 0 138 198\n1.25 up 0\n"
run home-landscape 960x540 90 returning
run drawer-landscape 960x540 90 returning "0.50 down 0 40 40\n0.55 up 0\n"
run intro-landscape 960x540 60 new

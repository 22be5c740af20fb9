#!/bin/sh
# Pictures of the game's screens under a virtual display, for looking at them by eye:
#   scripts/flow-screenshots.sh [BUILD_DIR] [OUT_DIR]
# Each picture is one run of the game with its own data folder and a script of taps.
set -eu
BUILD=${1:-build/dev}
OUT=${2:-screenshots}
GAME="$BUILD/app/tessaly"
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# run NAME WxH FRAMES PROGRESS [SCRIPT-TEXT]: PROGRESS is the MaxLevelUnlocked to start from.
run() {
  name=$1 size=$2 frames=$3 progress=$4 script=${5:-}
  data="$WORK/$name"
  mkdir -p "$data"
  if [ "$progress" -gt 0 ]; then
    "$GAME" --headless --data-dir "$data" --frames 1 >/dev/null 2>&1
    sqlite3 "$data/tessaly.sqlite" \
      "insert or replace into entries values('DataManager','MaxLevelUnlocked','$progress')"
  fi
  set -- ${ASSETS_FLAG:-} --data-dir "$data" --window "$size" --frames "$frames" --fixed-step --screenshot "$OUT/$name.png"
  if [ -n "$script" ]; then
    printf '%b' "$script" >"$WORK/$name.txt"
    set -- "$@" --script "$WORK/$name.txt"
  fi
  xvfb-run -a -s "-screen 0 1280x1280x24" "$GAME" "$@" >"$WORK/$name.log" 2>&1 || {
    echo "$name failed:"; tail -5 "$WORK/$name.log"; return 1; }
  echo "$OUT/$name.png"
}

# A copy of the shipped resources whose first level is already won when play starts (its black
# hole wants no orbit) and has the home screen's orbiting bodies as inert planets, which START keeps:
# the completion snackbar and the end dialog with its picture, without touch input.
ASSETS="$WORK/assets"
cp -r assets "$ASSETS"
python3 - "$ASSETS/Text" <<'PY'
import json, sys
d = sys.argv[1]
home = json.load(open(d + "/Home.json"))["level"]["universe"]
levels = json.load(open(d + "/Levels.json"))
for b in home["bodies"]:
    if b["type"] == 0:
        b["type"] = 3
    b["goal"] = 0
levels["levels"][0]["universe"] = home
json.dump(levels, open(d + "/Levels.json", "w"))
PY

run home 540x960 90 3
run drawer 540x960 90 3 "0.50 down 0 40 40\n0.55 up 0\n"
run intro 540x960 60 0
run play 540x960 120 0 "1.00 down 0 440 547\n1.05 up 0\n"
# START, then level 1's stored solution: mid-pull (slingshot line and preview), then in flight.
AIM="1.00 down 0 440 547\n1.05 up 0\n2.00 down 0 160 761\n2.10 move 0 177 763\n2.20 move 0 193 765\n2.60 up 0\n"
run aim 540x960 150 0 "$AIM"
run launched 540x960 420 0 "$AIM"
run settings 540x960 100 3 "0.50 down 0 334 888\n0.55 up 0\n"
run about 540x960 100 3 "0.50 down 0 398 888\n0.55 up 0\n"
run camera 540x960 120 3 "0.50 down 0 496 40\n0.55 up 0\n"
run level3 540x960 100 3 "0.50 down 0 40 40\n0.55 up 0\n1.20 down 0 200 200\n1.25 up 0\n"
ASSETS_FLAG="--assets $ASSETS"
run complete 540x960 150 0 "1.00 down 0 440 547\n1.05 up 0\n"
run end 540x960 330 0 "1.00 down 0 440 547\n1.05 up 0\n2.50 down 0 490 936\n2.55 up 0\n"
run transition 540x960 370 0 "1.00 down 0 440 547\n1.05 up 0\n2.50 down 0 490 936\n2.55 up 0\n5.00 down 0 150 736\n5.05 up 0\n"
ASSETS_FLAG=""
run home-landscape 960x540 90 3
run drawer-landscape 960x540 90 3 "0.50 down 0 40 40\n0.55 up 0\n"
run intro-landscape 960x540 60 0

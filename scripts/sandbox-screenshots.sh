#!/bin/sh
# Pictures of the sandbox under a virtual display, for looking at them by eye:
#   scripts/sandbox-screenshots.sh [BUILD_DIR] [OUT_DIR]
# Each picture is one run of the game on its own data folder, driven only by a script of taps
# ("TIME down FINGER X Y" / "TIME up FINGER", window points). Every run starts as a new player does,
# in level 1's intro, and goes to the sandbox by touch: a tap starts the level, the home button leads
# home, the create button opens the sandbox. The times given below count from that last tap.
set -eu
BUILD=${1:-build/dev}
OUT=${2:-screenshots/sandbox}
GAME="$BUILD/app/tessaly"
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# The way in, per window size: a tap beside level 1's intro, the home button, the create button.
LEAD=2.0
way_in() {
  case $1 in
    540x960) echo "0.6 270 700;1.3 112 45;$LEAD 199 880" ;;
    960x540) echo "0.6 480 450;1.3 125 50;$LEAD 400 450" ;;
    *) echo "no way into the sandbox is known for $1" >&2; return 1 ;;
  esac
}

# taps FILE SHIFT TAPS: appends single taps ("TIME X Y;TIME X Y;...") at TIME + SHIFT.
taps() {
  echo "$3" | tr ';' '\n' | while read -r t x y; do
    [ -n "$t" ] || continue
    awk -v t="$t" -v s="$2" -v x="$x" -v y="$y" \
      'BEGIN { printf "%.3f down 0 %s %s\n%.3f up 0\n", t + s, x, y, t + s + 0.05 }' >>"$1"
  done
}

# run NAME WxH FRAMES [TAPS [LINES]]: TAPS is a list "TIME X Y;TIME X Y;..." of single taps; LINES
# are further script lines (typed text: "TIME text \"...\""). FRAMES and all times count from the
# sandbox's opening.
run() {
  name=$1 size=$2 frames=$3 taps=${4:-} lines=${5:-}
  data="$WORK/$name"
  mkdir -p "$data"
  : >"$WORK/$name.txt"
  way=$(way_in "$size")
  taps "$WORK/$name.txt" 0 "$way"
  [ -z "$taps" ] || taps "$WORK/$name.txt" "$LEAD" "$taps"
  [ -z "$lines" ] || printf '%b' "$lines" | awk -v s="$LEAD" 'NF { t = $1; sub(/^[^ ]+/, sprintf("%.3f", t + s)); print }' >>"$WORK/$name.txt"
  # Events must come in time order.
  sort -n -s -k1,1 "$WORK/$name.txt" >"$WORK/$name.sorted" && mv "$WORK/$name.sorted" "$WORK/$name.txt"
  total=$(awk -v f="$frames" -v s="$LEAD" 'BEGIN { printf "%d", f + s * 60 }')
  xvfb-run -a -s "-screen 0 1280x1280x24" "$GAME" --data-dir "$data" --window "$size" \
    --frames "$total" --fixed-step --script "$WORK/$name.txt" --screenshot "$OUT/$name.png" \
    >"$WORK/$name.log" 2>&1 || { echo "$name failed:"; tail -5 "$WORK/$name.log"; return 1; }
  echo "$OUT/$name.png"
}

# Portrait, 540x960: the intro's button, then the toolbar (time, view, controls, add, info, clear,
# finish along the bottom).
P_OK="0.8 463 546"
run p-intro 540x960 60
run p-toolbar 540x960 100 "$P_OK"
run p-presets 540x960 140 "$P_OK;1.5 270 915"
# The quick size bar above the toolbar, opened, with the next body's mass slider.
run p-quick-size 540x960 200 "$P_OK;1.5 495 825;2.2 310 825"
# A black hole (preset 3) in the middle and a planet (preset 0) above left, each from the add list.
P_PLACE="$P_OK;1.5 270 915;2.2 145 459;2.9 270 430;3.6 270 915;4.3 130 300;5.0 130 250"
run p-placed 540x960 340 "$P_PLACE"
# Touching the black hole selects it: the mask, the body in front, the customisation panel.
P_SEL="$P_PLACE;5.6 270 430"
run p-selected 540x960 390 "$P_SEL"
# The selected black hole's panels: mass, colour and goal (back to the customisation panel between).
run p-mass 540x960 440 "$P_SEL;6.3 96 809"
run p-color 540x960 440 "$P_SEL;6.3 149 862"
run p-goal 540x960 440 "$P_SEL;6.3 410 862"
# Universe settings from the toolbar (Done first closes the customisation panel).
P_BACK="$P_SEL;6.3 410 920"
run p-time 540x960 480 "$P_BACK;7.0 46 915"
run p-view 540x960 480 "$P_BACK;7.0 120 915"
run p-controls 540x960 480 "$P_BACK;7.0 195 915"
run p-clear 540x960 480 "$P_BACK;7.0 419 915"
run p-info 540x960 480 "$P_BACK;7.0 344 915"
# The same dialog with a title and a right-to-left author name with an emoji typed in.
run p-info-typed 540x960 620 "$P_BACK;7.0 344 915;7.7 270 382;8.7 270 568" \
  "8.2 text \"Binary dance\"\n9.2 text \"\327\251\327\234\327\225\327\235 \360\237\232\200\"\n"
# Finishing: the save list, then (after saving a copy) the publish choice.
run p-save 540x960 480 "$P_BACK;7.0 493 915"
run p-publish 540x960 530 "$P_BACK;7.0 493 915;7.7 180 485"
# Publishing as a level: the explanation, then the test run: aiming a planet at the black hole,
# and the same launch some seconds later, once round the hole, with the publish action.
run p-level-explain 540x960 570 "$P_BACK;7.0 493 915;7.7 180 485;8.4 170 511"
P_TEST="$P_BACK;7.0 493 915;7.7 180 485;8.4 170 511;9.1 467 546"
PULL="9.8 down 0 405 430\n9.9 move 0 405 455\n10.0 move 0 405 480\n10.1 move 0 405 505\n10.2 move 0 405 524\n"
run p-testrun-aim 540x960 625 "$P_TEST" "$PULL"
run p-testrun-won 540x960 1230 "$P_TEST" "${PULL}10.4 up 0\n"
# Then PUBLISH, a title and a name typed in, DONE: the game's own level service takes the upload
# and the published level opens with its info.
P_INFO="$P_TEST;20.5 483 932;21.2 270 382;22.2 270 568;23.2 466 663"
run p-published 540x960 1650 "$P_INFO" "${PULL}10.4 up 0\n21.6 text \"Moon slingshot\"\n22.6 text \"Grace\"\n"

# Landscape, 960x540.
run l-intro 960x540 60
L_OK="0.8 772 345"
run l-presets 960x540 140 "$L_OK;1.5 739 490"
# The same list dragged up past its end: it stops at the last preset, and the drag picks none.
L_DRAG="2.3 down 0 480 470\n"
for i in 1 2 3 4 5 6 7 8; do
  L_DRAG="$L_DRAG$(awk "BEGIN { print 2.3 + $i * 0.05 }") move 0 480 $((470 - i * 50))\n"
done
run l-presets-end 960x540 220 "$L_OK;1.5 739 490" "${L_DRAG}2.8 up 0\n"
run l-quick-size 960x540 200 "$L_OK;1.5 910 390;2.2 705 390"
L_SEL="$L_OK;1.5 739 490;2.2 265 315;2.9 480 250;3.6 480 250"
run l-selected 960x540 260 "$L_SEL"

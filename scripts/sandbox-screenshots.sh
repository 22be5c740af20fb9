#!/bin/sh
# Pictures of the sandbox under a virtual display, for looking at them by eye:
#   scripts/sandbox-screenshots.sh [BUILD_DIR] [OUT_DIR]
# Each picture is one run of the game opened with --sandbox, its own data folder and a script of
# taps ("TIME down FINGER X Y" / "TIME up FINGER", seconds from the start, window points).
set -eu
BUILD=${1:-build/dev}
OUT=${2:-screenshots/sandbox}
GAME="$BUILD/app/tessaly"
mkdir -p "$OUT"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# run NAME WxH FRAMES [TAPS [LINES]]: TAPS is a list "TIME X Y;TIME X Y;..." of single taps; LINES
# are further script lines (typed text: "TIME text \"...\"").
run() {
  name=$1 size=$2 frames=$3 taps=${4:-} lines=${5:-}
  data="$WORK/$name"
  mkdir -p "$data"
  : >"$WORK/$name.txt"
  if [ -n "$taps" ]; then
    echo "$taps" | tr ';' '\n' | while read -r t x y; do
      [ -n "$t" ] || continue
      up=$(awk "BEGIN { print $t + 0.05 }")
      printf '%s down 0 %s %s\n%s up 0\n' "$t" "$x" "$y" "$up" >>"$WORK/$name.txt"
    done
  fi
  [ -z "$lines" ] || printf '%b' "$lines" >>"$WORK/$name.txt"
  # Events must come in time order.
  sort -n -s -k1,1 "$WORK/$name.txt" >"$WORK/$name.sorted" && mv "$WORK/$name.sorted" "$WORK/$name.txt"
  xvfb-run -a -s "-screen 0 1280x1280x24" "$GAME" --sandbox --data-dir "$data" --window "$size" \
    --frames "$frames" --fixed-step --script "$WORK/$name.txt" --screenshot "$OUT/$name.png" \
    >"$WORK/$name.log" 2>&1 || { echo "$name failed:"; tail -5 "$WORK/$name.log"; return 1; }
  echo "$OUT/$name.png"
}

# Portrait, 540x960: the intro's button, then the toolbar (time, view, controls, add, info, clear,
# finish along the bottom).
P_OK="0.8 463 546"
run p-intro 540x960 60
run p-toolbar 540x960 100 "$P_OK"
run p-presets 540x960 140 "$P_OK;1.5 270 915"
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
L_SEL="$L_OK;1.5 739 490;2.2 265 315;2.9 480 250;3.6 480 250"
run l-selected 960x540 260 "$L_SEL"

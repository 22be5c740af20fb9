#!/usr/bin/env bash
# Renders every built-in level in a real window under Xvfb: its intro card with the description the
# player reads (level-NN-intro.png) and its starting universe in play (level-NN.png).
# Usage: scripts/level-screenshots.sh [OUT_DIR] [WIDTHxHEIGHT]   (default shots/ and 540x960)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/shots}"
size="${2:-540x960}"
game="$root/build/release/app/tessaly"
if [ ! -x "$game" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/release" -j 4 --target tessaly
fi
mkdir -p "$out"
count=$(python3 -c "import json,sys; print(len(json.load(open('$root/assets/Text/Levels.json'))['levels']))")
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
for n in $(seq 1 "$count"); do
  name="$out/level-$(printf %02d "$n")"
  xvfb-run -a -s "-screen 0 1280x1280x24" "$game" --level "$n" --window "$size" --frames 45 --fixed-step \
    --data-dir "$data" --screenshot "$name-intro.png" >/dev/null 2>&1 || { echo "level $n intro: failed" >&2; exit 1; }
  xvfb-run -a -s "-screen 0 1280x1280x24" "$game" --level "$n" --play --window "$size" --frames 45 --fixed-step \
    --data-dir "$data" --screenshot "$name.png" >/dev/null 2>&1 || { echo "level $n: failed" >&2; exit 1; }
  echo "$name-intro.png $name.png"
done

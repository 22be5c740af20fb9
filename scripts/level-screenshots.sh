#!/usr/bin/env bash
# Renders every built-in level's starting universe in a real window under Xvfb and saves one PNG per
# level. Usage: scripts/level-screenshots.sh [OUT_DIR] [WIDTHxHEIGHT]   (default shots/ and 540x960)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/shots}"
size="${2:-540x960}"
game="$root/build/release/app/tessaly"
if [ ! -x "$game" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/release" -j "$(nproc)" --target tessaly
fi
mkdir -p "$out"
count=$(python3 -c "import json,sys; print(len(json.load(open('$root/assets/Text/Levels.json'))['levels']))")
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
for n in $(seq 1 "$count"); do
  file="$out/level-$(printf %02d "$n").png"
  xvfb-run -a -s "-screen 0 1280x1280x24" "$game" --level "$n" --play --window "$size" --frames 45 --fixed-step \
    --data-dir "$data" --screenshot "$file" >/dev/null 2>&1 || { echo "level $n: failed" >&2; exit 1; }
  echo "$file"
done

#!/usr/bin/env bash
# Screenshots of the game's visual feedback in the home universe, in a real window under Xvfb:
# a planet held with the slingshot (line and fading preview), the same planet launched (trail and
# pulse rings), and the field display on. Usage: scripts/visual-screenshots.sh [OUT_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/shots/visuals}"
build="$root/build/release"
if [ ! -x "$build/tools/tessaly-visuals-shot" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target tessaly-visuals-shot
fi
mkdir -p "$out"
shot() {
  local name="$1"; shift
  xvfb-run -a -s "-screen 0 1280x1280x24" "$build/tools/tessaly-visuals-shot" "$@" --screenshot "$out/$name.png" >/dev/null 2>&1
  echo "$out/$name.png"
}
# Aim from (0, -3) with a pull of (-1.9, 0) world units: a near-circular orbit round the home black hole.
shot aiming --frames 90 --aim 0 -3 -1.9 0
shot launched --frames 240 --aim 0 -3 -1.9 0 --launch-at 90
shot field --frames 240 --aim 0 -3 -1.9 0 --launch-at 90 --field
shot landscape --window 960x540 --frames 240 --aim 0 -3 -1.9 0 --launch-at 90

# The real game: level 1 started at once, a finger held and pulled (slingshot line and preview).
game="$build/app/tessaly"
[ -x "$game" ] || cmake --build "$build" -j "$(nproc)" --target tessaly
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
printf '1.00 down 0 160 761\n1.20 move 0 177 763\n1.40 move 0 193 765\n' >"$data/aim.txt"
xvfb-run -a -s "-screen 0 1280x1280x24" "$game" --level 1 --play --script "$data/aim.txt" --frames 110 --fixed-step \
  --data-dir "$data" --screenshot "$out/level-aiming.png" >/dev/null 2>&1
echo "$out/level-aiming.png"

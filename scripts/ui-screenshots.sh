#!/bin/sh
# Screenshots of every UI kit widget at phone, landscape and tablet sizes, for checking the look:
#   scripts/ui-screenshots.sh [BUILD_DIR] [OUT_DIR]
set -eu
build="${1:-build/dev}"
out="${2:-build/ui-screenshots}"
for size in 540x960 960x540 800x1280; do
  xvfb-run -a -s "-screen 0 1280x1280x24" "$build/tools/tessaly-ui-demo" --window "$size" --screenshot "$out"
done

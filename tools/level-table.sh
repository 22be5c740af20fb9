#!/bin/sh
# Prints the difficulty table of every built-in level (the solver's search, seed 1), building the
# solver first. Extra arguments go to tessaly-solve, e.g. --threads 0 or --solutions assets/Text/Solutions.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/dev"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j6 --target tessaly-solve >/dev/null
exec "$build/tools/tessaly-solve" --table --seed 1 "$@"

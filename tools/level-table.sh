#!/bin/sh
# Prints the difficulty table of every built-in level (the solver's search, seed 1) with the mean
# difficulty of each block of five, building the solver first. Extra arguments go to tessaly-solve,
# e.g. --threads 4, --check-fewest (hold each level to the launches its description promises) or
# --solutions assets/Text/Solutions (store the answers). BUILD_DIR and JOBS choose the build.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build/dev}"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target tessaly-solve >/dev/null
exec "$build/tools/tessaly-solve" --table --seed 1 "$@"

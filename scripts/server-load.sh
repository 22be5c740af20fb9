#!/usr/bin/env bash
# Bounded load test of tessaly-server on loopback: 1000 stored creations, then GET /prod/levels/recent,
# with the list cache on (the default) and off (every request reads the database), on SQLite and, when
# it can be started, on PostgreSQL. Usage: scripts/server-load.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
if [ ! -x "$build/server/tessaly-server" ] || [ ! -x "$build/server/tessaly-server-load" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 4 --target tessaly-server tessaly-server-load
fi
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  "$root/scripts/test-postgres.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

run() {  # run NAME DB
  local name="$1" db="$2"
  for cache in 2000 0; do
    rm -f "$work/port"
    "$build/server/tessaly-server" --port 0 --port-file "$work/port" --db "$db" --list-cache-ms "$cache" \
      --threads 16 --db-connections 8 --rate-upload off --rate-upload-address off \
      --rate-identity-address off 2>"$work/server-$name.log" &
    server_pid=$!
    for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
    local port
    port="$(cat "$work/port")"
    local seed=1000
    [ "$cache" = 0 ] && seed=0
    echo "== $name, list cache ${cache} ms"
    "$build/server/tessaly-server-load" --port "$port" --seed "$seed" --path /prod/levels/recent \
      --connections 8 --requests 20000 --seconds 20
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  done
}

run sqlite "sqlite:$work/levels.db"
"$root/scripts/test-postgres.sh" start "$work/pg"
if [ -f "$work/pg/url" ]; then
  url="$(cat "$work/pg/url")"
  psql "$url" -qc "CREATE DATABASE load" >/dev/null
  run postgresql "${url%/*}/load"
fi

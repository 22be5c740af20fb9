#!/usr/bin/env bash
# Bounded load test of tessaly-server on loopback: 1000 stored creations, then GET /prod/levels/recent,
# with the list cache on (the default) and off (every request reads the database), on SQLite and, when
# it can be started, on PostgreSQL.
#
#   scripts/server-load.sh [BUILD_DIR] [OTHER_SERVER]
#
# With OTHER_SERVER (another build's tessaly-server binary) both servers are measured in turn on the
# same data with the same load client, ROUNDS times (default 2) for each case, so that the figures of
# one run on a shared machine compare. CACHE="0" measures only with the cache off.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
other="${2:-}"
rounds="${ROUNDS:-2}"
caches="${CACHE:-2000 0}"
if [ ! -x "$build/server/tessaly-server" ] || [ ! -x "$build/server/tessaly-server-load" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 4 --target tessaly-server tessaly-server-load
fi
if [ -n "$other" ] && [ ! -x "$other" ]; then
  echo "server-load: $other is not an executable" >&2
  exit 2
fi
servers=("$build/server/tessaly-server")
[ -n "$other" ] && servers+=("$other")
[ -n "$other" ] || rounds=1
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  "$root/scripts/test-postgres.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {  # start_server BINARY DB CACHE_MS LOG: sets server_pid and port
  rm -f "$work/port"
  "$1" --port 0 --port-file "$work/port" --db "$2" --list-cache-ms "$3" \
    --threads 16 --db-connections 8 --rate-upload off --rate-upload-address off \
    --rate-identity-address off 2>"$4" &
  server_pid=$!
  for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
  if [ ! -s "$work/port" ]; then
    echo "server-load: $1 did not start; its log:" >&2
    cat "$4" >&2
    exit 1
  fi
  port="$(cat "$work/port")"
}

stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

run() {  # run NAME DB
  local name="$1" db="$2" seeded=0
  for cache in $caches; do
    for round in $(seq "$rounds"); do
      for server in "${servers[@]}"; do
        start_server "$server" "$db" "$cache" "$work/server-$name.log"
        local seed=0
        if [ "$seeded" = 0 ]; then seed=1000; seeded=1; fi
        local label=""
        [ -n "$other" ] && label=" [$server, round $round]"
        echo "== $name, list cache ${cache} ms$label (load $(cut -d' ' -f1 /proc/loadavg))"
        "$build/server/tessaly-server-load" --port "$port" --seed "$seed" --path /prod/levels/recent \
          --connections 8 --requests 20000 --seconds 20
        stop_server
      done
    done
  done
}

run sqlite "sqlite:$work/levels.db"
"$root/scripts/test-postgres.sh" start "$work/pg"
if [ -f "$work/pg/url" ]; then
  url="$(cat "$work/pg/url")"
  psql "$url" -qc "CREATE DATABASE load" >/dev/null
  run postgresql "${url%/*}/load"
fi

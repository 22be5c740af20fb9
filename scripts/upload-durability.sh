#!/usr/bin/env bash
# Uploads per second and SIGKILL losses of tessaly-server, on loopback, bounded in time.
#
#   scripts/upload-durability.sh [BUILD_DIR] [KILLS] [CONNECTIONS]
#
# For SQLite (synchronous=FULL, the server's setting) and, when it can be started, PostgreSQL:
#   1. 64 (CONNECTIONS) keep-alive connections upload new creations for 10 s: uploads per second.
#   2. KILLS rounds (default 5): the same load runs while the server is killed with SIGKILL at a random
#      moment; the server is started again on the same database and every upload that was answered
#      200 before the kill is looked up. Any one missing is a lost upload.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
kills="${2:-5}"
connections="${3:-64}"
server="$build/server/tessaly-server"
load="$build/server/tessaly-server-load"
if [ ! -x "$server" ] || [ ! -x "$load" ]; then
  echo "build tessaly-server and tessaly-server-load first (cmake --build $build --target tessaly-server tessaly-server-load)" >&2
  exit 2
fi
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -9 "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  "$root/scripts/test-postgres.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {  # start_server DB
  rm -f "$work/port"
  "$server" --port 0 --port-file "$work/port" --db "$1" --threads "$connections" --db-connections 8 \
    --rate-upload off --rate-upload-address off --rate-identity-address off 2>>"$work/server.log" &
  server_pid=$!
  for _ in $(seq 400); do [ -s "$work/port" ] && return 0; sleep 0.05; done
  echo "the server did not start:" >&2
  tail -5 "$work/server.log" >&2
  exit 1
}

stored_ids() {  # stored_ids NAME DB
  if [ "$1" = sqlite ]; then
    sqlite3 "${2#sqlite:}" "SELECT id FROM tessaly_levels"
  else
    psql "$2" -qAtc "SELECT id FROM tessaly_levels"
  fi
}

run() {  # run NAME DB
  local name="$1" db="$2"
  echo "== $name: $connections connections uploading for 10 s"
  start_server "$db"
  "$load" --port "$(cat "$work/port")" --upload --connections "$connections" --requests 1000000 --seconds 10
  kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""

  local answered_total=0 lost_total=0
  for round in $(seq "$kills"); do
    start_server "$db"
    "$load" --port "$(cat "$work/port")" --upload --connections "$connections" --requests 1000000 --seconds 4 \
      --answered "$work/answered" >"$work/load.out" 2>&1 &
    local load_pid=$!
    sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 1.5 + (r % 150) / 100 }')"
    kill -9 "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
    wait "$load_pid" || true
    start_server "$db"  # the restart recovers the database as a real one would
    stored_ids "$name" "$db" | sort >"$work/stored"
    sort "$work/answered" >"$work/answered.sorted"
    local answered lost
    answered=$(wc -l <"$work/answered.sorted")
    lost=$(comm -23 "$work/answered.sorted" "$work/stored" | wc -l)
    echo "kill $round: $answered uploads answered 200 before SIGKILL, $lost of them missing after the restart"
    answered_total=$((answered_total + answered))
    lost_total=$((lost_total + lost))
    kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; server_pid=""
  done
  echo "$name: $kills kills, $answered_total answered uploads, $lost_total lost"
}

run sqlite "sqlite:$work/levels.db"
"$root/scripts/test-postgres.sh" start "$work/pg" >/dev/null
if [ -f "$work/pg/url" ]; then
  url="$(cat "$work/pg/url")"
  psql "$url" -qc "CREATE DATABASE durability" >/dev/null
  run postgresql "${url%/*}/durability"
else
  echo "PostgreSQL skipped: $(cat "$work/pg/skip" 2>/dev/null)"
fi

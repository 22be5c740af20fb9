#!/usr/bin/env bash
# The game started with service flags as a player types them: a data folder that does not exist yet
# and URLs with a trailing slash, against tessaly-server on loopback with a resource store. The folder
# must be made for this user alone and every request must reach the service.
# Usage: service_flags_test.sh GAME SERVER ASSETS_DIR
set -euo pipefail
game="$1" server="$2" assets="$3"
work="$(mktemp -d)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- game log"; cat "$work/game.log" 2>/dev/null || true; exit 1; }

# This version's five files, the shipped ones, in both segments' folders.
for segment in A B; do
  mkdir -p "$work/store/tessaly-resources/1.0.0/$segment"
  for name in Strings Constants Presets Home Levels; do
    cp "$assets/Text/$name.json" "$work/store/tessaly-resources/1.0.0/$segment/$name.json"
  done
done
"$server" --port 0 --port-file "$work/port" --db "$work/server.sqlite" --resources "$work/store" \
  --text-check-dir "$assets/text_check" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || fail "tessaly-server did not start: $(cat "$work/server.log")"
url="http://127.0.0.1:$(cat "$work/port")"

data="$work/player/new folder"
umask 022
"$game" --headless --frames 6000 --data-dir "$data" --server "$url/" --resources "$url//" \
  --log-file "$work/game.log" >/dev/null 2>&1 || fail "the game exited with $?"

[ -d "$data" ] || fail "the data folder was not made"
mode="$(stat -c %a "$data")"
[ "$mode" = 700 ] || fail "the data folder has mode $mode, not 700"
[ -s "$data/tessaly.sqlite" ] || fail "no database in the data folder"
grep -q "DataManager sync success" "$work/game.log" || fail "no identity from the service"
loaded="$(grep -c "^\[info\] Successfully loaded URL: $url/tessaly-resources/1.0.0/[AB]/" "$work/game.log" || true)"
[ "$loaded" = 5 ] || fail "$loaded of the five resource files were loaded"
! grep -q "progress will not be kept" "$work/game.log" || fail "the game could not keep its data"
! grep -q "HTTP Request failed" "$work/game.log" || fail "a request failed"
! grep -qE "127\.0\.0\.1:[0-9]+//" "$work/game.log" || fail "a URL has a doubled slash"
echo "ok: folder $mode, identity, $loaded resource files, no failed request"

#!/usr/bin/env bash
# Bounded load figures of tessaly-server's HTTP layer on loopback (SQLite, 1000 stored creations):
#   1. GET /prod/levels/recent with wrk at 8, 64 and 256 connections, /healthz probed all along
#   2. the same at 64 connections while 1000 slow-header and 2000 idle connections are held open
#   3. the peak memory of the server while 256 MiB chunked uploads without a token are sent (1, then 4)
#   4. small answers on one keep-alive connection, and uploads on 64 connections
# Usage: scripts/http-load.sh [SERVER_BINARY] [SECONDS]     (default: build/release's, 10 s per run)
# Probes come from 127.0.0.2 and the misbehaving clients from 127.0.1.x, so that the per-address cap
# of the measured clients does not hide anything. Needs wrk and curl (scripts/install-deps.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
server_bin="${1:-$root/build/release/server/tessaly-server}"
seconds="${2:-10}"
load_bin="$root/build/release/server/tessaly-server-load"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ] || [ "$seconds" -gt 120 ]; then
  echo "usage: scripts/http-load.sh [SERVER_BINARY] [SECONDS 1-120]" >&2
  exit 2
fi
for tool in wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
if [ ! -x "$server_bin" ] || [ ! -x "$load_bin" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/release" -j 4 --target tessaly-server tessaly-server-load
fi
# 3000 held connections and the server's own descriptors.
ulimit -n "$(ulimit -Hn)"

work="$(mktemp -d)"
server_pid=""
side_pids=()
cleanup() {
  for p in "${side_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$server_bin" --port 0 --port-file "$work/port" --db "sqlite:$work/levels.db" --threads 8 \
  --rate-upload off --rate-upload-address off --rate-identity-address off 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
port="$(cat "$work/port")"
url="http://127.0.0.1:$port"
"$load_bin" --port "$port" --seed 1000 --requests 0 >/dev/null

# Probes /healthz every 100 ms from another address; prints "probes N, over 100 ms K, failed F, max M ms".
probe() {
  local until=$(( $(date +%s) + $1 )) n=0 slow=0 failed=0 max=0
  while [ "$(date +%s)" -lt "$until" ]; do
    local out ms
    if out="$(curl -s -o /dev/null --interface 127.0.0.2 --max-time 2 -w '%{http_code} %{time_total}' "$url/healthz")" &&
       [ "${out%% *}" = 200 ]; then
      ms="$(awk -v t="${out##* }" 'BEGIN { printf "%d", t * 1000 }')"
      [ "$ms" -gt 100 ] && slow=$((slow + 1))
      [ "$ms" -gt "$max" ] && max="$ms"
    else
      failed=$((failed + 1))
    fi
    n=$((n + 1))
    sleep 0.1
  done
  echo "probes $n, over 100 ms $slow, failed $failed, max $max ms"
}

# One wrk run with the probe beside it; prints one line of figures.
measure() {  # measure CONNECTIONS LABEL
  local c="$1" label="$2"
  probe "$seconds" >"$work/probe" &
  local probe_pid=$!
  wrk -t 4 -c "$c" -d "${seconds}s" --timeout 2s --latency "$url/prod/levels/recent" >"$work/wrk" 2>&1 || true
  wait "$probe_pid"
  local rps p50 p99 errors non2xx
  rps="$(awk '/Requests\/sec/ { print $2 }' "$work/wrk")"
  p50="$(awk '$1 == "50%" { print $2 }' "$work/wrk")"
  p99="$(awk '$1 == "99%" { print $2 }' "$work/wrk")"
  errors="$(awk '/Socket errors/ { print $3 $4 $5 $6 $7 $8 $9 $10 }' "$work/wrk")"
  non2xx="$(awk '/Non-2xx/ { print $5 }' "$work/wrk")"
  printf '%-34s %6s req/s  p50 %-9s p99 %-9s errors %s non-2xx %s | %s\n' "$label" "${rps:-0}" "${p50:--}" "${p99:--}" \
    "${errors:-none}" "${non2xx:-0}" "$(cat "$work/probe")"
}

echo "== GET /prod/levels/recent, 1000 stored creations (${seconds} s per run)"
for c in 8 64 256; do measure "$c" "$c connections"; done

echo "== the same at 64 connections beside 1000 slow-header and 2000 idle connections"
python3 "$root/scripts/slow-clients.py" "$port" --slow 1000 --idle 2000 --seconds $((seconds + 6)) --sources 16 \
  >"$work/slow" 2>&1 &
side_pids+=($!)
sleep 3
measure 64 "64 connections + 3000 held"
wait "${side_pids[-1]}" || true
sed 's/^/    held connections: /' "$work/slow"

echo "== peak memory while 256 MiB chunked uploads without a token are sent"
hwm() { awk '/VmHWM/ { print $2 }' "/proc/$server_pid/status"; }
rss() { awk '/VmRSS/ { print $2 }' "/proc/$server_pid/status"; }
for n in 1 4; do
  before="$(hwm)"
  pids=()
  for _ in $(seq "$n"); do
    head -c 268435456 /dev/zero | curl -s -o "$work/upload.out" -w '%{http_code}\n' --max-time 60 \
      -H "Transfer-Encoding: chunked" -H "Content-Type: application/json" -T - -X POST "$url/prod/levels" \
      >>"$work/codes" 2>/dev/null &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || true; done
  after="$(hwm)"
  echo "$n at once: answers $(sort "$work/codes" | uniq -c | tr -s ' ' | tr '\n' ' ')| peak RSS $((before / 1024)) -> $((after / 1024)) MiB (now $(( $(rss) / 1024 )) MiB)"
  rm -f "$work/codes"
done

echo "== small answers on one keep-alive connection"
wrk -t 1 -c 1 -d "${seconds}s" --latency "$url/healthz" >"$work/wrk" 2>&1 || true
printf 'GET /healthz on 1 connection: %s req/s, mean latency %s\n' "$(awk '/Requests\/sec/ { print $2 }' "$work/wrk")" \
  "$(awk '$1 == "Latency" { print $2; exit }' "$work/wrk")"

token="$(curl -s -X POST "$url/identity" | python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')"
TESSALY_LOAD_TOKEN="$token" wrk -t 4 -c 64 -d "${seconds}s" --timeout 5s --latency -s "$root/scripts/wrk-upload.lua" \
  "$url" >"$work/wrk" 2>&1 || true
non2xx="$(awk '/Non-2xx/ { print $5 }' "$work/wrk")"
printf 'uploads on 64 connections: %s /s, p99 %s, non-2xx %s\n' "$(awk '/Requests\/sec/ { print $2 }' "$work/wrk")" \
  "$(awk '$1 == "99%" { print $2 }' "$work/wrk")" "${non2xx:-0}"

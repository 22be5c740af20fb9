#!/usr/bin/env bash
# The internet-facing set-up of docs/scaling.md on this machine, on loopback only: a throw-away
# PostgreSQL, two tessaly-server instances on it and nginx in front with docs/nginx/tessaly.conf as it
# stands (only the instance addresses and the listening line are swapped for loopback ones). Then it
# checks what the set-up promises and measures it through the proxy:
#   - requests reach both instances; one identity's upload limit holds across them;
#   - a client cannot choose its address: its own X-Forwarded-For is replaced by nginx, and flags from
#     one address count once whichever instance takes them;
#   - bodies over 256 KiB are refused by nginx with the service's JSON error, with either framing;
#   - 600 clients at once through the proxy are all answered (the instances do not cap the proxy's
#     one address);
#   - uploads per second and GET /recent through the proxy (bounded: a few seconds each).
# Clients take distinct loopback source addresses (127.0.0.2, 127.0.0.3) to be distinct players.
#
#   scripts/proxy-instances.sh [BUILD_DIR] [--checks-only]
#
# --checks-only leaves out the load figures (the test suite runs it so). Exit status 0 when every
# check passed, 1 when one failed, 77 when something it needs is not installed (it says what).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
checks_only=0
for arg in "$@"; do
  case "$arg" in
    --checks-only) checks_only=1 ;;
    *) build="$arg" ;;
  esac
done
server="$build/server/tessaly-server"
load="$build/server/tessaly-server-load"
for tool in nginx curl psql wrk python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"; exit 77; }
done
[ -x "$server" ] && [ -x "$load" ] || { echo "build tessaly-server and tessaly-server-load first" >&2; exit 2; }
# The many-clients check holds 600 connections to nginx and as many from it to the instances.
ulimit -n "$(ulimit -Hn)"

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  "$root/scripts/test-postgres.sh" stop "$work/pg" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok    $1"; else echo "FAIL  $1: expected $2, got $3"; failures=$((failures + 1)); fi
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

"$root/scripts/test-postgres.sh" start "$work/pg" >/dev/null
[ -f "$work/pg/url" ] || { echo "skipped: PostgreSQL could not be started: $(cat "$work/pg/skip" 2>/dev/null)"; exit 77; }
pg="$(cat "$work/pg/url")"
head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$work/address.key"

start_instances() {  # start_instances DATABASE EXTRA_ARGS...
  local db="$1"; shift
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  pids=()
  ports=()
  for i in 1 2; do
    rm -f "$work/port$i"
    "$server" --bind 127.0.0.1 --port 0 --port-file "$work/port$i" --db "$db" --trust-forwarded-for \
      --trusted-proxies 127.0.0.1 --address-key-file "$work/address.key" --threads 64 --db-connections 8 "$@" \
      2>>"$work/instance$i.log" &
    pids+=($!)
  done
  for i in 1 2; do
    for _ in $(seq 400); do [ -s "$work/port$i" ] && break; sleep 0.05; done
    [ -s "$work/port$i" ] || { echo "instance $i did not start:" >&2; tail -5 "$work/instance$i.log" >&2; exit 1; }
    ports+=("$(cat "$work/port$i")")
  done
}

start_nginx() {
  mkdir -p "$work/nginx/tmp" "$work/nginx/logs"
  chmod -R 777 "$work/nginx"
  proxy_port="$(free_port)"
  # The documented file with loopback instances and a plain loopback listener.
  awk -v a="127.0.0.1:${ports[0]}" -v b="127.0.0.1:${ports[1]}" -v listen="127.0.0.1:$proxy_port" '
    /^ *server 10\.0\.0\.11:8080;/ { sub(/10\.0\.0\.11:8080/, a) }
    /^ *server 10\.0\.0\.12:8080;/ { sub(/10\.0\.0\.12:8080/, b) }
    /^ *listen 443 ssl;/ { sub(/443 ssl/, listen) }
    /^ *ssl_certificate/ { next }
    { print }' "$root/docs/nginx/tessaly.conf" >"$work/nginx/tessaly.conf"
  cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 2;
error_log $work/nginx/logs/error.log warn;
pid $work/nginx/nginx.pid;
worker_rlimit_nofile 8192;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/nginx/tmp/body;
    proxy_temp_path $work/nginx/tmp/proxy;
    fastcgi_temp_path $work/nginx/tmp/fastcgi;
    uwsgi_temp_path $work/nginx/tmp/uwsgi;
    scgi_temp_path $work/nginx/tmp/scgi;
    include $work/nginx/tessaly.conf;
}
EOF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2>>"$work/nginx/logs/stderr.log" &
  nginx_pid=$!
  for _ in $(seq 200); do curl -s -o /dev/null "http://127.0.0.1:$proxy_port/healthz" && return 0; sleep 0.05; done
  echo "nginx did not start:" >&2
  cat "$work/nginx/logs/stderr.log" "$work/nginx/logs/error.log" >&2
  exit 1
}

# curl through the proxy from a client address: via FROM METHOD PATH [curl args...]; prints the status.
via() {
  local from="$1" method="$2" path="$3"; shift 3
  curl -s -o "$work/body" -w '%{http_code}' --interface "$from" -X "$method" "http://127.0.0.1:$proxy_port$path" "$@"
}
json() { python3 -c "import json,sys; print(json.load(open('$work/body'))$1)"; }
identity() {  # identity FROM -> "ID TOKEN"
  via "$1" POST /identity >/dev/null
  echo "$(json "['identityId']") $(json "['token']")"
}
upload_body() {  # upload_body LEVEL_ID USER_ID
  local body='"type": 1, "position": {"x": 0, "y": 0}, "velocity": {"x": 0, "y": 0}, "dynamic": false, "effect": 3, "absorbing": true, "isZone": false, "mass": 10, "color": {"r": 1, "g": 0, "b": 0, "a": 1}, "radius": 0.25, "goal": 1, "fixedOrientation": false'
  printf '{"creationData": {"id": "%s", "creationType": 1, "visibility": 2, "title": "Through the proxy", "description": "", "username": "proxy", "universe": {"bodies": [{%s}], "boundary": {"radius": 0}, "holdToChangeSize": false, "collisionsDisabled": false}, "bodyTemplate": {%s}}, "userId": "%s", "timestamp": 0}\n' \
    "$1" "$body" "${body/\"type\": 1/\"type\": 0}" "$2"
}
level_id() { printf '%08x-0000-4000-8000-%012x' "$1" "$1"; }

echo "== two instances on one PostgreSQL behind nginx"
psql "$pg" -qc "CREATE DATABASE proxied" >/dev/null
db="${pg%/*}/proxied"
start_instances "$db" --rate-upload 5/3600 --rate-identity-address off --flag-threshold 2 --flag-identity-age 0 \
  --list-cache-ms 0
start_nginx
check "health through the proxy" 200 "$(via 127.0.0.2 GET /healthz)"

read -r ann ann_token < <(identity 127.0.0.2)
statuses=""
for n in 1 2 3 4 5 6 7; do
  upload_body "$(level_id "$n")" "$ann" >"$work/upload.json"
  statuses="$statuses $(via 127.0.0.2 POST /prod/levels -H "Authorization: Bearer $ann_token" \
    -H 'Content-Type: application/json' --data-binary @"$work/upload.json")"
done
check "one identity's five uploads, then 429, over both instances" " 200 200 200 200 200 429 429" "$statuses"
served1=$(grep -c "POST /prod/levels 200" "$work/instance1.log" || true)
served2=$(grep -c "POST /prod/levels 200" "$work/instance2.log" || true)
check "both instances took uploads" yes "$([ "$served1" -gt 0 ] && [ "$served2" -gt 0 ] && echo yes || echo "no ($served1, $served2)")"

flagged="$(level_id 1)"
for spoof in 203.0.113.1 203.0.113.2; do
  read -r who token < <(identity 127.0.0.2)
  via 127.0.0.2 POST "/prod/levels/flag/$who/$flagged" -H "Authorization: Bearer $token" \
    -H "X-Forwarded-For: $spoof" >/dev/null
done
via 127.0.0.2 GET /prod/levels/recent >/dev/null
check "two flags from one client naming other addresses: still listed" yes \
  "$(json "['Items']" | grep -q "$flagged" && echo yes || echo no)"
read -r who token < <(identity 127.0.0.3)
check "a flag from a second client address" 200 \
  "$(via 127.0.0.3 POST "/prod/levels/flag/$who/$flagged" -H "Authorization: Bearer $token")"
via 127.0.0.2 GET /prod/levels/recent >/dev/null
check "two addresses: hidden" no "$(json "['Items']" | grep -q "$flagged" && echo yes || echo no)"

head -c $((300 * 1024)) /dev/zero | tr '\0' 'a' >"$work/big.json"
check "300 KiB body with a length: 413" 413 "$(via 127.0.0.2 POST /prod/levels -H "Authorization: Bearer $ann_token" \
  -H 'Content-Type: application/json' --data-binary @"$work/big.json")"
check "the 413 is the service's JSON error" payload_too_large "$(json "['error']")"
check "300 KiB chunked body: 413" 413 "$(via 127.0.0.2 POST /prod/levels -H "Authorization: Bearer $ann_token" \
  -H 'Content-Type: application/json' -H 'Transfer-Encoding: chunked' --data-binary @"$work/big.json")"

wrk -t 2 -c 600 -d 1s --timeout 5s "http://127.0.0.1:$proxy_port/healthz" >"$work/wrk" 2>&1 || true
check "600 clients at once through the proxy: none refused" "0 refused" \
  "$(awk '/Non-2xx/ { n = $5 } /Socket errors/ { n = n "+" $0 } END { print (n == "" ? 0 : n) " refused" }' "$work/wrk")"

if [ "$checks_only" = 1 ]; then
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed; instance and nginx logs:"
    tail -n 5 "$work/instance1.log" "$work/instance2.log" "$work/nginx/logs/error.log"
    exit 1
  fi
  echo "all checks passed"
  exit 0
fi

echo "== load through the proxy (rate limits off)"
start_instances "$db" --rate-upload off --rate-upload-address off --rate-identity-address off
kill "$nginx_pid" && wait "$nginx_pid" 2>/dev/null || true
nginx_pid=""
start_nginx
"$load" --port "$proxy_port" --upload --connections 64 --requests 1000000 --seconds 8
"$load" --port "$proxy_port" --seed 1000 --path /prod/levels/recent --connections 64 --requests 40000 --seconds 8

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; instance and nginx logs:"
  tail -n 5 "$work/instance1.log" "$work/instance2.log" "$work/nginx/logs/error.log"
  exit 1
fi
echo "all checks passed"

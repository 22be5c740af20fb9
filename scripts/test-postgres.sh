#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server for the tessaly-server tests.
#
#   test-postgres.sh start STATE_DIR   initdb on a temporary data directory, start on a free loopback
#                                      port, write the connection URL to STATE_DIR/url
#   test-postgres.sh stop STATE_DIR    stop that server and remove its data directory
#   test-postgres.sh pause STATE_DIR   stop that server as an outage would, keeping its data
#   test-postgres.sh resume STATE_DIR  start a paused server again on the same port
#
# When PostgreSQL is not installed (or cannot run here) "start" still succeeds: it writes the reason
# to STATE_DIR/skip and the tests that need the server skip with that reason.
set -uo pipefail

action="${1:-}"
state="${2:-}"
if [ -z "$action" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop|pause|resume STATE_DIR" >&2
  exit 2
fi
mkdir -p "$state"

pg_bin=""
for dir in /usr/lib/postgresql/*/bin; do
  [ -x "$dir/initdb" ] && [ -x "$dir/pg_ctl" ] && pg_bin="$dir"
done

# PostgreSQL refuses to run as root; the Debian package brings the "postgres" user for that.
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_server() {
  if [ -f "$state/datadir" ]; then
    local data
    data="$(cat "$state/datadir")"
    if [ -n "$pg_bin" ] && [ -f "$data/data/postmaster.pid" ]; then
      as_server_user "$pg_bin/pg_ctl" -D "$data/data" -m immediate -w -t 20 stop >/dev/null 2>&1 || true
    fi
    case "$data" in
      /tmp/tessaly-pg.*) rm -rf "$data" ;;
    esac
  fi
  rm -f "$state/datadir" "$state/url" "$state/skip" "$state/port"
}

start_on() {  # start_on DATA_DIR PORT
  as_server_user "$pg_bin/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 30 \
    -o "-p $2 -k $1 -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" \
    start >/dev/null 2>&1
}

running_data() {
  [ -n "$pg_bin" ] && [ -f "$state/datadir" ] && [ -f "$state/port" ] || { echo "no server was started in $state" >&2; exit 1; }
  cat "$state/datadir"
}

skip() {
  echo "$1" >"$state/skip"
  echo "PostgreSQL tests will be skipped: $1"
  exit 0
}

case "$action" in
  stop)
    stop_server
    exit 0
    ;;
  start)
    stop_server
    [ -n "$pg_bin" ] || skip "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)"
    if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
      skip "running as root and there is no postgres user to run PostgreSQL as"
    fi
    data="$(mktemp -d /tmp/tessaly-pg.XXXXXX)" || skip "cannot make a temporary directory"
    echo "$data" >"$state/datadir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$data"
    chmod 700 "$data"
    if ! as_server_user "$pg_bin/initdb" -D "$data/data" -U tessaly --auth=trust -E UTF8 --no-sync \
        >"$data/initdb.log" 2>&1; then
      skip "initdb failed: $(tail -n 3 "$data/initdb.log" | tr '\n' ' ')"
    fi
    for attempt in 1 2 3 4 5 6 7 8; do
      port=$((20000 + (RANDOM * 7 + $$ + attempt * 131) % 40000))
      if start_on "$data" "$port"; then
        echo "$port" >"$state/port"
        echo "postgresql://tessaly@127.0.0.1:$port/postgres" >"$state/url"
        echo "PostgreSQL started on 127.0.0.1:$port (data in $data)"
        exit 0
      fi
    done
    skip "PostgreSQL did not start: $(tail -n 3 "$data/server.log" 2>/dev/null | tr '\n' ' ')"
    ;;
  pause)
    data="$(running_data)" || exit 1
    # "fast" ends every open connection, as a crash or a restart of the database server does.
    as_server_user "$pg_bin/pg_ctl" -D "$data/data" -m fast -w -t 20 stop >/dev/null 2>&1
    ;;
  resume)
    data="$(running_data)" || exit 1
    start_on "$data" "$(cat "$state/port")" || { echo "PostgreSQL did not start again" >&2; exit 1; }
    ;;
  *)
    echo "usage: $0 start|stop|pause|resume STATE_DIR" >&2
    exit 2
    ;;
esac

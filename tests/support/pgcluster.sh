#!/usr/bin/env bash
# Starts or stops the throw-away PostgreSQL cluster that the server tests share.
#   pgcluster.sh start DIR   creates DIR/data, starts the server on 127.0.0.1 on a free port, writes DIR/port
#   pgcluster.sh restart DIR stops the server if it runs and starts it again on its port
#   pgcluster.sh stop DIR    stops the server and removes DIR
set -euo pipefail
cmd="$1"; dir="$2"
bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
if [ -z "$bindir" ]; then echo "pgcluster: PostgreSQL server binaries not found" >&2; exit 1; fi

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# fsync is off because only the server is ever killed, never the machine:
# what a commit wrote still reaches the disk. Commits stay synchronous: a
# test that kills the server must find every form the program was told was
# stored, as a real server keeps it. A login's handshake may take 5 s, as
# docs/stations.md lets a school shorten it: a branch's new code waits that long
# before its login opens again. Prepared transactions are allowed, as a
# server may allow them: a login's transaction prepared and left must not
# keep the set-up waiting.
server_options() {
  echo "-p $1 -c listen_addresses=127.0.0.1 -k $dir -c fsync=off -c full_page_writes=off -c max_connections=200 -c authentication_timeout=5s -c max_prepared_transactions=20"
}

case "$cmd" in
  start)
    if [ -f "$dir/port" ] && as_pg "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then exit 0; fi
    rm -rf "$dir"; mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; fi
    as_pg "$bindir/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    # The tests' administrator (postgres) comes in without a password; every
    # other login shows its password, as a school's server asks it to.
    as_pg bash -c "printf '%s\n' 'local all all trust' 'host all postgres 127.0.0.1/32 trust' \
      'host all all 127.0.0.1/32 scram-sha-256' > '$dir/data/pg_hba.conf'"
    port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')"
    as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "$(server_options "$port")" \
      start >/dev/null
    echo "$port" > "$dir/port.tmp"; mv "$dir/port.tmp" "$dir/port"
    ;;
  restart)
    # The same cluster on the same port again, after a stop or a kill.
    port="$(cat "$dir/port")"
    as_pg "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "$(server_options "$port")" \
      start >/dev/null
    ;;
  stop)
    if [ -d "$dir/data" ]; then as_pg "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
    rm -rf "$dir"
    ;;
  *) echo "usage: $0 start|restart|stop DIR" >&2; exit 2 ;;
esac

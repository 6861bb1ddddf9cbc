#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the results tests: its own data folder
# and unix socket in a temporary folder, no TCP port, run as an
# unprivileged user when started by root (the server refuses to run as
# root, and CI runs as root).
#
#   pg_cluster.sh start DIR          make the cluster in DIR if needed, and start it
#   pg_cluster.sh stop DIR           stop it, keeping its files
#   pg_cluster.sh destroy DIR        stop it and remove DIR
#   pg_cluster.sh fixture-start INFO a new cluster in a new folder, whose path goes into INFO
#   pg_cluster.sh fixture-stop INFO  destroy the cluster INFO names
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/pg_ctl" ]; then
    echo "pg_cluster.sh: no PostgreSQL server found (Debian package postgresql)" >&2
    exit 1
fi
as=()
if [ "$(id -u)" -eq 0 ]; then
    as=(runuser -u nobody --)
fi

start() {
    local dir=$1
    mkdir -p "$dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody "$dir"
    fi
    chmod 755 "$dir"
    if [ ! -f "$dir/data/PG_VERSION" ]; then
        "${as[@]}" "$bin/initdb" -D "$dir/data" -U tolvane --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
            { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses= -c fsync=off -c max_connections=60" start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
}

stop() {
    local dir=$1
    if [ -f "$dir/data/postmaster.pid" ]; then
        "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
    fi
}

case "${1:-}" in
start) start "$2" ;;
stop) stop "$2" ;;
destroy) stop "$2" || true; rm -rf "$2" ;;
fixture-start)
    dir=$(mktemp -d /tmp/tolvane-pg-XXXXXX)
    echo "$dir" >"$2"
    start "$dir"
    ;;
fixture-stop)
    if [ -f "$2" ]; then
        dir=$(cat "$2")
        stop "$dir" || true
        rm -rf "$dir" "$2"
    fi
    ;;
*)
    echo "usage: pg_cluster.sh start|stop|destroy DIR | fixture-start|fixture-stop INFO" >&2
    exit 2
    ;;
esac

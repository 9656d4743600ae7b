#!/usr/bin/env bash
# Like scripts/run.sh (installs what is missing, builds, starts the tool connected to a
# simulated taximeter), but the settings history and the service ledger go to a
# PostgreSQL server of its own: a throw-away cluster in ${ZR58_TRY_DATABASE_DIR:-/tmp/
# zr58-try-<uid>}, listening only on a Unix socket in that folder, its schema made with
# `zr58ctl history init-db`, the tool on it (ZR58_HISTORY_URL) as the role of a bench (docs/bench-role.sql:
# it may read and add, never change or remove). The server stops when the tool ends; its data stays in the
# folder for the next try (remove the folder to start afresh). Extra arguments go to
# zr58-config. While the tool runs, zr58ctl reaches the same history with the URL printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
bin=$(pg_config --bindir)
[ -x "$bin/initdb" ] || bin=/usr/lib/postgresql/15/bin
# A socket's path must stay under about 100 bytes: the folder is short.
dir=${ZR58_TRY_DATABASE_DIR:-/tmp/zr58-try-$(id -u)}
# The server refuses to run as root: then it runs as the system's postgres user.
as_server=()
if [ "$(id -u)" -eq 0 ]; then as_server=(runuser -u postgres --); fi
# Only this server is talked to, whatever the caller's PG* variables say.
unset PGHOST PGHOSTADDR PGPORT PGUSER PGDATABASE PGPASSWORD PGSERVICE PGSSLMODE
owner=$(id -un)
[ ${#as_server[@]} -eq 0 ] || owner=postgres
if [ ! -e "$dir" ]; then
    mkdir -m 700 "$dir"
    chown "$owner": "$dir"
fi
# A folder under /tmp that someone else made could be theirs to read or to swap.
if [ -L "$dir" ] || [ "$(stat -c %U "$dir")" != "$owner" ]; then
    echo "try-database.sh: $dir is not $owner's own folder; set ZR58_TRY_DATABASE_DIR" >&2
    exit 1
fi
if [ ! -e "$dir/data/PG_VERSION" ]; then
    (cd "$dir" && "${as_server[@]}" "$bin/initdb" -D "$dir/data" -U zr58 -A trust -E UTF8 \
        --locale=C.UTF-8 >"$dir/initdb.log") || { cat "$dir/initdb.log" >&2; exit 1; }
fi
started=
if ! (cd "$dir" && "${as_server[@]}" "$bin/pg_ctl" status -D "$dir/data" >/dev/null); then
    (cd "$dir" && "${as_server[@]}" "$bin/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -w \
        -t 120 -o "-k $dir -c listen_addresses=''" >/dev/null) || { cat "$dir/server.log" >&2; exit 1; }
    started=1
fi
stop_server() {
    [ -z "$started" ] || (cd "$dir" && "${as_server[@]}" "$bin/pg_ctl" stop -D "$dir/data" -m fast \
        -w -t 120 >/dev/null) || true
}
trap stop_server EXIT
sql() { "$bin/psql" -X -q -At -v ON_ERROR_STOP=1 -h "$dir" -U zr58 "$@"; }
if [ -z "$(sql -d postgres -c "SELECT 1 FROM pg_database WHERE datname = 'zr58'")" ]; then
    sql -d postgres -c "CREATE DATABASE zr58"
fi
"$root/build/bin/zr58ctl" history init-db "postgresql://zr58@/zr58?host=$dir"
# The tool works as a bench does: a role that may read and add, never change or remove.
if [ -z "$(sql -d zr58 -c "SELECT 1 FROM pg_roles WHERE rolname = 'bench'")" ]; then
    sql -d zr58 -f "$root/docs/bench-role.sql" >/dev/null
    sql -d zr58 -c "CREATE ROLE bench LOGIN IN ROLE zr58_bench"
fi
url="postgresql://bench@/zr58?host=$dir"
echo "The history is on the server: ZR58_HISTORY_URL='$url' $root/build/bin/zr58ctl history" >&2
# The window keeps the history where ZR58_HISTORY_URL says unless its preferences name a
# place: the try has preferences of its own (a history folder chosen in the user's would
# win), and its own queue for what waits while the server is stopped.
mkdir -p "$dir/config" "$dir/queue"
XDG_CONFIG_HOME="$dir/config" ZR58_QUEUE_DIR="$dir/queue" ZR58_HISTORY_URL="$url" \
    "$root/scripts/run.sh" "$@"

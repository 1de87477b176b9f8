#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server for the tests labelled pg and exports
# its ODBC connection string in YALD_PG_CONNSTR.  The server lives in a fresh
# temporary folder, listens on a free loopback port and a socket in that
# folder, takes a random password, and is stopped and removed when the shell
# that sourced this file exits.
#
#   source scripts/pg_test_server.sh          # from another script (scripts/test.sh)
#   scripts/pg_test_server.sh CMD [ARGS...]   # runs one command with the server
#
# The ODBC drivers are read from the project's own odbcinst.ini in that
# folder (ODBCSYSINI): the system's drivers, and PostgreSQL's once more
# under the name GREENPLUM, the driver name by which the in-database
# gateway knows a database that runs thread programs.  YALD_GP_CONNSTR is
# the same connection through that name.
#
# Without a PostgreSQL installation it says so and leaves YALD_PG_CONNSTR
# unset; the PostgreSQL tests then skip.

yald_pg_stop() {
  if [ -n "${YALD_PG_DIR:-}" ] && [ -d "$YALD_PG_DIR" ]; then
    if [ -f "$YALD_PG_DIR/data/postmaster.pid" ]; then
      yald_pg_as "$YALD_PG_BIN/pg_ctl" -D "$YALD_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$YALD_PG_DIR"
  fi
  unset YALD_PG_DIR YALD_PG_CONNSTR YALD_GP_CONNSTR ODBCSYSINI
}

# Runs a server program as an ordinary user: PostgreSQL refuses to run as root.
yald_pg_as() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$YALD_PG_USER" -- "$@"
  else
    "$@"
  fi
}

yald_pg_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# The project's odbcinst.ini: the drivers the system registers, then
# PostgreSQL's driver as GREENPLUM.
yald_pg_odbcinst() {
  local sysini driver
  sysini="$(odbcinst -j 2>/dev/null | sed -n 's/^DRIVERS\.*: //p')"
  driver="$(odbcinst -q -d -n 'PostgreSQL Unicode' 2>/dev/null | sed -n 's/^Driver=//p' | head -n 1)"
  if [ -z "$driver" ]; then
    echo "pg_test_server: the driver library of \"PostgreSQL Unicode\" is not known" >&2
    return 1
  fi
  { [ -n "$sysini" ] && [ -r "$sysini" ] && cat "$sysini"; echo; echo "[GREENPLUM]";
    echo "Description=PostgreSQL ODBC driver for in-database runs"; echo "Driver=$driver"; } \
    > "$YALD_PG_DIR/odbcinst.ini"
  export ODBCSYSINI="$YALD_PG_DIR"
}

yald_pg_start() {
  YALD_PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$YALD_PG_BIN" ] || [ ! -x "$YALD_PG_BIN/initdb" ]; then
    echo "pg_test_server: no PostgreSQL server installed; the PostgreSQL tests will skip" >&2
    return 0
  fi
  if ! odbcinst -q -d 2>/dev/null | grep -qx '\[PostgreSQL Unicode\]'; then
    echo "pg_test_server: the ODBC driver \"PostgreSQL Unicode\" is not registered; the PostgreSQL tests will skip" >&2
    return 0
  fi
  YALD_PG_USER=${YALD_PG_USER:-postgres}
  YALD_PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/yald-pg.XXXXXX")
  chmod 700 "$YALD_PG_DIR"
  [ "$(id -u)" -eq 0 ] && chown "$YALD_PG_USER" "$YALD_PG_DIR"
  local pw
  pw=$(python3 -c 'import secrets; print(secrets.token_hex(16))')
  printf '%s\n' "$pw" > "$YALD_PG_DIR/pw"
  [ "$(id -u)" -eq 0 ] && chown "$YALD_PG_USER" "$YALD_PG_DIR/pw"
  chmod 600 "$YALD_PG_DIR/pw"
  if ! yald_pg_as "$YALD_PG_BIN/initdb" -D "$YALD_PG_DIR/data" -U yald --pwfile="$YALD_PG_DIR/pw" \
       -A scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync >"$YALD_PG_DIR/initdb.log" 2>&1; then
    echo "pg_test_server: initdb failed:" >&2
    cat "$YALD_PG_DIR/initdb.log" >&2
    yald_pg_stop
    return 1
  fi
  rm -f "$YALD_PG_DIR/pw"
  local port started=0 try
  for try in 1 2 3 4 5; do
    port=$(yald_pg_free_port)
    if yald_pg_as "$YALD_PG_BIN/pg_ctl" -D "$YALD_PG_DIR/data" -l "$YALD_PG_DIR/server.log" -w -t 30 \
         -o "-p $port -k $YALD_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
         start >/dev/null 2>&1; then
      started=1
      break
    fi
  done
  if [ "$started" -ne 1 ]; then
    echo "pg_test_server: the server did not start:" >&2
    cat "$YALD_PG_DIR/server.log" >&2
    yald_pg_stop
    return 1
  fi
  if ! PGPASSWORD=$pw "$YALD_PG_BIN/createdb" -h 127.0.0.1 -p "$port" -U yald yald_test; then
    echo "pg_test_server: createdb failed" >&2
    yald_pg_stop
    return 1
  fi
  yald_pg_odbcinst || { yald_pg_stop; return 1; }
  export YALD_PG_CONNSTR="DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=yald_test;Uid=yald;Pwd=$pw;"
  export YALD_GP_CONNSTR="DRIVER=GREENPLUM;Server=127.0.0.1;Port=$port;Database=yald_test;Uid=yald;Pwd=$pw;"
  echo "pg_test_server: PostgreSQL on 127.0.0.1:$port (data in $YALD_PG_DIR)" >&2
}

if [ "${BASH_SOURCE[0]}" != "$0" ]; then
  # Sourced: the server goes away with the calling shell.
  trap yald_pg_stop EXIT
  yald_pg_start
else
  set -euo pipefail
  trap yald_pg_stop EXIT
  yald_pg_start
  if [ $# -gt 0 ]; then
    "$@"
  fi
fi

"""The PostgreSQL server of the tests, as scripts/pg_test_server.sh names it
in YALD_PG_CONNSTR (an ODBC connection string), for the scripts here that
run programs on it and look at it through psql."""
import os
import re


def pg_server():
    """The connection string, its fields and an environment for psql with
    them; None when no server is named (the caller skips)."""
    connstr = os.environ.get("YALD_PG_CONNSTR")
    if not connstr:
        print("skipped: YALD_PG_CONNSTR names no PostgreSQL server")
        return None
    fields = dict(re.findall(r"([A-Za-z]+)=(\{[^}]*\}|[^;]*)", connstr))
    env = dict(os.environ, PGHOST=fields["Server"], PGPORT=fields["Port"], PGUSER=fields["Uid"],
               PGPASSWORD=fields["Pwd"])
    return connstr, fields, env

#!/usr/bin/env python3
"""Programs whose own SQL changes a table while SET BY reads it from
PostgreSQL, through the connection's libpq session (whose read holds a lock
on the table while it makes the rows): the program's statement runs in the
middle of the read (a statement that waits for that lock would otherwise
wait for good, the read waiting for the program), the read gives every row
the table held when it began, and the database ends as the statement left
it.  A read that fails on the server part way ends the run with the
server's error and leaves the database as it found it: an output table it
would have replaced keeps its rows, and no table of the run is left.

  pg_reads_beside_statements.py YALD

Needs YALD_PG_CONNSTR (scripts/pg_test_server.sh), else skips.  Each run
may take two minutes at most: one that hangs is a failure.
"""
import os
import re
import subprocess
import sys
import tempfile

from pg_server import pg_server

SKIP = 77

# 100,000 rows: the read is still making rows when the statement runs.
SETUP = """
create table nums(id integer, g integer);
insert into nums select i, i % 7 from generate_series(1, 100000) i;
create table result(id integer, q integer);
insert into result values (1, 10), (2, 20), (3, 30);
create table more(id integer);
insert into more select i from generate_series(1, 100000) i;
create view failing as select id, 1 / (100000 - id) as q from more;
"""

COUNTER = """  dcl double n total;
  dcl int rc;
  retain n total;
  method init();
    n = 0;
    total = 0;
  end;
  method term();
    put n= total=;
  end;
"""


def by_group_program(statement):
    return ("data _null_;\n" + COUNTER + "  method run();\n    set nums;\n    by g;\n    n = n + 1;\n"
            "    total = total + id;\n    if n = 40000 then do;\n"
            f"      rc = sqlexec('{statement}');\n      put rc=;\n    end;\n  end;\nenddata;\n")


THREAD_PROGRAM = ("thread readrows / ;\n  method run();\n    set nums;\n    output;\n  end;\nendthread;\n"
                  "data _null_;\n  dcl thread readrows w;\n" + COUNTER +
                  "  method run();\n    set from w threads=2;\n    by g;\n    n = n + 1;\n"
                  "    total = total + id;\n    if n = 40000 then do;\n"
                  "      rc = sqlexec('drop table nums');\n      put rc=;\n    end;\n  end;\nenddata;\n")

FAILING_PROGRAM = "data result (overwrite=yes);\n  method run();\n    set failing;\n  end;\nenddata;\n"

TABLES = "select tablename from pg_tables where schemaname = 'public' order by 1;"
ALL_ROWS = "n=100000 total=5000050000\n"

# name, program, exit status, standard output, what the error says, check query, its rows
CASES = [
    ("drop", by_group_program("drop table nums"), 0, "rc=0\n" + ALL_ROWS, None, TABLES, "more\nresult\n"),
    ("alter", by_group_program("alter table nums add column extra integer"), 0, "rc=0\n" + ALL_ROWS, None,
     "select count(*) from information_schema.columns where table_name = 'nums';", "3\n"),
    ("truncate", by_group_program("truncate nums"), 0, "rc=0\n" + ALL_ROWS, None,
     "select count(*) from nums;", "0\n"),
    ("insert", by_group_program("insert into nums select i, 0 from generate_series(1, 5) i"), 0,
     "rc=0\n" + ALL_ROWS, None, "select count(*) from nums;", "100005\n"),
    ("thread set", THREAD_PROGRAM, 0, "rc=0\n" + ALL_ROWS, None, TABLES, "more\nresult\n"),
    ("failure part way", FAILING_PROGRAM, 1, "", "division by zero", TABLES + " select * from result order by id;",
     "more\nnums\nresult\n1|10\n2|20\n3|30\n"),
]


def psql(env, db, sql):
    run = subprocess.run(["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-d", db], input=sql.encode(),
                         capture_output=True, env=env, timeout=120)
    if run.returncode != 0:
        raise RuntimeError("psql failed: " + run.stderr.decode(errors="replace"))
    return run.stdout.decode()


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    yald = os.path.abspath(sys.argv[1])
    server = pg_server()
    if server is None:
        return SKIP
    connstr, fields, env = server
    admin = fields["Database"]
    failures = []
    with tempfile.TemporaryDirectory(prefix="yald-pg-reads-") as work:
        for name, program, status, out, err, check, rows in CASES:
            db = f"yh_reads_{os.getpid()}_{len(failures)}_{name.replace(' ', '_')}"
            path = os.path.join(work, "reads.yald")
            with open(path, "w") as f:
                f.write(program)
            psql(env, admin, f'DROP DATABASE IF EXISTS "{db}"; CREATE DATABASE "{db}";')
            try:
                psql(env, db, SETUP)
                on = re.sub(r"Database=[^;]*", "Database=" + db, connstr)
                try:
                    run = subprocess.run([yald, path, "--db", on], cwd=work, capture_output=True, timeout=120)
                except subprocess.TimeoutExpired:
                    failures.append(f"{name}: the run did not end")
                    continue
                stderr = run.stderr.decode(errors="replace")
                got = psql(env, db, check)
                if run.returncode != status or run.stdout.decode() != out or (err and err not in stderr) \
                        or (not err and stderr) or got != rows:
                    failures.append(f"{name}: exit {run.returncode} (want {status})\nstdout:\n{run.stdout.decode()}"
                                    f"want:\n{out}stderr:\n{stderr}database:\n{got}want:\n{rows}")
            finally:
                psql(env, admin, f'DROP DATABASE IF EXISTS "{db}" WITH (FORCE);')
    print(f"{len(CASES)} cases: {len(failures)} failed")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

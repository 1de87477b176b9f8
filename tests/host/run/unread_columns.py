#!/usr/bin/env python3
"""The columns a SET or MERGE reads from its table.

Once a program is checked, the query of each input selects only the
columns the program can observe; every other column is a typed null in
its place.  A program with a whole-record use (PUT _ALL_, an output that
keeps every variable, a package object, a thread program) reads every
column.  The reader's query is shown by the SQL logger; on SQLite, and on
PostgreSQL when scripts/pg_test_server.sh names a server.

  unread_columns.py YALD
"""
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "command_line"))
from pg_server import pg_server  # noqa: E402

TABLE = "CREATE TABLE t (id INTEGER, k INTEGER, x DOUBLE PRECISION, s VARCHAR(12), d DECIMAL(8,2))"
ROWS = "INSERT INTO t VALUES (1, 2, 1.5, 'alpha', 10.25), (2, 1, 2.5, 'beta', 3.5)"
EVERY = ["id", "k", "x", "s", "d"]


def data(body, head=""):
    return f"{head}data _null_;\n{body}\nenddata;\n"


# (what, program, the columns of t the last query for data reads)
CASES = [
    ("a column printed", data("  method run();\n    set t;\n    put x=;\n  end;"), ["x"]),
    ("a BY key and a column summed", data(
        "  dcl double tot;\n  retain tot;\n  method run();\n    set t;\n    by k;\n"
        "    if first.k then tot = 0;\n    tot = tot + x;\n    if last.k then put k= tot=;\n  end;"), ["k", "x"]),
    ("a column named only in WHERE", data("  method run();\n    set t / where {d > 5};\n    put id=;\n  end;"),
     ["id", "d"]),
    ("a column only assigned", data("  method run();\n    set t;\n    s = 'q';\n  end;"), ["s"]),
    ("a column only in a method the run calls", data(
        "  method show();\n    put s=;\n  end;\n  method run();\n    set t;\n    show();\n  end;"), ["s"]),
    ("columns kept by the output table", "data o (overwrite=yes keep=(id d));\n  method run();\n    set t;\n  end;\nenddata;\n",
     ["id", "d"]),
    ("columns kept by the program", "data o (overwrite=yes);\n  keep k s;\n  method run();\n    set t;\n  end;\nenddata;\n",
     ["k", "s"]),
    ("no column observed: every row, no value", data(
        "  dcl bigint n;\n  retain n;\n  method run();\n    set t;\n    n = 1;\n  end;"), []),
    ("PUT _ALL_", data("  method run();\n    set t;\n    put _all_;\n  end;"), EVERY),
    ("an output that keeps every variable", "data o (overwrite=yes);\n  method run();\n    set t;\n  end;\nenddata;\n", EVERY),
    ("a package object", data(
        "  dcl package p o();\n  method run();\n    set t;\n    put x=;\n  end;",
        "yald_options nopersist;\npackage p;\n  method twice(double v) returns double;\n"
        "    return 2 * v;\n  end;\nendpackage;\n"), EVERY),
    ("a thread program", "thread copy / ;\n  method run();\n    set t;\n    output;\n  end;\nendthread;\n" + data(
        "  dcl thread copy w;\n  method run();\n    set from w;\n    put x=;\n  end;"), EVERY),
]

QUERY = re.compile(r"query for data: (.*) \[")


def columns_read(stderr):
    queries = [q for q in QUERY.findall(stderr) if ' FROM "t"' in q]
    if not queries:
        return None
    select = queries[-1].split(' FROM "t"')[0]
    return re.findall(r'"t"\."([^"]+)"', select)


def run(yald, work, db, program, backend):
    with open(os.path.join(work, "p.yald"), "w") as f:
        f.write(program)
    env = dict(os.environ, YALD_LOG="App.Nubrel.pelto.sql.any=3")
    if backend == "cc":
        env["YALD_CG_BACKEND"] = "cc"
    else:
        env.pop("YALD_CG_BACKEND", None)
    return subprocess.run([yald, "--db", db, "p.yald"], cwd=work, capture_output=True, text=True, timeout=300,
                          env=env)


def check(yald, work, db, where, failures):
    for backend in ("tcc", "cc"):
        for what, program, want in CASES:
            r = run(yald, work, db, program, backend)
            got = columns_read(r.stderr)
            errors = [line for line in r.stderr.splitlines() if ": error: " in line or "Sanitizer" in line]
            if errors or r.returncode != 0:
                failures.append(f"{where} {backend}, {what}: exit {r.returncode}\n{r.stderr}")
            elif got != want:
                failures.append(f"{where} {backend}, {what}: reads {got}, expected {want}\n{program}")


def main():
    yald = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="yald-unread-") as work:
        db = os.path.join(work, "t.db")
        con = sqlite3.connect(db)
        con.execute(TABLE)
        con.execute(ROWS)
        con.commit()
        con.close()
        check(yald, work, db, "SQLite", failures)
        server = pg_server()
        if server:
            connstr, fields, env = server
            name = f"yald_unread_{os.getpid()}"
            psql = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1"]
            subprocess.run(psql + ["-d", fields["Database"], "-c", f'CREATE DATABASE "{name}"'], env=env, check=True)
            try:
                subprocess.run(psql + ["-d", name, "-c", TABLE + "; " + ROWS], env=env, check=True)
                check(yald, work, re.sub(r"Database=[^;]*", "Database=" + name, connstr), "PostgreSQL", failures)
            finally:
                subprocess.run(psql + ["-d", fields["Database"], "-c", f'DROP DATABASE "{name}" WITH (FORCE)'],
                               env=env)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Ten SET BY statements read side by side on one PostgreSQL connection,
three of them (the date, time and timestamp keys) through the ODBC
driver's cursors, the others through the connection's libpq session: run
many times in parallel lanes, every run must print the rows a run on
SQLite prints, with exit status 0.  The driver keeps one transaction for
the cursors of a connection, and its statements are used from several
threads; a run that let one statement's commit fall between another's
test of the transaction and its SAVEPOINT failed with SQLSTATE 25P01.

  driver_cursors_side_by_side.py [--runs N] [--lanes P] YALD

Each lane runs the program N times one after another (default 6 runs in
12 lanes); needs YALD_PG_CONNSTR (scripts/pg_test_server.sh), else skips.
"""
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import threading

from pg_server import pg_server

SKIP = 77

# Table and key of each statement, in the order they are read.
KEYS = [("w1", "k1"), ("w2", "k2"), ("w4", "k4"), ("w8", "k8"), ("wd", "kd"), ("wdt", "kdt"), ("wtm", "ktm"),
        ("wts", "kts"), ("wc", "kc"), ("wv", "kv")]

PROGRAM = ("data _null_;\n  method run();\n"
           + "".join(f"    set {t}; by {k};\n    put {k}= first.{k}= last.{k}=;\n" for t, k in KEYS)
           + "  end;\nenddata;\n")

SETUP = """
create table w1(k1 smallint);
insert into w1 values (-128), (-128), (-127), (1), (1), (127);
create table w2(k2 smallint);
insert into w2 values (1), (1), (256), (257), (257), (513);
create table w4(k4 integer);
insert into w4 values (1), (1), (16777216), (16777217), (16777217), (33554433);
create table w8(k8 bigint);
insert into w8 values (1), (1), (4294967297), (4294967298), (4294967298), (9223372036854775807);
create table wd(kd double precision);
insert into wd values (1.0), (1.0), (1.0000000000000002), (2.0), (2.0), (2.0000000000000004);
create table wdt(kdt date);
insert into wdt values ('2024-01-01'), ('2024-01-01'), ('2024-01-02'), ('2024-02-02'), ('2024-02-02'), ('2025-02-02');
create table wtm(ktm time);
insert into wtm values ('10:00:00'), ('10:00:00'), ('10:00:00.5'), ('10:00:01.5'), ('10:00:01.5'), ('10:01:01.5');
create table wts(kts timestamp);
insert into wts values ('2024-01-01 10:00:00'), ('2024-01-01 10:00:00'), ('2024-01-01 10:00:00.000001'),
  ('2024-01-01 10:00:00.000002'), ('2024-01-01 10:00:00.000002'), ('2024-01-02 10:00:00.000002');
create table wc(kc char(4));
insert into wc values ('abca'), ('abca'), ('abcb'), ('bbcb'), ('bbcb'), ('bbcc');
create table wv(kv varchar(6));
insert into wv values ('ab'), ('ab'), ('abc'), ('abd'), ('abd'), ('bbd');
"""


def psql(env, db, sql):
    run = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", db], input=sql.encode(),
                         capture_output=True, env=env, timeout=120)
    if run.returncode != 0:
        raise RuntimeError("psql failed: " + run.stderr.decode(errors="replace"))


def run_host(yald, program, db, cwd):
    return subprocess.run([yald, program, "--db", db], cwd=cwd, capture_output=True, timeout=300)


def main():
    args = sys.argv[1:]
    runs, lanes = 6, 12
    while len(args) > 1 and args[0] in ("--runs", "--lanes"):
        if args[0] == "--runs":
            runs = int(args[1])
        else:
            lanes = int(args[1])
        args = args[2:]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    yald = os.path.abspath(args[0])
    server = pg_server()
    if server is None:
        return SKIP
    connstr, fields, env = server
    admin, db = fields["Database"], f"yh_cursors_{os.getpid()}"
    with tempfile.TemporaryDirectory(prefix="yald-cursors-") as work:
        program = os.path.join(work, "cursors.yald")
        with open(program, "w") as f:
            f.write(PROGRAM)
        lite = os.path.join(work, "tables.db")
        con = sqlite3.connect(lite)
        con.executescript(SETUP)
        con.commit()
        con.close()
        first = run_host(yald, program, lite, work)
        if first.returncode != 0:
            print("the run on SQLite failed:\n" + first.stderr.decode(errors="replace"))
            return 1
        want = first.stdout
        psql(env, admin, f'DROP DATABASE IF EXISTS "{db}"; CREATE DATABASE "{db}";')
        failures = []
        try:
            psql(env, db, SETUP)
            on = re.sub(r"Database=[^;]*", "Database=" + db, connstr)

            def lane(n):
                for i in range(runs):
                    run = run_host(yald, program, on, work)
                    if run.returncode != 0 or run.stdout != want:
                        failures.append(f"lane {n} run {i + 1}: exit {run.returncode}\n"
                                        + run.stderr.decode(errors="replace"))

            threads = [threading.Thread(target=lane, args=(n + 1,)) for n in range(lanes)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
        finally:
            psql(env, admin, f'DROP DATABASE IF EXISTS "{db}" WITH (FORCE);')
    print(f"{runs * lanes} runs in {lanes} lanes: {len(failures)} failed")
    for f in failures[:5]:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

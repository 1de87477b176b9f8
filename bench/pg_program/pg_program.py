#!/usr/bin/env python3
"""Whole-process benchmark of programs on PostgreSQL, beside psql doing the
same work on the same server, in one run.

  1. SET of one table of ROWS rows and 5 columns, computing one column and
     writing every row to an output table, against psql's
     CREATE TABLE ... AS SELECT (which never leaves the server) and against
     a pipe of psql \\copy ... TO STDOUT into psql \\copy ... FROM STDIN
     (the same rows leaving the server and coming back).
  2. A BY-group total: SET BY the group column, one output row a group,
     against psql's CREATE TABLE ... AS SELECT ... GROUP BY and against
     psql \\copy (SELECT ... ORDER BY) TO STDOUT of the rows it reads.

The server is the one YALD_PG_CONNSTR names (an ODBC connection string as
scripts/pg_test_server.sh exports it); run it as
  scripts/pg_test_server.sh bench/pg_program/pg_program.py [--rows N]
Times are wall-clock seconds, the median of REPEAT runs taken in turn with
the peers' (so that a loaded machine weighs on every side alike); memory is
the peak resident size of the yald process.  The aims are the ratios the
project sets for each case.

usage: pg_program.py [--yald PATH] [--rows N] [--repeat N]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAMS = {
    "copy": """data result (overwrite=yes);
  method run();
    set t;
    y = a * b + c;
  end;
enddata;
""",
    "groups": """data result (overwrite=yes);
  dcl double tot;
  dcl bigint n;
  retain tot n;
  keep g tot n;
  method run();
    set t;
    by g;
    if first.g then do; tot = 0; n = 0; end;
    tot = tot + a * b;
    n = n + 1;
    if last.g then output;
  end;
enddata;
""",
}

SQL = {
    "copy": "CREATE TABLE result AS SELECT id, g, a, b, c, a * b + c AS y FROM t;",
    "groups": "CREATE TABLE result AS SELECT g, sum(a * b) AS tot, count(*) AS n FROM t GROUP BY g;",
}

TIME = shutil.which("time") or "/usr/bin/time"


class Server:
    def __init__(self, connstr):
        f = dict(re.findall(r"([A-Za-z]+)=(\{[^}]*\}|[^;]*)", connstr))
        self.connstr = connstr
        self.db = f["Database"]
        self.env = dict(os.environ, PGHOST=f["Server"], PGPORT=f["Port"], PGUSER=f["Uid"], PGPASSWORD=f["Pwd"])

    def psql(self, sql, *extra):
        r = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", self.db, *extra], input=sql.encode(),
                           capture_output=True, env=self.env)
        if r.returncode:
            raise RuntimeError(r.stderr.decode())
        return r.stdout.decode()


def measured(cmd, env, stdin=None, shell=False):
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        full = cmd if shell else [TIME, "-f", "%M", "-o", peak.name, *cmd]
        r = subprocess.run(full, input=stdin.encode() if stdin else None, capture_output=True, env=env, shell=shell)
        elapsed = time.perf_counter() - start
        text = peak.read().strip().splitlines()
        kb = int(text[-1]) if text and text[-1].isdigit() else 0
        return elapsed, kb, r.returncode, r.stderr.decode(errors="replace")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--yald", default=os.path.join(here, "..", "..", "build-rel", "bin", "yald"))
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--repeat", type=int, default=5)
    a = ap.parse_args()
    connstr = os.environ.get("YALD_PG_CONNSTR")
    if not connstr:
        print("YALD_PG_CONNSTR names no server: run under scripts/pg_test_server.sh")
        return 2
    srv = Server(connstr)
    srv.psql("DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS result; DROP TABLE IF EXISTS result2;"
             "CREATE TABLE t(id INTEGER, g INTEGER, a DOUBLE PRECISION, b DOUBLE PRECISION, c INTEGER, s VARCHAR(12));"
             f"INSERT INTO t SELECT i, i % 1000, random(), random() * 100, i % 97, 'name' || lpad(i::text, 7, '0') "
             f"FROM generate_series(0, {a.rows - 1}) i; ANALYZE t;")
    work = tempfile.mkdtemp(prefix="yald-bench-pg-")
    pipe = (f"psql -X -q -d {srv.db} -c '\\copy (SELECT id, g, a, b, c, a * b + c AS y "
            f"FROM t) TO STDOUT' | psql -X -q -d {srv.db} -c '\\copy result2 FROM STDIN'")
    # The rows the group total reads, in its order, leaving the server.
    copy_out = f"psql -X -q -d {srv.db} -c '\\copy (SELECT * FROM t ORDER BY g) TO STDOUT' > /dev/null"
    print(f"rows: {a.rows}; yald: {os.path.abspath(a.yald)}; median of {a.repeat} alternating runs")
    print(f"{'case':28} {'yald s':>8} {'peer s':>8} {'ratio':>6} {'aim':>5} {'yald MB':>8}")
    failed = False
    for key in ("copy", "groups"):
        prog = os.path.join(work, key + ".yald")
        with open(prog, "w") as f:
            f.write(PROGRAMS[key])
        runs = {"yald": [], "psql": [], "pipe": []}
        peak = 0
        for _ in range(a.repeat):
            srv.psql("DROP TABLE IF EXISTS result;")
            secs, kb, rc, err = measured([os.path.abspath(a.yald), "--db", connstr, prog], srv.env)
            if rc:
                print(f"{key}: yald failed (exit {rc}):\n{err}")
                failed = True
                break
            yrows = srv.psql("SELECT count(*) FROM result;", "-At").strip()
            runs["yald"].append(secs)
            peak = max(peak, kb)
            srv.psql("DROP TABLE IF EXISTS result;")
            secs, kb, rc, err = measured(["psql", "-X", "-q", "-d", srv.db, "-c", SQL[key]], srv.env)
            prows = srv.psql("SELECT count(*) FROM result;", "-At").strip()
            if yrows != prows:
                print(f"{key}: yald wrote {yrows} rows, psql {prows}")
                failed = True
            runs["psql"].append(secs)
            if key == "copy":
                srv.psql("DROP TABLE IF EXISTS result2; CREATE TABLE result2 (id INTEGER, g INTEGER, "
                         "a DOUBLE PRECISION, b DOUBLE PRECISION, c INTEGER, y DOUBLE PRECISION);")
            start = time.perf_counter()
            subprocess.run(pipe if key == "copy" else copy_out, shell=True, env=srv.env, check=True)
            runs["pipe"].append(time.perf_counter() - start)
        if not runs["yald"]:
            continue
        ys = statistics.median(runs["yald"])
        peers = [("CREATE TABLE AS", runs["psql"], 3.0 if key == "copy" else None),
                 ("copy pipe" if key == "copy" else "copy out", runs["pipe"], 1.5)]
        for name, times, aim in peers:
            ps = statistics.median(times)
            label = key + " vs " + name
            aim_text = f"{aim:5.1f}" if aim else f"{'-':>5}"
            print(f"{label:28} {ys:8.2f} {ps:8.2f} {ys / ps:6.2f} {aim_text} {peak / 1024:8.1f}")
    srv.psql("DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS result; DROP TABLE IF EXISTS result2;")
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Whole-process benchmark of programs that read tables with SET, beside
sqlite3 doing the same work on the same file, in one run.

  1. SET of one table of ROWS rows and 5 columns, computing one column and
     writing every row to an output table, against sqlite3's
     CREATE TABLE ... AS SELECT with the same computed column.
  2. SET BY over two tables of ROWS rows each, writing the interleaved rows
     to an output table, against sqlite3's
     CREATE TABLE ... AS SELECT ... UNION ALL ... ORDER BY.
  3. (reading alone) SET of the first table into _NULL_ summing the
     computed column, against sqlite3's SELECT sum(...); and the same with
     SET BY of both tables against the sum over the UNION ALL ... ORDER BY.

Each side runs as its own process on a fresh copy of the same database
file, compile included for yald; the times are wall-clock seconds (best of
REPEAT runs) and the memory is the process's peak resident size.  The
output tables of both sides are checked to hold the same number of rows.

usage: set_program.py [--yald PATH] [--sqlite3 PATH] [--rows N] [--repeat N]
                      [--work DIR]
"""
import argparse
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

PROGRAMS = {
    "set": """data result;
  method run();
    set t;
    y = a * b + c;
  end;
enddata;
""",
    "set_by": """data result;
  method run();
    set t u;
    by id;
  end;
enddata;
""",
    "read_by": """data _null_;
  dcl double tot;
  retain tot;
  method run();
    set t u;
    by id;
    tot = tot + (a * b + c);
  end;
enddata;
""",
    "read": """data _null_;
  dcl double tot;
  retain tot;
  method run();
    set t;
    tot = tot + (a * b + c);
  end;
enddata;
""",
}

SQL = {
    "set": "CREATE TABLE result AS SELECT id, a, b, c, s, a * b + c AS y FROM t;",
    "set_by": "CREATE TABLE result AS SELECT * FROM (SELECT id, a, b, c, s FROM t "
              "UNION ALL SELECT id, a, b, c, s FROM u) ORDER BY id;",
    "read": "SELECT sum(a * b + c) FROM t;",
    "read_by": "SELECT sum(a * b + c) FROM (SELECT id, a, b, c, s FROM t "
               "UNION ALL SELECT id, a, b, c, s FROM u ORDER BY id);",
}

CASES = [
    ("set", "SET of one table into an output table", "CREATE TABLE AS SELECT"),
    ("set_by", "SET BY of two tables into an output table", "UNION ALL ... ORDER BY into a table"),
    ("read", "SET of one table, reading alone (_NULL_)", "SELECT sum(...)"),
    ("read_by", "SET BY of two tables, reading alone", "SELECT sum(...) of UNION ALL ... ORDER BY"),
]


def make_data(path, rows):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE t(id INTEGER, a DOUBLE PRECISION, b DOUBLE PRECISION, c INTEGER, s VARCHAR(12))")
    con.execute("CREATE TABLE u(id INTEGER, a DOUBLE PRECISION, b DOUBLE PRECISION, c INTEGER, s VARCHAR(12))")
    r = random.Random(1)
    con.executemany("INSERT INTO t VALUES (?,?,?,?,?)",
                    ((2 * i, r.random(), r.random() * 100, i % 97, "name%07d" % i) for i in range(rows)))
    con.executemany("INSERT INTO u VALUES (?,?,?,?,?)",
                    ((2 * i + 1, r.random(), r.random() * 100, i % 89, "other%06d" % i) for i in range(rows)))
    con.commit()
    con.close()


TIME = shutil.which("time") or "/usr/bin/time"


def measured(cmd, cwd, stdin=None):
    """Runs cmd as a fresh process and returns (seconds, peak KB, rc, out, err).
    The peak comes from GNU time, whose small child starts the measured
    program (a child of this Python process would start with its size)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        proc = subprocess.Popen([TIME, "-f", "%M", "-o", peak.name, *cmd], cwd=cwd,
                                stdin=subprocess.PIPE if stdin else subprocess.DEVNULL, stdout=out, stderr=err)
        if stdin:
            proc.stdin.write(stdin.encode())
            proc.stdin.close()
        rc = proc.wait()
        elapsed = time.perf_counter() - start
        text = peak.read().strip().splitlines()
        kb = int(text[-1]) if text and text[-1].isdigit() else 0
        out.seek(0)
        err.seek(0)
        return elapsed, kb, rc, out.read().decode(errors="replace"), err.read().decode(errors="replace")


def count_rows(db):
    con = sqlite3.connect(db)
    try:
        return con.execute("SELECT count(*) FROM result").fetchone()[0]
    except sqlite3.Error:
        return None
    finally:
        con.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--yald", default=os.path.join(here, "..", "..", "build-rel", "bin", "yald"))
    ap.add_argument("--sqlite3", default=shutil.which("sqlite3") or "sqlite3")
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    args.yald = os.path.abspath(args.yald)

    work = args.work or tempfile.mkdtemp(prefix="yald-bench-set-")
    base = os.path.join(work, "base.db")
    if not os.path.exists(base):
        make_data(base, args.rows)
    print(f"rows per table: {args.rows}; yald: {args.yald}; best of {args.repeat}")
    print(f"{'case':44} {'yald s':>8} {'sqlite3 s':>9} {'ratio':>6} {'yald MB':>8} {'sqlite MB':>9} {'ratio':>6}")
    failed = False
    for key, what, reference in CASES:
        best = {}
        for side in ("yald", "sqlite3"):
            for _ in range(args.repeat):
                db = os.path.join(work, f"{key}_{side}.db")
                shutil.copyfile(base, db)
                if side == "yald":
                    prog = os.path.join(work, f"{key}.yald")
                    with open(prog, "w") as f:
                        f.write(PROGRAMS[key])
                    res = measured([args.yald, "--db", db, prog], work)
                else:
                    res = measured([args.sqlite3, db], work, SQL[key])
                secs, kb, rc, out, err = res
                if rc != 0:
                    print(f"{what}: {side} failed (exit {rc}):\n{err.strip()}")
                    failed = True
                    break
                rows = count_rows(db) if not key.startswith("read") else None
                prev = best.get(side)
                if prev is None or secs < prev[0]:
                    best[side] = (secs, kb, rows)
                os.remove(db)
        if len(best) != 2:
            continue
        (ys, ykb, yrows), (ss, skb, srows) = best["yald"], best["sqlite3"]
        if yrows != srows:
            print(f"{what}: the output tables differ: {yrows} rows against {srows}")
            failed = True
        print(f"{what:44} {ys:8.2f} {ss:9.2f} {ys / ss:6.2f} {ykb / 1024:8.1f} {skb / 1024:9.1f} {(ykb / skb if skb else 0):6.2f}"
              f"   (against {reference})")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

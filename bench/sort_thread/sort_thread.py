#!/usr/bin/env python3
"""Whole-process benchmark of a thread set read with BY, beside sqlite3
sorting the same rows, in one run.

  1. A thread program run on 4 threads reads a table of ROWS rows (SET,
     the rows shared out among the threads) and writes each row; the parent
     reads the thread set with BY k1 k2 -- the sort thread sorts every row
     of the 4 threads and marks the BY groups -- and writes the rows to an
     output table, against sqlite3's CREATE TABLE ... AS SELECT ... ORDER BY.
  2. The same, the parent reading alone (_NULL_, summing a column and
     counting FIRST.k1), against sqlite3's sum over the ORDER BY.

Each side runs as its own process on a fresh copy of the same database
file, compile included for yald; the times are wall-clock seconds (best of
REPEAT runs) and the memory is the process's peak resident size.  The
output tables of both sides are checked to hold the same number of rows.

usage: sort_thread.py [--yald PATH] [--sqlite3 PATH] [--rows N] [--repeat N]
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

THREAD = """thread rows / ;
  method run();
    set t;
    output;
  end;
endthread;
"""

PROGRAMS = {
    "sort": THREAD + """data result;
  dcl thread rows w;
  method run();
    set from w threads=4;
    by k1 k2;
  end;
enddata;
""",
    "read": THREAD + """data _null_;
  dcl thread rows w;
  dcl double tot groups;
  retain tot groups;
  method run();
    set from w threads=4;
    by k1 k2;
    tot = tot + a;
    if first.k1 then groups = groups + 1;
  end;
enddata;
""",
}

SQL = {
    "sort": "CREATE TABLE result AS SELECT k1, k2, a, s FROM t ORDER BY k1, k2;",
    "read": "SELECT sum(a), count(DISTINCT k1) FROM (SELECT k1, k2, a, s FROM t ORDER BY k1, k2);",
}

CASES = [
    ("sort", "thread set of 4 threads, BY k1 k2, into a table", "CREATE TABLE AS SELECT ... ORDER BY"),
    ("read", "thread set of 4 threads, BY k1 k2, reading alone", "SELECT sum(...) over ORDER BY"),
]


def make_data(path, rows):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE t(k1 INTEGER, k2 DOUBLE PRECISION, a DOUBLE PRECISION, s VARCHAR(12))")
    r = random.Random(1)
    con.executemany("INSERT INTO t VALUES (?,?,?,?)",
                    ((r.randrange(1000), r.random(), r.random() * 100, "name%07d" % i) for i in range(rows)))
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

    work = args.work or tempfile.mkdtemp(prefix="yald-bench-sort-")
    base = os.path.join(work, "base.db")
    if not os.path.exists(base):
        make_data(base, args.rows)
    print(f"rows: {args.rows}; yald: {args.yald}; best of {args.repeat}")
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

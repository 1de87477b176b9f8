#!/usr/bin/env python3
"""Whole-process benchmark of a program that writes an output table, beside
sqlite3 making the same table, in one run.

The program computes ROWS rows of 5 columns in a DO loop and writes each
to an output table through OUTPUT; sqlite3 makes the same table with
CREATE TABLE ... AS over a recursive SELECT.  Each side runs as its own
process on a fresh database file (compile included for yald); the times
are wall-clock seconds (best of REPEAT runs) and the memory is the
process's peak resident size.  Both tables are checked to hold the same
rows.

usage: output_program.py [--yald PATH] [--sqlite3 PATH] [--rows N] [--repeat N]
"""
import argparse
import os
import sqlite3
import subprocess
import sys
import tempfile
import time

PROGRAM = """data big;
  dcl bigint id;
  dcl double a;
  dcl double b;
  dcl double c;
  dcl double y;
  method run();
    do id = 1 to {rows};
      a = id * 0.5; b = id + 1; c = 3; y = a * b + c;
      output;
    end;
  end;
enddata;
"""

SQL = ("CREATE TABLE big AS WITH RECURSIVE r(id) AS (SELECT 1 UNION ALL SELECT id + 1 FROM r "
       "WHERE id < {rows}) SELECT id, id * 0.5 AS a, id + 1.0 AS b, 3.0 AS c, "
       "(id * 0.5) * (id + 1.0) + 3.0 AS y FROM r;")


def timed(cmd, cwd):
    """Runs cmd under /usr/bin/time; returns (seconds, peak resident KB of
    that process alone)."""
    report = os.path.join(cwd, "time.txt")
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + cmd, cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    with open(report) as f:
        peak = int(f.read().split()[-1])
    return seconds, peak


def one(cmd, work, db):
    if os.path.exists(db):
        os.remove(db)
    return timed(cmd, work)


def summary(db):
    con = sqlite3.connect(db)
    try:
        return con.execute("SELECT COUNT(*), SUM(id), SUM(y) FROM big").fetchone()
    finally:
        con.close()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--yald", default=os.path.join(here, "..", "..", "build", "bin", "yald"))
    ap.add_argument("--sqlite3", default="sqlite3")
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="yald-bench-output-")
    prog = os.path.join(work, "big.yald")
    with open(prog, "w") as f:
        f.write(PROGRAM.format(rows=args.rows))
    ydb, sdb = os.path.join(work, "yald.db"), os.path.join(work, "sqlite3.db")
    ytimes, stimes = [], []
    for _ in range(args.repeat):
        ytimes.append(one([os.path.abspath(args.yald), "big.yald", "--db", ydb], work, ydb))
        stimes.append(one([args.sqlite3, sdb, SQL.format(rows=args.rows)], work, sdb))
    if summary(ydb) != summary(sdb):
        print(f"the tables differ: yald {summary(ydb)}, sqlite3 {summary(sdb)}")
        return 1
    y, s = min(t for t, _ in ytimes), min(t for t, _ in stimes)
    print(f"{args.rows} rows of 5 columns into an output table")
    print(f"  yald     {y:7.3f} s  (peak {max(m for _, m in ytimes) // 1024} MB, compile included)")
    print(f"  sqlite3  {s:7.3f} s  (peak {max(m for _, m in stimes) // 1024} MB)")
    print(f"  ratio    {y / s:7.2f}x  (aim 1.5x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

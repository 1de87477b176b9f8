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
import os
import random
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import process_bench  # noqa: E402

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

if __name__ == "__main__":
    sys.exit(process_bench.main(__doc__, PROGRAMS, SQL, CASES, make_data, 'rows', 'yald-bench-sort-'))

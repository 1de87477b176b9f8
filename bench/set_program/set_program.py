#!/usr/bin/env python3
"""Whole-process benchmark of programs that read tables with SET, beside
sqlite3 doing the same work on the same file, in one run.

  1. SET of one table of ROWS rows and 5 columns, computing one column and
     writing every row to an output table, against sqlite3's
     CREATE TABLE ... AS SELECT with the same computed column.
  2. SET BY over two tables of ROWS rows each, writing the interleaved rows
     to an output table, against sqlite3's
     CREATE TABLE ... AS SELECT ... UNION ALL ... ORDER BY.
  3. A BY-group total: SET BY the group column c, one output row a group,
     against sqlite3's CREATE TABLE ... AS SELECT ... GROUP BY.
  4. (reading alone) SET of the first table into _NULL_ summing the
     computed column, against sqlite3's SELECT sum(...); and the same with
     SET BY of both tables against the sum over the UNION ALL ... ORDER BY.

The cases with an aim print it beside their ratio.  Each side runs as its own process on a fresh copy of the same database
file, compile included for yald; the times are wall-clock seconds (best of
REPEAT runs) and the memory is the process's peak resident size.  The
output tables of both sides are checked to hold the same number of rows.

usage: set_program.py [--yald PATH] [--sqlite3 PATH] [--rows N] [--repeat N]
                      [--work DIR]
"""
import os
import random
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import process_bench  # noqa: E402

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
    "groups": """data result;
  dcl double tot;
  dcl bigint n;
  retain tot n;
  keep c tot n;
  method run();
    set t;
    by c;
    if first.c then do; tot = 0; n = 0; end;
    tot = tot + a * b;
    n = n + 1;
    if last.c then output;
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
    "groups": "CREATE TABLE result AS SELECT c, sum(a * b) AS tot, count(*) AS n FROM t GROUP BY c;",
    "read": "SELECT sum(a * b + c) FROM t;",
    "read_by": "SELECT sum(a * b + c) FROM (SELECT id, a, b, c, s FROM t "
               "UNION ALL SELECT id, a, b, c, s FROM u ORDER BY id);",
}

CASES = [
    ("set", "SET of one table into an output table", "CREATE TABLE AS SELECT", 1.3),
    ("set_by", "SET BY of two tables into an output table", "UNION ALL ... ORDER BY into a table", 1.2),
    ("groups", "SET BY c, one total a group, into a table", "CREATE TABLE AS SELECT ... GROUP BY", 1.5),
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


if __name__ == "__main__":
    sys.exit(process_bench.main(__doc__, PROGRAMS, SQL, CASES, make_data, 'rows per table', 'yald-bench-set-'))

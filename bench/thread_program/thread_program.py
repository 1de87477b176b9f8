#!/usr/bin/env python3
"""Whole-process benchmark of a CPU-bound thread program: ROWS rows of an
SQLite table, each row a few hundred arithmetic operations (a loop of 100
steps, three operations a step), read with SET FROM the thread program on
1, 2, 4 and 8 threads, beside the same work done by a data program on the
program's own thread, in one run.

Each program runs as its own process (compile included, timed by the
harness the whole-process benchmarks share); the times are wall-clock
seconds, best of REPEAT runs, beside each run's peak resident size; every run's printed total is
checked to be the single-threaded program's (to 1e-9, the rows arrive in
another order).

usage: thread_program.py [--yald PATH] [--rows N] [--repeat N] [--threads 1,2,4,8] [--work DIR]
"""
import argparse
import os
import sqlite3
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import process_bench  # noqa: E402

WORK = """    y = 0;
    do i = 1 to 100;
      y = y + (x * i) / (i + 1) - i * 0.5;
    end;
"""

PLAIN = """data _null_;
  dcl double y tot;
  dcl int i;
  retain tot;
  method run();
    set t;
%s    tot + y;
  end;
  method term();
    put tot=;
  end;
enddata;
""" % WORK

THREADED = """thread work / ;
  dcl double y;
  dcl int i;
  method run();
    set t;
%s    output _rowset_;
  end;
endthread;
data _null_;
  dcl thread work w;
  dcl double tot;
  retain tot;
  method run();
    set from w threads=%%d;
    tot + y;
  end;
  method term();
    put tot=;
  end;
enddata;
""" % WORK


def make_db(path, rows):
    con = sqlite3.connect(path)
    con.execute("create table t(x double)")
    con.executemany("insert into t values (?)", ((float(i % 1000),) for i in range(rows)))
    con.commit()
    con.close()


def run(yald, db, program, work):
    src = os.path.join(work, "p.yald")
    with open(src, "w") as f:
        f.write(program)
    took, kb, rc, out, err = process_bench.measured([yald, "--db", db, src], work)
    if rc != 0:
        sys.exit("yald failed: " + err)
    return took, kb, out.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--yald", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../build-rel/bin/yald"))
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--work")
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix="yald_thread_bench_")
    os.makedirs(work, exist_ok=True)
    db = os.path.join(work, "t.db")
    if os.path.exists(db):
        os.remove(db)
    make_db(db, a.rows)
    cases = [("program's own thread", PLAIN)] + [("THREADS=%s" % n, THREADED % int(n)) for n in a.threads.split(",")]
    best = {}
    peak = {}
    ref = None
    for _ in range(a.repeat):
        for name, program in cases:
            took, kb, printed = run(a.yald, db, program, work)
            peak[name] = max(peak.get(name, 0), kb)
            if ref is None:
                ref = printed
            # The rows arrive in another order: the sum may differ in its last digits.
            if abs(float(printed.split("=")[1]) - float(ref.split("=")[1])) > 1e-9 * abs(float(ref.split("=")[1])):
                sys.exit("%s printed %s, the program's own thread %s" % (name, printed, ref))
            best[name] = min(best.get(name, took), took)
    base = best["THREADS=1"] if "THREADS=1" in best else best[cases[0][0]]
    print("rows %d, best of %d, %s" % (a.rows, a.repeat, ref))
    for name, _ in cases:
        print("%-22s %7.2f s  %5.2fx THREADS=1  %6.1f MB" % (name, best[name], base / best[name], peak[name] / 1024))


if __name__ == "__main__":
    main()

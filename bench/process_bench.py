"""What the whole-process benchmarks share: each side of a case run as its
own process on a fresh copy of one database file, timed (wall clock, best
of REPEAT) with its peak resident size, and the output tables of both
sides compared by their row counts.

A benchmark script calls main() with its cases, programs, SQL texts and
data maker.
"""
import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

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


def main(doc, programs, sql, cases, make_data, label="rows per table", prefix="yald-bench-"):
    ap = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(sys.argv[0]))
    ap.add_argument("--yald", default=os.path.join(here, "..", "..", "build-rel", "bin", "yald"))
    ap.add_argument("--sqlite3", default=shutil.which("sqlite3") or "sqlite3")
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    args.yald = os.path.abspath(args.yald)

    work = args.work or tempfile.mkdtemp(prefix=prefix)
    base = os.path.join(work, "base.db")
    if not os.path.exists(base):
        make_data(base, args.rows)
    print(f"{label}: {args.rows}; yald: {args.yald}; best of {args.repeat}")
    print(f"{'case':44} {'yald s':>8} {'sqlite3 s':>9} {'ratio':>6} {'yald MB':>8} {'sqlite MB':>9} {'ratio':>6}")
    failed = False
    for case in cases:
        # (key, what, reference[, aim]): the aim is the ratio of times aimed at.
        key, what, reference = case[:3]
        aim = case[3] if len(case) > 3 else None
        best = {}
        for side in ("yald", "sqlite3"):
            for _ in range(args.repeat):
                db = os.path.join(work, f"{key}_{side}.db")
                shutil.copyfile(base, db)
                if side == "yald":
                    prog = os.path.join(work, f"{key}.yald")
                    with open(prog, "w") as f:
                        f.write(programs[key])
                    res = measured([args.yald, "--db", db, prog], work)
                else:
                    res = measured([args.sqlite3, db], work, sql[key])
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
              f"   (against {reference}{f'; aim {aim}x' if aim else ''})")
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


#!/usr/bin/env python3
"""Runs one program of this folder through the command-line host and
compares what it prints with the files beside it.

  NAME.yald       the program
  NAME.out        its expected standard output
  NAME.err        its expected messages (standard error); none expected
                  when the file is missing
  NAME.setup.sql  SQL run first on the fresh SQLite database the program
                  gets (optional)

The exit status must be non-zero exactly when NAME.err holds an error
line.  The program runs in a fresh temporary folder, under its own file
name, with --db naming that folder's database.  A program that needs what
the compiler cannot do yet (it says "... is not available") is skipped
unless its NAME.err expects that message.

usage: run_program.py YALD PROGRAM.yald
"""
import difflib
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

SKIP = 77
NOT_YET = "This compiler cannot yet do what the program asks:"
SANITIZERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def diff(what, expected, actual):
    lines = difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                 "expected " + what, "actual " + what)
    return "".join(l if l.endswith("\n") else l + "\n\\ no newline at end\n" for l in lines)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    yald, program = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    base = program[: -len(".yald")]
    name = os.path.basename(program)
    want_out = read(base + ".out")
    if want_out is None:
        print(f"{name}: {os.path.basename(base)}.out is missing")
        return 1
    want_err = read(base + ".err") or ""
    want_failure = any(": error: " in line for line in want_err.splitlines())
    setup = read(base + ".setup.sql")

    work = tempfile.mkdtemp(prefix="yald-program-")
    try:
        db = os.path.join(work, "tables.db")
        if setup is not None:
            con = sqlite3.connect(db)
            con.executescript(setup)
            con.commit()
            con.close()
        shutil.copy(program, os.path.join(work, name))
        run = subprocess.run([yald, name, "--db", db], cwd=work, capture_output=True, timeout=300)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    out = run.stdout.decode("utf-8", "backslashreplace")
    err = run.stderr.decode("utf-8", "backslashreplace")
    if run.returncode < 0:
        print(f"{name}: the host was killed by signal {-run.returncode}\n{err}")
        return 1
    if any(s in err for s in SANITIZERS):
        print(f"{name}: the sanitizer reported a fault\n{err}")
        return 1
    if NOT_YET in err and NOT_YET not in want_err:
        reason = next(l for l in err.splitlines() if NOT_YET in l)
        print(f"{name}: skipped until the compiler can run it: {reason}")
        return SKIP

    problems = []
    if out != want_out:
        problems.append(diff("standard output", want_out, out))
    if err != want_err:
        problems.append(diff("messages", want_err, err))
    if (run.returncode != 0) != want_failure:
        problems.append(f"exit status {run.returncode}, expected "
                        + ("non-zero" if want_failure else "0") + "\n")
    if problems:
        print(f"{name}: the host's output differs\n" + "".join(problems), end="")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

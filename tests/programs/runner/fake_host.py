#!/usr/bin/env python3
"""A stand-in for the command-line host that checks the program runner
itself: it reads its program (argv[1], as the runner passes it) as lines
"out: TEXT", "err: TEXT", "sql: STATEMENT", "exit: N", "args: " (prints
its arguments after the program and --db) and "env: NAME" (prints the
variable, or "unset") and does what they say; with
--db it also checks that the database the runner made holds the setup's
table."""
import os
import sqlite3
import sys

program, db = sys.argv[1], sys.argv[sys.argv.index("--db") + 1]
status = 0
for line in open(program, encoding="utf-8"):
    kind, _, text = line.rstrip("\n").partition(": ")
    if kind == "out":
        print(text)
    elif kind == "err":
        print(text, file=sys.stderr)
    elif kind == "sql":
        con = sqlite3.connect(db)
        con.execute(text)
        con.commit()
        con.close()
    elif kind == "exit":
        status = int(text)
    elif kind == "args":
        at = sys.argv.index("--db")
        print(" ".join(sys.argv[2:at] + sys.argv[at + 2:]))
    elif kind == "env":
        print(os.environ.get(text, "unset"))
    elif kind == "table":
        rows = sqlite3.connect(db).execute(f"select count(*) from {text}").fetchone()[0]
        print(f"{text} has {rows} rows")
sys.exit(status)

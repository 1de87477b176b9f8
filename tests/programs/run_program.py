#!/usr/bin/env python3
"""Runs one program of tests/programs (in the sub-folder of its concern, or
at the top) through the command-line host and compares what it prints with
the files beside it.

  NAME.yald       the program
  NAME.out        its expected standard output
  NAME.err        its expected messages (standard error); none expected
                  when the file is missing (NAME.pg.err instead on
                  PostgreSQL where the data source words a message itself)
  NAME.unordered.err
                  in place of NAME.err: the lines the messages may hold,
                  each any number of times, in any order; a line it does
                  not list is a difference (the debugger's replies and
                  events from the threads of a thread program interleave,
                  repeat or stay away as the threads run)
  NAME.args       more arguments for the host, blank-separated, e.g.
                  --ansi for the SQL null mode (optional)
  NAME.stdin      what the host reads on standard input (with --debug in
                  NAME.args: the debugger's commands); empty when missing
  NAME.setup.sql  SQL run first on the fresh SQLite database the program
                  gets (optional; NAME.pg.setup.sql instead on PostgreSQL
                  where the two databases spell a value differently)
  NAME.check.sql  SQL run on the database after the program (optional);
                  every row its queries return, columns joined by "|",
                  nulls empty, binary values as \\x and hex digits,
                  is compared with
  NAME.tables     the expected rows (NAME.pg.tables instead on PostgreSQL
                  where the two databases print a value differently)

The exit status must be non-zero exactly when NAME.err holds an error
line.  The program runs in a fresh temporary folder, under its own file
name, with --db naming that folder's database.  A program that needs what
the compiler cannot do yet (it says "... is not available") is skipped
unless its NAME.err expects that message.

With --pg the program runs against a fresh database made for it on the
PostgreSQL server named by YALD_PG_CONNSTR (an ODBC connection string, as
scripts/pg_test_server.sh exports it); setup and check SQL run there
through psql, and the database is dropped afterwards.  Without the
variable the case is skipped.  That database's name (which the catalog
of a message may be) reads <database> in what the host prints.

With --ansi the program runs with SQL null values (the host's --ansi)
and is compared with NAME.ansi.out and NAME.ansi.err instead; CTest
adds that run for every program that has a NAME.ansi.out.

With --cc the generated units are built by the system's C compiler
(YALD_CG_BACKEND=cc) instead of the embedded one; the expected files are
the same.

usage: run_program.py [--pg] [--cc] [--ansi] YALD PROGRAM.yald
"""
import difflib
import os
import re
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


def sqlite_value(v):
    if v is None:
        return ""
    if isinstance(v, bytes):
        return "\\x" + v.hex()
    if isinstance(v, float):
        text = repr(v)
        return text[:-2] if text.endswith(".0") else text
    return str(v)


def sqlite_check(db, sql):
    """Runs each statement of SQL on the SQLite file DB and returns its rows
    as text."""
    lines, pending = [], ""
    con = sqlite3.connect(db)
    try:
        for piece in sql.splitlines(True):
            pending += piece
            if sqlite3.complete_statement(pending):
                for row in con.execute(pending):
                    lines.append("|".join(sqlite_value(v) for v in row) + "\n")
                pending = ""
    finally:
        con.close()
    return "".join(lines)


class Postgres:
    """A database of its own on the test server, for one program."""

    def __init__(self, connstr, name):
        fields = dict(re.findall(r"([A-Za-z]+)=(\{[^}]*\}|[^;]*)", connstr))
        self.connstr = connstr
        self.env = dict(os.environ, PGHOST=fields["Server"], PGPORT=fields["Port"],
                        PGUSER=fields["Uid"], PGPASSWORD=fields["Pwd"])
        self.admin_db = fields["Database"]
        self.db = "yp_" + re.sub(r"[^a-z0-9_]", "_", name.lower()) + f"_{os.getpid()}"

    def psql(self, db, sql, *extra):
        run = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", db, *extra],
                             input=sql.encode("utf-8"), capture_output=True, env=self.env, timeout=120)
        if run.returncode != 0:
            raise RuntimeError("psql failed: " + run.stderr.decode("utf-8", "backslashreplace"))
        return run.stdout.decode("utf-8", "backslashreplace")

    def __enter__(self):
        self.psql(self.admin_db, f'DROP DATABASE IF EXISTS "{self.db}"; CREATE DATABASE "{self.db}";')
        return self

    def __exit__(self, *exc):
        self.psql(self.admin_db, f'DROP DATABASE IF EXISTS "{self.db}" WITH (FORCE);')

    def program_connstr(self):
        return re.sub(r"Database=[^;]*", "Database=" + self.db, self.connstr)

    def check(self, sql):
        text = self.psql(self.db, sql, "-A", "-t", "-F", "|", "-P", "null=")
        return "".join(l + "\n" for l in text.splitlines() if l != "")


def checked(query):
    """The rows of the check, or what made it fail (a program that could not
    run leaves no tables: its own result decides the case)."""
    try:
        return query()
    except (sqlite3.Error, RuntimeError) as e:
        return f"(the check failed: {e})\n"


def run_host(yald, program, name, db, cwd, extra, env):
    shutil.copy(program, os.path.join(cwd, name))
    stdin = read(os.path.splitext(program)[0] + ".stdin") or ""
    return subprocess.run([yald, name, "--db", db, *extra], cwd=cwd, capture_output=True, timeout=300,
                          env=env, input=stdin.encode("utf-8"))


def main():
    args = sys.argv[1:]
    modes = set()
    while args and args[0] in ("--pg", "--cc", "--ansi"):
        modes.add(args[0])
        args = args[1:]
    pg, cc, ansi = "--pg" in modes, "--cc" in modes, "--ansi" in modes
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 2
    yald, program = os.path.abspath(args[0]), os.path.abspath(args[1])
    base = program[: -len(".yald")]
    name = os.path.basename(program)
    expected = base + (".ansi" if ansi else "")
    want_out = read(expected + ".out")
    if want_out is None:
        print(f"{name}: {os.path.basename(expected)}.out is missing")
        return 1
    unordered = read(expected + ".unordered.err")
    want_err = (read(expected + ".pg.err") if pg else None) or read(expected + ".err") or unordered or ""
    want_failure = any(": error: " in line for line in want_err.splitlines())
    extra = (read(base + ".args") or "").split() + (["--ansi"] if ansi else [])
    env = dict(os.environ, YALD_CG_BACKEND="cc") if cc else None
    setup = read(base + ".setup.sql")
    if pg:
        setup = read(base + ".pg.setup.sql") or setup
    check = read(base + ".check.sql")
    want_tables = read(base + ".tables") if check is not None else None
    if pg and check is not None:
        want_tables = read(base + ".pg.tables") or want_tables
    if check is not None and want_tables is None:
        print(f"{name}: {os.path.basename(base)}.tables is missing")
        return 1

    tables = None
    database = None
    work = tempfile.mkdtemp(prefix="yald-program-")
    try:
        if pg:
            connstr = os.environ.get("YALD_PG_CONNSTR")
            if not connstr:
                print(f"{name}: skipped: YALD_PG_CONNSTR names no PostgreSQL server")
                return SKIP
            with Postgres(connstr, os.path.basename(base)) as server:
                database = server.db
                if setup is not None:
                    server.psql(server.db, setup)
                run = run_host(yald, program, name, server.program_connstr(), work, extra, env)
                if check is not None:
                    tables = checked(lambda: server.check(check))
        else:
            db = os.path.join(work, "tables.db")
            if setup is not None:
                con = sqlite3.connect(db)
                con.executescript(setup)
                con.commit()
                con.close()
            run = run_host(yald, program, name, db, work, extra, env)
            if check is not None:
                tables = checked(lambda: sqlite_check(db, check))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    out = run.stdout.decode("utf-8", "backslashreplace")
    err = run.stderr.decode("utf-8", "backslashreplace")
    if database:
        out, err = out.replace(database, "<database>"), err.replace(database, "<database>")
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

    if unordered is not None:
        allowed = set(want_err.splitlines(True))
        want_err = "".join(sorted(allowed))
        err = "".join(sorted(set(err.splitlines(True)) - allowed) + [want_err])
    problems = []
    if out != want_out:
        problems.append(diff("standard output", want_out, out))
    if err != want_err:
        problems.append(diff("messages", want_err, err))
    if tables is not None and tables != want_tables:
        problems.append(diff("tables", want_tables, tables))
    if (run.returncode != 0) != want_failure:
        problems.append(f"exit status {run.returncode}, expected "
                        + ("non-zero" if want_failure else "0") + "\n")
    if problems:
        print(f"{name}: the host's output differs\n" + "".join(problems), end="")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

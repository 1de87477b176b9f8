#!/usr/bin/env python3
"""Runs whose threads cannot all be started.

The preloaded stand-in for pthread_create (preload/fail_thread_create.c)
fails the Nth thread creation of the host process with EAGAIN.  A thread
set of two threads, and a plain SET, over an OVERWRITE=YES table run with
N = 1, 2, ... on both C back ends until a run creates fewer threads than N
and succeeds.
Every failing run must end in time with exit status 1, a message saying
which thread could not be started, no sanitizer report (no leak) and the
table as the run found it, with no table of the run left; the run past the
last creation replaces the table.  The sort thread, each thread of the
set and the thread that reads a SET are among the creations that fail.

  sqlite    on an SQLite file
  pg        on PostgreSQL (with YALD_PG_CONNSTR)

  thread_create_failure.py [--pg] YALD LIBFAIL_THREAD_CREATE.so
"""
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

SKIP = 77
ROWS = 3000
OLD = 3
MOST_CREATIONS = 40
SANITIZERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "ThreadSanitizer")

# What both programs do with a row of nums.
COPY = """  dcl int k;
  dcl varchar(10) note;
  method run();
    set nums;
    k = x;
    note = 'new';
"""

PLAIN = "data results(overwrite=yes);\n" + COPY + "  end;\nenddata;\n"

THREAD_SET = "thread copies / ;\n" + COPY + """    output _rowset_;
  end;
endthread;
data results(overwrite=yes);
  dcl thread copies w;
  method run();
    set from w threads=2;
  end;
enddata;
"""

NOT_STARTED = re.compile(r"^threads\.yald:\d+: error: .*could not be started\. \(SQLSTATE HY000\)$", re.M)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def run(yald, folder, db, preload, failing, backend):
    env = dict(os.environ, LD_PRELOAD=preload, YALD_FAIL_THREAD_CREATE=str(failing))
    # The stand-in comes before the sanitizer runtime the host loads.
    env["ASAN_OPTIONS"] = ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
    if backend == "cc":
        env["YALD_CG_BACKEND"] = "cc"
    try:
        done = subprocess.run([yald, "--db", db, "threads.yald"], cwd=folder, capture_output=True, env=env,
                              timeout=240)
    except subprocess.TimeoutExpired:
        return None, ""
    return done.returncode, done.stderr.decode(errors="replace")


class Sqlite:
    def __init__(self, folder, backend):
        self.path = os.path.join(folder, f"{backend}.db")
        con = sqlite3.connect(self.path)
        con.executescript(f"""
            CREATE TABLE nums(x integer);
            WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < {ROWS})
            INSERT INTO nums SELECT i FROM r;
            CREATE TABLE results(k integer, note varchar(10));
            INSERT INTO results VALUES (1, 'old'), (2, 'old'), (3, 'old');""")
        con.commit()
        con.close()
        self.connstr = self.path

    def query(self, sql):
        con = sqlite3.connect(self.path)
        try:
            return "|".join(str(v) for v in con.execute(sql).fetchone())
        finally:
            con.close()

    def run_tables(self):
        return self.query("SELECT count(*) FROM sqlite_master WHERE name LIKE 'yald%'")

    def close(self):
        pass


class Postgres:
    def __init__(self, connstr, backend):
        fields = dict(re.findall(r"([A-Za-z]+)=(\{[^}]*\}|[^;]*)", connstr))
        self.env = dict(os.environ, PGHOST=fields["Server"], PGPORT=fields["Port"], PGUSER=fields["Uid"],
                        PGPASSWORD=fields["Pwd"])
        self.admin = fields["Database"]
        self.db = f"yt_thread_create_{backend}_{os.getpid()}"
        self.psql(f'DROP DATABASE IF EXISTS "{self.db}"; CREATE DATABASE "{self.db}";', self.admin)
        self.psql(f"""
            CREATE TABLE nums(x integer);
            INSERT INTO nums SELECT i FROM generate_series(1, {ROWS}) i;
            CREATE TABLE results(k integer, note varchar(10));
            INSERT INTO results VALUES (1, 'old'), (2, 'old'), (3, 'old');""")
        self.connstr = re.sub(r"Database=[^;]*", "Database=" + self.db, connstr)

    def psql(self, sql, db=None):
        done = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-A", "-t", "-d", db or self.db],
                              input=sql.encode(), capture_output=True, env=self.env, timeout=300)
        if done.returncode != 0:
            raise RuntimeError("psql failed: " + done.stderr.decode(errors="replace"))
        return done.stdout.decode(errors="replace").strip()

    def query(self, sql):
        return self.psql(sql)

    def run_tables(self):
        return self.psql("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'yald\\_run\\_%'")

    def close(self):
        self.psql(f'DROP DATABASE IF EXISTS "{self.db}" WITH (FORCE);', self.admin)


def cases(yald, preload, folder, backend, db, what, program, creations):
    with open(os.path.join(folder, "threads.yald"), "w", encoding="utf-8") as f:
        f.write(program)
    table = "SELECT count(*), min(note), max(note), sum(k) FROM results"
    failed = 0
    for failing in range(1, MOST_CREATIONS + 1):
        name = f"{what}, {backend}, creation {failing} fails"
        rc, err = run(yald, folder, db.connstr, preload, failing, backend)
        check(rc is not None, f"{name}: the run did not end")
        check(not any(s in err for s in SANITIZERS), f"{name}: the sanitizers report: {err}")
        check(db.run_tables() == "0", f"{name}: tables of the run are left: {err}")
        if rc == 0:
            # Fewer creations than N: the stand-in passed every one on.
            check(db.query(table) == f"{ROWS}|new|new|{ROWS * (ROWS + 1) // 2}",
                  f"{name}: the run that ended well did not replace the table: {db.query(table)}")
            break
        failed += 1
        check(rc == 1, f"{name}: exit status {rc}, expected 1: {err}")
        check(NOT_STARTED.search(err) is not None, f"{name}: no message says what could not be started: {err}")
        check(db.query(table) == f"{OLD}|old|old|6", f"{name}: the table became {db.query(table)}: {err}")
    else:
        check(False, f"{what}, {backend}: every one of {MOST_CREATIONS} runs failed")
    check(failed >= creations, f"{what}, {backend}: only {failed} thread creations could be made to fail")
    print(f"thread_create_failure: {what}, {backend}: {failed} runs with a failed thread creation")


def main():
    args = sys.argv[1:]
    pg = args[:1] == ["--pg"]
    if pg:
        args = args[1:]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    yald, preload = (os.path.abspath(a) for a in args)
    connstr = os.environ.get("YALD_PG_CONNSTR")
    if pg and not connstr:
        print("thread_create_failure: no PostgreSQL server (YALD_PG_CONNSTR); skipped")
        return SKIP
    # The thread set: its sort thread, its two threads and the thread that
    # reads the thread program's SET; the plain SET: its reading thread.
    programs = (("thread set", THREAD_SET, 4), ("plain set", PLAIN, 1))
    for what, program, creations in programs:
        for backend in ("tcc", "cc"):
            with tempfile.TemporaryDirectory(prefix="yald-thread-create-") as folder:
                db = Postgres(connstr, backend) if pg else Sqlite(folder, backend)
                try:
                    cases(yald, preload, folder, backend, db, what, program, creations)
                finally:
                    db.close()
    if failures:
        print(f"{len(failures)} failures", file=sys.stderr)
        return 1
    print("thread_create_failure: every failed thread creation ended the run cleanly")
    return 0


if __name__ == "__main__":
    sys.exit(main())

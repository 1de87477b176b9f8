#!/usr/bin/env python3
"""Runs whose writes fail part way end as failed runs end.

  closed-output  standard output closed while an OVERWRITE=YES program
                 still prints: exit 1, the table it would replace whole,
                 the new table not there, no table of the run left; on
                 both back ends, and on PostgreSQL with YALD_PG_CONNSTR
  size-limit     the SQLite file reaches the process's file size limit
                 while the rows go in: the same, with the database's
                 reason among the messages; on both back ends
  locked-commit  another session reads the SQLite file from the time the
                 run stops at a breakpoint (under --debug) to its end, so
                 that the rows cannot be committed nor the tables the run
                 made dropped: exit 1, the table it would replace whole,
                 each table the run made and could not drop named in an
                 error, and none of them said to be gone or as found
  ended-session  the server ends the sessions of a run that reads and
                 copies rows on PostgreSQL: exit 1 with the server's
                 reason, no row said to be refused (where every row of the
                 block was), the table it would replace whole; again with
                 three new output tables written row by row in turn: no
                 row of any of them left (their rows are committed only
                 at the run's end), and a table of the run that is left
                 (made before the run, it cannot be dropped once every
                 session is gone) named in an error
  refused-while-reading
                 a row refused (the table services' test hook) while the
                 run reads its input from the same SQLite file, whose open
                 read keeps the tables from being dropped then: exit 1, the
                 table it would replace whole, neither the new table nor
                 the run's own left, none named as not dropped; on both
                 back ends

  failed_writes.py YALD
"""
import os
import resource
import sqlite3
import subprocess
import sys

# The checks and their failures, and the test server's databases, are the
# interrupted runs' own.
from interrupted_runs import Postgres, check, run_cases

OLD = 4999

PROGRAM = """data results(overwrite=yes) fresh;
  dcl double i;
  dcl varchar(200) pad;
  method run();
    pad = repeat('x', 150);
    do i = 1 to 200000;
      put i;
      output;
    end;
  end;
enddata;
"""

def write_program(folder):
    with open(os.path.join(folder, "writes.yald"), "w", encoding="utf-8") as f:
        f.write(PROGRAM)


def sqlite_db(folder, name):
    db = os.path.join(folder, name)
    con = sqlite3.connect(db)
    con.executescript(f"""
        CREATE TABLE results(k integer, note varchar(10));
        WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < {OLD})
        INSERT INTO results SELECT i, 'old' FROM r;""")
    con.commit()
    con.close()
    return db


def sqlite_state(db):
    con = sqlite3.connect(db)
    kept = con.execute("SELECT count(*), min(note) FROM results").fetchone()
    names = sorted(r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'"))
    con.close()
    return kept, names


def closed_output(yald, folder, args, env):
    """Reads the first line the program prints, then closes the pipe."""
    proc = subprocess.Popen([yald, *args, "writes.yald"], cwd=folder, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    first = proc.stdout.readline()
    proc.stdout.close()
    err = proc.stderr.read().decode(errors="replace")
    proc.wait(timeout=300)
    return first, proc.returncode, err


def check_failed(name, rc, err):
    check(rc == 1, f"{name}: exit status {rc}, expected 1: {err}")
    check("left as the run found it" in err, f"{name}: no note that the tables are as found: {err}")


def sqlite_cases(yald, folder):
    for backend in ("tcc", "cc"):
        env = dict(os.environ, YALD_CG_BACKEND=backend)
        name = f"closed-output {backend}"
        db = sqlite_db(folder, f"closed_{backend}.db")
        first, rc, err = closed_output(yald, folder, ["--db", db], env)
        check(first == b"1\n", f"{name}: the first line is {first!r}: {err}")
        check_failed(name, rc, err)
        kept, names = sqlite_state(db)
        check(kept == (OLD, "old"), f"{name}: the old table became {kept}")
        check(names == ["results"], f"{name}: the tables after the run are {names}")

        name = f"size-limit {backend}"
        db = sqlite_db(folder, f"limit_{backend}.db")
        limit = os.path.getsize(db) + 2 * 1024 * 1024
        run = subprocess.run([yald, "--db", db, "writes.yald"], cwd=folder, env=env, capture_output=True,
                             timeout=300,
                             preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        err = run.stderr.decode(errors="replace")
        check_failed(name, run.returncode, err)
        check("disk I/O error" in err or "disk is full" in err, f"{name}: the database's reason is missing: {err}")
        check("savepoint" not in err, f"{name}: the reason is a wrong one: {err}")
        kept, names = sqlite_state(db)
        check(kept == (OLD, "old"), f"{name}: the old table became {kept}")
        check(names == ["results"], f"{name}: the tables after the run are {names}")


LOCKED = """data results(overwrite=yes) fresh;
  dcl double id;
  method run();
    set nums;
  end;
enddata;
"""


def locked_commit(yald, folder):
    name = "locked-commit"
    db = sqlite_db(folder, "locked.db")
    con = sqlite3.connect(db)
    con.executescript("CREATE TABLE nums(id integer); INSERT INTO nums VALUES (1), (2);")
    con.close()
    with open(os.path.join(folder, "locked.yald"), "w", encoding="utf-8") as f:
        f.write(LOCKED)
    proc = subprocess.Popen([yald, "--db", db, "--debug", "locked.yald"], cwd=folder, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    proc.stdin.write("break 4\nresume\n")
    proc.stdin.flush()
    seen = []
    while not seen or seen[-1] and not seen[-1].startswith("suspend breakpoint"):
        seen.append(proc.stderr.readline())
    check(seen[-1].startswith("suspend breakpoint 4"), f"{name}: the run did not stop at line 4: {seen}")
    reader = sqlite3.connect(db, isolation_level=None)
    reader.execute("BEGIN")
    reader.execute("SELECT count(*) FROM nums").fetchall()
    # Standard input ends: the program runs on to its end.
    proc.stdin.close()
    err = proc.stderr.read()
    proc.wait(timeout=300)
    reader.execute("ROLLBACK")
    reader.close()
    check(proc.returncode == 1, f"{name}: exit status {proc.returncode}, expected 1: {err}")
    kept, names = sqlite_state(db)
    check(kept == (OLD, "old"), f"{name}: the old table became {kept}")
    for table in names:
        if table in ("results", "nums"):
            continue
        check(f'The table "{table}" could not be dropped' in err, f"{name}: {table} is left without a word: {err}")
    check("fresh is left as the run found it" not in err and "fresh was dropped" not in err,
          f"{name}: the table fresh is said to be gone: {err}")


READING = """data results(overwrite=yes) fresh;
  dcl double id;
  method run();
    set nums;
  end;
enddata;
"""


def refused_while_reading(yald, folder):
    with open(os.path.join(folder, "reading.yald"), "w", encoding="utf-8") as f:
        f.write(READING)
    for backend in ("tcc", "cc"):
        name = f"refused-while-reading {backend}"
        db = sqlite_db(folder, f"reading_{backend}.db")
        con = sqlite3.connect(db)
        con.executescript("""CREATE TABLE nums(id integer);
            WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100000)
            INSERT INTO nums SELECT i FROM r;""")
        con.close()
        env = dict(os.environ, YALD_CG_BACKEND=backend, QVTS_TEST_FAIL_BULK_ROW="20000")
        run = subprocess.run([yald, "--db", db, "reading.yald"], cwd=folder, env=env, capture_output=True,
                             timeout=300)
        err = run.stderr.decode(errors="replace")
        check(run.returncode == 1, f"{name}: exit status {run.returncode}, expected 1: {err}")
        check("could not be dropped" not in err, f"{name}: a table of the run is left: {err}")
        kept, names = sqlite_state(db)
        check(kept == (OLD, "old"), f"{name}: the old table became {kept}")
        check(names == ["nums", "results"], f"{name}: the tables after the run are {names}")


def pg_cases(yald, folder, pg):
    with Postgres(pg, "closed") as db:
        name = "closed-output pg"
        db.psql("DROP TABLE big")
        first, rc, err = closed_output(yald, folder, ["--db", db.on(pg)], None)
        check(first == b"1\n", f"{name}: the first line is {first!r}: {err}")
        check_failed(name, rc, err)
        check(db.kept() == f"{OLD}|old", f"{name}: the old table became {db.kept()}")
        names = db.psql("SELECT string_agg(tablename, ' ' ORDER BY tablename) FROM pg_tables "
                        "WHERE schemaname = 'public'")
        check(names == "results", f"{name}: the tables after the run are {names}")


def end_sessions_mid_run(yald, folder, db, pg, file, program):
    """Runs the program until its first line, then ends every session of
    the run (the one that reads and copies the rows among them: the
    tables of the run cannot be dropped then); its exit status and
    messages."""
    with open(os.path.join(folder, file), "w", encoding="utf-8") as f:
        f.write(program)
    proc = subprocess.Popen([yald, "--db", db.on(pg), file], cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    proc.stdout.readline()
    db.psql(f"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '{db.db}' "
            "AND pid <> pg_backend_pid()")
    _, err = proc.communicate(timeout=300)
    return proc.returncode, err.decode(errors="replace")


def ended_session(yald, folder, pg):
    with Postgres(pg, "ended") as db:
        name = "ended-session pg"
        rc, err = end_sessions_mid_run(
            yald, folder, db, pg, "ended.yald",
            "data results(overwrite=yes);\n  dcl double id;\n  dcl int v;\n  method run();\n    set big;\n"
            "    if id = 1000 then put 'reached';\n  end;\nenddata;\n")
        check_failed(name, rc, err)
        check("terminating connection" in err or "server closed the connection" in err,
              f"{name}: the server's reason is missing: {err[:2000]}")
        check("was refused by the output table" not in err, f"{name}: rows are said to be refused: {err[:2000]}")
        check(db.kept() == f"{OLD}|old", f"{name}: the old table became {db.kept()}")


# Three new tables, each row going to one of them in turn, so that the
# session that copies the rows moves from table to table.
SEVERAL = """data fresh1 fresh2 fresh3;
  dcl double id;
  dcl int v;
  method run();
    set big;
    if id = 300000 then put 'reached';
    if mod(id, 3) = 0 then output fresh1;
    else if mod(id, 3) = 1 then output fresh2;
    else output fresh3;
  end;
enddata;
"""


def ended_session_several(yald, folder, pg):
    with Postgres(pg, "several") as db:
        name = "ended-session several pg"
        # Blocks of rows of every table have gone to the server by the first line.
        rc, err = end_sessions_mid_run(yald, folder, db, pg, "several.yald", SEVERAL)
        check(rc == 1, f"{name}: exit status {rc}, expected 1: {err[:2000]}")
        tables = db.psql("SELECT string_agg(tablename, ' ' ORDER BY tablename) FROM pg_tables "
                         "WHERE schemaname = 'public' AND tablename NOT IN ('big', 'results')").split()
        for table in tables:
            rows = db.psql(f'SELECT count(*) FROM "{table}"')
            check(rows == "0", f"{name}: {rows} rows are left in {table}")
            check(f'The table "{table}" could not be dropped' in err,
                  f"{name}: {table} is left without a word: {err[:2000]}")
        check(db.kept() == f"{OLD}|old", f"{name}: the old table became {db.kept()}")


def all_cases(yald, folder):
    write_program(folder)
    sqlite_cases(yald, folder)
    locked_commit(yald, folder)
    refused_while_reading(yald, folder)
    pg = os.environ.get("YALD_PG_CONNSTR")
    if pg:
        pg_cases(yald, folder, pg)
        ended_session(yald, folder, pg)
        ended_session_several(yald, folder, pg)
    return "" if pg else " (SQLite only)"


def main():
    return run_cases(__doc__, all_cases, "runs whose writes fail end as failed runs end")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The same program run here and inside the database gives the same rows.

A thread program with BY groups reads 10,000 generated rows and writes
each row with its running sums and its FIRST. and LAST. flags; the data
program reads the thread's rows BY group and adds its own FIRST. and
LAST. flags.  Each case runs the program twice through the command-line
host: once with in-database processing off (the thread runs here), once
with it allowed (--indb over the gateway's driver name GREENPLUM), and
the rows of the output table must be the same, value for value.

  pushdown     the thread reads two tables BY groups: the reader's query of
               the whole statement (the two inputs joined by UNION ALL)
               is the thread's input inside the database
  not-whole    the same SET on SQLite, whose table services do not run a
               whole statement: the three messages, and the thread runs
               here with every input read by itself
  withdrawn    the same SET over the driver name PostgreSQL, whose database
               cannot run thread programs: the query of the whole statement
               is given up, the three messages, and the thread runs here
               reading every input itself
  model        the thread reads one table: its columns go by name
  local-out    the database runs the data program too, so its rows land
               in the output table there and nothing comes back
  refused      the database answers that it cannot run thread programs:
               the three messages, and the thread runs here
  bad-caps     IPCAPS= values that are no capability set: refused by name,
               and the thread runs here
  no-create    a role without CREATE on the database: the database's
               reason is in the messages
  long-string  a thread whose text holds a long string with a quote and a
               semicolon ([[it's;]]): the database receives it whole
  parameters   a thread program that takes parameters: refused with its
               note, it runs here and gives the rows it gives here
  package      a thread program that uses a package the source defines (one
               of the process's registry, not a host extension): refused
               with a note naming the package, it runs here and gives the
               rows it gives here
  lines        a thread that warns while it compiles and fails while it runs
               inside the database: the messages name the user's file and
               the thread's lines
  no-sql       the SET of two tables where the database runs thread
               programs but no SQL (IPCAPS=1): the three messages, and the
               thread runs here
  thread-text  the thread program as the database receives it

  indb_diff.py YALD

The PostgreSQL server is the one YALD_PG_CONNSTR and YALD_GP_CONNSTR name
(scripts/pg_test_server.sh exports both); without them the test is
skipped (exit 77).
"""
import os
import re
import sqlite3
import subprocess
import sys
import tempfile

SKIP = 77
ROWS = 10000

SETUP = f"""
CREATE TABLE src (id integer, grp integer, x double precision, tag varchar(8));
INSERT INTO src SELECT i, (i * 7919) % 97, (i % 1000) * 0.25, 'g' || (i % 5)
  FROM generate_series(1, {ROWS}) i;
CREATE TABLE src_a AS SELECT * FROM src WHERE id % 2 = 1;
CREATE TABLE src_b AS SELECT * FROM src WHERE id % 2 = 0;
CREATE TABLE extra (name varchar(8), z integer);
INSERT INTO extra VALUES ('one', 1);
"""

THREAD = """thread runs / ;
  dcl double s;
  dcl double n;
  dcl double f;
  dcl double l;
  method run();
    set {inputs};
    by grp id;
    if first.grp then do;
      s = 0;
      n = 0;
    end;
    s + x;
    n + 1;
    f = first.grp;
    l = last.grp;
    output _rowset_;
  end;
endthread;
"""

DATA = """data result;
  dcl thread runs w;
  dcl double pf;
  dcl double pl;
  method run();
    set from w;
    by grp;
    pf = first.grp;
    pl = last.grp;
  end;
enddata;
"""

COLUMNS = "id, grp, x, tag, s, n, f, l, pf, pl"

NOTE_INSIDE = "The thread program runs inside the database."
NOT_WHOLE = [
    "the data source cannot perform the whole set statement inside the database.",
    "The thread program cannot run inside the database.",
    "The thread program runs here and reads its rows from the database.",
]
REFUSALS = [
    "The database of the thread program's input cannot run yald thread programs.",
    "The thread program cannot run inside the database.",
    "The thread program runs here and reads its rows from the database.",
]


class Postgres:
    def __init__(self, connstr):
        fields = dict(re.findall(r"([A-Za-z]+)=(\{[^}]*\}|[^;]*)", connstr))
        self.env = dict(os.environ, PGHOST=fields["Server"], PGPORT=fields["Port"],
                        PGUSER=fields["Uid"], PGPASSWORD=fields["Pwd"])
        self.admin_db = fields["Database"]
        self.db = f"yi_indb_diff_{os.getpid()}"

    def psql(self, db, sql, *extra):
        run = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", db, *extra],
                             input=sql.encode(), capture_output=True, env=self.env, timeout=300)
        if run.returncode != 0:
            raise RuntimeError("psql failed: " + run.stderr.decode(errors="replace"))
        return run.stdout.decode(errors="replace")

    def rows(self, sql):
        return self.psql(self.db, sql, "-A", "-t", "-F", "|", "-P", "null=")

    def __enter__(self):
        self.psql(self.admin_db, f'DROP DATABASE IF EXISTS "{self.db}"; CREATE DATABASE "{self.db}";')
        self.psql(self.db, SETUP)
        return self

    def __exit__(self, *exc):
        self.psql(self.admin_db, f'DROP DATABASE IF EXISTS "{self.db}" WITH (FORCE);')


def on_db(connstr, db):
    return re.sub(r"Database=[^;]*", "Database=" + db, connstr)


def run_host(yald, folder, program, args, log=""):
    path = os.path.join(folder, "indb_diff.yald")
    with open(path, "w", encoding="utf-8") as f:
        f.write(program)
    env = dict(os.environ, YALD_QVIOG_HOST=yald)
    if log:
        env["YALD_LOG"] = log
    run = subprocess.run([yald, *args, "indb_diff.yald"], cwd=folder, capture_output=True, env=env,
                         timeout=600)
    return run.returncode, run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")


def thread_text(program):
    """The thread program as the compiler sends it to the database."""
    head = program.index(";", program.index("thread")) + 1
    body = head + (len(program[head:]) - len(program[head:].lstrip(" \t\n\r\f")))
    end = program.index("endthread")
    line = program.count("\n", 0, body) + 1
    return f"yald_options iuo_in_ep;data ORVEP.out; #line {line} " + program[body:end] + "enddata;"


def not_whole(yald, folder, check):
    """The SET of two tables on SQLite, asked to run inside the database."""
    path = os.path.join(folder, "tables.db")
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE src (id integer, grp integer, x double precision, tag varchar(8))")
    con.executemany("INSERT INTO src VALUES (?, ?, ?, ?)",
                    [(i, (i * 7919) % 97, (i % 1000) * 0.25, "g" + str(i % 5)) for i in range(1, 2001)])
    con.execute("CREATE TABLE src_a AS SELECT * FROM src WHERE id % 2 = 1")
    con.execute("CREATE TABLE src_b AS SELECT * FROM src WHERE id % 2 = 0")
    con.commit()
    program = THREAD.format(inputs="src_a src_b") + DATA
    runs = []
    for args in (["--db", path], ["--indb", "--db", path]):
        con.execute("DROP TABLE IF EXISTS result")
        con.commit()
        rc, out, err = run_host(yald, folder, program, args)
        check(rc == 0, f"not-whole: the run {' '.join(args[:-1])} failed ({rc}): {err}")
        runs.append((out, err, con.execute(f"SELECT {COLUMNS} FROM result ORDER BY id").fetchall()))
    con.close()
    (out, err, local), (out2, err2, there) = runs
    check(len(local) == 2000 and local == there, "not-whole: the rows differ between the runs")
    check(out == out2, "not-whole: the printed lines differ")
    check(not any(m in err for m in NOT_WHOLE), "not-whole: the run without --indb asked the database: " + err)
    at = [err2.find(m) for m in NOT_WHOLE]
    check(all(a >= 0 for a in at) and at == sorted(at), "not-whole: the three messages are missing: " + err2)
    check(NOTE_INSIDE not in err2, "not-whole: the thread ran inside the database")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    yald = os.path.abspath(sys.argv[1])
    pg, gp = os.environ.get("YALD_PG_CONNSTR"), os.environ.get("YALD_GP_CONNSTR")
    if not pg or not gp:
        print("YALD_PG_CONNSTR and YALD_GP_CONNSTR name no PostgreSQL server: skipped")
        return SKIP
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL: " + what, file=sys.stderr)

    with Postgres(pg) as db, tempfile.TemporaryDirectory() as folder:
        here_db = on_db(pg, db.db)
        there_db = on_db(gp, db.db)

        def run_case(name, inputs, extra="", log="App.Nubrel.qviog=4", there_db=there_db, thread=THREAD,
                     data=DATA):
            program = thread.format(inputs=inputs) + data
            db.psql(db.db, "DROP TABLE IF EXISTS result;")
            rc, out, err = run_host(yald, folder, program, ["--db", here_db])
            check(rc == 0, f"{name}: the local run failed ({rc}): {err}")
            local = db.rows(f"SELECT {COLUMNS} FROM result ORDER BY id;")
            db.psql(db.db, "DROP TABLE IF EXISTS result;")
            rc, out2, err2 = run_host(yald, folder, program, ["--indb", "--db", there_db + extra], log)
            check(rc == 0, f"{name}: the in-database run failed ({rc}): {err2}")
            there = db.rows(f"SELECT {COLUMNS} FROM result ORDER BY id;")
            check(len(local.splitlines()) == ROWS, f"{name}: the local run wrote {len(local.splitlines())} rows")
            check(local == there, f"{name}: the rows differ between the runs")
            check(out == out2, f"{name}: the printed lines differ")
            return program, err2

        _, err = run_case("pushdown", "src_a src_b",
                          log="App.Nubrel.qviog=4;App.Nubrel.vexa.yaldip.any=3")
        check(NOTE_INSIDE in err, "pushdown: the thread did not run inside the database: " + err)
        check("Try VORN? 1" in err and "QVTS_ATTR_VORN_REQUESTED enabled" in err,
              "pushdown: the query of the whole statement was not asked for")
        views = [l for l in err.splitlines() if "sql: CREATE VIEW" in l]
        check(any(" UNION ALL " in l and '"ORV_TABLE_SEQNO"' in l for l in views),
              "pushdown: the input view is not the query of the whole statement: " + "; ".join(views))
        check(NOT_WHOLE[0] not in err, "pushdown: the request was refused: " + err)

        _, err = run_case("withdrawn", "src_a src_b", there_db=here_db)
        at = [err.find(m) for m in REFUSALS]
        check(all(a >= 0 for a in at) and at == sorted(at), "withdrawn: the three messages are missing: " + err)
        check(NOTE_INSIDE not in err, "withdrawn: the thread ran inside the database")

        program, err = run_case("model", "src",
                                log="App.Nubrel.qviog=4;App.Nubrel.vexa.yaldip.any=2")
        check(NOTE_INSIDE in err, "model: the thread did not run inside the database")
        check("Try VORN? 0" in err and "Try VORN? 1" not in err, "model: one table asked for the query of the SET")
        check('FROM "src"' in err, "model: the input view does not read the table by name")
        check("thread pgm: " + thread_text(program) in err, "thread-text: the published thread text differs")
        check(REFUSALS[1] not in err, "model: a run inside the database says it cannot run there: " + err)
        check("indb_diff.yald:7: note: the thread program's rows come back from the database and are written here."
              in err,
              "model: no note that the rows come back: " + err)

        _, err = run_case("local-out", "src", extra="IPDATA=1;")
        check("note: The output rows are staged inside the database." in err and "Note:" not in err,
              "local-out: the rows were not staged there, or the note says note twice: " + err)
        check('sql: INSERT INTO "result"' in err, "local-out: the rows were not written inside the database")
        fetched = [l for l in err.splitlines() if l.startswith("INFO App.Nubrel.qviog: sql: SELECT")]
        check(not fetched, "local-out: rows were fetched: " + "; ".join(fetched))

        _, err = run_case("refused", "src", extra="IPCAPS=8;")
        at = [err.find(m) for m in REFUSALS]
        check(all(a >= 0 for a in at) and at == sorted(at), "refused: the three messages are missing: " + err)
        check(NOTE_INSIDE not in err and "sql: CREATE VIEW" not in err, "refused: the thread ran inside the database")

        for caps in ("-1", "0x7", "99999999999999999999999"):
            _, err = run_case("bad-caps " + caps, "src", extra=f"IPCAPS={caps};")
            check(f"IPCAPS={caps} is not a capability set" in err, f"bad-caps {caps}: not refused by name: {err}")
            check(NOTE_INSIDE not in err, f"bad-caps {caps}: the thread ran inside the database")

        # A role that may not create a schema in the database hears why.
        role = f"yi_nocreate_{os.getpid()}"
        db.psql(db.db, f"""CREATE ROLE {role} LOGIN PASSWORD 'nc'; GRANT SELECT ON src TO {role};
                           GRANT CREATE, USAGE ON SCHEMA public TO {role};
                           REVOKE CREATE ON DATABASE "{db.db}" FROM PUBLIC;""")
        try:
            db.psql(db.db, "DROP TABLE IF EXISTS result;")
            as_role = re.sub(r"Pwd=[^;]*", "Pwd=nc", re.sub(r"Uid=[^;]*", "Uid=" + role, there_db))
            rc, _, err = run_host(yald, folder, THREAD.format(inputs="src") + DATA, ["--indb", "--db", as_role])
            check(rc == 1 and "permission denied for database" in err,
                  f"no-create: the database's reason is not in the messages ({rc}): {err}")
        finally:
            db.psql(db.db, f"DROP OWNED BY {role}; DROP ROLE {role};")

        # A thread that takes parameters, and one that uses a package the
        # source defines, run here with the rows they give here.
        ranged = ("thread ranged(double lo) / ;\n  method run();\n    set src;\n    by grp id;\n"
                  "    if id > lo then output _rowset_;\n  end;\nendthread;\n"
                  "data result;\n  dcl thread ranged w;\n  method init();\n    w.setparms(100);\n  end;\n"
                  "  method run();\n    set from w;\n    by grp;\n  end;\nenddata;\n")
        scaled = ("package scaler;\n  method twice(double v) returns double;\n    return 2 * v;\n  end;\n"
                  "endpackage;\n"
                  "thread scaled / ;\n  dcl package scaler k();\n  method run();\n    set src;\n"
                  "    by grp id;\n    x = k.twice(x);\n    output _rowset_;\n  end;\nendthread;\n"
                  "data result;\n  dcl thread scaled w;\n  method run();\n    set from w;\n    by grp;\n"
                  "  end;\nenddata;\n")
        kept_here = [
            ("parameters", ranged, ROWS - 100, "takes parameters"),
            ("package", scaled, ROWS, "uses the package scaler, which the database does not receive"),
        ]
        for name, program, count, note in kept_here:
            got = []
            for args in (["--db", here_db], ["--indb", "--db", there_db]):
                db.psql(db.db, "DROP TABLE IF EXISTS result;")
                rc, _, err = run_host(yald, folder, program, args)
                check(rc == 0, f"{name}: the run {args[0]} failed ({rc}): {err}")
                got.append((err, db.rows("SELECT id, grp, x FROM result ORDER BY id;")))
            check(len(got[0][1].splitlines()) == count, f"{name}: the local run wrote the wrong rows")
            check(got[0][1] == got[1][1], f"{name}: the rows differ between the runs")
            check(note in got[1][0] and REFUSALS[2] in got[1][0] and NOTE_INSIDE not in got[1][0],
                  f"{name}: the thread was not kept here: " + got[1][0])
        check(db.rows("SELECT count(*) FROM result WHERE x <> 2 * ((id % 1000) * 0.25);").strip() == "0",
              "package: the package's method did not scale the rows")

        # The child's messages name the user's file and the thread's own
        # lines: a compile warning (line 8) and a run-time error (line 9).
        failing = ("/* the thread starts on line 3 */\n\nthread failing / ;\n  dcl double y;\n"
                   "  method run();\n    set src;\n    by grp id;\n    y = x + zz;\n"
                   "    if id = 3 then y = sqrt(-1);\n    output _rowset_;\n  end;\nendthread;\n"
                   "data result;\n  dcl thread failing w;\n  method run();\n    set from w;\n"
                   "    by grp;\n  end;\nenddata;\n")
        db.psql(db.db, "DROP TABLE IF EXISTS result;")
        rc, _, err = run_host(yald, folder, failing, ["--indb", "--db", there_db])
        warned = [l for l in err.splitlines() if "zz is used but never declared" in l]
        check(rc == 1 and NOTE_INSIDE in err, f"lines: the failing thread did not fail inside the database ({rc}): {err}")
        check(len(warned) == 2 and all(l.startswith("indb_diff.yald:8: warning:") for l in warned),
              "lines: the compile warnings do not name line 8 here and there: " + err)
        check("indb_diff.yald:9: error: Argument 1 of the library function sqrt" in err and "<stdin>" not in err,
              "lines: the run-time error does not name the user's file and line 9: " + err)

        # A plain SET compiled before or after the SET FROM: the thread set
        # reads its own statement's BY list, here and inside the database.
        for where, method in (("before", "init"), ("after", "term")):
            beside = DATA.replace("  method run();\n",
                                  f"  method {method}();\n    set extra;\n    put name= z=;\n  end;\n"
                                  "  method run();\n", 1)
            program, err = run_case("other-set-" + where, "src", data=beside)
            check(NOTE_INSIDE in err, f"other-set-{where}: the thread did not run inside the database: {err}")

        quoted = THREAD.replace("    n + 1;\n", "    n + 1;\n    tag = [[it's;]];\n")
        _, err = run_case("long-string", "src", thread=quoted)
        check(NOTE_INSIDE in err, "long-string: the thread did not run inside the database: " + err)

        _, err = run_case("no-sql", "src_a src_b", extra="IPCAPS=1;")
        at = [err.find(m) for m in NOT_WHOLE]
        check(all(a >= 0 for a in at) and at == sorted(at), "no-sql: the three messages are missing: " + err)
        check(NOTE_INSIDE not in err, "no-sql: the thread ran inside the database without SQL")

        not_whole(yald, folder, check)

    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        return 1
    print("the rows are the same here and inside the database")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs interrupted by a signal end as failed runs end.

  sqlite      SIGINT, SIGTERM, SIGHUP and SIGQUIT (under a core size
              limit of 0) while an OVERWRITE=YES program has written part
              of its rows, on both back ends: exit 128 + the signal with
              one line naming it, the table it would replace whole, no
              table of the run left (and, with the system C compiler, no
              unit folder)
  pg          the same on PostgreSQL (with YALD_PG_CONNSTR)
  indb        SIGTERM while the thread program runs inside the database
              (with YALD_GP_CONNSTR): exit 143, the child host ended, the
              run's schema dropped, the target table whole
  killed      SIGKILL of the host while its child runs inside the
              database: the child ends with its parent, and the next
              in-database run drops the schema the dead process left (a
              schema of another form, or of a process alive, stays)
  not-owner   OVERWRITE=YES of a table another role owns: the database's
              reason is the message and the table stays
  threads     SIGINT while a thread set's thread runs and the data program
              waits for its first row, on both back ends: exit 130 with
              one line naming it, and the data program's term does not
              run as if the rows had ended
  lock-wait   SIGINT while the run's DROP of one of the two tables it
              replaces waits for another session's lock (each in turn):
              once the lock goes, exit 130, both tables whole (the DROPs
              and the renames roll back), no table of the run left

  interrupted_runs.py YALD
"""
import os
import re
import resource
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

SKIP = 77
BIG = 1000000
OLD = 4999

PROGRAM = """data results(overwrite=yes);
  dcl double id;
  dcl int v;
  method run();
    set big;
    if id = 1000 then put 'reached';
  end;
enddata;
"""

THREAD = """thread slow / ;
  dcl double s;
  method run();
    set big;
    by v;
    s = id;
    output _rowset_;
  end;
endthread;
data results(overwrite=yes);
  dcl thread slow w;
  method run();
    set from w;
    by v;
  end;
enddata;
"""

# The thread stops at its first row when the run is cancelled, before any
# row came back: the parent's term would print a count of none.
THREADS_TERM = """thread slow / ;
  dcl double s;
  dcl bigint i;
  method run();
    set big;
    if id = 1 then do;
      put 'reached';
      do i = 1 to 100000000000;
        s = s + i;
      end;
    end;
    output _rowset_;
  end;
endthread;
data _null_;
  dcl thread slow w;
  dcl int n;
  method run();
    set from w threads=1;
    n + 1;
  end;
  method term();
    put 'read ' n;
  end;
enddata;
"""

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


# The signals that interrupt a run, each with the back end it runs on.
SIGNALS = [(signal.SIGINT, "tcc"), (signal.SIGTERM, "cc"), (signal.SIGHUP, "tcc"), (signal.SIGHUP, "cc"),
           (signal.SIGQUIT, "tcc")]


def no_core():
    """SIGQUIT is an interrupt only where no core can be written."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def start(yald, folder, program, args, env=None):
    path = os.path.join(folder, "interrupted.yald")
    with open(path, "w", encoding="utf-8") as f:
        f.write(program)
    return subprocess.Popen([yald, *args, "interrupted.yald"], cwd=folder, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, preexec_fn=no_core)


def interrupt_at_row(proc, sig):
    """Sends the signal once the program has printed its line at row 1000."""
    line = proc.stdout.readline().decode()
    proc.send_signal(sig)
    out, err = proc.communicate(timeout=300)
    return line, proc.returncode, err.decode(errors="replace")


def check_interrupted(name, sig, line, rc, err):
    check(line == "reached\n", f"{name}: the program did not reach row 1000: {line!r} {err}")
    check(rc == 128 + sig, f"{name}: exit status {rc}, expected {128 + sig}: {err}")
    said = [l for l in err.splitlines() if l.startswith("yald: ")]
    check(len(said) == 1 and sig.name in said[0], f"{name}: not one line naming {sig.name}: {err}")


def sqlite_cases(yald, folder):
    for sig, backend in SIGNALS:
        name = f"sqlite {sig.name} {backend}"
        db = os.path.join(folder, f"t{int(sig)}{backend}.db")
        con = sqlite3.connect(db)
        con.executescript(f"""
            CREATE TABLE big(id bigint, v bigint);
            WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < {BIG})
            INSERT INTO big SELECT i, i % 7 FROM r;
            CREATE TABLE results(k integer, note varchar(10));
            WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < {OLD})
            INSERT INTO results SELECT i, 'old' FROM r;""")
        con.commit()
        con.close()
        # A run built with the system C compiler removes its folder too.
        units = os.path.join(folder, f"units{int(sig)}{backend}")
        os.mkdir(units)
        env = dict(os.environ, YALD_CG_BACKEND=backend, TMPDIR=units)
        line, rc, err = interrupt_at_row(start(yald, folder, PROGRAM, ["--db", db], env), sig)
        check_interrupted(name, sig, line, rc, err)
        check(not os.listdir(units), f"{name}: the back end left {os.listdir(units)}")
        con = sqlite3.connect(db)
        kept = con.execute("SELECT count(*), min(note) FROM results").fetchone()
        left = con.execute("SELECT count(*) FROM sqlite_master WHERE name LIKE 'yald%'").fetchone()[0]
        con.close()
        check(kept == (OLD, "old"), f"{name}: the old table became {kept}")
        check(left == 0, f"{name}: {left} tables of the run are left")


def thread_cases(yald, folder):
    db = os.path.join(folder, "threads.db")
    con = sqlite3.connect(db)
    con.executescript(f"""
        CREATE TABLE big(id bigint, v bigint);
        WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < {BIG})
        INSERT INTO big SELECT i, i % 7 FROM r;""")
    con.commit()
    con.close()
    for backend in ("tcc", "cc"):
        name = f"threads {backend}"
        env = dict(os.environ, YALD_CG_BACKEND=backend)
        proc = start(yald, folder, THREADS_TERM, ["--db", db], env)
        line = proc.stdout.readline().decode()
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=300)
        err = err.decode(errors="replace")
        check_interrupted(name, signal.SIGINT, line, proc.returncode, err)
        check("read" not in out.decode(), f"{name}: term ran on the rows read before the stop: {out!r}")


class Postgres:
    def __init__(self, connstr, tag):
        fields = dict(re.findall(r"([A-Za-z]+)=(\{[^}]*\}|[^;]*)", connstr))
        self.connstr = connstr
        self.fields = fields
        self.env = dict(os.environ, PGHOST=fields["Server"], PGPORT=fields["Port"],
                        PGUSER=fields["Uid"], PGPASSWORD=fields["Pwd"])
        self.admin_db = fields["Database"]
        self.db = f"yi_interrupted_{tag}_{os.getpid()}"

    def psql(self, sql, db=None):
        run = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-A", "-t", "-d", db or self.db],
                             input=sql.encode(), capture_output=True, env=self.env, timeout=300)
        if run.returncode != 0:
            raise RuntimeError("psql failed: " + run.stderr.decode(errors="replace"))
        return run.stdout.decode(errors="replace").strip()

    def __enter__(self):
        self.psql(f'DROP DATABASE IF EXISTS "{self.db}"; CREATE DATABASE "{self.db}";', self.admin_db)
        self.psql(f"""
            CREATE TABLE big(id bigint, v bigint);
            INSERT INTO big SELECT i, i % 7 FROM generate_series(1, {BIG}) i;
            CREATE TABLE results(k integer, note varchar(10));
            INSERT INTO results SELECT i, 'old' FROM generate_series(1, {OLD}) i;""")
        return self

    def __exit__(self, *exc):
        self.psql(f'DROP DATABASE IF EXISTS "{self.db}" WITH (FORCE);', self.admin_db)

    def on(self, connstr):
        return re.sub(r"Database=[^;]*", "Database=" + self.db, connstr)

    def kept(self):
        return self.psql("SELECT count(*) || '|' || min(note) FROM results")

    def schemas(self, pid):
        return int(self.psql(f"SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'yald\\_ep\\_{pid}\\_%'"))


def pg_cases(yald, folder, pg):
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        name = f"pg {sig.name}"
        with Postgres(pg, int(sig)) as db:
            line, rc, err = interrupt_at_row(start(yald, folder, PROGRAM, ["--db", db.on(pg)]), sig)
            check_interrupted(name, sig, line, rc, err)
            check(db.kept() == f"{OLD}|old", f"{name}: the old table became {db.kept()}")
            left = db.psql("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'yald\\_run\\_%'")
            check(left == "0", f"{name}: {left} tables of the run are left")


def children(pid):
    """The processes the process started, from /proc."""
    kids = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                kids += [int(k) for k in f.read().split()]
    except OSError:
        pass
    return kids


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(") ")[-1][0] != "Z"
    except OSError:
        return False


def wait_for_child(proc, db, timeout=120):
    """The child host, once it runs and its schema is there."""
    end = time.time() + timeout
    while time.time() < end and proc.poll() is None:
        kids = children(proc.pid)
        if kids and db.schemas(proc.pid) > 0:
            return kids[0]
        time.sleep(0.05)
    return None


def gone(pid, timeout=60):
    end = time.time() + timeout
    while time.time() < end and alive(pid):
        time.sleep(0.05)
    return not alive(pid)


def host_tag():
    h = 2166136261
    for b in os.uname().nodename.encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def indb_cases(yald, folder, gp):
    env = dict(os.environ, YALD_QVIOG_HOST=yald)
    with Postgres(gp, "indb") as db:
        proc = start(yald, folder, THREAD, ["--indb", "--db", db.on(gp)], env)
        child = wait_for_child(proc, db)
        check(child is not None, "indb: the thread program did not start inside the database")
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=300)
        err = err.decode(errors="replace")
        check(proc.returncode == 143, f"indb: exit status {proc.returncode}, expected 143: {err}")
        check(child is None or gone(child), "indb: the child host runs on")
        check(db.schemas(proc.pid) == 0, "indb: the run's schema is left")
        check(db.kept() == f"{OLD}|old", f"indb: the target table became {db.kept()}")

    with Postgres(gp, "killed") as db:
        proc = start(yald, folder, THREAD, ["--indb", "--db", db.on(gp)], env)
        child = wait_for_child(proc, db)
        check(child is not None, "killed: the thread program did not start inside the database")
        proc.kill()
        proc.communicate(timeout=60)
        check(child is None or gone(child), "killed: the child host outlived its parent")
        check(db.schemas(proc.pid) > 0, "killed: the killed run left no schema to drop")
        # Schemas that are not a dead run's of this machine stay.
        live = f"yald_ep_{os.getpid()}_{host_tag():08x}_1_00000000"
        other = f"yald_ep_{proc.pid}_{(host_tag() ^ 1):08x}_1_00000000"
        odd = f"yald_ep_{proc.pid}_x"
        for s in (live, other, odd):
            db.psql(f'CREATE SCHEMA "{s}"')
        rc = subprocess.run([yald, "--indb", "--db", db.on(gp), "interrupted.yald"], cwd=folder, env=env,
                            capture_output=True, timeout=600).returncode
        check(rc == 0, f"killed: the next in-database run failed ({rc})")
        names = db.psql("SELECT string_agg(nspname, ' ' ORDER BY nspname) FROM pg_namespace "
                        "WHERE nspname LIKE 'yald\\_ep\\_%'").split()
        check(sorted(names) == sorted([live, other, odd]),
              f"killed: the schemas after the next run are {names}")


def not_owner(yald, folder, pg):
    with Postgres(pg, "owner") as db:
        role = f"yald_other_{os.getpid()}"
        db.psql(f"""DROP ROLE IF EXISTS {role}; CREATE ROLE {role} LOGIN PASSWORD 'other';
                    GRANT ALL ON SCHEMA public TO {role}; GRANT SELECT ON big TO {role};""")
        try:
            connstr = re.sub(r"Pwd=[^;]*", "Pwd=other", re.sub(r"Uid=[^;]*", "Uid=" + role, db.on(pg)))
            path = os.path.join(folder, "owner.yald")
            with open(path, "w") as f:
                f.write("data results(overwrite=yes); dcl double id; method run(); id = 1; end; enddata;")
            run = subprocess.run([yald, "--db", connstr, "owner.yald"], cwd=folder, capture_output=True,
                                 timeout=300)
            err = run.stderr.decode(errors="replace")
            check(run.returncode == 1, f"not-owner: exit status {run.returncode}: {err}")
            check("must be owner of table results" in err, f"not-owner: the database's reason is missing: {err}")
            check("already exists" not in err, f"not-owner: the reason is a wrong one: {err}")
            check(db.kept() == f"{OLD}|old", f"not-owner: the table became {db.kept()}")
        finally:
            db.psql(f"DROP OWNED BY {role}; DROP ROLE {role};")


# The program of the lock-wait cases: two tables it replaces, one of which
# another session locks.
LOCKED = """data results(overwrite=yes) second(overwrite=yes);
  dcl double id;
  method run();
    id = 1;
  end;
enddata;
"""


def lock_wait(yald, folder, pg):
    for locked in ("results", "second"):
        name = f"lock-wait {locked}"
        with Postgres(pg, "lock_" + locked) as db:
            db.psql("CREATE TABLE second(k integer); INSERT INTO second VALUES (7);")
            path = os.path.join(folder, "lock.yald")
            with open(path, "w") as f:
                f.write(LOCKED)
            holder = subprocess.Popen(["psql", "-X", "-q", "-d", db.db, "-c",
                                       f"BEGIN; LOCK TABLE {locked} IN ACCESS SHARE MODE; SELECT pg_sleep(600);"],
                                      env=dict(db.env, PGAPPNAME="yald_lock_holder"), stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            waiting = f"SELECT count(*) FROM pg_locks WHERE relation = '{locked}'::regclass AND {{}}"
            while db.psql(waiting.format("granted")) == "0" and holder.poll() is None:
                time.sleep(0.05)
            proc = subprocess.Popen([yald, "--db", db.on(pg), "lock.yald"], cwd=folder, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            while db.psql(waiting.format("NOT granted")) == "0" and proc.poll() is None:
                time.sleep(0.05)
            proc.send_signal(signal.SIGINT)
            # The server ends the holder's session (a killed client's session
            # would sleep on), and the DROP goes on.
            db.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                    "WHERE application_name = 'yald_lock_holder'")
            holder.wait(timeout=60)
            out, err = proc.communicate(timeout=300)
            err = err.decode(errors="replace")
            check(proc.returncode == 130, f"{name}: exit status {proc.returncode}, expected 130: {err}")
            # Neither table takes the run's rows, the one replaced before
            # the wait no more than the one waited for.
            check(db.kept() == f"{OLD}|old", f"{name}: the table results became {db.kept()}")
            second = db.psql("SELECT string_agg(k::text, ',') FROM second")
            check(second == "7", f"{name}: the table second became {second}")
            left = db.psql("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'yald\\_run\\_%'")
            check(left == "0", f"{name}: {left} tables of the run are left")


def run_cases(doc, cases, done):
    """A script's main: YALD is its one argument; cases(yald, folder) runs
    in a temporary folder and says what it left out; the status 0 after the
    line DONE (and what was left out), 1 after the failures' count."""
    if len(sys.argv) != 2:
        print(doc, file=sys.stderr)
        return 2
    yald = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        left_out = cases(yald, folder)
    if failures:
        print(f"{len(failures)} failure(s)", file=sys.stderr)
        return 1
    print(done + left_out)
    return 0


def all_cases(yald, folder):
    sqlite_cases(yald, folder)
    thread_cases(yald, folder)
    pg, gp = os.environ.get("YALD_PG_CONNSTR"), os.environ.get("YALD_GP_CONNSTR")
    if pg:
        pg_cases(yald, folder, pg)
        not_owner(yald, folder, pg)
        lock_wait(yald, folder, pg)
    if gp:
        indb_cases(yald, folder, gp)
    return "" if pg and gp else " (SQLite only)"


def main():
    return run_cases(__doc__, all_cases, "interrupted runs end as failed runs end")


if __name__ == "__main__":
    sys.exit(main())

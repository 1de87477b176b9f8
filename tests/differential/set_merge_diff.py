#!/usr/bin/env python3
"""Randomized differential test of SET, SET BY and MERGE BY: the same
generated tables and programs run on SQLite and on PostgreSQL, in both
null modes, and the rows the programs see must be the same on both.

Each case makes one to three small tables (0 to 40 rows of INTEGER,
DOUBLE PRECISION, VARCHAR and DATE columns, with duplicate and null keys,
null values, non-ASCII text, trailing blanks and quotes) and one program:
a plain SET, a SET BY over one or two keys (some DESCENDING), or a MERGE
BY that matches one to one, one to many or many to one; with IN= flags,
and at random a WHERE, KEEP=, RENAME= or an output table, which is then
read back by a second program.

What the database decides alone is compared as a multiset: the order of
rows whose BY keys are equal within one input (and the order of a table's
rows under a plain SET).  Everything else (the BY groups in their order,
the input each row comes from, FIRST. and LAST. on every row, the pairing
of a MERGE) is compared as a sequence.  Every row read also appears
exactly once: a SET sees as many rows as its inputs hold after WHERE.

  set_merge_diff.py [--seed N] [--cases N] [--workers N] [--keep DIR] YALD

The PostgreSQL server is the one YALD_PG_CONNSTR names (an ODBC
connection string, as scripts/pg_test_server.sh exports it); without it
the test is skipped (exit 77).  A failing case is written out (tables as
SQL, the program and both outputs) under --keep, or a temporary folder.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

SKIP = 77

KEY_DOMAINS = {
    "INTEGER": ["0", "1", "2", "3", "-7", "NULL"],
    "DOUBLE PRECISION": ["0.5", "-1.25", "3.0", "1e10", "NULL"],
    "VARCHAR": ["'a'", "'a '", "'b'", "'B'", "'\u00e9'", "'o''k'", "' '", "'\u65e5\u672c'", "NULL"],
    "DATE": ["'2024-02-29'", "'1999-12-31'", "'0001-01-01'", "NULL"],
}
VALUE_DOMAINS = {
    "INTEGER": lambda r: str(r.randint(-1000, 1000)),
    "DOUBLE PRECISION": lambda r: repr(r.choice([0.1, -2.5, 1e300, 3.0, 0.3333333333333333, -0.0])),
    "VARCHAR": lambda r: "'" + r.choice(["x", "y z", "q  ", "\u00fcn\u00ef", "say \"hi\"", "it''s", "",
                                          "\u20ac1", "tab\tin"]) + "'",
    "DATE": lambda r: "'" + r.choice(["2000-01-01", "2024-02-29", "1970-01-01", "9999-12-31"]) + "'",
}
TYPES = list(KEY_DOMAINS)


def sql_type(t, width):
    return f"VARCHAR({width})" if t == "VARCHAR" else t


class Case:
    """One generated case: its tables (name -> (columns, rows)), the program
    and what the comparison needs to know of it."""

    def __init__(self, number, rnd):
        self.number = number
        self.r = rnd
        self.tables = {}
        self.kind = rnd.choice(["set", "setby", "setby", "mergeby", "mergeby"])
        self.nkeys = 0 if self.kind == "set" else rnd.randint(1, 2)
        self.key_types = [rnd.choice(TYPES) for _ in range(max(self.nkeys, 1))]
        if self.kind == "set":
            self.nkeys = 0
        self.inputs = []
        self.output = None
        self.where = None
        self.build()

    def prefix(self):
        return f"d{self.number}_"

    def make_table(self, name, value_cols, unique_keys):
        r = self.r
        cols = []
        for i in range(max(self.nkeys, 1)):
            t = self.key_types[i]
            cols.append((f"k{i + 1}", t, r.choice([3, 4, 6])))
        for c, t in value_cols:
            cols.append((c, t, r.choice([8, 10, 12])))
        nrows = r.choice([0, 1, 3, 8, 20, 40]) if r.random() < 0.9 else 0
        rows, seen = [], set()
        for _ in range(nrows):
            key = tuple(r.choice(KEY_DOMAINS[t]) for (_, t, _) in cols[: max(self.nkeys, 1)])
            if unique_keys:
                if key in seen:
                    continue
                seen.add(key)
            vals = [("NULL" if r.random() < 0.15 else VALUE_DOMAINS[t](r)) for (_, t, _) in cols[len(key):]]
            rows.append(list(key) + vals)
        self.tables[name] = (cols, rows)

    def build(self):
        r = self.r
        p = self.prefix()
        if self.kind == "mergeby":
            n = r.randint(2, 3)
            dup = r.randrange(n) if r.random() < 0.7 else None  # one to many / many to one; else one to one
            for j in range(n):
                vals = [(f"{'abc'[j]}{i}", r.choice(TYPES)) for i in range(r.randint(1, 2))]
                self.make_table(f"{p}t{j + 1}", vals, unique_keys=(j != dup))
                self.inputs.append({"table": f"{p}t{j + 1}", "in": f"in{j + 1}", "values": [c for c, _ in vals],
                                    "options": ""})
        else:
            n = r.randint(1, 3)
            shared = [(f"v{i}", t) for i, t in enumerate(r.sample(TYPES, r.randint(1, 3)))]
            for j in range(n):
                vals = [c for c in shared if r.random() < 0.8] or shared[:1]
                self.make_table(f"{p}t{j + 1}", vals, unique_keys=False)
                self.inputs.append({"table": f"{p}t{j + 1}", "in": f"in{j + 1}", "values": [c for c, _ in vals],
                                    "options": ""})
            if r.random() < 0.3:
                k1 = self.tables[f"{p}t1"][0][0]
                self.where = "k1 is not null" if r.random() < 0.5 or k1[1] != "INTEGER" else "k1 > 0"
        # KEEP= on one input (the keys stay: BY needs them), RENAME= on another.
        if r.random() < 0.3:
            inp = r.choice(self.inputs)
            if len(inp["values"]) > 1:
                inp["values"] = inp["values"][:1]
                keep = [f"k{i + 1}" for i in range(max(self.nkeys, 1))] + inp["values"]
                inp["options"] += " keep=(" + " ".join(keep) + ")"
        if r.random() < 0.3 and self.kind == "mergeby":
            inp = r.choice(self.inputs)
            old = inp["values"][0]
            inp["values"][0] = "r_" + old
            inp["options"] += f" rename=({old}=r_{old})"
        self.descending = [r.random() < 0.3 for _ in range(self.nkeys)]
        if r.random() < 0.2:
            self.output = f"{p}out"

    # --- the program text -------------------------------------------------

    def keys(self):
        return [f"k{i + 1}" for i in range(self.nkeys)]

    def value_columns(self):
        seen = []
        for inp in self.inputs:
            for c in inp["values"]:
                if c not in seen:
                    seen.append(c)
        return seen

    def statement(self):
        verb = "merge" if self.kind == "mergeby" else "set"
        ins = " ".join(f"{i['table']} (in={i['in']}{i['options']})" for i in self.inputs)
        text = f"    {verb} {ins}"
        if self.where:
            text += " / where {" + self.where + "}"
        text += ";\n"
        if self.nkeys:
            by = " ".join(("descending " if d else "") + k for k, d in zip(self.keys(), self.descending))
            text += f"    by {by};\n"
        return text

    def put(self):
        items = ["'K'"] + [f"{k}=" for k in self.keys()] + ["'|F'"]
        items += [f"first.{k}= last.{k}=" for k in self.keys()] + ["'|I'"]
        items += [f"{i['in']}=" for i in self.inputs]
        if self.kind == "mergeby":
            for i in self.inputs:
                items += [f"'|{i['in']}'"] + [f"{c}=" for c in i["values"]]
        else:
            items += ["'|V'"] + [f"{c}=" for c in self.value_columns()]
        return "    put " + " ".join(items) + ";\n"

    def put_row(self):
        """The line of the columns an output table keeps, as its read-back prints them."""
        return "    put 'R' " + " ".join(c + "=" for c in self.keys() + self.value_columns()) + ";\n"

    def program(self):
        target = (self.output + " (overwrite=yes)") if self.output else "_null_"
        row = self.put_row() if self.output else ""
        return f"data {target};\n  method run();\n{self.statement()}{self.put()}{row}  end;\nenddata;\n"

    def readback(self):
        return f"data _null_;\n  method run();\n    set {self.output};\n{self.put_row()}  end;\nenddata;\n"

    def setup_sql(self):
        lines = []
        for name, (cols, rows) in self.tables.items():
            lines.append(f"CREATE TABLE {name} (" + ", ".join(f"{c} {sql_type(t, w)}" for c, t, w in cols) + ");")
            for row in rows:
                lines.append(f"INSERT INTO {name} VALUES (" + ", ".join(row) + ");")
        return "\n".join(lines) + "\n"

    def expected_rows(self):
        """How many rows a SET or SET BY reads; None where that is not simply
        the sum of its inputs (MERGE, WHERE)."""
        if self.kind == "mergeby" or self.where:
            return None
        return sum(len(self.tables[i["table"]][1]) for i in self.inputs)


# --- comparing what two runs printed --------------------------------------

def parse_line(line):
    """A PUT line as its segments: keys, flags, input flags and the value
    segments (one for SET, one an input for MERGE)."""
    parts = line.split(" |")
    return parts


def canonical(case, text):
    lines = [l for l in text.splitlines() if l.startswith("K")]
    groups, current, key = [], None, object()
    for line in lines:
        segs = parse_line(line)
        if segs[0] != key:
            key = segs[0]
            current = {"key": key, "flags": [], "ins": [], "values": {}}
            groups.append(current)
        current["flags"].append(segs[1])
        current["ins"].append(segs[2])
        if case.kind == "mergeby":
            # Each input's values are a multiset over the rows it took part in.
            flags = re.findall(r"in\d+=(\S*)", segs[2])
            for j, seg in enumerate(segs[3:]):
                if j < len(flags) and flags[j] == "1":
                    current["values"].setdefault(j, []).append(seg)
        else:
            current["values"].setdefault(segs[2], []).append(segs[3] if len(segs) > 3 else "")
    for g in groups:
        for v in g["values"].values():
            v.sort()
        g["values"] = sorted(g["values"].items(), key=lambda kv: str(kv[0]))
    return groups, len(lines)


def written(text):
    return sorted(l for l in text.splitlines() if l.startswith("R"))


# --- running ---------------------------------------------------------------

class Postgres:
    def __init__(self, connstr):
        fields = dict(re.findall(r"([A-Za-z]+)=(\{[^}]*\}|[^;]*)", connstr))
        self.connstr = connstr
        self.env = dict(os.environ, PGHOST=fields["Server"], PGPORT=fields["Port"], PGUSER=fields["Uid"],
                        PGPASSWORD=fields["Pwd"])
        self.admin = fields["Database"]
        self.db = f"yd_diff_{os.getpid()}"

    def psql(self, db, sql):
        run = subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", db], input=sql.encode("utf-8"),
                             capture_output=True, env=self.env, timeout=600)
        if run.returncode != 0:
            raise RuntimeError("psql failed: " + run.stderr.decode("utf-8", "backslashreplace"))

    def __enter__(self):
        self.psql(self.admin, f'DROP DATABASE IF EXISTS "{self.db}"; '
                              f"CREATE DATABASE \"{self.db}\" ENCODING 'UTF8' TEMPLATE template0;")
        return self

    def __exit__(self, *exc):
        self.psql(self.admin, f'DROP DATABASE IF EXISTS "{self.db}" WITH (FORCE);')

    def program_connstr(self):
        return re.sub(r"Database=[^;]*", "Database=" + self.db, self.connstr)


def run_yald(yald, text, name, db, ansi, work):
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    args = [yald, name, "--db", db] + (["--ansi"] if ansi else [])
    run = subprocess.run(args, cwd=work, capture_output=True, timeout=120)
    return run.returncode, run.stdout.decode("utf-8", "backslashreplace"), run.stderr.decode("utf-8",
                                                                                           "backslashreplace")


def run_case(yald, case, pg_connstr, root):
    """Runs the case on both databases in both null modes; returns a list of
    problems (empty when the databases agree)."""
    work = tempfile.mkdtemp(prefix=f"case{case.number}-", dir=root)
    sqlite_db = os.path.join(work, "tables.db")
    con = sqlite3.connect(sqlite_db)
    con.executescript(case.setup_sql())
    con.commit()
    con.close()
    problems, outputs = [], {}
    for ansi in (False, True):
        mode = "ansi" if ansi else "orv"
        for backend, db in (("sqlite", sqlite_db), ("pg", pg_connstr)):
            status, out, err = run_yald(yald, case.program(), f"c{case.number}.yald", db, ansi, work)
            if status != 0 or "runtime error:" in err or "Sanitizer" in err:
                problems.append(f"{backend}/{mode}: exit {status}\n{err}")
                continue
            back = ""
            if case.output:
                status, back, err = run_yald(yald, case.readback(), f"r{case.number}.yald", db, ansi, work)
                if status != 0:
                    problems.append(f"{backend}/{mode} read-back: exit {status}\n{err}")
                    continue
            outputs[(backend, mode)] = (out, back)
        if ("sqlite", mode) not in outputs or ("pg", mode) not in outputs:
            continue
        (s_out, s_back), (p_out, p_back) = outputs[("sqlite", mode)], outputs[("pg", mode)]
        s_canon, s_count = canonical(case, s_out)
        p_canon, p_count = canonical(case, p_out)
        if s_canon != p_canon:
            problems.append(f"{mode}: the rows differ between SQLite and PostgreSQL")
        want = case.expected_rows()
        for backend, count in (("sqlite", s_count), ("pg", p_count)):
            if want is not None and count != want:
                problems.append(f"{backend}/{mode}: {count} rows read, the inputs hold {want}")
        # An output table holds the rows the program wrote, on each database.
        for backend, out, back in (("sqlite", s_out, s_back), ("pg", p_out, p_back)):
            if case.output and written(out) != written(back):
                problems.append(f"{backend}/{mode}: the output table does not hold the rows written")
    if problems:
        with open(os.path.join(work, "setup.sql"), "w", encoding="utf-8") as f:
            f.write(case.setup_sql())
        for (backend, mode), (out, back) in outputs.items():
            with open(os.path.join(work, f"{backend}.{mode}.out"), "w", encoding="utf-8") as f:
                f.write(out + ("--- read back\n" + back if back else ""))
        if case.output:
            with open(os.path.join(work, "readback.yald"), "w", encoding="utf-8") as f:
                f.write(case.readback())
    else:
        shutil.rmtree(work, ignore_errors=True)
    return problems, work


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=300)
    ap.add_argument("--workers", type=int, default=6)
    ap.add_argument("--keep", default=None)
    ap.add_argument("yald")
    a = ap.parse_args()
    connstr = os.environ.get("YALD_PG_CONNSTR")
    if not connstr:
        print("skipped: YALD_PG_CONNSTR names no PostgreSQL server")
        return SKIP
    yald = os.path.abspath(a.yald)
    root = a.keep or tempfile.mkdtemp(prefix="yald-diff-")
    os.makedirs(root, exist_ok=True)
    rnd = random.Random(a.seed)
    cases = [Case(n, random.Random(rnd.getrandbits(64))) for n in range(a.cases)]
    failed = 0
    with Postgres(connstr) as pg:
        pg.psql(pg.db, "".join(c.setup_sql() for c in cases))
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.workers) as pool:
            futures = {pool.submit(run_case, yald, c, pg.program_connstr(), root): c for c in cases}
            for fut in concurrent.futures.as_completed(futures):
                case = futures[fut]
                problems, work = fut.result()
                if problems:
                    failed += 1
                    print(f"case {case.number} ({case.kind}): kept in {work}")
                    for p in problems:
                        print("  " + p.replace("\n", "\n    "))
    if not a.keep and failed == 0:
        shutil.rmtree(root, ignore_errors=True)
    print(f"differential: {a.cases - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

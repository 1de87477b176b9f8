#!/usr/bin/env python3
"""Randomized differential test of the generated code: one generated
program of expressions and statements over every scalar type run several
ways, and what it prints must be the same every way.

Each case declares variables of every scalar type (tinyint, smallint,
int, bigint, real, double, decimal, date, time, timestamp, char, varchar,
binary, varbinary) and two number arrays, gives some of them values (edge
values of their types, missing and special missing values; the others
stay null), runs a block of random statements (assignments that narrow
or convert, element assignments, IF, SELECT, sum statements) whose
expressions mix arithmetic at the edges, division by zero, comparisons,
conversions and built-ins with null arguments, and shows every variable
with PUT.  About half the blocks use numbers only and call nothing, so
that a loop around them keeps its variables in C locals.

The variants of a case, which print the same lines and messages (the
source lines stay where they are in each):
  tcc    the embedded C compiler (the host's default)
  cc     the system C compiler (YALD_CG_BACKEND=cc)
  opt    yald_options optfull; on the embedded compiler
  loop   the block inside DO of one round
  optcc, loopcc
         the same on the system C compiler (at random, they are slower)
  ubcc, ubloopcc
         the system C compiler trapping undefined behaviour
  clangopt
         clang as the system C compiler, optimised (at random, where found)
and the same again with --ansi (SQL null values), compared with the ANSI
run on the embedded compiler.

  codegen_diff.py [--seed N] [--cases N] [--case N]... [--workers N] [--keep DIR] YALD

A case whose outputs differ is written out (the program of each variant,
its output and messages) under --keep, or a temporary folder; the exit
status is 1 when one did.
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile

# name -> (declared type, category)
SCALARS = [
    ("t1", "tinyint", "int"), ("t2", "tinyint", "int"),
    ("s1", "smallint", "int"), ("s2", "smallint", "int"),
    ("i1", "int", "int"), ("i2", "int", "int"), ("i3", "int", "int"),
    ("g1", "bigint", "int"), ("g2", "bigint", "int"),
    ("f1", "real", "float"),
    ("d1", "double", "float"), ("d2", "double", "float"), ("d3", "double", "float"),
    ("p1", "decimal(8,2)", "dec"), ("p2", "decimal(18,4)", "dec"),
    ("dt1", "date", "date"), ("tm1", "time", "time"), ("ts1", "timestamp", "timestamp"),
    ("c1", "char(5)", "text"), ("v1", "varchar(8)", "text"), ("v2", "varchar(3)", "text"),
    ("b1", "binary(4)", "bin"), ("vb1", "varbinary(6)", "bin"),
]
ARRAYS = [("ai", "int", 3), ("ad", "double", 3)]
CATEGORY = {n: c for n, _, c in SCALARS}
NUMBER_VARS = [n for n, _, c in SCALARS if c in ("int", "float")]
DEC_VARS = [n for n, _, c in SCALARS if c == "dec"]
TEXT_VARS = [n for n, _, c in SCALARS if c == "text"]
TYPE_OF = {n: t for n, t, _ in SCALARS}

EDGE_INTS = ["0", "1", "-1", "2", "3", "7", "-7", "10", "100", "127", "-127", "128", "-128", "255",
             "32767", "-32767", "32768", "65535", "2147483647", "-2147483647", "2147483648",
             "3000000000", "4294967296", "9223372036854775807", "-9223372036854775807",
             "3074457345618258602", "4611686018427387904"]
EDGE_FITS = {
    "tinyint": ["0", "1", "-1", "7", "100", "127", "-127", "126", "-126"],
    "smallint": ["0", "1", "-3", "300", "32767", "-32767", "32766", "255"],
    "int": ["0", "2", "-5", "70000", "2147483647", "-2147483647", "2147483646", "715827882", "46341"],
    "bigint": ["0", "1", "-9", "9000000000", "9223372036854775807", "-9223372036854775807",
               "9223372036854775806", "3074457345618258602", "4294967296", "3037000500"],
}
EDGE_FLOATS = ["0.5", "-2.75", "1e10", "1e300", "-1e300", "1.5e-300", "0.1", "3.0", "-0.0",
               "2147483647.5", "9.3e18", "-9.3e18", "127.9", "-128.5", "32767.5"]
MISSINGS = [".", ".a", ".z", "._"]
DEC_LITS = ["1.25", "-3.50", "999999.99", "0.01", "123456.789"]
TEXT_LITS = ["'ab'", "''", "' x '", "'hello wor'", "'42'", "'  -7'", "'1e3'", "'2.5'", "'abc'",
             "'O''k'", "'9999999999'"]
DATE_LITS = ["date'2024-02-29'", "date'1970-01-01'", "date'9999-12-31'", "date'0001-01-01'",
             "date'2000-03-01'"]
TIME_LITS = ["time'00:00:00'", "time'23:59:59'", "time'12:30:15.5'"]
TS_LITS = ["timestamp'2024-02-29 23:59:59'", "timestamp'1970-01-01 00:00:00'",
           "timestamp'9999-12-31 23:59:59'", "timestamp'2000-01-01 12:00:00.25'"]
BIN_LITS = ["X'41424344'", "X'00'", "X'FFFF'", "X''", "X'0102030405060708'"]


class Gen:
    """One case: its declarations, initial values, block and PUTs."""

    def __init__(self, rnd, numbers_only):
        self.r = rnd
        self.numbers_only = numbers_only

    # -- numbers --------------------------------------------------------
    def index(self):
        r = self.r
        x = r.random()
        if x < 0.85:
            return str(r.randint(1, 3))
        if x < 0.93:
            return r.choice(["lp", "lp + 1", "ai[1]"])
        return r.choice(["0", "4", "i1", "t2 - 1"])

    def num_leaf(self):
        r = self.r
        x = r.random()
        if x < 0.45:
            return r.choice(NUMBER_VARS)
        if x < 0.55:
            a = r.choice(ARRAYS)
            return f"{a[0]}[{self.index()}]"
        if x < 0.75:
            return r.choice(EDGE_INTS)
        if x < 0.88:
            return r.choice(EDGE_FLOATS)
        if x < 0.93:
            return r.choice(MISSINGS)
        if not self.numbers_only:
            return r.choice(DEC_VARS + DEC_LITS)
        return r.choice(NUMBER_VARS)

    def num(self, depth=0):
        r = self.r
        if depth >= 3 or r.random() < 0.3:
            leaf = self.num_leaf()
            return f"({leaf})" if leaf.startswith("-") and r.random() < 0.5 else leaf
        x = r.random()
        if x < 0.45:
            op = r.choice(["+", "-", "*", "/", "+", "-", "*", "<>", "><", "**"])
            return f"{self.num(depth + 1)} {op} {self.num(depth + 1)}"
        if x < 0.55:
            return f"-({self.num(depth + 1)})"
        if x < 0.65:
            return f"({self.num(depth + 1)})"
        if x < 0.78:
            return f"({self.cond(depth + 1)})"
        if self.numbers_only:
            return f"({self.num(depth + 1)} {r.choice(['+', '*', '-'])} {self.num(depth + 1)})"
        return self.builtin(depth + 1)

    def builtin(self, depth):
        r = self.r
        num = lambda: self.num(depth)
        text = lambda: self.text(depth)
        forms = [
            lambda: f"abs({num()})",
            lambda: f"{r.choice(['mod', 'min', 'max', 'sum', 'power'])}({num()}, {num()})",
            lambda: f"{r.choice(['int', 'floor', 'ceil', 'sqrt', 'exp', 'log', 'missing', 'n', 'nmiss'])}({num()})",
            lambda: f"length({text()})",
            lambda: f"{r.choice(['index', 'cmp'])}({text()}, {text()})",
            lambda: f"to_double({r.choice(['dt1', 'tm1', 'ts1'])})",
            lambda: f"sign({r.choice(DEC_VARS)})",
            lambda: f"floor({r.choice(DEC_VARS)} * 2)",
        ]
        return r.choice(forms)()

    def cond(self, depth=0):
        r = self.r
        x = r.random()
        if depth >= 3 or x < 0.55:
            op = r.choice(["=", "ne", "^=", "<", ">", "<=", ">=", "eq", "lt", "ge"])
            if not self.numbers_only and r.random() < 0.3:
                # the other comparable types: text, dates, timestamps, decimals
                left, right = r.choice([(lambda: self.text(depth + 1), lambda: self.text(depth + 1)),
                                        (lambda: "dt1", lambda: r.choice(DATE_LITS)),
                                        (lambda: "ts1", lambda: r.choice(TS_LITS)),
                                        (lambda: r.choice(DEC_VARS), lambda: self.num(depth + 1))])
                return f"({left()} {op} {right()})"
            return f"({self.num(depth + 1)} {op} {self.num(depth + 1)})"
        if x < 0.75:
            return f"({self.cond(depth + 1)} {r.choice(['and', 'or'])} {self.cond(depth + 1)})"
        if x < 0.85:
            return f"not ({self.cond(depth + 1)})"
        return self.num_leaf()

    # -- the other types -------------------------------------------------
    def text(self, depth=0):
        r = self.r
        if depth >= 2 or r.random() < 0.4:
            return r.choice(TEXT_VARS + TEXT_LITS)
        f = r.choice(["cat", "substr2", "substr3", "trim", "upcase", "left", "strip", "repeat", "lowcase"])
        if f == "cat":
            return f"{self.text(depth + 1)} || {self.text(depth + 1)}"
        if f == "substr2":
            return f"substr({self.text(depth + 1)}, {r.choice(['1', '2', '0', '-1', '9', 'i1', 't2'])})"
        if f == "substr3":
            return (f"substr({self.text(depth + 1)}, {r.choice(['1', '2', '0', 'i1'])}, "
                    f"{r.choice(['1', '3', '0', '-2', '100', 't1'])})")
        if f == "repeat":
            return f"repeat({self.text(depth + 1)}, {r.choice(['0', '1', '2', 't2'])})"
        return f"{f}({self.text(depth + 1)})"

    def value_for(self, target):
        """An expression to assign to the variable `target`."""
        r = self.r
        cat = CATEGORY[target]
        if cat in ("int", "float"):
            if not self.numbers_only and r.random() < 0.1:
                return r.choice(TEXT_VARS + ["'  42'", "'2.5'", "'x'", "'1e3'"])
            return self.num()
        if cat == "dec":
            return self.num() if r.random() < 0.8 else r.choice(DEC_LITS + DEC_VARS)
        if cat == "text":
            if r.random() < 0.2:
                return self.num()
            return self.text()
        if cat == "date":
            return r.choice(DATE_LITS + ["intdt(dt1, i1)", "intdt(dt1, 1)", "intdt(dt1, -800000)",
                                         "to_date('2023-13-01')", "to_date('2024-02-28')",
                                         "as_date(d1)", "to_date(i1)", "to_date(v1)"])
        if cat == "time":
            return r.choice(TIME_LITS + ["to_time('25:00:00')", "to_time(d1)", "as_time(i1)", "to_time(v1)"])
        if cat == "timestamp":
            return r.choice(TS_LITS + ["intts(ts1, i1)", "intts(ts1, 86400)", "to_timestamp(d2)",
                                       "as_timestamp(g1)", "to_timestamp(v1)"])
        return r.choice(BIN_LITS + ["b1", "vb1"])

    def target(self):
        r = self.r
        if self.numbers_only:
            return r.choice(NUMBER_VARS)
        if r.random() < 0.65:
            return r.choice(NUMBER_VARS + DEC_VARS)
        return r.choice([n for n, _, _ in SCALARS])

    def assign(self):
        r = self.r
        if r.random() < 0.15:
            a = r.choice(ARRAYS)
            return f"{a[0]}[{self.index()}] = {self.num()};"
        if r.random() < 0.02:
            # the block's loop ends after this round all the same
            return f"lp = {r.choice(['1', '2', '3'])};"
        if r.random() < 0.08:
            t = r.choice([n for n in NUMBER_VARS if CATEGORY[n] == "int"])
            return f"{t} {r.choice(['+', '-'])} {r.choice(EDGE_INTS)};"
        t = self.target()
        return f"{t} = {self.value_for(t)};"

    def statement(self, depth=0):
        """One statement on one line."""
        r = self.r
        x = r.random()
        if depth >= 2 or x < 0.6:
            return self.assign()
        if x < 0.75:
            s = f"if {self.cond()} then {self.assign()}"
            if r.random() < 0.5:
                s += f" else {self.assign()}"
            return s
        if x < 0.82:
            inner = " ".join(self.statement(depth + 1) for _ in range(r.randint(1, 3)))
            return f"if {self.cond()} then do; {inner} end;"
        if x < 0.87:
            # a loop of its own inside the block, whose index only it uses
            inner = " ".join(self.statement(depth + 1) for _ in range(r.randint(1, 3)))
            return f"do lq = {r.choice(['1', '-1', 't2'])} to {r.choice(['2', '3', 'lp + 1'])}; {inner} end;"
        if self.numbers_only:
            return self.assign()
        if r.random() < 0.5:
            whens = " ".join(f"when ({self.cond()}) {self.assign()}" for _ in range(r.randint(1, 3)))
            other = f" otherwise {self.assign()}" if r.random() < 0.6 else ""
            return f"select; {whens}{other} end;"
        whens = " ".join(f"when ({v}) {self.assign()}" for v in r.sample(["0", "1", "2", "-1", "."], 2))
        return f"select ({self.num()}); {whens} otherwise; end;"

    def initial(self):
        r = self.r
        lines = ["lp = 1;"]
        for n, _, cat in SCALARS:
            x = r.random()
            if x < 0.2:
                continue  # stays null
            if cat in ("int", "float"):
                v = r.choice(EDGE_FITS.get(TYPE_OF[n], EDGE_INTS)) if (cat == "int" or r.random() < 0.5) \
                    else r.choice(EDGE_FLOATS)
                if r.random() < 0.12:
                    v = r.choice(MISSINGS)
            elif cat == "dec":
                v = r.choice(DEC_LITS + ["0", "7", "-1"])
            elif cat == "text":
                v = r.choice(TEXT_LITS)
            elif cat == "date":
                v = r.choice(DATE_LITS)
            elif cat == "time":
                v = r.choice(TIME_LITS)
            elif cat == "timestamp":
                v = r.choice(TS_LITS)
            else:
                v = r.choice(BIN_LITS)
            lines.append(f"{n} = {v};")
        for a, _, size in ARRAYS:
            for k in range(1, size + 1):
                if r.random() < 0.7:
                    lines.append(f"{a}[{k}] = {r.choice(EDGE_INTS[:12])};")
        return " ".join(lines)

    def program(self, nstatements):
        """The program as a list of lines with two slots, None, where the
        loop opens and closes, and the first line's slot for options."""
        decls = []
        for n, t, _ in SCALARS:
            decls.append(f"  dcl {t} {n};")
        for a, t, size in ARRAYS:
            decls.append(f"  dcl {t} {a}[{size}];")
        decls.append("  dcl int lp lq;")
        body = [self.statement() for _ in range(nstatements)]
        puts = []
        names = [n for n, _, _ in SCALARS]
        for k in range(0, len(names), 6):
            puts.append("put " + " ".join(f"{n}=" for n in names[k:k + 6]) + ";")
        for a, _, size in ARRAYS:
            puts.append("put " + " ".join(f"{a}[{k}]=" for k in range(1, size + 1)) + ";")
        lines = ["OPTIONS", "data _null_;"] + decls + ["  method run();", "    " + self.initial(), "LOOPOPEN"]
        lines += ["      " + s for s in body]
        lines += ["LOOPCLOSE"] + ["    " + p for p in puts] + ["  end;", "enddata;"]
        return lines


VARIANTS = [
    # name, optfull, loop, back end
    ("tcc", False, False, "tcc"),
    ("cc", False, False, "cc"),
    ("opt", True, False, "tcc"),
    ("loop", False, True, "tcc"),
    ("optcc", True, False, "cc"),
    ("loopcc", False, True, "cc"),
    ("optloop", True, True, "tcc"),
    ("ubcc", False, False, "ubcc"),
    ("ubloopcc", True, True, "ubcc"),
    ("clangopt", True, False, "clang"),
]

# The system C compiler with undefined behaviour trapped (no run-time
# library needed): a trap in the generated code stops the run, which then
# differs from the others.
UB_CC = """#!/bin/sh
exec cc "$@" -fsanitize=undefined,float-cast-overflow -fsanitize-undefined-trap-on-error
"""


HAVE_CLANG = shutil.which("clang") is not None
BROKEN = ("The generated C unit did not compile", "The run stopped with status", "runtime error:", "Sanitizer")


def render(lines, optfull, loop):
    out = []
    for line in lines:
        if line == "OPTIONS":
            out.append("yald_options optfull;" if optfull else "/* options */")
        elif line == "LOOPOPEN":
            out.append("    do lp = 1 to 1;" if loop else "    /* block */")
        elif line == "LOOPCLOSE":
            out.append("    end;" if loop else "    /* end of block */")
        else:
            out.append(line)
    return "\n".join(out) + "\n"


def run(yald, folder, text, backend, ansi):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "case.yald")
    with open(path, "w") as f:
        f.write(text)
    env = dict(os.environ)
    env.pop("YALD_CG_BACKEND", None)
    if backend in ("cc", "ubcc", "clang"):
        env["YALD_CG_BACKEND"] = "cc"
    if backend == "clang":
        env["YALD_CC"] = "clang"
    if backend == "ubcc":
        wrapper = os.path.join(folder, "ubcc.sh")
        with open(wrapper, "w") as f:
            f.write(UB_CC)
        os.chmod(wrapper, 0o755)
        env["YALD_CC"] = wrapper
    args = [yald, "--db", os.path.join(folder, "case.db")] + (["--ansi"] if ansi else []) + ["case.yald"]
    try:
        p = subprocess.run(args, cwd=folder, env=env, capture_output=True, timeout=120)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return "timeout", "", ""


def one_case(yald, seed, number, work):
    rnd = random.Random(f"{seed}:{number}")
    numbers_only = rnd.random() < 0.5
    g = Gen(rnd, numbers_only)
    lines = g.program(rnd.randint(3, 16))
    chosen = [v for v in VARIANTS if v[3] == "tcc" or v[0] in ("cc", "ubcc") or rnd.random() < 0.3]
    if not HAVE_CLANG:
        chosen = [v for v in chosen if v[3] != "clang"]
    folder = os.path.join(work, f"case{number}")
    results = {}
    for ansi in (False, True):
        for name, optfull, loop, backend in chosen:
            if ansi and backend != "tcc" and name != "cc" and rnd.random() < 0.5:
                continue
            key = ("ansi-" if ansi else "") + name
            results[key] = (render(lines, optfull, loop),) + run(yald, os.path.join(folder, key),
                                                                  render(lines, optfull, loop), backend, ansi)
    diffs = []
    for ansi in ("", "ansi-"):
        base = results[ansi + "tcc"]
        for key, res in results.items():
            if not key.startswith(ansi) or (ansi == "" and key.startswith("ansi-")) or key == ansi + "tcc":
                continue
            if res[1:] != base[1:]:
                diffs.append(key)
    rejected = "error" in results["tcc"][3] and results["tcc"][2] == "" and results["tcc"][1] != 0
    # Generated C that does not compile, or a run that stops, is a fault
    # however alike the variants are.
    crashed = any(r[1] not in (0, 1) or any(m in r[3] for m in BROKEN) for r in results.values())
    if not diffs and not crashed:
        shutil.rmtree(folder, ignore_errors=True)
    else:
        for key, (text, rc, out, err) in results.items():
            with open(os.path.join(folder, key, "result.txt"), "w") as f:
                f.write(f"exit {rc}\n--- stdout\n{out}--- stderr\n{err}")
    return number, numbers_only, diffs, rejected, crashed, folder


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=50)
    ap.add_argument("--workers", type=int, default=4)
    ap.add_argument("--keep")
    ap.add_argument("--case", type=int, action="append", help="run only this case (again)")
    ap.add_argument("yald")
    a = ap.parse_args()
    yald = os.path.abspath(a.yald)
    work = a.keep or tempfile.mkdtemp(prefix="codegen_diff_")
    os.makedirs(work, exist_ok=True)
    failed = rejected = 0
    with concurrent.futures.ThreadPoolExecutor(a.workers) as pool:
        for number, numbers_only, diffs, rej, crashed, folder in pool.map(
                lambda n: one_case(yald, a.seed, n, work), a.case or range(a.cases)):
            rejected += rej
            if diffs or crashed:
                failed += 1
                what = ", ".join(diffs) + (" (a run crashed or its C did not compile)" if crashed else "")
                print(f"case {number} ({'numbers' if numbers_only else 'mixed'}): differs: {what}: {folder}", flush=True)
    print(f"seed {a.seed}: {len(a.case) if a.case else a.cases} cases, {failed} differ, {rejected} refused by the compiler")
    if not a.keep and not failed:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

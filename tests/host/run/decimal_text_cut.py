#!/usr/bin/env python3
"""A DECIMAL read from text longer than its place in the row.

SQLite keeps text of any length in a VARCHAR(4) column, so a number's text
can outgrow the place the reader gives a declared DECIMAL variable; the
data source then cuts it.  Such a value is no value of the column: it is
reported and null, the run fails, and no byte beyond the place is read (the
sanitizers would say so).  Text that fits its place reads as ever.  On both
C back ends.

  decimal_text_cut.py YALD
"""
import os
import sqlite3
import subprocess
import sys
import tempfile

PROGRAM = """data _null_;
  dcl decimal(5,2) t;
  method run();
    set v;
    put k= t=;
  end;
enddata;
"""

# (k, the text, what PUT shows of it)
CASES = [
    (1, "12.5", "12.50"),
    (2, "1." + "1" * 100000, ""),
    (3, "-123.456", ""),
    (4, "1.5   ", "1.50"),
]
NOT_FIT = "A decimal result does not fit precision 5 and scale 2; the result is null."


def run(yald, backend):
    with tempfile.TemporaryDirectory(prefix="yald-dec-cut-") as work:
        db = os.path.join(work, "t.db")
        con = sqlite3.connect(db)
        con.execute("CREATE TABLE v (k INTEGER, t VARCHAR(4))")
        con.executemany("INSERT INTO v VALUES (?, ?)", [(k, text) for k, text, _ in CASES])
        con.commit()
        con.close()
        with open(os.path.join(work, "cut.yald"), "w") as f:
            f.write(PROGRAM)
        env = dict(os.environ)
        if backend == "cc":
            env["YALD_CG_BACKEND"] = "cc"
        else:
            env.pop("YALD_CG_BACKEND", None)
        return subprocess.run([yald, "cut.yald", "--db", db], cwd=work, capture_output=True, text=True,
                              timeout=300, env=env)


def main():
    yald = sys.argv[1]
    failures = []
    for backend in ("tcc", "cc"):
        r = run(yald, backend)
        want_out = "".join(f"k={k} t={shown}\n" for k, _, shown in CASES)
        cut = sum(1 for _, text, _ in CASES if len(text.rstrip()) > 7)
        errors = [line for line in r.stderr.splitlines() if ": error: " in line]
        if "Sanitizer" in r.stderr:
            failures.append(f"{backend}: the sanitizer reported a fault\n{r.stderr}")
        if r.stdout != want_out:
            failures.append(f"{backend}: standard output\n{r.stdout}\nexpected\n{want_out}")
        if len(errors) != cut or any(NOT_FIT not in line for line in errors):
            failures.append(f"{backend}: messages\n{r.stderr}")
        if r.returncode != 1:
            failures.append(f"{backend}: exit status {r.returncode}, expected 1")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

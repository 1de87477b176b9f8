#!/usr/bin/env python3
"""How the compile of one program grows with the size of one construct:
a single assignment joining N operands with ||, one adding N constants
with +, a table option list of N words, statements nested N deep, N
declared variables, a PUT of a whole array of N elements (compile and run)
and a string literal of N kilobytes.  Each size runs through the command-line host on both C back ends;
the time and the peak memory are printed beside the time of the smallest
size scaled by N (the figure a linear path would give).

usage: run.py YALD [SIZES...]   (a release build's yald; default 1000 2000 4000 8000)

Figures of a release build on a loaded machine (seconds, peak MB):
  || numbers    N=2000  tcc 0.33 s 28 MB -> 0.09 s 23 MB;  cc 3.21 s 232 MB -> 1.15 s 119 MB
                N=4000  tcc 1.02 s 42 MB -> 0.15 s 31 MB;  cc 5.33 s 435 MB -> 2.69 s 207 MB
    (each number's conversion took a temporary, a member of the unit's
    variable record that every access of it searched; now none does.  What
    cc still spends is its own work on one function of N calls.)
  literal of 20 MB      tcc 1.92 s 1100 MB -> 1.7 s 361 MB;  cc 2.11 s 1099 MB -> 1.9 s 361 MB
    (left: the program text as QVChar, four bytes a character, the
    literal's symbol and the run's copy of the constant's text.)
"""
import os
import subprocess
import sys
import tempfile
import time


def concat_chain(n):
    return ("data _null_;\n  dcl varchar(100000) s;\n  dcl char(3) a;\n  method run();\n"
            "    a = 'ab';\n    s = " + " || ".join(["a"] * n) + ";\n    put s $10.;\n  end;\nenddata;\n")


def number_chain(n):
    # Numbers in a chain are converted literals: folded to text, each one a
    # constant of the unit (at most 5,000, the deepest expression taken).
    n = min(n, 5000)
    return ("data _null_;\n  dcl varchar(1000000) s;\n  method run();\n    s = " +
            " || ".join(str(i) for i in range(n)) + ";\n    put s $10.;\n  end;\nenddata;\n")


def option_list(n):
    # A table's option list of n unknown options, absorbed as the parser
    # recovers (about 3 bytes an option).
    return "data t(" + "a[1" * n + "); method run(); end; enddata;\n"


def nested_blocks(n):
    n = min(n, 990)
    return ("data _null_;\n  dcl int x;\n  method run();\n" + "do; " * n + "x = 1;" + " end;" * n +
            "\n  end;\nenddata;\n")


def plus_chain(n):
    n = min(n, 5000)  # the deepest expression the compiler takes
    return ("data _null_;\n  dcl double x;\n  method run();\n    x = " + " + ".join(["1"] * n) +
            ";\n    put x=;\n  end;\nenddata;\n")


def many_variables(n):
    return ("data _null_;\n" + "".join("  dcl double v%d;\n" % i for i in range(n)) +
            "  method run();\n    v0 = 1;\n    put v0=;\n  end;\nenddata;\n")


def put_array(n):
    return ("data _null_;\n  dcl int m[%d];\n  dcl int i;\n  method run();\n"
            "    do i = 1 to %d; m[i] = i; end;\n    put m[*]=;\n  end;\nenddata;\n" % (n * 8, n * 8))


def string_literal(n):
    return ("data _null_;\n  dcl varchar(100000000) s;\n  method run();\n    s = '" + "x" * (n * 1024) +
            "';\n    put 'done';\n  end;\nenddata;\n")


def measure(yald, text, backend):
    with tempfile.NamedTemporaryFile("w", suffix=".yald", delete=False) as f:
        f.write(text)
        name = f.name
    env = dict(os.environ, YALD_CG_BACKEND=backend)
    start = time.monotonic()
    child = subprocess.Popen([yald, "--db", ":memory:", name], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
    elapsed = time.monotonic() - start
    os.unlink(name)
    return elapsed, usage.ru_maxrss // 1024


def main():
    yald = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [1000, 2000, 4000, 8000]
    for label, make in (("|| operands", concat_chain), ("|| numbers", number_chain), ("+ constants", plus_chain),
                        ("option words", option_list), ("nested DO blocks", nested_blocks),
                        ("variables", many_variables), ("array elements/8", put_array),
                        ("literal KB", string_literal)):
        for backend in ("tcc", "cc"):
            base = None
            for n in sizes:
                t, mb = measure(yald, make(n), backend)
                base = base or t / n
                print("%-17s %-3s N=%6d  %7.2f s  (linear: %6.2f s)  peak %5d MB" % (label, backend, n, t, base * n, mb))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Generated code beside C: one arithmetic loop of ITERATIONS rounds
(integers and doubles, a multiply that could overflow, an array element,
a method call), written once in yald and once in C, in one run:

  - yald on libtcc (the default back end),
  - yald on the system C compiler at full optimisation (yald_options optfull),
  - the same loop in C compiled with -O2.

Each side runs as its own process, the three taking turns round by round;
the figures are medians of the rounds (wall clock, compile included for
yald), and every side must print the same line.

usage: arith_loop.py [--yald PATH] [--cc CC] [--iterations N] [--rounds N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

YALD = """%(options)sdata _null_;
  dcl bigint i s p;
  dcl int j;
  dcl double d;
  dcl bigint a[16];
  method half(double x) returns double;
    return x * 0.5;
  end;
  method run();
    do j = 1 to 16; a[j] = 0; end;
    s = 0; d = 0; j = 1;
    do i = 1 to %(n)d;
      p = i * 3;
      a[j] = a[j] + p;
      s = s + p;
      d = d + half(i);
      j = j + 1;
      if j > 16 then j = 1;
    end;
    put s= d= a[5]=;
  end;
enddata;
"""

C = r"""#include <stdio.h>
#include <stdint.h>
static int64_t a[16];
static double half(double x) { return x * 0.5; }
int main(void)
{
    int64_t s = 0, p;
    double d = 0;
    int j = 1;
    for (int64_t i = 1; i <= %(n)d; i++) {
        p = i * 3;
        a[j - 1] = a[j - 1] + p;
        s = s + p;
        d = d + half((double)i);
        j = j + 1;
        if (j > 16) j = 1;
    }
    printf("s=%%lld d=%%.0f a[5]=%%lld\n", (long long)s, d, (long long)a[4]);
    return 0;
}
"""


def run(cmd, env=None):
    start = time.perf_counter()
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    secs = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed (exit {proc.returncode}):\n{proc.stderr.decode(errors='replace')}")
    return secs, proc.stdout.decode().strip()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--yald", default=os.path.join(here, "..", "..", "build-rel", "bin", "yald"))
    ap.add_argument("--cc", default=os.environ.get("YALD_CC") or shutil.which("cc") or "cc")
    ap.add_argument("--iterations", type=int, default=50000000)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    yald = os.path.abspath(args.yald)

    work = tempfile.mkdtemp(prefix="yald-bench-arith-")
    try:
        tcc_prog = os.path.join(work, "loop_tcc.yald")
        cc_prog = os.path.join(work, "loop_cc.yald")
        with open(tcc_prog, "w") as f:
            f.write(YALD % {"options": "", "n": args.iterations})
        with open(cc_prog, "w") as f:
            f.write(YALD % {"options": "yald_options optfull;\n", "n": args.iterations})
        csrc, cexe = os.path.join(work, "loop.c"), os.path.join(work, "loop")
        with open(csrc, "w") as f:
            f.write(C % {"n": args.iterations})
        subprocess.run([args.cc, "-O2", "-o", cexe, csrc], check=True)

        env = dict(os.environ)
        env.pop("YALD_CG_BACKEND", None)
        sides = [("C -O2", [cexe], None), ("yald on libtcc", [yald, tcc_prog], env),
                 ("yald on cc, optfull", [yald, cc_prog], env)]
        times = {name: [] for name, _, _ in sides}
        outputs = {}
        for _ in range(args.rounds):
            for name, cmd, e in sides:
                secs, out = run(cmd, e)
                times[name].append(secs)
                outputs[name] = out
        if len(set(outputs.values())) != 1:
            for name, out in outputs.items():
                print(f"{name}: {out}")
            sys.exit("the sides print different results")
        c = statistics.median(times["C -O2"])
        print(f"iterations: {args.iterations}; medians of {args.rounds} alternating rounds; load {os.getloadavg()[0]:.1f}")
        print(f"{'side':24} {'median s':>9} {'x C -O2':>8}   rounds")
        for name, _, _ in sides:
            m = statistics.median(times[name])
            print(f"{name:24} {m:9.3f} {m / c:8.2f}   " + " ".join(f"{t:.3f}" for t in times[name]))
        print(f"result: {outputs['C -O2']}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

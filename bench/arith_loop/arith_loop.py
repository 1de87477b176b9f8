#!/usr/bin/env python3
"""Generated code beside C: an arithmetic loop of ITERATIONS rounds
(integers and doubles, a multiply that could overflow, an array element),
once with a method call a round and once without, each written in yald
and in C, in one run:

  - yald on libtcc (the default back end),
  - yald on the system C compiler at full optimisation (yald_options optfull),
  - the same loop in C compiled with -O2,
  - the same loop in C compiled by tcc (the libtcc back end's own limit),
    when tcc is installed,
  - the same loop in Lua 5.4, when lua5.4 is installed.

Each side runs as its own process, the sides taking turns round by round;
the figures are medians of the rounds (wall clock, compile included for
yald), and every side must print the same line.  The loop alone is the
median less that of the same program run for one round (the compile and
the process), shown beside it.

The loop alone of each side is shown as a multiple of the C -O2 loop, of
the tcc loop and of the Lua loop.

usage: arith_loop.py [--yald PATH] [--cc CC] [--tcc TCC] [--lua LUA] [--iterations N] [--rounds N]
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
      d = d + %(half)s;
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
        d = d + %(half)s;
        j = j + 1;
        if (j > 16) j = 1;
    }
    printf("s=%%lld d=%%.0f a[5]=%%lld\n", (long long)s, d, (long long)a[4]);
    return 0;
}
"""


LUA = """local function half(x) return x * 0.5 end
local a = {}
for j = 1, 16 do a[j] = 0 end
local s, d, j, p = 0, 0.0, 1, 0
for i = 1, %(n)d do
  p = i * 3
  a[j] = a[j] + p
  s = s + p
  d = d + %(half)s
  j = j + 1
  if j > 16 then j = 1 end
end
print(string.format("s=%%d d=%%.0f a[5]=%%d", s, d, a[5]))
"""


def run(cmd, env):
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
    ap.add_argument("--tcc", default=shutil.which("tcc"))
    ap.add_argument("--lua", default=shutil.which("lua5.4"))
    ap.add_argument("--iterations", type=int, default=50000000)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    yald = os.path.abspath(args.yald)

    env = dict(os.environ)
    env.pop("YALD_CG_BACKEND", None)
    work = tempfile.mkdtemp(prefix="yald-bench-arith-")
    cases = [("with a method call", "half(i)", "half((double)i)", "half(i)"),
             ("arithmetic alone", "i * 0.5", "(double)i * 0.5", "i * 0.5")]
    names = ["C -O2"] + (["C on tcc"] if args.tcc else []) + ["yald on libtcc", "yald on cc, optfull"] + \
        (["Lua 5.4"] if args.lua else [])
    print(f"iterations: {args.iterations}; medians of {args.rounds} alternating rounds; load {os.getloadavg()[0]:.1f}")
    if not args.tcc:
        print("tcc not found: no C on tcc side")
    if not args.lua:
        print("lua5.4 not found: no Lua side")
    try:
        for title, yhalf, chalf, lhalf in cases:
            sides = []
            for n in (args.iterations, 1):
                tag = "full" if n > 1 else "one"
                tcc_prog = os.path.join(work, f"loop_tcc_{tag}.yald")
                cc_prog = os.path.join(work, f"loop_cc_{tag}.yald")
                with open(tcc_prog, "w") as f:
                    f.write(YALD % {"options": "", "n": n, "half": yhalf})
                with open(cc_prog, "w") as f:
                    f.write(YALD % {"options": "yald_options optfull;\n", "n": n, "half": yhalf})
                csrc, cexe = os.path.join(work, f"loop_{tag}.c"), os.path.join(work, f"loop_{tag}")
                with open(csrc, "w") as f:
                    f.write(C % {"n": n, "half": chalf})
                subprocess.run([args.cc, "-O2", "-o", cexe, csrc], check=True)
                sides += [(f"C -O2|{tag}", [cexe]), (f"yald on libtcc|{tag}", [yald, tcc_prog]),
                          (f"yald on cc, optfull|{tag}", [yald, cc_prog])]
                if args.tcc:
                    texe = os.path.join(work, f"loop_tcc_{tag}")
                    subprocess.run([args.tcc, "-o", texe, csrc], check=True)
                    sides.append((f"C on tcc|{tag}", [texe]))
                if args.lua:
                    lsrc = os.path.join(work, f"loop_{tag}.lua")
                    with open(lsrc, "w") as f:
                        f.write(LUA % {"n": n, "half": lhalf})
                    sides.append((f"Lua 5.4|{tag}", [args.lua, lsrc]))
            times = {name: [] for name, _ in sides}
            outputs = {}
            for _ in range(args.rounds):
                for name, cmd in sides:
                    secs, out = run(cmd, env)
                    times[name].append(secs)
                    # A single round's double prints apart in C and Lua: only the yald sides agree there.
                    if name.endswith("|full") or name.startswith("yald "):
                        outputs.setdefault(name.split("|")[1], set()).add(out)
            if any(len(v) != 1 for v in outputs.values()):
                sys.exit(f"{title}: the sides print different results: {outputs}")
            med = {name: statistics.median(t) for name, t in times.items()}
            loops = {name: med[name + "|full"] - med[name + "|one"] for name in names}
            peers = [p for p in ("C -O2", "C on tcc", "Lua 5.4") if p in loops]

            def ratio(loop, peer):
                return loop / loops[peer] if loops[peer] > 0 else 0

            print(f"\n{title}")
            print(f"{'side':24} {'median s':>9} {'x C -O2':>8} {'one round s':>12} {'loop s':>8} " +
                  " ".join(f"{'x ' + p + ' loop':>16}" for p in peers) + "   rounds")
            for name in names:
                full, one = med[name + "|full"], med[name + "|one"]
                print(f"{name:24} {full:9.3f} {full / med['C -O2|full']:8.2f} {one:12.3f} {loops[name]:8.3f} " +
                      " ".join(f"{ratio(loops[name], p):16.2f}" for p in peers) + "   " +
                      " ".join(f"{t:.3f}" for t in times[name + "|full"]))
            print(f"result: {next(iter(outputs['full']))}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

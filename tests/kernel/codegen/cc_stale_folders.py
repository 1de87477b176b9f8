#!/usr/bin/env python3
"""The system compiler's private folders of processes that ended without
removing theirs (a run that crashed) are removed when the next process
makes its own; a folder of a live process and anything not ours stay.

usage: cc_stale_folders.py YALD
"""
import os
import subprocess
import sys
import tempfile


def main():
    yald = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        ended = subprocess.Popen(["true"])
        ended.wait()
        stale = os.path.join(tmp, "yald-cg-%d-AbCdEf" % ended.pid)
        os.mkdir(stale, 0o700)
        with open(os.path.join(stale, "%d-0-yalddata.c" % ended.pid), "w") as f:
            f.write("left behind\n")
        live = os.path.join(tmp, "yald-cg-%d-XyZxYz" % os.getpid())
        os.mkdir(live, 0o700)
        other = os.path.join(tmp, "yald-cg-notapid")
        os.mkdir(other, 0o700)
        program = os.path.join(tmp, "hello.yald")
        with open(program, "w") as f:
            f.write("data _null_;\n  method run();\n    put 'hello';\n  end;\nenddata;\n")
        env = dict(os.environ, TMPDIR=tmp, YALD_CG_BACKEND="cc")
        run = subprocess.run([yald, "--db", ":memory:", program], env=env, capture_output=True, text=True)
        failures = []
        if run.returncode != 0 or run.stdout.strip() != "hello":
            failures.append("the program did not run: %r %r" % (run.stdout, run.stderr))
        if os.path.exists(stale):
            failures.append("the folder of the ended process is still there")
        if not os.path.isdir(live):
            failures.append("the folder of a live process was removed")
        if not os.path.isdir(other):
            failures.append("a folder without a process id was removed")
        own = [n for n in os.listdir(tmp) if n.startswith("yald-cg-") and n not in
               (os.path.basename(live), os.path.basename(other))]
        if own:
            failures.append("the run left its own folder behind: %s" % own)
        for f in failures:
            print(f)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

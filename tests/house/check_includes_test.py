#!/usr/bin/env python3
"""The include checker (scripts/check_includes.py) on small trees of its
own: each case is one file with one include, and the fault the checker
reports for it, or none.

Usage: check_includes_test.py SOURCE_DIR
"""
import pathlib
import subprocess
import sys
import tempfile

# Files every tree holds, so that an include finds its header.
HEADERS = (
    'qvkernel/include/qvkernel/kernel/qvk.h', 'qvkernel/src/pool.h', 'qvkernel/diag/diag.h',
    'vexa/src/core/comp.h', 'vexa/src/host/host.h', 'vexa/src/values/value.h',
    'vexa/src/runtime/qvedset.h', 'vexa/src/frontend/build/build_expr.h', 'vexa/src/frontend/parse/parse.h',
    'vexa/src/sema/symtab.h', 'vexa/src/codegen/emit.h', 'vexa/src/driver/compile/compile.h',
    'vexa/src/indb/indb.h', 'vexa/src/pelto/pelto.h', 'vexa/udfinc/qvcsparm.h',
    'tests/support/test_env.h', 'tools/yald/session.h', 'bench/bench_timer.h',
)

# (including file, header it names, the fault's folder or None, or the
# whole fault when it is no folder's).  A header written <...> is included
# in that form, any other as "...".
CASES = (
    # Down the order, or within a folder: no fault.
    ('vexa/src/host/names.cpp', 'core/comp.h', None),
    ('vexa/src/values/put.cpp', 'host/host.h', None),
    ('vexa/src/frontend/scan.cpp', 'runtime/qvedset.h', None),
    ('vexa/src/sema/walk.cpp', 'frontend/build/build_expr.h', None),
    ('vexa/src/driver/exec.cpp', 'codegen/emit.h', None),
    ('vexa/src/indb/run.cpp', 'driver/compile/compile.h', None),
    ('vexa/src/pelto/fetch.cpp', 'values/value.h', None),
    ('vexa/src/runtime/rows.cpp', 'qvkernel/kernel/qvk.h', None),
    ('vexa/src/host/diag_use.cpp', 'diag.h', None),
    ('vexa/src/codegen/local.cpp', 'emit.h', None),
    ('qvkernel/src/pool.cpp', 'pool.h', None),
    ('vexa/udfinc/qvcsparm.c', 'qvcsparm.h', None),
    ('tests/values/put_test.cpp', 'indb/indb.h', None),
    # Up the order.
    ('vexa/src/core/sym.h', 'host/host.h', 'host'),
    ('vexa/src/values/put.cpp', 'sema/symtab.h', 'sema'),
    ('vexa/src/runtime/rows.cpp', 'frontend/parse/parse.h', 'frontend'),
    ('vexa/src/runtime/rows.cpp', 'driver/compile/compile.h', 'driver'),
    ('vexa/src/codegen/decls.cpp', 'driver/compile/compile.h', 'driver'),
    ('vexa/src/driver/exec.cpp', 'indb/indb.h', 'indb'),
    # Lower, but refused all the same.
    ('vexa/src/sema/walk.cpp', 'frontend/parse/parse.h', 'frontend'),
    ('vexa/src/codegen/decls.cpp', 'frontend/build/build_expr.h', 'frontend'),
    # The reader library is a library of its own.
    ('vexa/src/pelto/fetch.cpp', 'runtime/qvedset.h', 'runtime'),
    ('vexa/src/driver/exec.cpp', 'pelto/pelto.h', 'pelto'),
    # Libraries include nothing of the programs that use them.
    ('vexa/src/host/names.cpp', 'test_env.h', 'tests'),
    ('vexa/src/driver/exec.cpp', 'yald/session.h', 'tools'),
    ('vexa/src/values/put.cpp', 'bench_timer.h', 'bench'),
    ('qvkernel/src/pool.cpp', 'core/comp.h', 'vexa'),
    ('vexa/udfinc/qvcsparm.c', 'core/comp.h', 'vexa/src'),
    # Either form of include counts, by the file it reaches: <...> below
    # vexa/src as "..." does, a name relative to the including file by the
    # folder it lands in; a <...> include of no file in the tree is a
    # system header.
    ('vexa/src/host/names.cpp', '<core/comp.h>', None),
    ('vexa/src/values/put.cpp', '<stdio.h>', None),
    ('vexa/src/codegen/local.cpp', '../codegen/emit.h', None),
    ('vexa/src/values/put.cpp', '<sema/symtab.h>', 'sema'),
    ('vexa/src/values/put.cpp', '../sema/symtab.h', 'sema'),
    ('vexa/src/sema/walk.cpp', '../frontend/parse/parse.h', 'frontend'),
    ('vexa/src/pelto/fetch.cpp', '<runtime/qvedset.h>', 'runtime'),
    ('qvkernel/src/pool.cpp', '<core/comp.h>', 'vexa'),
    ('vexa/udfinc/qvcsparm.c', '../src/core/comp.h', 'vexa/src'),
    ('vexa/udfinc/qvcsparm.c', '<core/comp.h>', 'vexa/src'),
    # A folder of vexa/src outside the order, or a file beside the
    # folders, is a fault whatever it includes.
    ('vexa/src/extra/tool.cpp', 'core/comp.h', ': extra/ stands nowhere in the include order'),
    ('vexa/src/loose.cpp', 'core/comp.h', ': vexa/src itself stands nowhere in the include order'),
    # An upward include on the checker's list passes; a listed file that no
    # longer makes it says so.
    ('vexa/src/frontend/tree_dump.cpp', 'sema/symtab.h', None),
    ('vexa/src/frontend/tree_dump.cpp', 'core/comp.h',
     ': no longer includes "sema/symtab.h": take it off the list of upward includes'),
)


def run_case(checker, including, header):
    with tempfile.TemporaryDirectory() as d:
        root = pathlib.Path(d)
        for h in HEADERS:
            (root / h).parent.mkdir(parents=True, exist_ok=True)
            (root / h).write_text('')
        path = root / including
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(f'#include {header}\n' if header.startswith('<') else f'#include "{header}"\n')
        out = subprocess.run([sys.executable, str(checker), str(root)], capture_output=True, text=True)
        return out.returncode, out.stdout.splitlines()


def main():
    source = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    checker = source / 'scripts/check_includes.py'
    failures = 0
    for including, header, folder in CASES:
        rc, faults = run_case(checker, including, header)
        if folder and folder.startswith(':'):
            want = [including + folder]
        else:
            want = [f'{including}: includes "{header.strip("<>")}" of {folder}/'] if folder else []
        if faults != want or rc != (1 if folder else 0):
            print(f'FAIL {including} -> {header}: want {want}, got {faults} (exit {rc})')
            failures += 1
    print(f'{len(CASES) - failures} of {len(CASES)} cases pass')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

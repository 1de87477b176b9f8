#!/usr/bin/env python3
"""Checks that includes run one way between the folders.

  - the kernel layer (qvkernel/) and the diagnostics manager (diag/) include
    nothing of vexa;
  - in vexa/src, core includes only core; host only core and host; values
    only core, host and values; sema nothing of the front end but its tree
    builders (frontend/build).

Usage: check_includes.py [SOURCE_DIR].  Prints every include that breaks a
rule and exits 1 when there is one.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.m4', '.y')

# vexa/src/<folder>: the vexa folders it may include, and prefixes of those
# it may not that are allowed all the same.
VEXA_RULES = {
    'core': ({'core'}, ()),
    'host': ({'core', 'host'}, ()),
    'values': ({'core', 'host', 'values'}, ()),
    'sema': (None, ('frontend/build/',)),
}
SEMA_FORBIDDEN = {'frontend'}


def sources(folder):
    return sorted(p for p in folder.rglob('*') if p.is_file() and p.suffix in SOURCES)


def includes(path):
    text = path.read_text(encoding='utf-8', errors='replace')
    return INCLUDE.findall(text)


def vexa_folder(root, name):
    """The vexa/src folder an include names, or None."""
    first = name.split('/', 1)[0]
    if '/' in name and (root / 'vexa/src' / name).is_file():
        return first
    return None


def in_vexa(root, name):
    """Whether a file of vexa's tree answers to the include."""
    return any(p.as_posix().endswith('/' + name) for p in (root / 'vexa').rglob(pathlib.Path(name).name))


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    faults = []

    # The kernel layer and the diagnostics manager: nothing of vexa.
    for top in ('qvkernel', 'diag'):
        for path in sources(root / top):
            for name in includes(path):
                local = [path.parent / name, root / top / 'src' / name, root / top / 'include' / name,
                         root / 'qvkernel/include' / name, root / 'diag' / name]
                if name.startswith('vexa/') or (not any(p.is_file() for p in local)
                                               and in_vexa(root, name)):
                    faults.append(f'{path.relative_to(root)}: includes "{name}" of vexa')

    for folder, (allowed, exceptions) in VEXA_RULES.items():
        for path in sources(root / 'vexa/src' / folder):
            for name in includes(path):
                used = vexa_folder(root, name)
                if not used or name.startswith(exceptions):
                    continue
                refused = used not in allowed if allowed is not None else used in SEMA_FORBIDDEN
                if refused:
                    faults.append(f'{path.relative_to(root)}: includes "{name}" of {used}/')

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/env python3
"""Checks that includes run one way between the folders.

  - the kernel layer (qvkernel/, the diagnostics manager in qvkernel/diag
    among it) includes nothing outside itself;
  - in vexa/src, core includes only core; host only core and host; values
    only core, host and values; sema nothing of the front end but its tree
    builders (frontend/build); the code generator nothing of the front end;
    the program runtime nothing of the front end, sema, the code
    generator or the driver.

Usage: check_includes.py [SOURCE_DIR].  Prints every include that breaks a
rule and exits 1 when there is one.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.inc', '.m4', '.y')

# Where the kernel's quoted includes are looked for, besides the including
# file's own folder.
KERNEL_INCLUDE_DIRS = ('qvkernel/src', 'qvkernel/include', 'qvkernel/diag')

# vexa/src/<folder>: the vexa folders it may include (None: any but the
# refused ones), the folders it may not, and prefixes of refused folders
# that are allowed all the same.
VEXA_RULES = {
    'core': ({'core'}, set(), ()),
    'host': ({'core', 'host'}, set(), ()),
    'values': ({'core', 'host', 'values'}, set(), ()),
    'sema': (None, {'frontend'}, ('frontend/build/',)),
    'codegen': (None, {'frontend'}, ()),
    'runtime': (None, {'frontend', 'sema', 'codegen', 'driver'}, ()),
}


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


def outside_kernel(root, name):
    """The first folder outside the kernel with a file that answers to the
    include, or None."""
    base = pathlib.Path(name).name
    for top in sorted(p.name for p in root.iterdir() if p.is_dir()):
        # The kernel itself, hidden folders and build trees are not searched.
        if top == 'qvkernel' or top.startswith('.') or (root / top / 'CMakeCache.txt').is_file():
            continue
        for p in (root / top).rglob(base):
            if p.as_posix().endswith('/' + name):
                return top
    return None


def kernel_faults(root):
    faults = []
    for path in sources(root / 'qvkernel'):
        for name in includes(path):
            local = [path.parent / name] + [root / d / name for d in KERNEL_INCLUDE_DIRS]
            if any(p.is_file() for p in local):
                continue
            # A file of the build (the generated catalogue) is found nowhere
            # in the tree; one found outside the kernel is a fault.
            top = outside_kernel(root, name)
            if top:
                faults.append(f'{path.relative_to(root)}: includes "{name}" of {top}/')
    return faults


def vexa_faults(root):
    faults = []
    for folder, (allowed, refused, exceptions) in VEXA_RULES.items():
        for path in sources(root / 'vexa/src' / folder):
            for name in includes(path):
                used = vexa_folder(root, name)
                if not used or name.startswith(exceptions):
                    continue
                if (allowed is not None and used not in allowed) or used in refused:
                    faults.append(f'{path.relative_to(root)}: includes "{name}" of {used}/')
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    faults = kernel_faults(root) + vexa_faults(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

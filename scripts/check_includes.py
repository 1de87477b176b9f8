#!/usr/bin/env python3
"""Checks that includes run one way between the folders.

  - the kernel layer (qvkernel/, the diagnostics manager in qvkernel/diag
    among it) includes nothing outside itself;
  - the folders of vexa/src stand in one order, lowest first: core, host,
    values, runtime, frontend, sema, codegen, driver, indb.  A folder
    includes its own headers, the kernel's and those of the folders below
    it, and nothing above it; besides, sema includes nothing of the front
    end but its tree builders (frontend/build), and the code generator
    nothing of the front end;
  - pelto, a library of its own, includes only core, host, values and
    itself, and no other folder of vexa/src includes it (vexa loads it by
    name, through core/pelto_ext.h);
  - vexa/udfinc, compiled with database functions, includes nothing of
    vexa/src or of the kernel;
  - no file of vexa/src or of the kernel includes a header of tools/, tests/
    or bench/ (those may include what they use);
  - every folder of vexa/src stands in the order (or is pelto), so that no
    new folder escapes these rules.

An include counts in either form ("..." or <...>) and by the file it
reaches: a header named relative to the including file ("../x/y.h") counts
as the folder it lies in.  A <...> include that names no file of the tree
is a system header.

The includes that still run the wrong way are listed in KNOWN_UPWARD, each
with the call it serves; any other is a fault, and so is a listed one that
its file no longer makes (the list shrinks as they are mended).

Usage: check_includes.py [SOURCE_DIR].  Prints every include that breaks a
rule and exits 1 when there is one.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)
SOURCES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.inc', '.m4', '.y')

# Where the kernel's quoted includes are looked for, besides the including
# file's own folder.
KERNEL_INCLUDE_DIRS = ('qvkernel/src', 'qvkernel/include', 'qvkernel/diag')
# The kernel's headers that vexa's files see.
KERNEL_PUBLIC_DIRS = ('qvkernel/include', 'qvkernel/diag')

# The folders of vexa/src, lowest first.
VEXA_ORDER = ('core', 'host', 'values', 'runtime', 'frontend', 'sema', 'codegen', 'driver', 'indb')

# vexa/src/<folder>: lower folders it may not include all the same, and
# prefixes of those that are allowed.
NARROWER = {
    'sema': ({'frontend'}, ('frontend/build/',)),
    'codegen': ({'frontend'}, ()),
}

# The reader library: what it may include.
PELTO_ALLOWED = {'core', 'host', 'values', 'pelto'}

# Folders whose headers no library file includes.
CONSUMERS = ('tools', 'tests', 'bench')

# Includes that run up the order, by including file and header: calls the
# lower folder makes into a higher one.
KNOWN_UPWARD = {
    # The front end builds symbols through sema's symbol services (lookup,
    # typing, literals, temporaries) and keeps packages in sema's cache.
    ('vexa/src/frontend/build/arrays.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/build_calls.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/build_expr.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/build_stmt.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/declarations.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/ext_methods.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/methods.cpp', 'sema/output_vars.h'),
    ('vexa/src/frontend/build/methods.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/native_calls.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/retain.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/typerec.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/build/varlists.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/options/option_create.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/options/options.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/parse/body_actions.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/parse/expr_actions.cpp', 'sema/literal_range.h'),
    ('vexa/src/frontend/parse/expr_actions.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/parse/method_actions.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/parse/program_actions.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/parse/stmt_actions.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/parse/zq_gram.y', 'sema/symtab.h'),
    ('vexa/src/frontend/refs/catalogs.h', 'sema/symtab.h'),
    ('vexa/src/frontend/refs/formats.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/refs/packages.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/refs/packages.h', 'sema/packages/package_cache.h'),
    ('vexa/src/frontend/refs/set_stmt.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/scan/literals.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/scan/literals.h', 'sema/symtab.h'),
    ('vexa/src/frontend/scan/scanner.cpp', 'sema/symtab.h'),
    ('vexa/src/frontend/tree_dump.cpp', 'sema/symtab.h'),
}


def sources(folder):
    return sorted(p for p in folder.rglob('*') if p.is_file() and p.suffix in SOURCES)


def includes(path):
    """The includes of path as (name, quoted) pairs."""
    text = path.read_text(encoding='utf-8', errors='replace')
    return [(q or a, bool(q)) for q, a in INCLUDE.findall(text)]


def vexa_reached(root, path, name, quoted):
    """The header of vexa/src an include of path reaches, as a path below
    vexa/src ("sema/symtab.h"), or None: a quoted name is looked for beside
    the including file first, then below vexa/src, as the compiler does."""
    src = (root / 'vexa/src').resolve()
    places = [path.parent / name] if quoted else []
    places.append(root / 'vexa/src' / name)
    for place in places:
        if place.is_file():
            where = place.resolve()
            return where.relative_to(src).as_posix() if where.is_relative_to(src) else None
    return None


def found_outside(root, name, skip):
    """The first top folder but those in skip with a file that answers to
    the include, or None."""
    base = pathlib.Path(name).name
    for top in sorted(p.name for p in root.iterdir() if p.is_dir()):
        # Hidden folders and build trees are not searched.
        if top in skip or top.startswith('.') or (root / top / 'CMakeCache.txt').is_file():
            continue
        for p in (root / top).rglob(base):
            if p.as_posix().endswith('/' + name):
                return top
    return None


def kernel_faults(root):
    faults = []
    for path in sources(root / 'qvkernel'):
        for name, quoted in includes(path):
            if not quoted:
                if vexa_reached(root, path, name, quoted):
                    faults.append(f'{path.relative_to(root)}: includes "{name}" of vexa/')
                continue
            local = [path.parent / name] + [root / d / name for d in KERNEL_INCLUDE_DIRS]
            if any(p.is_file() for p in local):
                continue
            # A file of the build (the generated catalogue) is found nowhere
            # in the tree; one found outside the kernel is a fault.
            top = found_outside(root, name, {'qvkernel'})
            if top:
                faults.append(f'{path.relative_to(root)}: includes "{name}" of {top}/')
    return faults


def vexa_rule_fault(folder, used, name):
    """Why folder may not include the header name of the vexa folder used,
    or None."""
    if folder == 'pelto':
        return None if used in PELTO_ALLOWED else 'above'
    if used == 'pelto':
        return 'pelto'
    if VEXA_ORDER.index(used) > VEXA_ORDER.index(folder):
        return 'above'
    refused, exceptions = NARROWER.get(folder, (set(), ()))
    if used in refused and not name.startswith(exceptions):
        return 'refused'
    return None


def vexa_faults(root):
    faults, upward = [], set()
    src = root / 'vexa/src'
    for path in sources(src):
        rel = path.relative_to(root).as_posix()
        parts = path.relative_to(src).parts
        if len(parts) < 2 or parts[0] not in VEXA_ORDER + ('pelto',):
            where = parts[0] + '/' if len(parts) > 1 else 'vexa/src itself'
            faults.append(f'{rel}: {where} stands nowhere in the include order')
    for folder in VEXA_ORDER + ('pelto',):
        for path in sources(src / folder):
            rel = path.relative_to(root).as_posix()
            for name, quoted in includes(path):
                reached = vexa_reached(root, path, name, quoted)
                used = reached.split('/', 1)[0] if reached else None
                if used is None:
                    if not quoted or (path.parent / name).is_file() or any((root / d / name).is_file() for d in KERNEL_PUBLIC_DIRS):
                        continue
                    # A generated header (the grammar's tokens) is found
                    # nowhere in the tree; a consumer's header is a fault.
                    top = found_outside(root, name, {'vexa', 'qvkernel'})
                    if top in CONSUMERS:
                        faults.append(f'{rel}: includes "{name}" of {top}/')
                    continue
                if used == folder or vexa_rule_fault(folder, used, reached) is None:
                    continue
                if (rel, name) in KNOWN_UPWARD:
                    upward.add((rel, name))
                    continue
                faults.append(f'{rel}: includes "{name}" of {used}/')
    for rel, name in sorted(KNOWN_UPWARD - upward):
        if (root / rel).is_file():
            faults.append(f'{rel}: no longer includes "{name}": take it off the list of upward includes')
    return faults


def udfinc_faults(root):
    faults = []
    for path in sources(root / 'vexa/udfinc'):
        for name, quoted in includes(path):
            if vexa_reached(root, path, name, quoted):
                where = 'vexa/src'
            elif not quoted or (path.parent / name).is_file():
                continue
            else:
                where = found_outside(root, name, set())
            if where:
                faults.append(f'{path.relative_to(root)}: includes "{name}" of {where}/')
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else '.').resolve()
    faults = kernel_faults(root) + vexa_faults(root) + udfinc_faults(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())

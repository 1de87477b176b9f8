#!/usr/bin/env python3
"""Builds the kernel's message catalogue from every message list.

Each list holds one message a line, TAB-separated:
    code <TAB> argument kinds <TAB> text
The kinds are the formatter directives of the arguments in order, separated
by commas, or "-" for none.  The text must use exactly those directives, in
that order ("%%" is a literal percent sign).  Blank lines and lines starting
with "#" are ignored.

Usage: gen_catalogue.py OUTPUT.inc LIST.msg...
Writes one C table sorted by code; any fault stops the build.  Beside it,
message_samples.inc holds one QVK_SAMPLE(code, kinds, arguments...) line per
code with sample arguments of the declared kinds, for the test that renders
every message.
"""
import os
import re
import sys

KINDS = {"d", "u", "x", "X", "ld", "lu", "lx", "lld", "llu", "llx",
         "f", "g", "G", "s", ".*s", "hs", ".*hs", "P", "p", "c"}

# flags, width, precision, length modifier, conversion
DIRECTIVE = re.compile(r"%([-+ #0]*)(\*|[0-9]+)?(\.(\*|[0-9]*))?(hh|h|ll|l)?([a-zA-Z%])")


def kinds_of_text(text):
    """The argument kinds a text consumes, in order, or raises ValueError."""
    kinds = []
    pos = 0
    while True:
        i = text.find("%", pos)
        if i < 0:
            return kinds
        m = DIRECTIVE.match(text, i)
        if not m:
            raise ValueError("malformed directive at offset %d" % i)
        flags, width, prec, precval, length, conv = m.groups()
        pos = m.end()
        if conv == "%":
            if flags or width or prec or length:
                raise ValueError("malformed %% at offset %d" % i)
            continue
        if width == "*":
            raise ValueError("a '*' width is not supported; give the width in the text")
        length = length or ""
        if conv in "sS":
            if length not in ("", "h"):
                raise ValueError("bad length modifier on string directive")
            star = ".*" if precval == "*" else ""
            kind = star + length + "s"
        else:
            if precval == "*":
                raise ValueError("'.*' precision only applies to strings")
            kind = length + conv
        if kind not in KINDS:
            raise ValueError("unknown directive %%%s" % kind)
        kinds.append(kind)


# Sample C arguments of each kind; the test defines kSampleText (QVChar).
SAMPLES = {
    "d": "-12345", "u": "12345u", "x": "0xbeefu", "X": "0xbeefu",
    "ld": "-1234567890l", "lu": "1234567890ul", "lx": "0xfeedul",
    "lld": "-9876543210ll", "llu": "9876543210ull", "llx": "0xabcdefull",
    "f": "3.25", "g": "0.125", "G": "1e30",
    "s": "kSampleText", ".*s": "4, kSampleText",
    "hs": "\"sample\"", ".*hs": "3, \"sample\"",
    "P": "(void *)kSampleText", "p": "(void *)kSampleText", "c": "(unsigned)'Q'",
}


def c_string(text):
    out = []
    for ch in text.encode("utf-8"):
        c = chr(ch)
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif 32 <= ch < 127:
            out.append(c)
        else:
            out.append("\\%03o" % ch)
    return '"' + "".join(out) + '"'


def main(argv):
    if len(argv) < 2:
        sys.stderr.write("usage: gen_catalogue.py OUTPUT.inc LIST.msg...\n")
        return 2
    output, lists = argv[1], argv[2:]
    entries = {}
    errors = []
    for path in sorted(lists):
        with open(path, encoding="utf-8") as f:
            for lineno, raw in enumerate(f, 1):
                line = raw.rstrip("\n").rstrip("\r")
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                where = "%s:%d" % (path, lineno)
                parts = line.split("\t")
                if len(parts) != 3:
                    errors.append("%s: expected code<TAB>kinds<TAB>text" % where)
                    continue
                code_text, kinds_text, text = parts
                try:
                    code = int(code_text, 16)
                except ValueError:
                    errors.append("%s: bad code %r" % (where, code_text))
                    continue
                if not 0 < code <= 0xFFFFFFFF:
                    errors.append("%s: code out of range" % where)
                    continue
                declared = [] if kinds_text == "-" else kinds_text.split(",")
                bad = [k for k in declared if k not in KINDS]
                if bad:
                    errors.append("%s: unknown kind(s) %s" % (where, ",".join(bad)))
                    continue
                try:
                    used = kinds_of_text(text)
                except ValueError as e:
                    errors.append("%s: %s" % (where, e))
                    continue
                if used != declared:
                    errors.append("%s: text uses %s but the kinds say %s"
                                  % (where, ",".join(used) or "-", kinds_text))
                    continue
                if code in entries:
                    errors.append("%s: code 0x%08x already defined at %s"
                                  % (where, code, entries[code][2]))
                    continue
                entries[code] = (",".join(declared), text, where)
    if errors:
        sys.stderr.write("\n".join(errors) + "\n")
        return 1
    with open(output, "w", encoding="utf-8") as out:
        out.write("/* Generated by gen_catalogue.py from the message lists; do not edit. */\n")
        for code in sorted(entries):
            kinds, text, _ = entries[code]
            out.write("{0x%08xu, %s, %s},\n" % (code, c_string(kinds), c_string(text)))
    samples = os.path.join(os.path.dirname(os.path.abspath(output)), "message_samples.inc")
    with open(samples, "w", encoding="utf-8") as out:
        out.write("/* Generated by gen_catalogue.py from the message lists; do not edit. */\n")
        for code in sorted(entries):
            kinds = entries[code][0]
            args = "".join(", " + SAMPLES[k] for k in kinds.split(",") if k)
            out.write("QVK_SAMPLE(0x%08xu, %s%s)\n" % (code, c_string(kinds), args))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

// The message catalogue: one generated table, sorted by code, of every
// message the system and the kernel report, with the kinds of its arguments.
#include "kernel.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// Finds a message by its code with a binary search over a constant table and hands out its text,
// its argument kinds, or the text rendered with the caller's arguments. The lookups share find,
// which needs the table in ascending order of code.
struct Message {
    QVStatus code;
    const char *kinds;
    const char *text;
};

const Message kMessages[] = {
#include "message_table.inc"
};

const Message *find(QVStatus code)
{
    // The range is half open: hi is one past the last candidate, so an empty range means the code
    // is absent.
    size_t lo = 0, hi = sizeof kMessages / sizeof kMessages[0];
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (kMessages[mid].code == code)
            return &kMessages[mid];
        if (kMessages[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

} // namespace

const char *qvk_MessageText(QVStatus code)
{
    const Message *m = find(code);
    return m ? m->text : nullptr;
}

const char *qvk_MessageArgKinds(QVStatus code)
{
    const Message *m = find(code);
    return m ? m->kinds : nullptr;
}

QVChar *qvk_RenderCode(QVStatus code, size_t *outlen, va_list *args)
{
    const Message *m = find(code);
    char unknown[64];
    const char *text = m ? m->text : unknown;
    if (!m)
        snprintf(unknown, sizeof unknown, "Message 0x%08x (no text in the catalogue).",
                 (unsigned)code);
    size_t fmtlen;
    QVChar *fmt = qvk_Utf8ToQV(text, __builtin_strlen(text), &fmtlen);
    if (!fmt)
        return nullptr;
    QVChar *out;
    if (fmtlen == 0) {
        // One zeroed QVChar makes an empty text an allocated, terminated string, distinct from the
        // null of a failure.
        out = (QVChar *)calloc(1, sizeof(QVChar));
        if (outlen)
            *outlen = 0;
    } else if (!m) {
        out = fmt; // no directives: the text stands
        // The buffer now belongs to the caller; clearing fmt makes the free below a no-op.
        fmt = nullptr;
        if (outlen)
            *outlen = fmtlen;
    } else {
        out = qvk_FormatAlloc(fmt, fmtlen, outlen, args);
    }
    free(fmt);
    return out;
}

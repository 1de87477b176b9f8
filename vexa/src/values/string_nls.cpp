/*
 * string_nls.cpp - the NLS services of the core string operations.
 *
 * Without an NLS object an encoding is readable only as itself: no
 * transcoders, no recorded blank bytes.
 */
#include "values/string_nls.h"

namespace vexa::strings {

namespace {

/* White space of QVChar text: tabs to carriage return, blank, next line,
 * no-break space, ogham space, the general-punctuation spaces, the line and
 * paragraph separators, narrow no-break, medium mathematical and ideographic
 * space. */
bool isSpace(QVChar c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

int nlsBlankByte(void *nls, NLScei) { return nls ? -1 : -1; }

bool nlsNeedsTranscoding(void *, NLScei from, NLScei to) { return from != to; }

QVStatus nlsEstimate(void *, NLScei, const char *, QVTSLEN, NLScei, QVTSLEN *estimate)
{
    *estimate = 0;
    return QV_NOTSUP;
}

void *nlsTranscoderCreate(void *, NLScei, NLScei) { return nullptr; }

void nlsTranscoderDestroy(void *) {}

QVStatus nlsTranscode(void *, const char *, QVTSLEN, char *, QVTSLEN, QVTSLEN *outlen)
{
    *outlen = 0;
    return QV_NOTSUP;
}

QVTSLEN stripSpaceClass(const QVChar *text, QVTSLEN len)
{
    while (len > 0 && isSpace(text[len - 1]))
        --len;
    return len;
}

} // namespace vexa::strings

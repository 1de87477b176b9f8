/*
 * string_trim.cpp - TRIM (trailing blanks removed, never padded) and LEFT
 * (leading blanks moved to the end) for NCHAR and CHAR values.
 */
#include "values/strings/string_instance.h"
#include "values/strings/string_nls.h"
#include "values/strings/string_units.h"

namespace vexa::strings {

/* Length without trailing blanks: space-class characters for NCHAR, the
 * encoding's blank byte for CHAR. */
QVTSLEN trimmedLength(const VEXAC_STRING *s) { return stripSpaceClass(s->s, s->curlen); }

QVTSLEN trimmedLength(const VEXAC_CHARSTRING *s)
{
    void *nls = nlsOf(s->vexa);
    int blank = nlsBlankByte(nls, s->cei);
    // A negative value means the NLS object has no blank for this encoding, so qved_blankchar
    // supplies one.
    if (blank < 0)
        blank = qved_blankchar(nls, s->cei);
    // qved_strip takes a negative length as text up to the NUL, so callers must keep null values
    // out, as trimConcat does with its length test.
    return qved_strip(s->s, s->curlen, blank);
}

} // namespace vexa::strings

using namespace vexa::strings;

namespace {

// The fill ends at curlen, so the result's length must be set before this is called.
void padLeft(VEXAC_STRING *res, QVTSLEN from) { fillUnits<QVChar>(res->s + from, 0x20, res->curlen - from); }

void padLeft(VEXAC_CHARSTRING *res, QVTSLEN from)
{
    qved_blankpad(nlsOf(res->vexa), res->cei, res->s + from, int(res->curlen - from));
}

template <typename Desc> Desc *trimString(Desc *res, Desc *source)
{
    if (!hasText(res, source))
        return res;
    const QVTSLEN k = trimmedLength(source);
    // In place only the length changes: "ab" plus two blanks goes from 4 to 2 and the buffer stays
    // as it is.
    if (res == source) {
        res->curlen = k;
        return res;
    }
    const QVTSLEN n = writable(res, k);
    moveUnits(text(res), text(source), n);
    res->curlen = n;
    return res;
}

template <typename Desc> Desc *leftString(Desc *res, Desc *source)
{
    if (!hasText(res, source))
        return res;
    const QVTSLEN len = source->curlen;
    if (res != source)
        res->curlen = writable(res, len);
    const Unit<Desc> *from = text(source);
    QVTSLEN k = 0;
    while (k < len && from[k] == Units<Desc>::space)
        ++k;
    // Leading blanks are skipped before cutting, so three blanks and "abc" still give "abc" in a
    // result with room for 3. For text of blanks alone k reaches len, m is 0 and padLeft fills
    // everything.
    const QVTSLEN m = std::min(len - k, res->curlen);
    // When both are one descriptor the ranges can overlap, so this relies on moveUnits allowing
    // that.
    moveUnits(text(res), from + k, m);
    padLeft(res, m);
    return res;
}

} // namespace

extern "C" {

VEXAC_STRING *qved_trim(VEXAC_STRING *res, VEXAC_STRING *source) { return trimString(res, source); }

VEXAC_CHARSTRING *qved_ctrim(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source)
{
    return trimString(res, source);
}

VEXAC_STRING *qved_left(VEXAC_STRING *res, VEXAC_STRING *source) { return leftString(res, source); }

VEXAC_CHARSTRING *qved_cleft(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source)
{
    return leftString(res, source);
}

} // extern "C"

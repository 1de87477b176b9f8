/*
 * string_edit.cpp - LENGTH, REPEAT, COMPRESS and DMNORM for NCHAR and CHAR
 * values.
 */
#include <array>

#include "values/builtin_table.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/string_functions.h"

using namespace vexa::builtins;
using namespace vexa::strings;

namespace {

// Measures, repeats, filters and normalises the text of descriptors, with templates or paired
// overloads serving QVChar and byte strings alike. The extern "C" entries pick the descriptor type
// and the default list, then hand over to the helpers above them. A helper that builds text deals
// with null or empty input first, asks writable for room, fills the buffer and then sets curlen,
// where -1 marks a null value. DMNORM instead chains the LEFT, SUBSTR and UPCASE entries on the
// result descriptor.
constexpr QVChar kRepeatName[] = {'R', 'E', 'P', 'E', 'A', 'T', 0};

template <typename Desc> int64_t lengthWithoutTrailingBlanks(Desc *source)
{
    // Null and empty values both count as 0, so trimmedLength runs only on a buffer with at least
    // one unit.
    if (source == nullptr || source->curlen <= 0 || source->s == nullptr)
        return 0;
    return trimmedLength(source);
}

template <typename Desc> Desc *repeatString(Desc *res, Desc *source, double count)
{
    // Null is tested before the count, so a null source gives a null result and a NaN count is
    // then not reported.
    if (source == nullptr || source->curlen < 0) {
        res->curlen = -1;
        return res;
    }
    if (std::isnan(count)) {
        reportBadArg(source->vexa, 2, kRepeatName);
        res->curlen = 0;
        return res;
    }
    const int64_t k = truncToInt(count);
    const QVTSLEN L = source->curlen;
    if (k < 0 || L == 0 || source->s == nullptr) {
        res->curlen = 0;
        return res;
    }
    /* L x (k + 1) units, never more than REPEAT's result length nor than
     * the result can hold: the product of a long source and a huge count
     * is not formed, and a huge count takes no more room than a small one. */
    const QVTSLEN most = std::min<QVTSLEN>(res->maxlen, VEXA_FSIG_RESULT_LEN);
    // With L = 3 and most = 10, k = 2 gives 9 units; k = 3 would need 12, so it takes 10 and ends
    // in a partial copy.
    const QVTSLEN wanted = (k + 1) > most / L ? most : L * (k + 1);
    const QVTSLEN n = writable(res, wanted);
    auto *out = text(res);
    const QVTSLEN first = std::min(L, n);
    moveUnits(out, text(source), first);
    /* The text is periodic: double the filled prefix until n units stand. */
    for (QVTSLEN filled = first; filled < n;) {
        // With L = 3 and n = 10, filled goes 3, 6, 10. A chunk is no longer than the prefix, so
        // the memcpy ranges cannot overlap, and it starts at a multiple of L, which keeps the
        // period.
        const QVTSLEN chunk = std::min(filled, n - filled);
        std::memcpy(out + filled, out, size_t(chunk) * sizeof(*out));
        filled += chunk;
    }
    res->curlen = n;
    return res;
}

/* Copies the source into the result with the room rule (nothing moves when
 * they are one descriptor); the units copied. */
template <typename Desc> QVTSLEN copyIntoResult(Desc *res, Desc *source)
{
    const QVTSLEN n = writable(res, source->curlen);
    moveUnits(text(res), text(source), n);
    return n;
}

VEXAC_STRING *compressNchar(VEXAC_STRING *res, VEXAC_STRING *source, const QVChar *list,
                            QVTSLEN listLen)
{
    if (!hasText(res, source))
        return res;
    const QVTSLEN n = copyIntoResult(res, source);
    // The return value of qvzsdel becomes the new length; an empty list keeps all n copied units.
    res->curlen = listLen > 0 && list != nullptr ? qvzsdel(res->s, n, list, listLen) : n;
    return res;
}

VEXAC_CHARSTRING *compressChar(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, const char *list,
                               QVTSLEN listLen)
{
    if (!hasText(res, source))
        return res;
    // One flag per byte value makes each test a single lookup. The unsigned char casts matter
    // where char is signed: byte 0xE9 would otherwise index at -23.
    std::array<bool, 256> drop{};
    for (QVTSLEN i = 0; list != nullptr && i < listLen; i++)
        drop[static_cast<unsigned char>(list[i])] = true;
    const QVTSLEN n = copyIntoResult(res, source);
    QVTSLEN kept = 0;
    // Squeezes in place: kept never passes i, so no byte is overwritten before it is read. "a-b-c"
    // without "-" leaves kept at 3.
    for (QVTSLEN i = 0; i < n; i++)
        if (!drop[static_cast<unsigned char>(res->s[i])])
            res->s[kept++] = res->s[i];
    res->curlen = kept;
    return res;
}

VEXAC_STRING *leftOp(VEXAC_STRING *r, VEXAC_STRING *s) { return qved_left(r, s); }
VEXAC_CHARSTRING *leftOp(VEXAC_CHARSTRING *r, VEXAC_CHARSTRING *s) { return qved_cleft(r, s); }
VEXAC_STRING *substrOp(VEXAC_STRING *r, double k) { return qved_substr3(r, r, 1, k); }
VEXAC_CHARSTRING *substrOp(VEXAC_CHARSTRING *r, double k) { return qved_csubstr3(r, r, 1, k); }
VEXAC_STRING *upcaseOp(VEXAC_STRING *r) { return qved_upcase(r, r); }
VEXAC_CHARSTRING *upcaseOp(VEXAC_CHARSTRING *r) { return qved_cupcase(r, r); }

template <typename Desc> Desc *dmnormString(Desc *res, Desc *source, double n)
{
    if (!hasText(res, source))
        return res;
    // Clamping at 0 makes a negative n give an empty result; passed on as it is, SUBSTR would
    // report it and keep the whole text.
    const int64_t k = std::clamp<int64_t>(truncToInt(n), 0, source->curlen);
    // Aligning must come before cutting, or leading blanks would use up the k units: "  ab cd"
    // with n = 4 becomes "ab cd", then "ab c", then "AB C".
    leftOp(res, source);
    substrOp(res, double(k));
    return upcaseOp(res);
}

} // namespace

extern "C" {

int64_t qved_length(VEXAC_STRING *source) { return lengthWithoutTrailingBlanks(source); }

int64_t qved_clength(VEXAC_CHARSTRING *source) { return lengthWithoutTrailingBlanks(source); }

VEXAC_STRING *qved_repeat(VEXAC_STRING *res, VEXAC_STRING *source, double n)
{
    return repeatString(res, source, n);
}

VEXAC_CHARSTRING *qved_crepeat(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, double n)
{
    return repeatString(res, source, n);
}

VEXAC_STRING *qved_compress1(VEXAC_STRING *res, VEXAC_STRING *source)
{
    static constexpr QVChar blank = QVTEXT_BLANK;
    return compressNchar(res, source, &blank, 1);
}

VEXAC_STRING *qved_compress(VEXAC_STRING *res, VEXAC_STRING *source, VEXAC_STRING *characters)
{
    // A null list acts like an empty one and removes nothing, unlike the one-argument form, which
    // removes blanks.
    const bool list = characters != nullptr && characters->curlen > 0;
    return compressNchar(res, source, list ? characters->s : nullptr, list ? characters->curlen : 0);
}

VEXAC_CHARSTRING *qved_ccompress1(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source)
{
    static constexpr char blank = 0x20;
    return compressChar(res, source, &blank, 1);
}

VEXAC_CHARSTRING *qved_ccompress(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source,
                                 VEXAC_CHARSTRING *characters)
{
    const bool list = characters != nullptr && characters->curlen > 0;
    return compressChar(res, source, list ? characters->s : nullptr, list ? characters->curlen : 0);
}

VEXAC_STRING *qved_dmnorm(VEXAC_STRING *res, VEXAC_STRING *source, double n)
{
    return dmnormString(res, source, n);
}

VEXAC_CHARSTRING *qved_cdmnorm(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *source, double n)
{
    return dmnormString(res, source, n);
}

} // extern "C"

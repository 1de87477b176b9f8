/*
 * string_compare.cpp - comparisons of NCHAR and CHAR values: with trailing
 * blanks ignored (strcmp, cmpt) and with them counting (cmp).
 */
#include "values/strings/string_instance.h"
#include "values/strings/string_units.h"

using namespace vexa::strings;

namespace {

/* NCHAR units compare as signed 32-bit numbers, CHAR bytes as unsigned. */
inline int compareUnit(QVChar a, QVChar b)
{
    // Comparing instead of subtracting avoids overflow; a unit of 0x80000000 sorts before 0x20.
    return int32_t(a) < int32_t(b) ? -1 : int32_t(a) > int32_t(b) ? 1 : 0;
}
inline int compareUnit(char a, char b)
{
    // Plain char may be signed; the casts make 0xE9 sort after 0x7A everywhere.
    return uint8_t(a) < uint8_t(b) ? -1 : uint8_t(a) > uint8_t(b) ? 1 : 0;
}

// common must not exceed either length. A result of 0 only says the shared prefix matches, so
// callers still have to weigh the rest.
template <typename Desc> int compareCommon(const Desc *s1, const Desc *s2, QVTSLEN common)
{
    const Unit<Desc> *a = text(s1), *b = text(s2);
    for (QVTSLEN i = 0; i < common; ++i)
        if (int c = compareUnit(a[i], b[i]); c != 0)
            return c;
    return 0;
}

/* NCHAR pads with U+0020; CHAR with the blank byte of the second operand's
 * encoding, for both rests. */
QVChar blankFor(const VEXAC_STRING *) { return 0x20; }
// Since s2 picks the blank, swapping operands of different encodings can change the result.
char blankFor(const VEXAC_CHARSTRING *s2)
{
    return char(qved_blankchar(nlsOf(s2->vexa), s2->cei));
}

template <typename U> bool allBlank(const U *p, QVTSLEN n, U blank)
{
    for (QVTSLEN i = 0; i < n; ++i)
        if (p[i] != blank)
            return false;
    return true;
}

// With a null operand the result is 1 whichever side is null, so *ind has to be read before the
// result.
template <typename Desc> int compareTrimmed(const Desc *s1, const Desc *s2, int8_t *ind)
{
    if (s1->curlen < 0 || s2->curlen < 0) {
        *ind = QVTS_NULL_DATA;
        return 1;
    }
    *ind = QVTS_IND_INT;
    const QVTSLEN l1 = s1->curlen, l2 = s2->curlen;
    if (int c = compareCommon(s1, s2, std::min(l1, l2)); c != 0)
        return c;
    const Unit<Desc> blank = blankFor(s2);
    // A rest that is not all blank makes the longer value greater, even if its units sort below
    // the blank: "a" against "a" plus a tab gives -1.
    if (l1 < l2)
        return allBlank(text(s2) + l1, l2 - l1, blank) ? 0 : -1;
    if (l1 > l2)
        return allBlank(text(s1) + l2, l1 - l2, blank) ? 0 : 1;
    return 0;
}

// Null operands return 0, the same as equality; only *ind tells them apart.
template <typename Desc> int64_t compareExact(int8_t *ind, const Desc *s1, const Desc *s2)
{
    if (s1->curlen < 0 || s2->curlen < 0) {
        *ind = QVTS_NULL_DATA;
        return 0;
    }
    *ind = QVTS_IND_DOUBLE;
    const QVTSLEN l1 = s1->curlen, l2 = s2->curlen;
    if (int c = compareCommon(s1, s2, std::min(l1, l2)); c != 0)
        return c;
    // After an equal prefix the length decides: "ab" against "ab " gives -1, where compareTrimmed
    // gives 0.
    return l1 < l2 ? -1 : l1 > l2 ? 1 : 0;
}

} // namespace

extern "C" {

int qved_strcmp(VEXAC_STRING *s1, VEXAC_STRING *s2, int8_t *ind) { return compareTrimmed(s1, s2, ind); }

int qved_cstrcmp(VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2, int8_t *ind)
{
    return compareTrimmed(s1, s2, ind);
}

int64_t qved_strcmpTrim(int8_t *ind, VEXAC_STRING *s1, VEXAC_STRING *s2)
{
    return compareTrimmed(s1, s2, ind);
}

int64_t qved_cstrcmpTrim(int8_t *ind, VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2)
{
    return compareTrimmed(s1, s2, ind);
}

int64_t qved_strcmpNoTrim(int8_t *ind, VEXAC_STRING *s1, VEXAC_STRING *s2)
{
    return compareExact(ind, s1, s2);
}

// No blank is looked up here, so neither cei nor the instance affects the result; the bytes are
// compared as stored.
int64_t qved_cstrcmpNoTrim(int8_t *ind, VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2)
{
    return compareExact(ind, s1, s2);
}

} // extern "C"

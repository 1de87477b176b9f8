/*
 * string_concat.cpp - concatenation and trimmed concatenation of NCHAR and
 * CHAR values.  A null operand counts as empty; the result is never null.
 */
#include "values/strings/string_units.h"

using namespace vexa::strings;

namespace {

template <typename Desc> Desc *concat(Desc *s1, Desc *s2, Desc *res)
{
    const QVTSLEN l1 = lengthOf(s1), l2 = lengthOf(s2);
    const QVTSLEN n = writable(res, l1 + l2);
    const QVTSLEN m1 = std::min(l1, n);
    /* The second operand first, so that a result that is also an operand
     * still reads its own text. */
    moveUnits(text(res) + m1, text(s2), n - m1);
    moveUnits(text(res), text(s1), m1);
    res->curlen = n;
    return res;
}

VEXAC_STRING *trimOp(VEXAC_STRING *res, VEXAC_STRING *s) { return qved_trim(res, s); }
VEXAC_CHARSTRING *trimOp(VEXAC_CHARSTRING *res, VEXAC_CHARSTRING *s) { return qved_ctrim(res, s); }
VEXAC_STRING *leftOp(VEXAC_STRING *s) { return qved_left(s, s); }
VEXAC_CHARSTRING *leftOp(VEXAC_CHARSTRING *s) { return qved_cleft(s, s); }

/* The first operand without leading and trailing blanks, then the second
 * without leading blanks, then blanks: n units in all.  Both operands are
 * left-aligned, and the second trimmed, in place.  The result may be one of
 * the operands, so every length is taken and the second operand's text moved
 * before anything of the first is written over it. */
template <typename Desc> Desc *trimConcat(Desc *s1, Desc *s2, Desc *res)
{
    const QVTSLEN l1 = lengthOf(s1), l2 = lengthOf(s2);
    leftOp(s1);
    leftOp(s2);
    const QVTSLEN k1 = lengthOf(s1) > 0 && s1->s != nullptr ? trimmedLength(s1) : 0;
    trimOp(s2, s2);
    const QVTSLEN n = writable(res, l1 + l2);
    const QVTSLEN m1 = std::min(k1, n);
    const QVTSLEN m2 = s2->s != nullptr ? std::min(l2, n - m1) : 0;
    moveUnits(text(res) + m1, text(s2), m2);
    moveUnits(text(res), text(s1), m1);
    fillUnits(text(res) + m1 + m2, Units<Desc>::space, res->alloclen - (m1 + m2));
    res->curlen = n;
    return res;
}

} // namespace

extern "C" {

VEXAC_STRING *qved_strcat(VEXAC_STRING *s1, VEXAC_STRING *s2, VEXAC_STRING *res)
{
    return concat(s1, s2, res);
}

VEXAC_CHARSTRING *qved_cstrcat(VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2, VEXAC_CHARSTRING *res)
{
    return concat(s1, s2, res);
}

VEXAC_STRING *qved_strtrimcat(VEXAC_STRING *s1, VEXAC_STRING *s2, VEXAC_STRING *res)
{
    return trimConcat(s1, s2, res);
}

VEXAC_CHARSTRING *qved_cstrtrimcat(VEXAC_CHARSTRING *s1, VEXAC_CHARSTRING *s2,
                                   VEXAC_CHARSTRING *res)
{
    return trimConcat(s1, s2, res);
}

} // extern "C"

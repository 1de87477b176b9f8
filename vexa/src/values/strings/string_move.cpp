/*
 * string_move.cpp - NCHAR and binary moves between descriptors.  A fixed
 * target is padded to its maximum length in both null regimes: with U+0020
 * for NCHAR, with zero bytes for binary.
 */
#include "values/strings/string_units.h"

using namespace vexa::strings;

namespace {

template <typename Desc>
void moveString(const Desc *source, Desc *target, Unit<Desc> pad,
                Desc *(*nullTo)(void *, Desc *))
{
    if (source == target)
        return;
    if (source->curlen < 0) {
        nullTo(target->vexa, target);
        return;
    }
    const QVTSLEN n = writable(target, source->curlen);
    moveUnits(text(target), text(source), n);
    if (isFixed(target)) {
        fillUnits(text(target) + n, pad, target->maxlen - n);
        target->curlen = target->maxlen;
    } else {
        target->curlen = n;
    }
}

} // namespace

extern "C" {

void qved_strmov(VEXAC_STRING *source, VEXAC_STRING *target)
{
    moveString<VEXAC_STRING>(source, target, 0x20, qved_nulltostr);
}

VEXAC_STRING *qved_strmov2(VEXAC_STRING *source, VEXAC_STRING *target)
{
    qved_strmov(source, target);
    return target;
}

void qved_bstrmov(VEXAC_CHARSTRING *source, VEXAC_CHARSTRING *target)
{
    moveString<VEXAC_CHARSTRING>(source, target, 0, qved_nulltobstr);
}

VEXAC_CHARSTRING *qved_bstrmov2(VEXAC_CHARSTRING *source, VEXAC_CHARSTRING *target)
{
    qved_bstrmov(source, target);
    return target;
}

} // extern "C"

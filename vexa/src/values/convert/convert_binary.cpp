/*
 * convert_binary.cpp - binary values as text: as NCHAR text the bytes
 * become UTF-32 units in memory order; as CHAR text they are copied
 * unchanged.  Neither transcodes nor pads.
 */
#include <algorithm>
#include <cstring>

#include "values/convert/convert_support.h"

using namespace vexa::strings;

extern "C" {

VEXAC_STRING *qved_bstrtostr(void *instance, VEXAC_CHARSTRING *binary, VEXAC_STRING *target)
{
    if (binary->curlen < 0) {
        qved_nulltostr(instance, target);
        return target;
    }
    const QVTSLEN bytes = binary->curlen;
    const QVTSLEN units = (bytes + QVTSLEN(sizeof(QVChar)) - 1) / QVTSLEN(sizeof(QVChar));
    const QVTSLEN n = writable(target, units);
    target->curlen = n;
    if (n > 0) {
        std::memset(target->s, 0, size_t(n) * sizeof(QVChar)); /* a partial last unit */
        std::memcpy(target->s, binary->s, size_t(std::min(n * QVTSLEN(sizeof(QVChar)), bytes)));
    }
    return target;
}

VEXAC_CHARSTRING *qved_bstrtocstr(void *instance, VEXAC_CHARSTRING *binary,
                                  VEXAC_CHARSTRING *target)
{
    if (binary->curlen < 0) {
        qved_nulltocstr(instance, target);
        return target;
    }
    const QVTSLEN n = writable(target, binary->curlen);
    moveUnits(target->s, binary->s, n);
    target->curlen = n;
    return target;
}

} // extern "C"

/*
 * decimal_check.cpp - the result check and the signed comparison every
 * decimal entry group uses.
 */
#include "host/host.h"
#include "values/decimal/decimal_internal.h"

namespace vexa::decimal {

// Turns the status left by an operation into an indicator and, where one applies, a message, and
// reduces the extension's comparison to -1, 0 or 1. The check does not clear status, so callers
// must do that before the operation.
bool checkResult(VEXA_INT *inst, DecimalExt *dx, QVDecContext *c, const QVDec192 &r, int8_t *ind,
                 bool withPrecision, int p, int s) {
    if (!anyStatus(dx, c, VEXA_DEC_ERRORS) && dx->numberOps->IsFinite(&r)) {
        *ind = kPresent;
        return true;
    }
    if (anyStatus(dx, c, VEXA_DEC_OVER_UNDER)) {
        if (withPrecision && p > 0)
            qvedOutputErr(inst, VEXA_MSG_DEC_PRECISION, p, s);
        else
            qvedOutputErr(inst, VEXA_MSG_DEC_OVERFLOW);
    }
    // Other errors, and a non-finite result without status, give null silently.
    if (anyStatus(dx, c, VEXA_DEC_DIVIDE_ZERO)) qvedOutputErr(inst, VEXA_MSG_DEC_DIVZERO);
    *ind = kNull;
    return false;
}

int compare(DecimalExt *dx, QVDecContext *c, const QVDec192 &a, const QVDec192 &b) {
    QVDec192 w;
    dx->numberOps->Compare(&w, &a, &b, c);
    if (dx->numberOps->IsZero(&w)) return 0;
    // For 3 against 5 the extension's result is negative, hence -1.
    return dx->numberOps->IsSigned(&w) ? -1 : 1;
}

} // namespace vexa::decimal

/*
 * decimal_binary.cpp - conversions between decimals and integers or
 * doubles, and the null decimal.
 */
#include "values/decimal/decimal_internal.h"
#include "values/strings/string_instance.h"

using namespace vexa::decimal;

extern "C" {

// Converts decimals to doubles and 64-bit integers and back. The entries that leave decimal load
// the operand and convert it with the context's own rounding mode; those with an indicator clear
// the status first and test it afterwards. The entries that produce a decimal hand a small
// conversion step to checked, which deals with null operands, status and the indicator.
double qved_decsexttodouble(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *value) {
    DecimalExt *dx = ready(inst);
    if (!dx) return 0.0;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 x = load(value);
    return dx->numberOps->ToDouble(dx->numberOps->handle, &x, c, dx->contextOps->Rounding(c));
}

int64_t qved_decsexttoi(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *value, int ind,
                        int8_t *rind) {
    DecimalExt *dx = ready(inst);
    if (ind < 0 || !dx) {
        *rind = QVTS_NULL_DATA;
        return 0;
    }
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 x = load(value);
    // Clearing first makes the test below speak for this conversion alone, not for an earlier
    // operation in the same context.
    clearStatus(dx, c);
    int64_t i = dx->numberOps->ToInt64(&x, c, dx->contextOps->Rounding(c));
    if (anyStatus(dx, c, VEXA_DEC_ERRORS)) {
        qvedOutputErr(inst, VEXA_MSG_DEC_TO_INT);
        *rind = QVTS_NULL_DATA;
        // The converted number is returned even on failure, so callers must go by rind and not by
        // the value.
        return i;
    }
    *rind = QVTS_IND_DOUBLE;
    return i;
}

double qved_decsexttof(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *value, int ind,
                       int8_t *rind) {
    // One indicator serves a null operand, an absent extension and a failed conversion: null in
    // ANSI mode, missing otherwise.
    int8_t none = vexa::strings::ansiMode(inst) ? QVTS_NULL_DATA : QVTS_MISSING;
    DecimalExt *dx = ready(inst);
    if (ind < 0 || !dx) {
        *rind = none;
        return 0.0;
    }
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 x = load(value);
    clearStatus(dx, c);
    double d = dx->numberOps->ToDouble(dx->numberOps->handle, &x, c, dx->contextOps->Rounding(c));
    if (anyStatus(dx, c, VEXA_DEC_ERRORS)) {
        qvedOutputErr(inst, VEXA_MSG_DEC_TO_DOUBLE);
        *rind = none;
        return d;
    }
    *rind = QVTS_IND_DOUBLE;
    return d;
}

decSext *qved_itodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, int64_t i, int ind, decSext *r,
                         int8_t *rind) {
    // A null integer leaves r untouched, while a conversion that fails the check still writes its
    // bytes to r.
    return checked(inst, gcb, ind < 0, r, rind, [&](DecimalExt *dx, QVDecContext *c, QVDec192 &z) {
        dx->numberOps->FromInt64(&z, i, c);
    });
}

/* A missing double converts to NaN, which the check makes null. */
decSext *qved_ftodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, double d, int ind, decSext *r,
                         int8_t *rind) {
    return checked(inst, gcb, ind < 0, r, rind, [&](DecimalExt *dx, QVDecContext *c, QVDec192 &z) {
        dx->numberOps->FromDouble(dx->numberOps->handle, &z, c, d);
    });
}

decSext *qved_nulltodecsext(VEXA_INT *, VEXAC_EXEC *, decSext *r, int8_t *rind) {
    *rind = kNull;
    // The bytes of r stay as they were; only the indicator makes the value null.
    return r;
}

} // extern "C"

/*
 * decimal_compare.cpp - decimal sign and zero tests, comparisons with
 * decimals and integers, and the three-valued OR and AND of decimals.
 */
#include "values/decimal/decimal_internal.h"

using namespace vexa::decimal;

namespace {

/* 1 true, 0 false, -1 null: a value is true when it is not zero. */
int truth(DecimalExt *dx, const decSext *v, int ind) {
    // The indicator is tested first, so the bytes of a null operand are not read.
    if (ind < 0) return -1;
    QVDec192 x = load(v);
    return dx->numberOps->IsZero(&x) ? 0 : 1;
}

// The decisive value settles the result alone: 1 for OR, 0 for AND. Null OR 5 has truths -1 and 1
// and gives 1; null AND 5 has no 0 and gives null; 2 AND 3 gives 1 - 0 = 1.
QVTSINTEGER logic(VEXA_INT *inst, const decSext *a, int aind, const decSext *b, int bind,
                  int8_t *rind, int decisive) {
    DecimalExt *dx = ready(inst);
    // Without the extension both truths are null, and so is the result.
    int ta = dx ? truth(dx, a, aind) : -1, tb = dx ? truth(dx, b, bind) : -1;
    int result;
    // This test must come before the null test, or null OR true would turn into null.
    if (ta == decisive || tb == decisive)
        result = decisive;
    else if (ta < 0 || tb < 0)
        result = -1;
    else
        result = 1 - decisive;
    *rind = result < 0 ? (int8_t)QVTS_NULL_DATA : (int8_t)QVTS_IND_INT;
    return result;
}

} // namespace

extern "C" {

int qved_decsextiszero(VEXA_INT *inst, const decSext *value) {
    DecimalExt *dx = ready(inst);
    // Without the extension all three tests answer 0, so a value is then neither zero, negative
    // nor positive.
    if (!dx) return 0;
    QVDec192 x = load(value);
    return dx->numberOps->IsZero(&x) != 0;
}

int qved_decsextisnegative(VEXA_INT *inst, const decSext *value) {
    DecimalExt *dx = ready(inst);
    if (!dx) return 0;
    QVDec192 x = load(value);
    // The zero test keeps a negative zero from counting as negative.
    return dx->numberOps->IsSigned(&x) && !dx->numberOps->IsZero(&x);
}

int qved_decsextispositive(VEXA_INT *inst, const decSext *value) {
    DecimalExt *dx = ready(inst);
    if (!dx) return 0;
    QVDec192 x = load(value);
    return !dx->numberOps->IsSigned(&x) && !dx->numberOps->IsZero(&x);
}

int qved_decsextcomparedecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, const decSext *b) {
    DecimalExt *dx = ready(inst);
    // There is no indicator to carry a null here, so an absent extension reads as greater, and
    // thus as unequal.
    if (!dx) return 1;
    return compare(dx, contextOf(dx, gcb), load(a), load(b));
}

// The integer is converted and the comparison made in decimal. The sign describes i against d: 3
// against 5 gives -1.
int qved_icomparedecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, int64_t i, const decSext *d) {
    DecimalExt *dx = ready(inst);
    if (!dx) return 1;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 x;
    dx->numberOps->FromInt64(&x, i, c);
    return compare(dx, c, x, load(d));
}

int qved_decsextcomparei(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *d, int64_t i) {
    DecimalExt *dx = ready(inst);
    if (!dx) return 1;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 x;
    dx->numberOps->FromInt64(&x, i, c);
    // Operand order sets the sign: here the decimal comes first, so 5 against the integer 3 gives
    // 1.
    return compare(dx, c, load(d), x);
}

int qved_decsextcmp(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind, const decSext *b,
                    int bind, int8_t *rind) {
    // Testing the extension here as well lets its absence show as a null indicator. The 1 returned
    // with it is no ordering, so callers must check rind first.
    if (aind < 0 || bind < 0 || !ready(inst)) {
        *rind = QVTS_NULL_DATA;
        return 1;
    }
    *rind = QVTS_IND_INT;
    return qved_decsextcomparedecsext(inst, gcb, a, b);
}

QVTSINTEGER qved_decsextor(VEXA_INT *inst, VEXAC_EXEC *, const decSext *a, int aind,
                           const decSext *b, int bind, int8_t *rind) {
    return logic(inst, a, aind, b, bind, rind, 1);
}

QVTSINTEGER qved_decsextand(VEXA_INT *inst, VEXAC_EXEC *, const decSext *a, int aind,
                            const decSext *b, int bind, int8_t *rind) {
    return logic(inst, a, aind, b, bind, rind, 0);
}

} // extern "C"

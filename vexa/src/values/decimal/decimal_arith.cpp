/*
 * decimal_arith.cpp - decimal arithmetic entries of generated code: unary
 * and binary operations, moves, sum statements, assignment to a declared
 * precision and scale, and the increment forms.
 */
#include "host/host.h"
#include "values/decimal/decimal_internal.h"

using namespace vexa::decimal;

namespace {

using Binary = QVDec192 *(*)(QVDec192 *, const QVDec192 *, const QVDec192 *, QVDecContext *);

// One body for all two-operand operations: op selects an entry of the operations table. A negative
// indicator on either side, not just -1, is passed to checked as null. The lambda works on local
// copies of the operands and leaves its result in z.
decSext *binary(VEXA_INT *inst, VEXAC_EXEC *gcb, Binary QVDecNumberOps::*op, const decSext *a,
                int aind, const decSext *b, int bind, decSext *r, int8_t *rind) {
    return checked(inst, gcb, aind < 0 || bind < 0, r, rind, [&](DecimalExt *dx, QVDecContext *c, QVDec192 &z) {
        QVDec192 x = load(a), y = load(b);
        (dx->numberOps->*op)(&z, &x, &y, c);
    });
}

/* Sum statements: a null operand counts as absent (a null left operand
 * leaves the right one unchanged, also for subtraction). */
decSext *sum(VEXA_INT *inst, VEXAC_EXEC *gcb, Binary QVDecNumberOps::*op, const decSext *a, int aind,
             const decSext *b, int bind, decSext *r, int8_t *rind) {
    // With nothing to add, only the indicator is set; r keeps its old content.
    if (aind < 0 && bind < 0) {
        *rind = kNull;
        return r;
    }
    // The lone operand is moved, not computed: null minus 5 gives 5, not -5. This lets a running
    // sum start out as null.
    if (aind < 0) return qved_decsextmov(inst, gcb, b, bind, r, rind);
    if (bind < 0) return qved_decsextmov(inst, gcb, a, aind, r, rind);
    return binary(inst, gcb, op, a, aind, b, bind, r, rind);
}

/* Rescales v to (p, s) when p is not 0 and applies the check with precision;
 * with p 0 the value stands as it is. */
void toDeclared(VEXA_INT *inst, DecimalExt *dx, QVDecContext *c, QVDec192 &v, QVTSSMALLINT p,
                QVTSSMALLINT s, int8_t *ind) {
    *ind = kPresent;
    if (p == 0) { /* no declared precision: the sum stands, unless it is not a number */
        // Only the indicator changes for a NaN or infinity; v itself stays, and the callers still
        // store it.
        if (!dx->numberOps->IsFinite(&v)) *ind = kNull;
        return;
    }
    // Rescaling comes first because the check judges the value at its declared scale.
    dx->numberOps->Rescale(dx->numberOps->handle, &v, p, s, c);
    checkResult(inst, dx, c, v, ind, true, p, s);
}

} // namespace

extern "C" {

decSext *qved_decsextmov(VEXA_INT *inst, VEXAC_EXEC *, const decSext *a, int aind, decSext *r,
                         int8_t *rind) {
    DecimalExt *dx = ready(inst);
    // An instance without a ready decimal extension gives null, just like a null operand; r is not
    // written in either case.
    if (aind < 0 || !dx) {
        *rind = kNull;
        return r;
    }
    *rind = kPresent;
    // The operand is loaded in full before r is written, so source and target may be the same
    // variable. No context is involved, hence no status to clear or check.
    QVDec192 x = load(a), z;
    dx->numberOps->Copy(&z, &x);
    store(r, z);
    return r;
}

decSext *qved_decsextminus(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind, decSext *r,
                           int8_t *rind) {
    return unary(inst, gcb, &QVDecNumberOps::Negate, a, aind, r, rind);
}

decSext *qved_decsextadd(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind) {
    return binary(inst, gcb, &QVDecNumberOps::Add, a, aind, b, bind, r, rind);
}

decSext *qved_decsextsub(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind) {
    return binary(inst, gcb, &QVDecNumberOps::Subtract, a, aind, b, bind, r, rind);
}

decSext *qved_decsextmult(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                          const decSext *b, int bind, decSext *r, int8_t *rind) {
    return binary(inst, gcb, &QVDecNumberOps::Multiply, a, aind, b, bind, r, rind);
}

decSext *qved_decsextdiv(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind) {
    return binary(inst, gcb, &QVDecNumberOps::Divide, a, aind, b, bind, r, rind);
}

decSext *qved_decsextmax(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind) {
    // Goes through binary, so a null operand is flagged as null rather than skipped in favour of
    // the other one, as the sum forms would do.
    return binary(inst, gcb, &QVDecNumberOps::Max, a, aind, b, bind, r, rind);
}

decSext *qved_decsextmin(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind) {
    return binary(inst, gcb, &QVDecNumberOps::Min, a, aind, b, bind, r, rind);
}

decSext *qved_decsextsumadd(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                            const decSext *b, int bind, decSext *r, int8_t *rind) {
    return sum(inst, gcb, &QVDecNumberOps::Add, a, aind, b, bind, r, rind);
}

decSext *qved_decsextsumsub(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                            const decSext *b, int bind, decSext *r, int8_t *rind) {
    // With a null left operand the result is b itself, with its sign unchanged.
    return sum(inst, gcb, &QVDecNumberOps::Subtract, a, aind, b, bind, r, rind);
}

decSext *qved_decsextassign(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *src, int sind,
                            QVTSSMALLINT p, QVTSSMALLINT s, decSext *target, int8_t *tind) {
    DecimalExt *dx = ready(inst);
    if (sind < 0 || !dx) {
        *tind = kNull;
        return target;
    }
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 v = load(src);
    // Status flags collect in the context, so they are cleared before the work; otherwise the
    // check could blame this value for an earlier operation.
    clearStatus(dx, c);
    toDeclared(inst, dx, c, v, p, s, tind);
    // Stored whatever the check decided, so the target means something only when *tind says the
    // value is present.
    store(target, v);
    return target;
}

decSext *qved_decsextplusequaldecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p,
                                      QVTSSMALLINT s, decSext *var, int8_t *ind,
                                      const decSext *addend) {
    DecimalExt *dx = ready(inst);
    // A null variable stays null and no addend brings it back. The addend has no indicator of its
    // own, so the caller must pass a present value.
    if (*ind < 0 || !dx) return var;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 v = load(var), a = load(addend), sum;
    clearStatus(dx, c);
    dx->numberOps->Add(&sum, &v, &a, c);
    toDeclared(inst, dx, c, sum, p, s, ind);
    // The sum is built in a local and written only after the check; as in the assignment, the
    // store happens even when *ind has become null.
    store(var, sum);
    return var;
}

/* The double step is converted to a decimal and added in decimal, so that
 * a step such as 0.1 adds exactly one tenth. */
decSext *qved_decsextplusequalf(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
                                decSext *var, int8_t *ind, double addend) {
    DecimalExt *dx = ready(inst);
    if (*ind < 0 || !dx) return var;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 v = load(var), a, sum;
    // Cleared before the conversion, not just before the addition, so that trouble in either step
    // is seen by the check.
    clearStatus(dx, c);
    dx->numberOps->FromDouble(dx->numberOps->handle, &a, c, addend);
    dx->numberOps->Add(&sum, &v, &a, c);
    toDeclared(inst, dx, c, sum, p, s, ind);
    store(var, sum);
    return var;
}

// Adds the constant one kept in the extension. Unlike the += forms it does not rescale the sum to
// s, and on failure it leaves the old value in place and only sets the indicator to null.
decSext *qved_decsextplusplus(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
                              decSext *value, int8_t *ind) {
    DecimalExt *dx = ready(inst);
    if (*ind < 0 || !dx) return value;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 v = load(value), one = load(&dx->one), sum;
    clearStatus(dx, c);
    dx->numberOps->Add(&sum, &v, &one, c);
    bool fits = !anyStatus(dx, c, VEXA_DEC_ERRORS);
    if (fits) { /* integer digits of the sum against p - s, whatever p */
        // Digits plus exponent is the count of digits before the decimal point. 99.95 plus 1 is
        // 100.95: 5 digits, exponent -2, so 3, which does not fit p 4, s 2 with its 2 integer
        // digits.
        int32_t intDigits = dx->numberOps->Digits(&sum) + dx->numberOps->Exponent(&sum);
        // Small fractions come out negative: -0.995 plus 1 is 0.005, with 1 digit and exponent -3,
        // hence -2, which counts as no integer digits.
        if (intDigits < 0) intDigits = 0;
        // Zero fits any declaration, whatever digits and exponent its representation has.
        fits = dx->numberOps->IsZero(&sum) || intDigits <= p - s;
    }
    if (!fits) {
        qvedOutputErr(inst, VEXA_MSG_DEC_PRECISION, (int)p, (int)s);
        *ind = kNull;
        return value;
    }
    store(value, sum);
    return value;
}

// Adds a decimal to an integer variable and returns the new integer; the caller stores it. A null
// variable returns 0 and keeps its indicator.
int64_t qved_iplusequaldecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, int64_t i, int8_t *ind,
                               const decSext *addend) {
    DecimalExt *dx = ready(inst);
    if (*ind < 0 || !dx) return 0;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 x, a = load(addend), sum;
    clearStatus(dx, c);
    dx->numberOps->FromInt64(&x, i, c);
    dx->numberOps->Add(&sum, &x, &a, c);
    // The addition is done in decimal and only the sum loses its fraction: 7 plus 0.75 is 7.75 and
    // returns 7; -7 plus 0.5 is -6.5 and returns -6.
    int64_t result = dx->numberOps->ToInt64(&sum, c, QVDEC_ROUND_DOWN);
    // Tested after the last step, so it covers the conversion to decimal, the addition and a sum
    // that does not fit 64 bits. The returned number has no meaning once *ind is null.
    if (anyStatus(dx, c, VEXA_DEC_ERRORS)) *ind = kNull;
    return result;
}

} // extern "C"

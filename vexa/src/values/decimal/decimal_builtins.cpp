/*
 * decimal_builtins.cpp - the decimal rows of the built-in functions: abs,
 * ceil, floor, sign, max, min, sum and in.
 */
#include <cstdarg>

#include "values/decimal/decimal_internal.h"
#include "core/value_types.h"

using namespace vexa::decimal;

namespace {

// Evaluates the decimal built-ins over pairs of a value and an indicator, where a negative
// indicator means null. Abs, ceil and floor go through checked, max and min share extremum, and
// sum and in walk their argument lists themselves. In the variadic entries count covers only the
// pairs after the named parameters, and each pair is read as pointer, then int. Max, min and sum
// skip nulls, whereas in lets a null match a null.
struct Arg {
    const decSext *value;
    int ind;
};

decSext *integral(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, const decSext *a,
                  int aind, int32_t rounding) {
    return checked(inst, gcb, aind < 0, r, rind, [&](DecimalExt *dx, QVDecContext *c, QVDec192 &z) {
        QVDec192 x = load(a);
        dx->numberOps->ToIntegral(&z, &x, c, rounding);
    });
}

/* max (wantMax) or min over a, b and count further pairs; ties keep the
 * earlier argument. */
decSext *extremum(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, int count, Arg first,
                  Arg second, va_list ap, bool wantMax) {
    DecimalExt *dx = ready(inst);
    QVDecContext *c = dx ? contextOf(dx, gcb) : nullptr;
    const decSext *best = nullptr;
    QVDec192 bv{};
    auto consider = [&](Arg a) {
        // Nulls are skipped, so the result is null only when no argument has a value. Without the
        // extension nothing is considered either, which keeps best null and the code after the
        // loop away from dx.
        if (a.ind < 0 || !dx) return;
        QVDec192 v = load(a.value);
        if (best) {
            int cmp = compare(dx, c, bv, v);
            // With 5 held for max, a 3 compares as 1 and is dropped, while a 7 compares as -1 and
            // replaces it; min reads the signs the other way round.
            if (wantMax ? cmp >= 0 : cmp <= 0) return;
        }
        // Here best only marks that a value was found; comparisons and the result use the copy in
        // bv.
        best = a.value;
        bv = v;
    };
    consider(first);
    consider(second);
    for (int i = 0; i < count; i++) {
        Arg a;
        // Both halves of the pair are fetched even for a null argument, since skipping one would
        // put the list out of step.
        a.value = va_arg(ap, const decSext *);
        a.ind = va_arg(ap, int);
        consider(a);
    }
    if (!best) {
        *rind = kNull;
        return r;
    }
    QVDec192 z;
    dx->numberOps->Copy(&z, &bv);
    // Nothing is written to r before all arguments have been read, so r may share storage with one
    // of them.
    store(r, z);
    *rind = kPresent;
    return r;
}

} // namespace

extern "C" {

decSext *qved_absdec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, const decSext *a,
                     int aind) {
    return unary(inst, gcb, &QVDecNumberOps::Abs, a, aind, r, rind);
}

decSext *qved_ceildec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, const decSext *a,
                      int aind) {
    return integral(inst, gcb, r, rind, a, aind, QVDEC_ROUND_CEILING);
}

decSext *qved_floordec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind,
                       const decSext *a, int aind) {
    return integral(inst, gcb, r, rind, a, aind, QVDEC_ROUND_FLOOR);
}

double qved_signdec(VEXA_INT *inst, VEXAC_EXEC *, const decSext *a, int aind) {
    DecimalExt *dx = ready(inst);
    if (aind < 0 || !dx) return qved_ind2dblmiss(QVTS_MISSING);
    QVDec192 x = load(a);
    // Zero is tested before the sign, so a negative zero gives 0 and not -1.
    if (dx->numberOps->IsZero(&x)) return 0.0;
    return dx->numberOps->IsSigned(&x) ? -1.0 : 1.0;
}

decSext *qved_maxdec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, int count,
                     const decSext *a, int aind, const decSext *b, int bind, ...) {
    va_list ap;
    va_start(ap, bind);
    extremum(inst, gcb, r, rind, count, {a, aind}, {b, bind}, ap, true);
    va_end(ap);
    return r;
}

decSext *qved_mindec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, int count,
                     const decSext *a, int aind, const decSext *b, int bind, ...) {
    va_list ap;
    va_start(ap, bind);
    extremum(inst, gcb, r, rind, count, {a, aind}, {b, bind}, ap, false);
    va_end(ap);
    return r;
}

// Adds the non-null arguments: 1, null and 2 give 3, and nulls alone give null. A failed sum
// becomes null without a message, as checkResult is not used here.
decSext *qved_sumdec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, int count,
                     const decSext *a, int aind, const decSext *b, int bind, ...) {
    DecimalExt *dx = ready(inst);
    if (!dx) {
        *rind = kNull;
        return r;
    }
    QVDecContext *c = contextOf(dx, gcb);
    // Status is cleared once for the whole sum, so an error in any addition is still set at the
    // final test.
    clearStatus(dx, c);
    bool any = false;
    QVDec192 sum{};
    auto add = [&](const decSext *v, int ind) {
        if (ind < 0) return;
        QVDec192 x = load(v);
        if (!any) {
            // The first value is copied as it stands; the zero-filled sum is never used as an
            // operand.
            dx->numberOps->Copy(&sum, &x);
            any = true;
        } else {
            QVDec192 t;
            dx->numberOps->Add(&t, &sum, &x, c);
            sum = t;
        }
    };
    add(a, aind);
    add(b, bind);
    va_list ap;
    va_start(ap, bind);
    for (int i = 0; i < count; i++) {
        const decSext *v = va_arg(ap, const decSext *);
        int ind = va_arg(ap, int);
        add(v, ind);
    }
    va_end(ap);
    if (!any || anyStatus(dx, c, VEXA_DEC_ERRORS) || !dx->numberOps->IsFinite(&sum)) {
        *rind = kNull;
        return r;
    }
    store(r, sum);
    *rind = kPresent;
    return r;
}

// The answer is plain 1 or 0, never null. A null x is found in (1, null) but not in (1, 2), and a
// null element never matches a non-null x.
int qved_indec(VEXA_INT *inst, VEXAC_EXEC *gcb, int count, const decSext *x, int xind, ...) {
    DecimalExt *dx = ready(inst);
    QVDecContext *c = dx ? contextOf(dx, gcb) : nullptr;
    // This load comes before xind is looked at, so x must point to a readable decimal even when it
    // is null.
    QVDec192 xv = load(x);
    int hit = 0;
    va_list ap;
    va_start(ap, xind);
    for (int i = 0; i < count && !hit; i++) {
        const decSext *v = va_arg(ap, const decSext *);
        int ind = va_arg(ap, int);
        if (xind < 0)
            hit = ind < 0;
        else if (ind >= 0 && dx)
            hit = compare(dx, c, xv, load(v)) == 0;
    }
    va_end(ap);
    return hit;
}

} // extern "C"

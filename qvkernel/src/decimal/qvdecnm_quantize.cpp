/*
 * qvdecnm_quantize.cpp - operations that set a value's exponent: rounding
 * to an integral value in a given rounding, and rescaling to a declared
 * precision and scale.
 */
#include "decimal/qvdecnm_impl.h"

#include "decimal/qvdecnm_ops.h"

namespace qvdec {

QVDec192 *opToIntegral(QVDec192 *r, const QVDec192 *a, QVDecContext *c, int32_t rounding) {
    if (propagateNaN(a, nullptr, c, r)) return r;
    if (kindOf(a) == kInf || expOf(a) >= 0) {
        *r = *a;
        return r;
    }
    Num x;
    unpack(a, x);
    roundToExponent(x, 0, rounding);
    pack(x, r);
    return r;
}

/* Rounds v to s fraction digits in the context's rounding; a result of more
 * digits than the precision p (52 at most) is an overflow, and the value
 * becomes NaN. */
QVDec192 *opRescale(void *h, QVDec192 *v, int32_t p, int32_t s, QVDecContext *c) {
    Kind k = kindOf(v);
    if (k == kQNaN) return v;
    int64_t e = -(int64_t)s;
    if (k != kFinite || e < kEtiny || e > kElimit) {
        setNaNInvalid(v, c);
        return v;
    }
    int32_t limit = p > 0 && p < kDigits ? p : kDigits;
    Num x;
    unpack(v, x);
    if (x.exp < e) {
        int cls = roundToExponent(x, e, ctxRounding(c));
        ctxRaise(c, QVDEC_ROUNDED | (cls ? QVDEC_INEXACT : 0));
    } else if (x.exp > e) {
        int64_t shift = x.exp - e;
        if (x.n != 0 && digitsOf(x.c, x.n) + shift > kDigits) {
            ctxRaise(c, QVDEC_OVERFLOW);
            setSpecial(v, kQNaN, false);
            return v;
        }
        mulPow10(x, (int32_t)shift);
        x.exp = e;
    }
    if (digitsOf(x.c, x.n) > limit) {
        ctxRaise(c, QVDEC_OVERFLOW);
        setSpecial(v, kQNaN, false);
        return v;
    }
    pack(x, v);
    return v;
}

} // namespace qvdec

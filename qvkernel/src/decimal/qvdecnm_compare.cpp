/*
 * qvdecnm_compare.cpp - comparison, maximum and minimum, and the small
 * queries on one value (exponent, digits, finite, sign, zero) and copy.
 */
#include "decimal/qvdecnm_impl.h"

#include "decimal/qvdecnm_ops.h"

namespace qvdec {

namespace {

/* Comparison of magnitudes of two non-zero finite numbers. */
int compareMagnitude(Num &x, Num &y) {
    if (x.exp == y.exp) return cmpLimbs(x.c, x.n, y.c, y.n);
    int64_t adjX = x.exp + digitsOf(x.c, x.n) - 1;
    int64_t adjY = y.exp + digitsOf(y.c, y.n) - 1;
    if (adjX != adjY) return adjX < adjY ? -1 : 1;
    /* Same leading position: the exponents differ by less than 52. */
    if (x.exp > y.exp)
        mulPow10(x, (int32_t)(x.exp - y.exp));
    else
        mulPow10(y, (int32_t)(y.exp - x.exp));
    return cmpLimbs(x.c, x.n, y.c, y.n);
}

/* Signed comparison of two values that are not NaN. */
int compareNumbers(const QVDec192 *a, const QVDec192 *b) {
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == kInf || kb == kInf) {
        int ia = ka == kInf ? (signOf(a) ? -1 : 1) : 0;
        int ib = kb == kInf ? (signOf(b) ? -1 : 1) : 0;
        if (ia == ib) return 0; /* both the same infinity */
        if (ka == kInf && kb == kInf) return ia < ib ? -1 : 1;
        return ka == kInf ? ia : -ib;
    }
    return compareFinite(a, b);
}

/* Maximum (wantMax) or minimum by the rules for equal values: a positive
 * sign wins for the maximum, then the exponent that makes the larger. */
QVDec192 *extremum(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c, bool wantMax) {
    Kind ka = kindOf(a), kb = kindOf(b);
    const QVDec192 *pick;
    if (ka == kSNaN || kb == kSNaN || (ka == kQNaN && kb == kQNaN)) {
        propagateNaN(a, b, c, r);
        return r;
    }
    if (ka == kQNaN || kb == kQNaN) {
        pick = ka == kQNaN ? b : a; /* a quiet NaN gives way to a number */
    } else {
        int cmp = compareNumbers(a, b);
        if (cmp == 0) {
            bool na = signOf(a), nb = signOf(b);
            if (na != nb) {
                cmp = na ? -1 : 1;
            } else {
                int32_t ea = expOf(a), eb = expOf(b);
                cmp = ea == eb ? 0 : (ea > eb) != na ? 1 : -1;
            }
        }
        pick = (cmp >= 0) == wantMax ? a : b;
        if (cmp == 0) pick = a;
    }
    if (kindOf(pick) != kFinite) {
        *r = *pick;
        return r;
    }
    Num x;
    unpack(pick, x);
    finalize(x, false, c, r);
    return r;
}

} // namespace

int compareFinite(const QVDec192 *a, const QVDec192 *b) {
    bool za = coefIsZero(a), zb = coefIsZero(b);
    bool na = signOf(a), nb = signOf(b);
    if (za || zb) {
        if (za && zb) return 0;
        if (za) return nb ? 1 : -1;
        return na ? -1 : 1;
    }
    if (na != nb) return na ? -1 : 1;
    int m;
    int32_t diff = expOf(a) - expOf(b);
    U192 x = coefficient(a), y = coefficient(b);
    /* common case: exponents at most 19 apart, aligned in 192 bits */
    if (diff >= -19 && diff <= 19 && (diff <= 0 || mulSmall(x, kPow10Limb[diff])) &&
        (diff >= 0 || mulSmall(y, kPow10Limb[-diff]))) {
        m = cmp192(x, y);
    } else {
        Num x, y;
        unpack(a, x);
        unpack(b, y);
        m = compareMagnitude(x, y);
    }
    return na ? -m : m;
}

QVDec192 *opCompare(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c) {
    if (propagateNaN(a, b, c, r)) return r;
    return opFromInt32(r, compareNumbers(a, b));
}

QVDec192 *opMax(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c) {
    return extremum(r, a, b, c, true);
}

QVDec192 *opMin(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c) {
    return extremum(r, a, b, c, false);
}

QVDec192 *opCopy(QVDec192 *dst, const QVDec192 *src) {
    *dst = *src;
    return dst;
}

int32_t opExponent(const QVDec192 *v) { return kindOf(v) == kFinite ? expOf(v) : 0; }

int32_t opDigits(const QVDec192 *v) {
    if (kindOf(v) != kFinite) return 1;
    Num x;
    unpack(v, x);
    return digitsOf(x.c, x.n);
}

int32_t opIsFinite(const QVDec192 *v) { return kindOf(v) == kFinite; }
int32_t opIsSigned(const QVDec192 *v) { return signOf(v); }
int32_t opIsZero(const QVDec192 *v) { return kindOf(v) == kFinite && coefIsZero(v); }

} // namespace qvdec

/*
 * qvdecnm_arith.cpp - addition, subtraction, multiplication, division,
 * negation and absolute value: the exact result (or the exact result of a
 * bounded working form) is formed on limb arrays and rounded once.
 */
#include "qvdecnm_impl.h"

#include "qvdecnm_ops.h"

namespace qvdec {

namespace {

/* The sign of an exact zero sum of operands with these signs. */
inline bool zeroSumSign(bool na, bool nb, QVDecContext *c) {
    // Zeros of equal sign keep that sign. With opposite signs, as in 5 - 5, the result is +0, or
    // -0 when rounding toward floor.
    if (na == nb) return na;
    return ctxRounding(c) == QVDEC_ROUND_FLOOR;
}

/* Sum of two finite numbers. */
void addFinite(Num &a, Num &b, QVDecContext *c, QVDec192 *r) {
    // Two zeros give a zero at the smaller exponent, so 0E2 + 0E-3 is 0E-3.
    if (a.n == 0 && b.n == 0) {
        Num z = a;
        z.exp = a.exp < b.exp ? a.exp : b.exp;
        z.neg = zeroSumSign(a.neg, b.neg, c);
        finalize(z, false, c, r);
        return;
    }
    // The value of x is already the answer, but its exponent should move down toward z's. 5E0 +
    // 0E-3 pads the coefficient to 5000 with exponent -3. The cap ends the padding at kDigits + 2
    // digits, so a very distant zero exponent cannot overrun the limb array.
    if (a.n == 0 || b.n == 0) { /* the zero only contributes its exponent */
        Num &x = a.n == 0 ? b : a;
        const Num &z = a.n == 0 ? a : b;
        if (z.exp < x.exp) {
            int32_t dx = digitsOf(x.c, x.n);
            int64_t shift = x.exp - z.exp;
            if (shift > kDigits + 2 - dx) shift = kDigits + 2 - dx;
            if (shift > 0) {
                mulPow10(x, (int32_t)shift);
                x.exp -= shift;
            }
        }
        finalize(x, false, c, r);
        return;
    }
    /* hi has the larger adjusted exponent; a lo entirely below hi's last
     * possible digit only decides the rounding, so it becomes a single digit
     * there, keeping the working coefficients bounded. */
    int64_t adjA = a.exp + digitsOf(a.c, a.n) - 1;
    int64_t adjB = b.exp + digitsOf(b.c, b.n) - 1;
    Num &hi = adjA >= adjB ? a : b;
    Num &lo = adjA >= adjB ? b : a;
    int64_t adjHi = adjA >= adjB ? adjA : adjB, adjLo = adjA >= adjB ? adjB : adjA;
    // Example with kDigits 52: for hi = 1 the adjusted exponent is 0 and limit is -54, so a lo of
    // 7E-900 becomes 1E-55. Its sign is kept, since it decides which side of hi the exact sum lies
    // on. Scaling hi then yields at most 56 digits instead of hundreds.
    int64_t limit = adjHi - kDigits - 2;
    if (adjLo < limit) {
        lo.c[0] = 1;
        lo.n = 1;
        lo.exp = limit - 1;
    }
    // Both coefficients are brought to the smaller exponent, so one of the two multiplications is
    // by 10^0.
    int64_t e = hi.exp < lo.exp ? hi.exp : lo.exp;
    mulPow10(hi, (int32_t)(hi.exp - e));
    mulPow10(lo, (int32_t)(lo.exp - e));
    Num s;
    s.kind = kFinite;
    s.exp = e;
    if (hi.neg == lo.neg) {
        s.neg = hi.neg;
        // mpn_add requires the operand with more limbs first. It returns the carry separately,
        // which becomes a new top limb.
        const Num &big = hi.n >= lo.n ? hi : lo;
        const Num &small = hi.n >= lo.n ? lo : hi;
        mp_limb_t carry = mpn_add(s.c, big.c, big.n, small.c, small.n);
        s.n = big.n;
        if (carry) s.c[s.n++] = carry;
    } else {
        // With opposite signs the smaller magnitude is subtracted from the larger, so mpn_sub
        // cannot borrow out and the larger operand gives the sign. Leading limbs may cancel to
        // zero, hence the trim.
        int cmp = cmpLimbs(hi.c, hi.n, lo.c, lo.n);
        if (cmp == 0) {
            s.n = 0;
            s.neg = zeroSumSign(hi.neg, lo.neg, c);
        } else {
            const Num &big = cmp > 0 ? hi : lo;
            const Num &small = cmp > 0 ? lo : hi;
            mpn_sub(s.c, big.c, big.n, small.c, small.n);
            s.n = big.n;
            s.neg = big.neg;
            trim(s);
        }
    }
    finalize(s, false, c, r);
}

// Shared by addition and subtraction. negateB flips only the local sign nb, after NaNs are dealt
// with, so a NaN in b is propagated as the caller passed it.
void addOp(const QVDec192 *a, const QVDec192 *b, bool negateB, QVDecContext *c, QVDec192 *r) {
    if (propagateNaN(a, b, c, r)) return;
    Kind ka = kindOf(a), kb = kindOf(b);
    bool nb = signOf(b) != negateB;
    if (ka == kInf || kb == kInf) {
        // Infinities of opposite effective sign have no defined sum. Otherwise the infinite
        // operand decides the result alone.
        if (ka == kInf && kb == kInf && signOf(a) != nb) {
            setNaNInvalid(r, c);
            return;
        }
        setSpecial(r, kInf, ka == kInf ? signOf(a) : nb);
        return;
    }
    /* Common case: equal normal exponents, same sign, small coefficients. */
    if (expOf(a) == expOf(b) && expOf(a) >= kEmin && signOf(a) == nb && (a->w[2] << 19) == 0 && (b->w[2] << 19) == 0) {
        unsigned __int128 x = ((unsigned __int128)a->w[1] << 64) | a->w[0];
        unsigned __int128 y = ((unsigned __int128)b->w[1] << 64) | b->w[0];
        unsigned __int128 s = x + y;
        if (s >= x && (x | y) != 0) { /* no carry out: below 2^128 < 10^52 */
            r->w[0] = (uint64_t)s;
            r->w[1] = (uint64_t)(s >> 64);
            r->w[2] = a->w[2];
            return;
        }
    }
    Num x, y;
    unpack(a, x);
    unpack(b, y);
    y.neg = nb;
    addFinite(x, y, c, r);
}

} // namespace

QVDec192 *opAdd(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c) {
    addOp(a, b, false, c, r);
    return r;
}

QVDec192 *opSubtract(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c) {
    addOp(a, b, true, c, r);
    return r;
}

QVDec192 *opMultiply(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c) {
    if (propagateNaN(a, b, c, r)) return r;
    Kind ka = kindOf(a), kb = kindOf(b);
    bool neg = signOf(a) != signOf(b);
    if (ka == kInf || kb == kInf) {
        // Infinity times zero is invalid; any other product with an infinity is an infinity with
        // the combined sign.
        if ((ka == kFinite && coefIsZero(a)) || (kb == kFinite && coefIsZero(b)))
            setNaNInvalid(r, c);
        else
            setSpecial(r, kInf, neg);
        return r;
    }
    Num x, y, p;
    unpack(a, x);
    unpack(b, y);
    p.kind = kFinite;
    p.neg = neg;
    // The exact product has the sum of the exponents, also when it is zero. Only finalize rounds
    // it or fits it to the format's range.
    p.exp = x.exp + y.exp;
    if (x.n == 0 || y.n == 0) {
        p.n = 0;
    } else {
        // mpn_mul also wants the longer operand first. It writes x.n + y.n limbs, of which the top
        // one may be zero.
        if (x.n >= y.n)
            mpn_mul(p.c, x.c, x.n, y.c, y.n);
        else
            mpn_mul(p.c, y.c, y.n, x.c, x.n);
        p.n = x.n + y.n;
        trim(p);
    }
    finalize(p, false, c, r);
    return r;
}

QVDec192 *opDivide(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c) {
    if (propagateNaN(a, b, c, r)) return r;
    Kind ka = kindOf(a), kb = kindOf(b);
    bool neg = signOf(a) != signOf(b);
    // Tested before the divisor is looked at, so infinity divided by zero is a signed infinity and
    // raises no division by zero.
    if (ka == kInf) {
        if (kb == kInf)
            setNaNInvalid(r, c);
        else
            setSpecial(r, kInf, neg);
        return r;
    }
    Num x, y;
    unpack(a, x);
    if (kb == kInf) { /* finite / infinity: zero at the smallest exponent */
        x.n = 0;
        x.neg = neg;
        x.exp = kEtiny;
        ctxRaise(c, QVDEC_CLAMPED);
        finalize(x, false, c, r);
        return r;
    }
    unpack(b, y);
    if (y.n == 0) {
        if (x.n == 0) {
            ctxRaise(c, QVDEC_DIVISION_UNDEFINED);
            setSpecial(r, kQNaN, false);
        } else {
            ctxRaise(c, QVDEC_DIVISION_BY_ZERO);
            setSpecial(r, kInf, neg);
        }
        return r;
    }
    // The exponent an exact quotient should have if its digits allow it; a zero dividend takes it
    // directly.
    int64_t ideal = x.exp - y.exp;
    if (x.n == 0) {
        x.neg = neg;
        x.exp = ideal;
        finalize(x, false, c, r);
        return r;
    }
    /* Scale the dividend so that the quotient has at least 53 digits. */
    int32_t da = digitsOf(x.c, x.n), db = digitsOf(y.c, y.n);
    // For 1 / 8 with kDigits 52, k is 53: 10^53 / 8 leaves no remainder and q.exp starts at -53.
    int32_t k = kDigits + 1 + db - da;
    if (k < 0) k = 0;
    mulPow10(x, k);
    Num q;
    mp_limb_t rem[kLimbs];
    q.kind = kFinite;
    q.neg = neg;
    q.exp = ideal - k;
    bool inexact;
    // A one-limb divisor takes the cheaper GMP call. Either way a nonzero remainder sets inexact,
    // telling finalize that the true quotient lies beyond the digits in q.
    if (y.n == 1) {
        mp_limb_t rr = mpn_divrem_1(q.c, 0, x.c, x.n, y.c[0]);
        q.n = x.n;
        inexact = rr != 0;
    } else {
        mpn_tdiv_qr(q.c, rem, 0, x.c, x.n, y.c, y.n);
        q.n = x.n - y.n + 1;
        inexact = false;
        for (int32_t i = 0; i < y.n; i++) inexact |= rem[i] != 0;
    }
    trim(q);
    if (!inexact) { /* exact: strip trailing zeros back toward the ideal exponent */
        // 1 / 8 drops 50 zeros and ends as 125E-3, while 600 / 2 stops at the ideal exponent 0 and
        // stays 300.
        while (q.exp < ideal && mpn_mod_1(q.c, q.n, 10) == 0) {
            mpn_divrem_1(q.c, 0, q.c, q.n, 10);
            trim(q);
            q.exp++;
        }
    }
    finalize(q, inexact, c, r);
    return r;
}

QVDec192 *opNegate(QVDec192 *r, const QVDec192 *a, QVDecContext *c) {
    if (propagateNaN(a, nullptr, c, r)) return r;
    if (kindOf(a) == kInf) {
        setSpecial(r, kInf, !signOf(a));
        return r;
    }
    Num x;
    unpack(a, x);
    // Negating +0 therefore gives +0, or -0 under floor rounding; negating -0 gives +0.
    x.neg = x.n == 0 ? zeroSumSign(false, !x.neg, c) : !x.neg; /* 0 - a */
    finalize(x, false, c, r);
    return r;
}

QVDec192 *opAbs(QVDec192 *r, const QVDec192 *a, QVDecContext *c) {
    if (propagateNaN(a, nullptr, c, r)) return r;
    if (kindOf(a) == kInf) {
        setSpecial(r, kInf, false);
        return r;
    }
    Num x;
    unpack(a, x);
    x.neg = false; /* |-0| is +0 too */
    finalize(x, false, c, r);
    return r;
}

} // namespace qvdec

/*
 * qvdecnm_arith.cpp - addition, subtraction, multiplication, division,
 * negation and absolute value: the exact result (or the exact result of a
 * bounded working form) is formed on limb arrays and rounded once.
 */
#include "decimal/qvdecnm_impl.h"

#include "decimal/qvdecnm_ops.h"

namespace qvdec {

namespace {

/* The sign of an exact zero sum of operands with these signs. */
inline bool zeroSumSign(bool na, bool nb, QVDecContext *c) {
    // Equal signs are kept. Otherwise the zero is positive, except when rounding toward minus
    // infinity: 5 + -5 gives +0, or -0 under floor rounding.
    if (na == nb) return na;
    return ctxRounding(c) == QVDEC_ROUND_FLOOR;
}


/* The common case of a sum: exponents in the normal range and at most 19
 * apart, and an exact sum below 10^52, which needs no rounding.  False when
 * the general path has to do it. */
bool addSmall(const QVDec192 *a, const QVDec192 *b, bool nb, QVDecContext *c, QVDec192 *r) {
    int32_t ea = expOf(a), eb = expOf(b);
    int32_t diff = ea - eb;
    // 19 is the limit because 10^19 is the largest power of ten that fits in a 64-bit limb.
    if (ea < kEmin || eb < kEmin || diff < -19 || diff > 19) return false;
    U192 x = coefficient(a), y = coefficient(b);
    // Brings both to the smaller exponent: 12E3 + 5E1 has diff 2, so x becomes 1200 and the sum is
    // 1205E1.
    if (diff > 0 && !mulSmall(x, kPow10Limb[diff])) return false;
    if (diff < 0 && !mulSmall(y, kPow10Limb[-diff])) return false;
    bool na = signOf(a), neg;
    U192 s;
    if (na == nb) {
        unsigned __int128 t = (unsigned __int128)x.w[0] + y.w[0];
        s.w[0] = (uint64_t)t;
        t = (unsigned __int128)x.w[1] + y.w[1] + (uint64_t)(t >> 64);
        s.w[1] = (uint64_t)t;
        t = (unsigned __int128)x.w[2] + y.w[2] + (uint64_t)(t >> 64);
        // A carry out of the top limb is a sum beyond 192 bits. r hasn't been written yet, so the
        // general path can start afresh.
        if ((t >> 64) != 0) return false;
        s.w[2] = (uint64_t)t;
        neg = na;
    } else {
        int k = cmp192(x, y);
        if (k == 0) {
            s = {{0, 0, 0}};
            neg = zeroSumSign(na, nb, c);
        } else {
            const U192 &big = k > 0 ? x : y, &small = k > 0 ? y : x;
            unsigned __int128 t = (unsigned __int128)big.w[0] - small.w[0];
            s.w[0] = (uint64_t)t;
            // A limb difference below zero wraps in 128 bits, which sets the low bit of the upper
            // half; that bit is the borrow. The larger operand comes first, so the top limb never
            // borrows.
            uint64_t borrow = (uint64_t)(t >> 64) & 1;
            t = (unsigned __int128)big.w[1] - small.w[1] - borrow;
            s.w[1] = (uint64_t)t;
            borrow = (uint64_t)(t >> 64) & 1;
            s.w[2] = big.w[2] - small.w[2] - borrow;
            neg = k > 0 ? na : nb;
        }
    }
    static constexpr U192 kTen52 = {{0xdb10000000000000ull, 0x300d0e549208b31aull, 0x1aba4714957dull}};
    if (cmp192(s, kTen52) >= 0) return false;
    Num z;
    z.c[0] = s.w[0];
    z.c[1] = s.w[1];
    z.c[2] = s.w[2];
    z.n = kPackedLimbs;
    z.neg = neg;
    z.kind = kFinite;
    z.exp = ea < eb ? ea : eb;
    pack(z, r);
    return true;
}

/* Sum of two finite numbers. */
void addFinite(Num &a, Num &b, QVDecContext *c, QVDec192 *r) {
    if (a.n == 0 && b.n == 0) {
        Num z = a;
        z.exp = a.exp < b.exp ? a.exp : b.exp;
        z.neg = zeroSumSign(a.neg, b.neg, c);
        finalize(z, false, c, r);
        return;
    }
    if (a.n == 0 || b.n == 0) { /* the zero only contributes its exponent */
        Num &x = a.n == 0 ? b : a;
        const Num &z = a.n == 0 ? a : b;
        if (z.exp < x.exp) {
            int32_t dx = digitsOf(x.c, x.n);
            int64_t shift = x.exp - z.exp;
            // Padding moves x toward the zero's exponent: 5E3 + 0E0 becomes 5000E0. The cap stops
            // the padding at kDigits + 2 digits, however small that exponent is.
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
    int64_t limit = adjHi - kDigits - 2;
    // With adjHi 0 and 52 digits, limit is -54 and a smaller lo becomes 1E-55. It keeps its sign
    // and isn't zero, so rounding still sees on which side of hi the exact sum lies.
    if (adjLo < limit) {
        lo.c[0] = 1;
        lo.n = 1;
        lo.exp = limit - 1;
    }
    int64_t e = hi.exp < lo.exp ? hi.exp : lo.exp;
    // At least one of the two powers is 0, since e is the smaller exponent.
    mulPow10(hi, (int32_t)(hi.exp - e));
    mulPow10(lo, (int32_t)(lo.exp - e));
    Num s;
    s.kind = kFinite;
    s.exp = e;
    if (hi.neg == lo.neg) {
        s.neg = hi.neg;
        const Num &big = hi.n >= lo.n ? hi : lo;
        const Num &small = hi.n >= lo.n ? lo : hi;
        // mpn_add wants the operand with more limbs first, and its carry becomes a new top limb.
        mp_limb_t carry = mpn_add(s.c, big.c, big.n, small.c, small.n);
        s.n = big.n;
        if (carry) s.c[s.n++] = carry;
    } else {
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
            // Cancellation can leave zero limbs at the top, which n must not count.
            trim(s);
        }
    }
    finalize(s, false, c, r);
}

// NaNs are dealt with first, then infinities, then the fast path and last the general one.
// Subtraction is an addition with b's sign flipped in nb; b itself isn't changed.
void addOp(const QVDec192 *a, const QVDec192 *b, bool negateB, QVDecContext *c, QVDec192 *r) {
    if (propagateNaN(a, b, c, r)) return;
    Kind ka = kindOf(a), kb = kindOf(b);
    bool nb = signOf(b) != negateB;
    if (ka == kInf || kb == kInf) {
        // Infinities of opposite effective sign have no sum: inf - inf is invalid, while inf -
        // -inf is inf.
        if (ka == kInf && kb == kInf && signOf(a) != nb) {
            setNaNInvalid(r, c);
            return;
        }
        setSpecial(r, kInf, ka == kInf ? signOf(a) : nb);
        return;
    }
    if (addSmall(a, b, nb, c, r)) return;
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
        // Infinity times zero is invalid; otherwise the product is an infinity with the combined
        // sign.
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
    p.exp = x.exp + y.exp;
    if (x.n == 0 || y.n == 0) {
        p.n = 0;
    } else {
        // mpn_mul needs the longer operand first and fills x.n + y.n limbs, of which the top one
        // may be zero, hence the trim.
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
    // 0 / 0 gives a NaN, a nonzero finite dividend over 0 an infinity with the quotient's sign.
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
    int64_t ideal = x.exp - y.exp;
    if (x.n == 0) {
        x.neg = neg;
        x.exp = ideal;
        finalize(x, false, c, r);
        return r;
    }
    /* Scale the dividend so that the quotient has at least 53 digits. */
    int32_t da = digitsOf(x.c, x.n), db = digitsOf(y.c, y.n);
    // The scaled dividend has kDigits + 1 + db digits. 1 / 8 has k = 53, and 10^53 / 8 is 125
    // followed by 50 zeros, with exponent -53.
    int32_t k = kDigits + 1 + db - da;
    if (k < 0) k = 0;
    mulPow10(x, k);
    Num q;
    mp_limb_t rem[kLimbs];
    q.kind = kFinite;
    q.neg = neg;
    q.exp = ideal - k;
    bool inexact;
    if (y.n == 1) {
        mp_limb_t rr = mpn_divrem_1(q.c, 0, x.c, x.n, y.c[0]);
        q.n = x.n;
        inexact = rr != 0;
    } else {
        mpn_tdiv_qr(q.c, rem, 0, x.c, x.n, y.c, y.n);
        q.n = x.n - y.n + 1;
        inexact = false;
        // A nonzero limb anywhere in the remainder makes the quotient inexact, which finalize is
        // told because the digits in q alone don't show it.
        for (int32_t i = 0; i < y.n; i++) inexact |= rem[i] != 0;
    }
    trim(q);
    if (!inexact) { /* exact: strip trailing zeros back toward the ideal exponent */
        // 1 / 8 loses its 50 zeros and ends as 125E-3. 6 / 3 stops at 2E0, because exponent 0 is
        // the ideal one. An inexact quotient keeps its digits.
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
    // A zero follows the rule for sums: negating +0 gives +0, or -0 under floor rounding, and
    // negating -0 gives +0.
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
    // finalize runs here as for the other operations, so the context c applies to an absolute
    // value too.
    finalize(x, false, c, r);
    return r;
}

} // namespace qvdec

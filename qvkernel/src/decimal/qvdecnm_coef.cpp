/*
 * qvdecnm_coef.cpp - coefficient arithmetic on fixed limb arrays: powers of
 * ten, digit counts, scaling by powers of ten, dropping digits with the
 * class of what was dropped, and the rounding-mode decision.
 */
#include "decimal/qvdecnm_impl.h"

namespace qvdec {

const mp_limb_t kPow10Limb[20] = {1ull,
                                  10ull,
                                  100ull,
                                  1000ull,
                                  10000ull,
                                  100000ull,
                                  1000000ull,
                                  10000000ull,
                                  100000000ull,
                                  1000000000ull,
                                  10000000000ull,
                                  100000000000ull,
                                  1000000000000ull,
                                  10000000000000ull,
                                  100000000000000ull,
                                  1000000000000000ull,
                                  10000000000000000ull,
                                  100000000000000000ull,
                                  1000000000000000000ull,
                                  10000000000000000000ull};

namespace {
// Each entry is the one before times ten. n counts only limbs in use, so the top limb is never
// zero, as cmpLimbs needs.
struct Pow10Table {
    Pow10 p[kMaxPow10 + 1];
    Pow10Table() {
        std::memset(p, 0, sizeof p);
        p[0].l[0] = 1;
        p[0].n = 1;
        for (int k = 1; k <= kMaxPow10; k++) {
            p[k] = p[k - 1];
            mp_limb_t carry = mpn_mul_1(p[k].l, p[k].l, p[k].n, 10);
            if (carry) p[k].l[p[k].n++] = carry;
        }
    }
};
const Pow10Table &table() {
    static const Pow10Table t; /* built once, thread-safe */
    return t;
}
} // namespace

const Pow10 &pow10(int32_t k) { return table().p[k]; }

// Both operands must be trimmed: the limb counts decide first, so a zero top limb would make the
// smaller number look larger.
int cmpLimbs(const mp_limb_t *a, int32_t an, const mp_limb_t *b, int32_t bn) {
    if (an != bn) return an < bn ? -1 : 1;
    if (an == 0) return 0;
    int r = mpn_cmp(a, b, an);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int32_t digitsOf(const mp_limb_t *c, int32_t n) {
    if (n == 0) return 1;
    // The top limb must be non-zero, as __builtin_clzll is undefined for 0. For 1000, bits is 10
    // and d starts as (9 * 1233 >> 12) + 1 = 3; reaching 10^3 makes it 4, while 999 stays at 3.
    int32_t bits = n * 64 - __builtin_clzll(c[n - 1]);
    /* 2^(bits-1) <= c < 2^bits: the digit count is one of two values. */
    int32_t d = (int32_t)(((int64_t)(bits - 1) * 1233) >> 12) + 1;
    if (d <= kMaxPow10) {
        const Pow10 &p = pow10(d);
        if (cmpLimbs(c, n, p.l, p.n) >= 0) d++;
    }
    return d;
}

bool mulPow10(Num &x, int32_t k) {
    if (k <= 0 || x.n == 0) return true;
    if (k <= 19) {
        mp_limb_t carry = mpn_mul_1(x.c, x.c, x.n, kPow10Limb[k]);
        if (carry) {
            if (x.n >= kLimbs) return false;
            x.c[x.n++] = carry;
        }
        return true;
    }
    if (k > kMaxPow10) return false;
    const Pow10 &p = pow10(k);
    if (x.n + p.n > kLimbs) return false;
    // mpn_mul needs the longer operand first and an output that overlaps neither, hence the
    // separate buffer.
    mp_limb_t t[kLimbs * 2];
    if (x.n >= p.n)
        mpn_mul(t, x.c, x.n, p.l, p.n);
    else
        mpn_mul(t, p.l, p.n, x.c, x.n);
    x.n += p.n;
    std::memcpy(x.c, t, sizeof(mp_limb_t) * x.n);
    trim(x);
    return true;
}

int dropDigits(Num &x, int64_t d, bool sticky, int32_t digits) {
    if (x.n == 0) return sticky ? 1 : 0;
    if (digits < 0) digits = digitsOf(x.c, x.n);
    // x is below a tenth of 10^d here: 99 with d = 3 is 0.099 of a unit. With d == digits it can
    // still reach half, as 5 with d = 1 does.
    if (d > digits) { /* everything goes and it is below half of the unit */
        x.n = 0;
        return 1;
    }
    int cls;
    if (d <= 19) {
        mp_limb_t r = mpn_divrem_1(x.c, 0, x.c, x.n, kPow10Limb[d]);
        // 10^d is even for d >= 1, so half is exact: 12350 with d = 2 keeps 123 and leaves 50,
        // class 2.
        mp_limb_t half = kPow10Limb[d] / 2;
        cls = r == 0 ? 0 : r < half ? 1 : r == half ? 2 : 3;
        trim(x);
    } else {
        const Pow10 &p = pow10((int32_t)d);
        mp_limb_t q[kLimbs], r[kLimbs];
        int32_t rn;
        // mpn_tdiv_qr does not accept a divisor with more limbs. The quotient is 0 and all of x is
        // remainder, as for 15 * 10^18 with d = 20.
        if (x.n < p.n) {
            std::memcpy(r, x.c, sizeof(mp_limb_t) * x.n);
            rn = x.n;
            x.n = 0;
        } else {
            mpn_tdiv_qr(q, r, 0, x.c, x.n, p.l, p.n);
            int32_t qn = x.n - p.n + 1;
            std::memcpy(x.c, q, sizeof(mp_limb_t) * qn);
            x.n = qn;
            trim(x);
            // The remainder fills p.n limbs, perhaps with zeros on top, which must go before
            // cmpLimbs looks at the counts.
            rn = p.n;
        }
        while (rn > 0 && r[rn - 1] == 0) rn--;
        mp_limb_t h[kLimbs];
        mpn_rshift(h, p.l, p.n, 1);
        int32_t hn = p.n;
        while (hn > 0 && h[hn - 1] == 0) hn--;
        int c = cmpLimbs(r, rn, h, hn);
        cls = rn == 0 ? 0 : c < 0 ? 1 : c == 0 ? 2 : 3;
    }
    // A non-zero amount further down turns nothing into below half and a tie into above half;
    // classes 1 and 3 stay as they are.
    if (sticky) {
        if (cls == 0) cls = 1;
        else if (cls == 2) cls = 3;
    }
    return cls;
}

// Under HALF_EVEN a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Unknown modes
// round the same way.
bool roundUpByMode(int32_t rounding, bool neg, int cls, bool keptOdd) {
    if (cls == 0) return false;
    switch (rounding) {
    case QVDEC_ROUND_CEILING: return !neg;
    case QVDEC_ROUND_FLOOR: return neg;
    case QVDEC_ROUND_DOWN: return false;
    case QVDEC_ROUND_UP: return true;
    case QVDEC_ROUND_HALF_UP: return cls >= 2;
    case QVDEC_ROUND_HALF_DOWN: return cls == 3;
    case QVDEC_ROUND_HALF_EVEN:
    default:
        return cls == 3 || (cls == 2 && keptOdd);
    }
}

bool roundUp(int32_t rounding, bool neg, int cls, const Num &kept) {
    if (rounding == QVDEC_ROUND_05UP) {
        if (cls == 0) return false;
        // Moving up only from 0 or 5 means an inexact result never ends in either, so a later,
        // shorter rounding sees no false tie: 120 becomes 121, 123 stays.
        mp_limb_t last = kept.n == 0 ? 0 : mpn_mod_1(kept.c, kept.n, 10);
        return last == 0 || last == 5;
    }
    return roundUpByMode(rounding, neg, cls, kept.n > 0 && (kept.c[0] & 1));
}

void incrementCoef(Num &x) {
    // mpn_add_1 needs at least one limb, and c[0] may hold an old value when n is 0.
    if (x.n == 0) {
        x.c[0] = 1;
        x.n = 1;
        return;
    }
    mp_limb_t carry = mpn_add_1(x.c, x.c, x.n, 1);
    if (carry) x.c[x.n++] = carry;
}

// 25E-1 taken to exponent 0 under HALF_EVEN drops one digit, class 2, and keeps 2. The increment
// can add a digit, as when 99.9 becomes 100.
int roundToExponent(Num &x, int64_t e, int32_t rounding) {
    int cls = dropDigits(x, e - x.exp, false);
    x.exp = e;
    if (roundUp(rounding, x.neg, cls, x)) incrementCoef(x);
    return cls;
}

} // namespace qvdec

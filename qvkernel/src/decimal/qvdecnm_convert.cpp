/*
 * qvdecnm_convert.cpp - conversions between decimals and binary numbers:
 * from and to 32- and 64-bit integers, from doubles (the shortest decimal
 * that reads back as the same double) and to doubles (correctly rounded in
 * the rounding asked for, over GMP integers; too large a value is an
 * overflow, a non-zero value that becomes zero an underflow).
 */
#include "decimal/qvdecnm_impl.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "decimal/qvdecnm_ops.h"

namespace qvdec {

namespace {

void fromMagnitude(QVDec192 *r, uint64_t u, bool neg) {
    Num x;
    x.kind = kFinite;
    x.neg = neg;
    x.exp = 0;
    x.c[0] = u;
    x.n = u != 0;
    pack(x, r);
}

/* Whether rounding moves a binary magnitude up one unit. */
bool binaryRoundUp(int32_t rounding, bool neg, int cls, uint64_t kept) {
    if (rounding == QVDEC_ROUND_05UP) return cls != 0 && (kept & 1) == 0; /* the binary analogue: round to odd */
    return roundUpByMode(rounding, neg, cls, (kept & 1) != 0);
}

bool towardZero(int32_t rounding, bool neg) {
    return rounding == QVDEC_ROUND_DOWN || rounding == QVDEC_ROUND_05UP ||
           (rounding == QVDEC_ROUND_FLOOR && !neg) || (rounding == QVDEC_ROUND_CEILING && neg);
}

} // namespace

QVDec192 *opFromInt32(QVDec192 *r, int32_t i) {
    fromMagnitude(r, i < 0 ? 0 - (uint64_t)(int64_t)i : (uint64_t)i, i < 0);
    return r;
}

QVDec192 *opFromInt64(QVDec192 *r, int64_t i, QVDecContext *) {
    fromMagnitude(r, i < 0 ? 0 - (uint64_t)i : (uint64_t)i, i < 0);
    return r;
}

int64_t opToInt64(const QVDec192 *v, QVDecContext *c, int32_t rounding) {
    if (kindOf(v) != kFinite) {
        ctxRaise(c, QVDEC_INVALID_OPERATION);
        return 0;
    }
    Num x;
    unpack(v, x);
    if (x.exp < 0) {
        int cls = roundToExponent(x, 0, rounding);
        ctxRaise(c, QVDEC_ROUNDED | (cls ? QVDEC_INEXACT : 0));
    } else if (x.exp > 0 && x.n != 0) {
        if (digitsOf(x.c, x.n) + x.exp > 19) {
            ctxRaise(c, QVDEC_INVALID_OPERATION);
            return 0;
        }
        mulPow10(x, (int32_t)x.exp);
    }
    uint64_t u = x.n == 0 ? 0 : x.c[0];
    uint64_t limit = x.neg ? (1ull << 63) : (1ull << 63) - 1;
    if (x.n > 1 || u > limit) {
        ctxRaise(c, QVDEC_INVALID_OPERATION);
        return 0;
    }
    return x.neg ? (int64_t)(0 - u) : (int64_t)u;
}

QVDec192 *opFromDouble(void *, QVDec192 *r, QVDecContext *c, double d) {
    if (std::isnan(d)) {
        setSpecial(r, kQNaN, std::signbit(d));
        return r;
    }
    if (std::isinf(d)) {
        setSpecial(r, kInf, d < 0);
        return r;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    Num x;
    bool sticky = false;
    parseNumber<char>(buf, res.ptr - buf, x, sticky);
    finalize(x, sticky, c, r);
    return r;
}

double opToDouble(void *, const QVDec192 *v, QVDecContext *c, int32_t rounding) {
    Kind k = kindOf(v);
    bool neg = signOf(v);
    if (k == kSNaN || k == kQNaN) {
        if (k == kSNaN) ctxRaise(c, QVDEC_INVALID_OPERATION);
        return neg ? -NAN : NAN;
    }
    if (k == kInf) return neg ? -INFINITY : INFINITY;
    Num x;
    unpack(v, x);
    if (x.n == 0) return neg ? -0.0 : 0.0;
    int64_t adjusted = x.exp + digitsOf(x.c, x.n) - 1;
    if (adjusted > 309) {
        ctxRaise(c, QVDEC_OVERFLOW | QVDEC_INEXACT | QVDEC_ROUNDED);
        double big = towardZero(rounding, neg) ? DBL_MAX : INFINITY;
        return neg ? -big : big;
    }
    constexpr int64_t kScale = 1074 + 64; /* binary fraction bits kept below 1 */
    int cls;
    uint64_t q;
    int64_t lsb;
    if (adjusted < -400) { /* far below half of the smallest subnormal */
        cls = 1;
        q = 0;
        lsb = -1074;
    } else {
        mpz_t m, t;
        mpz_init(m);
        mpz_init(t);
        mpz_import(m, (size_t)x.n, -1, sizeof(mp_limb_t), 0, 0, x.c);
        mpz_mul_2exp(m, m, (mp_bitcnt_t)kScale);
        bool sticky = false;
        if (x.exp >= 0) {
            mpz_ui_pow_ui(t, 10, (unsigned long)x.exp);
            mpz_mul(m, m, t);
        } else {
            mpz_ui_pow_ui(t, 10, (unsigned long)-x.exp);
            mpz_tdiv_qr(m, t, m, t);
            sticky = mpz_sgn(t) != 0;
        }
        int64_t bits = mpz_sgn(m) == 0 ? 0 : (int64_t)mpz_sizeinbase(m, 2);
        int64_t top = bits - 1 - kScale;
        lsb = top - 52 > -1074 ? top - 52 : -1074;
        int64_t shift = lsb + kScale; /* at least 64 */
        bool half = mpz_tstbit(m, (mp_bitcnt_t)(shift - 1));
        bool rest = sticky || (mpz_sgn(m) != 0 && (int64_t)mpz_scan1(m, 0) < shift - 1);
        cls = half ? (rest ? 3 : 2) : (rest ? 1 : 0);
        mpz_fdiv_q_2exp(m, m, (mp_bitcnt_t)shift);
        q = mpz_get_ui(m);
        mpz_clear(m);
        mpz_clear(t);
    }
    if (binaryRoundUp(rounding, neg, cls, q)) q++;
    double d = std::ldexp((double)q, (int)lsb);
    if (std::isinf(d)) {
        ctxRaise(c, QVDEC_OVERFLOW | QVDEC_INEXACT | QVDEC_ROUNDED);
        if (towardZero(rounding, neg)) d = DBL_MAX;
    } else if (cls != 0) {
        ctxRaise(c, QVDEC_INEXACT | QVDEC_ROUNDED);
        /* A subnormal double is still a value; only losing it all is an underflow. */
        if (d < DBL_MIN) ctxRaise(c, QVDEC_SUBNORMAL | (d == 0 ? QVDEC_UNDERFLOW : 0));
    }
    return neg ? -d : d;
}

} // namespace qvdec

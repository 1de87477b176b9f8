/*
 * qvdecnm_finalize.cpp - the last step of every operation: round the exact
 * (or exact-plus-sticky) result to 52 digits under the context's rounding,
 * keep the exponent at or above the subnormal limit, detect overflow and
 * underflow, fold a large exponent down into the coefficient, and store.
 */
#include "decimal/qvdecnm_impl.h"

namespace qvdec {

namespace {

/* The result of an overflow: infinity, or the largest finite number when
 * the rounding goes toward zero for this sign. */
void setOverflow(bool neg, QVDecContext *c, QVDec192 *r) {
    int32_t rounding = ctxRounding(c);
    bool needMax = rounding == QVDEC_ROUND_DOWN || rounding == QVDEC_ROUND_05UP ||
                   (rounding == QVDEC_ROUND_FLOOR && !neg) || (rounding == QVDEC_ROUND_CEILING && neg);
    ctxRaise(c, QVDEC_OVERFLOW | QVDEC_INEXACT | QVDEC_ROUNDED);
    if (!needMax) {
        setSpecial(r, kInf, neg);
        return;
    }
    Num m;
    const Pow10 &p = pow10(kDigits);
    std::memcpy(m.c, p.l, sizeof(mp_limb_t) * p.n);
    m.n = p.n;
    mpn_sub_1(m.c, m.c, m.n, 1);
    trim(m);
    m.neg = neg;
    m.kind = kFinite;
    m.exp = kElimit;
    pack(m, r);
}

} // namespace

void finalize(Num &x, bool sticky, QVDecContext *c, QVDec192 *r) {
    uint32_t raised = 0;
    if (x.n == 0 && !sticky) {
        if (x.exp < kEtiny) {
            x.exp = kEtiny;
            raised |= QVDEC_CLAMPED;
        } else if (x.exp > kElimit) {
            x.exp = kElimit;
            raised |= QVDEC_CLAMPED;
        }
        ctxRaise(c, raised);
        pack(x, r);
        return;
    }
    int32_t digits = digitsOf(x.c, x.n);
    int64_t drop = digits - kDigits;
    if (x.exp + drop < kEtiny) drop = kEtiny - x.exp;
    if (drop > 0) {
        int cls = dropDigits(x, drop, sticky, digits);
        x.exp += drop;
        digits = drop < digits ? digits - (int32_t)drop : 1;
        raised |= QVDEC_ROUNDED;
        if (cls != 0) raised |= QVDEC_INEXACT;
        if (roundUp(ctxRounding(c), x.neg, cls, x)) {
            incrementCoef(x);
            const Pow10 &p = pow10(kDigits);
            if (cmpLimbs(x.c, x.n, p.l, p.n) == 0) { /* 99..9 became 10^52 */
                const Pow10 &q = pow10(kDigits - 1);
                std::memcpy(x.c, q.l, sizeof(mp_limb_t) * q.n);
                x.n = q.n;
                x.exp++;
            }
            digits = digitsOf(x.c, x.n);
        }
    }
    int64_t adjusted = x.exp + digits - 1;
    if (x.n != 0 && adjusted > kEmax) {
        ctxRaise(c, raised);
        setOverflow(x.neg, c, r);
        return;
    }
    if (adjusted < kEmin) {
        if (x.n != 0 || (raised & QVDEC_INEXACT)) {
            raised |= QVDEC_SUBNORMAL;
            if (raised & QVDEC_INEXACT) raised |= QVDEC_UNDERFLOW;
        }
        if (x.n == 0 && (raised & QVDEC_INEXACT)) raised |= QVDEC_CLAMPED;
    }
    if (x.exp > kElimit) { /* fold down: pad the coefficient with zeros */
        if (x.n != 0) mulPow10(x, (int32_t)(x.exp - kElimit));
        x.exp = kElimit;
        raised |= QVDEC_CLAMPED;
    }
    ctxRaise(c, raised);
    pack(x, r);
}

void setNaNInvalid(QVDec192 *r, QVDecContext *c) {
    ctxRaise(c, QVDEC_INVALID_OPERATION);
    setSpecial(r, kQNaN, false);
}

bool propagateNaN(const QVDec192 *a, const QVDec192 *b, QVDecContext *c, QVDec192 *r) {
    Kind ka = kindOf(a), kb = b ? kindOf(b) : kFinite;
    if (ka == kSNaN || kb == kSNaN) {
        ctxRaise(c, QVDEC_INVALID_OPERATION);
        setSpecial(r, kQNaN, ka == kSNaN ? signOf(a) : signOf(b));
        return true;
    }
    if (ka == kQNaN || kb == kQNaN) {
        setSpecial(r, kQNaN, ka == kQNaN ? signOf(a) : signOf(b));
        return true;
    }
    return false;
}

} // namespace qvdec

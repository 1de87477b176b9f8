/*
 * qvdecnm_impl.h - the working form of a 192-bit decimal inside the
 * extension: an unpacked number whose coefficient is a fixed array of GMP
 * limbs on the stack (no allocation per operation), the packing into the
 * 24-byte encoding, the context fields, and the rounding step every
 * operation ends with.
 *
 * Encoding of the 24 bytes (three little-endian 64-bit words):
 *   w[0], w[1]   coefficient bits 0-127
 *   w[2] 0-44    coefficient bits 128-172 (a coefficient is below 10^52 < 2^173)
 *   w[2] 45-62   exponent as an 18-bit two's complement number; the values
 *                above the largest exponent mark the special values
 *   w[2] 63      sign
 * A zero-filled value is therefore +0E0.
 */
#ifndef QVKERNEL_SRC_QVDECNM_IMPL_H
#define QVKERNEL_SRC_QVDECNM_IMPL_H

#include <gmp.h>

#include <cstdint>
#include <cstring>

#include <qvkernel/runtime/qvdecnm.h>

namespace qvdec {

constexpr int32_t kDigits = QVDEC_DIGITS;
constexpr int32_t kEmax = QVDEC_EMAX;
constexpr int32_t kEmin = QVDEC_EMIN;
constexpr int32_t kEtiny = kEmin - (kDigits - 1);  /* smallest exponent: -98354 */
constexpr int32_t kElimit = kEmax - (kDigits - 1); /* largest exponent: 98253 */

/* Exponent field codes of the special values (above kElimit). */
constexpr int32_t kCodeInf = 0x1FFFF;
constexpr int32_t kCodeQNaN = 0x1FFFE;
constexpr int32_t kCodeSNaN = 0x1FFFD;

enum Kind : uint8_t { kFinite = 0, kInf = 1, kQNaN = 2, kSNaN = 3 };

/* Limbs of a working coefficient: room for the 106-digit intermediate
 * results of aligned additions, products and scaled dividends. */
constexpr int kLimbs = 8;
constexpr int kPackedLimbs = 3;
constexpr int kMaxPow10 = 154; /* the largest power of ten in kLimbs limbs */

struct Num {
    mp_limb_t c[kLimbs]; /* coefficient, least significant limb first */
    int32_t n;           /* limbs in use; 0 is a zero coefficient */
    bool neg;
    Kind kind;
    int64_t exp;         /* exponent of the last digit */
};

/* ---- the context's words ------------------------------------------------- */
/* w[0]: status (low half), rounding (high half); w[1]: digits, kind;
 * w[2]: emax, emin; w[3]: clamp. */
inline uint32_t ctxStatus(const QVDecContext *c) { return (uint32_t)c->w[0]; }
inline void ctxRaise(QVDecContext *c, uint32_t bits) { c->w[0] |= bits; }
inline int32_t ctxRounding(const QVDecContext *c) { return (int32_t)(c->w[0] >> 32); }
void ctxInit(QVDecContext *c, int32_t kind);
void ctxSetRounding(QVDecContext *c, int32_t rounding);

/* ---- coefficient helpers (qvdecnm_coef.cpp) ------------------------------- */
struct Pow10 {
    mp_limb_t l[kLimbs];
    int32_t n;
};
const Pow10 &pow10(int32_t k); /* 0 <= k <= kMaxPow10 */
extern const mp_limb_t kPow10Limb[20]; /* 10^0 .. 10^19 */

inline void trim(Num &x) {
    while (x.n > 0 && x.c[x.n - 1] == 0) x.n--;
}
int32_t digitsOf(const mp_limb_t *c, int32_t n); /* 1 for zero */
int cmpLimbs(const mp_limb_t *a, int32_t an, const mp_limb_t *b, int32_t bn);
/* x.c *= 10^k; false when the product would not fit the working limbs. */
bool mulPow10(Num &x, int32_t k);
/* Drops the last d digits of x (d >= 1): x.c becomes the quotient; answers
 * the class of the dropped part: 0 nothing, 1 below half a unit, 2 exactly
 * half, 3 above half.  sticky says a non-zero amount lies below the dropped
 * digits. */
int dropDigits(Num &x, int64_t d, bool sticky, int32_t digits = -1); /* digits of x when known */
/* True when rounding should add one unit to the kept coefficient. */
bool roundUp(int32_t rounding, bool neg, int cls, const Num &kept);
/* The same for every mode but 05UP, which looks at the kept digits itself:
 * keptOdd says the kept magnitude is odd (for HALF_EVEN). */
bool roundUpByMode(int32_t rounding, bool neg, int cls, bool keptOdd);
/* Adds one to the coefficient. */
void incrementCoef(Num &x);

/* ---- packing (qvdecnm_pack.cpp) ------------------------------------------- */
void unpack(const QVDec192 *v, Num &x);
void pack(const Num &x, QVDec192 *v); /* x final: at most 52 digits, exponent in range */
void setSpecial(QVDec192 *v, Kind kind, bool neg);
/* The exponent field (bits 45-62), sign-extended. */
inline int32_t expOf(const QVDec192 *v) { return (int32_t)((int64_t)(v->w[2] << 1) >> 46); }
inline Kind kindOf(const QVDec192 *v) {
    int32_t e = expOf(v);
    if (e <= kElimit) return kFinite;
    return e == kCodeInf ? kInf : e == kCodeQNaN ? kQNaN : kSNaN;
}
inline bool signOf(const QVDec192 *v) { return (v->w[2] >> 63) != 0; }
inline bool coefIsZero(const QVDec192 *v) {
    return v->w[0] == 0 && v->w[1] == 0 && (v->w[2] & ((1ull << 45) - 1)) == 0;
}

/* ---- 192-bit coefficients for the common cases ----------------------------- */
struct U192 {
    uint64_t w[3];
};

inline U192 coefficient(const QVDec192 *v) { return {{v->w[0], v->w[1], v->w[2] & ((1ull << 45) - 1)}}; }

/* x *= m; false when the product needs more than 192 bits. */
inline bool mulSmall(U192 &x, uint64_t m) {
    unsigned __int128 t0 = (unsigned __int128)x.w[0] * m;
    unsigned __int128 t1 = (unsigned __int128)x.w[1] * m + (uint64_t)(t0 >> 64);
    unsigned __int128 t2 = (unsigned __int128)x.w[2] * m + (uint64_t)(t1 >> 64);
    if ((t2 >> 64) != 0) return false;
    x = {{(uint64_t)t0, (uint64_t)t1, (uint64_t)t2}};
    return true;
}

inline int cmp192(const U192 &x, const U192 &y) {
    for (int i = 2; i >= 0; i--)
        if (x.w[i] != y.w[i]) return x.w[i] < y.w[i] ? -1 : 1;
    return 0;
}

/* ---- the rounding step (qvdecnm_finalize.cpp) ----------------------------- */
/* Rounds x to 52 digits and the exponent limits under the context, raising
 * its conditions, and stores it; sticky as for dropDigits (only meaningful
 * when x has more than 52 digits). */
void finalize(Num &x, bool sticky, QVDecContext *c, QVDec192 *r);

/* NaN propagation of a two-operand operation: true when r was set. */
bool propagateNaN(const QVDec192 *a, const QVDec192 *b, QVDecContext *c, QVDec192 *r);
void setNaNInvalid(QVDec192 *r, QVDecContext *c);

/* ---- shared between operations -------------------------------------------- */
/* Signed comparison of two finite values: -1, 0, 1. */
int compareFinite(const QVDec192 *a, const QVDec192 *b);
/* Text parsing into x (finite or special); false for a syntax error. */
template <typename Ch> bool parseNumber(const Ch *text, int64_t len, Num &x, bool &sticky);
/* Rounds x in place to exponent e (e > x.exp) under rounding; answers the
 * class of what was dropped. */
int roundToExponent(Num &x, int64_t e, int32_t rounding);

} // namespace qvdec

#endif

/*
 * qvdecnm_pack.cpp - between the 24-byte encoding and the working form.
 */
#include "decimal/qvdecnm_impl.h"

namespace qvdec {

namespace {
constexpr uint64_t kHighMask = (1ull << 45) - 1;
constexpr uint64_t kExpMask = (1ull << 18) - 1;

// The exponent keeps its low 18 bits in two's complement, so -2 is stored as 0x3FFFE in bits 45 to
// 62, under the sign in bit 63.
inline uint64_t topWord(uint64_t coefHigh, int32_t expField, bool neg) {
    return (coefHigh & kHighMask) | (((uint64_t)(uint32_t)expField & kExpMask) << 45) |
           ((uint64_t)neg << 63);
}
} // namespace

void unpack(const QVDec192 *v, Num &x) {
    x.neg = signOf(v);
    x.kind = kindOf(v);
    // For infinities and NaNs this field holds a code, not an exponent.
    x.exp = x.kind == kFinite ? expOf(v) : 0;
    x.c[0] = v->w[0];
    x.c[1] = v->w[1];
    x.c[2] = v->w[2] & kHighMask;
    x.n = kPackedLimbs;
    trim(x);
}

// The exponent and coefficient must already fit the encoding, because the masks drop higher bits
// without any signal.
void pack(const Num &x, QVDec192 *v) {
    v->w[0] = x.n > 0 ? x.c[0] : 0;
    v->w[1] = x.n > 1 ? x.c[1] : 0;
    v->w[2] = topWord(x.n > 2 ? x.c[2] : 0, (int32_t)x.exp, x.neg);
}

void setSpecial(QVDec192 *v, Kind kind, bool neg) {
    int32_t code = kind == kInf ? kCodeInf : kind == kQNaN ? kCodeQNaN : kCodeSNaN;
    v->w[0] = 0;
    v->w[1] = 0;
    v->w[2] = topWord(0, code, neg);
}

} // namespace qvdec

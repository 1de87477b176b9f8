/*
 * qvdecnm_context.cpp - decimal contexts: initialisation for the 192-bit
 * kind, rounding, status bits, and the byte-order self-test.
 */
#include "decimal/qvdecnm_impl.h"

#include "decimal/qvdecnm_ops.h"

namespace qvdec {

void ctxInit(QVDecContext *c, int32_t kind) {
    c->w[0] = (uint64_t)(uint32_t)QVDEC_ROUND_HALF_EVEN << 32;
    c->w[1] = (uint64_t)(uint32_t)kDigits | ((uint64_t)(uint32_t)QVDEC_KIND192 << 32);
    c->w[2] = (uint64_t)(uint32_t)kEmax | ((uint64_t)(uint32_t)kEmin << 32);
    c->w[3] = 1; /* clamp: exponents fold down into the coefficient */
    if (kind != QVDEC_KIND192) ctxRaise(c, QVDEC_INVALID_CONTEXT);
}

void ctxSetRounding(QVDecContext *c, int32_t rounding) {
    if (rounding < QVDEC_ROUND_CEILING || rounding > QVDEC_ROUND_05UP) {
        ctxRaise(c, QVDEC_INVALID_CONTEXT);
        return;
    }
    c->w[0] = (c->w[0] & 0xFFFFFFFFull) | ((uint64_t)(uint32_t)rounding << 32);
}

QVDecContext *opContextInit(QVDecContext *c, int32_t kind) {
    ctxInit(c, kind);
    return c;
}

int32_t opContextRounding(const QVDecContext *c) { return ctxRounding(c); }
void opContextSetRounding(QVDecContext *c, int32_t rounding) { ctxSetRounding(c, rounding); }
uint32_t opContextStatus(const QVDecContext *c) { return ctxStatus(c); }
uint32_t opContextTestStatus(const QVDecContext *c, uint32_t mask) { return ctxStatus(c) & mask; }

QVDecContext *opContextClearStatus(QVDecContext *c) {
    c->w[0] &= ~0xFFFFFFFFull;
    return c;
}

/* The encoding is defined on 64-bit words in the machine's order; the
 * extension was built for one byte order and checks that the machine it
 * runs on has it.  0 when it fits, 1 on a little-endian machine that does
 * not fit, 2 on a big-endian one. */
int32_t opByteOrderTest(int32_t) {
    const uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    bool machineLittle = first == 1;
    bool builtLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    if (machineLittle == builtLittle) return 0;
    return machineLittle ? 1 : 2;
}

} // namespace qvdec

/*
 * decimal_internal.h - what the decimal entries share: the loaded
 * extension's tables, the context an entry works in, the copy of a value
 * between the program's bytes (any alignment) and the extension's form,
 * and the result check.  C++ only.
 */
#ifndef VEXA_VALUES_DECIMAL_INTERNAL_H
#define VEXA_VALUES_DECIMAL_INTERNAL_H

#include <cstring>

#include "values/decimal/decimal_runtime.h"

namespace vexa::decimal {

constexpr int8_t kPresent = QVTS_IND_DECIMAL;
constexpr int8_t kNull = QVTS_NULL_DATA;

/* The support record when the extension is loaded, else null: no decimal
 * operation runs without it. */
inline DecimalExt *ready(VEXA_INT *inst) {
    DecimalExt *dx = inst ? inst->decimalExt : nullptr;
    return dx && dx->extension ? dx : nullptr;
}

/* A block whose context was never initialised (a package object's block
 * is made zero-filled) gets it at its first decimal operation: a zeroed
 * context would round toward plus infinity. */
inline QVDecContext *contextOf(DecimalExt *dx, VEXAC_EXEC *gcb) {
    if (!gcb) return &dx->defaultContext;
    static const QVDecContext kNever = {};
    if (std::memcmp(&gcb->decContext, &kNever, sizeof kNever) == 0)
        dx->contextOps->Init(&gcb->decContext, QVDEC_KIND192);
    return &gcb->decContext;
}

inline QVDec192 load(const decSext *v) {
    QVDec192 x;
    std::memcpy(&x, v, sizeof x);
    return x;
}

inline void store(decSext *v, const QVDec192 &x) { std::memcpy(v, &x, sizeof x); }

inline void clearStatus(DecimalExt *dx, QVDecContext *c) { dx->contextOps->ClearStatus(c); }
inline bool anyStatus(DecimalExt *dx, QVDecContext *c, uint32_t mask) {
    return dx->contextOps->TestStatus(c, mask) != 0;
}

/* The result check after an operation that wrote r in c: the indicator
 * becomes 24 when no error condition is set and r is finite, else -1 after
 * the report of an overflow, underflow or division by zero.  With a
 * declared precision p > 0 the overflow report names (p, s). */
bool checkResult(VEXA_INT *inst, DecimalExt *dx, QVDecContext *c, const QVDec192 &r, int8_t *ind,
                 bool withPrecision, int p, int s);

/* Signed comparison (-1, 0, 1) through the extension's compare. */
int compare(DecimalExt *dx, QVDecContext *c, const QVDec192 &a, const QVDec192 &b);

/* The shape of every operation with the result check: a null operand (or
 * no extension) gives a null result without calling the extension;
 * otherwise status is cleared, op(dx, c, z) forms the result z, and the
 * check sets the indicator. */
template <typename Op>
decSext *checked(VEXA_INT *inst, VEXAC_EXEC *gcb, bool nullOperand, decSext *r, int8_t *rind, Op op) {
    DecimalExt *dx = ready(inst);
    if (nullOperand || !dx) {
        *rind = kNull;
        return r;
    }
    *rind = kPresent;
    QVDecContext *c = contextOf(dx, gcb);
    QVDec192 z;
    clearStatus(dx, c);
    op(dx, c, z);
    checkResult(inst, dx, c, z, rind, false, 0, 0);
    store(r, z);
    return r;
}

/* A one-operand operation of the number table, checked. */
using UnaryOp = QVDec192 *(*)(QVDec192 *, const QVDec192 *, QVDecContext *);
inline decSext *unary(VEXA_INT *inst, VEXAC_EXEC *gcb, UnaryOp QVDecNumberOps::*op, const decSext *a,
                      int aind, decSext *r, int8_t *rind) {
    return checked(inst, gcb, aind < 0, r, rind, [&](DecimalExt *dx, QVDecContext *c, QVDec192 &z) {
        QVDec192 x = load(a);
        (dx->numberOps->*op)(&z, &x, c);
    });
}

} // namespace vexa::decimal

#endif

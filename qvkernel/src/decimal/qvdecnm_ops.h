/*
 * qvdecnm_ops.h - the operations behind the slots of the number and
 * context tables (one definition each, in the file of its concern).
 */
#ifndef QVKERNEL_SRC_QVDECNM_OPS_H
#define QVKERNEL_SRC_QVDECNM_OPS_H

#include <qvkernel/runtime/qvdecnm.h>

namespace qvdec {

/* qvdecnm_arith.cpp */
QVDec192 *opAdd(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);
QVDec192 *opSubtract(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);
QVDec192 *opMultiply(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);
QVDec192 *opDivide(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);
QVDec192 *opNegate(QVDec192 *r, const QVDec192 *a, QVDecContext *c);
QVDec192 *opAbs(QVDec192 *r, const QVDec192 *a, QVDecContext *c);

/* qvdecnm_compare.cpp */
QVDec192 *opCompare(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);
QVDec192 *opMax(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);
QVDec192 *opMin(QVDec192 *r, const QVDec192 *a, const QVDec192 *b, QVDecContext *c);
QVDec192 *opCopy(QVDec192 *dst, const QVDec192 *src);
int32_t opExponent(const QVDec192 *v);
int32_t opDigits(const QVDec192 *v);
int32_t opIsFinite(const QVDec192 *v);
int32_t opIsSigned(const QVDec192 *v);
int32_t opIsZero(const QVDec192 *v);

/* qvdecnm_quantize.cpp */
QVDec192 *opToIntegral(QVDec192 *r, const QVDec192 *a, QVDecContext *c, int32_t rounding);
// Works in place on v and returns it. A quiet NaN passes through unchanged; an infinity, a
// signalling NaN or a scale outside the exponent range goes to setNaNInvalid. A p of zero or less
// means the full kDigits limit. Padding counts as digits: 12 at s = 2 becomes 12.00, coefficient
// 1200, which overflows p = 3.
QVDec192 *opRescale(void *h, QVDec192 *v, int32_t p, int32_t s, QVDecContext *c);

/* qvdecnm_convert.cpp */
QVDec192 *opFromInt32(QVDec192 *r, int32_t i);
QVDec192 *opFromInt64(QVDec192 *r, int64_t i, QVDecContext *c);
int64_t opToInt64(const QVDec192 *v, QVDecContext *c, int32_t rounding);
QVDec192 *opFromDouble(void *h, QVDec192 *r, QVDecContext *c, double d);
double opToDouble(void *h, const QVDec192 *v, QVDecContext *c, int32_t rounding);

/* qvdecnm_text.cpp */
int64_t opToChar(void *h, const QVDec192 *v, char *buf, int64_t cap, int32_t p, int32_t s,
                 int32_t option, QVDecContext *c);
// Answers the count of characters written, with no terminator added; cap counts QVChars, not
// bytes. 0 means the text did not fit or had more than p digits, and buf is then untouched. With s
// = -1, 1E+5 needs six characters in plain form, so a cap of 4 gives "1E+5".
int64_t opToQVChar(void *h, const QVDec192 *v, QVChar *buf, int64_t cap, int32_t p, int32_t s,
                   int32_t option, QVDecContext *c);
// Bad syntax raises QVDEC_CONVERSION_SYNTAX and leaves NaN in r. The limits apply only when p > 0:
// s >= 0 rescales through opRescale, while a negative s just checks opDigits, so "123.45" with p =
// 4 overflows to NaN.
QVDec192 *opFromChar(void *h, QVDec192 *r, const char *text, int64_t len, int32_t p, int32_t s,
                     QVDecContext *c);
QVDec192 *opFromQVChar(void *h, QVDec192 *r, const QVChar *text, int64_t len, int32_t p,
                       int32_t s, QVDecContext *c);

/* qvdecnm_context.cpp */
QVDecContext *opContextInit(QVDecContext *c, int32_t kind);
int32_t opContextRounding(const QVDecContext *c);
void opContextSetRounding(QVDecContext *c, int32_t rounding);
int32_t opByteOrderTest(int32_t kind);
uint32_t opContextStatus(const QVDecContext *c);
uint32_t opContextTestStatus(const QVDecContext *c, uint32_t mask);
QVDecContext *opContextClearStatus(QVDecContext *c);

} // namespace qvdec

#endif

/*
 * literals.h - literal constants of a program and the date and time text
 * parsers.
 *
 * A literal is a literal symbol of the global scope, shared by equal
 * literals of one type; literals whose values need storage also name a
 * constant variable ("__strcons", "__deccons", "_dtcons" and a counter)
 * flagged CONS and DROP.
 */
#ifndef VEXA_FRONTEND_LITERALS_H
#define VEXA_FRONTEND_LITERALS_H

#include "core/comp.h"
#include "host/dates/dates.h"
#include "sema/symtab.h" /* the literal symbols */

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_BAD_DATE_LIT   0x817ff2c8u /* (length, text) */
#define VEXA_MSG_BAD_TIME_LIT   0x817ff2cbu /* (length, text) */
#define VEXA_MSG_BAD_TS_LIT     0x817ff2ccu /* (length, text) */
#define VEXA_MSG_BAD_PREFIX     0x817ff367u /* (line, length, text, 1, quote) */

Expr *LiteralExpression(comp *c, const QVChar *text, uint32_t type, uint64_t symflags);
/* "__n" and the number. */
Sym *DecimalSym(comp *c, const QVChar *text, int64_t len);
/* Text with one delimiter at each end; null when the inside does not parse. */
Sym *DateSym(comp *c, const QVChar *text, int64_t len);
Sym *TimeSym(comp *c, const QVChar *text, int64_t len);
Sym *TimeStampSym(comp *c, const QVChar *text, int64_t len);
/* DATE, TIME or TIMESTAMP before a character literal; null when the text
 * does not parse (reported). */
Expr *DateTimeExpr(comp *c, const QVChar *text, uint32_t type);
/* A Scalar expression over a symbol (null allowed), stamped with comp's
 * line and current method. */
Expr *qved_scalarExprOf(comp *c, Sym *sym);

#ifdef __cplusplus
}
#endif
#endif

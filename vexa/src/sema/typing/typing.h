/*
 * typing.h - expression typing: every expression gets a type code, a length
 * and, when it produces a value, a temporary; operands are checked and
 * conversion nodes inserted where a value must change type.
 *
 * Typing goes on after an error, so that one walk reports as much as it
 * can; the error flags of comp (SEMERR, NOCODEGEN) stop the semantic driver
 * afterwards.
 */
#ifndef VEXA_SEMA_TYPING_H
#define VEXA_SEMA_TYPING_H

#include "core/comp.h"
#include "core/sym.h"
#include "sema/sema_messages.h"
#include "host/names/names.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Default encoding of a conversion target when the caller passes this. */
#define VEXA_CEI_DEFAULT 0xFFFFFFFFu

/* Types an expression, bottom-up; null is ignored.  An expression that is
 * already typed (VISITED) is left alone. */
void WalkExpr(comp *c, Expr *e);
void UnTypeCheck(comp *c, Expr *e);
void BinTypeCheck(comp *c, Expr *e);
void WalkCondExpr(comp *c, Expr *e);
void WalkSelExpr(comp *c, Expr *e);

/* The expression to use where a value of type target is needed: e itself,
 * or a new typed Convert node around it.  allowArray permits a whole
 * array. */
Expr *CheckTypeAndConvert(comp *c, Expr *e, uint32_t target, int allowArray, uint32_t cei);
/* An expression usable as a number: Null becomes Int, a numeric value stays
 * (after the scalar-use check), anything else becomes Double. */
Expr *AsNumericScalar(comp *c, Expr *e);
/* Whether two CHAR-family operands have the same encoding. */
int CeiMatch(comp *c, Expr *left, Expr *right);
/* The symbol a CHAR operand's value lives in. */
Sym *qved_charSource(Expr *e);

/* Mode 0: the scalar-use check (no whole array where one value is needed);
 * mode 1: the whole-array check.  Both set NOCODEGEN on failure. */
#define VEXA_VK_SCALAR 0
#define VEXA_VK_ARRAY  1
void ValueKindCheck(comp *c, Expr *e, int mode);

/* Reports a reference to a symbol that is no variable: 0x817ff347, or for
 * an array 0x817ff348, 0x817ff34b or 0x817ff34a. */
void qved_reportNotAVariable(comp *c, int32_t line, const Sym *sym);

/* Records a type on an expression; a different type on an expression that
 * already has one is an internal fault. */
void qved_setExprType(comp *c, Expr *e, uint32_t type, int64_t length);

/* Node makers of the typing pass (from the compile pool, in the expression's
 * method). */
Expr *qved_newExpr(comp *c, uint32_t kind, int32_t line, MethodRec *method);
Expr *qved_newScalar(comp *c, Sym *sym, int32_t line, MethodRec *method);
Expr *qved_newBinary(comp *c, uint32_t op, Expr *left, Expr *right);

/* Symbol kinds that hold one value, and the array kinds. */
static inline int qved_symKindIsVariable(uint32_t k)
{
    return k == VEXA_SymVar || k == VEXA_SymLiteral || k == VEXA_SymTemp || k == VEXA_SymParm ||
           k == VEXA_SymThreadParm;
}
static inline int qved_symKindIsArray(uint32_t k) { return k == VEXA_SymArr || k == VEXA_SymParmArr; }

/* Small questions about types. */
int qved_typeIsInteger(uint32_t t);
int qved_typeIsDecimal(uint32_t t);
int qved_typeIsDateTime(uint32_t t);
/* Writes a level-4 text to comp's journal and sets NOCODEGEN. */
void qved_internalFault(comp *c, const char *text);

#ifdef __cplusplus
}
#endif
#endif

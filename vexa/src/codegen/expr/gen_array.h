/*
 * gen_array.h - array references (checked subscripts, element store and
 * read) and the helpers other generators share with them.
 */
#ifndef VEXA_CODEGEN_EXPR_GEN_ARRAY_H
#define VEXA_CODEGEN_EXPR_GEN_ARRAY_H

#include "core/arrayrec.h"
#include "core/base.h"
#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An array reference node: subscripts checked, then the store of its value
 * (node->right.expr) or the copy of the element into its temporary. */
void GenArrExpr(comp *c, Expr *node);
/* The array statement a[i] = a[i] op x (op a checked integer operation
 * of the element's type, i plain variables or literals, x a variable or
 * literal) written as the checks of the subscripts and the operation into
 * the element in place; 0, with nothing written, for any other statement. */
int qved_genElementUpdate(comp *c, Stmt *s);
/* The guarded copy of an element into the node's temporary; the subscripts
 * already hold checked zero-based indexes. */
void GenAssignArrToTemp(comp *c, Expr *node);
/* For writers that reach an element themselves (PUT of array items, say):
 * the run-time checks of the node's subscripts (each subscript once; the
 * run stops at one out of range, a null one leaves its index null), then
 * the element and, for scalar elements, its indicator as C lvalues.  Test
 * qved_genNullSubscripts before touching the element. */
void qved_genArraySubscriptChecks(comp *c, Expr *node);
void qved_genArrayElementRef(comp *c, Expr *node);
void qved_genArrayIndicatorRef(comp *c, Expr *node);
/* "((i1|i2...) < 0)": true when a subscript is null or was out of range. */
void qved_genNullSubscripts(comp *c, ExprList *subs);
/* The head of the move of a string or binary value into a descriptor of
 * the type: "_cstrmov(_gcb,vexa, " and the like; source and target follow. */
void qved_genStringMove(comp *c, uint32_t type);
/* An operand's value: its temporary, else its scalar form. */
void qved_genOperand(comp *c, Expr *e);
/* An array's element type (the array symbol's own type when its record
 * names none), and whether its elements are references to variables (an
 * alias array). */
uint32_t qved_arrElementType(const Sym *array);
int qved_arrIsAlias(const Sym *array);
/* True for a parameter array whose size comes from the caller. */
int qved_arrUnknownSize(const Sym *array);
/* The element count of an array: a number, or the count parameter of an
 * array of the caller's size. */
void qved_genArrayCount(comp *c, Sym *array);
/* The upper bound of a dimension, the count parameter for an array of the
 * caller's size. */
void qved_genArrayUpperBound(comp *c, Sym *array, const ArrayBound *b);
/* A copy of QVChar text that lives as long as the compiled module, for
 * passing through the runtime linkage ("%p"). */
const void *qved_cgRunText(comp *c, const QVChar *text, int32_t length);

#ifdef __cplusplus
}
#endif
#endif

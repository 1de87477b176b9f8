/*
 * gen_array.h - array references (checked subscripts, element store and
 * read) and the helpers other generators share with them.
 */
#ifndef VEXA_CODEGEN_EXPR_GEN_ARRAY_H
#define VEXA_CODEGEN_EXPR_GEN_ARRAY_H

#include "core/base.h"
#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An array reference node: subscripts checked, then the store of its value
 * (node->right.expr) or the copy of the element into its temporary. */
void GenArrExpr(comp *c, Expr *node);
/* The guarded copy of an element into the node's temporary; the subscripts
 * already hold checked zero-based indexes. */
void GenAssignArrToTemp(comp *c, Expr *node);
/* True for a parameter array whose size comes from the caller. */
int qved_arrUnknownSize(const Sym *array);
/* A copy of QVChar text that lives as long as the compiled module, for
 * passing through the runtime linkage ("%p"). */
const void *qved_cgRunText(comp *c, const QVChar *text, int32_t length);

#ifdef __cplusplus
}
#endif
#endif

/*
 * gen_selection.h - selection expressions as an if-chain (WHEN conditions)
 * or a C switch (WHEN values of an integer selector).
 */
#ifndef VEXA_CODEGEN_EXPR_GEN_SELECTION_H
#define VEXA_CODEGEN_EXPR_GEN_SELECTION_H

#include "core/base.h"
#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

void GenSelExprIf(comp *c, Expr *e);
void GenSelExprSwitch(comp *c, Expr *e);

#ifdef __cplusplus
}
#endif
#endif

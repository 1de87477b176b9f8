/*
 * gen_call.h - call-like expressions: built-in function calls (and the
 * inline generators of the array-bound rows), host function-library
 * calls, method calls, `_new_` and delete.
 */
#ifndef VEXA_CODEGEN_EXPR_GEN_CALL_H
#define VEXA_CODEGEN_EXPR_GEN_CALL_H

#include "core/base.h"
#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A call of a built-in signature row. */
void GenFuncExpr(comp *c, Expr *call);
/* A call of a function of the host function library. */
void GenFuncExpr_qvfnc(comp *c, Expr *call);
/* The instance's call-site table, one parameter block per checked library
 * call of the program; the calls' generation fills it. */
void qved_allocFnclibSites(comp *c);
/* A method call, `_new_` and delete. */
void GenMethodCall(comp *c, Expr *call);
void GenNewExpr(comp *c, Expr *e);
void GenDeleteExpr(comp *c, Expr *e);
/* The arguments of a method call, in step with the parameter list. */
void GenArgs(comp *c, Expr *call, MethodRec *m, SList *parms, ArgNode *args);
/* The arguments of a call of m, one by one or, for a method of many
 * parameters, in its argument block (qved_cgArgBlock); pm names the block
 * of a loaded package's method, null for a method of the unit. */
struct PackageMethod;
void GenMethodArgs(comp *c, Expr *call, MethodRec *m, const struct PackageMethod *pm);

#ifdef __cplusplus
}
#endif
#endif

/*
 * resolve.h - what a call in an expression calls: a built-in of the
 * signature table, a function of the host function library, a method or
 * constructor chosen among its overloads, a destructor or a thread program;
 * the arguments are checked and converted and the result typed.
 */
#ifndef VEXA_SEMA_RESOLVE_H
#define VEXA_SEMA_RESOLVE_H

#include "core/comp.h"
#include "core/fnclib.h"
#include "core/sym.h"
#include "values/builtin_table.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status of a failed lookup. */
#define VEXA_RC_NOT_FOUND 0x803fc003u

/* Result-length rule of the table's rows that has no flag of its own. */
#define VEXA_FSIG_DEFAULT_STRLEN VEXA_FSIG_RESULT_LEN

/* Chooses the row of yaldfsigs for a call: 0 and *out, or VEXA_RC_NOT_FOUND
 * (reported only when report is non-zero). */
QVStatus FindFuncBySig(comp *c, const QVChar *name, int64_t len, uint32_t argc, ArgNode *args,
                       const FuncSig **out, int32_t line, int report);
void AddFuncResult(comp *c, Expr *call);
/* 0 when a host-library call's arguments fit, 1 after reporting why not. */
int FuncArgTypeCheck_qvfnc(comp *c, Expr *call);

MethodRec *GetMethod(comp *c, Sym *method, ArgNode *args, int32_t line);
void CheckMethodArgs(comp *c, Expr *call, Sym *method, MethodRec *overload, SList *parms,
                     ArgNode *args);
/* The class record of an object-valued expression, or null. */
Sym *GetObjectClass(comp *c, Expr *e);
/* Whether an object of class from may be stored where class to is
 * expected; reports 0x817ff322 naming target when not. */
int qved_classCheck(comp *c, Sym *to, Sym *from, const Sym *target, int32_t line);

/* Typing of the call kinds, reached from WalkExpr.  A call whose name is
 * not a fitting built-in but a host-library function takes the host path. */
void qved_walkHostCall(comp *c, Expr *e);
void WalkFuncExpr(comp *c, Expr *e);
void WalkMethodExpr(comp *c, Expr *e);
void WalkNewExpr(comp *c, Expr *e);
void WalkDelExpr(comp *c, Expr *e);
void WalkThreadExpr(comp *c, Expr *e);

#ifdef __cplusplus
}
#endif
#endif

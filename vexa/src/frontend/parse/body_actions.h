/*
 * body_actions.h - the actions of the program-body rules: LOCAL, FORWARD,
 * attribute statements, declarations with their types, bounds, initial
 * values and HAVING attributes, object declarations and method headers.
 * The grammar calls these; texts and type records handed in are consumed.
 */
#ifndef VEXA_FRONTEND_BODY_ACTIONS_H
#define VEXA_FRONTEND_BODY_ACTIONS_H

#include "core/arrayrec.h"
#include "core/comp.h"
#include "core/having.h"
#include "core/qualified_name.h"
#include "core/typerec.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_FORWARD_NOT_GLOBAL 0x817ff26cu /* (line) */
#define VEXA_MSG_VARARRAY_SCOPE     0x817ff395u
#define VEXA_MSG_VARLIST_SCOPE      0x817ff399u
#define VEXA_MSG_OBJECT_DECLARED    0x817ff251u /* (symbol) */
#define VEXA_MSG_THREAD_SCOPE       0x817ff2f9u
#define VEXA_MSG_MATRIX_ENV         0x817ff3a2u
#define VEXA_MSG_REPEAT_ZERO        0x817ff3cfu /* (line) */
#define VEXA_MSG_BOUND_RANGE        0x817ff3d3u /* (line, bound) */
#define VEXA_MSG_DECIMAL_PRECISION  0x817ff0d0u /* (line, type, p as long long, s, type, p, s) warning */
#define VEXA_MSG_UNKNOWN_CHARSET    0x817ff2bfu /* (name) */
#define VEXA_MSG_BYREF_RETURNS      0x817ff2fbu /* (method, parameter number) */
#define VEXA_MSG_METHOD_NO_END      0x817ff300u /* (method) */
#define VEXA_MSG_PACKAGE_IN_THREAD  0x817ff328u
#define VEXA_MSG_SECOND_TUDF        0x817ff383u
#define VEXA_MSG_SCOREDATA_NAME     0x817ff386u /* (line, name) */
#define VEXA_MSG_BAD_SCOPE_OBJECT   0x817ff38du /* (symbol) */

/* The symbol table of scope which (VEXAC_SCOPE_...), made on first use. */
htbl *qved_bodyScope(comp *c, int which);

void zq_local(comp *c, QVChar *name);
void zq_forward(comp *c, QVChar *name);
Stmt *zq_dclList(Stmt *first, Stmt *rest);
void zq_attribCsource(comp *c);
/* RETAIN (items, or none for all), DROP, KEEP and RENAME: rule 143 to 147. */
void zq_attribute(comp *c, int rule, void *payload);
void zq_arrayDclScope(comp *c, int varlist);
Stmt *zq_objectDecl(comp *c, Sym *cls, VarList *vars);
void zq_vararray(comp *c, TypeRec *t, VarList *array, ArrayRec *a, VarList *vars, void *having);
void zq_varlistDecl(comp *c, VarList *array, VarList *vars);
void *zq_having(comp *c, void *items);
void zq_haveString(comp *c, int on);
void *zq_haveItem(comp *c, uint32_t kind, QVChar *text);
VarList *zq_dvar(comp *c, QVChar *name, ArrayRec *a);
VarList *zq_arrayvar(comp *c, QVChar *name);
ArrayRec *zq_arrdecl(comp *c, ArrayBound *bounds);
ArrayBound *zq_bound(comp *c, int64_t low, int64_t high);
ArrayBound *zq_dimarr(comp *c, QVChar *name, int64_t n);
int64_t zq_signedInt(comp *c, QVChar *text);
int64_t zq_iterator(comp *c, QVChar *text);
VarList *zq_vlFlag(comp *c, uint32_t flags);
VarList *zq_vlRange(comp *c, QVChar *first, QVChar *second);
VarList *zq_vlPositional(comp *c, QVChar *first, QVChar *second);
VarList *zq_vlPrefix(comp *c, QVChar *prefix);
VarList *zq_vlVariable(comp *c, Sym *sym);
VarList *zq_vlType(comp *c, uint32_t type);
uint32_t zq_vlCharType(comp *c, TypeRec *t);
VarList *zq_varlistScalar(comp *c, VarList *list);
Expr *zq_varlistExpr(comp *c, VarList *list);
VarList *zq_ovar(comp *c, QVChar *name);
VarList *zq_ovarlist(VarList *node, ArgNode *args, VarList *next);
ArgNode *zq_objargs(comp *c, ArgNode *args);
ScopeQual *zq_scope(comp *c, uint32_t kind, QVChar *name);
TypeRec *zq_timeType(comp *c, TypeRec *prec, int32_t type);
TypeRec *zq_timeprec(comp *c, QVChar *digits);
TypeRec *zq_numType(comp *c, int32_t type);
TypeRec *zq_decimalType(comp *c, int32_t type, TypeRec *ps);
TypeRec *zq_binaryType(comp *c, int32_t type, QVChar *length);
TypeRec *zq_precision(comp *c, QVChar *p, QVChar *s);
TypeRec *zq_stringType(comp *c, TypeRec *t, int64_t length, int64_t cei, int isChar);
int64_t zq_charset(comp *c, QVChar *name);
TypeRec *zq_charType(comp *c, int national, int varying);
int64_t zq_stypetail(comp *c, QVChar *length);
Sym *zq_otypeSet(comp *c);
Sym *zq_otypePackage(comp *c, QualifiedName *name, TableOpt *options);
Sym *zq_otypeThread(comp *c, QualifiedName *name, TableOpt *options);
Stmt *zq_methodStmt(comp *c);
Stmt *zq_methodHeader(comp *c, Stmt *m, QVChar *name);
void zq_methodHeaderEnd(comp *c, int pre, Stmt *m, QVChar *name, SList *parms, TypeRec *ret);
void zq_methodBody(comp *c, Stmt *m, SList *scoreparms, Stmt *dcls);
void zq_methodEnd(comp *c, Stmt *m, Stmt *stmts, Stmt *last);
/* The report of a method without its END (status VEXA_MSG_METHOD_NO_END),
 * or nothing for status 0: a syntax error. */
void zq_methodEndStatus(comp *c, const QVChar *name, int64_t status);
Stmt *zq_method(comp *c, int pre, Stmt *m, QVChar *name, int64_t status);
TypeRec *zq_returns(comp *c, TypeRec *t);
SList *zq_parm(comp *c, uint64_t passing, uint32_t arrayFlags, TypeRec *t, QVChar *name,
               ArrayRec *a, SList *tail, int freeType);
TypeRec *zq_ptype(comp *c, QualifiedName *name);
SList *zq_scoreparm(comp *c, QVChar *name, QVChar *kind, QVChar *length, QVChar *io,
                    QVChar *slot, QVChar *keep);
SList *zq_scoredata(comp *c, QVChar *name);

#ifdef __cplusplus
}
#endif
#endif

/*
 * stmt_actions.h - what the grammar's statement rules build: statement
 * lists and labels, assignments, PUT lists, IF, DO and SELECT, and the
 * inputs and options of SET and MERGE.  Each function is the body of one
 * rule (or a few rules sharing it); the rules stay one line each.
 */
#ifndef VEXA_FRONTEND_STMT_ACTIONS_H
#define VEXA_FRONTEND_STMT_ACTIONS_H

#include "core/comp.h"
#include "frontend/refs/set_stmt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statement lists */
Stmt *zq_stmtList(Stmt *first, Stmt *rest);
/* The same when the last statement of first is known. */
Stmt *zq_linkStmts(Stmt *first, Stmt *last, Stmt *rest);
Stmt *zq_labelled(comp *c, Stmt *label);       /* a label followed by a Null statement */
Stmt *zq_label(comp *c, QVChar *name);
Stmt *zq_stmt(comp *c, uint32_t kind, int trace);
/* COMMIT, ROLLBACK, OUTPUT and SET refused under CSOURCE (the report only). */
void zq_csourceCheck(comp *c, const QVChar *feature);
Stmt *zq_gotoLeave(comp *c, uint32_t kind, QVChar *label);
Stmt *zq_return(comp *c, Expr *value);
Stmt *zq_void(comp *c, Expr *call);

/* Assignments */
Stmt *zq_assign(comp *c, Sym *target, Expr *value);
Stmt *zq_sumAssign(comp *c, Sym *target, uint32_t op, Expr *value);
Stmt *zq_arrayAssign(comp *c, Sym *array, Expr *rhs);
Stmt *zq_arrayElementAssign(comp *c, Sym *array, ExprList *index, Expr *value);
Stmt *zq_arrayElementSum(comp *c, Sym *array, ExprList *index, uint32_t op, Expr *value);
Stmt *zq_substrAssign(comp *c, Sym *target, ArgNode *args, Expr *value);
Stmt *zq_attributeAssign(comp *c, QualifiedName *objAttr, Expr *value);
Sym *zq_arrsym(comp *c, QVChar *name, int thisScope);
Sym *zq_lhs(comp *c, QVChar *name, int thisScope);
Expr *zq_consListExpr(comp *c, ConsItem *list);

/* PUT */
Stmt *zq_put(comp *c, ExprList *items);
ExprList *zq_putEmptyLine(comp *c);
ExprList *zq_putItem(comp *c, Expr *e);
ExprList *zq_putNamedItem(comp *c, Expr *e, int named, Expr *format);
Expr *zq_putFormat(comp *c, int colon, QVChar *format, uint32_t justify);

/* IF, DO, SELECT */
Stmt *zq_ifStart(comp *c, Expr *cond);
Stmt *zq_ifEnd(comp *c, Stmt *ifs, Stmt *thenStmt, Stmt *elseStmt);
Stmt *zq_subsetIf(comp *c, Expr *cond);
Stmt *zq_doStart(comp *c);
void zq_doScope(comp *c, Stmt *d);
void zq_doDeclarations(comp *c, Stmt *d, Stmt *dcls);
void zq_doBody(comp *c, Stmt *d, Stmt *body);
Stmt *zq_doEnd(comp *c, Stmt *d, QVChar *label);
void zq_doIndex(comp *c, Expr *index, Expr *from, Expr *to, Expr *by);
void zq_doWhile(comp *c, Expr *cond, int until);
Stmt *zq_selectStart(comp *c);
void zq_selectSelector(comp *c, Stmt *sel, Expr *selector);
Stmt *zq_selectEnd(comp *c, Stmt *sel, WhenNode *whens, Stmt *otherwise, QVChar *label);
WhenNode *zq_when(comp *c, Expr *cond, Stmt *stmts);

/* OUTPUT, SET and MERGE */
Stmt *zq_outputStart(comp *c);
Stmt *zq_inputKeyword(comp *c, uint32_t token);
Stmt *zq_inputStmt(comp *c, Stmt *stmt, ArgNode *sources, VexaSetOptions *options, VarnameNode *byStmt);
VarnameNode *zq_byEntry(comp *c, uint32_t descending, QVChar *name);
/* One option of a SET or MERGE statement into the five words of a value:
 * every word cleared, then the word `which` set. */
void zq_optionWord(void **words, int which, void *value);
/* With DROM: the instance's input columns become global variables. */
void zq_dromColumns(comp *c);

#define VEXA_MSG_DROM_NCHAR_DECLARED 0x817ff3c7u /* (symbol) */

#ifdef __cplusplus
}
#endif
#endif

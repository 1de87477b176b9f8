/*
 * expr_actions.h - the actions of the expression rules: operators, names,
 * array references, calls, SELECT expressions and literals.  The grammar
 * calls these; texts handed in are consumed.
 */
#ifndef VEXA_FRONTEND_EXPR_ACTIONS_H
#define VEXA_FRONTEND_EXPR_ACTIONS_H

#include "core/comp.h"
#include "core/qualified_name.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_RESERVED_NAME   0x817ff2a6u /* (line) a name beginning with "__" */
#define VEXA_MSG_BAD_DECIMAL_LIT 0x817ff2c7u /* (text) */
#define VEXA_MSG_BAD_JUSTIFY     0x817ff2d8u /* (text) */
#define VEXA_MSG_NO_PACKAGE_PROG 0x817ff336u /* (class name) */

/* Method state flag: the method holds an expression. */
#define VEXAC_METH_HASEXPR 0x40u

Expr *zq_expression(comp *c, Expr *e);
Expr *zq_notIn(comp *c, Expr *tested, ConsItem *list);
Expr *zq_like(comp *c, Expr *value, Expr *pattern, Expr *escape, int negated);
/* With CSOURCE the construct is reported; the expression. */
Expr *zq_csourceExpr(comp *c, Expr *e, const char *feature);
Expr *zq_paren(comp *c, Expr *inner);
Expr *zq_nullExpr(comp *c);
Expr *zq_idexpr(comp *c, QVChar *name);
Expr *zq_thisexpr(comp *c, QVChar *name);
Sym *zq_firstlast(comp *c, QVChar *name, int last);
Expr *zq_allElements(comp *c, Sym *array);
ExprList *zq_index(comp *c, Expr *e);
ArgNode *zq_arg(comp *c, Expr *e);
Expr *zq_system(comp *c, QVChar *name, ArgNode *args);
Expr *zq_methexpr(comp *c, QualifiedName *name, ArgNode *args, int attribute);
Expr *zq_call(comp *c, QVChar *name, ArgNode *args);
Expr *zq_putCall(comp *c, ArgNode *value, QVChar *format, int justify);
Expr *zq_nullCall(comp *c, ArgNode *arg);
Expr *zq_sql(comp *c, QVChar *text);
Expr *zq_keywordCall(comp *c, const char *keyword, ArgNode *args);
Expr *zq_new(comp *c, ScopeQual *scope, QualifiedName *cls, ArgNode *args);
QVChar *zq_numberFormat(comp *c, QVChar *number);
int zq_justify(comp *c, QVChar *letter);
Expr *zq_select(comp *c, Expr *selector, WhenNode *whens, Expr *otherwise);
WhenNode *zq_whenExprList(WhenNode *first, WhenNode *rest);
WhenNode *zq_whenExprResult(WhenNode *whens, Expr *result);
WhenNode *zq_whenExpr(comp *c, Expr *cond, WhenNode *next);
Expr *zq_numLiteral(comp *c, QVChar *text);
Expr *zq_intLiteral(comp *c, QVChar *text);
Expr *zq_decLiteral(comp *c, QVChar *text);
Expr *zq_stringLiteral(comp *c, QVChar *text, int national);
Expr *zq_binLiteral(comp *c, QVChar *text);
Expr *zq_dateTimeLiteral(comp *c, QVChar *text, uint32_t type);
QVChar *zq_number(comp *c, QVChar *text);
QVChar *zq_integer(comp *c, QVChar *text);
QVChar *zq_nstring(comp *c, QVChar *text);
QVChar *zq_missingText(comp *c);
QVChar *zq_identifier(comp *c, QVChar *text);
/* A keyword token standing as a name: its text, or a syntax error when the
 * token was an operator's symbol (">=", "<=", "~=", "^="). */
QVChar *zq_keywordName(comp *c, QVChar *text);
/* Gives a scanner text back to the compile pool. */
void zq_free(comp *c, void *p);

#ifdef __cplusplus
}
#endif
#endif

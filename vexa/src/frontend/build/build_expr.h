/*
 * build_expr.h - expression nodes and the small list nodes of the syntax
 * tree, made by the grammar actions and by later passes.
 *
 * Every node comes zero-filled from the compile pool, stamped with comp's
 * line and current method.  Builders that find a fault report it by code,
 * set SEMERR and still return a node, so that parsing goes on.
 */
#ifndef VEXA_FRONTEND_BUILD_EXPR_H
#define VEXA_FRONTEND_BUILD_EXPR_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

Expr *qved_expr(comp *c, uint32_t kind);
Expr *qved_bexpr(comp *c, uint32_t op);
Expr *qved_uexpr(comp *c, uint32_t op);
/* A Scalar over the symbol, typed as the symbol; null for a null symbol. */
Expr *qved_cexpr(comp *c, Sym *sym);
Expr *qved_pexpr(comp *c);
Expr *qved_fexpr(comp *c, FuncRef *ref);
/* Method, thread method and DELETE calls: the object (or thread) in
 * left.sym, the method in u.sym, the arguments in args. */
Expr *qved_mexpr(comp *c, Sym *object, Sym *method, ArgNode *args);
Expr *qved_texpr(comp *c, Sym *thread, Sym *method, ArgNode *args);
Expr *qved_delexpr(comp *c, Sym *object, Sym *method, ArgNode *args);
/* NEW: the class in right.sym, the constructor in u.sym; the scope
 * qualifier's kind in newMark (2: none) and its object in left.sym. */
Expr *qved_nexpr(comp *c, Sym *cls, Sym *ctor, ArgNode *args, htbl *scope);
/* A table-option node; the caller sets every field. */
TableOpt *qved_topts(comp *c, uint32_t kind);

Expr *BinaryOp(comp *c, Expr *left, uint32_t op, Expr *right);
Expr *UnaryOp(comp *c, uint32_t op, Expr *operand);
Expr *CondExpression(comp *c, Expr *cond, Expr *then, Expr *otherwise);
/* Arr: the array in u.sym, the index list in left.list. */
Expr *ArrayEltExpr(comp *c, Sym *array, ExprList *indexes);
/* The array with no subscripts. */
Expr *WholeArrayExpr(comp *c, Sym *array);
/* A Scalar over the variable of that name in the scope or an outer one,
 * made in the scope when there is none. */
Expr *ScalarExpression(comp *c, htbl *scope, const QVChar *name, uint32_t kind, uint32_t type,
                       int64_t length);
Expr *ScalarExpr(comp *c, Sym *sym);

ExprList *AllocExprList(comp *c);
WhenNode *AllocWhen(comp *c);
VarList *AllocVarlist(comp *c);
ArgNode *AllocArg(comp *c);
/* The last node of a WHEN list; null for an empty list. */
WhenNode *LastWhen(WhenNode *list);

/* A copy of a Scalar, UnOp, BinOp, Paren or Convert tree (Scalar copies
 * share the symbol); any other kind is returned itself after a journal
 * line. */
Expr *CloneExpr(comp *c, Expr *e);

/* Chained comparisons: (a < b) < c becomes (a < b) And (b < c), the middle
 * operand shared and evaluated once. */
Expr *RelopExpr(comp *c, Expr *e);
Expr *RelopExpr2(comp *c, Expr *e);
/* base op exponent for the power level: small whole powers become
 * products of the base, which is evaluated once. */
Expr *PowerExpr(comp *c, Expr *base, uint32_t op, Expr *exponent);

/* Constant lists: a flat list of fresh value nodes, counts and nesting
 * applied.  FreeConsList gives back every item and those expressions that
 * an expansion copies, so it is safe after ExpandConsList.  An expansion
 * longer than VEXA_CONS_VALUES_MAX values is reported (line, limit) and
 * stops there; ExpandConsListUpTo stops silently after limit values, for a
 * list whose later values have nothing to fill. */
#define VEXA_CONS_VALUES_MAX      1048576
#define VEXA_MSG_CONS_TOO_LONG    0x817ff3d1u /* (line, limit) */
ExprList *ExpandConsList(comp *c, ConsItem *list);
ExprList *ExpandConsListUpTo(comp *c, ConsItem *list, uint32_t limit);
void FreeConsList(comp *c, ConsItem *list);
/* Frees the sub-arguments, recursively, then the node. */
void FreeArg(comp *c, ArgNode *arg);

/* 1 when the symbol is a declared, inbound or implied object with its
 * per-kind information. */
int qved_validObject(const Sym *sym);
/* prefix + name into buf (at most cap QVChars with the NUL); a quoted name
 * loses its quotes and the whole result is quoted.  Returns the length. */
int64_t createGetSetName(QVChar *buf, size_t cap, const char *prefix, const QVChar *name,
                         int64_t len);

/* The NULL literal, the missing-value literal "." and the INT literals 0
 * and 1, each made once. */
Sym *qved_nullLiteral(comp *c);
Sym *qved_zeroLiteral(comp *c);
Sym *qved_oneLiteral(comp *c);
Sym *qved_missingLiteral(comp *c);

/* Writes a level-4 line to the compile's journal. */
void qved_jnlNote(comp *c, const char *text);

#ifdef __cplusplus
}
#endif
#endif

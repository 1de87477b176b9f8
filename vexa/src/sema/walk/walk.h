/*
 * walk.h - the tree walker every pass over a checked program uses.
 *
 * A pass fills a zero-filled `visitor` with callbacks and a payload and
 * hands it a statement range, one statement or one expression.  The walker
 * reaches children in a fixed order, keeps the current and previous node in
 * the visitor (restored after every visit), marks what it visits with the
 * VISITED flags, and lets callbacks insert statements into nested lists while
 * the walk goes on.
 */
#ifndef VEXA_SEMA_WALK_H
#define VEXA_SEMA_WALK_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct visitor visitor;

typedef uint32_t (*ExprVisitFn)(Expr *e, visitor *v);
typedef uint32_t (*StmtVisitFn)(Stmt *s, visitor *v);

struct visitor {
    Stmt *curStmt, *prevStmt;
    Expr *curExpr, *prevExpr;
    /* Non-zero from the custom visit: the node is handled, nothing else runs
     * for it.  The results of pre- and post-actions are ignored; a descend
     * test of 0 skips the children. */
    ExprVisitFn exprCustom, exprPre, exprDescend, exprPost;
    StmtVisitFn stmtCustom, stmtPre, stmtDescend, stmtPost;
    void *payload;
};

/* The walk context of one entry call: the visitor and the visit operations
 * the traversal calls for every child (marking or silent). */
typedef struct pv {
    visitor *v;
    void (*visitStmt)(struct pv *p, Stmt *s);
    void (*visitExpr)(struct pv *p, Expr *e);
} pv;

/* Visits each statement from first, following next pointers as they stand
 * after each visit, up to end (null: the end of the list). */
void qved_VisitStmtRange(Stmt *first, Stmt *end, visitor *v);
void qved_VisitStmt(Stmt *s, visitor *v);
void qved_VisitExpr(Expr *e, visitor *v);
/* The same walk leaving the nodes' walk flags as they are. */
void qved_VisitExprSilent(Expr *e, visitor *v);
/* One PUT item as a PUT statement's walk visits it: a loop's start
 * expression first (the item itself passed over there), then the item,
 * then its finish expression. */
void qved_VisitPutItem(Expr *item, visitor *v);

/* The children of one node, each handed once to p's visit operations in
 * the walk's order; nothing below them.  A walk that keeps a stack of its
 * own reaches any depth with these. */
void qved_TraverseStmt(pv *p, Stmt *s);
void qved_TraverseExpr(pv *p, Expr *e);

/* masks[0]: statement flags to clear, masks[1]: expression flags. */
void qved_ClearFlagsInStmtRange(Stmt *first, Stmt *end, const uint32_t masks[2]);
void qved_ClearFlagsInStmt(Stmt *s, const uint32_t masks[2]);
/* Clears VISITED and MARKED; the second form VISITED only. */
void qved_ResetStmtRange(Stmt *first, Stmt *end);
void qved_UnvisitStmtRange(Stmt *first, Stmt *end);

/* A new zeroed statement of the kind (GENERATED, with the given statement's
 * line) linked just before or just after the given one.  Prepending needs a
 * predecessor, which every statement has during a walk. */
Stmt *qved_PrependStmt(comp *c, Stmt *s, uint32_t kind);
Stmt *qved_AppendStmt(comp *c, Stmt *s, uint32_t kind);

/* The enum name of the expression's kind. */
const QVChar *exprName(const Expr *e);

#ifdef __cplusplus
}
#endif
#endif

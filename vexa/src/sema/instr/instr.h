/*
 * instr.h - instruction lists: for every statement, the expressions inside
 * it that are evaluated into their temporaries before the statement runs,
 * in evaluation order (operands before the expressions that use them).
 *
 * Expressions evaluated only under a condition or at every loop turn (the
 * branches of a conditional expression, the WHEN and OTHERWISE parts of a
 * selection expression, the WHEN values of a SELECT, the WHILE and UNTIL
 * conditions of a DO) have a list of their own, which ends with the
 * expression itself when that carries a temporary.
 *
 * Where the lists live: Stmt.ilist points to the statement's InstrList;
 * Expr.ilw[0] to an expression's own InstrList, or is null.
 */
#ifndef VEXA_SEMA_INSTR_H
#define VEXA_SEMA_INSTR_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct InstrList {
    Expr **items;
    uint32_t count, capacity;
} InstrList;

/* Builds every list of the statement list anew (a second run gives the
 * same lists); returns the list. */
Stmt *makeStmtInstr(Stmt *list, comp *c);

/* The statement's list, or null before makeStmtInstr ran. */
static inline InstrList *qved_stmtInstrs(const Stmt *s) { return (InstrList *)s->ilist; }
/* The expression's own list, or null when it has none. */
static inline InstrList *qved_exprInstrs(const Expr *e) { return (InstrList *)e->ilw[0]; }

#ifdef __cplusplus
}
#endif
#endif

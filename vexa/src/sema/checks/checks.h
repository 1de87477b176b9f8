/*
 * checks.h - the statement checks: each statement is checked and every
 * expression in it typed.
 */
#ifndef VEXA_SEMA_CHECKS_H
#define VEXA_SEMA_CHECKS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Checks one statement and everything nested in it.  The temporaries of
 * earlier statements become free first. */
void WalkStmt(comp *c, Stmt *s);
void AssignStmt(comp *c, Stmt *s);

/* The checks of the statement kinds not built yet (one place). */
void qved_pendingStmtCheck(comp *c, Stmt *s);

#ifdef __cplusplus
}
#endif
#endif

/*
 * defuse.h - def/use marking: every symbol that is assigned gets LVAL,
 * every symbol that is read gets REFD, and each variable used or assigned
 * without a declaration is reported once (it counts as implicitly defined
 * afterwards).
 */
#ifndef VEXA_SEMA_DEFUSE_H
#define VEXA_SEMA_DEFUSE_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The statement list, or null when the instance's error mode 4 makes the
 * reports fail the compile (DATAERR set). */
Stmt *qved_UndeclaredVars(Stmt *list, comp *c);

#ifdef __cplusplus
}
#endif
#endif

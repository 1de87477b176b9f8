/*
 * semantics.h - the semantic pass of one parsed program: FIRST./LAST.
 * against the program's BY variables, every statement checked, arrays and
 * the KEEP and DROP lists expanded, the methods init, run and term with
 * the row counters, and def/use marking.
 */
#ifndef VEXA_SEMA_SEMANTICS_H
#define VEXA_SEMA_SEMANTICS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* comp's first statement after the pass, or null when SEMERR or NOCODEGEN
 * stopped it (or def/use marking failed the compile).  The first argument
 * is not used. */
Stmt *qved_Semantics(void *unused, comp *c);

/* A new, empty method of that name: a Method statement appended to comp's
 * top-level list, its symbol found or made in the method scope (DECLARED),
 * an empty local scope and an untyped return variable; its record heads
 * comp's method list. */
Stmt *qved_empmeth(comp *c, const QVChar *name, int64_t len);

#ifdef __cplusplus
}
#endif
#endif

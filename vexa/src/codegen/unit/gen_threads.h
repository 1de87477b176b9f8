/*
 * gen_threads.h - the thread pieces of a unit: runtime entries and handles
 * of thread sets, the prologue's starts and bindings, the epilogue's ends,
 * the SET FROM statement, "setparms", and the thread program's parameter
 * table.
 */
#ifndef VEXA_CODEGEN_UNIT_GEN_THREADS_H
#define VEXA_CODEGEN_UNIT_GEN_THREADS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_THREAD_ARG_TYPE 0x817ff3f6u /* (argument number, line) */

/* The runtime entries of thread sets and the handles of the program's sets. */
void vexax_defineExterns(comp *c);
/* The prologue's opening: each set's and each record's handle bound. */
void qved_genThreadHandles(comp *c);
/* The Prologue statement's part: the bound columns' addresses, the thread
 * starts, a thread program's wait for and reads of its arguments. */
void qved_genThreadPrologue(comp *c);
/* The Epilogue statement's part: every thread asked to stop, every set ended. */
void qved_genThreadEpilogue(comp *c);
/* SET FROM: the next row of the thread set. */
void qved_genThreadStmt(comp *c, Stmt *s);
/* A thread call: "setparms" stores its arguments for the threads. */
void qved_genThreadExpr(comp *c, Expr *e);
/* A thread program's parameter types, kept in the instance for the
 * programs that read it. */
void qved_storeThreadInfo(comp *c);

#ifdef __cplusplus
}
#endif
#endif

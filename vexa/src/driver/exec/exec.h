/*
 * exec.h - running a compiled module: execution blocks and entry points.
 */
#ifndef VEXA_DRIVER_EXEC_H
#define VEXA_DRIVER_EXEC_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the block of one run; *out receives what was made (or null). */
QVStatus vexaCreateExec(VEXA_INT *vexa, struct VEXAC_EXEC **out, QVJournal *jnl, void *thread);
/* Runs the entry point named by the QVChar text; "init" runs "_prologue"
 * first and "term" runs "_epilogue" last. */
QVStatus vexaExecute(VEXA_INT *vexa, struct VEXAC_EXEC *gcb, const QVChar *entry, int64_t len);
/* Calls "run" while the block's status is VEXA_OK; *early is 1 when an
 * unwind ended it. */
QVStatus vexaExecuteRunLoop(VEXA_INT *vexa, struct VEXAC_EXEC *gcb, int32_t *early);
QVStatus vexaDestroyExec(VEXA_INT *vexa, struct VEXAC_EXEC **gcb);

#ifdef __cplusplus
}
#endif
#endif

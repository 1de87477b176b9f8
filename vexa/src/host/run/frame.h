/*
 * frame.h - what a generated method's frame needs from the run: storage
 * for locals too large for the C stack, and the guard that stops a run
 * whose calls would run the stack out.
 */
#ifndef VEXA_HOST_RUN_FRAME_H
#define VEXA_HOST_RUN_FRAME_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_STACK_DEPTH 0x817ff3f7u

/* The bytes of locals one generated frame keeps on the C stack; the rest,
 * and every single object above VEXA_FRAME_OBJECT_MAX, lives in the run's
 * pool. */
#define VEXA_FRAME_BUDGET     65536
#define VEXA_FRAME_OBJECT_MAX 4096

/* bytes of storage from pool, every byte set to fill; a failure reports
 * and unwinds the run. */
void *qved_localAlloc(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, size_t bytes, int fill);
void qved_localFree(QVPool *pool, void *block);

/* The same for a local of a DO block: the storage is kept on the current
 * scope, so that the method's end releases it when a jump leaves the
 * block before its own release. */
void *qved_blockAlloc(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, size_t bytes, int fill);
void qved_blockFree(VEXAC_EXEC *gcb, void *block);

/* Called on entry to every method the program calls: when the calling
 * thread's stack has less room left than a method and the runtime under
 * it may need, reports the method (name, nlen) and unwinds the run. */
void qved_stackCheck(VEXA_INT *vexa, VEXAC_EXEC *gcb, int nlen, const QVChar *name);

#ifdef __cplusplus
}
#endif

#endif

/*
 * thread_set.h - thread programs and thread sets at run time: the entries
 * generated code calls to start the threads of a set, pass them their
 * arguments, read their rows in the parent and end the set; the body of a
 * thread-program thread and the hand-off of its row blocks.
 *
 * Entries generated code calls are extern "C"; their prototypes are the
 * ones vexax_defineExterns declares for the unit.
 */
#ifndef VEXA_RUNTIME_THREADS_THREAD_SET_H
#define VEXA_RUNTIME_THREADS_THREAD_SET_H

#include "core/vexa_threads.h"
#include "core/vexac_exec.h"

#ifdef __cplusplus
extern "C" {
#endif

struct QVTask;
struct QVEDSET;

/* Message codes */
#define VEXA_MSG_THREAD_NOMEM   0x817ff30au /* an event, queue or lock of a thread set could not be made */
#define VEXA_MSG_THREAD_CREATE  0x817ff370u /* (program name) the thread could not be made */
#define VEXA_MSG_THREAD_FAILED  0x817ff3f5u /* (status) a thread of a thread set failed */
#define VEXA_MSG_ARGS_LATE      0x817ff1adu /* setparms after the threads took their arguments */
#define VEXA_MSG_EXC_ACCESS     0x817ff0c7u /* a memory access violation on a thread */
#define VEXA_MSG_EXC_ILLEGAL    0x817ff0c8u /* an illegal instruction */
#define VEXA_MSG_EXC_ARITH      0x817ff0c9u /* an arithmetic trap */
#define VEXA_MSG_EXC_UNKNOWN    0x817ff0c6u /* an exception of another kind */

/* Exit statuses of the threads this runtime starts. */
#define VEXA_THREAD_EXIT_FAILED 0x80fff802u

/* The sort context's words inside a set (the sort thread owns them). */
#define VEXA_SORT_EXIT_EVENT 0
#define VEXA_SORT_THREAD     1

/* -- entries of generated code -- */
void qved_thread(VEXAC_EXEC *gcb, void *instance, void *record);
void qved_threadSetArgInt(void *set, int32_t i, int32_t value, int8_t ind);
void qved_threadSetArgBigInt(void *set, int32_t i, int64_t value, int8_t ind);
void qved_threadSetArgDouble(void *set, int32_t i, double value, int8_t ind);
void qved_threadSetArgDate(void *set, int32_t i, QVTS_DATE_STRUCT *value, int8_t ind);
void qved_threadSetArgTime(void *set, int32_t i, QVTS_TIMESTAMP_STRUCT *value, int8_t ind);
void qved_threadSetArgTimeStamp(void *set, int32_t i, QVTS_TIMESTAMP_STRUCT *value, int8_t ind);
void qved_threadSetArgString(void *set, int32_t i, VEXAC_STRING *value);
void qved_threadSetArgBinary(void *set, int32_t i, VEXAC_CHARSTRING *value);
void qved_threadSetArgCharString(VEXAC_EXEC *gcb, void *set, int32_t i, VEXAC_CHARSTRING *value);
void qved_threadSetArgFlag(void *set);
int qved_threadArgsPassed(void *set);
void qved_threadArgsWait(VEXAC_EXEC *gcb);
void qved_threadSetParm(VEXAC_EXEC *gcb, int32_t i, void *target, void *indTarget);
void qved_threadset(void *gcb, void *set);
QVStatus qved_endThreads(void *set, VEXAC_EXEC *gcb);
QVStatus qved_stopThread(VEXAC_EXEC *gcb, void *record);

/* -- internal operations -- */
/* The start routine of a compiled thread program's thread. */
QVStatus qved_runThread(void *record);
QVStatus qved_threadCleanup(struct QVTask *task, void *record);
QVStatus qved_threadException(struct QVTask *task, void *record, int32_t kind);
/* The message code of a synchronous exception of the given host kind
 * (QVEXC_ACCESS, QVEXC_ILLEGAL, QVEXC_ARITH or another) on a thread of
 * the run: each kind has its own text. */
QVStatus qved_hostExceptionCode(int32_t kind);
/* The child instance's store-buffer callback: a block of rows goes to the
 * sort thread, an empty one is released; 0. */
QVStatus qved_threadBuffer(void *set, void *block);
/* The end of a set's run: the blocks its queues still hold released, the
 * queues destroyed (one queue serving as both once), and every thread
 * record's thread and events destroyed and cleared. */
void qved_freeThreadSetObjects(VEXA_THREADSET *set);
/* FIRST. and LAST. of the statement's BY variables from the block's
 * per-row BY-change entries. */
void setFirstLastVars(void *block, struct QVEDSET *statement, int32_t tid);

/* The record of a thread (the calling thread's set lock taken when the
 * block runs on a thread of a set): the lock is taken and given back
 * around the one-time set-ups that the threads of a set share. */
QVStatus qved_threadLock(VEXAC_EXEC *gcb);
void qved_threadUnlock(VEXAC_EXEC *gcb);
/* The calling thread's index in its set (0 outside thread programs) and
 * the set's thread count (1 outside). */
int32_t qved_threadIndex(const VEXAC_EXEC *gcb);
int32_t qved_threadCount(const VEXAC_EXEC *gcb);

/* A parent variable's run-time addresses, as the prologue binds them:
 * every bound column of the instance's thread sets that reads it. */
void qved_threadBindColumn(VEXA_INT *vexa, struct Sym *var, void *data, void *ind);

#ifdef __cplusplus
}
#endif
#endif

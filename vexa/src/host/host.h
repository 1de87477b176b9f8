/*
 * host.h - the binding to the qv kernel, message output by code and
 * unwinding.  Every subsystem includes this header.
 */
#ifndef VEXA_HOST_HOST_H
#define VEXA_HOST_HOST_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The kernel's handle table, kept by the binding entries; never cleared. */
extern QVHandle *Exported_QVHandle;

/* Binding entries, called by the kernel by name. */
VEXA_EXPORT QVStatus qvextver(QVHandle *h, uint32_t *major, uint32_t *minor);
VEXA_EXPORT QVStatus qvextent(QVHandle *h);
VEXA_EXPORT void qvvercn1(void *buffer208);

/* Recovery points (the record is in core/base.h). */
int qved_recoveryArmed(const VexaRecovery *rp);
void qved_recoveryDisarm(VexaRecovery *rp);

/* Message output by code.  Each returns the error callback's result, or 1
 * when the instance has no callback.  The handle is a table-services handle
 * whose diagnostic records are logged before the message; kind 1
 * environment, 2 connection, 3 statement (31-33 the same kinds). */
QVStatus qvedOutputErr(VEXA_INT *vexa, QVStatus code, ...);
/* The line a thread of a thread program is running, kept per thread for
 * the host's messages that name none: set while the thread runs (null
 * after), and read on the thread that reports (0 on any other thread). */
void qved_setThreadRunLine(const int32_t *line);
int32_t qved_threadRunLine(void);
/* While a method of a package runs on this thread: the package's line,
 * which comes before the thread's (its caller's) for the host's messages.
 * Set by the package method's scope, put back when the scope ends, and
 * cleared by an unwind of the run. */
void qved_setPackageRunLine(const int32_t *line);
const int32_t *qved_packageRunLine(void);
typedef struct QVString QVString;
/* Beside the run lines: the stored-program table the running code came
 * from (the instance's storedFrom), or null for the run's own source; the
 * package's while a package method runs (set and cleared with its line),
 * else the thread program's. */
void qved_setThreadRunSource(const QVString *source);
void qved_setPackageRunSource(const QVString *source);
const QVString *qved_packageRunSource(void);
/* While a text read from a stored-program table compiles on this thread:
 * that table, which qved_runSource gives first, so that the compile's
 * messages name it as the text's run-time messages do; null otherwise. */
void qved_setCompileSource(const QVString *source);
const QVString *qved_compileSource(void);
const QVString *qved_runSource(void);
QVStatus qvedOutputErrV(VEXA_INT *vexa, QVStatus code, va_list args);
QVStatus qvedOutputErrDiag(VEXA_INT *vexa, void *handle, int32_t kind, QVStatus code, ...);
QVStatus qvedOutputErrDiagV(VEXA_INT *vexa, void *handle, int32_t kind, QVStatus code,
                            va_list args);
/* The number of records in a table-services handle's diagnostics area; 0
 * when there is none or it cannot be read. */
int32_t qvedDiagCount(const void *handle);

/* Unwinding.
 *
 * qved_ljmp and qved_ljmp_comp never return.  The execution-block forms
 * unwind only on the block's own thread (the current task is the outermost
 * block's `tthread`, the thread that armed its recovery point); on any other
 * thread they change nothing and return the status, which their caller
 * returns in turn.  An unwind with no armed recovery point writes one final
 * message to standard error and aborts the process. */
VEXA_NORETURN void qved_ljmp(VexaRecovery *rp, QVStatus status);
/* Defined with the compile context (frontend): qved_ljmp to comp's
 * recovery point. */
VEXA_NORETURN void qved_ljmp_comp(comp *c, QVStatus status);
VEXAC_EXEC *qved_getgcb(VEXAC_EXEC *gcb);
QVStatus qved_ljmp_gcb(VEXAC_EXEC *gcb, QVStatus status);
QVStatus qved_longjump(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVStatus status);
QVStatus qved_error(VEXAC_EXEC *gcb);
/* 1 when unwinding gcb is allowed on the calling thread. */
int qved_onOwnThread(VEXAC_EXEC *gcb);
/* The orderly stop of an unwind that has nowhere to go. */
VEXA_NORETURN void qved_fatalUnwind(const char *what, QVStatus status);

/* Out of memory.  A failed allocation reports `report` (0x803fc002 or
 * 0x817ff30a, as the allocator's contract says) on the instance when one is
 * given, releases `held` when the caller holds a lock, and unwinds with
 * 0x817ff30a.  The execution-block forms return 0x817ff30a (and the
 * allocator null) only where the unwind is not allowed on this thread. */
QVStatus qved_nomemGcb(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVStatus report, QVLock *held);
VEXA_NORETURN void qved_nomemRecovery(VEXA_INT *vexa, VexaRecovery *rp, QVStatus report);
void *qved_allocOrUnwind(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, size_t size,
                         QVFlags flags, QVStatus report, QVLock *held);

#ifdef __cplusplus
}
#endif
#endif

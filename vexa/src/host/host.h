/*
 * host.h - the binding to the qv kernel, message output by code and
 * unwinding.  Every subsystem includes this header.
 */
#ifndef VEXA_HOST_HOST_H
#define VEXA_HOST_HOST_H

#include <setjmp.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <qvkernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VEXA_EXPORT __attribute__((visibility("default")))
#define VEXA_NORETURN __attribute__((noreturn))
#else
#define VEXA_EXPORT
#define VEXA_NORETURN
#endif

/* A QVChar text literal: VEXA_QV("abc"). */
#define VEXA_QV(s) ((const QVChar *)(U"" s))

/* Forward declarations of the records most subsystems pass around. */
typedef struct VEXA_EXT VEXA_EXT;
typedef struct VEXA_INT VEXA_INT;
typedef struct VEXAC_EXEC VEXAC_EXEC;
typedef struct comp comp;

/* The kernel's handle table, kept by the binding entries; never cleared. */
extern QVHandle *Exported_QVHandle;

/* Binding entries, called by the kernel by name. */
#define VEXA_INTERFACE_MAJOR 5u
#define VEXA_INTERFACE_MINOR 1u
#define VEXA_RELEASE_MAJOR   5u /* the library's own version, 5.1.1 */
#define VEXA_RELEASE_MINOR   1u
#define VEXA_RELEASE_REVISION 1u
#define VEXA_RELEASE_TEXT    "5.1.1"
#define VEXA_VERSION_RECORD_SIZE 208

VEXA_EXPORT QVStatus qvextver(QVHandle *h, uint32_t *major, uint32_t *minor);
VEXA_EXPORT QVStatus qvextent(QVHandle *h);
VEXA_EXPORT void qvvercn1(void *buffer208);

/* A recovery point: a jump buffer, all zero until armed.  The owner arms it
 * with VEXA_RECOVERY_ARM in the frame that stays alive while the protected
 * work runs: the macro yields 0 when armed and the unwind status (as int,
 * cast back to QVStatus; a status 0 arrives as 1) when an unwind lands.
 * The owner disarms it with qved_recoveryDisarm before that frame returns. */
typedef struct VexaRecovery {
    jmp_buf jb;
} VexaRecovery;

#define VEXA_RECOVERY_ARM(rp) setjmp((rp)->jb)
int qved_recoveryArmed(const VexaRecovery *rp);
void qved_recoveryDisarm(VexaRecovery *rp);

/* Message output by code.  Each returns the error callback's result, or 1
 * when the instance has no callback.  The handle is a table-services handle
 * whose diagnostic records are logged before the message; kind 1
 * environment, 2 connection, 3 statement (31-33 the same kinds). */
QVStatus qvedOutputErr(VEXA_INT *vexa, QVStatus code, ...);
QVStatus qvedOutputErrV(VEXA_INT *vexa, QVStatus code, va_list args);
QVStatus qvedOutputErrDiag(VEXA_INT *vexa, void *handle, int32_t kind, QVStatus code, ...);
QVStatus qvedOutputErrDiagV(VEXA_INT *vexa, void *handle, int32_t kind, QVStatus code,
                            va_list args);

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

/* System message codes used across subsystems. */
#define VEXA_MSG_NOMEM        0x817ff30au /* out of memory during a run; also the unwind status */
#define VEXA_MSG_UNWIND       0x817ff260u /* a run stops with a status */
#define VEXA_MSG_DIAG_INFO    0x817ff156u /* a table-services diagnostic record, information */
#define VEXA_MSG_DIAG_WARN    0x817ff1abu /* a table-services diagnostic record, warning */
#define VEXA_MSG_DIAG_ERROR   0x817ff3f2u /* a table-services diagnostic record, error */
#define VEXA_RC_NOMEM         0x817ff30au
#define VEXA_OK               0
#define VEXA_GENERIC          2
#define VEXA_DONE             6
#define VEXA_CANCEL           7

/* Execution-block flag bits this layer knows. */
#define VEXAC_EXEC_EPI_CALLED 0x4u  /* "_epilogue" must not run again */
#define VEXAC_EXEC_KEEP       0x20u /* survives an unwind */

#ifdef __cplusplus
}
#endif
#endif

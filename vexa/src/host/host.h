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

/* Forward declarations of the records most Parts pass around. */
typedef struct VEXA_EXT VEXA_EXT;
typedef struct VEXA_INT VEXA_INT;
typedef struct VEXAC_EXEC VEXAC_EXEC;
typedef struct comp comp;

/* The kernel's handle table, kept by the binding entries; never cleared. */
extern QVHandle *Exported_QVHandle;

/* Binding entries, called by the kernel by name. */
VEXA_EXPORT QVStatus qvextver(QVHandle *h, uint32_t *major, uint32_t *minor);
VEXA_EXPORT QVStatus qvextent(QVHandle *h);
VEXA_EXPORT void qvvercn1(void *buffer208);

/* A recovery point: a jump buffer, all zero until armed. */
typedef struct VexaRecovery {
    jmp_buf jb;
} VexaRecovery;

/* Message output by code.  Each returns the error callback's result, or 1
 * when the instance has no callback. */
QVStatus qvedOutputErr(VEXA_INT *vexa, QVStatus code, ...);
QVStatus qvedOutputErrV(VEXA_INT *vexa, QVStatus code, va_list args);
QVStatus qvedOutputErrDiag(VEXA_INT *vexa, void *handle, int32_t kind, QVStatus code, ...);
QVStatus qvedOutputErrDiagV(VEXA_INT *vexa, void *handle, int32_t kind, QVStatus code,
                            va_list args);

/* Unwinding: none of these returns. */
VEXA_NORETURN void qved_ljmp(VexaRecovery *rp, QVStatus status);
VEXA_NORETURN void qved_ljmp_comp(comp *c, QVStatus status);
VEXA_NORETURN void qved_ljmp_gcb(VEXAC_EXEC *gcb, QVStatus status);
VEXA_NORETURN void qved_longjump(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVStatus status);
VEXA_NORETURN void qved_error(VEXAC_EXEC *gcb);
VEXAC_EXEC *qved_getgcb(VEXAC_EXEC *gcb);

/* System message codes used across subsystems. */
#define VEXA_MSG_NOMEM        0x817ff30au /* out of memory during a run; also the unwind status */
#define VEXA_RC_NOMEM         0x817ff30au
#define VEXA_OK               0
#define VEXA_GENERIC          2
#define VEXA_DONE             6
#define VEXA_CANCEL           7

#ifdef __cplusplus
}
#endif
#endif

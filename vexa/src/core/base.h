/*
 * base.h - what every layer of vexa shares: export macros, the forward
 * names of the chief records, the library's version, the recovery-point
 * record and the status codes used across subsystems.
 */
#ifndef VEXA_CORE_BASE_H
#define VEXA_CORE_BASE_H

#include <setjmp.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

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

/* The interface version the binding entries report and the library's own. */
#define VEXA_INTERFACE_MAJOR 5u
#define VEXA_INTERFACE_MINOR 1u
#define VEXA_RELEASE_MAJOR   5u /* the library's own version, 5.1.1 */
#define VEXA_RELEASE_MINOR   1u
#define VEXA_RELEASE_REVISION 1u
#define VEXA_RELEASE_TEXT    "5.1.1"
#define VEXA_VERSION_RECORD_SIZE 208

/* A recovery point: a jump buffer, all zero until armed.  The owner arms it
 * with VEXA_RECOVERY_ARM in the frame that stays alive while the protected
 * work runs: the macro yields 0 when armed and the unwind status (as int,
 * cast back to QVStatus; a status 0 arrives as 1) when an unwind lands.
 * The owner disarms it with qved_recoveryDisarm before that frame returns. */
typedef struct VexaRecovery {
    jmp_buf jb;
} VexaRecovery;

#define VEXA_RECOVERY_ARM(rp) setjmp((rp)->jb)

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
#define VEXAC_EXEC_DEBUG_STOPPED 0x10u /* the debugger's first stop has happened */
#define VEXAC_EXEC_ENDED_OK   0x40u /* set by an unwind with status 0: the run ended well */

#ifdef __cplusplus
}
#endif
#endif

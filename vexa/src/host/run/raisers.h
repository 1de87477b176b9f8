/*
 * raisers.h - the run-time conditions generated code reports: overflows,
 * bad subscripts, DO-loop checks, null references, COMMIT, ROLLBACK and
 * STOP notes, and the checks after host function-library calls.
 *
 * Each turns its arguments into one message code; only qved_nullref
 * unwinds.
 */
#ifndef VEXA_HOST_RAISERS_H
#define VEXA_HOST_RAISERS_H

#include "core/fnclib.h"
#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message codes */
#define VEXA_MSG_INT_OVERFLOW     0x817ff2bcu
#define VEXA_MSG_DBL_OVERFLOW     0x817ff2bdu
#define VEXA_MSG_ARR_BOUND        0x817ff1fbu
#define VEXA_MSG_ARR_DIM          0x817ff1fcu
#define VEXA_MSG_DO_BADRANGE      0x817ff143u
#define VEXA_MSG_DO_NULLBY        0x817ff144u
#define VEXA_MSG_DO_NULLFROM      0x817ff145u
#define VEXA_MSG_DO_NULLTO        0x817ff146u
#define VEXA_MSG_DO_ZEROBY        0x817ff147u
#define VEXA_MSG_DO_ROUNDED       0x817ff1a0u
#define VEXA_MSG_DO_ITER          0x817ff24cu
#define VEXA_MSG_NULLREF          0x817ff25fu
#define VEXA_MSG_COMMIT           0x817ff228u
#define VEXA_MSG_ROLLBACK         0x817ff345u
#define VEXA_MSG_STOP_THREAD      0x817ff148u
#define VEXA_MSG_STOP             0x817ff149u
#define VEXA_MSG_FNC_NOTFOUND     0x817ff273u
#define VEXA_MSG_FNC_FAILED       0x817ff270u
#define VEXA_MSG_FNC_BADARG       0x817ff26fu
#define VEXA_MSG_FNC_BADARGS      0x817ff26eu
#define VEXA_MSG_FNC_WARNING      0x817ff14fu
#define VEXA_MSG_FNC_NOTSUP       0x817ff3d0u
#define VEXA_MSG_FNC_NOTLOADED    0x817ff3d9u
#define VEXA_MSG_FNC_OTHER        0x817ff27au
#define VEXA_MSG_FNC_COUNT        0x817ff14du
#define VEXA_MSG_FNC_COUNT_IN     0x817ff14eu
#define VEXA_MSG_DIVZERO          0x817ff264u

void qved_iovflow(VEXA_INT *vexa, VEXAC_EXEC *gcb, intmax_t value);
void qved_iovflow2(VEXA_INT *vexa, VEXAC_EXEC *gcb, double value);
void qved_arrbound(VEXA_INT *vexa, VEXAC_EXEC *gcb, int nlen, const QVChar *name, int badidx,
                   int posn, int lo, int hi);
void qved_arrdim(VEXA_INT *vexa, VEXAC_EXEC *gcb, int nlen, const QVChar *name, int dim);

/* DO-loop checks; generated code stores the result in the block's status
 * and leaves the loop when it is not 0. */
int qved_doloopmsg(VEXA_INT *vexa, int line, double from, int8_t find, double to, int8_t tind,
                   double by, int8_t bind);
int qved_dolooprounding(VEXA_INT *vexa, int line, double byval, const QVChar *iname);
int qved_doloopiter(VEXA_INT *vexa, const QVChar *iname);

/* Reports a null object reference and unwinds with 2. */
int qved_nullref(VEXA_INT *vexa, VEXAC_EXEC *gcb);
void qved_commit(VEXA_INT *vexa);
void qved_rollback(VEXA_INT *vexa);
void qved_stopmsg(VEXA_INT *vexa, int inThread, int line, int threadId);

/* After a host function-library call with a non-zero status: reports by
 * status, returns the status (0 for the "nothing to say" status). */
int qved_errorchk_qvfnc(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVStatus status, VEXAC_FUNC_H *fn,
                        FNCPAR *parms);
/* At the end of a run: the counted function-library errors. */
void qved_func_err(VEXA_INT *vexa);

/* Division by zero, for callers outside generated code. */
VEXA_EXPORT QVStatus qved_divzero(VEXA_INT *vexa, ...);

#ifdef __cplusplus
}
#endif
#endif

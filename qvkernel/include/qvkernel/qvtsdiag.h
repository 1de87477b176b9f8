/*
 * qvtsdiag.h - the diagnostics of table-services handles, as message output
 * reads them.  The table services register this service under
 * QVTS_DIAG_SERVICE; callers find it through QVHandle.Service.  A handle is
 * the table services' own object; kinds 1 environment, 2 connection,
 * 3 statement, and 31-33 the same kinds in the second form.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVTSDIAG_H
#define QVKERNEL_QVTSDIAG_H

#include "qvk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QVTS_DIAG_SERVICE "qvts.diag"

#define QVTS_SUCCESS_WITH_INFO 0x80fff801u
#define QVTS_DIAG_NUMBER       2  /* header field (record 0): number of records */

typedef struct QVTSDiagService {
    /* The handle's own kind. */
    int32_t (*HandleKind)(void *handle);
    /* An integer field of the handle's diagnostics area; record 0 is the
     * header.  0 or QVTS_SUCCESS_WITH_INFO on success. */
    QVStatus (*GetDiagField)(void *handle, int32_t kind, int32_t record, int32_t field,
                             int64_t *value);
    /* Record `record` (1-based): SQLSTATE (5 QVChars and a NUL), native
     * code, message text (at most cap QVChars, not terminated) and the
     * text's length. */
    QVStatus (*GetDiagRec)(void *handle, int32_t kind, int32_t record, QVChar *sqlstate,
                           int32_t *native, QVChar *text, int32_t cap, int32_t *textlen);
    /* Empties the diagnostics area the handle carries for its kind. */
    QVStatus (*ClearDiag)(void *handle, int32_t kind);
} QVTSDiagService;

#ifdef __cplusplus
}
#endif
#endif

/*
 * standalone_diag.h - a stand-alone diagnostics manager that collects the
 * messages of one compile, flushed to the output target at its end.
 */
#ifndef VEXA_DRIVER_STANDALONE_DIAG_H
#define VEXA_DRIVER_STANDALONE_DIAG_H

#include "core/base.h"
#include "core/vexa_parms.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TSDiagMgr;
/* One compile's manager and the error callback it stands in for. */
typedef struct VexaStandAlone {
    struct TSDiagMgr *mgr;
    VexaErrorMsgFP savedFP;
    void *savedH;
} VexaStandAlone;

/* Installs a new manager as the instance's error context; 0x803fc002 when
 * it cannot be made. */
QVStatus qved_standAloneBegin(VEXA_INT *vexa, VexaStandAlone *sa);
/* Flushes and destroys the manager, and gives the instance back the
 * callback it had before. */
void qved_standAloneEnd(VEXA_INT *vexa, VexaStandAlone *sa);
/* Flushes and destroys the manager in use and installs a fresh one (a
 * reset replaces the pool the manager lives in). */
void qved_standAloneFlush(VEXA_INT *vexa);
QVStatus qved_standAloneRenew(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif

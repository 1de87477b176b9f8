/*
 * pending_passes.h - the compile passes the driver runs after each program
 * whose owners are not built yet.  Each placeholder reports that it is not
 * available (naming itself) and fails the program, so that no program is
 * compiled wrongly; pending_passes.cpp is the one place they live.
 *
 * Until the code generator drives whole units, a test may stand in for the
 * passes through qved_passStandIn: every non-null entry runs instead of
 * its placeholder.
 */
#ifndef VEXA_DRIVER_PENDING_PASSES_H
#define VEXA_DRIVER_PENDING_PASSES_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t qved_INDBAllowed(Stmt *list, comp *c);
int32_t qved_code(comp *c);
QVStatus qved_outds(comp *c);
QVStatus CreateProgramTable(comp *c);
QVStatus vexa1b(void *scoreInput, QVString **text);

typedef struct VexaPassStandIn {
    int32_t (*code)(comp *c);
    QVStatus (*outds)(comp *c);
} VexaPassStandIn;
extern VexaPassStandIn *qved_passStandIn;

#ifdef __cplusplus
}
#endif
#endif

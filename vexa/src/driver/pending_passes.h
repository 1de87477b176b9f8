/*
 * pending_passes.h - the compile passes the driver runs after each program
 * whose owners are not built yet.  Each placeholder reports that it is not
 * available (naming itself) and fails the program, so that no program is
 * compiled wrongly; pending_passes.cpp is the one place they live.
 *
 * A test may stand in for them, and for code generation, through
 * qved_passStandIn: every non-null entry runs instead of its pass.
 */
#ifndef VEXA_DRIVER_PENDING_PASSES_H
#define VEXA_DRIVER_PENDING_PASSES_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t qved_INDBAllowed(Stmt *list, comp *c);
/* The output tables (qved_outds), or the test's stand-in. */
QVStatus qved_outdsStep(comp *c);
QVStatus CreateProgramTable(comp *c);
QVStatus vexa1b(void *scoreInput, QVString **text);
/* Code generation, or the test's stand-in for it. */
int32_t qved_generate(comp *c);

/* A test's stand-ins: code generation (which writes no statements yet)
 * and the output tables. */
typedef struct VexaPassStandIn {
    int32_t (*code)(comp *c);
    QVStatus (*outds)(comp *c);
} VexaPassStandIn;
extern VexaPassStandIn *qved_passStandIn;

#ifdef __cplusplus
}
#endif
#endif

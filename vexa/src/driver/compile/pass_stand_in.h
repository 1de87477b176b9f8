/*
 * pass_stand_in.h - code generation and the output tables as the compile
 * driver runs them, each of which a test may stand in for through
 * qved_passStandIn: every non-null entry runs instead of its pass.
 */
#ifndef VEXA_DRIVER_PASS_STAND_IN_H
#define VEXA_DRIVER_PASS_STAND_IN_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Code generation (qved_code), or the test's stand-in for it. */
int32_t qved_generate(comp *c);
/* The output tables (qved_outds), or the test's stand-in. */
QVStatus qved_outdsStep(comp *c);

typedef struct VexaPassStandIn {
    int32_t (*code)(comp *c);
    QVStatus (*outds)(comp *c);
} VexaPassStandIn;
extern VexaPassStandIn *qved_passStandIn;

#ifdef __cplusplus
}
#endif
#endif

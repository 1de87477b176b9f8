/*
 * comp.h - the compile context of one program.
 *
 * Each concern adds its fields in a group of its own.
 */
#ifndef VEXA_FRONTEND_COMP_H
#define VEXA_FRONTEND_COMP_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

struct comp {
    /* -- instance and unwinding -- */
    VEXA_INT *vexa;
    VexaRecovery recovery;   /* armed by the compile driver before any pass */

    /* -- later groups below -- */
};

#ifdef __cplusplus
}
#endif
#endif

/*
 * pending_services.h - services whose owners are not built yet (plix
 * packages), in the simplest form that keeps the front end
 * whole until they are.
 */
#ifndef VEXA_FRONTEND_PENDING_SERVICES_H
#define VEXA_FRONTEND_PENDING_SERVICES_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* plix packages: the function compiler is not carried yet. */
void qved_plixPackageLoad(comp *c, int32_t token);

#ifdef __cplusplus
}
#endif
#endif

/*
 * pending_services.h - services of the compile driver, the program store
 * and the SET/MERGE runtime that the front end calls, in the simplest form
 * that keeps the front end whole until those services are built.
 */
#ifndef VEXA_FRONTEND_PENDING_SERVICES_H
#define VEXA_FRONTEND_PENDING_SERVICES_H

#include "frontend/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -- statements -- */
/* 0 when the instance has, or now loads, the cipher of the method (0 AES,
 * 1 the proprietary one). */
QVStatus qvedLoadCipher(VEXA_INT *vexa, uint32_t method);

#ifdef __cplusplus
}
#endif
#endif

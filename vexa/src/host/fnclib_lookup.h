/*
 * fnclib_lookup.h - asking the host function library for a function.
 */
#ifndef VEXA_HOST_FNCLIB_LOOKUP_H
#define VEXA_HOST_FNCLIB_LOOKUP_H

#include "core/fnclib.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library's handle of the function (looked up with the name, its
 * length, 0, the session locale and the host context), or null when the
 * library does not know it or is not there. */
struct QVFncStr_S *qved_fnclibLookup(VEXA_INT *vexa, const QVChar *name, int64_t len);
/* Gives every function record of the instance's host-function table back
 * to the library (at teardown: the compiled calls use them until then). */
void qved_fnclibRelease(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif

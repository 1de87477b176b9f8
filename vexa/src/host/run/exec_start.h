/*
 * exec_start.h - what generated prologue code runs before any statement:
 * the indicator slots, the link to the instance's static block, and the
 * execution block of a new package object.
 */
#ifndef VEXA_HOST_EXEC_START_H
#define VEXA_HOST_EXEC_START_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slots 0-29 of every indicator array: 0, -1, -89, -88, -87 ... -62. */
#define VEXA_IND_FIXED_SLOTS 30

typedef void (*VexaPkgEntry)(void *gcb);

/* `_initind`: count (at least 30) bytes of fill, then the fixed slots. */
void qved_initind(int8_t *ind, int count, int fill);
/* `_initgcb`: links the block to the instance's static block and keeps its
 * thread count in step with the block's thread set. */
void qved_initgcb(VEXA_INT *vexa, VEXAC_EXEC *gcb);
/* `_initexec`: prepares the block of a package object from its parent.
 * pkgprog is the package program's method table, whose instance gives the
 * runtime linkage; destroy and terminate are called when the object goes. */
void qved_initexec(VEXAC_EXEC *parent, VEXAC_EXEC *child, VEXA_INT *vexa, void *pkgprog,
                   void *link, VexaPkgEntry destroy, VexaPkgEntry terminate);

#ifdef __cplusplus
}
#endif
#endif

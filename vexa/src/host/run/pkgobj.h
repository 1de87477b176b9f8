/*
 * pkgobj.h - the reference-counted package object behind every package
 * reference of generated code.  Counts are plain integers: an object is
 * used by one thread only.
 */
#ifndef VEXA_HOST_PKGOBJ_H
#define VEXA_HOST_PKGOBJ_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VEXAC_OBJ_EXEC {
    VEXAC_EXEC *e;      /* the object's execution block; all generated code sees */
    int32_t refcount;
    uint32_t serial;    /* from the instance's object counter */
    VEXA_INT *vexa;
} VEXAC_OBJ_EXEC;

/* `_allocpkg`: a new object with count 0 and a zero-filled execution block,
 * both from the instance pool. */
VEXAC_OBJ_EXEC *qved_allocpkg(VEXA_INT *vexa, VEXAC_EXEC *gcb);
/* `_objinc`: count + 1 (null does nothing). */
void qved_objinc(VEXAC_OBJ_EXEC *obj);
/* `_objdec`: a positive count goes down by 1; at exactly 0 the object is
 * released and the reference cleared. */
void qved_objdec(VEXA_INT *vexa, VEXAC_OBJ_EXEC **ref);
/* `_objdec2`: a positive count goes down by 1; nothing is released. */
void qved_objdec2(VEXAC_OBJ_EXEC *obj);
/* `_objupdate`: moves the reference to obj (may be null) and returns it;
 * the old object is released at count 0 when vexa is not null. */
VEXAC_OBJ_EXEC *qved_objupdate(VEXA_INT *vexa, VEXAC_OBJ_EXEC **ref, VEXAC_OBJ_EXEC *obj);

/* `_freepkg`, defined by the package runtime (runtime/freepkg.cpp): releases the package
 * instance of a reference: runs its
 * terminator (with runTerminator) and destructor and frees its block, then
 * frees the record (with freeReference) or clears its block. */
void qved_freepkg(void *vexa, VEXAC_OBJ_EXEC *ref, int runTerminator, int freeReference);

#ifdef __cplusplus
}
#endif
#endif

/*
 * pkgobj.cpp - package objects and their reference counts.
 */
#include "host/run/pkgobj.h"

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/run/rtpool.h"

namespace {

// Creates package objects and moves references between them, keeping a plain count in each. A new
// object starts at 0, so the code that stores it must count its own reference. When a drop leaves
// the count at 0, the object goes to the package runtime, which runs its terminator and destructor
// and frees the record.
void release(VEXAC_OBJ_EXEC *obj)
{
    qved_freepkg(obj->vexa, obj, 1, 1);
}

} // namespace

extern "C" {

VEXAC_OBJ_EXEC *qved_allocpkg(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    auto *obj = static_cast<VEXAC_OBJ_EXEC *>(
        qved_allocr(vexa, gcb, vexa->pool, sizeof(VEXAC_OBJ_EXEC), QVM_ZERO, nullptr));
    if (!obj)
        return nullptr;
    obj->vexa = vexa;
    // The threads of a thread set make objects of one package instance at once.
    obj->serial = __atomic_add_fetch(&vexa->pkgObjCounter, 1u, __ATOMIC_RELAXED);
    obj->e = static_cast<VEXAC_EXEC *>(
        qved_allocr(vexa, gcb, vexa->pool, sizeof(VEXAC_EXEC), QVM_ZERO, nullptr));
    if (!obj->e) {
        // The caller never sees this object, so it is freed here.
        vexa->pool->ops->Free(vexa->pool, obj);
        return nullptr;
    }
    obj->e->pool = vexa->pool;
    return obj;
}

void qved_objinc(VEXAC_OBJ_EXEC *obj)
{
    if (obj)
        obj->refcount++;
}

void qved_objdec2(VEXAC_OBJ_EXEC *obj)
{
    if (obj && obj->refcount > 0)
        obj->refcount--;
}

void qved_objdec(VEXA_INT *, VEXAC_OBJ_EXEC **ref)
{
    VEXAC_OBJ_EXEC *obj = ref ? *ref : nullptr;
    if (!obj)
        return;
    qved_objdec2(obj);
    // An object that was still at 0 is released here too, since the decrement leaves 0 unchanged.
    if (obj->refcount == 0) {
        *ref = nullptr;
        release(obj);
    }
}

VEXAC_OBJ_EXEC *qved_objupdate(VEXA_INT *vexa, VEXAC_OBJ_EXEC **ref, VEXAC_OBJ_EXEC *obj)
{
    VEXAC_OBJ_EXEC *old = *ref;
    qved_objdec2(old);
    qved_objinc(obj);
    *ref = obj;
    // Tested only after both counts have moved: assigning an object with count 1 to its own
    // reference goes 1, 0, 1 and keeps it alive.
    if (old && old->refcount == 0 && vexa)
        release(old);
    return obj;
}

} // extern "C"

/*
 * freepkg.cpp - releasing the package instance a reference holds: its
 * terminator (the package's delete method) when asked, its destructor (the
 * package's _epilogue), then its execution block with its scope stack and,
 * when asked, the reference record itself.
 */
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/run/scope.h"
#include "runtime/vexa_dni.h"

extern "C" void qved_freepkg(void *, VEXAC_OBJ_EXEC *ref, int runTerminator, int freeReference)
{
    if (ref == nullptr)
        return;
    if (VEXAC_EXEC *e = ref->e) {
        if (runTerminator && e->pkgterminate)
            e->pkgterminate(e);
        if (e->pkgdestroy)
            e->pkgdestroy(e);
        // The object's scope stack goes with its block (the destructor
        // popped its scopes; one it left unwinding is popped here).
        qved_freeScopeStack(ref->vexa, e);
        e->pool->ops->Free(e->pool, e);
        ref->e = nullptr;
    }
    if (freeReference)
        ref->vexa->pool->ops->Free(ref->vexa->pool, ref);
}

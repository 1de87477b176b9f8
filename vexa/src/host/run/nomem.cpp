// The out-of-memory convention every allocator follows: report, release a
// lock the caller holds, unwind with 0x817ff30a.  Allocators used by the
// compiler and by generated code therefore never hand back null on the
// thread that owns the run.
#include "host/host.h"
#include "core/vexa_int.h"
#include "core/vexac_exec.h"

extern "C" {

QVStatus qved_nomemGcb(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVStatus report, QVLock *held)
{
    if (vexa != nullptr)
        qvedOutputErr(vexa, report);
    if (held != nullptr)
        held->ops->Release(held);
    return qved_ljmp_gcb(gcb, VEXA_RC_NOMEM);
}

void qved_nomemRecovery(VEXA_INT *vexa, VexaRecovery *rp, QVStatus report)
{
    if (vexa != nullptr)
        qvedOutputErr(vexa, report);
    qved_ljmp(rp, VEXA_RC_NOMEM);
}

void *qved_allocOrUnwind(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, size_t size,
                         QVFlags flags, QVStatus report, QVLock *held)
{
    void *block = pool->ops->Alloc(pool, size, flags);
    if (block == nullptr)
        qved_nomemGcb(vexa, gcb, report, held);
    return block;
}

} // extern "C"

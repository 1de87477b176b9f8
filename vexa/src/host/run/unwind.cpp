// Unwinding to recovery points.  A compile unwinds to comp's recovery
// point; a run unwinds to the recovery point of the outermost execution
// block of its parent chain, and only on the thread that block belongs to:
// a jump buffer is valid only on the thread whose stack armed it.
//
// Nothing here may own an object with a destructor: the jumps cross frames
// of generated C code.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/host.h"
#include "core/vexa_int.h"
#include "core/vexac_exec.h"

extern "C" {

int qved_recoveryArmed(const VexaRecovery *rp)
{
    if (rp == nullptr)
        return 0;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(rp->jb);
    for (size_t i = 0; i < sizeof rp->jb; ++i)
        if (b[i] != 0)
            return 1;
    return 0;
}

void qved_recoveryDisarm(VexaRecovery *rp)
{
    memset(rp->jb, 0, sizeof rp->jb);
}

void qved_fatalUnwind(const char *what, QVStatus status)
{
    fprintf(stderr, "yald: fatal: cannot unwind with status 0x%08x: %s\n", status, what);
    fflush(stderr);
    abort();
}

void qved_ljmp(VexaRecovery *rp, QVStatus status)
{
    if (!qved_recoveryArmed(rp))
        qved_fatalUnwind(rp == nullptr ? "no recovery point" : "the recovery point is not armed",
                         status);
    longjmp(rp->jb, static_cast<int>(status));
}

VEXAC_EXEC *qved_getgcb(VEXAC_EXEC *gcb)
{
    if (gcb == nullptr)
        return nullptr;
    while (gcb->cpkg.parent_gcb != nullptr)
        gcb = static_cast<VEXAC_EXEC *>(gcb->cpkg.parent_gcb);
    return gcb;
}

int qved_onOwnThread(VEXAC_EXEC *gcb)
{
    VEXAC_EXEC *top = qved_getgcb(gcb);
    if (top == nullptr)
        return 1; // nothing to protect: the unwind itself stops the process
    return Exported_QVHandle->CurrentTask() == static_cast<QVTask *>(top->tthread);
}

QVStatus qved_ljmp_gcb(VEXAC_EXEC *gcb, QVStatus status)
{
    VEXAC_EXEC *top = qved_getgcb(gcb);
    if (top == nullptr)
        qved_fatalUnwind("no execution block", status);
    if (!qved_onOwnThread(top))
        return status;
    top->flags &= static_cast<int32_t>(VEXAC_EXEC_KEEP);
    // The package frames the jump crosses end without their scopes.
    qved_setPackageRunLine(nullptr);
    qved_setPackageRunSource(nullptr);
    // A jump cannot carry 0 (it lands as 1): the block carries it instead.
    if (status == 0)
        top->flags |= static_cast<int32_t>(VEXAC_EXEC_ENDED_OK);
    qved_ljmp(&top->recovery, status);
}

QVStatus qved_longjump(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVStatus status)
{
    if (status == VEXA_MSG_NOMEM)
        qvedOutputErr(vexa, VEXA_MSG_NOMEM);
    else
        qvedOutputErr(vexa, VEXA_MSG_UNWIND, status);
    return qved_ljmp_gcb(gcb, status);
}

QVStatus qved_error(VEXAC_EXEC *gcb)
{
    // On a foreign thread the block belongs to its own thread: leave it be.
    if (gcb != nullptr && qved_onOwnThread(gcb))
        gcb->status = VEXA_GENERIC;
    return qved_ljmp_gcb(gcb, VEXA_GENERIC);
}

} // extern "C"

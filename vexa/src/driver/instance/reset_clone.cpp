// Clones of an instance, and the reset between two programs of one
// source: the instance is made again in place from its own live values,
// keeping its no-reset holder and its matrix environment.
#include <string.h>

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "driver/messages/standalone_diag.h"
#include "driver/instance/vexa.h"

namespace {

// The default block a clone's parameters start from: all zero.
const VEXA_PARMS vexaParms = {};

// The parameter block an instance was made with, from its live values.
void parmsOf(VEXA_INT *v, VEXA_PARMS *parms)
{
    *parms = vexaParms;
    extractParms(parms, v);
}

} // namespace

extern "C" {

VEXA_INT *vexaClone(VEXA_INT *v)
{
    if (v == nullptr || v->ext == nullptr || v->ext->pool == nullptr)
        return nullptr;
    VEXA_INT *clone = qved_allocInstance(v->ext);
    if (clone == nullptr)
        return nullptr;
    VEXA_PARMS parms;
    parmsOf(v, &parms);
    if (VexaInit(clone, v->ext, &parms, v->output, v->iface.name) != 0) {
        qved_freeInstance(v->ext, clone);
        return nullptr;
    }
    // The clone uses the matrix environment but does not own it.
    clone->matrixExt = v->matrixExt;
    clone->matrixChild = v->matrixChild;
    clone->matrixHandle = v->matrixHandle;
    clone->matrixEnv = v->matrixEnv;
    return clone;
}

QVStatus vexaReset(VEXA_INT *v)
{
    // Only an instance made by vexaCreate (it has its holder) can be made again.
    if (v == nullptr || v->noreset == nullptr || v->ext == nullptr || v->ext->pool == nullptr)
        return VEXA_INIT_FAILED;
    // The manager lives in the instance pool, which the reset replaces.
    if (qved_pfTest(v, VEXA_PF_CSOURCE))
        qved_standAloneFlush(v);
    VEXA_INT *clone = vexaClone(v);
    if (clone == nullptr) {
        qved_standAloneRenew(v);
        return VEXA_INIT_FAILED;
    }
    // What survives: the holder, the matrix environment, the compile's
    // diagnostics manager and the first compile context.
    VexaNoreset *holder = v->noreset;
    QVExtension *mext = v->matrixExt;
    VEXA_INT *mchild = v->matrixChild;
    void *mhandle = v->matrixHandle, *menv = v->matrixEnv;
    bool ownsMatrix = (v->stateWord & VEXA_STATE_MATRIX_ENV) != 0;
    VexaStandAlone *sa = v->standAlone;
    comp *first = v->firstComp;
    char *name = clone->iface.name; // the clone's copy outlives the wipe
    v->stateWord &= ~VEXA_STATE_MATRIX_ENV;
    VexaDestroyMembers(v);
    memset(v, 0, sizeof *v);
    v->noreset = holder;
    VEXA_PARMS parms;
    parmsOf(clone, &parms);
    QVStatus st = VexaInit(v, clone->ext, &parms, clone->output, name);
    if (st != 0) {
        // The instance takes over the clone; its message sink must name
        // the instance itself.
        memcpy(v, clone, sizeof *v);
        v->noreset = holder;
        if (v->sink != nullptr)
            v->sink->vexa = v;
        clone->noreset->pool->ops->Destroy(clone->noreset->pool);
        clone->ext->pool->ops->Free(clone->ext->pool, clone);
    } else {
        VexaDestroyMembers(clone);
        qved_freeInstance(clone->ext, clone);
    }
    v->matrixExt = mext;
    v->matrixChild = mchild;
    v->matrixHandle = mhandle;
    v->matrixEnv = menv;
    if (ownsMatrix)
        v->stateWord |= VEXA_STATE_MATRIX_ENV;
    v->standAlone = sa;
    v->firstComp = first;
    if (st != 0) {
        qved_standAloneRenew(v);
        return VEXA_INIT_FAILED;
    }
    QVStatus prep = qved_prepareCompile(v);
    if (prep != 0)
        return prep;
    if (qved_pfTest(v, VEXA_PF_CSOURCE) && qved_standAloneRenew(v) != 0)
        return 0x803fc002u;
    return 0;
}

} // extern "C"

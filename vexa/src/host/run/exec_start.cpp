/*
 * exec_start.cpp - what generated prologue code runs first: indicator
 * slots, the static block of the instance, package-object blocks.
 */
#include "host/run/exec_start.h"

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "core/dni_table.h"
#include "core/vexa_threads.h"
#include "core/value_types.h"

#include <atomic>
#include <cstring>

namespace {

// Sets up the state that generated code relies on before its first statement. Indicator arrays get
// a fill value and then this fixed prefix, execution blocks are linked to the instance's static
// block, and a package object's block takes over its parent's run state. The static block is
// shared by the threads of a set, so its thread count is read atomically and stored under the
// set's lock.
constexpr int8_t kFixedSlots[VEXA_IND_FIXED_SLOTS] = {
    0, QVTS_NULL_DATA, QVTS_MISSING_UNDERSCORE, QVTS_MISSING,
    -87, -86, -85, -84, -83, -82, -81, -80, -79, -78, -77, -76, -75,
    -74, -73, -72, -71, -70, -69, -68, -67, -66, -65, -64, -63, -62};
static_assert(kFixedSlots[4] == QVTS_MISSING_A && kFixedSlots[29] == QVTS_MISSING_Z);

/* The run-time references a package object shares with the block that
 * made it (the parent keeps owning them); every group of such references
 * is copied here. */
void shareRunReferences(const VEXAC_EXEC *parent, VEXAC_EXEC *child)
{
    child->tthread = parent->tthread;
    // The recovery state is copied by value, so a later change to the parent's does not reach the
    // child.
    std::memcpy(&child->recovery, &parent->recovery, sizeof child->recovery);
    child->transcoderCache = parent->transcoderCache;
    child->scratch = parent->scratch;
}

} // namespace

extern "C" {

void qved_initind(int8_t *ind, int count, int fill)
{
    // A negative count would turn into a huge size in the cast below.
    if (count <= 0)
        return;
    std::memset(ind, fill, size_t(count));
    // The prefix is laid over the fill, so the order matters. A count of 40 gives 30 fixed slots
    // and 10 filled ones, while a count of 3 gives just 0, -1 and -89.
    int fixed = count < VEXA_IND_FIXED_SLOTS ? count : VEXA_IND_FIXED_SLOTS;
    std::memcpy(ind, kFixedSlots, size_t(fixed));
}

void qved_initgcb(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    VEXAC_STATIC_EXEC *shared = &vexa->staticExec;
    gcb->static_gcb = shared;
    VEXA_THREADSET *set = gcb->thread ? gcb->thread->set : nullptr;
    if (!set)
        return;
    std::atomic_ref<uint32_t> nthreads(shared->nthreads);
    uint32_t n = uint32_t(set->n);
    // Once the count matches, later calls return here without touching the lock.
    if (nthreads.load() == n)
        return;
    if (set->lock && set->lock->ops->Acquire(set->lock, QVLOCK_EXCLUSIVE) != QV_OK)
        return;
    nthreads.store(n);
    if (set->lock)
        set->lock->ops->Release(set->lock);
}

void qved_initexec(VEXAC_EXEC *parent, VEXAC_EXEC *child, VEXA_INT *vexa, void *pkgprog,
                   void *link, VexaPkgEntry destroy, VexaPkgEntry terminate)
{
    child->flags = parent->flags;
    child->status = parent->status;
    child->jnlh = parent->jnlh;
    child->thread = parent->thread;
    child->missing = parent->missing;
    shareRunReferences(parent, child);
    child->cpkg.parent_gcb = parent;
    child->cpkg.parent_vexa = vexa;
    child->cpkg.link = link;
    child->pkgprog = pkgprog;
    child->pkgdestroy = destroy;
    child->pkgterminate = terminate;
    auto *table = static_cast<VEXA_DNI_TABLE *>(pkgprog);
    // The linkage comes from the package's own instance when its method table names one, and
    // otherwise from the calling instance.
    VEXA_INT *owner = table && table->vexa ? table->vexa : vexa;
    child->rt_vector = owner->rtVector;
    child->rt_length = owner->rtLength;
}

} // extern "C"

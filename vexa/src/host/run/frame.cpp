/*
 * frame.cpp - pooled storage of large locals and the stack guard of
 * generated methods.
 */
#include "host/run/frame.h"

#include <pthread.h>

#include <cstdint>
#include <cstring>

#include "core/vexac_exec.h"
#include "host/run/rtpool.h"
#include "host/run/scope.h"

namespace {

// The lowest address this thread's calls may reach before the guard
// stops the run: the stack's end plus a reserve for the runtime functions
// a method calls (a quarter of the stack, at least 512 KB; on a stack of
// 1 MB or less, half of it, so that a small stack is guarded too).
struct StackFloor {
    uintptr_t floor = 0;
    bool known = false;
};

thread_local StackFloor tFloor;

uintptr_t stackFloor()
{
    if (tFloor.known) return tFloor.floor;
    tFloor.known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void *base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0 && base && size) {
        size_t reserve = size / 4;
        if (reserve < 512 * 1024) reserve = 512 * 1024;
        if (reserve > size / 2) reserve = size / 2;
        tFloor.floor = reinterpret_cast<uintptr_t>(base) + reserve;
    }
    pthread_attr_destroy(&attr);
    return tFloor.floor;
}

} // namespace

extern "C" {

void *qved_localAlloc(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, size_t bytes, int fill)
{
    void *block = qved_allocOrUnwind(vexa, gcb, pool, bytes ? bytes : 1, fill ? 0 : QVM_ZERO, VEXA_MSG_NOMEM,
                                     nullptr);
    if (fill) std::memset(block, fill, bytes);
    return block;
}

void qved_localFree(QVPool *pool, void *block)
{
    if (pool && block) pool->ops->Free(pool, block);
}

void *qved_blockAlloc(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, size_t bytes, int fill)
{
    VEXA_SCOPE *sc = qved_curscope(gcb);
    if (!sc) return qved_localAlloc(vexa, gcb, pool, bytes, fill);
    if (bytes > SIZE_MAX - sizeof(VEXA_LOCALBLOCK)) bytes = SIZE_MAX - sizeof(VEXA_LOCALBLOCK);
    auto *b = static_cast<VEXA_LOCALBLOCK *>(qved_localAlloc(vexa, gcb, pool, sizeof(VEXA_LOCALBLOCK) + bytes, 0));
    b->pool = pool;
    b->next = sc->locals;
    sc->locals = b;
    if (fill) std::memset(b + 1, fill, bytes);
    return b + 1;
}

void qved_blockFree(VEXAC_EXEC *gcb, void *block)
{
    VEXA_SCOPE *sc = qved_curscope(gcb);
    if (!sc || !block) return;
    auto *mine = static_cast<VEXA_LOCALBLOCK *>(block) - 1;
    for (VEXA_LOCALBLOCK **p = &sc->locals; *p; p = &(*p)->next) {
        if (*p != mine) continue;
        *p = mine->next;
        mine->pool->ops->Free(mine->pool, mine);
        return;
    }
}

void qved_stackCheck(VEXA_INT *vexa, VEXAC_EXEC *gcb, int nlen, const QVChar *name)
{
    uintptr_t floor = stackFloor();
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (floor == 0 || here >= floor) return;
    qvedOutputErr(vexa, VEXA_MSG_STACK_DEPTH, gcb ? int(gcb->line) : 0, nlen, name);
    qved_ljmp_gcb(gcb, VEXA_GENERIC);
}

} // extern "C"

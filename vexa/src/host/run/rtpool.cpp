/*
 * rtpool.cpp - allocators that report and unwind instead of returning null,
 * and the named pools of generated code.
 */
#include "host/run/rtpool.h"

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "core/comp.h"
#include "host/text/qvtext.h"

#include <cstdio>
#include <cstring>

extern "C" {

// Failed allocations become unwinds here, so a caller on the owning thread needs no null check.
// The compile-time allocator unwinds through the recovery point inside its comp, and the two copy
// functions are built on it. The run-time allocators and the pool maker unwind through an
// execution block instead, whose address also goes into the pool's name.
void *qved_alloc(comp *c, QVPool *pool, size_t size, QVFlags flags)
{
    void *block = pool->ops->Alloc(pool, size, flags);
    if (!block)
        qved_nomemRecovery(c->vexa, &c->recovery, QV_NOMEM);
    return block;
}

QVChar *qved_strdup(comp *c, QVPool *pool, const QVChar *text)
{
    // A null result here means no text, not a failed allocation.
    if (!text || !text[0])
        return nullptr;
    size_t n = size_t(zwStrTLen(text));
    auto *copy = static_cast<QVChar *>(qved_alloc(c, pool, (n + 1) * sizeof(QVChar), 0));
    std::memcpy(copy, text, (n + 1) * sizeof(QVChar));
    return copy;
}

QVChar *qved_strndup(comp *c, QVPool *pool, const QVChar *text, size_t n)
{
    // A count of 0 still asks for one byte, so the result is a real block, and text is not read.
    auto *copy = static_cast<QVChar *>(qved_alloc(c, pool, n ? n * sizeof(QVChar) : 1, 0));
    if (n)
        std::memcpy(copy, text, n * sizeof(QVChar));
    return copy;
}

void *qved_allocr(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, unsigned size, QVFlags flags,
                  QVLock *held)
{
    return qved_allocOrUnwind(vexa, gcb, pool, size, flags, VEXA_MSG_NOMEM, held);
}

void *qved_allocg(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, unsigned size, QVFlags flags)
{
    return qved_allocr(vexa, gcb, pool, size, flags, nullptr);
}

size_t qved_poolName(char buf[VEXA_POOLNAME_CAP], const VEXAC_EXEC *gcb, const char *part1,
                     const char *part2)
{
    constexpr size_t kMax = VEXA_POOLNAME_CAP - 1;
    int n = std::snprintf(buf, VEXA_POOLNAME_CAP, "YALD|0x%016llX|%s|%s",
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(gcb)),
                          part1, part2);
    if (n < 0)
        n = 0;
    if (size_t(n) < kMax)
        return size_t(n);
    /* Too long: the name ends one short of the limit, in "....". */
    std::memcpy(buf + kMax - 5, "....", 4);
    buf[kMax - 1] = '\0';
    return kMax - 1;
}

QVPool *qved_makepool(VEXA_INT *vexa, VEXAC_EXEC *gcb, uint64_t sizeHint, const char *part1,
                      const char *part2)
{
    char name[VEXA_POOLNAME_CAP];
    qved_poolName(name, gcb, part1, part2);
    QVPoolParms parms = {};
    if (sizeHint) {
        parms.flags = QVPOOL_INITSIZE;
        parms.initsize = size_t(4 * sizeHint);
    }
    parms.name = name;
    QVPool *pool = Exported_QVHandle->PoolCreate(&parms);
    // qved_longjump returns only on a thread that does not own the block; the null pool then
    // reaches the caller.
    if (!pool)
        qved_longjump(vexa, gcb, VEXA_RC_NOMEM);
    return pool;
}

} // extern "C"

/*
 * string_growth.cpp - growth of varying strings and the return of their
 * buffers to the pool.
 */
#include "host/host.h"
#include "values/strings/string_units.h"

namespace vexa::strings {

namespace {
constexpr QVTSLEN kDoublingLimit = 32767;
}

/* Small strings double, large ones add 32767 units, never beyond maxlen, so
 * that repeated appends reallocate rarely. */
template <typename Desc> QVStrSize grow(Desc *s, QVTSLEN n)
{
    const QVTSLEN wanted = n < kDoublingLimit ? 2 * n : n + kDoublingLimit;
    const QVTSLEN c = std::min(s->maxlen, wanted);
    auto *pool = static_cast<QVPool *>(s->pool);
    void *block = pool->ops->Realloc(pool, s->s, size_t(c) * sizeof(Unit<Desc>), 0);
    if (block == nullptr) {
        pool->ops->Free(pool, s->s);
        s->s = nullptr;
        s->alloclen = 0;
        if (s->vexa != nullptr)
            qvedOutputErr(static_cast<VEXA_INT *>(s->vexa), QV_NOMEM);
        if (s->gcb != nullptr)
            qved_ljmp_gcb(static_cast<VEXAC_EXEC *>(s->gcb), VEXA_RC_NOMEM);
        return 0;
    }
    s->s = static_cast<decltype(s->s)>(block);
    s->alloclen = c;
    return c;
}

template QVStrSize grow(VEXAC_STRING *, QVTSLEN);
template QVStrSize grow(VEXAC_CHARSTRING *, QVTSLEN);

template <typename Desc> void freeBuffer(Desc *s)
{
    if (s->pool == nullptr || s->s == nullptr)
        return;
    auto *pool = static_cast<QVPool *>(s->pool);
    pool->ops->Free(pool, s->s);
    s->s = nullptr;
    s->alloclen = 0;
}

} // namespace vexa::strings

using namespace vexa::strings;

extern "C" {

QVStrSize qvedStringGrow(VEXAC_STRING *s, QVTSLEN n) { return grow(s, n); }

QVStrSize qvedCharStringGrow(VEXAC_CHARSTRING *s, QVTSLEN n) { return grow(s, n); }

void qved_freestr(void *descriptor) { freeBuffer(static_cast<VEXAC_STRING *>(descriptor)); }

void qved_cfreestr(void *descriptor) { freeBuffer(static_cast<VEXAC_CHARSTRING *>(descriptor)); }

QVTSLEN qved_initstr(void *descriptor, QVTSLEN n)
{
    /* curlen leads both descriptors. */
    static_cast<VEXAC_STRING *>(descriptor)->curlen = n;
    return n;
}

} // extern "C"

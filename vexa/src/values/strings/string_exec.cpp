/*
 * string_exec.cpp - the string state of an execution block: its transcoder
 * cache and its scratch NCHAR string.
 */
#include <qvkernel/qveai.h>

#include "core/vexac_exec.h"
#include "values/strings/string_instance.h"
#include "values/strings/string_nls.h"

using namespace vexa::strings;

namespace {

constexpr QVTSLEN kScratchMax = 2147483647;

QVEAA *makeCache(VEXA_INT *vexa)
{
    QVEAAFactory *arrays = vexa->qveaa;
    if (arrays == nullptr)
        return nullptr;
    QVEAAParms parms{};
    parms.keySize = 8; /* (source cei, target cei) */
    parms.capacity = 8;
    parms.keyKind = 4;
    parms.growth = 2;
    parms.valueSize = 8; /* the transcoder */
    parms.maxEntries = -1;
    return arrays->ops->Create(arrays, &parms, vexa->pool, "YALD Transcoder Cache");
}

void destroyCache(VEXA_INT *vexa, QVEAA *cache)
{
    QVEAIFactory *iterators = vexa->qveai;
    QVEAI *it = iterators ? iterators->ops->Create(iterators, cache, "YALD Transcoder Cache QVEAI")
                          : nullptr;
    if (it != nullptr) {
        void *value = nullptr;
        while (it->ops->Next(it, nullptr, nullptr, &value) == QVEAA_OK)
            nlsTranscoderDestroy(*static_cast<void **>(value));
        it->ops->Destroy(it);
    }
    cache->ops->Destroy(cache);
}

} // namespace

extern "C" {

QVStatus qved_stringExecInit(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    /* Without the qveaa extension every move makes its own transcoder. */
    QVEAA *cache = makeCache(vexa);
    auto *scratch = static_cast<VEXAC_STRING *>(
        vexa->pool->ops->Alloc(vexa->pool, sizeof(VEXAC_STRING), QVM_ZERO));
    if ((vexa->qveaa != nullptr && cache == nullptr) || scratch == nullptr) {
        if (cache != nullptr)
            cache->ops->Destroy(cache);
        if (scratch != nullptr)
            vexa->pool->ops->Free(vexa->pool, scratch);
        return VEXA_RC_NOMEM;
    }
    scratch->maxlen = kScratchMax;
    scratch->pool = vexa->pool;
    scratch->cei = NLS_CEI_UTF32;
    scratch->vexa = vexa;
    gcb->transcoderCache = cache;
    gcb->scratch = scratch;
    return 0;
}

void qved_stringExecDestroy(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    if (gcb->transcoderCache != nullptr)
        destroyCache(vexa, static_cast<QVEAA *>(gcb->transcoderCache));
    gcb->transcoderCache = nullptr;
    if (gcb->scratch != nullptr) {
        qved_freestr(gcb->scratch);
        vexa->pool->ops->Free(vexa->pool, gcb->scratch);
        gcb->scratch = nullptr;
    }
}

} // extern "C"

/*
 * string_exec.cpp - the string state of an execution block: its transcoder
 * cache and its scratch NCHAR string.
 */
#include <qvkernel/containers/qveai.h>

#include "core/vexac_exec.h"
#include "values/strings/string_instance.h"
#include "values/strings/string_nls.h"
#include "values/strings/string_transcoding.h"

using namespace vexa::strings;

namespace {

// Sets up and tears down the two string resources a block owns. Init makes both before storing
// either in gcb, so a failed start leaves the block's fields untouched. Destroy clears each
// pointer once its object is gone, so a second call finds nothing to free.
constexpr QVTSLEN kScratchMax = 2147483647;

} // namespace

extern "C" {

QVStatus qved_stringExecInit(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    /* Without the qveaa extension every move makes its own transcoder. */
    QVEAA *cache = makeTranscoderHash(vexa, "YALD Transcoder Cache");
    auto *scratch = static_cast<VEXAC_STRING *>(
        vexa->pool->ops->Alloc(vexa->pool, sizeof(VEXAC_STRING), QVM_ZERO));
    // A null cache is a failure only when the factory exists; without one it is the normal state.
    if ((vexa->qveaa != nullptr && cache == nullptr) || scratch == nullptr) {
        if (cache != nullptr)
            cache->ops->Destroy(cache);
        if (scratch != nullptr)
            vexa->pool->ops->Free(vexa->pool, scratch);
        return VEXA_RC_NOMEM;
    }
    // The scratch string has no block, so growth that runs out of memory is reported through vexa
    // without unwinding.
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
        destroyTranscoderHash(vexa, static_cast<QVEAA *>(gcb->transcoderCache),
                              "YALD Transcoder Cache QVEAI");
    gcb->transcoderCache = nullptr;
    if (gcb->scratch != nullptr) {
        // The text buffer goes first, because its pool and address are read from the descriptor
        // freed next.
        qved_freestr(gcb->scratch);
        vexa->pool->ops->Free(vexa->pool, gcb->scratch);
        gcb->scratch = nullptr;
    }
}

} // extern "C"

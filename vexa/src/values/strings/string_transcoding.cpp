/*
 * string_transcoding.cpp - transcoders from the execution block's cache and
 * the meaning of their statuses, shared by the CHAR move, the NCHAR-CHAR
 * conversions and the stream builders.
 */
#include <qvkernel/kernel/nls.h>
#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>

#include "values/strings/string_nls.h"
#include "values/strings/string_transcoding.h"

namespace vexa::strings {

namespace {

// Finds or makes the transcoder for an encoding pair and turns kernel statuses into an outcome.
// cachedTranscoder hands out the transcoder with an owned flag, which transcodeJudged takes to
// decide whether to destroy it after converting. An unwind may return to its caller, so the paths
// behind it also give back a failure value. The key is directional: (1, 2) and (2, 1) are separate
// entries.
struct CacheKey {
    int32_t from, to;
};
// The hash receives the key as raw bytes, so padding would put undefined bytes into comparisons;
// two 4-byte fields filling 8 bytes leave none.
static_assert(sizeof(CacheKey) == 8);

} // namespace

QVEAA *makeTranscoderHash(VEXA_INT *vexa, const char *name)
{
    QVEAAFactory *arrays = vexa->qveaa;
    if (arrays == nullptr)
        return nullptr;
    QVEAAParms parms{};
    parms.keySize = sizeof(CacheKey);
    parms.capacity = 8;
    parms.keyKind = 4;
    parms.growth = 2;
    parms.valueSize = 8; /* the transcoder */
    parms.maxEntries = -1;
    return arrays->ops->Create(arrays, &parms, vexa->pool, name);
}

void destroyTranscoderHash(VEXA_INT *vexa, QVEAA *hash, const char *iteratorName)
{
    QVEAIFactory *iterators = vexa->qveai;
    QVEAI *it = iterators ? iterators->ops->Create(iterators, hash, iteratorName) : nullptr;
    // The hash holds only pointers, so the transcoders are destroyed while it can still be walked,
    // and the iterator before the hash it walks.
    if (it != nullptr) {
        void *value = nullptr;
        while (it->ops->Next(it, nullptr, nullptr, &value) == QVEAA_OK)
            nlsTranscoderDestroy(*static_cast<void **>(value));
        it->ops->Destroy(it);
    }
    hash->ops->Destroy(hash);
}

void reportCode(void *instance, QVStatus code)
{
    if (instance != nullptr)
        qvedOutputErr(static_cast<VEXA_INT *>(instance), code);
}

void reportAndUnwind(VEXAC_EXEC *gcb, void *instance, QVStatus code, QVStatus status)
{
    // Reporting comes first because a successful unwind does not return.
    reportCode(instance, code);
    if (gcb != nullptr)
        qved_ljmp_gcb(gcb, status);
}

void *cachedTranscoder(VEXAC_EXEC *gcb, void *instance, NLScei from, NLScei to, bool *owned,
                       bool *unwound)
{
    *owned = false;
    *unwound = false;
    void *nls = nlsOf(instance);
    QVEAA *cache = gcb ? static_cast<QVEAA *>(gcb->transcoderCache) : nullptr;
    if (cache == nullptr) {
        *owned = true;
        return nlsTranscoderCreate(nls, from, to);
    }
    const CacheKey key{from, to};
    void *stored = nullptr;
    QVStatus st = cache->ops->Find(cache, &key, sizeof key, &stored);
    // The hash stores the pointer itself as its value, so stored is the address of that slot and
    // needs one more dereference.
    if (st == QVEAA_OK)
        return *static_cast<void **>(stored);
    // Any other status counts as not found and leads to a new transcoder.
    if (st == QVEAA_NOMEM) {
        reportAndUnwind(gcb, instance, VEXA_MSG_NOMEM, VEXA_MSG_NOMEM);
        *unwound = true;
        return nullptr;
    }
    void *tp = nlsTranscoderCreate(nls, from, to);
    if (tp == nullptr)
        return nullptr;
    st = cache->ops->Add(cache, &key, sizeof key, &tp, sizeof tp);
    if (st == QVEAA_NOMEM) {
        // The hash did not take it, and the unwind below may not return, so this is the last
        // chance to destroy it.
        nlsTranscoderDestroy(tp);
        reportAndUnwind(gcb, instance, VEXA_MSG_NOMEM, VEXA_MSG_NOMEM);
        *unwound = true;
        return nullptr;
    }
    if (st != QVEAA_OK)
        *owned = true; /* not kept: the caller destroys it after use */
    return tp;
}

Outcome judgeTranscode(VEXAC_EXEC *gcb, void *instance, QVStatus st)
{
    if (st == 0)
        return Outcome::accepted;
    if (st == QVNLS_TRUNCATED) {
        if (!isQuiet(gcb))
            reportCode(instance, VEXA_MSG_TRANSCODE_CUT);
        return Outcome::accepted;
    }
    if (st == QVNLS_SUBSTITUTED || st == QVNLS_MALFORMED) {
        if (acceptTranscodeError(gcb, instance))
            return Outcome::accepted;
        return Outcome::unwound;
    }
    // Nothing has been reported at this point; transcodeJudged does that for a failed outcome.
    return Outcome::failed;
}

bool acceptTranscodeError(VEXAC_EXEC *gcb, void *instance)
{
    // Without an instance the mode is 0, which takes the strict path at the end.
    const uint32_t mode = transcodeErrorMode(instance);
    if (mode == kAcceptSilently)
        return true;
    if (mode == kAcceptWithWarning) {
        if (!isQuiet(gcb))
            reportCode(instance, VEXA_MSG_TRANSCODE_REPLACED);
        return true;
    }
    reportAndUnwind(gcb, instance, VEXA_MSG_TRANSCODE_FAILED, VEXA_MSG_TRANSCODE_FAILED);
    return false;
}

QVTSLEN transcodeJudged(VEXAC_EXEC *gcb, void *instance, void *tp, bool owned, const char *src,
                        QVTSLEN len, char *dst, QVTSLEN cap)
{
    QVTSLEN out = 0;
    const QVStatus st = nlsTranscode(tp, src, len, dst, cap, &out);
    // Destroyed before judging, since judgeTranscode may unwind past this function and leak it.
    if (owned)
        nlsTranscoderDestroy(tp);
    const Outcome outcome = judgeTranscode(gcb, instance, st);
    // A count above the room is a failure even with an accepted status: cap 10 and out 12 give -1.
    if (outcome == Outcome::accepted && out <= cap)
        return out;
    // An unwound outcome was already reported by acceptTranscodeError, so it is not reported
    // twice.
    if (outcome != Outcome::unwound && !isQuiet(gcb))
        reportCode(instance, VEXA_MSG_TRANSCODE_FAILED);
    return -1;
}

} // namespace vexa::strings

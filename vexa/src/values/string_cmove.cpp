/*
 * string_cmove.cpp - the CHAR move: copies bytes between descriptors of one
 * encoding, or transcodes them through a transcoder kept in the execution
 * block's cache, and pads a fixed target with its encoding's blank.
 */
#include <qvkernel/nls.h>
#include <qvkernel/qveaa.h>

#include "host/host.h"
#include "values/string_instance.h"
#include "values/string_nls.h"
#include "values/string_units.h"

using namespace vexa::strings;

namespace {

constexpr uint32_t kAcceptSilently = 2;
constexpr uint32_t kAcceptWithWarning = 1;

enum class Outcome { accepted, failed, unwound };

bool isQuiet(const VEXAC_EXEC *gcb) { return gcb && (uint32_t(gcb->flags) & VEXAC_EXEC_QUIET); }

void report(void *instance, QVStatus code)
{
    if (instance != nullptr)
        qvedOutputErr(static_cast<VEXA_INT *>(instance), code);
}

/* Reports code and unwinds the block with status.  Where the unwind is not
 * allowed on this thread, or there is no block, it returns and the move
 * fails instead. */
void reportAndUnwind(VEXAC_EXEC *gcb, void *instance, QVStatus code, QVStatus status)
{
    report(instance, code);
    if (gcb != nullptr)
        qved_ljmp_gcb(gcb, status);
}

struct CacheKey {
    int32_t from, to;
};
static_assert(sizeof(CacheKey) == 8);

/* The transcoder for the pair: from the block's cache, or newly made and
 * entered there.  *owned is set when there is no cache and the caller must
 * destroy it. */
void *findTranscoder(VEXAC_EXEC *gcb, void *instance, NLScei from, NLScei to, bool *owned,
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
    if (st == QVEAA_OK)
        return *static_cast<void **>(stored);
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
        nlsTranscoderDestroy(tp);
        reportAndUnwind(gcb, instance, VEXA_MSG_NOMEM, VEXA_MSG_NOMEM);
        *unwound = true;
        return nullptr;
    }
    if (st != QVEAA_OK)
        *owned = true; /* not kept: the caller destroys it after use */
    return tp;
}

/* What the transcoder's status means for the move. */
Outcome judge(VEXAC_EXEC *gcb, void *instance, QVStatus st)
{
    if (st == 0)
        return Outcome::accepted;
    if (st == QVNLS_TRUNCATED) {
        if (!isQuiet(gcb))
            report(instance, VEXA_MSG_TRANSCODE_CUT);
        return Outcome::accepted;
    }
    if (st == QVNLS_SUBSTITUTED || st == QVNLS_MALFORMED) {
        const uint32_t mode = instance ? static_cast<VEXA_INT *>(instance)->transcodeErrorMode : 0;
        if (mode == kAcceptSilently)
            return Outcome::accepted;
        if (mode == kAcceptWithWarning) {
            if (!isQuiet(gcb))
                report(instance, VEXA_MSG_TRANSCODE_REPLACED);
            return Outcome::accepted;
        }
        reportAndUnwind(gcb, instance, VEXA_MSG_TRANSCODE_FAILED, VEXA_MSG_TRANSCODE_FAILED);
        return Outcome::unwound;
    }
    return Outcome::failed;
}

/* Transcodes source into target; the bytes written, or -1 after a failure
 * that has been reported and null-assigned. */
QVTSLEN transcodeInto(VEXAC_EXEC *gcb, void *instance, const VEXAC_CHARSTRING *source,
                      VEXAC_CHARSTRING *target)
{
    void *nls = nlsOf(instance);
    QVTSLEN estimate = 0;
    if (nlsEstimate(nls, source->cei, source->s, source->curlen, target->cei, &estimate) != 0) {
        report(instance, VEXA_MSG_TRANSCODE_FAILED);
        return -1;
    }
    bool owned = false, unwound = false;
    void *tp = findTranscoder(gcb, instance, source->cei, target->cei, &owned, &unwound);
    if (tp == nullptr) {
        if (!unwound)
            report(instance, VEXA_MSG_TRANSCODE_FAILED);
        return -1;
    }
    const QVTSLEN n = writable(target, estimate);
    QVTSLEN out = 0;
    const QVStatus st = nlsTranscode(tp, source->s, source->curlen, target->s, n, &out);
    if (owned)
        nlsTranscoderDestroy(tp);
    const Outcome outcome = judge(gcb, instance, st);
    if (outcome == Outcome::accepted && out <= n)
        return out;
    if (outcome != Outcome::unwound && !isQuiet(gcb))
        report(instance, VEXA_MSG_TRANSCODE_FAILED);
    return -1;
}

} // namespace

extern "C" {

void qved_cstrmov(VEXAC_EXEC *gcb, void *instance, const VEXAC_CHARSTRING *source,
                  VEXAC_CHARSTRING *target)
{
    if (source == target)
        return;
    if (source->curlen < 0) {
        qved_nulltocstr(instance, target);
        return;
    }
    QVTSLEN n;
    if (!nlsNeedsTranscoding(nlsOf(instance), source->cei, target->cei)) {
        n = writable(target, source->curlen);
        moveUnits(target->s, source->s, n);
    } else {
        n = transcodeInto(gcb, instance, source, target);
        if (n < 0) {
            qved_nulltocstr(instance, target);
            return;
        }
    }
    if (isFixed(target)) {
        qved_blankpad(nlsOf(instance), target->cei, target->s + n, int(target->maxlen - n));
        target->curlen = target->maxlen;
    } else {
        target->curlen = n;
    }
}

VEXAC_CHARSTRING *qved_cstrmov2(VEXAC_EXEC *gcb, void *instance, const VEXAC_CHARSTRING *source,
                                VEXAC_CHARSTRING *target)
{
    qved_cstrmov(gcb, instance, source, target);
    return target;
}

} // extern "C"

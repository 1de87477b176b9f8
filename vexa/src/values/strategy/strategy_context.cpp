/*
 * strategy_context.cpp - the string context of an execution block: the NLS
 * object and its "en_US" locale, the per-encoding cache of properties and
 * string managers, and the transcoding pipelines kept per encoding pair.
 */
#include "values/strategy/strategy_internal.h"
#include "values/strings/string_transcoding.h"

using namespace vexa::strategy;

namespace {

// The hash takes this key as raw bytes, so it must have no padding; the size check below holds it
// to two packed 4-byte ids. The order matters: (1, 2) and (2, 1) are different pipelines.
struct PipelineKey {
    int32_t source, target;
};
static_assert(sizeof(PipelineKey) == 8);

/* Asks the pipeline to substitute what the target encoding cannot hold. */
constexpr uint32_t kPipelineSubstitutes = 4;

} // namespace

namespace vexa::strategy {

// Returns the cached entry, or creates the string manager and fetches the properties before taking
// the lock, which then covers only the publishing of both pointers. On failure *entry stays null.
QVStatus encodingOf(YALDStringContext *ctx, NLScei cei, const YALDStrEncoding **entry)
{
    *entry = nullptr;
    // The id indexes the encodings array below, so the range is tested first. This test also runs
    // without a context, and the message then has no instance.
    if (cei < 0 || cei >= QVNLS_CEI_LIMIT) {
        qvedOutputErr(ctx ? ctx->vexa : nullptr, kBadEncoding, int(cei));
        return kBadEncoding;
    }
    if (ctx == nullptr)
        return QV_NOTSUP;
    YALDStrEncoding &e = ctx->encodings[cei];
    if (e.sm != nullptr && e.props != nullptr) {
        *entry = &e;
        return 0;
    }
    QVNlsStringMgr *made = ctx->nls->ops->StringMgrCreate(ctx->nls, cei, 0);
    // A null manager carries no status of its own, so QV_NOTFOUND is judged in its place.
    QVStatus st = judge(ctx, made ? 0 : QV_NOTFOUND, "qvnlsSMCreate");
    const QVNlsEncProps *props = nullptr;
    if (st == 0)
        st = judge(ctx, ctx->nls->ops->EncodingProperties(ctx->nls, cei, &props),
                   "qvnlsGetEncodingProperties");
    // Success without properties counts as not found; otherwise callers would dereference a null
    // props.
    if (st == 0 && props == nullptr)
        st = judge(ctx, QV_NOTFOUND, "qvnlsGetEncodingProperties");
    if (st == 0) {
        /* The first writer wins; a loser destroys its own string manager. */
        ctx->lock->ops->Acquire(ctx->lock, QVLOCK_EXCLUSIVE);
        if (e.sm == nullptr) {
            e.sm = made;
            made = nullptr;
        }
        // Properties that lose the race are simply dropped, as this code does not own them; only
        // the manager has to be destroyed.
        if (e.props == nullptr)
            e.props = props;
        ctx->lock->ops->Release(ctx->lock);
        *entry = &e;
    }
    // Still set here means that the manager was not published: another thread was first, or a
    // later step failed.
    if (made != nullptr)
        made->ops->Destroy(made);
    return st;
}

} // namespace vexa::strategy

extern "C" {

YALDStringContexth YALDStringContextCreate(VEXA_INT *instance, VEXAC_EXEC *gcb)
{
    // Zeroed memory makes each handle and encoding entry start as null, which is what lets the
    // destroy function run on a half-built context.
    auto *ctx = static_cast<YALDStringContext *>(
        instance->pool->ops->Alloc(instance->pool, sizeof(YALDStringContext), QVM_ZERO));
    if (ctx == nullptr) {
        qvedOutputErr(instance, QV_NOMEM);
        return nullptr;
    }
    ctx->vexa = instance;
    ctx->gcb = gcb;
    ctx->nls = instance->nls;
    if (ctx->nls != nullptr)
        ctx->locale = ctx->nls->ops->LocaleOpen(ctx->nls, "en_US", 5);
    QVLockParms lockParms{};
    ctx->lock = Exported_QVHandle->LockCreate(&lockParms, nullptr, "YALDString Cei Context Lock");
    ctx->pipelines = vexa::strings::makeTranscoderHash(instance, "YALDString Pipeline Hash");
    // The parts are tested together after all were attempted, so one cleanup path serves whichever
    // of them failed.
    if (ctx->nls == nullptr || ctx->locale == nullptr || ctx->lock == nullptr ||
        ctx->pipelines == nullptr) {
        YALDStringContextDestroy(ctx);
        return nullptr;
    }
    return ctx;
}

// Releases what the context holds and nulls each handle, so a second call finds nothing left to
// release. The record itself is not freed here; its memory came from the instance's pool.
QVStatus YALDStringContextDestroy(YALDStringContexth ctx)
{
    if (ctx == nullptr)
        return 0;
    if (ctx->pipelines != nullptr)
        vexa::strings::destroyTranscoderHash(ctx->vexa, ctx->pipelines, "YALDSTRING PipelineHash QVEAI");
    ctx->pipelines = nullptr;
    if (ctx->lock != nullptr)
        ctx->lock->ops->Destroy(ctx->lock);
    ctx->lock = nullptr;
    for (YALDStrEncoding &e : ctx->encodings) {
        if (e.sm != nullptr)
            e.sm->ops->Destroy(e.sm);
        e = YALDStrEncoding{};
    }
    if (ctx->locale != nullptr)
        ctx->locale->ops->Close(ctx->locale);
    ctx->locale = nullptr;
    return 0;
}

// Finds the pipeline of an encoding pair or creates and stores it. The hash keeps ownership until
// the context is destroyed, so callers must not destroy what they get.
QVStatus _YALDStrGetPipeline(YALDStringContexth ctx, int32_t sourceCei, int32_t targetCei,
                             void **pipeline)
{
    *pipeline = nullptr;
    const PipelineKey key{sourceCei, targetCei};
    void *stored = nullptr;
    QVStatus st = ctx->pipelines->ops->Find(ctx->pipelines, &key, sizeof key, &stored);
    // The hash stores the pointer itself as its data, so the find yields the address of a pointer
    // and one more dereference is needed.
    if (st == QVEAA_OK) {
        *pipeline = *static_cast<void **>(stored);
        return 0;
    }
    // Not found is the normal first use and goes on to creation. Another status ends the call only
    // if it is still nonzero after judging.
    if (st != QVEAA_NOTFOUND) {
        st = judge(ctx, hashStatus(st), "qveaaFind");
        if (st != 0)
            return st;
    }
    QVNlsTcParms parms{};
    parms.flags = kPipelineSubstitutes;
    QVNlsTranscoder *tp =
        ctx->nls->ops->TranscoderCreate(ctx->nls, sourceCei, targetCei, &parms, nullptr);
    if (tp == nullptr) {
        qvedOutputErr(ctx->vexa, YALDSTR_MSG_NLS_FAILED, "qvnlsTPCreate", YALDSTR_NO_PIPELINE);
        return failureEnding(ctx, YALDSTR_NO_PIPELINE);
    }
    st = ctx->pipelines->ops->Add(ctx->pipelines, &key, sizeof key, &tp, sizeof tp);
    st = judge(ctx, hashStatus(st), "qveaaAdd");
    // A pipeline that did not get into the hash has no owner, so it is destroyed here.
    if (st != 0) {
        tp->ops->Destroy(tp);
        return st;
    }
    *pipeline = tp;
    return 0;
}

} // extern "C"

/*
 * strategy_status.cpp - what an NLS or hash status means for a strategy
 * string operation under the instance's transcode-error mode, and the
 * endings of failed operations.
 *
 * The message codes follow the CHAR move: characters replaced in an
 * accepted conversion warn with 0x817ff1a7 (a warning code), a conversion
 * that fails reports 0x817ff382 (an error code) and, in mode 0, unwinds
 * with it.
 */
#include "values/strategy/strategy_internal.h"
#include "values/strings/string_transcoding.h"

using namespace vexa::strategy;
using vexa::strings::isQuiet;
using vexa::strings::kAcceptSilently;
using vexa::strings::kAcceptWithWarning;
using vexa::strings::transcodeErrorMode;

namespace {

constexpr uint32_t kFailOnError = 0; /* the mode in which a failure unwinds */

void report(VEXA_INT *vexa, QVStatus code)
{
    if (vexa != nullptr)
        qvedOutputErr(vexa, code);
}

} // namespace

namespace vexa::strategy {

QVStatus failureEnding(YALDStringContext *ctx, QVStatus status)
{
    if (transcodeErrorMode(ctx->vexa) != kFailOnError)
        return status;
    if (ctx->gcb != nullptr)
        qved_ljmp_gcb(ctx->gcb, kTranscodeFailed); /* returns off the block's own thread */
    return kTranscodeFailed;
}

QVStatus outOfMemory(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    report(vexa, QV_NOMEM);
    if (gcb != nullptr)
        qved_ljmp_gcb(gcb, QV_NOMEM); /* returns off the block's own thread */
    return transcodeErrorMode(vexa) == kFailOnError ? kTranscodeFailed : QV_NOMEM;
}

QVStatus judge(YALDStringContext *ctx, QVStatus status, const char *operation)
{
    if (ctx == nullptr)
        return status;
    return _YALDStrLogStatus(ctx, status, operation);
}

} // namespace vexa::strategy

extern "C" {

QVStatus _YALDStrLogStatus(YALDStringContexth ctx, QVStatus status, const char *operation)
{
    VEXA_INT *vexa = ctx->vexa;
    const bool quiet = isQuiet(ctx->gcb);
    switch (status) {
    case 0:
        return 0;
    case QVNLS_TRUNCATED:
        if (!quiet)
            report(vexa, kTranscodeCut);
        return 0;
    case QVNLS_SUBSTITUTED:
    case QVNLS_MALFORMED: {
        /* A character the target lacks, or input that is no text: the mode
         * decides, so nothing is replaced behind the user's back. */
        const uint32_t mode = transcodeErrorMode(vexa);
        if (mode == kAcceptSilently)
            return 0;
        if (mode == kAcceptWithWarning) {
            if (!quiet)
                report(vexa, kTranscodeReplaced);
            return 0;
        }
        report(vexa, kTranscodeFailed);
        return failureEnding(ctx, status);
    }
    case QV_NOMEM:
        return outOfMemory(vexa, ctx->gcb);
    case YALDSTR_NLS_REFUSED:
        report(vexa, YALDSTR_NLS_REFUSED);
        return failureEnding(ctx, status);
    default:
        if (vexa != nullptr)
            qvedOutputErr(vexa, YALDSTR_MSG_NLS_FAILED, operation ? operation : "An NLS operation",
                          unsigned(status));
        return failureEnding(ctx, status);
    }
}

} // extern "C"

/*
 * convert_stream.cpp - stream builders: fill one NCHAR, CHAR or binary
 * target from a series of byte chunks (init, chunks, term).
 *
 * A chunk call takes what fits: a varying target below its maximum grows to
 * twice what the text needs, a full target takes nothing more, and the
 * caller offers the unconsumed rest again.  A chunk that ends inside a
 * character leaves that character's bytes unconsumed.  Term pads a fixed
 * target to its length.
 */
#include "values/convert/convert_support.h"
#include "values/strings/string_nls.h"
#include "values/strings/string_transcoding.h"

using namespace vexa::strings;

namespace {


template <typename Desc> QVStatus initStream(Desc *target)
{
    target->curlen = 0;
    return 0;
}

/* Growth before a chunk: need units are wanted and the target has fewer. */
template <typename Desc> void growForChunk(Desc *target, QVTSLEN need)
{
    if (need > target->alloclen && !isFixed(target) && target->alloclen < target->maxlen &&
        2 * need > target->alloclen)
        grow(target, 2 * need);
}

/* Fails the stream: curlen -1 and the status, reported unless quiet. */
template <typename Desc>
QVStatus failChunk(VEXAC_EXEC *gcb, void *instance, Desc *target, QVStatus st, bool reportIt)
{
    if (reportIt)
        reportCode(instance, VEXA_MSG_TRANSCODE_FAILED);
    target->curlen = -1;
    return st;
}

/* A chunk that must be transcoded into `to` (27 for NCHAR targets). */
template <typename Desc>
QVStatus transcodeChunk(VEXAC_EXEC *gcb, void *instance, const char *chunk, QVTSLEN n,
                        QVTSLEN *consumed, NLScei from, NLScei to, QVNlsStreamState *state,
                        Desc *target)
{
    constexpr QVTSLEN unit = QVTSLEN(sizeof(Unit<Desc>));
    *consumed = 0;
    if (target->curlen < 0 || n == 0)
        return 0;
    QVTSLEN estimate = 0;
    if (nlsEstimate(nlsOf(instance), from, chunk, n, to, &estimate) != 0)
        return failChunk(gcb, instance, target, VEXA_MSG_TRANSCODE_FAILED, true);
    bool owned = false, unwound = false;
    void *tp = cachedTranscoder(gcb, instance, from, to, &owned, &unwound);
    if (tp == nullptr)
        return failChunk(gcb, instance, target, VEXA_MSG_TRANSCODE_FAILED, !unwound);
    growForChunk(target, target->curlen + estimate / unit);
    QVNlsStreamState own{};
    QVNlsStreamState *st8 = state ? state : &own;
    QVTSLEN written = 0;
    const QVStatus st = nlsTranscodeStream(
        tp, chunk, n, reinterpret_cast<char *>(text(target) + target->curlen),
        (target->alloclen - target->curlen) * unit, &written, st8);
    if (owned)
        nlsTranscoderDestroy(tp);
    bool accepted = st == 0 || st == QVNLS_TRUNCATED || st == QVNLS_INCOMPLETE;
    if (!accepted && (st == QVNLS_SUBSTITUTED || st == QVNLS_MALFORMED)) {
        if (!acceptTranscodeError(gcb, instance))
            return failChunk(gcb, instance, target, VEXA_MSG_TRANSCODE_FAILED, false);
        accepted = true;
    }
    if (!accepted)
        return failChunk(gcb, instance, target, st, !isQuiet(gcb));
    target->curlen += written / unit;
    *consumed = QVTSLEN(st8->consumed);
    return 0;
}

/* Pads a fixed target at the end of its stream; a null one in ORV mode
 * becomes all blanks. */
template <typename Desc, typename Fill> void termStream(Desc *target, Fill fill)
{
    if (!isFixed(target))
        return;
    if (target->curlen >= 0 && target->curlen < target->alloclen) {
        fill(target->curlen, target->alloclen - target->curlen);
        target->curlen = target->alloclen;
    } else if (target->curlen < 0 && !ansiMode(target->vexa)) {
        fill(0, target->alloclen);
        target->curlen = target->alloclen;
    }
}

} // namespace

extern "C" {

QVStatus qved_initstreamtostr(VEXAC_EXEC *, void *, VEXAC_STRING *target)
{
    return initStream(target);
}

QVStatus qved_initstreamtocstr(VEXAC_EXEC *, void *, VEXAC_CHARSTRING *target)
{
    return initStream(target);
}

QVStatus qved_initstreamtobstr(VEXAC_EXEC *, void *, VEXAC_CHARSTRING *target)
{
    return initStream(target);
}

QVStatus qved_streamtobstr(VEXAC_EXEC *, void *, const char *chunk, QVTSLEN n, QVTSLEN *consumed,
                           VEXAC_CHARSTRING *target)
{
    *consumed = 0;
    if (target->curlen < 0 || n <= 0)
        return 0;
    growForChunk(target, target->curlen + n);
    const QVTSLEN c = std::max<QVTSLEN>(0, std::min(n, target->alloclen - target->curlen));
    moveUnits(target->s + target->curlen, chunk, c);
    target->curlen += c;
    *consumed = c;
    return 0;
}

QVStatus qved_streamtocstr(VEXAC_EXEC *gcb, void *instance, const char *chunk, QVTSLEN n,
                           QVTSLEN *consumed, NLScei cei, QVNlsStreamState *state,
                           VEXAC_CHARSTRING *target)
{
    if (!nlsNeedsTranscoding(nlsOf(instance), cei, target->cei))
        return qved_streamtobstr(gcb, instance, chunk, n, consumed, target);
    return transcodeChunk(gcb, instance, chunk, n, consumed, cei, target->cei, state, target);
}

QVStatus qved_streamtostr(VEXAC_EXEC *gcb, void *instance, const char *chunk, QVTSLEN n,
                          QVTSLEN *consumed, NLScei cei, QVNlsStreamState *state,
                          VEXAC_STRING *target)
{
    return transcodeChunk(gcb, instance, chunk, n, consumed, cei, NLS_CEI_UTF32, state, target);
}

QVStatus qved_termstreamtostr(VEXAC_EXEC *, void *, VEXAC_STRING *target)
{
    termStream(target, [target](QVTSLEN from, QVTSLEN count) {
        fillUnits<QVChar>(target->s + from, Units<VEXAC_STRING>::space, count);
    });
    return 0;
}

QVStatus qved_termstreamtocstr(VEXAC_EXEC *, void *instance, VEXAC_CHARSTRING *target)
{
    void *nls = nlsOf(instance ? instance : target->vexa);
    termStream(target, [target, nls](QVTSLEN from, QVTSLEN count) {
        qved_blankpad(nls, target->cei, target->s + from, int(count));
    });
    return 0;
}

QVStatus qved_termstreamtobstr(VEXAC_EXEC *, void *, VEXAC_CHARSTRING *target)
{
    termStream(target, [target](QVTSLEN from, QVTSLEN count) {
        fillUnits<char>(target->s + from, 0, count);
    });
    return 0;
}

} // extern "C"

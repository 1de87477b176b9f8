/*
 * convert_transcode.cpp - NCHAR text to CHAR text and back, and raw QVChar
 * or byte text into descriptors.
 *
 * Unlike the CHAR move these conversions always pass the text through a
 * transcoder (QVChar text is UTF-32, encoding 27) and never pad the target:
 * it gets exactly the transcoded length.  The NCHAR side counts QVChars;
 * the estimate and the transcoder count bytes.
 */
#include "values/convert/convert.h"
#include "values/strings/string_nls.h"
#include "values/strings/string_transcoding.h"
#include "values/strings/string_units.h"

using namespace vexa::strings;

namespace {

constexpr QVTSLEN kUnitBytes = QVTSLEN(sizeof(QVChar));

enum class Quiet { reportAnyway, whenQuietSilent };

/* The transcoder of the pair, or null after the report that `setup` asks for. */
void *setupTranscoder(VEXAC_EXEC *gcb, void *instance, NLScei from, NLScei to, Quiet setup,
                      bool *owned)
{
    bool unwound = false;
    void *tp = cachedTranscoder(gcb, instance, from, to, owned, &unwound);
    if (tp == nullptr && !unwound && (setup == Quiet::reportAnyway || !isQuiet(gcb)))
        reportCode(instance, VEXA_MSG_TRANSCODE_FAILED);
    return tp;
}

/* A temporary fixed descriptor over n units of text: no pool, instance or
 * execution block. */
template <typename Desc> Desc wrap(const Unit<Desc> *text, QVTSLEN n, NLScei cei)
{
    Desc d{};
    d.curlen = d.maxlen = d.alloclen = n;
    d.s = const_cast<Unit<Desc> *>(text);
    d.cei = cei;
    return d;
}

} // namespace

extern "C" {

VEXAC_STRING *qved_cstrtostr(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *source,
                             VEXAC_STRING *target)
{
    if (source->curlen < 0) {
        qved_nulltostr(instance, target);
        return target;
    }
    QVTSLEN estimate = 0;
    if (nlsEstimate(nlsOf(instance), source->cei, source->s, source->curlen, NLS_CEI_UTF32,
                    &estimate) != 0) {
        reportCode(instance, VEXA_MSG_TRANSCODE_FAILED); /* even when quiet */
        qved_nulltostr(instance, target);
        return target;
    }
    bool owned = false;
    void *tp = setupTranscoder(gcb, instance, source->cei, NLS_CEI_UTF32, Quiet::reportAnyway,
                               &owned);
    if (tp == nullptr) {
        qved_nulltostr(instance, target);
        return target;
    }
    const QVTSLEN room = writable(target, estimate / kUnitBytes);
    const QVTSLEN out = transcodeJudged(gcb, instance, tp, owned, source->s, source->curlen,
                                        reinterpret_cast<char *>(target->s), room * kUnitBytes);
    if (out < 0)
        qved_nulltostr(instance, target);
    else
        target->curlen = out / kUnitBytes;
    return target;
}

VEXAC_CHARSTRING *qved_strtocstr(VEXAC_EXEC *gcb, void *instance, VEXAC_STRING *source,
                                 VEXAC_CHARSTRING *target)
{
    if (source->curlen < 0) {
        qved_nulltocstr(instance, target);
        return target;
    }
    const char *bytes = reinterpret_cast<const char *>(source->s);
    const QVTSLEN len = source->curlen * kUnitBytes;
    QVTSLEN estimate = 0;
    if (nlsEstimate(nlsOf(instance), NLS_CEI_UTF32, bytes, len, target->cei, &estimate) != 0) {
        if (!isQuiet(gcb))
            reportCode(instance, VEXA_MSG_TRANSCODE_FAILED);
        qved_nulltocstr(instance, target);
        return target;
    }
    bool owned = false;
    void *tp = setupTranscoder(gcb, instance, NLS_CEI_UTF32, target->cei, Quiet::whenQuietSilent,
                               &owned);
    if (tp == nullptr) {
        qved_nulltocstr(instance, target);
        return target;
    }
    const QVTSLEN room = writable(target, estimate);
    const QVTSLEN out = transcodeJudged(gcb, instance, tp, owned, bytes, len, target->s, room);
    if (out < 0)
        qved_nulltocstr(instance, target);
    else
        target->curlen = out;
    return target;
}

void qved_qvchartostr(const QVChar *text, QVTSLEN n, VEXAC_STRING *target)
{
    if (text == target->s)
        return;
    const QVTSLEN copied = writable(target, n);
    moveUnits(target->s, text, copied);
    if (isFixed(target)) {
        fillUnits<QVChar>(target->s + copied, Units<VEXAC_STRING>::space, target->maxlen - copied);
        target->curlen = target->maxlen;
    } else {
        target->curlen = copied;
    }
}

void qved_qvchartocstr(VEXAC_EXEC *gcb, void *instance, const QVChar *text, QVTSLEN n,
                       VEXAC_CHARSTRING *target)
{
    VEXAC_STRING wrapped = wrap<VEXAC_STRING>(text, n, NLS_CEI_UTF32);
    qved_strtocstr(gcb, instance, &wrapped, target);
}

void qved_chartocstr(VEXAC_EXEC *gcb, void *instance, const char *bytes, QVTSLEN n, NLScei cei,
                     VEXAC_CHARSTRING *target)
{
    VEXAC_CHARSTRING wrapped = wrap<VEXAC_CHARSTRING>(bytes, n, cei);
    qved_cstrmov2(gcb, instance, &wrapped, target);
}

void qved_chartobstr(const char *bytes, QVTSLEN n, VEXAC_CHARSTRING *target)
{
    VEXAC_CHARSTRING wrapped = wrap<VEXAC_CHARSTRING>(bytes, n, 0);
    qved_bstrmov2(&wrapped, target);
}

} // extern "C"

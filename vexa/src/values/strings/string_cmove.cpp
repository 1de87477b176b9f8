/*
 * string_cmove.cpp - the CHAR move: copies bytes between descriptors of one
 * encoding, or transcodes them through a transcoder kept in the execution
 * block's cache, and pads a fixed target with its encoding's blank.
 */
#include <qvkernel/kernel/nls.h>
#include <qvkernel/containers/qveaa.h>

#include "host/host.h"
#include "values/strings/string_instance.h"
#include "values/strings/string_nls.h"
#include "values/strings/string_transcoding.h"
#include "values/strings/string_units.h"

using namespace vexa::strings;

namespace {

/* Transcodes source into target; the bytes written, or -1 after a failure
 * that has been reported and null-assigned. */
QVTSLEN transcodeInto(VEXAC_EXEC *gcb, void *instance, const VEXAC_CHARSTRING *source,
                      VEXAC_CHARSTRING *target)
{
    void *nls = nlsOf(instance);
    QVTSLEN estimate = 0;
    if (nlsEstimate(nls, source->cei, source->s, source->curlen, target->cei, &estimate) != 0) {
        reportCode(instance, VEXA_MSG_TRANSCODE_FAILED);
        return -1;
    }
    bool owned = false, unwound = false;
    void *tp = cachedTranscoder(gcb, instance, source->cei, target->cei, &owned, &unwound);
    if (tp == nullptr) {
        if (!unwound)
            reportCode(instance, VEXA_MSG_TRANSCODE_FAILED);
        return -1;
    }
    const QVTSLEN n = writable(target, estimate);
    return transcodeJudged(gcb, instance, tp, owned, source->s, source->curlen, target->s, n);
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

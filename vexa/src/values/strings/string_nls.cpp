/*
 * string_nls.cpp - the NLS services of the core string operations, through
 * the kernel's NLS object.  Without one an encoding is readable only as
 * itself: no transcoders and no recorded blank bytes.
 */
#include <qvkernel/kernel/nls.h>

#include "host/text/qvtext.h"
#include "values/strings/string_nls.h"

namespace vexa::strings {

namespace {

// Casts opaque handles to kernel types and forwards each request through the ops table, converting
// lengths between QVTSLEN and size_t. A transcoder comes from nlsTranscoderCreate, serves the
// conversion calls and ends in nlsTranscoderDestroy. Those conversion calls dereference it at
// once, so a null result of creation must be caught before them.
QVNls *asNls(void *nls) { return static_cast<QVNls *>(nls); }

/* Asks the transcoder to substitute what the target cannot hold. */
constexpr uint32_t kSubstitute = 4;

} // namespace

int nlsBlankByte(void *nls, NLScei cei)
{
    // Starting from null lets a call that succeeds without supplying properties count as an
    // unknown encoding too.
    const QVNlsEncProps *props = nullptr;
    if (nls == nullptr || asNls(nls)->ops->EncodingProperties(asNls(nls), cei, &props) != 0 ||
        props == nullptr)
        return -1;
    return props->blank;
}

bool nlsNeedsTranscoding(void *nls, NLScei from, NLScei to)
{
    // Two different encodings still answer true here, although nlsTranscoderCreate then has no
    // transcoder to offer.
    if (nls == nullptr)
        return from != to;
    return asNls(nls)->ops->NeedsTranscoding(asNls(nls), from, to, 0) != 0;
}

QVStatus nlsEstimate(void *nls, NLScei from, const char *src, QVTSLEN len, NLScei to,
                     QVTSLEN *estimate)
{
    *estimate = 0;
    if (nls == nullptr)
        return QV_NOTSUP;
    // The kernel writes a size_t, so a local receives it; an estimate that fails without writing
    // leaves 0.
    size_t bytes = 0;
    const QVStatus st = asNls(nls)->ops->ByteEstimate(asNls(nls), from, src, size_t(len), to, &bytes);
    *estimate = QVTSLEN(bytes);
    return st;
}

void *nlsTranscoderCreate(void *nls, NLScei from, NLScei to)
{
    if (nls == nullptr)
        return nullptr;
    QVNlsTcParms parms{};
    parms.flags = kSubstitute;
    return asNls(nls)->ops->TranscoderCreate(asNls(nls), from, to, &parms, nullptr);
}

void nlsTranscoderDestroy(void *transcoder)
{
    // Null is accepted, so the result of a failed creation can be passed here.
    auto *t = static_cast<QVNlsTranscoder *>(transcoder);
    if (t != nullptr)
        t->ops->Destroy(t);
}

QVStatus nlsTranscode(void *transcoder, const char *src, QVTSLEN len, char *dst, QVTSLEN cap,
                      QVTSLEN *outlen)
{
    auto *t = static_cast<QVNlsTranscoder *>(transcoder);
    size_t out = 0;
    const QVStatus st = t->ops->Transcode(t, src, size_t(len), dst, size_t(cap), &out);
    *outlen = QVTSLEN(out);
    // The count is stored even with a nonzero status, because cut or substituted text is still
    // usable output that judgeTranscode may accept.
    return st;
}

QVStatus nlsTranscodeStream(void *transcoder, const char *src, QVTSLEN len, char *dst, QVTSLEN cap,
                            QVTSLEN *outlen, QVNlsStreamState *state)
{
    auto *t = static_cast<QVNlsTranscoder *>(transcoder);
    size_t out = 0;
    const QVStatus st = t->ops->Stream(t, src, size_t(len), dst, size_t(cap), &out, state);
    *outlen = QVTSLEN(out);
    return st;
}

QVTSLEN stripSpaceClass(const QVChar *text, QVTSLEN len) { return qvzsStripBlanks(text, len, 1); }

} // namespace vexa::strings

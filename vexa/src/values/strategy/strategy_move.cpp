/*
 * strategy_move.cpp - the transcoding move into a character strategy
 * string and the members that feed it: text, QVChar text, CHAR and NCHAR
 * descriptors, and other strategy strings.
 *
 * The move never cuts a character in two and never writes past the
 * target: a text with more characters than the target holds is cut at a
 * character boundary first, a same-encoding copy that must be shortened
 * keeps whole characters, and the pipeline writes whole characters only.
 */
#include <algorithm>
#include <cstring>

#include "values/strategy/strategy_internal.h"

using namespace vexa::strategy;

namespace {

constexpr QVChar kBlank32 = 0x20;

/* Bytes per character for the capacity of a target: a variable-width
 * encoding counts its widest character. */
QVTSLEN charWidth(const QVNlsEncProps *p)
{
    const QVTSLEN w = p->width ? p->width : QVTSLEN(p->maxbytes);
    return w > 0 ? w : 1;
}

bool blank32(const char *text, QVTSLEN bytes)
{
    for (QVTSLEN i = 0; i + 4 <= bytes; i += 4)
        if (memcmp(text + i, &kBlank32, 4) != 0)
            return false;
    return true;
}

/* Whether the bytes dropped from a text are all blanks of its encoding. */
bool droppedBlank(NLScei cei, const YALDStrEncoding *e, const char *text, QVTSLEN bytes)
{
    if (cei == QVNLS_CEI_UTF32)
        return blank32(text, bytes);
    return e->sm->ops->IsBlank(e->sm, text, size_t(bytes), 0) != 0;
}

/* Bytes of every character of a fixed-width encoding, 0 for a variable one. */
QVTSLEN fixedWidth(NLScei cei, const YALDStrEncoding *e)
{
    return e->props->width ? e->props->width : cei == QVNLS_CEI_UTF32 ? 4 : 0;
}

/* Bytes of the first n characters of a text. */
QVTSLEN charBytes(NLScei cei, const YALDStrEncoding *e, const char *text, QVTSLEN bytes, QVTSLEN n)
{
    const QVTSLEN w = fixedWidth(cei, e);
    if (w != 0)
        return std::min(bytes, n * w);
    return QVTSLEN(e->sm->ops->CharBytes(e->sm, text, size_t(bytes), size_t(n)));
}

/* The longest prefix of whole characters within limit bytes. */
QVTSLEN wholeWithin(NLScei cei, const YALDStrEncoding *e, const char *text, QVTSLEN bytes,
                    QVTSLEN limit)
{
    if (bytes <= limit)
        return bytes;
    const QVTSLEN w = fixedWidth(cei, e);
    if (w != 0)
        return limit - limit % w;
    QVTSLEN lo = 0, hi = limit; /* characters: at most one per byte */
    while (lo < hi) {
        const QVTSLEN mid = lo + (hi - lo + 1) / 2;
        if (charBytes(cei, e, text, bytes, mid) <= limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    return charBytes(cei, e, text, bytes, lo);
}

/* The source encoding's cache entry, looked up only when a cut needs it. */
struct Source {
    YALDStringContext *ctx;
    NLScei cei;
    const char *text;
    const YALDStrEncoding *entry = nullptr;

    QVStatus encoding(const YALDStrEncoding **e)
    {
        QVStatus st = entry ? 0 : encodingOf(ctx, cei, &entry);
        *e = entry;
        return st;
    }
};

/* A varying target warns (0x817ff1a6) when the bytes cut away are not blank. */
QVStatus testCut(Source &src, const YALDString *target, QVTSLEN from, QVTSLEN to)
{
    if (to <= from || !isVarying(target))
        return 0;
    const YALDStrEncoding *e = nullptr;
    QVStatus st = src.encoding(&e);
    if (st != 0 || droppedBlank(src.cei, e, src.text + from, to - from))
        return st;
    return judge(src.ctx, QVNLS_TRUNCATED, nullptr);
}

/* Whole characters of the text within limit bytes. */
QVStatus fitWhole(Source &src, QVTSLEN len, QVTSLEN limit, QVTSLEN *n)
{
    *n = len;
    if (len <= limit)
        return 0;
    const YALDStrEncoding *e = nullptr;
    const QVStatus st = src.encoding(&e);
    if (st == 0)
        *n = wholeWithin(src.cei, e, src.text, len, std::max<QVTSLEN>(limit, 0));
    return st;
}

QVStatus copyInto(Source &src, QVTSLEN len, YALDString *target)
{
    QVStatus st = _YALDStrGrow(target, len);
    QVTSLEN n = len;
    if (st == 0)
        st = fitWhole(src, len, target->c.maxlen, &n);
    if (st == 0)
        st = testCut(src, target, n, len);
    if (st == 0)
        st = fitWhole(src, n, room(target), &n);
    if (st != 0)
        return st;
    if (n > 0)
        memmove(target->c.s, src.text, size_t(n));
    target->c.curlen = n;
    return 0;
}

QVStatus transcodeInto(Source &src, QVTSLEN len, YALDString *target)
{
    YALDStringContext *ctx = src.ctx;
    size_t estimate = 0;
    QVStatus st = judge(ctx,
                        ctx->nls->ops->ByteEstimate(ctx->nls, src.cei, src.text, size_t(len),
                                                    target->c.cei, &estimate),
                        "qvnlsByteEstimate");
    if (st == 0)
        st = _YALDStrGrow(target, QVTSLEN(estimate));
    void *pipeline = nullptr;
    if (st == 0)
        st = _YALDStrGetPipeline(ctx, src.cei, target->c.cei, &pipeline);
    if (st != 0 || pipeline == nullptr)
        return st != 0 ? st : YALDSTR_NO_PIPELINE;
    auto *tp = static_cast<QVNlsTranscoder *>(pipeline);
    size_t produced = 0;
    const QVTSLEN cap = std::max<QVTSLEN>(room(target), 0);
    st = tp->ops->Transcode(tp, src.text, size_t(len), target->c.s, size_t(cap), &produced);
    target->c.curlen = std::min(QVTSLEN(produced), cap);
    return judge(ctx, st, "qvnlsTranscodeByTP");
}

QVStatus moveText(const char *text, QVTSLEN bytes, NLScei cei, QVTSLEN hint, YALDString *target)
{
    YALDStringContext *ctx = contextOf(target);
    if (ctx == nullptr)
        return QV_NOTSUP;
    const YALDStrEncoding *te = nullptr;
    QVStatus st = encodingOf(ctx, target->c.cei, &te);
    if (st != 0)
        return st;
    /* Bytes that need no transcoding are text of the target's encoding too:
     * its entry measures them (binary bytes included). */
    const bool transcode = ctx->nls->ops->NeedsTranscoding(ctx->nls, cei, target->c.cei, 0) != 0;
    Source src{ctx, cei, text, transcode ? nullptr : te};
    const QVTSLEN capacity = target->c.maxlen / charWidth(te->props);
    QVTSLEN len = bytes;
    if (capacity < hint && target->c.cei != QVNLS_CEI_UTF32 && te->props->width != 1) {
        const YALDStrEncoding *se = nullptr;
        st = src.encoding(&se);
        if (st == 0) {
            len = charBytes(cei, se, text, bytes, capacity);
            st = testCut(src, target, len, bytes);
        }
        if (st != 0)
            return st;
    }
    st = transcode ? transcodeInto(src, len, target) : copyInto(src, len, target);
    if (st == 0 && !isVarying(target))
        st = padFixed(target);
    return st;
}

/* The source's text without the trailing blanks of a fixed character
 * value; binary bytes have no blanks. */
QVStatus sourceText(const YALDString *source, QVTSLEN *len)
{
    *len = source->c.curlen;
    if (isVarying(source) || *len <= 0 || source->c.cei == QVNLS_CEI_BINARY)
        return 0;
    if (source->c.cei == QVNLS_CEI_UTF32) {
        QVTSLEN n = *len / 4;
        while (n > 0 && memcmp(source->c.s + 4 * (n - 1), &kBlank32, 4) == 0)
            n--;
        *len = 4 * n;
        return 0;
    }
    const YALDStrEncoding *e = nullptr;
    const QVStatus st = encodingOf(contextOf(source), source->c.cei, &e);
    if (st == 0)
        *len = QVTSLEN(e->sm->ops->TrimmedLength(e->sm, source->c.s, size_t(*len), 0));
    return st;
}

QVStatus sameEncodingCopy(const YALDString *source, YALDString *target)
{
    if (source->c.curlen < 0)
        return nullChar(target);
    clearCache(target);
    QVStatus st = _YALDStrGrow(target, source->c.curlen);
    if (st != 0)
        return st;
    const QVTSLEN n = std::min(source->c.curlen, room(target));
    if (n > 0)
        memmove(target->c.s, source->c.s, size_t(n));
    target->c.curlen = n;
    if (!isVarying(target) && (st = padFixed(target)) != 0)
        return st;
    /* The character count still holds when padding added nothing. */
    if (target->c.curlen == source->c.curlen) {
        target->c.flags |= source->c.flags & (YALDSTR_CHARCOUNT | YALDSTR_CHARCOUNT2);
        target->maxCharLength = source->maxCharLength;
    }
    return 0;
}

QVStatus failed(YALDString *target, QVStatus st)
{
    if (st != 0)
        nullChar(target);
    return st;
}

} // namespace

extern "C" {

QVStatus _YALDCharToCStrWithHint(const char *text, QVTSLEN bytes, NLScei cei, QVTSLEN hint,
                                 YALDString *target)
{
    if (text != nullptr && text == target->c.s)
        return 0;
    if (bytes < 0)
        return nullChar(target);
    clearCache(target);
    return failed(target, moveText(text, bytes, cei, hint, target));
}

QVStatus _YALDCharToCStr(const char *text, QVTSLEN bytes, NLScei cei, YALDString *target)
{
    return _YALDCharToCStrWithHint(text, bytes, cei, bytes, target);
}

QVStatus _YALDQVCharToCStr(const QVChar *text, QVTSLEN chars, YALDString *target)
{
    return _YALDCharToCStrWithHint(reinterpret_cast<const char *>(text), chars < 0 ? chars : 4 * chars,
                                   QVNLS_CEI_UTF32, chars, target);
}

QVStatus _YALDVEXACStrToCStr(const VEXAC_CHARSTRING *source, YALDString *target)
{
    return _YALDCharToCStrWithHint(source->s, source->curlen, source->cei, source->curlen, target);
}

QVStatus _YALDVEXAStrToCStr(const VEXAC_STRING *source, YALDString *target)
{
    const QVTSLEN n = source->curlen;
    return _YALDCharToCStrWithHint(reinterpret_cast<const char *>(source->s), n < 0 ? n : 4 * n,
                                   QVNLS_CEI_UTF32, n, target);
}

QVStatus _YALDCStrMove(const YALDString *source, YALDString *target)
{
    if (source->c.cei == target->c.cei && target->c.maxlen >= source->c.maxlen) {
        if (source->c.s != nullptr && source->c.s == target->c.s)
            return 0;
        return failed(target, sameEncodingCopy(source, target));
    }
    if (source->c.curlen < 0)
        return nullChar(target);
    QVTSLEN len = 0;
    const QVStatus st = sourceText(source, &len);
    if (st != 0)
        return failed(target, st);
    const QVTSLEN count = (source->c.flags & YALDSTR_CHARCOUNT) ? source->maxCharLength : len;
    return _YALDCharToCStrWithHint(source->c.s, len, source->c.cei,
                                   std::min(source->c.curlen, count), target);
}

QVStatus _YALDCStrCopy(const YALDString *source, YALDString *target)
{
    return _YALDCStrMove(source, target);
}

} // extern "C"

/*
 * strategy_numbers.cpp - doubles into character strategy strings through
 * the context's "en_US" locale, and reads out of them: the cached UTF-32
 * copy of the text, doubles parsed from it, NCHAR and CHAR targets.
 */
#include <cmath>
#include <cstring>

#include "values/convert/convert.h"
#include "values/strategy/strategy_internal.h"
#include "values/strings/string_instance.h"
#include "values/strings/string_nls.h"

using namespace vexa::strategy;
using vexa::strings::ansiMode;

namespace {

constexpr int32_t kFormatWidth = 32;
constexpr int32_t kFormatDecimals = 0; /* the shortest text that reads back the same */
constexpr QVFlags kFormatFlags = 0x40800;
// Counted in characters, not bytes: the array and the limit given to the formatter both use this
// unit.
constexpr size_t kFormatRoom = 100;

/* The indicator of a double that cannot be read. */
int8_t absent(const YALDString *s) { return ansiMode(s->c.vexa) ? QVTS_NULL_DATA : QVTS_MISSING; }

} // namespace

extern "C" {

// Builds the text in UTF-32 in a local array, either a single missing-value letter or the
// formatted number, and leaves transcoding, cutting and padding to the hinted move.
QVStatus _YALDFloatToCStr(double value, int8_t indicator, YALDString *target)
{
    QVChar text[kFormatRoom];
    // The missing-value branches write exactly one character and rely on this start value; the
    // formatter replaces it with its own count.
    size_t n = 1;
    // A negative indicator means that the double is not looked at. Only the underscore-to-Z range
    // has a letter to show, and only outside ANSI mode; the rest becomes null.
    if (indicator < 0) {
        const bool letter = indicator >= QVTS_MISSING_UNDERSCORE && indicator <= QVTS_MISSING_Z;
        if (ansiMode(target->c.vexa) || !letter)
            return nullChar(target);
        // The offset turns the negative indicator into a table index: -80 would read entry 9.
        text[0] = MissLetter[indicator + 89];
    } else if (std::isnan(value)) {
        // Here the indicator claims a value but the double is a NaN, so the kind of missing value
        // is taken from the NaN itself.
        text[0] = MissLetter[qved_dblmiss2ind(value) + 89];
    } else {
        YALDStringContext *ctx = contextOf(target);
        if (ctx == nullptr) {
            nullChar(target);
            return QV_NOTSUP;
        }
        const QVStatus st = judge(ctx,
                                  ctx->locale->ops->DoubleFormat(ctx->locale, value, kFormatWidth,
                                                                 kFormatDecimals, kFormatFlags, text,
                                                                 kFormatRoom, &n),
                                  "qvnlsLocaleDoubleFormat");
        if (st != 0) {
            nullChar(target);
            return st;
        }
    }
    // The length is in bytes and the hint in characters: the text 1.5 is passed as 12 bytes with a
    // hint of 3.
    return _YALDCharToCStrWithHint(reinterpret_cast<const char *>(text), QVTSLEN(4 * n),
                                   QVNLS_CEI_UTF32, QVTSLEN(n), target);
}

// Fills qvs with the whole text in UTF-32 and maxCharLength with its character count. The cache
// bits are set only at the end, so a failure on the way leaves the string marked as not cached.
QVStatus _YALDStrCacheQVString(YALDString *s)
{
    // A null is cached as well, with a count of -1 and no buffer.
    if (s->c.curlen < 0) {
        s->maxCharLength = -1;
        s->c.flags |= YALDSTR_CACHE_BITS;
        return 0;
    }
    clearCache(s);
    YALDStringContext *ctx = contextOf(s);
    if (ctx == nullptr)
        return QV_NOTSUP;
    size_t estimate = 0;
    QVStatus st = judge(ctx,
                        ctx->nls->ops->ByteEstimate(ctx->nls, s->c.cei, s->c.s, size_t(s->c.curlen),
                                                    QVNLS_CEI_UTF32, &estimate),
                        "qvnlsByteEstimate");
    if (st != 0)
        return st;
    /* The copy always takes the whole text: a shorter one would read as a
     * different number. */
    if (QVTSLEN(estimate) > s->qvalloclen) {
        // The buffer is kept between calls and grows only when the estimate exceeds it. Without a
        // pool it cannot grow, and that is treated as out of memory instead of shortening the
        // copy.
        QVPool *pool = static_cast<QVPool *>(s->c.pool);
        void *grown = pool ? pool->ops->Realloc(pool, s->qvs, estimate, 0) : nullptr;
        if (grown == nullptr)
            return outOfMemory(instanceOf(s), s->c.gcb);
        s->qvs = static_cast<QVChar *>(grown);
        // This size is in bytes, as the estimate is, while maxCharLength counts characters.
        s->qvalloclen = QVTSLEN(estimate);
    }
    size_t produced = 0;
    // The text is in the right encoding already, so no pipeline is needed. Only whole characters
    // are taken: 10 bytes give 8 copied bytes and a count of 2.
    if (s->c.cei == QVNLS_CEI_UTF32) {
        produced = size_t(std::min(s->c.curlen - s->c.curlen % 4, s->qvalloclen));
        if (produced > 0)
            memcpy(s->qvs, s->c.s, produced);
    } else {
        void *pipeline = nullptr;
        st = _YALDStrGetPipeline(ctx, s->c.cei, QVNLS_CEI_UTF32, &pipeline);
        if (st != 0 || pipeline == nullptr)
            return st != 0 ? st : YALDSTR_NO_PIPELINE;
        auto *tp = static_cast<QVNlsTranscoder *>(pipeline);
        st = judge(ctx,
                   tp->ops->Transcode(tp, s->c.s, size_t(s->c.curlen), s->qvs, size_t(s->qvalloclen),
                                      &produced),
                   "qvnlsTranscodeByTP");
        if (st != 0)
            return st;
    }
    s->maxCharLength = QVTSLEN(produced / 4);
    s->c.flags |= YALDSTR_CACHE_BITS;
    return 0;
}

// Parses the cached UTF-32 copy, filling it first if needed. The indicator is set on each path,
// and the double must be read only if the indicator says there is one.
QVStatus _YALDCStrToFloat(const YALDString *source, double *value, int8_t *indicator)
{
    auto *s = const_cast<YALDString *>(source); /* the cached copy is not the value */
    if (s->c.curlen < 0) {
        *indicator = absent(s);
        return 0;
    }
    // A cached copy is used without comparing it with the text, so code that changes the text must
    // clear the cache bits.
    QVStatus st = (s->c.flags & YALDSTR_QVCACHED) ? 0 : _YALDStrCacheQVString(s);
    if (st != 0) {
        *indicator = absent(s);
        return st;
    }
    YALDStringContext *ctx = contextOf(s);
    const QVTSLEN n = vexa::strings::stripSpaceClass(s->qvs, s->maxCharLength);
    // A negative length is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    st = ctx->locale->ops->BufferToDouble(ctx->locale, s->qvs, size_t(std::max<QVTSLEN>(n, 0)), value);
    /* Text that is no number reads as the missing value, as it does from
     * CHAR and NCHAR text; only a failing service stops the work. */
    if (st == QVNLS_NOTNUMBER) {
        *indicator = absent(s);
        return 0;
    }
    st = judge(ctx, st, "qvnlsLocaleBufferToDouble");
    if (st != 0) {
        *indicator = absent(s);
        return st;
    }
    // The parse can succeed and still yield a NaN; it is then reported as null in ANSI mode and as
    // its own kind of missing value otherwise.
    if (!std::isnan(*value))
        *indicator = QVTS_IND_DOUBLE;
    else
        *indicator = ansiMode(s->c.vexa) ? QVTS_NULL_DATA : qved_dblmiss2ind(*value);
    return 0;
}

QVStatus _YALDCStrToVEXAStr(const YALDString *source, VEXAC_STRING *target)
{
    auto *s = const_cast<YALDString *>(source);
    // Source and target sharing one buffer means that there is nothing to convert. The pointers
    // have different character types, hence the casts.
    if (s->c.s != nullptr && static_cast<const void *>(s->c.s) == static_cast<const void *>(target->s))
        return 0;
    if (s->c.curlen < 0) {
        qved_nulltostr(s->c.vexa, target);
        return 0;
    }
    const QVStatus st = (s->c.flags & YALDSTR_QVCACHED) ? 0 : _YALDStrCacheQVString(s);
    if (st != 0) {
        // The target is set to null on failure, so it does not keep its previous text.
        qved_nulltostr(s->c.vexa, target);
        return st;
    }
    qved_qvchartostr(s->qvs, s->maxCharLength, target);
    return 0;
}

// Needs no UTF-32 copy: the raw bytes go to the conversion together with their encoding id, so the
// source and its cache stay unchanged.
QVStatus _YALDCStrToVEXACStr(const YALDString *source, VEXAC_CHARSTRING *target)
{
    if (source->c.s != nullptr && source->c.s == target->s)
        return 0;
    if (source->c.curlen < 0) {
        qved_nulltocstr(source->c.vexa, target);
        return 0;
    }
    qved_chartocstr(source->c.gcb, source->c.vexa, source->c.s, source->c.curlen, source->c.cei,
                    target);
    return 0;
}

} // extern "C"

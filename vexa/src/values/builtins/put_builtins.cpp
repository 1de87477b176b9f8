/*
 * put_builtins.cpp - PUT(value, format): a number, a date, time or
 * timestamp, NCHAR text or binary bytes formatted by the instance's format
 * object into a text (NCHAR) or binary target.
 *
 * The format object writes QVChar text; into a binary target that text
 * goes as UTF-8 bytes.  The bytes of a binary value reach the format
 * object one QVChar per byte.
 */
#include <type_traits>

#include <qvkernel/runtime/qvefmt.h>

#include "core/format_ref.h"
#include "core/vexa_int.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/datetime_builtins.h"
#include "values/builtins/put_builtins.h"
#include "values/builtins/put_format.h"

using namespace vexa::builtins;

namespace {

enum class Kind { Number, Integer, Text, Bytes };

/* What the format operation needs besides the parameter area. */
struct FormatCall {
    QVEFMT *object;
    const QVEFMTInfo *info;
    Kind kind;
    bool binaryTarget;
    QVPool *pool;
};

void *scratch(QVPool *pool, size_t bytes)
{
    return pool != nullptr && bytes > 0 ? pool->ops->Alloc(pool, bytes, 0) : nullptr;
}

void release(QVPool *pool, void *block)
{
    if (block != nullptr)
        pool->ops->Free(pool, block);
}

/* UTF-8 of QVChar text into at most cap bytes, never half a character. */
int32_t toUtf8(const QVChar *text, size_t n, char *out, int32_t cap)
{
    int32_t used = 0;
    for (size_t i = 0; i < n; i++) {
        char b[4];
        int k = 0;
        QVChar c = text[i] > 0x10ffff ? 0xfffd : text[i];
        if (c < 0x80) {
            b[k++] = char(c);
        } else if (c < 0x800) {
            b[k++] = char(0xc0 | (c >> 6));
            b[k++] = char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            b[k++] = char(0xe0 | (c >> 12));
            b[k++] = char(0x80 | ((c >> 6) & 0x3f));
            b[k++] = char(0x80 | (c & 0x3f));
        } else {
            b[k++] = char(0xf0 | (c >> 18));
            b[k++] = char(0x80 | ((c >> 12) & 0x3f));
            b[k++] = char(0x80 | ((c >> 6) & 0x3f));
            b[k++] = char(0x80 | (c & 0x3f));
        }
        if (used + k > cap)
            break;
        std::memcpy(out + used, b, size_t(k));
        used += k;
    }
    return used;
}

/* The format operation over the instance's format object. */
QVStatus formatOperation(void *self, PutArea *a)
{
    auto *call = static_cast<FormatCall *>(self);
    if (call->object == nullptr || call->info == nullptr)
        return QV_INVALID;
    const QVChar *text = static_cast<const QVChar *>(a->value);
    QVChar *units = nullptr;
    if (call->kind == Kind::Bytes && a->valueLen > 0) {
        units = static_cast<QVChar *>(scratch(call->pool, size_t(a->valueLen) * sizeof(QVChar)));
        if (units == nullptr)
            return QV_NOMEM;
        const auto *bytes = static_cast<const unsigned char *>(a->value);
        for (int64_t i = 0; i < a->valueLen; i++)
            units[i] = bytes[i];
        text = units;
    }
    QVChar *out = static_cast<QVChar *>(a->out);
    QVChar *rendered = nullptr;
    if (call->binaryTarget && a->outCap > 0) {
        rendered = static_cast<QVChar *>(scratch(call->pool, size_t(a->outCap) * sizeof(QVChar)));
        if (rendered == nullptr) {
            release(call->pool, units);
            return QV_NOMEM;
        }
        out = rendered;
    }
    size_t len = 0;
    QVStatus st = 0;
    if (a->outCap > 0) {
        QVEFMT *f = call->object;
        if (call->kind == Kind::Number)
            st = f->ops->RenderNumber(f, call->info, a->width, a->decimals, *static_cast<const double *>(a->value),
                                      out, size_t(a->outCap), &len);
        else if (call->kind == Kind::Integer)
            st = f->ops->RenderInteger(f, call->info, a->width, a->decimals,
                                       *static_cast<const int64_t *>(a->value), out, size_t(a->outCap), &len);
        else
            st = f->ops->RenderText(f, call->info, a->width, text, a->valueLen, out, size_t(a->outCap), &len);
    }
    len = std::min<size_t>(len, size_t(std::max(a->outCap, 0)));
    a->outLen = call->binaryTarget && st == 0 ? toUtf8(out, len, static_cast<char *>(a->out), a->outCap)
                                              : int32_t(len);
    release(call->pool, rendered);
    release(call->pool, units);
    return st;
}

/* Formats the value with the bound format through the format object of
 * the target's instance. */
template <typename Desc>
Desc *put(Desc *target, const void *value, int64_t len, VEXAC_FORMAT *fmt, Kind kind, bool deriveWidth)
{
    if (fmt == nullptr) {
        target->curlen = -1;
        return target;
    }
    auto *inst = static_cast<VEXA_INT *>(target->vexa);
    constexpr bool binaryTarget = std::is_same_v<Desc, VEXAC_CHARSTRING>;
    FormatCall call{inst != nullptr ? inst->formatObject : nullptr, fmt->fh, kind, binaryTarget,
                    inst != nullptr ? inst->pool : nullptr};
    const PutFormat f{&fmt->w, fmt->d, &fmt->flags, fmt->fh != nullptr ? fmt->fh->name : nullptr,
                      fmt->fh != nullptr ? fmt->fh->maxWidth : 0, formatOperation, &call};
    if constexpr (binaryTarget)
        return putBinary(target, value, len, f, deriveWidth);
    else
        return putText(target, value, len, f, deriveWidth);
}

template <typename Desc> Desc *putNumber(Desc *target, double value, VEXAC_FORMAT *fmt)
{
    return put(target, &value, int64_t(sizeof value), fmt, Kind::Number, false);
}

/* A present BIGINT goes whole; an absent one as the missing double of its
 * indicator. */
template <typename Desc> Desc *putInteger(Desc *target, int64_t value, int ind, VEXAC_FORMAT *fmt)
{
    if (ind < 0)
        return putNumber(target, qved_ind2dblmiss(int8_t(ind)), fmt);
    return put(target, &value, int64_t(sizeof value), fmt, Kind::Integer, false);
}

/* NCHAR text: a null or empty value is one blank for a text target and
 * nothing for a binary one. */
template <typename Desc> Desc *putNchar(Desc *target, VEXAC_STRING *value, VEXAC_FORMAT *fmt)
{
    static constexpr QVChar blank = QVTEXT_BLANK;
    const bool none = value == nullptr || value->curlen <= 0 || value->s == nullptr;
    if (none && std::is_same_v<Desc, VEXAC_STRING>)
        return put(target, &blank, 1, fmt, Kind::Text, true);
    return put(target, none ? nullptr : value->s, none ? 0 : value->curlen, fmt, Kind::Text, true);
}

template <typename Desc> Desc *putBytes(Desc *target, VEXAC_CHARSTRING *value, VEXAC_FORMAT *fmt)
{
    const bool none = value == nullptr || value->curlen <= 0 || value->s == nullptr;
    return put(target, none ? nullptr : value->s, none ? 0 : value->curlen, fmt, Kind::Bytes, true);
}

} // namespace

/* A date, time or timestamp is formatted as its number, into a text target
 * (name) or a binary one (name + b). */
#define VEXA_PUT_RECORD_ENTRIES(name, Rec, toNumber)                                          \
    VEXAC_STRING *name(VEXAC_STRING *target, Rec *value, int8_t ind, VEXAC_FORMAT *fmt)        \
    {                                                                                         \
        return putNumber(target, toNumber(value, ind), fmt);                                  \
    }                                                                                         \
    VEXAC_CHARSTRING *name##b(VEXAC_CHARSTRING *target, Rec *value, int8_t ind,               \
                              VEXAC_FORMAT *fmt)                                              \
    {                                                                                         \
        return putNumber(target, toNumber(value, ind), fmt);                                  \
    }

extern "C" {

VEXA_PUT_RECORD_ENTRIES(qvputdt, QVTS_DATE_STRUCT, qved_date_to_orv_date)
VEXA_PUT_RECORD_ENTRIES(qvputtm, QVTS_TIMESTAMP_STRUCT, qved_time_to_orv_time)
VEXA_PUT_RECORD_ENTRIES(qvputts, QVTS_TIMESTAMP_STRUCT, qved_timestamp_to_orv_dt)

VEXAC_STRING *qvputd(VEXAC_STRING *target, double value, VEXAC_FORMAT *fmt)
{
    return putNumber(target, value, fmt);
}

VEXAC_STRING *qvputbi(VEXAC_STRING *target, int64_t value, int ind, VEXAC_FORMAT *fmt)
{
    return putInteger(target, value, ind, fmt);
}

VEXAC_CHARSTRING *qvputbib(VEXAC_CHARSTRING *target, int64_t value, int ind, VEXAC_FORMAT *fmt)
{
    return putInteger(target, value, ind, fmt);
}

VEXAC_STRING *qvputs(VEXAC_STRING *target, VEXAC_STRING *value, VEXAC_FORMAT *fmt)
{
    return putNchar(target, value, fmt);
}

VEXAC_STRING *qvputb(VEXAC_STRING *target, VEXAC_CHARSTRING *value, VEXAC_FORMAT *fmt)
{
    return putBytes(target, value, fmt);
}

VEXAC_CHARSTRING *qvputdb(VEXAC_CHARSTRING *target, double value, VEXAC_FORMAT *fmt)
{
    return putNumber(target, value, fmt);
}

VEXAC_CHARSTRING *qvputsb(VEXAC_CHARSTRING *target, VEXAC_STRING *value, VEXAC_FORMAT *fmt)
{
    return putNchar(target, value, fmt);
}

VEXAC_CHARSTRING *qvputbb(VEXAC_CHARSTRING *target, VEXAC_CHARSTRING *value, VEXAC_FORMAT *fmt)
{
    return putBytes(target, value, fmt);
}

} // extern "C"

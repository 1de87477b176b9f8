/*
 * string_builders.cpp - chained appends, quote-doubling appends, replace
 * and create over QVString objects.
 */
#include "host/strings/string_builders.h"

#include "core/vexa_int.h"
#include "host/text/qvtext.h"

#include <cstdarg>

namespace {

// A copy holds its own text and no more: the strings grow by doubling
// when appended to, and a compile makes one copy for each of thousands of
// option words and names.
constexpr int32_t kCreateHint = 0;
constexpr QVChar kDoubleQuote = 0x22;
constexpr QVChar kSingleQuote = 0x27;

// A null text keeps its negative length, so callers have to test the pointer as well as the
// length.
int measured(const QVChar *text, int len)
{
    return text && len < 0 ? int(zwStrTLen(text)) : len;
}

// Turns a failed append or replace into a null result, which the later builders of a chain pass on
// untouched.
QVString *failed(QVString *s)
{
    s->ops->Destroy(s);
    return nullptr;
}

QVString *quoteDoubled(QVString *s, const QVChar *text, int len, QVChar quote)
{
    len = measured(text, len);
    if (!s || !text || len == 0)
        return s;
    // Text without the quote goes over in one append, while the loop below costs at least one
    // append per character. For a"b it makes four: a, the extra quote, the quote itself and b.
    if (qvzspos(text, len, quote) < 0)
        return qved_qvstrcatTextL(s, text, len);
    for (int i = 0; i < len; i++) {
        if (text[i] == quote && s->ops->Append(s, &quote, 1, QV_CEI_UTF32) != QV_OK)
            return failed(s);
        if (s->ops->Append(s, &text[i], 1, QV_CEI_UTF32) != QV_OK)
            return failed(s);
    }
    return s;
}

} // namespace

extern "C" {

QVString *qved_qvceicatTextL(QVString *s, int32_t cei, const void *text, int len)
{
    // The terminating zero is looked for in QVChar units whatever cei says, so text in another
    // encoding needs its length passed.
    if (text && len < 0)
        len = measured(static_cast<const QVChar *>(text), len);
    if (!s || !text || len == 0)
        return s;
    return s->ops->Append(s, text, len, cei) == QV_OK ? s : failed(s);
}

QVString *qved_qvstrcatTextL(QVString *s, const QVChar *text, int len)
{
    return qved_qvceicatTextL(s, QV_CEI_UTF32, text, len);
}

QVString *qved_qvstrcatText(QVString *s, const QVChar *text)
{
    return qved_qvstrcatTextL(s, text, -1);
}

QVString *qved_qvstrcatTextLVA(QVString *s, ...)
{
    va_list ap;
    va_start(ap, s);
    // The text is read before its length, so the closing null needs no length after it. Lengths
    // are read as int, so a caller holding a wider integer has to cast it.
    for (const QVChar *text; (text = va_arg(ap, const QVChar *)) != nullptr;) {
        int len = va_arg(ap, int);
        s = qved_qvstrcatTextL(s, text, len);
        // After a failure the remaining arguments stay unread, but va_end still runs.
        if (!s)
            break;
    }
    va_end(ap);
    return s;
}

QVString *qved_qvstrcat(QVString *s, const QVString *t)
{
    if (!t)
        return s;
    return qved_qvstrcatTextL(s, t->text, int(t->length));
}

QVString *qved_qvstrcatVA(QVString *s, ...)
{
    va_list ap;
    va_start(ap, s);
    // A null string ends the list here, whereas qved_qvstrcat skips one: an optional string in the
    // middle would cut off those after it.
    for (const QVString *t; (t = va_arg(ap, const QVString *)) != nullptr;) {
        s = qved_qvstrcat(s, t);
        if (!s)
            break;
    }
    va_end(ap);
    return s;
}

QVString *qved_qvstrqqcatTextL(QVString *s, const QVChar *text, int len)
{
    return quoteDoubled(s, text, len, kDoubleQuote);
}

QVString *qved_qvstrqqcatText(QVString *s, const QVChar *text)
{
    return quoteDoubled(s, text, -1, kDoubleQuote);
}

QVString *qved_qvstrqqcat(QVString *s, const QVString *t)
{
    return t ? quoteDoubled(s, t->text, int(t->length), kDoubleQuote) : s;
}

QVString *qved_qvstrqcatTextL(QVString *s, const QVChar *text, int len)
{
    return quoteDoubled(s, text, len, kSingleQuote);
}

QVString *qved_qvstrqcatText(QVString *s, const QVChar *text)
{
    return quoteDoubled(s, text, -1, kSingleQuote);
}

QVString *qved_qvstrqcat(QVString *s, const QVString *t)
{
    return t ? quoteDoubled(s, t->text, int(t->length), kSingleQuote) : s;
}

QVString *qved_qvstrcpyTextL(QVString *s, const QVChar *text, int len)
{
    // Measuring comes before the zero test, so a text that starts with its terminator also leaves
    // s unchanged.
    len = measured(text, len);
    if (!s || !text || len == 0)
        return s;
    return s->ops->Replace(s, text, len, QV_CEI_UTF32) == QV_OK ? s : failed(s);
}

QVString *qved_qvstrcpyText(QVString *s, const QVChar *text)
{
    return qved_qvstrcpyTextL(s, text, -1);
}

QVString *qved_qvstrcpy(QVString *s, const QVString *t)
{
    return t ? qved_qvstrcpyTextL(s, t->text, int(t->length)) : s;
}

QVString *qved_qvstrdupTextL(VEXA_INT *vexa, QVPool *pool, const QVChar *text, int len)
{
    len = measured(text, len);
    // A length still negative after measuring belongs to a null text. Either condition gives
    // length 0, so the factory is asked for an empty string.
    if (!text || len < 0)
        len = 0;
    QVStringFactory *f = vexa->qvstring;
    if (!f)
        return nullptr; /* no string extension: the caller reports as for a failed factory */
    return f->ops->Create(f, pool, text, len, kCreateHint);
}

QVString *qved_qvstrdupText(VEXA_INT *vexa, QVPool *pool, const QVChar *text)
{
    return qved_qvstrdupTextL(vexa, pool, text, -1);
}

// Unlike the appends that take a QVString, this reads t without a test, so t must not be null.
QVString *qved_qvstrdup(VEXA_INT *vexa, QVPool *pool, const QVString *t)
{
    return qved_qvstrdupTextL(vexa, pool, t->text, int(t->length));
}

QVString *qved_qvstrNew(VEXA_INT *vexa, QVPool *pool)
{
    return qved_qvstrdupTextL(vexa, pool, nullptr, 0);
}

} // extern "C"

/*
 * put_line.cpp - qved_put: walks the items' directive texts, converts each
 * value to NCHAR text with the value runtime's conversions, appends it to
 * the line, and hands the line to its target or to the output path.
 */
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>

#include "values/convert/convert.h"
#include "values/decimal/decimal_runtime.h"
#include "values/put/put_output.h"
#include "values/put/put_statement.h"
#include "values/strategy/strategy_string.h"

namespace {

/* The line, the scratch string each value is converted into, and whether a
 * strategy string could not be converted. */
struct PutLine {
    VEXA_INT *vexa;
    VEXAC_EXEC *gcb;
    VEXAC_STRING line;
    VEXAC_STRING value;
    bool stringFailed;
};

/* A fixed descriptor over text that the caller owns, for reading only. */
VEXAC_STRING viewOf(const QVChar *text, QVTSLEN n)
{
    VEXAC_STRING s{};
    s.curlen = text != nullptr && n > 0 ? n : 0;
    s.maxlen = s.alloclen = s.curlen;
    s.s = const_cast<QVChar *>(text);
    s.cei = NLS_CEI_UTF32;
    return s;
}

VEXAC_CHARSTRING bytesOf(const void *bytes, QVTSLEN n, NLScei cei)
{
    VEXAC_CHARSTRING s{};
    s.curlen = bytes != nullptr && n >= 0 ? n : -1;
    s.maxlen = s.alloclen = n > 0 ? n : 0;
    s.s = static_cast<char *>(const_cast<void *>(bytes));
    s.cei = cei;
    return s;
}

void append(PutLine &p, VEXAC_STRING *piece) { qved_strcat(&p.line, piece, &p.line); }

void appendText(PutLine &p, const QVChar *text, QVTSLEN n)
{
    VEXAC_STRING v = viewOf(text, n);
    append(p, &v);
}

/* The converted value; a null one appends nothing. */
void appendValue(PutLine &p) { append(p, &p.value); }

/* An indicator passed as int, in the range the conversions take: every
 * value below -128 counts as the ordinary missing value. */
int8_t indicator(int ind)
{
    if (ind >= 0)
        return int8_t(ind > INT8_MAX ? INT8_MAX : ind);
    return int8_t(ind < INT8_MIN ? QVTS_MISSING : ind);
}

/* A REAL travels as a double: rounded to single precision, then taken as
 * the double nearest its shortest single-precision text, so that 0.1 prints
 * as 0.1 and not with the digits of the float's binary expansion. */
double realValue(double promoted)
{
    const float f = float(promoted);
    double d = f;
    char buf[32];
    if (std::isfinite(f)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, f);
        if (r.ec == std::errc())
            std::from_chars(buf, r.ptr, d);
    }
    return d;
}

/* One directive: converts the arguments it consumes and appends the text. */
void directive(PutLine &p, QVChar which, va_list *ap)
{
    VEXA_INT *vexa = p.vexa;
    VEXAC_STRING *v = &p.value;
    switch (which) {
    case '%': {
        const QVChar percent = '%';
        appendText(p, &percent, 1);
        return;
    }
    case 'd': {
        const int value = va_arg(*ap, int);
        qved_itostr(vexa, value, indicator(va_arg(*ap, int)), v);
        break;
    }
    case 'l': {
        const int64_t value = va_arg(*ap, int64_t);
        qved_itostr(vexa, value, indicator(va_arg(*ap, int)), v);
        break;
    }
    case 'g': {
        /* REAL: no missing letter. */
        const double value = realValue(va_arg(*ap, double));
        const int ind = va_arg(*ap, int);
        qved_dtostr(vexa, value, ind < 0 ? int8_t(QVTS_NULL_DATA) : indicator(ind), v);
        break;
    }
    case 'f': {
        const double value = va_arg(*ap, double);
        qved_dtostr(vexa, value, indicator(va_arg(*ap, int)), v);
        break;
    }
    case 'o': {
        const int precision = va_arg(*ap, int);
        const int scale = va_arg(*ap, int);
        const decSext *value = va_arg(*ap, const decSext *);
        const int ind = va_arg(*ap, int);
        if (value == nullptr)
            return;
        qved_decsexttostr(vexa, p.gcb, QVTSSMALLINT(precision), QVTSSMALLINT(scale), value, ind, v);
        break;
    }
    case 'p': {
        auto *value = va_arg(*ap, QVTS_DATE_STRUCT *);
        const int8_t ind = indicator(va_arg(*ap, int));
        if (value == nullptr)
            return;
        qved_datetostr(vexa, value, ind, v);
        break;
    }
    case 'q':
    case 'r': {
        auto *value = va_arg(*ap, QVTS_TIMESTAMP_STRUCT *);
        const int8_t ind = indicator(va_arg(*ap, int));
        if (value == nullptr)
            return;
        if (which == 'q')
            qved_timetostr(vexa, value, ind, v);
        else
            qved_timestamptostr(vexa, value, ind, v);
        break;
    }
    case 'h': {
        const char *bytes = va_arg(*ap, const char *);
        const int64_t n = va_arg(*ap, int64_t);
        const int cei = va_arg(*ap, int);
        VEXAC_CHARSTRING source = bytesOf(bytes, n, cei);
        qved_cstrtostr(p.gcb, vexa, &source, v);
        break;
    }
    case 's': {
        const QVChar *text = va_arg(*ap, const QVChar *);
        appendText(p, text, va_arg(*ap, int64_t));
        return;
    }
    case 't': {
        VEXAC_STRING *s = va_arg(*ap, VEXAC_STRING *);
        if (s != nullptr)
            append(p, s);
        return;
    }
    case 'u': {
        VEXAC_CHARSTRING *b = va_arg(*ap, VEXAC_CHARSTRING *);
        if (b == nullptr)
            return;
        qved_bstrtostr(vexa, b, v);
        break;
    }
    case 'v': {
        const int n = va_arg(*ap, int);
        appendText(p, va_arg(*ap, const QVChar *), n);
        return;
    }
    case 'x': {
        const void *bytes = va_arg(*ap, const void *);
        VEXAC_CHARSTRING b = bytesOf(bytes, va_arg(*ap, int64_t), 0);
        qved_bstrtostr(vexa, &b, v);
        break;
    }
    case 'a':
    case 'b': {
        YALDString *s = va_arg(*ap, YALDString *);
        if (s == nullptr || s->strategy == nullptr || s->strategy->strToVEXAStr(s, v) != 0) {
            p.stringFailed = true;
            return;
        }
        break;
    }
    default:
        return; /* not a directive: nothing appended, nothing consumed */
    }
    appendValue(p);
}

/* One item's text: literal runs are copied, directives converted. */
void item(PutLine &p, const QVChar *text, int len, va_list *ap)
{
    int run = 0; /* start of the pending literal run */
    for (int i = 0; i < len; ++i) {
        if (text[i] != '%')
            continue;
        appendText(p, text + run, i - run);
        if (i + 1 < len)
            directive(p, text[++i], ap);
        run = i + 1;
    }
    if (run < len)
        appendText(p, text + run, len - run);
}

} // namespace

extern "C" {

void qved_put(void *instance, void *block, VEXAC_STRING *target, QVChar *text, int len, ...)
{
    auto *vexa = static_cast<VEXA_INT *>(instance);
    auto *gcb = static_cast<VEXAC_EXEC *>(block);
    QVLogger *logger = qved_getLogger(vexa, VEXA_LOG_PUT);
    if (gcb == nullptr || gcb->jnlh == nullptr)
        return;
    using vexa::put::poolString;
    PutLine p{vexa, gcb, poolString<VEXAC_STRING>(vexa, gcb, NLS_CEI_UTF32, 0),
              poolString<VEXAC_STRING>(vexa, gcb, NLS_CEI_UTF32, -1), false};
    va_list ap;
    va_start(ap, len);
    while (text != nullptr) {
        if (len > 0)
            item(p, text, len, &ap);
        text = va_arg(ap, QVChar *);
        if (text != nullptr)
            len = va_arg(ap, int);
    }
    va_end(ap);
    qved_freestr(&p.value);
    vexa::put::sendLine(vexa, gcb, logger, &p.line, target, p.stringFailed);
}

} // extern "C"

/*
 * convert_numbers.cpp - NCHAR and CHAR text to integers and doubles, the
 * missing-value literals, and integers and doubles to text, through the
 * instance's number service.
 *
 * Null regimes: text that is null, blank or not an integer gives a null
 * integer in both modes; text that cannot be read as a double gives null in
 * ANSI mode and the missing value in ORV mode.
 */
#include <cmath>

#include "host/text/qvtext.h"
#include "values/convert/convert_support.h"

using namespace vexa::strings;

namespace vexa::convert {

// Tries the instance's own service first, then the locale of its NLS object. Null comes back for a
// null instance or one with neither, so callers test for it: the parsers here turn it into
// QV_NOTSUP, the formatters into null text.
QVNlsLocale *numberService(void *instance)
{
    auto *vexa = static_cast<VEXA_INT *>(instance);
    if (vexa == nullptr)
        return nullptr;
    if (vexa->numbers != nullptr)
        return vexa->numbers;
    return vexa->nls ? vexa->nls->ops->LocaleOpen(vexa->nls, "en_US", 5) : nullptr;
}

} // namespace vexa::convert

using namespace vexa::convert;

namespace {

constexpr QVFlags kDoubleFormatFlags = 0x800;
// Both the width asked of the service and the size of the buffer that receives the text, so the
// two must stay equal.
constexpr int32_t kDoubleWidth = 32;
constexpr int32_t kIntWidth = 40;

// The indicator for a double that could not be read: null in ANSI mode, the ordinary missing value
// otherwise.
int8_t absentDouble(void *instance) { return ansiMode(instance) ? QVTS_NULL_DATA : QVTS_MISSING; }

/* Parses n QVChars as an integer; the number service's status. */
QVStatus parseInt(void *instance, const QVChar *text, QVTSLEN n, int64_t *out)
{
    QVNlsLocale *l = numberService(instance);
    if (l == nullptr)
        return QV_NOTSUP;
    return l->ops->BufferToInt(l, text, size_t(n), 0, out, nullptr);
}

QVStatus parseDouble(void *instance, const QVChar *text, QVTSLEN n, double *out)
{
    QVNlsLocale *l = numberService(instance);
    if (l == nullptr)
        return QV_NOTSUP;
    return l->ops->BufferToDouble(l, text, size_t(n), out);
}

/* The one character that stands for a missing value in text. */
void storeMissingLetter(VEXAC_STRING *target, int8_t ind)
{
    // Indicators -89 to -62 map to indexes 0 to 27 of MissLetter. Anything else prints as a plain
    // dot: -90 gives index -1 and -2 gives 87. The sum is done in int, so no int8_t value can
    // wrap.
    const int index = ind + 89;
    const QVChar letter = index >= 0 && index <= 27 ? MissLetter[index] : QVChar('.');
    // A target that can take no character ends up empty, not null.
    const QVTSLEN room = takeRoom(target, 1);
    if (room >= 1)
        target->s[0] = letter;
    target->curlen = room >= 1 ? 1 : 0;
}

/* Null (indicator -1) or a missing value as text; false for a present value. */
bool storedAbsent(void *instance, int8_t ind, VEXAC_STRING *target)
{
    if (ind == QVTS_NULL_DATA)
        qved_nulltostr(instance, target);
    else if (ind < 0)
        storeMissingLetter(target, ind);
    // True means the target is already complete and the caller must return without formatting the
    // value.
    return ind < 0;
}

} // namespace

extern "C" {

intmax_t qved_strtoi(void *instance, VEXAC_STRING *text, int8_t *ind)
{
    // A negative length doubles as the indicator, so a null text hands its own code on unchanged.
    if (text->curlen < 0) {
        *ind = int8_t(text->curlen);
        return 0;
    }
    const QVTSLEN n = qvzsStripBlanks(text->s, text->curlen, 1);
    // Text that is empty once the blanks are stripped is null without a report, in contrast to
    // text with wrong characters below.
    if (n <= 0) {
        *ind = QVTS_NULL_DATA;
        return 0;
    }
    int64_t value = 0;
    const QVStatus st = parseInt(instance, text->s, n, &value);
    if (st != 0) {
        *ind = QVTS_NULL_DATA;
        // Only text that is not a number is reported, and only when there is an instance to report
        // to. Other failures, such as a missing number service, give null silently.
        if (st == QVNLS_NOTNUMBER && instance != nullptr)
            qvedOutputErr(static_cast<VEXA_INT *>(instance), VEXA_MSG_NOT_AN_INTEGER);
        return 0;
    }
    *ind = QVTS_IND_INT;
    return value;
}

intmax_t qved_cstrtoi(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *text, int8_t *ind)
{
    // The text goes through the block's scratch string, which this call overwrites; the parse must
    // follow before anything else uses the scratch.
    qved_cstrtostr(gcb, instance, text, scratchOf(gcb));
    return qved_strtoi(instance, scratchOf(gcb), ind);
}

double qved_strtof(void *instance, VEXAC_STRING *text, int8_t *ind)
{
    double value = 0.0;
    // The length test comes first so that null text never reaches the parser. Blanks are not
    // stripped here, unlike in qved_strtoi: the service gets the whole text.
    if (text->curlen < 0 || parseDouble(instance, text->s, text->curlen, &value) != 0) {
        *ind = absentDouble(instance);
        return 0.0;
    }
    // A successful parse can still yield a NaN, which in ORV mode carries the kind of missing
    // value; it moves into the indicator and the returned number is 0.
    if (std::isnan(value)) {
        *ind = ansiMode(instance) ? QVTS_NULL_DATA : qved_dblmiss2ind(value);
        return 0.0;
    }
    *ind = QVTS_IND_DOUBLE;
    return value;
}

double qved_cstrtof(VEXAC_EXEC *gcb, void *instance, VEXAC_CHARSTRING *text, int8_t *ind)
{
    qved_cstrtostr(gcb, instance, text, scratchOf(gcb));
    return qved_strtof(instance, scratchOf(gcb), ind);
}

// Has no indicator: null, blank and unreadable text all return 0, just like the text "0".
int64_t qved_strtol(void *instance, const QVChar *text, QVTSLEN n)
{
    int64_t value = 0;
    const QVTSLEN len = text ? qvzsStripBlanks(text, n, 1) : 0;
    if (len <= 0 || parseInt(instance, text, len, &value) != 0)
        return 0;
    return value;
}

double qved_strtod(void *instance, const QVChar *text, QVTSLEN n)
{
    double value = 0.0;
    const QVTSLEN len = text ? qvzsStripBlanks(text, n, 1) : 0;
    // Length 0 still goes to the number service, where qved_strtol stops early; a failure there
    // returns 0.0.
    if (len < 0 || parseDouble(instance, text, len, &value) != 0)
        return 0.0;
    return value;
}

// Finds which missing value a text stands for: a dot, optionally followed by one letter or an
// underscore, with white space allowed around it. Any other text gets the ordinary indicator. In
// ANSI mode every non-null text yields null.
int qved_strtoInd(void *instance, VEXAC_STRING *text)
{
    if (text->curlen < 0)
        return int(text->curlen);
    const bool ansi = ansiMode(instance);
    const int ordinary = ansi ? QVTS_NULL_DATA : QVTS_MISSING;
    const QVChar *s = text->s;
    const QVTSLEN n = text->curlen;
    QVTSLEN i = 0;
    while (i < n && qvnlsisspace(s[i]))
        i++;
    if (i == n || s[i] != '.')
        return ordinary;
    if (++i == n || qvnlsisspace(s[i]))
        return ordinary;
    // Copied out so that the upper-casing below leaves the caller's text alone. For " .b " c is
    // 'b', the rest is white space, and the result is MissIndicator[1]; ".ab" fails the loop and
    // is ordinary.
    QVChar c = s[i];
    for (QVTSLEN j = i + 1; j < n; j++)
        if (!qvnlsisspace(s[j]))
            return ordinary;
    qvzstup(&c, 1);
    if (c >= 'A' && c <= 'Z')
        return ansi ? QVTS_NULL_DATA : MissIndicator[c - 'A'];
    if (c == '_')
        return ansi ? QVTS_NULL_DATA : QVTS_MISSING_UNDERSCORE;
    return ordinary;
}

VEXAC_STRING *qved_dtostr(void *instance, double value, int8_t ind, VEXAC_STRING *target)
{
    if (storedAbsent(instance, ind, target))
        return target;
    QVChar buf[kDoubleWidth];
    zwMemTSet(buf, QVTEXT_BLANK, kDoubleWidth);
    size_t len = 0;
    QVNlsLocale *l = numberService(instance);
    if (l == nullptr || l->ops->DoubleFormat(l, value, kDoubleWidth, 0, kDoubleFormatFlags, buf,
                                             kDoubleWidth, &len) != 0) {
        qved_nulltostr(instance, target);
        return target;
    }
    /* The service right-aligns the text in the width: skip the leading blanks. */
    QVTSLEN k = qvzsnot(buf, QVTSLEN(len), QVTEXT_BLANK);
    // No non-blank was found, so the text is kept from its start. Normally, with "3.5" at the end
    // of 32 characters, k is 29 and three characters are stored.
    if (k < 0)
        k = 0;
    storeText(target, buf + k, QVTSLEN(len) - k);
    return target;
}

VEXAC_CHARSTRING *qved_dtocstr(VEXAC_EXEC *gcb, void *instance, double value, int8_t ind,
                               VEXAC_CHARSTRING *target)
{
    qved_dtostr(instance, value, ind, scratchOf(gcb));
    qved_strtocstr(gcb, instance, scratchOf(gcb), target);
    return target;
}

VEXAC_STRING *qved_itostr(void *instance, intmax_t value, int8_t ind, VEXAC_STRING *target)
{
    if (storedAbsent(instance, ind, target))
        return target;
    QVChar buf[kIntWidth];
    size_t len = 0;
    QVNlsLocale *l = numberService(instance);
    if (l == nullptr || l->ops->IntFormat(l, int64_t(value), kIntWidth, 1, QVNLS_FMT_LEFT, buf,
                                          kIntWidth, &len) != 0) {
        qved_nulltostr(instance, target);
        return target;
    }
    // The text is left-aligned here, so the blanks to drop are at the end, not at the front as in
    // qved_dtostr.
    storeText(target, buf, qvzstrp(buf, QVTSLEN(len)));
    return target;
}

VEXAC_CHARSTRING *qved_itocstr(VEXAC_EXEC *gcb, void *instance, intmax_t value, int8_t ind,
                               VEXAC_CHARSTRING *target)
{
    // An absent value is also written to the scratch first and transcoded from there, so both text
    // forms follow the same rules.
    qved_itostr(instance, value, ind, scratchOf(gcb));
    qved_strtocstr(gcb, instance, scratchOf(gcb), target);
    return target;
}

} // extern "C"

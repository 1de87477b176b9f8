// Parsers of date, time and timestamp texts, shared by the literals of the
// compiler and the run-time conversions of texts.  They keep no state.
#include "host/dates/dates.h"

#include "core/vexa_int.h"

#include <qvkernel/kernel/nls.h>

namespace {

// Integers through the locale's integer parser; without an NLS object the
// same strict rule over plain digits.
bool readInt(VEXA_INT *vexa, const QVChar *t, int64_t n, int64_t *out)
{
    auto *nls = static_cast<QVNls *>(vexa ? vexa->nls : nullptr);
    if (nls) {
        // If the locale opens, its parser's verdict is final. If it does not open, control falls
        // through to the digit loop below.
        QVNlsLocale *l = nls->ops->LocaleOpen(nls, "en_US", 5);
        if (l)
            return l->ops->BufferToInt(l, t, (size_t)n, 0, out, nullptr) == 0;
    }
    int64_t i = 0, v = 0;
    bool neg = false;
    while (i < n && t[i] == ' ')
        i++;
    if (i < n && (t[i] == '+' || t[i] == '-'))
        neg = t[i++] == '-';
    int64_t digits = 0;
    // The sum cannot overflow, because the parsers below pass at most nine characters.
    for (; i < n && t[i] >= '0' && t[i] <= '9'; i++, digits++)
        v = v * 10 + (t[i] - '0');
    while (i < n && t[i] == ' ')
        i++;
    // Refuses text that is blank or only a sign, and anything left after the trailing blanks, such
    // as "1x".
    if (digits == 0 || i != n)
        return false;
    *out = neg ? -v : v;
    return true;
}

bool isDigit(QVChar c) { return c >= '0' && c <= '9'; }

} // namespace

extern "C" {

QVStatus qvedParseDate(VEXA_INT *vexa, const QVChar *t, int64_t n, int64_t *year, int64_t *month,
                       int64_t *day)
{
    // The length test comes first, so the separators are read only when all ten characters exist.
    if (n != 10 || t[4] != '-' || t[7] != '-')
        return QV_INVALID;
    int64_t y, m, d;
    if (!readInt(vexa, t, 4, &y) || !readInt(vexa, t + 5, 2, &m) || !readInt(vexa, t + 8, 2, &d))
        return QV_INVALID;
    // readInt takes a sign, so zero and negative parts are refused before the calendar test. The
    // outputs are stored only once everything has passed.
    if (y < 1 || m < 1 || d < 1 || !tqlValidDate((int)y, (int)m, (int)d))
        return QV_INVALID;
    *year = y;
    *month = m;
    *day = d;
    return 0;
}

QVStatus qvedParseTime(VEXA_INT *vexa, const QVChar *t, int64_t n, int64_t *hour, int64_t *minute,
                       int64_t *second, int64_t *fraction)
{
    if (n < 8 || t[2] != ':' || t[5] != ':')
        return QV_INVALID;
    // A lone "." after the seconds is refused, so at least one fraction digit follows and the pows
    // index below stays in range.
    if (n > 8 && (t[8] != '.' || n < 10))
        return QV_INVALID;
    int64_t h, m, s, f = 0;
    if (!readInt(vexa, t, 2, &h) || !readInt(vexa, t + 3, 2, &m) || !readInt(vexa, t + 6, 2, &s))
        return QV_INVALID;
    if (h < 0 || m < 0 || s < 0)
        return QV_INVALID;
    if (n > 8) {
        int64_t digits = n - 9;
        if (digits > 9) {
            // Digits past the ninth, from t[18] on, must still be digits but are dropped without
            // rounding.
            for (int64_t i = 9 + 9; i < n; i++)
                if (!isDigit(t[i]))
                    return QV_INVALID;
            digits = 9;
        }
        if (!readInt(vexa, t + 9, digits, &f) || f < 0)
            return QV_INVALID;
        // For ".25", digits is 2 and f is 25, so pows[1] scales it to 250000000 nanoseconds.
        f *= pows[digits - 1];
    }
    *hour = h;
    *minute = m;
    *second = s;
    *fraction = f;
    return 0;
}

QVStatus qvedParseTimeStamp(VEXA_INT *vexa, const QVChar *t, int64_t n, int64_t *year,
                            int64_t *month, int64_t *day, int64_t *hour, int64_t *minute,
                            int64_t *second, int64_t *fraction)
{
    // 19 is ten for the date, one blank and eight for the shortest time.
    if (n < 19 || t[10] != ' ')
        return QV_INVALID;
    QVStatus rc = qvedParseDate(vexa, t, 10, year, month, day);
    // When the time part fails, year, month and day have already been stored, so only the status
    // tells whether the outputs are complete.
    if (rc == 0)
        rc = qvedParseTime(vexa, t + 11, n - 11, hour, minute, second, fraction);
    return rc;
}

} // extern "C"

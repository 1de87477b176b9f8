// The locale "en_US" and its number service: plain digits, a full stop as
// decimal point, no grouping and no rounding beyond what is asked.  Our own
// code, so that parsing is strict and formatting reads back exactly.
#include "nls/nls.h"

#include <unicode/uchar.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool is_blank(QVChar c) { return c < 0x110000 && u_isUWhiteSpace(UChar32(c)); }

// Writes the text into buf right-aligned in width (or from the start with
// QVNLS_FMT_LEFT).
QVStatus place(const char *text, size_t n, int32_t width, QVFlags flags, QVChar *buf, size_t cap, size_t *len) {
    size_t pad = !(flags & QVNLS_FMT_LEFT) && width > 0 && size_t(width) > n ? size_t(width) - n : 0;
    if (!buf || pad + n > cap) {
        if (len) *len = 0;
        return QV_INVALID;
    }
    for (size_t i = 0; i < pad; i++) buf[i] = ' ';
    for (size_t i = 0; i < n; i++) buf[pad + i] = QVChar((unsigned char)text[i]);
    if (len) *len = pad + n;
    return QV_OK;
}

// The shortest text that reads back as exactly v: plain digits for
// exponents from -5 to 14, else mantissa, E and exponent ("1.5E-7",
// "1E20"); a sign only when negative.
size_t shortest(double v, char *out, size_t cap) {
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci - 1, v, std::chars_format::scientific);
    *r.ptr = 0;
    const char *e = strchr(sci, 'e');
    const int exponent = atoi(e + 1);
    if (exponent < -5 || exponent >= 15)
        return size_t(snprintf(out, cap, "%.*sE%d", int(e - sci), sci, exponent));
    // The significant digits without sign and point, placed by the exponent.
    const bool negative = sci[0] == '-';
    char digits[24];
    int n = 0;
    for (const char *p = sci + (negative ? 1 : 0); p < e; p++)
        if (*p != '.') digits[n++] = *p;
    char plain[48];
    int k = 0;
    if (negative) plain[k++] = '-';
    if (exponent < 0) {
        plain[k++] = '0';
        plain[k++] = '.';
        for (int i = 0; i < -exponent - 1; i++) plain[k++] = '0';
        for (int i = 0; i < n; i++) plain[k++] = digits[i];
    } else {
        for (int i = 0; i <= exponent; i++) plain[k++] = i < n ? digits[i] : '0';
        if (n > exponent + 1) {
            plain[k++] = '.';
            for (int i = exponent + 1; i < n; i++) plain[k++] = digits[i];
        }
    }
    plain[k] = 0;
    return size_t(snprintf(out, cap, "%s", plain));
}

QVStatus double_format(QVNlsLocale *, double v, int32_t width, int32_t decimals, QVFlags flags, QVChar *buf,
                       size_t cap, size_t *len) {
    char text[400];
    size_t n;
    if (std::isnan(v))
        n = size_t(snprintf(text, sizeof text, "."));
    else if (std::isinf(v))
        n = size_t(snprintf(text, sizeof text, v < 0 ? "-Inf" : "Inf"));
    else if (decimals > 0)
        n = size_t(snprintf(text, sizeof text, "%.*f", decimals > 60 ? 60 : decimals, v));
    else
        n = shortest(v == 0 ? 0.0 : v, text, sizeof text);
    if (n >= sizeof text) n = sizeof text - 1;
    return place(text, n, width, flags, buf, cap, len);
}

QVStatus int_format(QVNlsLocale *, int64_t v, int32_t width, int32_t mindigits, QVFlags flags, QVChar *buf,
                    size_t cap, size_t *len) {
    char text[96];
    int digits = mindigits < 1 ? 1 : mindigits > 64 ? 64 : mindigits;
    size_t n = size_t(snprintf(text, sizeof text, "%.*lld", digits, (long long)v));
    return place(text, n, width, flags, buf, cap, len);
}

// ASCII copy of the text between leading and trailing blanks; false when a
// character is not ASCII or the copy does not fit.
bool ascii_core(const QVChar *text, size_t len, char *out, size_t cap, size_t *n, size_t *start) {
    size_t b = 0, e = len;
    while (b < e && is_blank(text[b])) b++;
    while (e > b && is_blank(text[e - 1])) e--;
    if (e - b >= cap) return false;
    for (size_t i = b; i < e; i++) {
        if (text[i] >= 0x80) return false;
        out[i - b] = char(text[i]);
    }
    out[e - b] = 0;
    *n = e - b;
    if (start) *start = b;
    return true;
}

double missing(unsigned code) { return std::bit_cast<double>(0xffff000000000000ull | (uint64_t(code) << 40)); }

// "." and "._", ".A" to ".Z" (either case): the missing values.
bool read_missing(const char *s, size_t n, double *out) {
    if (n == 0 || s[0] != '.' || n > 2) return false;
    if (n == 1) *out = missing(0xfe);
    else if (s[1] == '_') *out = missing(0xff);
    else if ((s[1] >= 'A' && s[1] <= 'Z') || (s[1] >= 'a' && s[1] <= 'z')) *out = missing(0xfd - unsigned((s[1] | 0x20) - 'a'));
    else return false;
    return true;
}

// sign? digits ("." digits?)? or "." digits, then (E sign? digits)?
bool plain_number(const char *s, size_t n) {
    size_t i = 0, mant = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) i++;
    while (i < n && s[i] >= '0' && s[i] <= '9') i++, mant++;
    if (i < n && s[i] == '.') {
        i++;
        while (i < n && s[i] >= '0' && s[i] <= '9') i++, mant++;
    }
    if (mant == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        i++;
        if (i < n && (s[i] == '+' || s[i] == '-')) i++;
        size_t exp = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') i++, exp++;
        if (exp == 0) return false;
    }
    return i == n;
}

QVStatus buffer_to_double(QVNlsLocale *, const QVChar *text, size_t len, double *out) {
    char s[512];
    size_t n;
    if (!text || !ascii_core(text, len, s, sizeof s, &n, nullptr)) return QVNLS_NOTNUMBER;
    if (read_missing(s, n, out)) return QV_OK;
    if (!plain_number(s, n)) return QVNLS_NOTNUMBER;
    const char *b = s[0] == '+' ? s + 1 : s;
    double v;
    auto r = std::from_chars(b, s + n, v);
    if (r.ec != std::errc() || r.ptr != s + n) return QVNLS_NOTNUMBER;
    *out = v;
    return QV_OK;
}

QVStatus buffer_to_int(QVNlsLocale *, const QVChar *text, size_t len, QVFlags, int64_t *out, size_t *used) {
    size_t i = 0;
    if (!text) len = 0;
    while (i < len && is_blank(text[i])) i++;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0, limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    size_t digits = 0;
    bool overflow = false;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
        uint64_t d = text[i] - '0';
        if (value > (limit - d) / 10) overflow = true;
        else value = value * 10 + d;
    }
    while (i < len && is_blank(text[i])) i++;
    if (used) *used = i;
    if (digits == 0 || overflow || i != len) return QVNLS_NOTNUMBER;
    *out = negative ? int64_t(0 - value) : int64_t(value);
    return QV_OK;
}

void locale_close(QVNlsLocale *) {}

const QVNlsLocaleOps kOps = {double_format, int_format, buffer_to_double, buffer_to_int, locale_close};
QVNlsLocale g_en_us = {&kOps, "en_US"};

} // namespace

QVNlsLocale *qvk_nlsLocaleOpen(const char *name, size_t len) {
    if (name && len == 5 && strncasecmp(name, "en_US", 5) == 0) return &g_en_us;
    return nullptr;
}

/*
 * Converts single values between the back end's form (TSValue) and the caller's bound places, and
 * sets the statuses a fetch reports. tsStoreValue picks a helper by the bound C type; the helper
 * returns a TSStoreResult code, which tsReportStore turns into a diagnostic. tsLoadValue goes the
 * other way for parameters and leaves text and bytes in the caller's buffer. Text becomes a number
 * through parseNumber and a date through tsParseDateTime. Around a fetch, tsFetchCheck comes
 * first, tsRowStatus marks the stored rows, and tsRowsetFinish and tsFetchStatus close it.
 */
#include "ts/ts_convert.h"

#include "ts/ts_diag.h"
#include "ts/ts_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

/* Text of a number for the text C types. */
int numberText(const TSValue &v, char *buf, int cap) {
    // to_chars writes the shortest text that reads back as the same double and adds no NUL;
    // callers go by the returned length. The 48 bytes of scalarText's buffer hold the longest
    // int64_t or double, so r.ec is not checked.
    std::to_chars_result r;
    if (v.kind == TSV_INT) r = std::to_chars(buf, buf + cap, v.i);
    else r = std::to_chars(buf, buf + cap, v.d);
    return static_cast<int>(r.ptr - buf);
}

/* Text of a number, date, time or timestamp value (at most 48 bytes). */
int scalarText(const TSValue &v, char (&buf)[48]) {
    if (v.kind == TSV_INT || v.kind == TSV_DOUBLE) return numberText(v, buf, sizeof buf);
    return tsFormatDateTime(v, buf);
}

/* Bytes of an 8-bit or wide text value as UTF-8, into a small buffer;
 * used when text must become a number or a date. */
int64_t textAsAscii(const TSValue &v, char *buf, int64_t cap) {
    switch (v.kind) {
    case TSV_UTF8: {
        int64_t n = v.n < cap ? v.n : cap;
        std::memcpy(buf, v.p, static_cast<size_t>(n));
        return n;
    }
    case TSV_QV: {
        int64_t n = tsQVToUtf8(static_cast<const QVChar *>(v.p), v.n, buf, cap);
        return n < cap ? n : cap;
    }
    case TSV_UTF16: {
        int64_t w = 0;
        const uint16_t *s = static_cast<const uint16_t *>(v.p);
        for (int64_t i = 0; i < v.n && w < cap; i++) buf[w++] = s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
        return w;
    }
    default: return 0;
    }
}

bool isText(int kind) { return kind == TSV_UTF8 || kind == TSV_QV || kind == TSV_UTF16; }

/* Number of a text value: TSSTORE_OK, TSSTORE_BAD_VALUE when the text is
 * not one, TSSTORE_RANGE when it writes a number beyond a double's range.
 * Text of any length is read whole (a database writes an exact number with
 * as many digits as it has). */
int parseNumber(const TSValue &v, bool *isInt, int64_t *i, double *d) {
    char small[128];
    std::string large;
    char *buf = small;
    int64_t n = textAsAscii(v, small, sizeof small - 1);
    // A full buffer may hold just part of the text, so a longer text is read again into a string
    // sized at up to four UTF-8 bytes per unit. One byte is held back for the NUL that strtoll and
    // strtod need.
    if (n == static_cast<int64_t>(sizeof small - 1) && v.n > n) {
        large.resize(static_cast<size_t>(v.kind == TSV_UTF8 ? v.n : v.n * 4) + 1);
        buf = large.data();
        n = textAsAscii(v, buf, static_cast<int64_t>(large.size()) - 1);
    }
    int64_t a = 0, b = n;
    while (a < b && (buf[a] == ' ' || buf[a] == '\t')) a++;
    while (b > a && (buf[b - 1] == ' ' || buf[b - 1] == '\t')) b--;
    if (a == b) return TSSTORE_BAD_VALUE;
    buf[b] = 0;
    char *end;
    errno = 0;
    // Integers are tried first to keep all 64 bits, which a double would round past 2^53. "42"
    // ends here; "1e3" stops at the 'e' and "9223372036854775808" sets ERANGE, so both go on to
    // strtod.
    long long ll = std::strtoll(buf + a, &end, 10);
    if (end == buf + b && errno == 0) {
        *isInt = true;
        *i = ll;
        *d = static_cast<double>(ll);
        return TSSTORE_OK;
    }
    errno = 0;
    double x = std::strtod(buf + a, &end);
    if (end != buf + b) return TSSTORE_BAD_VALUE;
    // An overflow, not the text of an infinity; an underflow reads as the
    // nearest double.
    if (errno == ERANGE && std::isinf(x)) return TSSTORE_RANGE;
    *isInt = false;
    *d = x;
    return TSSTORE_OK;
}

template <typename T> int storeInt(char *val, const TSValue &v) {
    int64_t x;
    if (v.kind == TSV_INT) {
        x = v.i;
    } else if (v.kind == TSV_DOUBLE) {
        // The fraction is dropped toward zero: 3.9 gives 3 and -3.9 gives -3.
        double t = std::trunc(v.d);
        // Both limits are 2^63 in size; the upper one is excluded since INT64_MAX is one less. A
        // cast from outside this range is undefined, and writing the test as a negation sends NaN
        // to TSSTORE_RANGE too.
        if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)) return TSSTORE_RANGE;
        x = static_cast<int64_t>(t);
    } else if (isText(v.kind)) {
        bool isInt;
        double d;
        if (int p = parseNumber(v, &isInt, &x, &d); p != TSSTORE_OK) return p;
        if (!isInt) {
            // Text with a fraction or exponent takes the double path: "12.7" stores 12, and "1e30"
            // is out of range.
            TSValue dv{};
            dv.kind = TSV_DOUBLE;
            dv.d = d;
            return storeInt<T>(val, dv);
        }
    } else {
        return TSSTORE_BAD_VALUE;
    }
    if (x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max()) return TSSTORE_RANGE;
    // A null val still gets the checks above and their result. memcpy is used since a place in a
    // packed row may not be aligned for T.
    if (val) {
        T t = static_cast<T>(x);
        std::memcpy(val, &t, sizeof t);
    }
    return TSSTORE_OK;
}

int storeDouble(char *val, const TSValue &v, bool single) {
    double x;
    if (v.kind == TSV_INT) x = static_cast<double>(v.i);
    else if (v.kind == TSV_DOUBLE) x = v.d;
    else if (isText(v.kind)) {
        bool isInt;
        int64_t i;
        if (int p = parseNumber(v, &isInt, &i, &x); p != TSSTORE_OK) return p;
    } else {
        return TSSTORE_BAD_VALUE;
    }
    if (val) {
        if (single) {
            float f = static_cast<float>(x);
            std::memcpy(val, &f, sizeof f);
        } else {
            std::memcpy(val, &x, sizeof x);
        }
    }
    return TSSTORE_OK;
}

/* QVChar text into the value place; *len receives the byte length of the whole value. */
int storeQV(const TSBound &b, char *val, const TSValue &v, bool nts, int64_t *len) {
    // A QVChar takes 4 bytes. With tlen 20 and nts, cap is 5 and room 4: a text of 6 writes 4
    // units, puts the NUL at index 4, sets *len to 24 and returns TSSTORE_TRUNCATED.
    int64_t cap = b.tlen / 4;
    int64_t room = nts ? cap - 1 : cap;
    if (room < 0) room = 0;
    QVChar *out = reinterpret_cast<QVChar *>(val);
    int64_t units;
    switch (v.kind) {
    case TSV_UTF8:
        // With a null val the room is 0, so the converter just counts; the count it returns is
        // taken as the whole text's length, cut or not.
        units = tsUtf8ToQV(static_cast<const unsigned char *>(v.p), v.n, out, val ? room : 0);
        break;
    case TSV_UTF16:
        units = tsUtf16ToQV(static_cast<const uint16_t *>(v.p), v.n, out, val ? room : 0);
        break;
    case TSV_QV:
        units = v.n;
        if (val) std::memcpy(out, v.p, static_cast<size_t>((units < room ? units : room) * 4));
        break;
    case TSV_INT:
    case TSV_DOUBLE:
    case TSV_DATE:
    case TSV_TIME:
    case TSV_TIMESTAMP: {
        char buf[48];
        int n = scalarText(v, buf);
        units = n;
        for (int k = 0; k < n && k < room && val; k++) out[k] = static_cast<unsigned char>(buf[k]);
        break;
    }
    default: return TSSTORE_BAD_VALUE;
    }
    *len = units * 4;
    if (val && nts && cap > 0) out[units < room ? units : room] = 0;
    return units > room ? TSSTORE_TRUNCATED : TSSTORE_OK;
}

/* 8-bit (UTF-8) text into the value place. */
int storeChar(const TSBound &b, char *val, const TSValue &v, bool nts, int64_t *len) {
    int64_t cap = b.tlen;
    int64_t room = nts ? cap - 1 : cap;
    if (room < 0) room = 0;
    int64_t bytes;
    int64_t written;
    switch (v.kind) {
    case TSV_UTF8:
    case TSV_BYTES:
        bytes = v.n;
        // bytes is the length of the whole value and written is what the place takes; the NUL goes
        // after written, while the indicator gets bytes.
        written = bytes < room ? bytes : room;
        if (val) std::memcpy(val, v.p, static_cast<size_t>(written));
        break;
    case TSV_QV:
        bytes = tsQVToUtf8(static_cast<const QVChar *>(v.p), v.n, val, val ? room : 0);
        written = bytes < room ? bytes : room;
        break;
    case TSV_UTF16: {
        // Through QVChar in pieces so that no extra buffer is needed.
        const uint16_t *s = static_cast<const uint16_t *>(v.p);
        bytes = 0;
        written = 0;
        QVChar piece[256];
        for (int64_t i = 0; i < v.n;) {
            int64_t take = v.n - i < 254 ? v.n - i : 254;
            // A surrogate pair must not straddle two pieces, or its halves would be converted
            // apart. If the last of 254 units is a high surrogate, take drops to 253 and the next
            // piece starts with the pair.
            if (take < v.n - i && s[i + take - 1] >= 0xD800 && s[i + take - 1] < 0xDC00) take--;
            int64_t u = tsUtf16ToQV(s + i, take, piece, 256);
            int64_t nb = tsQVToUtf8(piece, u, val ? val + written : nullptr, val ? room - written : 0);
            written += nb < room - written ? nb : room - written;
            bytes += nb;
            i += take;
        }
        break;
    }
    case TSV_INT:
    case TSV_DOUBLE:
    case TSV_DATE:
    case TSV_TIME:
    case TSV_TIMESTAMP: {
        char buf[48];
        bytes = scalarText(v, buf);
        written = bytes < room ? bytes : room;
        if (val) std::memcpy(val, buf, static_cast<size_t>(written));
        break;
    }
    default: return TSSTORE_BAD_VALUE;
    }
    *len = bytes;
    if (val && nts && cap > 0) val[written] = 0;
    return bytes > room ? TSSTORE_TRUNCATED : TSSTORE_OK;
}

int storeBinary(const TSBound &b, char *val, const TSValue &v, int64_t *len) {
    if (v.kind != TSV_BYTES && v.kind != TSV_UTF8) return TSSTORE_BAD_VALUE;
    int64_t n = v.n < b.tlen ? v.n : b.tlen;
    if (val && n > 0) std::memcpy(val, v.p, static_cast<size_t>(n));
    *len = v.n;
    return v.n > b.tlen ? TSSTORE_TRUNCATED : TSSTORE_OK;
}

int storeDateTime(char *val, const TSValue &v, bool dateOnly) {
    QVTSTimestampStruct ts{};
    if (v.kind == TSV_DATE || v.kind == TSV_TIME || v.kind == TSV_TIMESTAMP) {
        ts = v.ts;
    } else if (isText(v.kind)) {
        char buf[64];
        int64_t n = textAsAscii(v, buf, sizeof buf);
        int kind;
        if (!tsParseDateTime(buf, n, &ts, &kind)) return TSSTORE_BAD_VALUE;
    } else {
        return TSSTORE_BAD_VALUE;
    }
    // Parsing comes before this return so that bad text is reported even when there is no value
    // place.
    if (!val) return TSSTORE_OK;
    if (dateOnly) {
        QVTSDateStruct d{ts.year, ts.month, ts.day};
        std::memcpy(val, &d, sizeof d);
    } else {
        std::memcpy(val, &ts, sizeof ts);
    }
    return TSSTORE_OK;
}

// The Gregorian calendar's days of a month, as SQL dates count them.
int daysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year and 1900 is not. month must be 1 to 12, as it indexes the table;
    // tsParseDateTime checks it first.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Takes exactly count digits and moves *i past them; too few digits, as in "7:" when two are
// wanted, give -1, which no valid field equals.
int parseDigits(const char *s, int64_t n, int64_t *i, int count) {
    int v = 0;
    for (int k = 0; k < count; k++) {
        if (*i >= n || s[*i] < '0' || s[*i] > '9') return -1;
        v = v * 10 + (s[(*i)++] - '0');
    }
    return v;
}

} // namespace

int tsStoreValue(const TSBound &b, char *val, char *ind, const TSValue &v, bool nts) {
    if (v.kind == TSV_NULL) {
        // A null can be told only through the indicator; the value place is left as it was.
        if (!ind) return TSSTORE_NULL_NO_IND;
        tsStoreIndicator(ind, b.indsize, QVTS_NULL_DATA);
        return TSSTORE_OK;
    }
    int r;
    int64_t len;
    switch (b.ctype) {
    case QVTS_C_SINTEGER: r = storeInt<int32_t>(val, v); len = 4; break;
    case QVTS_C_SBIGINT: r = storeInt<int64_t>(val, v); len = 8; break;
    case QVTS_C_SSMALLINT: r = storeInt<int16_t>(val, v); len = 2; break;
    case QVTS_C_STINYINT: r = storeInt<int8_t>(val, v); len = 1; break;
    case QVTS_C_DOUBLE: r = storeDouble(val, v, false); len = 8; break;
    case QVTS_C_FLOAT: r = storeDouble(val, v, true); len = 4; break;
    case QVTS_C_QVCHAR: r = storeQV(b, val, v, nts, &len); break;
    case QVTS_C_CHAR: r = storeChar(b, val, v, nts, &len); break;
    case QVTS_C_BINARY: r = storeBinary(b, val, v, &len); break;
    case QVTS_C_TYPE_DATE: r = storeDateTime(val, v, true); len = sizeof(QVTSDateStruct); break;
    case QVTS_C_TYPE_TIMESTAMP: r = storeDateTime(val, v, false); len = sizeof(QVTSTimestampStruct); break;
    default: return TSSTORE_BAD_CTYPE;
    }
    // The indicator of cut text gets the full length, so the caller can see how much was lost. On
    // other failures it is left alone, since len may not have been set.
    if (ind && (r == TSSTORE_OK || r == TSSTORE_TRUNCATED)) tsStoreIndicator(ind, b.indsize, len);
    return r;
}

bool tsLoadValue(const TSBound &b, const char *val, const char *ind, TSValue *v) {
    // Without an indicator, text is read up to its NUL. A null val counts as a null value whatever
    // the indicator says.
    int64_t lenind = ind ? tsLoadIndicator(ind, b.indsize) : QVTS_NTS;
    v->kind = TSV_NULL;
    if (lenind == QVTS_NULL_DATA || !val) return true;
    switch (b.ctype) {
    case QVTS_C_SINTEGER: { int32_t t; std::memcpy(&t, val, 4); v->kind = TSV_INT; v->i = t; return true; }
    case QVTS_C_SBIGINT: { int64_t t; std::memcpy(&t, val, 8); v->kind = TSV_INT; v->i = t; return true; }
    case QVTS_C_SSMALLINT: { int16_t t; std::memcpy(&t, val, 2); v->kind = TSV_INT; v->i = t; return true; }
    case QVTS_C_STINYINT: { int8_t t; std::memcpy(&t, val, 1); v->kind = TSV_INT; v->i = t; return true; }
    // A NaN is a null on every database, as SQLite stores it: a caller's
    // NaN is a missing value, which no database keeps.
    case QVTS_C_DOUBLE: {
        double t;
        std::memcpy(&t, val, 8);
        if (!std::isnan(t)) v->kind = TSV_DOUBLE, v->d = t;
        return true;
    }
    case QVTS_C_FLOAT: {
        float t;
        std::memcpy(&t, val, 4);
        if (!std::isnan(t)) v->kind = TSV_DOUBLE, v->d = t;
        return true;
    }
    case QVTS_C_QVCHAR: {
        const QVChar *s = reinterpret_cast<const QVChar *>(val);
        int64_t n;
        // The indicator counts bytes, not QVChars. A negative one other than the null mark means
        // text up to its NUL, searched within tlen, or with no limit when tlen is 0 or less.
        if (lenind >= 0) n = lenind / 4;
        else {
            n = 0;
            int64_t cap = b.tlen > 0 ? b.tlen / 4 : INT64_MAX;
            while (n < cap && s[n]) n++;
        }
        v->kind = TSV_QV;
        // Nothing is copied: v->p points into the caller's buffer, which must stay unchanged while
        // v is in use.
        v->p = s;
        v->n = n;
        return true;
    }
    case QVTS_C_CHAR:
    case QVTS_C_BINARY: {
        int64_t n;
        if (lenind >= 0) n = lenind;
        else if (b.ctype == QVTS_C_BINARY) n = b.tlen;
        else n = static_cast<int64_t>(b.tlen > 0 ? strnlen(val, static_cast<size_t>(b.tlen)) : std::strlen(val));
        v->kind = b.ctype == QVTS_C_CHAR ? TSV_UTF8 : TSV_BYTES;
        v->p = val;
        v->n = n;
        return true;
    }
    case QVTS_C_TYPE_DATE: {
        QVTSDateStruct d;
        std::memcpy(&d, val, sizeof d);
        v->kind = TSV_DATE;
        v->ts = QVTSTimestampStruct{d.year, d.month, d.day, 0, 0, 0, 0};
        return true;
    }
    case QVTS_C_TYPE_TIMESTAMP: {
        std::memcpy(&v->ts, val, sizeof v->ts);
        // One C struct serves three SQL types; the kind chosen here decides which parts
        // tsFormatDateTime writes.
        v->kind = b.sqltype == QVTS_TYPE_TIME ? TSV_TIME : b.sqltype == QVTS_TYPE_DATE ? TSV_DATE : TSV_TIMESTAMP;
        return true;
    }
    default: return false;
    }
}

int tsFormatDateTime(const TSValue &v, char *out) {
    const QVTSTimestampStruct &t = v.ts;
    int n = 0;
    if (v.kind != TSV_TIME) n += std::snprintf(out, 16, "%04d-%02u-%02u", t.year, t.month, t.day);
    if (v.kind == TSV_DATE) return n;
    if (n) out[n++] = ' ';
    n += std::snprintf(out + n, 16, "%02u:%02u:%02u", t.hour, t.minute, t.second);
    if (t.fraction) {
        char frac[16];
        std::snprintf(frac, sizeof frac, "%09u", t.fraction);
        // Trailing zeros are cut: a fraction of 120000000 prints as ".12" and one of 500 as
        // ".0000005". The fraction is not zero here, so at least one digit stays.
        int k = 9;
        while (k > 0 && frac[k - 1] == '0') k--;
        out[n++] = '.';
        std::memcpy(out + n, frac, static_cast<size_t>(k));
        n += k;
    }
    out[n] = 0;
    return n;
}

// Takes a date, a time, or both joined by a space or 'T', and sets *kind to match. On false, *ts
// may already hold the date fields.
bool tsParseDateTime(const char *s, int64_t n, QVTSTimestampStruct *ts, int *kind) {
    *ts = QVTSTimestampStruct{};
    int64_t i = 0;
    while (i < n && s[i] == ' ') i++;
    while (n > i && s[n - 1] == ' ') n--;
    bool haveDate = false;
    // A '-' in the fifth place marks a date; the length of at least 10 keeps the reads of both
    // dashes and the day within the text.
    if (n - i >= 10 && s[i + 4] == '-') {
        int y = parseDigits(s, n, &i, 4);
        if (y < 0 || s[i++] != '-') return false;
        int m = parseDigits(s, n, &i, 2);
        if (m < 1 || m > 12 || s[i++] != '-') return false;
        int d = parseDigits(s, n, &i, 2);
        if (d < 1 || d > daysInMonth(y, m)) return false;
        ts->year = static_cast<int16_t>(y);
        ts->month = static_cast<uint16_t>(m);
        ts->day = static_cast<uint16_t>(d);
        haveDate = true;
        if (i == n) {
            *kind = TSV_DATE;
            return true;
        }
        if (s[i] != ' ' && s[i] != 'T') return false;
        i++;
    }
    int h = parseDigits(s, n, &i, 2);
    if (h < 0 || h > 23 || i >= n || s[i++] != ':') return false;
    int mi = parseDigits(s, n, &i, 2);
    if (mi < 0 || mi > 59) return false;
    int se = 0;
    // Seconds may be left out: "12:30" reads as 12:30:00. Values 60 and 61 pass, which leaves room
    // for leap seconds.
    if (i < n && s[i] == ':') {
        i++;
        se = parseDigits(s, n, &i, 2);
        if (se < 0 || se > 61) return false;
    }
    uint32_t frac = 0;
    if (i < n && s[i] == '.') {
        i++;
        int digits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            // The fraction is in billionths: ".5" gives 5, then eight zeros make it 500000000.
            // Digits past the ninth are read but dropped, which also keeps frac within 32 bits.
            if (digits < 9) frac = frac * 10 + static_cast<uint32_t>(s[i] - '0'), digits++;
            i++;
        }
        for (; digits < 9; digits++) frac *= 10;
    }
    // A zone suffix (+00, Z) is accepted and ignored: values are local.
    if (i < n && s[i] != '+' && s[i] != '-' && s[i] != 'Z') return false;
    ts->hour = static_cast<uint16_t>(h);
    ts->minute = static_cast<uint16_t>(mi);
    ts->second = static_cast<uint16_t>(se);
    ts->fraction = frac;
    *kind = haveDate ? TSV_TIMESTAMP : TSV_TIME;
    return true;
}

const char *tsStoreResultState(int r) {
    switch (r) {
    case TSSTORE_TRUNCATED: return "01004";
    case TSSTORE_NULL_NO_IND: return "22002";
    case TSSTORE_BAD_VALUE: return "22018";
    case TSSTORE_RANGE: return "22003";
    case TSSTORE_BAD_CTYPE: return "HY003";
    default: return nullptr;
    }
}

int32_t tsDefaultSqlType(uint32_t ctype) {
    switch (ctype) {
    case QVTS_C_SINTEGER: return QVTS_INTEGER;
    case QVTS_C_SBIGINT: return QVTS_BIGINT;
    case QVTS_C_SSMALLINT: return QVTS_SMALLINT;
    case QVTS_C_STINYINT: return QVTS_TINYINT;
    case QVTS_C_DOUBLE: return QVTS_DOUBLE;
    case QVTS_C_FLOAT: return QVTS_REAL;
    case QVTS_C_QVCHAR: return QVTS_WVARCHAR;
    case QVTS_C_CHAR: return QVTS_VARCHAR;
    case QVTS_C_BINARY: return QVTS_VARBINARY;
    case QVTS_C_TYPE_DATE: return QVTS_TYPE_DATE;
    case QVTS_C_TYPE_TIMESTAMP: return QVTS_TYPE_TIMESTAMP;
    default: return QVTS_WVARCHAR;
    }
}

// resultRows adds up across fetches, while *rowsFetched holds this one's count. Statuses below
// fetched are left as tsRowStatus set them.
void tsRowsetFinish(TSHandle *h, uint64_t fetched, uint64_t nrows) {
    h->st.resultRows += fetched;
    if (h->st.rowsFetched) *h->st.rowsFetched = static_cast<uint32_t>(fetched);
    if (h->st.rowStatus)
        for (uint64_t k = fetched; k < nrows; k++) h->st.rowStatus[k] = QVTS_ROW_NOROW;
}

void tsReportStore(TSHandle *h, int result, uint32_t col, uint64_t row, const char *name) {
    // Indexed by result, so the order must follow TSStoreResult, with an empty text for
    // TSSTORE_OK. The last text does not use the row.
    static const char *const texts[] = {
        "", "The value of column %s in row %llu was cut to its place.",
        "Column %s in row %llu is null, but no indicator is bound for it.",
        "The value of column %s in row %llu is not a value of the bound type.",
        "The value of column %s in row %llu is out of the bound type's range.",
        "Column %s is bound with a C type that is not known.",
    };
    // Ten digits, a space, the brackets and 128 bytes of name come to 141, plus the NUL, so a long
    // name is cut by %.128s and not by the buffer.
    char column[160];
    if (name && *name)
        std::snprintf(column, sizeof column, "%u (%.128s)", col, name);
    else
        std::snprintf(column, sizeof column, "%u", col);
    tsDiagAddf(h, tsStoreResultState(result), 0, texts[result], column, static_cast<unsigned long long>(row));
}

QVStatus tsFetchCancelled(TSHandle *h) {
    tsRowsetFinish(h, 0, 0);
    tsDiagAddf(h, "HY008", 0, "The operation was cancelled.");
    return QVTS_ERROR;
}

QVStatus tsFetchCheck(TSHandle *h, bool open, int32_t ncols) {
    if (!open) {
        tsDiagAddf(h, "24000", 0, "The statement has no open cursor.");
        return QVTS_ERROR;
    }
    const TSBindSet &cs = h->st.cols;
    // Looking at the last binding alone is enough only while cs.v is kept in rising order of
    // ordinal.
    if (cs.n && cs.v[cs.n - 1].ordinal > static_cast<uint32_t>(ncols)) {
        tsDiagAddf(h, "07009", 0, "Column %u is bound, but the result has %d.", cs.v[cs.n - 1].ordinal, ncols);
        return QVTS_ERROR;
    }
    return 0;
}

void tsRowStatus(TSHandle *h, uint64_t k, bool rowError, bool rowInfo) {
    if (h->st.rowStatus)
        h->st.rowStatus[k] = rowError ? QVTS_ROW_ERROR : rowInfo ? QVTS_ROW_SUCCESS_WITH_INFO : QVTS_ROW_SUCCESS;
}

QVStatus tsFetchStatus(bool info, bool rowErrors, uint64_t nrows) {
    // With one row there is no other result to keep, so its failure fails the fetch. In a rowset
    // of 10, a failed row gives QVTS_SUCCESS_WITH_INFO, and the row statuses tell which one it
    // was.
    if (rowErrors && nrows == 1) return QVTS_ERROR;
    return info || rowErrors ? QVTS_SUCCESS_WITH_INFO : 0;
}

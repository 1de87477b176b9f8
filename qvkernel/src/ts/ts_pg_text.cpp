/*
 * Turns one bound value into the text PostgreSQL parses for its column. The SQL type is first
 * mapped to a server type name, and the letters of that name then choose both the formatter and
 * whether the text needs quoting. A value whose kind does not fit the column is refused, not
 * converted, so the caller can send it another way. Text is appended to the caller's string, and
 * no state is kept between calls.
 */
#include "ts/ts_pg_text.h"

#include "ts/ts_text.h"

#include <charconv>
#include <cmath>

namespace {

// Digits are collected lowest first and then pushed out in reverse. The width only pads with zeros
// and never cuts: 7 at width 2 gives "07", 12345 at width 4 stays "12345". A 64-bit value needs at
// most 20 digits, so the width must not exceed the buffer's 24.
void appendDigits(std::string *out, uint64_t v, int width) {
    char buf[24];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v || n < width);
    while (n) out->push_back(buf[--n]);
}

bool appendDateTime(const char *type, const TSValue &v, std::string *out) {
    if (v.kind != TSV_DATE && v.kind != TSV_TIMESTAMP && v.kind != TSV_TIME) return false;
    const QVTSTimestampStruct &t = v.ts;
    // Index 4 is the terminating NUL in "date" and "time" and the 's' in "timestamp", so a
    // timestamp sets both flags.
    const bool date = type[0] == 'd' || type[4] == 's', time = type[0] == 't';
    if (date) {
        appendDigits(out, static_cast<uint64_t>(t.year), 4);
        out->push_back('-');
        appendDigits(out, t.month, 2);
        out->push_back('-');
        appendDigits(out, t.day, 2);
    }
    if (time) {
        if (date) out->push_back(' ');
        appendDigits(out, t.hour, 2);
        out->push_back(':');
        appendDigits(out, t.minute, 2);
        out->push_back(':');
        appendDigits(out, t.second, 2);
        out->push_back('.');
        appendDigits(out, t.fraction, 9);
    }
    // A time of day has no date to give a date column. It is refused only here, after digits were
    // appended, so out may have grown on false.
    return type[0] == 'd' ? v.kind != TSV_TIME : true;
}

} // namespace

// The other functions tell these names apart by their first letters, so a new name must not
// collide with those tests.
const char *tsPgTextType(int32_t sqltype) {
    switch (sqltype) {
    case QVTS_TINYINT: case QVTS_SMALLINT: case QVTS_INTEGER: case QVTS_BIGINT: return "bigint";
    case QVTS_DOUBLE: case QVTS_FLOAT: return "float8";
    case QVTS_CHAR: case QVTS_VARCHAR: case QVTS_LONGVARCHAR: case QVTS_WCHAR: case QVTS_WVARCHAR:
    case QVTS_WLONGVARCHAR: return "text";
    case QVTS_BINARY: case QVTS_VARBINARY: case QVTS_LONGVARBINARY: return "bytea";
    case QVTS_TYPE_DATE: return "date";
    case QVTS_TYPE_TIME: return "time";
    case QVTS_TYPE_TIMESTAMP: return "timestamp";
    default: return nullptr;
    }
}

bool tsPgQuotedInArray(int32_t sqltype) {
    const char *type = tsPgTextType(sqltype);
    // Only "float8" and "bigint" go unquoted; copyText also relies on this to skip escaping.
    return type && type[0] != 'f' && !(type[0] == 'b' && type[1] == 'i');
}

bool tsPgValueText(int32_t sqltype, const TSValue &v, std::string *out) {
    const char *type = tsPgTextType(sqltype);
    if (!type) return false;
    switch (type[0]) {
    case 'b':
        if (type[1] == 'i') { // bigint
            if (v.kind != TSV_INT) return false;
            if (v.i < 0) out->push_back('-');
            // Negating after the cast to unsigned keeps the lowest value defined: its magnitude,
            // 9223372036854775808, does not fit int64_t.
            appendDigits(out, v.i < 0 ? 0 - static_cast<uint64_t>(v.i) : static_cast<uint64_t>(v.i), 1);
            return true;
        }
        if (v.kind != TSV_BYTES) return false; // bytea: "\x" and hex digits
        {
            static const char hex[] = "0123456789abcdef";
            out->append("\\x");
            for (int64_t i = 0; i < v.n; i++) {
                unsigned char c = static_cast<const unsigned char *>(v.p)[i];
                out->push_back(hex[c >> 4]);
                out->push_back(hex[c & 15]);
            }
        }
        return true;
    case 'f': {
        if (v.kind != TSV_DOUBLE || !std::isfinite(v.d)) return false;
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof buf, v.d); // the shortest text that reads back to it
        out->append(buf, static_cast<size_t>(r.ptr - buf));
        return true;
    }
    case 't':
        if (type[1] == 'e') { // text
            if (v.kind == TSV_UTF8) {
                // Invalid bytes become U+FFFD, as the text's way through QVChars makes them.
                const auto *p = static_cast<const unsigned char *>(v.p);
                bool plain = true;
                // ASCII bytes are already valid UTF-8, so such text skips both conversions.
                for (int64_t i = 0; plain && i < v.n; i++) plain = p[i] < 0x80;
                if (plain) {
                    out->append(reinterpret_cast<const char *>(p), static_cast<size_t>(v.n));
                    return true;
                }
                // The first call only measures, the second fills the buffer.
                int64_t u = tsUtf8ToQV(p, v.n, nullptr, 0);
                std::u32string q(static_cast<size_t>(u), U' ');
                tsUtf8ToQV(p, v.n, reinterpret_cast<QVChar *>(q.data()), u);
                TSValue t = v;
                t.kind = TSV_QV;
                t.p = q.data();
                t.n = u;
                // Recurses once, as the kind is now TSV_QV; q must outlive the call because t.p
                // points into it.
                return tsPgValueText(sqltype, t, out);
            }
            if (v.kind != TSV_QV) return false;
            const size_t at = out->size();
            const int64_t bytes = tsQVToUtf8(static_cast<const QVChar *>(v.p), v.n, nullptr, 0);
            out->resize(at + static_cast<size_t>(bytes));
            tsQVToUtf8(static_cast<const QVChar *>(v.p), v.n, out->data() + at, bytes);
            return true;
        }
        return appendDateTime(type, v, out);
    case 'd': return appendDateTime(type, v, out);
    default: return false;
    }
}

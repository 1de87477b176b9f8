#include "ts/ts_dialect.h"

#include "ts/ts_diag.h"
#include "ts/ts_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* Text columns whose declaration gives no size. */
constexpr uint64_t kUnsizedText = 8192;

bool startsWith(const char *s, const char *p) {
    for (; *p; s++, p++)
        if (std::toupper(static_cast<unsigned char>(*s)) != *p) return false;
    return true;
}

bool contains(const char *s, const char *p) {
    size_t n = std::strlen(p);
    for (; *s; s++) {
        size_t k = 0;
        while (k < n && s[k] && std::toupper(static_cast<unsigned char>(s[k])) == p[k]) k++;
        if (k == n) return true;
    }
    return false;
}

/* "(p)" or "(p,s)" after the type word.  A size that is no number (a
 * negative one among them) is no size, as for a type without one; one
 * past the 64-bit range stays the largest, so that a column too wide to
 * read is reported as such rather than wrapped to a narrow one. */
void sizeOf(const char *decl, uint64_t *size, int32_t *digits) {
    const char *o = std::strchr(decl, '(');
    if (!o) return;
    const char *p = o + 1;
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '+') p++;
    uint64_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        n = n > (uint64_t(INT64_MAX) - uint64_t(*p - '0')) / 10 ? uint64_t(INT64_MAX) : n * 10 + uint64_t(*p - '0');
    *size = n;
    const char *c = std::strchr(o, ',');
    if (c) *digits = static_cast<int32_t>(std::strtol(c + 1, nullptr, 10));
}

} // namespace

bool tsDialectTypeName(int32_t dialect, int32_t t, uint64_t n, int32_t d, char *out, size_t cap) {
    const bool pg = dialect == TS_DIALECT_POSTGRES;
    if (n == 0) n = 1;
    switch (t) {
    case QVTS_CHAR: std::snprintf(out, cap, "CHAR(%llu)", static_cast<unsigned long long>(n)); return true;
    case QVTS_VARCHAR: std::snprintf(out, cap, "VARCHAR(%llu)", static_cast<unsigned long long>(n)); return true;
    // A name is respelled only where the database refuses the language's
    // own: PostgreSQL has no NVARCHAR, TINYINT, DOUBLE or BINARY.
    case QVTS_WCHAR: std::snprintf(out, cap, "NCHAR(%llu)", static_cast<unsigned long long>(n)); return true;
    case QVTS_WVARCHAR:
        std::snprintf(out, cap, pg ? "VARCHAR(%llu)" : "NVARCHAR(%llu)", static_cast<unsigned long long>(n));
        return true;
    case QVTS_LONGVARCHAR:
    case QVTS_WLONGVARCHAR: std::snprintf(out, cap, "%s", pg ? "TEXT" : "CLOB"); return true;
    case QVTS_BINARY:
        if (pg) std::snprintf(out, cap, "BYTEA");
        else std::snprintf(out, cap, "BINARY(%llu)", static_cast<unsigned long long>(n));
        return true;
    case QVTS_VARBINARY:
        if (pg) std::snprintf(out, cap, "BYTEA");
        else std::snprintf(out, cap, "VARBINARY(%llu)", static_cast<unsigned long long>(n));
        return true;
    case QVTS_LONGVARBINARY: std::snprintf(out, cap, "%s", pg ? "BYTEA" : "BLOB"); return true;
    case QVTS_DOUBLE:
    case QVTS_FLOAT: std::snprintf(out, cap, "%s", pg ? "DOUBLE PRECISION" : "DOUBLE"); return true;
    case QVTS_REAL: std::snprintf(out, cap, "REAL"); return true;
    case QVTS_DECIMAL:
    case QVTS_NUMERIC:
        std::snprintf(out, cap, "%s(%llu,%d)", t == QVTS_NUMERIC ? "NUMERIC" : "DECIMAL",
                      static_cast<unsigned long long>(n), d);
        return true;
    // SQLite's INTEGER is its 64-bit integer (and reads back as BIGINT):
    // a 32-bit column is written as INT there.
    case QVTS_INTEGER: std::snprintf(out, cap, "%s", pg ? "INTEGER" : "INT"); return true;
    case QVTS_SMALLINT: std::snprintf(out, cap, "SMALLINT"); return true;
    case QVTS_TINYINT: std::snprintf(out, cap, "%s", pg ? "SMALLINT" : "TINYINT"); return true;
    case QVTS_BIGINT: std::snprintf(out, cap, "BIGINT"); return true;
    case QVTS_TYPE_DATE: std::snprintf(out, cap, "DATE"); return true;
    // Digits are the fraction digits of a time or timestamp, -1 for none;
    // PostgreSQL keeps at most 6 (microseconds) and warns of more.
    case QVTS_TYPE_TIME:
    case QVTS_TYPE_TIMESTAMP: {
        const char *word = t == QVTS_TYPE_TIME ? "TIME" : "TIMESTAMP";
        if (d < 0) std::snprintf(out, cap, "%s", word);
        else std::snprintf(out, cap, "%s(%d)", word, pg && d > 6 ? 6 : d);
        return true;
    }
    default: return false;
    }
}

void tsSqliteDeclType(const char *decl, int32_t *t, uint64_t *size, int32_t *digits) {
    *size = 0;
    *digits = 0;
    if (!decl || !*decl) {
        *t = QVTS_WVARCHAR;
        *size = kUnsizedText;
        return;
    }
    // The words the dialect writes come first; SQLite's affinity rules decide the rest.
    if (startsWith(decl, "BIGINT")) *t = QVTS_BIGINT;
    else if (startsWith(decl, "SMALLINT")) *t = QVTS_SMALLINT;
    else if (startsWith(decl, "TINYINT")) *t = QVTS_TINYINT;
    // INTEGER holds SQLite's 64-bit values (a rowid among them); a bare INT
    // is the 32-bit column this dialect writes.
    else if (startsWith(decl, "INTEGER")) *t = QVTS_BIGINT;
    else if (startsWith(decl, "INT") && !std::isalnum(static_cast<unsigned char>(decl[3]))) *t = QVTS_INTEGER;
    else if (startsWith(decl, "DOUBLE") || startsWith(decl, "FLOAT")) *t = QVTS_DOUBLE;
    else if (startsWith(decl, "REAL")) *t = QVTS_REAL;
    else if (startsWith(decl, "DECIMAL")) *t = QVTS_DECIMAL;
    else if (startsWith(decl, "NUMERIC")) *t = QVTS_NUMERIC;
    else if (startsWith(decl, "DATETIME") || startsWith(decl, "TIMESTAMP")) *t = QVTS_TYPE_TIMESTAMP;
    else if (startsWith(decl, "DATE")) *t = QVTS_TYPE_DATE;
    else if (startsWith(decl, "TIME")) *t = QVTS_TYPE_TIME;
    else if (startsWith(decl, "NCHAR") || startsWith(decl, "CHAR") || startsWith(decl, "CHARACTER(")) *t = QVTS_WCHAR;
    else if (startsWith(decl, "VARBINARY")) *t = QVTS_VARBINARY;
    else if (startsWith(decl, "BINARY")) *t = QVTS_BINARY;
    else if (startsWith(decl, "BLOB")) *t = QVTS_LONGVARBINARY;
    else if (startsWith(decl, "CLOB") || startsWith(decl, "TEXT")) *t = QVTS_WLONGVARCHAR;
    else if (contains(decl, "INT")) *t = QVTS_BIGINT;
    else if (contains(decl, "CHAR") || contains(decl, "CLOB") || contains(decl, "TEXT")) *t = QVTS_WVARCHAR;
    else if (contains(decl, "BLOB")) *t = QVTS_LONGVARBINARY;
    else if (contains(decl, "REAL") || contains(decl, "FLOA") || contains(decl, "DOUB")) *t = QVTS_DOUBLE;
    else *t = QVTS_NUMERIC;
    // SQLite keeps a DECIMAL or NUMERIC without its precision as an
    // integer or a double: read as a double, no fraction is lost to a
    // scale of 0.
    if ((*t == QVTS_DECIMAL || *t == QVTS_NUMERIC) && !std::strchr(decl, '(')) *t = QVTS_DOUBLE;
    sizeOf(decl, size, digits);
    if (*size == 0) *size = tsDefaultColumnSize(*t);
}

int32_t tsNormalSqlType(int32_t t) { return t == QVTS_FLOAT ? QVTS_DOUBLE : t; }

uint64_t tsDefaultColumnSize(int32_t t) {
    switch (t) {
    case QVTS_BIGINT: return 19;
    case QVTS_INTEGER: return 10;
    case QVTS_SMALLINT: return 5;
    case QVTS_TINYINT: return 3;
    case QVTS_DOUBLE:
    case QVTS_FLOAT: return 15;
    case QVTS_REAL: return 7;
    case QVTS_DECIMAL:
    case QVTS_NUMERIC: return 38;
    case QVTS_TYPE_DATE: return 10;
    case QVTS_TYPE_TIME: return 8;
    case QVTS_TYPE_TIMESTAMP: return 26;
    default: return kUnsizedText;
    }
}

int64_t tsDisplaySize(int32_t t, uint64_t n) {
    switch (t) {
    case QVTS_BINARY:
    case QVTS_VARBINARY:
    case QVTS_LONGVARBINARY: return static_cast<int64_t>(2 * n);
    case QVTS_DOUBLE:
    case QVTS_FLOAT: return 24;
    case QVTS_REAL: return 14;
    case QVTS_DECIMAL:
    case QVTS_NUMERIC: return static_cast<int64_t>(n + 2);
    case QVTS_INTEGER:
    case QVTS_SMALLINT:
    case QVTS_TINYINT:
    case QVTS_BIGINT: return static_cast<int64_t>(n + 1);
    default: return static_cast<int64_t>(n);
    }
}

const char *tsSqlTypeName(int32_t t) {
    switch (t) {
    case QVTS_CHAR: return "CHAR";
    case QVTS_VARCHAR: return "VARCHAR";
    case QVTS_LONGVARCHAR: return "LONGVARCHAR";
    case QVTS_WCHAR: return "WCHAR";
    case QVTS_WVARCHAR: return "WVARCHAR";
    case QVTS_WLONGVARCHAR: return "WLONGVARCHAR";
    case QVTS_BINARY: return "BINARY";
    case QVTS_VARBINARY: return "VARBINARY";
    case QVTS_LONGVARBINARY: return "LONGVARBINARY";
    case QVTS_DOUBLE: return "DOUBLE";
    case QVTS_FLOAT: return "FLOAT";
    case QVTS_REAL: return "REAL";
    case QVTS_DECIMAL: return "DECIMAL";
    case QVTS_NUMERIC: return "NUMERIC";
    case QVTS_INTEGER: return "INTEGER";
    case QVTS_SMALLINT: return "SMALLINT";
    case QVTS_TINYINT: return "TINYINT";
    case QVTS_BIGINT: return "BIGINT";
    case QVTS_TYPE_DATE: return "DATE";
    case QVTS_TYPE_TIME: return "TIME";
    case QVTS_TYPE_TIMESTAMP: return "TIMESTAMP";
    default: return "UNKNOWN";
    }
}

int tsCommonColAttr(TSHandle *h, int32_t t, uint32_t field, void *value, int64_t buflen, int32_t *outlen,
                    QVStatus *st) {
    int64_t len = 0;
    auto intAnswer = [&](int64_t v) {
        *st = tsPutInteger(v, value, static_cast<int32_t>(buflen), &len);
        if (outlen) *outlen = static_cast<int32_t>(len);
        return 1;
    };
    switch (field) {
    case QVTS_DESC_CEI: {
        bool text = t == QVTS_CHAR || t == QVTS_VARCHAR || t == QVTS_LONGVARCHAR || t == QVTS_WCHAR ||
                    t == QVTS_WVARCHAR || t == QVTS_WLONGVARCHAR;
        // Text is delivered as QVChar, or as UTF-8 for the 8-bit types.
        return intAnswer(!text ? 0 : (t == QVTS_CHAR || t == QVTS_VARCHAR || t == QVTS_LONGVARCHAR) ? QV_CEI_UTF8
                                                                                                      : QV_CEI_UTF32);
    }
    case QVTS_DESC_COLUMN_INFO1: return intAnswer(0);
    case QVTS_DESC_FORMAT_WIDTH:
    case QVTS_DESC_FORMAT_DECIMALS:
    case QVTS_DESC_INFORMAT_WIDTH:
    case QVTS_DESC_INFORMAT_DECIMALS: return intAnswer(0);
    case QVTS_DESC_FORMAT_NAME:
    case QVTS_DESC_INFORMAT_NAME:
        *st = tsPutText(h, nullptr, 0, value, buflen, &len);
        if (outlen) *outlen = static_cast<int32_t>(len);
        return 1;
    case QVTS_DESC_NATIVE_DATA_CTYPE:
    case QVTS_DESC_NATIVE_DATA_OFFSET:
    case QVTS_DESC_NATIVE_IND_OFFSET:
    case QVTS_DESC_NATIVE_IND_SIZE:
    case QVTS_DESC_NATIVE_CEI:
        // There is no native row layout: callers bind rows themselves.
        tsDiagAddf(h, "HY091", 0, "Column attribute %u is not available: there is no native row layout.", field);
        *st = QVTS_ERROR;
        return 1;
    default: return 0;
    }
}

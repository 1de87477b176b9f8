// Identifier normalisation, C identifiers and file names for the generated
// unit.
#include "host/identifiers/identifiers.h"
#include "host/text/qvtext.h"

#include <cstring>
#include <initializer_list>

namespace {

bool isLetter(QVChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(QVChar c) { return c >= '0' && c <= '9'; }

// Words the C compilers of the code generator reserve, grouped by first
// letter, compared without regard to case.  Besides the C11 keywords the
// list holds what the compilers also treat as keywords (asm, typeof) and
// "actual".
constexpr const char *kReserved[] = {
    "_alignas", "_alignof", "_atomic", "_bool", "_complex", "_generic", "_imaginary",
    "_noreturn", "_static_assert", "_thread_local",
    "asm", "auto", "actual", "break", "case", "char", "const", "continue", "default", "do",
    "double", "else", "enum", "extern", "float", "for", "goto", "if", "inline", "int", "long",
    "register", "restrict", "return", "short", "signed", "sizeof", "static", "struct", "switch",
    "typedef", "typeof", "union", "unsigned", "void", "volatile", "while"};
constexpr size_t kLongestReserved = 14;  // "_static_assert"

QVChar lower(QVChar c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

constexpr char kHex[] = "0123456789ABCDEF";

// One character of an encoded name: kept, or "_" and 8 hexadecimal digits.
char *encodeChar(char *out, QVChar c, bool fileName) {
    if (isLetter(c) || isDigit(c) || c == '_' || (fileName && (c == '.' || c == '-' || c == ','))) {
        *out++ = static_cast<char>(c);
        return out;
    }
    *out++ = '_';
    for (int shift = 28; shift >= 0; shift -= 4) *out++ = kHex[(c >> shift) & 15];
    return out;
}

// Lower-case names the unit defines for itself (its other names start
// with an underscore, contain capitals or end in "_t").
constexpr const char *kUnitWords[] = {"pcp", "free", "malloc", "memcpy", "memmove", "memset", "numdata",
                                      "parmdata", "xfinit", "main", "chartype", "errno"};

bool equalsAscii(const QVChar *text, int64_t len, const char *w) {
    int64_t n = static_cast<int64_t>(std::strlen(w));
    if (n != len) return false;
    for (int64_t i = 0; i < n; ++i)
        if (text[i] != static_cast<QVChar>(w[i])) return false;
    return true;
}

bool endsWith(const QVChar *text, int64_t len, const char *w) {
    int64_t n = static_cast<int64_t>(std::strlen(w));
    return len >= n && equalsAscii(text + len - n, n, w);
}

bool startsWith(const QVChar *text, int64_t len, const char *w) {
    int64_t n = static_cast<int64_t>(std::strlen(w));
    return len >= n && equalsAscii(text, n, w);
}

bool isQuoted(const QVChar *text, int64_t len) {
    return len >= 2 && text[0] == '"' && text[len - 1] == '"';
}

// The prefix of a name that is not a plain C identifier: "__q_" for a
// quoted name (text and len then the part between the quotes), "__r_" for
// a C keyword, "__e_" for other characters; null for a plain one.
const char *identifierPrefix(const QVChar *&text, int64_t &len) {
    if (isQuoted(text, len)) {
        ++text;
        len -= 2;
        return "__q_";
    }
    if (qved_Reserved(text, len)) return "__r_";
    if (!qved_isaCompilerName(text, len)) return "__e_";
    return nullptr;
}

}  // namespace

extern "C" {

char qved_asCompilerAlpha(QVChar c) { return isLetter(c) ? static_cast<char>(c) : 0; }
char qved_asCompilerDigit(QVChar c) { return isDigit(c) ? static_cast<char>(c) : 0; }
char qved_asCompilerAlnum(QVChar c) { return (isLetter(c) || isDigit(c)) ? static_cast<char>(c) : 0; }
char qved_asCompilerFnameChar(QVChar c) {
    return (isLetter(c) || isDigit(c) || c == '.' || c == '-' || c == ',') ? static_cast<char>(c) : 0;
}

int qved_isaCompilerName(const QVChar *text, int64_t len) {
    if (text == nullptr || len < 1) return 0;
    if (!isLetter(text[0]) && text[0] != '_') return 0;
    for (int64_t i = 1; i < len; ++i)
        if (!isLetter(text[i]) && !isDigit(text[i]) && text[i] != '_') return 0;
    return 1;
}

int64_t qved_NormalizeAllIdents(QVChar *text, int64_t len) {
    if (len <= 0) return 0;
    QVChar first = text[0];
    if (first == '{' || first == '\'') return len;
    if (first == '.') {
        if (len == 1 || isLetter(text[1])) qvzstlo(text, len);
        return len;
    }
    if (first == '_' || isLetter(first)) {
        qvzstlo(text, len);
        return len;
    }
    if (first == '"') {
        if (isQuoted(text, len) && qved_isaCompilerName(text + 1, len - 2)) {
            std::memmove(text, text + 1, (len - 2) * sizeof(QVChar));
            len -= 2;
        }
        qvzstlo(text, len);
    }
    return len;
}

int64_t qved_NormalizeUnquotedIdents(QVChar *text, int64_t len) {
    if (len <= 0) return 0;
    QVChar first = text[0];
    bool eligible = first == '"' || first == '_' || isLetter(first) ||
                    (first == '.' && (len == 1 || isLetter(text[1])));
    if (!eligible) return len;
    bool inQuotes = false;
    for (int64_t i = 0; i < len; ++i) {
        if (text[i] == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (!inQuotes) qvzstlo(text + i, 1);
    }
    return len;
}

int qved_isQuotedName(const QVChar *text, int64_t len) {
    if (!isQuoted(text, len)) return 0;
    for (int64_t i = 1; i < len - 1; ++i) {
        if (text[i] != '"') continue;
        if (i + 1 >= len - 1 || text[i + 1] != '"') return 0;
        ++i;
    }
    return 1;
}

// A name read from a table's description is data: whatever quotes it holds
// are part of the name, so any name that is not a plain one is quoted.
int64_t qved_Colname2Ident(QVChar *buf, int64_t len, int64_t cap) {
    if (len <= 0 || qved_isaCompilerName(buf, len)) return len;
    int64_t quotes = 0;
    for (int64_t i = 0; i < len; ++i) quotes += buf[i] == '"';
    int64_t newlen = len + quotes + 2;
    if (newlen > cap) return -1;
    // Fill from the end so the text can be moved in place.
    int64_t w = newlen - 1;
    buf[w--] = '"';
    for (int64_t i = len - 1; i >= 0; --i) {
        buf[w--] = buf[i];
        if (buf[i] == '"') buf[w--] = '"';
    }
    buf[w] = '"';
    return newlen;
}

QVChar *qved_buf_or_dup(QVChar *buf, int64_t cap, const QVChar *text, int64_t len, QVPool *pool) {
    QVChar *dst = buf;
    if (len + 1 > cap) {
        dst = static_cast<QVChar *>(pool->ops->Alloc(pool, (len + 1) * sizeof(QVChar), 0));
        if (dst == nullptr) return nullptr;
    }
    std::memcpy(dst, text, len * sizeof(QVChar));
    dst[len] = 0;
    return dst;
}

int qved_Reserved(const QVChar *text, int64_t len) {
    if (text == nullptr || len <= 0 || len > static_cast<int64_t>(kLongestReserved)) return 0;
    QVChar f = lower(text[0]);
    bool seen = false;
    for (const char *w : kReserved) {
        if (static_cast<QVChar>(w[0]) != f) {
            if (seen) break;  // past the words of that letter
            continue;
        }
        seen = true;
        if (static_cast<int64_t>(std::strlen(w)) != len) continue;
        int64_t i = 0;
        while (i < len && lower(text[i]) == static_cast<QVChar>(w[i])) ++i;
        if (i == len) return 1;
    }
    return 0;
}

int qved_isPlainCompilerName(const QVChar *text, int64_t len) {
    if (!qved_isaCompilerName(text, len) || text[0] == '_' || qved_Reserved(text, len)) return 0;
    for (int64_t i = 0; i < len; ++i)
        if (text[i] >= 'A' && text[i] <= 'Z') return 0;
    // The endings the generator appends to a name of its own or of the program.
    for (const char *end : {"ind", "arr", "_varinfo", "_t"})
        if (endsWith(text, len, end)) return 0;
    for (const char *start : {"qved_", "cpkg_", "rtl_"})
        if (startsWith(text, len, start)) return 0;
    for (const char *w : kUnitWords)
        if (equalsAscii(text, len, w)) return 0;
    return 1;
}

char *qved_encodeNameForCompiler(char *out, const QVChar *text, int64_t len) {
    char *p = out;
    const char *prefix = identifierPrefix(text, len);
    bool escaped = prefix && prefix[2] != 'r';
    if (!prefix && !qved_isPlainCompilerName(text, len)) {
        prefix = "__u_";
        escaped = false;
    }
    if (!prefix) {
        for (int64_t i = 0; i < len; ++i) *p++ = static_cast<char>(text[i]);
        *p = 0;
        return out;
    }
    std::memcpy(p, prefix, 4);
    p += 4;
    for (int64_t i = 0; i < len; ++i) {
        // Escaped text doubles its underscores, so that an escape
        // ("_" and eight hexadecimal digits) reads one way only.
        if (escaped && text[i] == '_') *p++ = '_';
        p = encodeChar(p, text[i], false);
    }
    *p++ = '_';
    *p++ = 'Y';
    *p = 0;
    return out;
}

char *qved_encodeIdentifierForCompiler(char *out, const QVChar *text, int64_t len) {
    char *p = out;
    if (const char *prefix = identifierPrefix(text, len)) {
        std::memcpy(p, prefix, 4);
        p += 4;
    }
    for (int64_t i = 0; i < len; ++i) p = encodeChar(p, text[i], false);
    *p = 0;
    return out;
}

char *qved_encodeFileNameForCompiler(char *out, const QVChar *text, int64_t len) {
    char *p = out;
    for (int64_t i = 0; i < len; ++i) p = encodeChar(p, text[i], true);
    *p = 0;
    return out;
}

void qved_ft(QVChar c, QVChar *buf, int64_t count) {
    for (int64_t i = 0; i < count; ++i) buf[i] = c;
}

void qved_fb(uint8_t c, uint8_t *buf, int64_t count) {
    if (count > 0) std::memset(buf, c, static_cast<size_t>(count));
}

}  // extern "C"

// SQL text and connect strings of the PostgreSQL gateway.
#include "hostext/qviog/pg_sql.h"

#include <string.h>

#include <qvkernel/kernel/utf8.h>

namespace qviog {

namespace {

bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Everything from 0x80 up counts as a letter, so non-ASCII letters may stand in bare names.
bool isIdentStart(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80; }
bool isIdentPart(char32_t c) { return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$'; }
// Folds ASCII only: 'A' (65) becomes 'a' (97), and characters outside A to Z pass through
// unchanged.
char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// A quoted identifier at s[i]: its end (after the closing quote) and its
// text; false when it does not close.
bool quotedAt(const Text &s, size_t i, size_t &end, Text &ident)
{
    ident.clear();
    for (size_t k = i + 1; k < s.size(); k++) {
        if (s[k] != '"') {
            ident.push_back(s[k]);
            continue;
        }
        // Two quotes in a row are one quote of the name, and k skips the second. The six
        // characters "a""b" give a"b with end at 6.
        if (k + 1 < s.size() && s[k + 1] == '"') {
            ident.push_back('"');
            k++;
            continue;
        }
        end = k + 1;
        // An empty pair of quotes closes properly but names nothing, so it is refused.
        return !ident.empty();
    }
    return false;
}

// A bare or quoted identifier at s[i], blanks before it passed over.
bool identAt(const Text &s, size_t &i, Text &ident)
{
    while (i < s.size() && isBlank(s[i]))
        i++;
    if (i >= s.size())
        return false;
    if (s[i] == '"') {
        size_t end = 0;
        if (!quotedAt(s, i, end, ident))
            return false;
        i = end;
        return true;
    }
    if (!isIdentStart(s[i]))
        return false;
    ident.clear();
    // Stops at the first character that cannot belong to a name and leaves i there: from "Abc, d"
    // it takes abc and i is 3, at the comma.
    while (i < s.size() && isIdentPart(s[i]))
        ident.push_back(lower(s[i++]));
    return true;
}

bool wordAt(const Text &s, size_t &i, Text &word)
{
    while (i < s.size() && isBlank(s[i]))
        i++;
    word.clear();
    // Digits end a word, unlike in identAt. The result is in lower case, so callers compare it
    // with lower-case words only.
    while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z') || s[i] == '_'))
        word.push_back(lower(s[i++]));
    return !word.empty();
}

bool numberOrTruth(const Text &v)
{
    if (v.empty())
        return false;
    bool digits = true;
    for (char32_t c : v)
        digits = digits && c >= '0' && c <= '9';
    // Only plain digits count as a number, without sign or decimal point. The value arrives
    // already folded by tableOptions, so ON and True match too.
    return digits || v == fromAscii("true") || v == fromAscii("false") || v == fromAscii("on") ||
           v == fromAscii("off");
}

// These names go into the WITH clause unquoted, so a setting must be listed here to get through.
// Entries have to be lower case and made of letters and underscores, as wordAt yields nothing
// else.
const char *const kStorageSettings[] = {
    "fillfactor", "toast_tuple_target", "parallel_workers", "autovacuum_enabled",
    "autovacuum_vacuum_threshold", "autovacuum_analyze_threshold",
};

bool allowedSetting(const Text &name)
{
    for (const char *s : kStorageSettings)
        if (name == fromAscii(s))
            return true;
    return false;
}

} // namespace

Text fromAscii(const char *s)
{
    Text t;
    // The cast to unsigned char keeps a byte above 127 from being sign-extended into a huge code
    // point where char is signed.
    while (*s)
        t.push_back(char32_t(static_cast<unsigned char>(*s++)));
    return t;
}

std::string toUtf8(const Text &t)
{
    std::string s;
    for (char32_t c : t) {
        unsigned char b[4];
        s.append(reinterpret_cast<const char *>(b), qvUtf8Encode(QVChar(c), b));
    }
    return s;
}

Text fromUtf8(const std::string &s)
{
    Text t;
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    for (size_t i = 0; i < s.size();) {
        QVChar c = 0xFFFD; // a malformed byte stands for itself as U+FFFD
        size_t n = qvUtf8Decode(p + i, s.size() - i, &c);
        t.push_back(char32_t(c));
        // A decode that consumes nothing still moves on one byte, otherwise the loop would never
        // end.
        i += n ? n : 1;
    }
    return t;
}

// text between two marks, each mark inside it doubled.
Text enclosed(const Text &text, char32_t mark)
{
    Text q(1, mark);
    for (char32_t c : text) {
        q.push_back(c);
        if (c == mark)
            q.push_back(mark);
    }
    q.push_back(mark);
    return q;
}

Text quoteIdent(const Text &name) { return enclosed(name, '"'); }

Text quoteLiteral(const Text &text) { return enclosed(text, '\''); }

bool nameOf(const Text &written, bool fold, Text &ident)
{
    if (written.empty())
        return false;
    if (written[0] == '"') {
        size_t end = 0;
        // The closing quote must be the last character, so "a"b is refused.
        return quotedAt(written, 0, end, ident) && end == written.size();
    }
    ident.clear();
    // A bare name is not checked for its characters: my col passes as one identifier, so the
    // result needs quoteIdent before it goes into SQL.
    for (char32_t c : written)
        ident.push_back(fold ? lower(c) : c);
    return true;
}

bool identifierList(const Text &text, std::vector<Text> &idents)
{
    idents.clear();
    size_t i = 0;
    for (;;) {
        Text id;
        // Each round must find a name, so an empty text and a trailing comma both fail. On failure
        // idents may already hold the names read before.
        if (!identAt(text, i, id))
            return false;
        idents.push_back(id);
        while (i < text.size() && isBlank(text[i]))
            i++;
        if (i == text.size())
            return true;
        if (text[i] != ',')
            return false;
        i++;
    }
}

bool tableOptions(const Text &text, Text &beforeTable, Text &withClause)
{
    // Both results are rebuilt from checked words rather than copied from the text: "unlogged with
    // (FillFactor = 70)" gives "UNLOGGED " and " WITH (fillfactor=70)". The blanks in them let
    // writeTarget join them straight into its CREATE statement. After a false return they may be
    // partly filled.
    beforeTable.clear();
    withClause.clear();
    size_t i = 0;
    Text word;
    while (wordAt(text, i, word)) {
        if (word == fromAscii("unlogged") && beforeTable.empty()) {
            beforeTable = fromAscii("UNLOGGED ");
            continue;
        }
        // A second UNLOGGED also lands here and is refused, so each clause may appear once, in
        // either order.
        if (word != fromAscii("with") || !withClause.empty())
            return false;
        while (i < text.size() && isBlank(text[i]))
            i++;
        if (i >= text.size() || text[i] != '(')
            return false;
        i++;
        withClause = fromAscii(" WITH (");
        for (bool first = true;; first = false) {
            Text name, value;
            if (!wordAt(text, i, name) || !allowedSetting(name))
                return false;
            while (i < text.size() && isBlank(text[i]))
                i++;
            if (i >= text.size() || text[i] != '=')
                return false;
            i++;
            while (i < text.size() && isBlank(text[i]))
                i++;
            while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'z') ||
                                       (text[i] >= 'A' && text[i] <= 'Z')))
                value.push_back(lower(text[i++]));
            // For fillfactor=0.2 the value read is 0, which passes; the point left over is then
            // neither a comma nor a closing parenthesis, and the text is refused.
            if (!numberOrTruth(value))
                return false;
            if (!first)
                withClause += fromAscii(", ");
            withClause += name + Text(1, '=') + value;
            while (i < text.size() && isBlank(text[i]))
                i++;
            if (i < text.size() && text[i] == ',') {
                i++;
                continue;
            }
            if (i < text.size() && text[i] == ')') {
                i++;
                break;
            }
            return false;
        }
        withClause += fromAscii(")");
    }
    while (i < text.size() && isBlank(text[i]))
        i++;
    // The loop ends at the first thing that is not a word. Only blanks may remain, so a stray
    // semicolon fails, while an empty text succeeds with both results empty.
    return i == text.size();
}

std::vector<ConnPair> parseConnStr(const Text &s)
{
    std::vector<ConnPair> pairs;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i]))
            i++;
        size_t eq = i;
        while (eq < s.size() && s[eq] != '=' && s[eq] != ';')
            eq++;
        // A piece without an equals sign before its semicolon is skipped, and reading goes on with
        // the next one.
        if (eq >= s.size() || s[eq] != '=') {
            i = eq + 1;
            continue;
        }
        ConnPair p;
        p.key = s.substr(i, eq - i);
        while (!p.key.empty() && isBlank(p.key.back()))
            p.key.pop_back();
        size_t v = eq + 1;
        while (v < s.size() && isBlank(s[v]))
            v++;
        if (v < s.size() && s[v] == '{') {
            size_t e = v + 1;
            for (; e < s.size(); e++) {
                // Inside braces a semicolon is plain text and a doubled closing brace stands for
                // one: {a;b}}c} gives a;b}c. Without a closing brace the value takes the rest of
                // the string.
                if (s[e] == '}' && e + 1 < s.size() && s[e + 1] == '}') {
                    p.value.push_back('}');
                    e++;
                } else if (s[e] == '}') {
                    break;
                } else {
                    p.value.push_back(s[e]);
                }
            }
            i = e;
            // Whatever stands between the closing brace and the next semicolon is dropped.
            while (i < s.size() && s[i] != ';')
                i++;
            i++;
        } else {
            size_t e = v;
            while (e < s.size() && s[e] != ';')
                e++;
            p.value = s.substr(v, e - v);
            while (!p.value.empty() && isBlank(p.value.back()))
                p.value.pop_back();
            i = e + 1;
        }
        if (!p.key.empty())
            pairs.push_back(p);
    }
    return pairs;
}

bool equalsNoCase(const Text &a, const Text &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool equalsNoCase(const Text &a, const char *b) { return equalsNoCase(a, fromAscii(b)); }

const Text *connValue(const std::vector<ConnPair> &pairs, const char *key)
{
    // The first pair with the key wins when it is repeated. The pointer leads into pairs and holds
    // only while that vector is unchanged.
    for (const ConnPair &p : pairs)
        if (equalsNoCase(p.key, key))
            return &p.value;
    return nullptr;
}

Text joinConnStr(const std::vector<ConnPair> &pairs)
{
    Text out;
    for (const ConnPair &p : pairs) {
        out += p.key;
        out.push_back('=');
        // Braces go around values parseConnStr would otherwise read differently: a semicolon would
        // end the value, an opening brace could start a braced one, and outer blanks would be
        // trimmed. Blanks inside a value need none.
        bool braces = p.value.find_first_of(U";{}") != Text::npos ||
                      (!p.value.empty() && (isBlank(p.value.front()) || isBlank(p.value.back())));
        if (braces) {
            out.push_back('{');
            for (char32_t c : p.value) {
                out.push_back(c);
                if (c == '}')
                    out.push_back('}');
            }
            out.push_back('}');
        } else {
            out += p.value;
        }
        out.push_back(';');
    }
    return out;
}

} // namespace qviog

// Reading user-defined formats from XML through the kernel's XML parser.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <utility>

#include "hostext/hostext.h"
#include "hostext/qvefmt/format_store.h"
#include "kernel.h"

namespace qvk::fmt {

namespace {

// Parses an XML text of formats, format and value elements into Format records and puts them in a
// store. applyFormatsXml runs the kernel's parser, whose callbacks share one Reader: depth tells
// which element is legal, and current and value point at what is being filled. The formats reach
// the store only after the whole text has parsed, so a bad element late in the text leaves the
// store untouched. A handler that refuses an element records the reason in the reader and returns
// a status, which applyFormatsXml reports to the journal.
struct Reader {
    std::vector<std::pair<std::u32string, Format>> formats;
    Format *current = nullptr;
    Format::Value *value = nullptr;
    int depth = 0;
    std::string error;
};

std::u32string text(const QVChar *s, int64_t n) { return std::u32string(reinterpret_cast<const char32_t *>(s), (size_t)n); }

// Both texts must end together: "format" matches neither "form" nor "formats".
bool is(const QVChar *s, int64_t n, const char *ascii)
{
    int64_t i = 0;
    for (; i < n && ascii[i] != 0; i++)
        if (s[i] != QVChar((unsigned char)ascii[i]))
            return false;
    return i == n && ascii[i] == 0;
}

const QVEXMLAttr *attr(const QVEXMLAttr *attrs, int32_t n, const char *name)
{
    for (int32_t i = 0; i < n; i++)
        if (is(attrs[i].name, attrs[i].namelen, name))
            return &attrs[i];
    return nullptr;
}

// A whole decimal number within [lo, hi], or false.
bool integer(const QVEXMLAttr *a, int32_t lo, int32_t hi, int32_t *out)
{
    // Six digits at most keep v at 999999 or less, so it cannot overflow before the range check; a
    // sign or blank is refused below.
    if (a->valuelen < 1 || a->valuelen > 6)
        return false;
    int32_t v = 0;
    for (int64_t i = 0; i < a->valuelen; i++) {
        if (a->value[i] < '0' || a->value[i] > '9')
            return false;
        v = v * 10 + (int32_t)(a->value[i] - '0');
    }
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool validName(const QVChar *s, int64_t n)
{
    if (n < 1 || n > 31)
        return false;
    for (int64_t i = 0; i < n; i++) {
        QVChar c = s[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        // A $ counts only in first place and not alone: "$AB" and "_x1" pass, while "$", "1A" and
        // "A$" do not.
        if (!(letter || (digit && i > 0) || (c == '$' && i == 0 && n > 1)))
            return false;
    }
    return true;
}

QVStatus bad(Reader *r, const char *why)
{
    r->error = why;
    return QVEFMT_BADFORMAT;
}

QVStatus startFormat(Reader *r, const QVEXMLAttr *attrs, int32_t n)
{
    const QVEXMLAttr *name = attr(attrs, n, "name");
    if (name == nullptr || !validName(name->value, name->valuelen))
        return bad(r, "a format needs a name of 1 to 31 letters, digits or _ (a leading $ for text)");
    // Zeroed, so defDec is 0 when there is no decimals attribute.
    Format f = {};
    f.info.class1 = QVEFMT_NUMERIC;
    if (const QVEXMLAttr *type = attr(attrs, n, "type")) {
        if (is(type->value, type->valuelen, "character"))
            f.info.class1 = QVEFMT_CHARACTER;
        else if (!is(type->value, type->valuelen, "numeric"))
            return bad(r, "type is numeric or character");
    }
    bool character = f.info.class1 == QVEFMT_CHARACTER;
    if ((name->value[0] == '$') != character)
        return bad(r, "a character format's name begins with $, a numeric one's does not");
    f.info.minWidth = 1;
    // Set before the width attribute is read, because maxWidth is its upper limit: width 40 is
    // refused for a numeric format and accepted for a character one.
    f.info.maxWidth = character ? 32767 : 32;
    f.info.defWidth = character ? 1 : 8;
    f.info.maxDec = character ? 0 : 31;
    f.info.userDefined = 1;
    if (const QVEXMLAttr *w = attr(attrs, n, "width"))
        if (!integer(w, 1, f.info.maxWidth, &f.info.defWidth))
            return bad(r, "width is out of range");
    if (const QVEXMLAttr *d = attr(attrs, n, "decimals"))
        if (character || !integer(d, 0, 31, &f.info.defDec))
            return bad(r, "decimals are 0 to 31, for numeric formats only");
    std::u32string key;
    for (int64_t i = 0; i < name->valuelen; i++) {
        QVChar c = name->value[i];
        // validName let through only ASCII letters, so this folds the whole name: "$abc" is filed
        // as "$ABC".
        c = c >= 'a' && c <= 'z' ? c - 32 : c;
        f.info.name[i] = c;
        key.push_back(char32_t(c));
    }
    r->formats.emplace_back(std::move(key), std::move(f));
    // Appending may move the vector's elements, so current is taken afresh each time and older
    // pointers into formats are stale.
    r->current = &r->formats.back().second;
    return 0;
}

QVStatus onStart(void *ctx, const QVChar *name, int64_t len, const QVEXMLAttr *attrs, int32_t n)
{
    Reader *r = static_cast<Reader *>(ctx);
    // The parser calls this handler, so running out of memory becomes a status here instead of an
    // exception thrown through the parser.
    try {
        r->depth++;
        if (r->depth == 1)
            return is(name, len, "formats") ? 0 : bad(r, "the root element is formats");
        if (r->depth == 2)
            return is(name, len, "format") ? startFormat(r, attrs, n) : bad(r, "formats holds format elements");
        if (r->depth == 3 && is(name, len, "value")) {
            const QVEXMLAttr *m = attr(attrs, n, "match");
            if (m == nullptr)
                return bad(r, "a value needs match");
            Format::Value v = {text(m->value, m->valuelen), false, 0, {}};
            while (!v.match.empty() && v.match.back() == U' ')
                v.match.pop_back();
            if (r->current->info.class1 == QVEFMT_NUMERIC) {
                std::string narrow(v.match.begin(), v.match.end());
                char *end = nullptr;
                v.number = strtod(narrow.c_str(), &end);
                // strtod must consume the whole text: "12" and "1e3" pass, "12x" and an empty
                // match do not.
                v.hasNumber = !narrow.empty() && end != nullptr && *end == 0;
                if (!v.hasNumber)
                    return bad(r, "a numeric format matches numbers");
            }
            r->current->values.push_back(std::move(v));
            r->value = &r->current->values.back();
            return 0;
        }
        return bad(r, "a format holds value elements");
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
}

QVStatus onEnd(void *ctx, const QVChar *, int64_t)
{
    Reader *r = static_cast<Reader *>(ctx);
    // depth still counts the element that is ending, so 3 means a value closes. onChars then
    // ignores the text between values, such as line breaks.
    if (r->depth == 3)
        r->value = nullptr;
    r->depth--;
    return 0;
}

QVStatus onChars(void *ctx, const QVChar *s, int64_t n)
{
    Reader *r = static_cast<Reader *>(ctx);
    if (r->value == nullptr)
        return 0;
    try {
        // A parser may deliver one text in pieces, so the label grows by appending: "Ye" then "s"
        // gives "Yes".
        r->value->label += text(s, n);
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    return 0;
}

const QVEXMLHandlers kHandlers = {onStart, onEnd, onChars};

void report(QVJournal *jnl, const char *fmt8, ...)
{
    if (jnl == nullptr)
        return;
    size_t n = 0;
    // The journal takes the format as QVChar text, so it is converted first; va_start still names
    // fmt8, the last named parameter.
    QVChar *fmt = qvk_Utf8ToQV(fmt8, strlen(fmt8), &n);
    if (fmt == nullptr)
        return;
    va_list ap;
    va_start(ap, fmt8);
    jnl->ops->MessageToJnl(jnl, QVLOG_ERROR, 0, fmt, ap);
    va_end(ap);
    free(fmt);
}

} // namespace

QVStatus applyFormatsXml(Store &store, const QVChar *xml, int64_t len, const char *source,
                         QVJournal *jnl)
{
    Reader r;
    QVEXMLParms parms = {};
    parms.encoding = QV_CEI_UTF32;
    parms.textEncoding = QV_CEI_UTF32;
    parms.handlers = &kHandlers;
    parms.ctx = &r;
    QVEXMLParser *p = qvk_XmlFactory()->ops->Create(qvk_XmlFactory(), &parms, "qvefmt formats");
    if (p == nullptr)
        return QV_NOMEM;
    // A byte-order mark is no part of the document.
    if (len > 0 && (xml[0] == 0xfeff || xml[0] == 0xfffe)) {
        xml++;
        len--;
    }
    // The length goes in as bytes, not characters, and a negative len counts as empty.
    QVStatus st = p->ops->Parse(p, xml, (size_t)(len > 0 ? len : 0) * sizeof(QVChar), QVEXML_FINAL);
    int64_t line = 0;
    const char *why = st == QVEXML_BADXML ? p->ops->Error(p, &line) : r.error.c_str();
    if (st != QVEXML_DONE) {
        if (st == QVEXML_BADXML)
            report(jnl, "user-defined formats from %hs: line %lld: %hs", source ? source : "", (long long)line, why);
        else if (st == QVEFMT_BADFORMAT)
            report(jnl, "user-defined formats from %hs: %hs", source ? source : "", why);
        // Destroyed only after the report, since why may point at text the parser owns.
        p->ops->Destroy(p);
        return st;
    }
    p->ops->Destroy(p);
    try {
        // Stored in text order, so when a name occurs twice the later format wins.
        for (auto &f : r.formats)
            store.put(f.first, std::move(f.second));
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    return 0;
}

} // namespace qvk::fmt

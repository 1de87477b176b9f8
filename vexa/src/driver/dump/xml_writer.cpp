// The writer of the XML dump: elements, attributes and values as lines of
// text, each line a message of the dump's journal.
#include "driver/dump/xml_writer.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace xmldump {

namespace {

// Copies exactly n characters, zeros included, unlike the two forms below, which stop at the first
// zero.
void appendStrings(Writer &w, const QVChar *t, size_t n)
{
    for (size_t i = 0; i < n; i++)
        w.line.push_back(static_cast<char32_t>(t[i]));
}
void appendStrings(Writer &w, const char *t)
{
    // Going through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes character 0xE9,
    // not 0xFFFFFFE9 where char is signed.
    for (; *t; t++)
        w.line.push_back(static_cast<unsigned char>(*t));
}
void appendStrings(Writer &w, const QVChar *t)
{
    if (t != nullptr)
        for (; *t; t++)
            w.line.push_back(static_cast<char32_t>(*t));
}

void writeLine(Writer &w)
{
    // The line is passed as an argument with its length, so a percent sign in it is not taken for
    // a format and it needs no terminator. The first text of the pair is always empty.
    static const QVChar kFmt[] = {'%', '.', '*', 's', '%', '.', '*', 's', 0};
    static const QVChar kNone[] = {0};
    journalMessage(w.jnl, 4, kFmt, 0, kNone, static_cast<int>(w.line.size()),
                   reinterpret_cast<const QVChar *>(w.line.data()));
    w.line.clear();
}

void blanks(Writer &w) { w.line.append(static_cast<size_t>(w.indent > 0 ? w.indent : 0), U' '); }

// A tag name given as QVChar text or, when that is null, as 8-bit text.
void tagName(Writer &w, const QVChar *qtag, const char *ctag)
{
    if (qtag)
        appendStrings(w, qtag);
    else
        appendStrings(w, ctag);
}

} // namespace

void journalMessage(QVJournal *j, int32_t level, const QVChar *fmt, ...)
{
    if (j == nullptr)
        return;
    va_list ap;
    va_start(ap, fmt);
    j->ops->MessageToJnl(j, level, 0, fmt, ap);
    va_end(ap);
}

std::string addr(const void *p)
{
    if (p == nullptr)
        return {};
    char b[32];
    // At least eight digits, more when needed: 0x1A2B becomes 0x00001A2B.
    snprintf(b, sizeof b, "0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return b;
}
std::string number(long long n) { return std::to_string(n); }

void tag(Writer &w, const QVChar *qtag, const char *ctag, std::initializer_list<Attr> attrs, bool empty)
{
    blanks(w);
    appendStrings(w, "<");
    tagName(w, qtag, ctag);
    for (const Attr &a : attrs) {
        // A prepared text goes in as it stands, with no name or equals sign.
        if (a.prepared) {
            if (a.qvalue == nullptr || a.qvalue[0] == 0)
                continue;
            appendStrings(w, " ");
            appendStrings(w, a.qvalue);
            continue;
        }
        // An attribute without a value disappears, name included, which is how null addresses stay
        // out of the dump. Otherwise Attr{"numelem", "12"} gives " numelem=12", without quotes.
        if (a.qvalue == nullptr && a.value.empty())
            continue;
        appendStrings(w, " ");
        appendStrings(w, a.name);
        appendStrings(w, "=");
        if (a.qvalue)
            appendStrings(w, a.qvalue);
        else
            appendStrings(w, a.value.c_str());
    }
    appendStrings(w, empty ? " />" : ">");
    writeLine(w);
    // The indent grows only after the start tag is written, so it applies to the children. Each
    // such tag needs one matching end(), or all later lines are shifted.
    if (!empty)
        w.indent += w.step;
}
void appendStartTagWithAttributes(Writer &w, const char *t, std::initializer_list<Attr> attrs) { tag(w, nullptr, t, attrs, false); }
void appendTagWithAttributes(Writer &w, const char *t, std::initializer_list<Attr> attrs) { tag(w, nullptr, t, attrs, true); }
void end(Writer &w, const QVChar *qtag, const char *ctag)
{
    // Stepping back first puts the end tag in the column of its start tag.
    w.indent -= w.step;
    blanks(w);
    appendStrings(w, "</");
    tagName(w, qtag, ctag);
    appendStrings(w, ">");
    writeLine(w);
}
void end(Writer &w, const char *t) { end(w, nullptr, t); }

void appendValueStringL(Writer &w, const char *t, const QVChar *text, size_t len)
{
    if (text == nullptr || len == 0)
        return;
    blanks(w);
    appendStrings(w, "<");
    appendStrings(w, t);
    appendStrings(w, ">");
    // A text of 1500 characters is written as its first 1024.
    appendStrings(w, text, len < kMaxText ? len : kMaxText);
    appendStrings(w, "</");
    appendStrings(w, t);
    appendStrings(w, ">");
    writeLine(w);
}
void appendValueStringL(Writer &w, const char *t, const std::string &text)
{
    std::u32string q(text.begin(), text.end());
    appendValueStringL(w, t, reinterpret_cast<const QVChar *>(q.data()), q.size());
}
// Zero is written too, since its text "0" is not empty.
void appendValueInteger(Writer &w, const char *t, long long n) { appendValueStringL(w, t, number(n)); }

const QVChar *bare(const QVChar *name)
{
    // The longer "VEXA_PackLang_" must come before "VEXA_", which would match first and leave
    // "PackLang_" on the name.
    static const char *const prefixes[] = {"VEXAC_", "VEXA_PackLang_", "VEXA_"};
    for (const char *p : prefixes) {
        size_t n = strlen(p), i = 0;
        // A name shorter than the prefix differs at its closing zero, so the comparison never
        // reads past its end.
        while (i < n && name[i] == static_cast<unsigned char>(p[i]))
            i++;
        if (i == n)
            return name + n;
    }
    return name;
}

// Drops one blank at most, and likewise returns a pointer into the caller's buffer.
const QVChar *flagText(const QVChar *decoded) { return decoded[0] == ' ' ? decoded + 1 : decoded; }

} // namespace xmldump

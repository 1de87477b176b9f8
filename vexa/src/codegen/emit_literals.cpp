/*
 * emit_literals.cpp - program text inside generated literals and comments.
 * Every byte outside printable ASCII, quotes, backslashes and question
 * marks (trigraphs) is escaped, and nothing can end a comment, so no
 * program text can change the generated C.
 */
#include <cstdio>
#include <cstring>

#include "codegen/emit.h"
#include "core/parm_flags.h"

namespace {

void put(comp *c, const char *text) { qved_genCode(c, int32_t(std::strlen(text)), text); }

bool plainInLiteral(uint32_t ch)
{
    return ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\' && ch != '?';
}

// Printable ASCII as it stands, quotes, backslashes and question marks
// (trigraphs) with a backslash; false for anything else.
bool asciiInLiteral(comp *c, uint32_t ch)
{
    char buf[2];
    if (plainInLiteral(ch)) {
        buf[0] = char(ch);
        qved_genCode(c, 1, buf);
        return true;
    }
    if (ch == '"' || ch == '\\' || ch == '?') {
        buf[0] = '\\';
        buf[1] = char(ch);
        qved_genCode(c, 2, buf);
        return true;
    }
    return false;
}

// Any other character: an octal escape (three digits at most, so it never
// runs into a following digit) or, in a wide literal, a universal
// character name.
void escaped(comp *c, uint32_t ch, bool wide)
{
    char buf[16];
    if (!wide || ch < 0xa0) {
        qved_genCode(c, std::snprintf(buf, sizeof buf, "\\%03o", ch), buf);
        return;
    }
    if ((ch >= 0xd800 && ch <= 0xdfff) || ch > 0x10ffff) ch = 0xfffd; // no character
    qved_genCode(c, std::snprintf(buf, sizeof buf, "\\U%08X", ch), buf);
}

} // namespace

extern "C" {

void qved_genCString(comp *c, const QVChar *text, int32_t length, int wide)
{
    bool csource = qved_pfTest(c->vexa, VEXA_PF_CSOURCE);
    if (wide) {
        put(c, csource ? "(\"" : "QVTEXT(\"");
        for (int32_t i = 0; i < length; i++)
            if (!asciiInLiteral(c, text[i])) escaped(c, text[i], true);
        put(c, "\")");
        return;
    }
    const char *bytes = qved_transcode(c, text, length);
    int64_t n = c->tcLen;
    put(c, "\"");
    for (int64_t i = 0; i < n; i++) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (!asciiInLiteral(c, b)) escaped(c, b, false);
    }
    put(c, "\"");
}

void qved_genCommentText(comp *c, const QVChar *text, int32_t length)
{
    static const char harmless[] = " _.,:;=+-()[]{}<>#!@$%^&|~'`";
    for (int32_t i = 0; i < length; i++) {
        QVChar ch = text[i];
        bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                  (ch < 0x80 && ch != 0 && std::strchr(harmless, int(ch)));
        char out = ok ? char(ch) : '_';
        qved_genCode(c, 1, &out);
    }
}

} // extern "C"

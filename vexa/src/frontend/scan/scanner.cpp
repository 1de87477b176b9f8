// The scanner: a hand-written longest-match automaton over 32-bit
// characters with four start conditions (normal, comment, SQL text, long
// string).  Every candidate rule is measured at the current position; the
// longest match wins and, between equal lengths, the rule listed first.
#include <cstdarg>
#include <cstring>

#include "frontend/scan/scanner.h"

#include "core/vexa_int.h"
#include "frontend/scan/lex_errors.h"
#include "frontend/scan/literals.h"
#include "frontend/parse/parse_engine.h"
#include "core/zq_gram.h"
#include "host/log/log.h"
#include "host/log/log_writers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

#include <qvkernel/kernel/nls.h>

namespace {

// ---- character classes ---------------------------------------------------

bool isLetter(QVChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(QVChar c) { return c >= '0' && c <= '9'; }
bool isNameStart(QVChar c) { return isLetter(c) || c == '_'; }
// A "$" may stand inside a name but not begin one; at the start of a token normalToken tries it as
// the head of a format such as "$8.".
bool isNameChar(QVChar c) { return isLetter(c) || isDigit(c) || c == '_' || c == '$'; }
// These characters can't be part of a name. wordToken takes them into a BAD_IDENTIFIER, so that
// the word is reported as one piece.
bool isHigh(QVChar c) { return c >= 0x80 && c <= 0xff; }
// Characters of 256 and above scan as blanks.
bool isSpace(QVChar c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n' || c >= 256;
}
QVChar lower(QVChar c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Rule numbers of the token trace, in the order the rules are tried.
enum Action {
    // These numbers go to traceToken and nowhere else; the parser sees the token codes.
    // Renumbering them changes the trace text but not the scan.
    A_COMMENT = 2, A_SQL, A_LONGSTR, A_SQUOTE, A_DQUOTE, A_SCOREPARM, A_SCOREDATA, A_LOCAL,
    A_DEBUGLINE, A_PREFIX, A_QPREFIX, A_FORMAT, A_ICONST, A_DCONST, A_FCONST, A_NCONST,
    A_BADTOKEN, A_BADIDENT, A_NAME, A_SC, A_MISS, A_OP2, A_CHAR, A_COMMENT_BODY = 40,
    A_SQL_BODY = 50, A_LONG_BODY = 60
};

// Built anew by base_yylex for one call. The end belongs to the buffer current at that moment, so
// a Scan must not be kept across a buffer switch.
struct Scan {
    comp *c;
    ParseState *ps;
    QVChar *end;
};

// Reading past the end gives 0, so the measuring functions can look ahead without a bounds check.
// A NUL in the text gives 0 too; a caller that must tell the two apart asks more().
QVChar at(const Scan &s, const QVChar *p) { return p < s.end ? *p : 0; }
bool more(const Scan &s, const QVChar *p) { return p < s.end; }

// ---- trace ------------------------------------------------------------------

QVLogger *traceLogger(comp *c) { return qved_parseTraceLogger(c, VEXA_LOG_PARSE_FLEX); }

void flex_log4orv(comp *c, const char *fmt, ...)
{
    QVLogger *l = traceLogger(c);
    if (!l)
        return;
    va_list ap;
    va_start(ap, fmt);
    qved_parseTraceV(c, l, &c->ps->scanTrace, fmt, ap);
    va_end(ap);
}

void traceToken(Scan &s, int action)
{
    // The flag was set on the first call for this text, so an untraced scan leaves here without
    // looking up the logger.
    if (!s.ps->tokenTrace)
        return;
    QVLogger *l = traceLogger(s.c);
    if (!l || !qved_loggerTakes(l, 2))
        return;
    constexpr int kCap = 256;
    QVChar text[kCap + 1];
    // The token's text is a stretch of the source with no terminator, so it is copied to be
    // printed. The copy stops at 256 characters, while the length in the message stays the full
    // one.
    int n = s.ps->tokLen < kCap ? s.ps->tokLen : kCap;
    if (n > 0)
        std::memcpy(text, s.ps->tokText, sizeof(QVChar) * (size_t)n);
    text[n < 0 ? 0 : n] = 0;
    flex_log4orv(s.c, "Lexical token '%S', len %d (action %d)\n", text, s.ps->tokLen, action);
}

// ---- values -------------------------------------------------------------------

QVChar *poolText(comp *c, const QVChar *t, int64_t n)
{
    // One character more than n is allocated for the terminator, so an empty text still gives a
    // valid empty string.
    auto *p = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * (size_t)(n + 1), 0));
    if (n > 0)
        std::memcpy(p, t, sizeof(QVChar) * (size_t)n);
    p[n] = 0;
    return p;
}

QVChar *psAlloc(comp *c, size_t chars);

// The text of the literal just scanned, in the compile pool.  A buffer that
// grew for a long literal goes back to the scanner's pool, so that the
// compile holds a long literal's text in its token and symbol only.
QVChar *takeLiteral(comp *c)
{
    constexpr int32_t kKeptCap = 1 << 16;
    ParseState *ps = c->ps;
    QVChar *text = poolText(c, ps->lit, ps->litLen);
    // The copy above must come before this, since the grown buffer is freed here. Capacities up to
    // 65536 characters are kept for reuse. After the call ps->lit may be a different, empty
    // buffer, so no pointer into the old one may be held.
    if (ps->litCap > kKeptCap) {
        ps->pool->ops->Free(ps->pool, ps->lit);
        ps->lit = psAlloc(c, VEXA_LITBUF_FIRST);
        ps->litCap = VEXA_LITBUF_FIRST;
        ps->litLen = 0;
        ps->lit[0] = 0;
    }
    return text;
}

// Empties the literal buffer but keeps its storage and capacity. A missing buffer is accepted, and
// addlit then makes one.
void litReset(ParseState *ps)
{
    ps->litLen = 0;
    if (ps->lit)
        ps->lit[0] = 0;
}

void litChar(comp *c, QVChar ch) { addlit(c, &ch, 1); }

void litAscii(comp *c, const char *t)
{
    while (*t)
        litChar(c, (QVChar)(unsigned char)*t++);
}

// Ends the current token at p with the given length.
void setToken(Scan &s, QVChar *start, QVChar *p)
{
    // The token's text points into the source buffer and is not a copy; it has a length and no
    // terminator. Moving pos to p is what consumes the characters, so the next scan starts there.
    s.ps->tokText = start;
    s.ps->tokLen = (int32_t)(p - start);
    s.ps->pos = p;
}

// ---- line breaks -----------------------------------------------------------------

// Length of the line break at p (LF, CR, LF CR, CR LF), 0 if none.
int lineBreak(const Scan &s, const QVChar *p)
{
    QVChar ch = at(s, p);
    if (ch != '\n' && ch != '\r')
        return 0;
    QVChar nx = at(s, p + 1);
    // Two unlike characters in a row are one break, two like ones are two. CR LF LF is therefore
    // measured as 2 and then 1, which makes two lines.
    if ((ch == '\n' && nx == '\r') || (ch == '\r' && nx == '\n'))
        return 2;
    return 1;
}

// Notes a line-break character of the source text about to be blanked, so
// that the text as given can be read back (a program kept as its text).
void noteBlanked(comp *c, const QVChar *p)
{
    ParseState *ps = c->ps;
    // Only positions within srcBuf can be noted, because the note is an offset into it. Text from
    // another buffer is blanked without a note.
    if (!ps->srcBuf || p < ps->srcBuf || p >= ps->srcBuf + ps->srcLen)
        return;
    if (ps->nSrcBlanked == ps->capSrcBlanked) {
        uint32_t cap = ps->capSrcBlanked ? ps->capSrcBlanked * 2 : 256;
        void *grown = ps->pool->ops->Realloc(ps->pool, ps->srcBlanked, sizeof(uint64_t) * cap, 0);
        if (!grown) {
            qvedOutputErr(c->vexa, VEXA_MSG_COMPILE_NOMEM);
            qved_ljmp_comp(c, VEXA_MSG_NOMEM);
        }
        ps->srcBlanked = static_cast<uint64_t *>(grown);
        ps->capSrcBlanked = cap;
    }
    // Offset and kind share one number: the offset doubled, plus 1 for a CR. A CR at offset 10 is
    // stored as 21 and an LF at offset 11 as 22.
    ps->srcBlanked[ps->nSrcBlanked++] = uint64_t(p - ps->srcBuf) * 2 + (*p == '\r' ? 1 : 0);
}

// Counts the break at p; returns its length.  Between tokens the break's
// characters become blanks.
int countBreak(Scan &s, QVChar *p, bool blankOut)
{
    // A two-character break raises the line by one, not two. lineStart moves to the character
    // after the break, where normalToken begins the text it shows for a stray NUL.
    int n = lineBreak(s, p);
    if (n) {
        s.c->line++;
        if (blankOut)
            for (int i = 0; i < n; i++) {
                // The note must come before the blank is written, as it reads the character to
                // tell CR from LF.
                noteBlanked(s.c, p + i);
                p[i] = ' ';
            }
        s.ps->lineStart = p + n;
    }
    return n;
}

// Line breaks inside a token (quoted literal) count as well; the token's
// text stays as written.
void countBreaksIn(Scan &s, QVChar *from, QVChar *to)
{
    for (QVChar *p = from; p < to;) {
        int n = countBreak(s, p, false);
        p += n ? n : 1;
    }
}

// ---- measuring the candidate rules ------------------------------------------------

// Length of a quoted literal whose opening quote is at p, or 0 when it does
// not close.
int64_t quotedLength(const Scan &s, const QVChar *p)
{
    // A doubled quote stands for a quote inside the literal, so both are stepped over. The length
    // takes in the two outer quotes: 'a''b' measures 6, and '' followed by something else measures
    // 2.
    QVChar q = *p;
    for (const QVChar *j = p + 1; more(s, j); j++) {
        if (*j != q)
            continue;
        if (at(s, j + 1) == q) {
            j++;
            continue;
        }
        return j + 1 - p;
    }
    return 0;
}

int64_t nameLength(const Scan &s, const QVChar *p)
{
    if (!isNameStart(at(s, p)))
        return 0;
    const QVChar *j = p + 1;
    while (more(s, j) && isNameChar(*j))
        j++;
    return j - p;
}

int64_t digitsLength(const Scan &s, const QVChar *p)
{
    const QVChar *j = p;
    while (more(s, j) && isDigit(*j))
        j++;
    return j - p;
}

// [eE][+-]?digits after a number of length n at p: the new length, or 0.
int64_t exponentLength(const Scan &s, const QVChar *p, int64_t n)
{
    // The exponent counts only with at least one digit. For "12e-3" n is 2, the sign moves k to 4
    // and one digit gives 5; for "12e+" the result is 0 and the number ends before the "e".
    QVChar e = at(s, p + n);
    if (e != 'e' && e != 'E')
        return 0;
    int64_t k = n + 1;
    if (at(s, p + k) == '+' || at(s, p + k) == '-')
        k++;
    int64_t d = digitsLength(s, p + k);
    return d ? k + d : 0;
}

bool prefixFollows(const Scan &s, const QVChar *p)
{
    QVChar ch = at(s, p);
    return isNameStart(ch) || ch == '"';
}

// "." digits* after a format head of length n: the format's length.
int64_t formatTail(const Scan &s, const QVChar *p, int64_t n)
{
    // The point is required, the digits after it are not. "date9." has a head of 5 and gives 6;
    // "f8.2" has a head of 2 and gives 4.
    if (at(s, p + n) != '.')
        return 0;
    return n + 1 + digitsLength(s, p + n + 1);
}

bool startsWithNoCase(const Scan &s, const QVChar *p, const char *w)
{
    // Text that ends within the word fails by itself, since at() then gives 0, which equals no
    // character of w.
    for (size_t i = 0; w[i]; i++)
        if (lower(at(s, p + i)) != lower((QVChar)(unsigned char)w[i]))
            return false;
    return true;
}

// ---- token producers --------------------------------------------------------------------

// A name of VEXA_IDENT_MAX characters or more is reported and cut to that
// length; this holds for every part of a qualified name.
int64_t keptNameLength(comp *c, int64_t n)
{
    // A name of exactly VEXA_IDENT_MAX characters is reported although nothing is cut from it. The
    // cut applies to the value; the token's own text and the scan position keep the full length.
    if (n < VEXA_IDENT_MAX)
        return n;
    yyerror3(c, VEXA_MSG_IDENT_TOO_LONG);
    return VEXA_IDENT_MAX;
}

int32_t nameToken(Scan &s, QVChar *start, int64_t n, void **value)
{
    comp *c = s.c;
    ParseState *ps = s.ps;
    // kwSuppress decides whether a word may be a keyword. At 0 it is looked up; above 0 it is the
    // number of names still to be taken as plain names, counted down here; below 0 there is no
    // lookup and no countdown, and the ";" rule sets it back to 0.
    if (ps->kwSuppress == 0) {
        if (const ScanKeyword *k = qved_findKeyword(start, (size_t)n)) {
            // The value of a keyword is the name held in the keyword entry, not a pool copy of the
            // source, so the parser must not write to it.
            int32_t tok = k->token;
            *value = const_cast<QVChar *>(k->name);
            if (tok == T_YALD_OPTIONS)
                ps->kwSuppress = -1;
            return tok;
        }
    } else if (ps->kwSuppress > 0) {
        ps->kwSuppress--;
    }
    *value = poolText(c, start, keptNameLength(c, n));
    return IDENT;
}

// "first.", "last.", "system.", "this." or a name qualifying what follows.
int32_t prefixToken(Scan &s, QVChar *start, int64_t n, void **value)
{
    // The word after the point is a name even if it is spelled like a keyword, so lookup is
    // switched off for one name. nameToken or qProcess uses the count up.
    s.ps->kwSuppress = 1;
    static const struct { const char *w; int32_t tok; } kQual[] = {
        {"first", T_FIRST}, {"last", T_LAST}, {"system", T_SYSTEM}, {"this", T_THIS}};
    // The length n leaves out the point. For these four words the value stays null, as base_yylex
    // set it; the token code says which word it was.
    for (const auto &q : kQual)
        if ((int64_t)std::strlen(q.w) == n && startsWithNoCase(s, start, q.w))
            return q.tok;
    *value = poolText(s.c, start, keptNameLength(s.c, n));
    return IDENT_PREFIX;
}

// "#" and digits: the line number of the original source.
void debugLine(Scan &s, const QVChar *digits, int64_t n)
{
    auto *nls = static_cast<QVNls *>(s.c->vexa ? s.c->vexa->nls : nullptr);
    int64_t v = 0;
    bool ok = false;
    if (nls) {
        QVNlsLocale *l = nls->ops->LocaleOpen(nls, "en_US", 5);
        ok = l && l->ops->BufferToInt(l, digits, (size_t)n, 0, &v, nullptr) == 0;
    } else {
        // Eighteen decimal digits fit into 64 bits, so the sum below can't overflow. A longer
        // number is ignored.
        ok = n <= 18;
        for (int64_t i = 0; ok && i < n; i++)
            v = v * 10 + (digits[i] - '0');
    }
    // A number outside the 32-bit range leaves the former debugLine in place and is not reported
    // here.
    if (ok && v >= INT32_MIN && v <= INT32_MAX)
        s.c->debugLine = (int32_t)v;
}

// "#line N" at p: the text after it is line N of the source it was taken
// from, for messages and statement lines (the debugger's line is the "#N"
// directive's).  Its length, or 0 when p holds no such directive.
int64_t lineDirective(Scan &s, const QVChar *p)
{
    if (!startsWithNoCase(s, p, "#line") || at(s, p + 5) != ' ')
        return 0;
    int64_t k = 6;
    while (at(s, p + k) == ' ')
        k++;
    int64_t d = digitsLength(s, p + k);
    // The number needs one to nine digits and no leading zero. Nine digits are at most 999999999,
    // so the 32-bit sum below can't overflow.
    if (d == 0 || d > 9 || at(s, p + k) == '0')
        return 0;
    int32_t line = 0;
    for (int64_t i = 0; i < d; i++)
        line = line * 10 + int32_t(p[k + i] - '0');
    s.c->line = line;
    return k + d;
}

// A NUL in a quoted literal, a long string or SQL text: token values are
// NUL-terminated copies, so the text after it would be lost without a
// word (two names that differ after it would be one name, a literal would
// be cut).  It is reported as a NUL between tokens is, showing the token
// up to it, and ends the parse.
int32_t nulInToken(Scan &s, QVChar *start, QVChar *nul)
{
    constexpr int64_t kShown = 64;
    ParseState *ps = s.ps;
    // At most the 64 characters before the NUL are shown, so a long literal does not fill the
    // message.
    QVChar *from = nul - start > kShown ? nul - kShown : start;
    ps->tokText = from;
    ps->tokLen = (int32_t)(nul - from);
    ps->pos = nul;
    yyerror3Token(s.c, VEXA_MSG_SOURCE_NUL, from, ps->tokLen);
    ps->startCond = VEXAC_SC_NORMAL;
    ps->tokenStart = nullptr;
    // The parser reads 0 as the end of the text, the same value normalToken returns when nothing
    // is left.
    return 0;
}

// The first NUL of [p, p + n), or null.
QVChar *firstNul(QVChar *p, int64_t n)
{
    for (int64_t i = 0; i < n; i++)
        if (p[i] == 0)
            return p + i;
    return nullptr;
}

// The text ended inside a multi-part token: reported with the token so far.
int32_t unterminated(Scan &s, QVChar *p, QVStatus code)
{
    ParseState *ps = s.ps;
    ps->pos = p;
    // tokenStart is where the construct opened, so the message shows it from its opening
    // characters. yylex clears it before a token; if nothing has set it since, the token is
    // reported as empty.
    ps->tokText = const_cast<QVChar *>(ps->tokenStart);
    ps->tokLen = ps->tokText ? (int32_t)(p - ps->tokText) : 0;
    yyerror3(s.c, code);
    ps->startCond = VEXAC_SC_NORMAL;
    return 0;
}

int32_t scanComment(Scan &s, void **)
{
    ParseState *ps = s.ps;
    QVChar *p = ps->pos;
    while (more(s, p)) {
        if (*p == '/' && at(s, p + 1) == '*') {
            ps->commentDepth++;
            p += 2;
        } else if (*p == '*' && at(s, p + 1) == '/') {
            p += 2;
            if (ps->commentDepth == 0) {
                ps->pos = p;
                ps->startCond = VEXAC_SC_NORMAL;
                ps->tokenStart = nullptr;
                return -1;
            }
            ps->commentDepth--;
        } else if (int n = countBreak(s, p, false)) {
            p += n;
        } else {
            p++;
        }
    }
    return unterminated(s, p, VEXA_MSG_EOF_COMMENT);
}

// Starts behind the opening brace, which normalToken has already counted in braceDepth. The value
// runs from tokenStart to the closing brace and keeps both braces and the line breaks as written.
int32_t scanSql(Scan &s, void **value)
{
    ParseState *ps = s.ps;
    QVChar *p = ps->pos;
    while (more(s, p)) {
        if (*p == '{') {
            ps->braceDepth++;
            p++;
        } else if (*p == 0) {
            return nulInToken(s, const_cast<QVChar *>(ps->tokenStart), p);
        } else if (*p == '}') {
            p++;
            if (--ps->braceDepth == 0) {
                auto *start = const_cast<QVChar *>(ps->tokenStart);
                setToken(s, start, p);
                *value = poolText(s.c, start, p - start);
                ps->startCond = VEXAC_SC_NORMAL;
                ps->tokenStart = nullptr;
                traceToken(s, A_SQL_BODY);
                return T_SQL;
            }
        } else if (int n = countBreak(s, p, false)) {
            p += n;
        } else {
            p++;
        }
    }
    return unterminated(s, p, VEXA_MSG_EOF_SQL);
}

// Length of a "[" "="* "[" opener or "]" "="* "]" closer at p, 0 if none.
int64_t bracketRun(const Scan &s, const QVChar *p, QVChar edge)
{
    // The number of "=" signs is carried by the length: "[[" gives 2 and "[==[" gives 4. An opener
    // and a closer match when their lengths are equal.
    if (at(s, p) != edge)
        return 0;
    int64_t k = 1;
    while (at(s, p + k) == '=')
        k++;
    return at(s, p + k) == edge ? k + 1 : 0;
}

int32_t scanLongString(Scan &s, void **value)
{
    ParseState *ps = s.ps;
    QVChar *p = ps->pos;
    while (more(s, p)) {
        if (int64_t k = bracketRun(s, p, ']')) {
            // A closer of another length is text. After "[=[", of length 3, a "]]" measures 2 and
            // is appended, while "]=]" measures 3 and ends the string.
            if (k == ps->longOpenLen) {
                p += k;
                // Closes the quote that normalToken put into the literal buffer, so the value
                // reads like a quoted string. The token's text, set below, still shows the
                // brackets.
                litChar(s.c, '\'');
                auto *start = const_cast<QVChar *>(ps->tokenStart);
                setToken(s, start, p);
                *value = takeLiteral(s.c);
                ps->startCond = VEXAC_SC_NORMAL;
                ps->tokenStart = nullptr;
                traceToken(s, A_LONG_BODY);
                return SCONST;
            }
            addlit(s.c, p, k);
            p += k;
        } else if (*p == 0) {
            return nulInToken(s, const_cast<QVChar *>(ps->tokenStart), p);
        } else if (int n = lineBreak(s, p)) {
            addlit(s.c, p, n);
            countBreak(s, p, false);
            p += n;
        } else {
            addlit(s.c, p, 1);
            p++;
        }
    }
    return unterminated(s, p, VEXA_MSG_EOF_LONGSTRING);
}

// Numbers that start with a digit or a point: ICONST, DCONST, FCONST,
// NCONST or BAD_TOKEN, whichever is longest (the earlier on a tie).
int32_t numberToken(Scan &s, QVChar *p, void **value, bool *matched)
{
    *matched = true;
    // Measures the five kinds of number from the same start and takes the longest. ilen is the
    // digits before a point, dlen the form with a point ("1.", "1.5" or ".5"), and the exponent or
    // the N is added to whichever of the two is there.
    int64_t ilen = digitsLength(s, p);
    int64_t dlen = 0;
    if (ilen && at(s, p + ilen) == '.')
        dlen = ilen + 1 + digitsLength(s, p + ilen + 1);
    else if (!ilen && at(s, p) == '.' && isDigit(at(s, p + 1)))
        dlen = 1 + digitsLength(s, p + 1);
    if (!ilen && !dlen) {
        *matched = false;
        return 0;
    }
    int64_t base = dlen ? dlen : ilen;
    int64_t flen = exponentLength(s, p, base);
    int64_t nlen = (at(s, p + base) == 'n' || at(s, p + base) == 'N') ? base + 1 : 0;
    int64_t blen = 0;
    // Digits that run into a name form a bad token as one piece: "12abc" has ilen 2 and blen 5.
    // The kinds that allow a letter, such as "12n", win their ties by standing earlier in the
    // table.
    if (ilen && isNameStart(at(s, p + ilen))) {
        blen = ilen + 1;
        while (isNameChar(at(s, p + blen)))
            blen++;
    }
    // The order matters, because a later entry must be strictly longer to win. "1e5" measures 3 as
    // FCONST and 3 as BAD_TOKEN and stays FCONST; "1e5x" measures 3 and 4 and becomes BAD_TOKEN.
    struct { int64_t len; int32_t tok; int action; } cand[] = {
        {dlen ? 0 : ilen, ICONST, A_ICONST}, {dlen, DCONST, A_DCONST}, {flen, FCONST, A_FCONST},
        {nlen, NCONST, A_NCONST}, {blen, BAD_TOKEN, A_BADTOKEN}};
    int best = 0;
    for (int i = 1; i < 5; i++)
        if (cand[i].len > cand[best].len)
            best = i;
    QVChar *end = p + cand[best].len;
    setToken(s, p, end);
    traceToken(s, cand[best].action);
    switch (cand[best].tok) {
    case ICONST: {
        // Leading zeros are dropped but the last digit is kept, so "007" becomes "7" and "000"
        // becomes "0". Integers of equal value thereby get equal text.
        QVChar *d = p;
        while (d + 1 < end && *d == '0')
            d++;
        *value = poolText(s.c, d, end - d);
        break;
    }
    case NCONST: {
        int64_t digits = end - p - 1; // without the N
        // Three characters for "__n" and one for the terminator make the 4. "12N" has two digits,
        // takes 6 characters and becomes "__n12"; the N itself is dropped.
        auto *t = static_cast<QVChar *>(
            qved_alloc(s.c, s.c->pool, sizeof(QVChar) * (size_t)(digits + 4), 0));
        t[0] = '_';
        t[1] = '_';
        t[2] = 'n';
        std::memcpy(t + 3, p, sizeof(QVChar) * (size_t)digits);
        t[digits + 3] = 0;
        *value = t;
        break;
    }
    default: *value = poolText(s.c, p, end - p); break;
    }
    return cand[best].tok;
}

// Words and everything that starts like one: quoted literals with a
// prefix, qualifying prefixes, formats, bad identifiers and names.
int32_t wordToken(Scan &s, QVChar *p, void **value, bool *matched)
{
    *matched = true;
    int64_t n = nameLength(s, p);
    if (n) {
        // The common case: a plain name, followed by nothing that could make
        // a literal, a prefix, a format or a bad identifier of it.
        QVChar after = at(s, p + n);
        // One of these four followers is needed for a longer match, so without them the measuring
        // below would choose the name anyway.
        if (after != '\'' && after != '"' && after != '.' && !isHigh(after)) {
            setToken(s, p, p + n);
            traceToken(s, A_NAME);
            return nameToken(s, p, n, value);
        }
    }
    int64_t qlen = 0, prelen = 0, fmtlen = 0, badlen = 0;
    QVChar quote = 0;
    if (n) {
        QVChar q = at(s, p + n);
        // The prefix is added to the length only when the literal closes. If it doesn't, qlen
        // stays 0, the word is taken alone and the next scan meets the open quote.
        if ((q == '\'' || q == '"') && (qlen = quotedLength(s, p + n)))
            qlen += n, quote = q;
        if (at(s, p + n) == '.' && prefixFollows(s, p + n + 1))
            prelen = n + 2; // the character after the point counts, though not consumed
        // In "a.b" the prefix measures 3 and the format "a." only 2, so the prefix wins. In "f8.2"
        // a digit follows the point, so there is no prefix and the format wins with 4.
        fmtlen = formatTail(s, p, n);
    }
    {
        // A bad identifier ends at its last high character, not at the end of the word. With two
        // letters, one high character and two more letters, last is 2 and badlen 3, which beats
        // the name's 2; the remaining two letters are scanned as a token of their own.
        int64_t k = 0, last = -1;
        while (more(s, p + k) && (isNameChar(p[k]) || isHigh(p[k]))) {
            if (isHigh(p[k]))
                last = k;
            k++;
        }
        if (last >= 0 && (isNameStart(*p) || isHigh(*p)))
            badlen = last + 1;
    }
    struct { int64_t len; int kind; } cand[] = {{qlen, 0}, {prelen, 1}, {fmtlen, 2}, {badlen, 3}, {n, 4}};
    int best = -1;
    for (int i = 0; i < 5; i++)
        if (cand[i].len > 0 && (best < 0 || cand[i].len > cand[best].len))
            best = i;
    if (best < 0) {
        *matched = false;
        return 0;
    }
    switch (cand[best].kind) {
    case 0:
        if (QVChar *nul = firstNul(p, qlen))
            return nulInToken(s, p, nul);
        setToken(s, p, p + qlen);
        traceToken(s, quote == '\'' ? A_SQUOTE : A_DQUOTE);
        // The breaks are counted before the value is built, so an error reported by qProcess
        // carries the line on which the literal ends.
        countBreaksIn(s, p, p + qlen);
        return qProcess(s.c, p, qlen, value, quote);
    case 1:
        // The point is consumed with the prefix, but the character after it is not: it begins the
        // next token.
        setToken(s, p, p + n + 1);
        traceToken(s, A_PREFIX);
        return prefixToken(s, p, n, value);
    case 2:
        setToken(s, p, p + fmtlen);
        traceToken(s, A_FORMAT);
        *value = poolText(s.c, p, fmtlen);
        return T_FORMAT;
    case 3:
        setToken(s, p, p + badlen);
        traceToken(s, A_BADIDENT);
        *value = poolText(s.c, p, badlen);
        return BAD_IDENTIFIER;
    default:
        setToken(s, p, p + n);
        traceToken(s, A_NAME);
        return nameToken(s, p, n, value);
    }
}

// Returns 0 when the pair is no operator, and the caller then takes the first character alone.
// Note the pairs "><" for T_MIN and "<>" for T_MAX; "<>" is not a spelling of T_NE here.
int32_t twoCharOp(QVChar a, QVChar b)
{
    switch (a) {
    case '>': return b == '=' ? T_GE : b == '<' ? T_MIN : 0;
    case '<': return b == '=' ? T_LE : b == '>' ? T_MAX : 0;
    case '^':
    case '~': return b == '=' ? T_NE : 0;
    case '|': return b == '|' ? T_CONCAT : 0;
    case '!': return b == '!' ? T_CONCAT : 0;
    case '*': return b == '*' ? T_POWER : 0;
    case ':': return b == '=' ? T_ARREQ : 0;
    case '.': return b == '.' ? T_TRIMCAT : 0;
    default: return 0;
    }
}

int32_t normalToken(Scan &s, void **value)
{
    ParseState *ps = s.ps;
    comp *c = s.c;
    for (;;) {
        QVChar *p = ps->pos;
        // Blanks and line breaks.
        while (more(s, p) && isSpace(*p)) {
            if (int n = countBreak(s, p, true))
                p += n;
            else
                p++;
        }
        ps->pos = p;
        if (!more(s, p)) {
            ps->tokText = p;
            ps->tokLen = 0;
            return 0;
        }
        QVChar ch = *p;
        QVChar nx = at(s, p + 1);

        // Shows the current line up to the NUL. lineStart is used only if it lies at or before p;
        // otherwise the message shows an empty token.
        if (ch == 0)
            return nulInToken(s, ps->lineStart && ps->lineStart <= p ? ps->lineStart : p, p);
        if (ch == '/' && nx == '*') {
            setToken(s, p, p + 2);
            traceToken(s, A_COMMENT);
            ps->tokenStart = p;
            ps->commentDepth = 0;
            ps->startCond = VEXAC_SC_COMMENT;
            int32_t t = scanComment(s, value);
            if (t >= 0)
                return t;
            continue;
        }
        if (ch == '{') {
            setToken(s, p, p + 1);
            traceToken(s, A_SQL);
            ps->tokenStart = p;
            // Starts at 1, where commentDepth starts at 0, because scanSql counts down before its
            // test and scanComment tests before it counts down.
            ps->braceDepth = 1;
            ps->startCond = VEXAC_SC_SQL;
            return scanSql(s, value);
        }
        // A "[" that opens no long string falls through to the single character at the end of the
        // loop.
        if (int64_t k = bracketRun(s, p, '[')) {
            setToken(s, p, p + k);
            traceToken(s, A_LONGSTR);
            ps->tokenStart = p;
            ps->longOpenLen = (int32_t)k;
            litReset(ps);
            // The opening quote of the value; scanLongString adds the closing one. The buffer must
            // be emptied first, since addlit appends.
            litChar(c, '\'');
            ps->startCond = VEXAC_SC_LONGSTR;
            return scanLongString(s, value);
        }
        if (ch == '\'' || ch == '"') {
            if (int64_t q = quotedLength(s, p)) {
                if (QVChar *nul = firstNul(p, q))
                    return nulInToken(s, p, nul);
                // A double-quoted name before "." qualifies what follows.
                if (ch == '"' && at(s, p + q) == '.' && prefixFollows(s, p + q + 1)) {
                    // The token takes in the point, but qProcess below is given q characters, so
                    // the value holds the quoted name without it.
                    setToken(s, p, p + q + 1);
                    traceToken(s, A_QPREFIX);
                    countBreaksIn(s, p, p + q);
                    int32_t t = qProcess(c, p, q, value, ch);
                    // This must follow qProcess, which counts kwSuppress down for a quoted name.
                    // Set earlier, it would be used up by the qualifier and the word after the
                    // point could become a keyword.
                    ps->kwSuppress = 1;
                    return t == IDENT ? IDENT_PREFIX : t;
                }
                setToken(s, p, p + q);
                traceToken(s, ch == '\'' ? A_SQUOTE : A_DQUOTE);
                countBreaksIn(s, p, p + q);
                return qProcess(c, p, q, value, ch);
            }
            // Not closed: the quote alone; the parser reports it.
            setToken(s, p, p + 1);
            traceToken(s, A_CHAR);
            *value = nullptr;
            return (int32_t)ch;
        }
        if (ch == '#') {
            static const struct { const char *w; int32_t tok; int action; } kDir[] = {
                {"#scoreparm", T_SCOREPARM, A_SCOREPARM},
                {"#scoredata", T_SCOREDATA, A_SCOREDATA},
                {"#_local", T_LOCAL, A_LOCAL}};
            bool done = false;
            int32_t tok = 0;
            for (const auto &d : kDir) {
                if (startsWithNoCase(s, p, d.w)) {
                    setToken(s, p, p + std::strlen(d.w));
                    traceToken(s, d.action);
                    tok = d.tok;
                    done = true;
                    break;
                }
            }
            if (done) {
                *value = nullptr;
                return tok;
            }
            if (int64_t n = lineDirective(s, p)) {
                setToken(s, p, p + n);
                traceToken(s, A_DEBUGLINE);
                continue;
            }
            // The first digit must not be 0, so "#0" is no directive and its "#" comes back as a
            // single character.
            if (nx >= '1' && nx <= '9') {
                int64_t d = digitsLength(s, p + 1);
                setToken(s, p, p + 1 + d);
                traceToken(s, A_DEBUGLINE);
                debugLine(s, p + 1, d);
                continue;
            }
        }
        if (isDigit(ch) || (ch == '.' && isDigit(nx))) {
            bool matched;
            int32_t t = numberToken(s, p, value, &matched);
            if (matched)
                return t;
        }
        if (isNameStart(ch) || isHigh(ch)) {
            bool matched;
            int32_t t = wordToken(s, p, value, &matched);
            if (matched)
                return t;
        }
        if (ch == '$') {
            // The head is "$" with either digits or a name. "$8." has a head of 2 and measures 3;
            // "$char10." has a head of 7 and measures 8. Without the point there is no format and
            // "$" is returned alone.
            int64_t head = 1 + digitsLength(s, p + 1);
            if (head == 1)
                head += nameLength(s, p + 1);
            if (int64_t f = formatTail(s, p, head)) {
                setToken(s, p, p + f);
                traceToken(s, A_FORMAT);
                *value = poolText(c, p, f);
                return T_FORMAT;
            }
        }
        if (ch == ';') {
            setToken(s, p, p + 1);
            traceToken(s, A_SC);
            // A statement's end makes keywords known again, which also ends the state
            // T_YALD_OPTIONS sets.
            ps->kwSuppress = 0;
            *value = nullptr;
            return T_SC;
        }
        // Takes the point and one character after it, so ".a" has the value ".a". A point that
        // follows a name directly doesn't get here, as wordToken has already consumed it.
        if (ch == '.' && isNameStart(nx)) {
            setToken(s, p, p + 2);
            traceToken(s, A_MISS);
            *value = poolText(c, p, 2);
            return T_MISS;
        }
        if (int32_t op = twoCharOp(ch, nx)) {
            setToken(s, p, p + 2);
            traceToken(s, A_OP2);
            // The comparisons share their tokens with the word spellings
            // and carry their text as those do; a symbol standing where a
            // name must is reported as the syntax error it is.
            *value = (op == T_GE || op == T_LE || op == T_NE) ? poolText(c, p, 2) : nullptr;
            return op;
        }
        // The character's own code is the token number, for anything no earlier rule took.
        setToken(s, p, p + 1);
        traceToken(s, A_CHAR);
        *value = nullptr;
        return (int32_t)ch;
    }
}

// Allocates from the scanner's pool, so the result goes back through that pool's Free, unlike
// poolText's compile pool. Running out of memory leaves through qved_ljmp_comp, and callers don't
// test for null.
QVChar *psAlloc(comp *c, size_t chars)
{
    ParseState *ps = c->ps;
    void *p = ps->pool->ops->Alloc(ps->pool, sizeof(QVChar) * chars, 0);
    if (!p) {
        qvedOutputErr(c->vexa, VEXA_MSG_SCANNER_INTERNAL);
        qved_ljmp_comp(c, VEXA_MSG_SCANNER_INTERNAL);
    }
    return static_cast<QVChar *>(p);
}

ScanBuffer *newBuffer(comp *c)
{
    ParseState *ps = c->ps;
    // The memory must come zeroed: yy_scan_buffer relies on ownStorage being 0 and
    // yy_create_buffer on nchars being 0, and neither sets it.
    void *p = ps->pool->ops->Alloc(ps->pool, sizeof(ScanBuffer), QVM_ZERO);
    if (!p) {
        qvedOutputErr(c->vexa, VEXA_MSG_SCANNER_INTERNAL);
        qved_ljmp_comp(c, VEXA_MSG_SCANNER_INTERNAL);
    }
    return static_cast<ScanBuffer *>(p);
}

} // namespace

extern "C" {

ScanBuffer *yy_scan_buffer(comp *c, QVChar *text, int64_t size)
{
    ScanBuffer *b = newBuffer(c);
    // The text is used in place, not copied. It must outlive the buffer and be writable, since
    // breaks between tokens are overwritten with blanks. yy_delete_buffer leaves it alone because
    // ownStorage stays 0.
    b->text = text;
    b->pos = text;
    b->size = (int32_t)size;
    b->nchars = (int32_t)size;
    b->atLineStart = 1;
    return b;
}

ScanBuffer *yy_create_buffer(comp *c, int64_t size)
{
    ScanBuffer *b = newBuffer(c);
    // The buffer begins with no characters, so scanning it gives the end of the text at once.
    b->text = psAlloc(c, (size_t)size + 2);
    b->text[0] = 0;
    b->pos = b->text;
    b->size = (int32_t)size;
    b->ownStorage = 1;
    b->atLineStart = 1;
    return b;
}

void yy_flush_buffer(comp *, ScanBuffer *b)
{
    if (!b)
        return;
    b->nchars = 0;
    b->pos = b->text;
    b->atLineStart = 1;
}

void yy_switch_to_buffer(comp *c, ScanBuffer *b)
{
    ParseState *ps = c->ps;
    // The read position is saved in the buffer being left, so switching back to it goes on from
    // there. The line number and the start condition belong to the parse state and are not saved.
    if (ps->curBuf)
        ps->curBuf->pos = ps->pos;
    ps->curBuf = b;
    ps->scanBuf = b;
    ps->pos = b ? b->pos : nullptr;
    ps->nchars = b ? b->nchars : 0;
    ps->switched = 1;
}

void yy_init_buffer(comp *c, ScanBuffer *b)
{
    yy_flush_buffer(c, b);
    // The flush set the count to 0. For a caller's text the full size is put back, so it can be
    // read again from the start; a buffer with its own storage stays empty.
    if (b && !b->ownStorage)
        b->nchars = b->size;
}

void yy_load_buffer_state(comp *c)
{
    ParseState *ps = c->ps;
    ps->pos = ps->curBuf ? ps->curBuf->pos : nullptr;
    ps->nchars = ps->curBuf ? ps->curBuf->nchars : 0;
    ps->tokText = ps->pos;
}

void yyrestart(comp *c)
{
    ParseState *ps = c->ps;
    if (!ps->curBuf)
        yy_switch_to_buffer(c, yy_create_buffer(c, VEXA_SCANBUF_DEFAULT));
    yy_init_buffer(c, ps->curBuf);
    // Comes last because pos and nchars in the parse state are copies, and yy_init_buffer has just
    // changed the buffer's own.
    yy_load_buffer_state(c);
    ps->startCond = VEXAC_SC_NORMAL;
}

void yy_delete_buffer(comp *c, ScanBuffer *b)
{
    if (!b)
        return;
    ParseState *ps = c->ps;
    // The current buffer is forgotten before it is freed, so nothing reaches it through curBuf;
    // base_yylex treats a missing buffer as an internal error.
    if (ps->curBuf == b) {
        ps->curBuf = nullptr;
        ps->scanBuf = nullptr;
    }
    if (b->ownStorage)
        ps->pool->ops->Free(ps->pool, b->text);
    ps->pool->ops->Free(ps->pool, b);
}

void addlit(comp *c, const QVChar *text, int64_t len)
{
    ParseState *ps = c->ps;
    // The 1 is for the terminator. With a capacity of 8, a length of 5 and 4 more characters, 10
    // are needed and the capacity doubles to 16.
    if (ps->litLen + len + 1 > ps->litCap) {
        int64_t cap = ps->litCap ? ps->litCap : VEXA_LITBUF_FIRST;
        while (ps->litLen + len + 1 > cap)
            cap *= 2;
        // The buffer may move, so the text passed in must not point into ps->lit, and older
        // pointers to it are invalid after the call.
        void *p = ps->pool->ops->Realloc(ps->pool, ps->lit, sizeof(QVChar) * (size_t)cap, 0);
        if (!p) {
            qvedOutputErr(c->vexa, VEXA_MSG_COMPILE_NOMEM);
            qved_ljmp_comp(c, VEXA_MSG_NOMEM);
        }
        ps->lit = static_cast<QVChar *>(p);
        ps->litCap = (int32_t)cap;
    }
    if (len > 0)
        std::memcpy(ps->lit + ps->litLen, text, sizeof(QVChar) * (size_t)len);
    ps->litLen += (int32_t)len;
    ps->lit[ps->litLen] = 0;
}

// Takes the text after a backslash. The five letters map to constant strings that must not be
// freed or changed; anything else, null included, is returned as it came, and capitals are not
// mapped.
const QVChar *unescape(const QVChar *text)
{
    static const QVChar kB[] = {'\b', 0}, kF[] = {'\f', 0}, kN[] = {'\n', 0}, kR[] = {'\r', 0},
                        kT[] = {'\t', 0};
    switch (text ? text[0] : 0) {
    case 'b': return kB;
    case 'f': return kF;
    case 'n': return kN;
    case 'r': return kR;
    case 't': return kT;
    default: return text;
    }
}

int32_t qProcess(comp *c, const QVChar *text, int64_t len, void **value, QVChar q)
{
    ParseState *ps = c->ps;
    int64_t k = 0;
    // Finds the opening quote; the k characters before it are the prefix, and 0 means a plain
    // literal. The caller has checked that the literal closes.
    while (k < len && text[k] != q)
        k++;
    int32_t tok = (q == '"') ? IDENT : CCONST;
    if (k > 0) {
        static const struct { const char *w; int32_t tok; } kPrefix[] = {
            {"b", BCONST}, {"n", SCONST}, {"x", XCONST}, {"date", LITERAL_DATE},
            {"time", LITERAL_TIME}, {"timestamp", LITERAL_TS}};
        bool known = false;
        for (const auto &pr : kPrefix) {
            size_t wl = std::strlen(pr.w);
            // Equal length is required first, so "t" is not taken for the start of "time" and is
            // reported as unknown.
            if ((int64_t)wl != k)
                continue;
            bool eq = true;
            for (size_t i = 0; i < wl && eq; i++)
                eq = lower(text[i]) == (QVChar)pr.w[i];
            if (eq) {
                tok = pr.tok;
                known = true;
                break;
            }
        }
        if (!known) {
            // The text has no terminator, so prefix and quote are passed as a length and a
            // pointer. The token keeps the kind it would have without a prefix, so the parse goes
            // on, and the flag records the error.
            qvedOutputErr(c->vexa, VEXA_MSG_BAD_PREFIX, c->line, (int32_t)k, text, 1, &text[k]);
            c->flags |= VEXAC_SEMERR;
        }
    }
    litReset(ps);
    if (tok == XCONST)
        litAscii(c, "__x");
    else if (tok == BCONST)
        litAscii(c, "__b");
    else
        litChar(c, q);
    // Marks where the content begins, behind the opening quote or the three characters "__x" or
    // "__b", so that the digits can be counted for padding.
    int64_t start = ps->litLen;
    bool keepDoubled = (c->flags & VEXAC_HAVE_STRING) != 0;
    for (int64_t i = k + 1; i < len - 1; i++) {
        litChar(c, text[i]);
        // The bound len - 1 is the closing quote, which must not be taken for the second half of a
        // pair. From 'it''s' the buffer gets both inner quotes if keepDoubled is set and one if
        // not; the second is skipped in either case.
        if (text[i] == q && i + 1 < len - 1 && text[i + 1] == q) {
            if (keepDoubled)
                litChar(c, q);
            i++;
        }
    }
    int64_t digits = ps->litLen - start;
    if (tok == XCONST) {
        // Hex digits are filled up on the right to whole pairs: x'ABC' becomes "__xABC0" and x''
        // becomes "__x00".
        if (digits == 0)
            litAscii(c, "00");
        else if (digits % 2)
            litChar(c, '0');
    } else if (tok == BCONST) {
        // Bits are filled up on the right to whole groups of eight. Three bits, as in b'101', need
        // 8 - 3 = 5 zeros and give "__b10100000"; eight bits need (8 - 0) % 8 = 0; an empty
        // literal gets 8.
        int64_t pad = digits == 0 ? 8 : (8 - digits % 8) % 8;
        for (int64_t i = 0; i < pad; i++)
            litChar(c, '0');
    } else {
        litChar(c, q);
    }

    switch (tok) {
    case IDENT:
        // A quoted name uses up the suppression just as a plain one does in nameToken. Its value
        // is the text as written, quotes included, and not the literal buffer.
        if (ps->kwSuppress > 0)
            ps->kwSuppress--;
        *value = poolText(c, text, len);
        return IDENT;
    case LITERAL_DATE:
    case LITERAL_TIME:
    case LITERAL_TS: {
        // The date parsers drop one delimiter at each end. Both are set to a double quote here, so
        // the text handed on is the same whichever quote the program used.
        ps->lit[0] = '"';
        ps->lit[ps->litLen - 1] = '"';
        Sym *sym = tok == LITERAL_DATE   ? DateSym(c, ps->lit, ps->litLen)
                   : tok == LITERAL_TIME ? TimeSym(c, ps->lit, ps->litLen)
                                         : TimeStampSym(c, ps->lit, ps->litLen);
        if (!sym) {
            QVStatus code = tok == LITERAL_DATE   ? VEXA_MSG_BAD_DATE_LIT
                            : tok == LITERAL_TIME ? VEXA_MSG_BAD_TIME_LIT
                                                  : VEXA_MSG_BAD_TS_LIT;
            // A text that doesn't parse is reported, but its token is still returned, with an
            // expression over a null symbol, so the parser can go on.
            qvedOutputErr(c->vexa, code, ps->litLen, ps->lit);
            c->flags |= VEXAC_SEMERR;
        }
        *value = qved_scalarExprOf(c, sym);
        return tok;
    }
    default:
        *value = takeLiteral(c);
        return tok;
    }
}

void scanner_init(comp *c, QVChar *text, int64_t len)
{
    ParseState *ps = c->ps;
    // Frees the buffer of an earlier text first. This also clears curBuf, so the switch below does
    // not write the old position into a freed buffer.
    if (ps->curBuf)
        yy_delete_buffer(c, ps->curBuf);
    ps->source = text;
    ps->lineStart = text;
    yy_switch_to_buffer(c, yy_scan_buffer(c, text, len));
    ps->lit = psAlloc(c, VEXA_LITBUF_FIRST);
    ps->lit[0] = 0;
    ps->litLen = 0;
    ps->litCap = VEXA_LITBUF_FIRST;
    ps->startCond = VEXAC_SC_NORMAL;
    ps->firstCall = 1;
}

// Frees the current buffer and not the caller's text. A second call finds no buffer and does
// nothing.
void scanner_finish(comp *c)
{
    if (c->ps && c->ps->curBuf)
        yy_delete_buffer(c, c->ps->curBuf);
}

// Returns the next token's code, or 0 at the end of the text or after an error that ends the scan.
// A value that no rule sets is null.
int32_t base_yylex(void **value, comp *c)
{
    ParseState *ps = c->ps;
    if (ps->firstCall) {
        ps->firstCall = 0;
        // The trace logger is asked once a text, not once a token.
        ps->tokenTrace = traceLogger(c) ? 1 : 0;
        if (!ps->startCond)
            ps->startCond = VEXAC_SC_NORMAL;
        if (!ps->curBuf)
            yy_switch_to_buffer(c, yy_create_buffer(c, VEXA_SCANBUF_DEFAULT));
        if (!ps->lit) {
            ps->lit = psAlloc(c, VEXA_LITBUF_FIRST);
            ps->lit[0] = 0;
            ps->litCap = VEXA_LITBUF_FIRST;
        }
    }
    if (!ps->curBuf) {
        qvedOutputErr(c->vexa, VEXA_MSG_SCANNER_INTERNAL);
        qved_ljmp_comp(c, VEXA_MSG_SCANNER_INTERNAL);
    }
    // The end is worked out on each call, as the buffer may have been switched since the last one.
    Scan s{c, ps, ps->curBuf->text + ps->curBuf->nchars};
    *value = nullptr;
    // normalToken runs a comment, SQL text or long string through to its end itself, and those
    // functions restore the normal condition before they return. The other cases thus serve a scan
    // that is entered with the condition already set.
    switch (ps->startCond) {
    case VEXAC_SC_COMMENT: {
        int32_t t = scanComment(s, value);
        if (t >= 0)
            return t;
        return normalToken(s, value);
    }
    case VEXAC_SC_SQL: return scanSql(s, value);
    case VEXAC_SC_LONGSTR: return scanLongString(s, value);
    default: return normalToken(s, value);
    }
}

int32_t yylex(void **value, comp *c)
{
    ParseState *ps = c->ps;
    // The literal buffer and tokenStart belong to a single token. base_yylex doesn't clear them,
    // so a direct call to it keeps what is there.
    litReset(ps);
    ps->tokenStart = nullptr;
    return base_yylex(value, c);
}

} // extern "C"

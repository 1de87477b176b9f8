// The program texts sent to the database: a statement scanner over
// program text and the builder that rewrites a thread or data program as
// a data program writing the database-side output.
#include "indb/indb.h"

#include <cstdio>

#include "core/parm_flags.h"
#include "driver/store/program_repo.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"

namespace {

bool isBlank(QVChar c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Behind the comment that opens at p ("/*"), or end when it never closes.
const QVChar *pastComment(const QVChar *p, const QVChar *end)
{
    for (p += 2; p + 1 < end; p++)
        if (p[0] == '*' && p[1] == '/')
            return p + 2;
    return end;
}

bool opensComment(const QVChar *p, const QVChar *end) { return p + 1 < end && p[0] == '/' && p[1] == '*'; }

// Behind the closing quote of the quote at p, or end when there is none.
const QVChar *pastQuote(const QVChar *p, const QVChar *end)
{
    QVChar q = *p;
    for (p++; p < end; p++)
        if (*p == q)
            return p + 1;
    return end;
}

// The length of the bracket run at p ("[[", "[=[", ... or the closing
// "]]", "]=]", ...), 0 when there is none.
int64_t bracketRun(const QVChar *p, const QVChar *end, QVChar edge)
{
    if (p >= end || *p != edge)
        return 0;
    int64_t k = 1;
    while (p + k < end && p[k] == '=')
        k++;
    return p + k < end && p[k] == edge ? k + 1 : 0;
}

// Behind the long string that opens at p with a run of k characters, or
// end when it never closes: quotes inside it are its text.
const QVChar *pastLongString(const QVChar *p, const QVChar *end, int64_t k)
{
    for (p += k; p < end; p++)
        if (bracketRun(p, end, ']') == k)
            return p + k;
    return end;
}

bool opens(QVChar c) { return c == '(' || c == '[' || c == '{'; }
bool closes(QVChar c) { return c == ')' || c == ']' || c == '}'; }

// Whether the statement at p leads with the word (lower case ASCII).
bool leadsWith(const QVChar *p, const QVChar *end, const char *word)
{
    const QVChar *q = p;
    while (q < end && qved_asCompilerAlpha(*q) && (*q < '0' || *q > '9') && *q != '_')
        q++;
    int64_t n = 0;
    while (word[n])
        n++;
    if (q - p != n)
        return false;
    for (int64_t i = 0; i < n; i++) {
        QVChar c = p[i] >= 'A' && p[i] <= 'Z' ? p[i] + 32 : p[i];
        if (c != QVChar(word[i]))
            return false;
    }
    return true;
}

bool append(QVString *s, const QVChar *t, int64_t n) { return s->ops->Append(s, t, n, 27) == 0; }

bool appendAscii(QVString *s, const char *t)
{
    QVChar buf[64];
    int64_t n = 0;
    while (t[n]) {
        buf[n] = QVChar(static_cast<unsigned char>(t[n]));
        n++;
    }
    return append(s, buf, n);
}

// The line breaks from p to end, as the scanner counts them: CR LF and LF CR
// are one break.
int64_t breaksIn(const QVChar *p, const QVChar *end)
{
    int64_t n = 0;
    while (p && p < end) {
        QVChar c = *p++;
        if (c != '\n' && c != '\r')
            continue;
        n++;
        if (p < end && (*p == '\n' || *p == '\r') && *p != c)
            p++;
    }
    return n;
}

// The thread's messages name the lines of the source its text came from:
// where the body would be counted on another line of the text sent, a
// "#line N" directive before it says which.
bool sourceLine(QVString *out, const VEXA_INT *inst, const QVChar *text, const QVChar *body)
{
    int64_t line = int64_t(inst ? inst->lineoffset : 0) + 1 + breaksIn(text, body);
    int64_t counted = 1 + breaksIn(out->text, out->text + out->length);
    if (line == counted)
        return true;
    char directive[32];
    std::snprintf(directive, sizeof directive, "#line %lld ", static_cast<long long>(line));
    return appendAscii(out, directive);
}

} // namespace

extern "C" {

const QVChar *FirstStmt(const QVChar *p, const QVChar *end)
{
    if (!p)
        return end;
    while (p < end) {
        if (isBlank(*p))
            p++;
        else if (opensComment(p, end))
            p = pastComment(p, end);
        else
            break;
    }
    return p;
}

const QVChar *NextStmt(const QVChar *p, const QVChar *end)
{
    while (p && p < end) {
        QVChar c = *p;
        if (int64_t k = bracketRun(p, end, '[')) {
            p = pastLongString(p, end, k);
        } else if (c == '"' || c == '\'') {
            p = pastQuote(p, end);
        } else if (opensComment(p, end)) {
            p = pastComment(p, end);
        } else if (c == ';') {
            return FirstStmt(p + 1, end);
        } else if (opens(c)) {
            int64_t depth = 0;
            while (p < end) {
                if (int64_t k = bracketRun(p, end, '[')) {
                    p = pastLongString(p, end, k);
                    continue;
                }
                if (*p == '"' || *p == '\'') {
                    p = pastQuote(p, end);
                    continue;
                }
                if (opensComment(p, end)) {
                    p = pastComment(p, end);
                    continue;
                }
                if (opens(*p))
                    depth++;
                else if (closes(*p))
                    depth--;
                p++;
                if (depth == 0)
                    break;
            }
        } else {
            p++;
        }
    }
    return end;
}

QVString *CreateINDBYALDStr(VEXA_INT *prog, VEXA_INT *inst, const QVString *text, int thread)
{
    QVStatus missing = thread ? VEXA_MSG_INDB_NO_THREAD_HDR : VEXA_MSG_INDB_NO_DATA_HDR;
    const QVChar *begin = text ? text->text : nullptr;
    const QVChar *end = begin ? begin + text->length : nullptr;
    const QVChar *s = FirstStmt(begin, end);
    while (s && s < end && !(thread ? leadsWith(s, end, "thread")
                                    : leadsWith(s, end, "data") || leadsWith(s, end, "table")))
        s = NextStmt(s, end);
    if (!s || s >= end) {
        qvedOutputErr(prog, missing);
        return nullptr;
    }
    const QVChar *body = NextStmt(s, end), *stop = body;
    while (stop < end && !(thread ? leadsWith(stop, end, "endthread")
                                  : leadsWith(stop, end, "enddata") || leadsWith(stop, end, "endtable")))
        stop = NextStmt(stop, end);

    QVString *out = prog->qvstring ? prog->qvstring->ops->Create(prog->qvstring, prog->pool, nullptr, 0, 0) : nullptr;
    if (!out) {
        qvedOutputErr(prog, VEXA_MSG_INDB_TEXT_NOMEM);
        return nullptr;
    }
    auto *repo = inst ? static_cast<VexaProgramRepo *>(inst->programRepo) : nullptr;
    for (VexaRepoEntry *e = repo ? repo->first : nullptr; e; e = e->next) {
        if (e->kind != 1 || !e->text)
            continue;
        if (!appendAscii(out, "yald_options NOPERSIST;  ") || !append(out, e->text->text, e->text->length) ||
            !appendAscii(out, " ")) {
            qvedOutputErr(prog, VEXA_MSG_INDB_TEXT_NOMEM);
            out->ops->Destroy(out);
            return nullptr;
        }
    }
    bool ok = appendAscii(out, "yald_options") && appendAscii(out, " iuo_in_ep") &&
              (!qved_pfTest(prog, VEXA_PF_DBZ_IGNORE) || appendAscii(out, " DIVBYZERO=IGNORE")) &&
              appendAscii(out, ";") && appendAscii(out, "data ORVEP.out; ") &&
              (!thread || sourceLine(out, inst, begin, body)) && append(out, body, stop - body) &&
              appendAscii(out, "enddata;");
    if (!ok) {
        out->ops->Destroy(out);
        return nullptr;
    }
    return out;
}

} // extern "C"

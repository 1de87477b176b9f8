// Table-option nodes from the options written after a table name, a
// dropped name or "/" in a program header.
#include <cstring>
#include <iterator>

#include "core/vexa_int.h"
#include "frontend/build/build_expr.h"
#include "frontend/options/options.h"
#include "core/zq_gram.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"
#include "sema/symtab.h"
#include "host/strings/string_builders.h"

namespace {

constexpr QVStatus kBadIntVar = 0x817ff2b2u;   /* (line, option, value) */
constexpr QVStatus kBadValue = 0x817ff319u;    /* (line, program keyword, option, value) */
constexpr QVStatus kNomem = 0x803fc002u;

struct Word {
    const char *text;
    uint32_t value;
};

struct NamedKind {
    const char *name;
    uint32_t kind;
};

const NamedKind kKinds[] = {
    {"overwrite", VEXA_TOPT_OVERWRITE}, {"dbopts", VEXA_TOPT_DBOPTS},
    {"encrypt", VEXA_TOPT_ENCRYPT},     {"lang", VEXA_TOPT_LANG},
    {"language", VEXA_TOPT_LANG},       {"ext", VEXA_TOPT_EXT},
    {"extension", VEXA_TOPT_EXT},       {"in", VEXA_TOPT_IN},
    {"table", VEXA_TOPT_TABLE},         {"partition_key", VEXA_TOPT_PARTITION},
    {"dbcreate_table_opts", VEXA_TOPT_CREATE},
};
const Word kBooleans[] = {{"f", 0}, {"false", 0}, {"n", 0}, {"no", 0},
                          {"t", 1}, {"true", 1},  {"y", 1}, {"yes", 1}};
const Word kCiphers[] = {{"orv", 1}, {"aes", 0}};
const Word kLanguages[] = {{"c", 1}, {"plix", 3}};

// Case-blind comparison of a QVChar text with an 8-bit word.
bool sameWord(const char *w, const QVChar *t, int64_t n)
{
    int64_t i = 0;
    for (; i < n && w[i]; i++)
        if (qvtolower(t[i]) != (QVChar)(unsigned char)w[i])
            return false;
    return i == n && !w[i];
}

bool lookupWord(const Word *words, size_t count, const QVChar *t, int64_t n, uint32_t &out)
{
    for (size_t i = 0; i < count; i++)
        if (sameWord(words[i].text, t, n)) {
            out = words[i].value;
            return true;
        }
    return false;
}

bool isLetter(QVChar ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

bool isHexDigit(QVChar ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// A whole hex literal: x, a quote, hex digits, a closing quote, nothing more.
bool isHexLiteral(const QVChar *v, int64_t n)
{
    if (n < 3 || (v[0] != 'x' && v[0] != 'X') || v[1] != '\'' || v[n - 1] != '\'')
        return false;
    for (int64_t i = 2; i < n - 1; i++)
        if (!isHexDigit(v[i]))
            return false;
    return true;
}

// A plain name or a whole hex literal goes in as written, anything else
// quoted: these values reach SQL text, so a value that merely begins like a
// hex literal is quoted too.
bool takenAsWritten(const QVChar *v, int64_t n)
{
    if (isHexLiteral(v, n))
        return true;
    if (n == 0 || !(isLetter(v[0]) || v[0] == '_'))
        return false;
    for (int64_t i = 1; i < n; i++)
        if (!(isLetter(v[i]) || v[i] == '_' || (v[i] >= '0' && v[i] <= '9')))
            return false;
    return true;
}

QVString *checked(comp *c, QVString *s)
{
    if (!s) {
        qvedOutputErr(c->vexa, kNomem);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    return s;
}

QVString *appendDbopts(comp *c, QVString *s, const QVChar *v, int64_t n)
{
    if (takenAsWritten(v, n))
        return checked(c, qved_qvstrcatTextL(s, v, (int)n));
    static const QVChar kQuote[] = {'\'', 0};
    s = checked(c, qved_qvstrcatTextL(s, kQuote, 1));
    s = checked(c, qved_qvstrqcatTextL(s, v, (int)n));
    return checked(c, qved_qvstrcatTextL(s, kQuote, 1));
}

// "name", then "=" and the value in the dbopts manner when there is one.
QVString *nameValueText(comp *c, const QVChar *name, int64_t nlen, const QVChar *v, int64_t vlen)
{
    QVString *s = checked(c, qved_qvstrdupTextL(c->vexa, c->pool, name, (int)nlen));
    if (vlen > 0) {
        static const QVChar kEq[] = {'=', 0};
        s = checked(c, qved_qvstrcatTextL(s, kEq, 1));
        s = appendDbopts(c, s, v, vlen);
    }
    return s;
}

// The keyword of the kind of program being compiled, for messages.
const QVChar *programKeyword(const VEXA_INT *v)
{
    if (v->packageFullName)
        return qved_getKeywordByToken(T_PACKAGE);
    if (v->threadName)
        return qved_getKeywordByToken(T_THREAD);
    if (v->storedProgEntry)
        return qved_getKeywordByToken(T_PROGRAM);
    return qved_getKeywordByToken(T_DATA);
}

bool dataProgram(const VEXA_INT *v) { return !v->packageFullName && !v->threadName && !v->storedProgEntry; }

TableOpt *node(comp *c, uint32_t kind, void *value)
{
    TableOpt *t = qved_topts(c, kind);
    t->next = nullptr;
    t->value = value;
    return t;
}

TableOpt *badValue(comp *c, const QVChar *name, int64_t nlen, const QVChar *v, int64_t vlen)
{
    const QVChar *kw = programKeyword(c->vexa);
    qvedOutputErr(c->vexa, kBadValue, c->line, kw ? kw : VEXA_QV(""), (int32_t)nlen, name,
                  (int32_t)vlen, v ? v : VEXA_QV(""));
    c->flags |= VEXAC_SEMERR;
    return nullptr;
}

// A name that stands without quotes: a letter or underscore, then letters,
// digits, underscores or dollar signs.
bool isBareName(const QVChar *v, int64_t n)
{
    if (n < 1 || !(isLetter(v[0]) || v[0] == '_'))
        return false;
    for (int64_t i = 1; i < n; i++)
        if (!(isLetter(v[i]) || v[i] == '_' || v[i] == '$' || (v[i] >= '0' && v[i] <= '9')))
            return false;
    return true;
}

bool integerType(uint32_t t)
{
    return t == VEXA_TypeTinyInt || t == VEXA_TypeSmallInt || t == VEXA_TypeInt || t == VEXA_TypeBigInt;
}

} // namespace

extern "C" {

TableOpt *createTableOption(comp *c, const QVChar *name, int64_t nlen, const QVChar *v, int64_t vlen)
{
    if (!v)
        vlen = 0;
    uint32_t kind = VEXA_TOPT_TEXT;
    for (const NamedKind &k : kKinds)
        if (sameWord(k.name, name, nlen))
            kind = k.kind;
    uint32_t number = 0;
    switch (kind) {
    case VEXA_TOPT_TEXT: return node(c, kind, nameValueText(c, name, nlen, v, vlen));
    case VEXA_TOPT_ENCRYPT:
        if (dataProgram(c->vexa))
            return node(c, VEXA_TOPT_DBOPTS, nameValueText(c, name, nlen, v, vlen));
        if (!lookupWord(kCiphers, std::size(kCiphers), v, vlen, number))
            return badValue(c, name, nlen, v, vlen);
        return node(c, kind, (void *)(uintptr_t)number);
    case VEXA_TOPT_OVERWRITE:
    case VEXA_TOPT_LANG: {
        bool known = kind == VEXA_TOPT_LANG
                         ? lookupWord(kLanguages, std::size(kLanguages), v, vlen, number)
                         : lookupWord(kBooleans, std::size(kBooleans), v, vlen, number);
        if (!known)
            return badValue(c, name, nlen, v, vlen);
        return node(c, kind, (void *)(uintptr_t)number);
    }
    case VEXA_TOPT_DBOPTS:
    case VEXA_TOPT_CREATE: {
        QVString *s = checked(c, qved_qvstrNew(c->vexa, c->pool));
        return node(c, kind, vlen > 0 ? appendDbopts(c, s, v, vlen) : s);
    }
    case VEXA_TOPT_EXT:
    case VEXA_TOPT_TABLE:
    case VEXA_TOPT_PARTITION:
        return node(c, kind, checked(c, qved_qvstrdupTextL(c->vexa, c->pool, v, (int)vlen)));
    case VEXA_TOPT_IN: {
        if (vlen == 0)
            return badValue(c, name, nlen, v, vlen);
        // The value arrives with the quotes of a quoted name taken off; the
        // variable is the name as the program writes it, so a name that
        // cannot stand bare is quoted again (its inner quotes are still
        // doubled).  The reader takes the quotes off the flag column's name.
        const QVChar *written = v;
        int64_t writtenLen = vlen;
        if (!isBareName(v, vlen)) {
            auto *q = static_cast<QVChar *>(qved_alloc(c, c->pool, size_t(vlen + 2) * sizeof(QVChar), 0));
            q[0] = '"';
            std::memcpy(q + 1, v, size_t(vlen) * sizeof(QVChar));
            q[vlen + 1] = '"';
            written = q;
            writtenLen = vlen + 2;
        }
        Sym *s = qved_symlkp(VEXAC_GLOBALSCOPE(c), written, writtenLen, VEXA_SymVar, VEXA_TypeNone, 0, 1);
        if (!(s->flags & (VEXA_SYMF_DECLARED | VEXA_SYMF_INBOUND | VEXA_SYMF_IMPLDEF)))
            s->flags |= VEXA_SYMF_IMPLDEF;
        s->flags |= VEXA_SYMF_INEQ | VEXA_SYMF_DROP;
        if (s->type == VEXA_TypeNone) {
            qved_symSetTypeTinyInt(c, s);
        } else if (!integerType(s->type)) {
            qvedOutputErr(c->vexa, kBadIntVar, c->line, (int32_t)nlen, name, (int32_t)vlen, v);
            c->flags |= VEXAC_SEMERR;
        }
        return node(c, kind, s);
    }
    default: return nullptr;
    }
}

TableOpt *createTableOption1(comp *c, const QVChar *name, int64_t nlen)
{
    return createTableOption(c, name, nlen, nullptr, 0);
}

} // extern "C"

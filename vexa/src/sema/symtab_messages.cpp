// Messages that name a symbol, and the escaped copy of a name for C text.
#include "sema/symtab.h"

#include "host/run/rtpool.h"

extern "C" {

// The name goes out as a length and text pair, with the symbol itself as a trailing argument.
QVStatus qvedSymOutputErr(comp *c, QVStatus code, const Sym *s)
{
    return qvedOutputErr(c->vexa, code, s->namelen, s->name, s);
}

// Unlike the one-symbol forms, this passes just the two names, without the symbols.
QVStatus qvedSym2OutputErr(comp *c, QVStatus code, const Sym *a, const Sym *b)
{
    return qvedOutputErr(c->vexa, code, a->namelen, a->name, b->namelen, b->name);
}

QVStatus qvedOutputErrLineSym(comp *c, QVStatus code, int32_t line, const Sym *s)
{
    return qvedOutputErr(c->vexa, code, line, s->namelen, s->name, s);
}

QVStatus qvedSymOutputErrLine(comp *c, QVStatus code, int32_t line, const Sym *s)
{
    return qvedOutputErrLineSym(c, code, line, s);
}

// Counts the quotes and backslashes first, so that one allocation fits: it's has 4 units, becomes
// it\'s with 5, and takes 6 with the terminator. Null or empty text gives null. The copy comes
// from the compile's pool.
QVChar *qved_makeCName(comp *c, const QVChar *text, int64_t len)
{
    if (!text || len <= 0)
        return nullptr;
    int64_t n = len;
    for (int64_t i = 0; i < len; i++)
        if (text[i] == '"' || text[i] == '\'' || text[i] == '\\')
            n++;
    auto *out = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * (size_t)(n + 1), 0));
    int64_t j = 0;
    for (int64_t i = 0; i < len; i++) {
        if (text[i] == '"' || text[i] == '\'' || text[i] == '\\')
            out[j++] = '\\';
        out[j++] = text[i];
    }
    out[j] = 0;
    return out;
}

} // extern "C"

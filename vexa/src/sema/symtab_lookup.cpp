// Entering variables, temporaries, literals and methods into scopes: a
// lookup that enters the symbol when the scope has none of the name, and
// the program's variable array every variable takes its serial from.
#include <cstring>

#include "sema/symtab.h"
#include "sema/validate/validate.h"

#include "host/names/names.h"
#include "host/run/rtpool.h"

namespace {

// The array doubles, so that entering n variables costs O(n); the
// symbol keeps its place so that its serial is found at once.
void appendVariable(comp *c, Sym *s)
{
    if (c->nvars == c->capvars) {
        uint32_t cap = c->capvars < 16 ? 16 : c->capvars * 2;
        auto **v = static_cast<Sym **>(qved_alloc(c, c->pool, sizeof(Sym *) * cap, QVM_ZERO));
        if (c->nvars)
            std::memcpy(v, c->vars, sizeof(Sym *) * c->nvars);
        if (c->vars)
            c->pool->ops->Free(c->pool, c->vars);
        c->vars = v;
        c->capvars = cap;
    }
    if (!qved_symSerial(c, s))
        s->serial = c->nvars + 1;
    c->vars[c->nvars++] = s;
}

} // namespace

extern "C" {

Sym *qved_symlkp_cei(htbl *scope, const QVChar *name, int64_t len, uint32_t kind, uint32_t type,
                     int32_t cei, int64_t length, int outer)
{
    Sym *s = qved_scopeSearch(scope, name, len, 1, kind, type, cei, outer);
    if (s)
        return s;
    s = qved_syment(scope, name, len);
    s->type = type;
    s->kind = kind;
    s->length = length;
    if (kind == VEXA_SymLiteral)
        s->littag = VEXA_LIT_ORDINARY;
    if ((kind == VEXA_SymVar || kind == VEXA_SymTemp) && scope->c)
        appendVariable(scope->c, s);
    return s;
}

Sym *qved_symlkp(htbl *scope, const QVChar *name, int64_t len, uint32_t kind, uint32_t type,
                 int64_t length, int outer)
{
    return qved_symlkp_cei(scope, name, len, kind, type, 0, length, outer);
}

Sym *qved_createmeth(htbl *methodScope, const QVChar *name, int64_t len)
{
    return qved_symlkp(methodScope, name, len, VEXA_SymMethod, VEXA_TypeNone, 0, 0);
}

} // extern "C"

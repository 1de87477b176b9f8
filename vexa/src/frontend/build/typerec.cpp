// Default lengths and encodings of the declared types, and the type
// records of symbols and expressions.
#include "core/typerec.h"

#include "core/arrayrec.h"
#include "core/vexa_int.h"
#include "core/comp.h"
#include "host/names/names.h"
#include "sema/symtab.h"

#include <cstring>

extern "C" void qved_initType(comp *c, int32_t type, TypeRec *t)
{
    t->type = type;
    t->flags = 0;
    t->scale = 0;
    t->cei = 0;
    t->cls = nullptr;
    t->attr1 = 1;
    switch (type) {
    case VEXA_TypeTinyInt: t->length = 3; break;
    case VEXA_TypeSmallInt: t->length = 5; break;
    case VEXA_TypeInt:
    case VEXA_TypeDate: t->length = 10; break;
    case VEXA_TypeBigInt:
    case VEXA_TypeTime:
    case VEXA_TypeTimeStamp:
    case VEXA_TypeIdentity: t->length = 19; break;
    case VEXA_TypeReal: t->length = 9; break;
    case VEXA_TypeDouble: t->length = 15; break;
    case VEXA_TypeDec:
    case VEXA_TypeNum: t->length = 0; t->cei = 62; break;
    case VEXA_TypeYALDChar:
    case VEXA_TypeCharString:
    case VEXA_TypeCharStringVar:
        t->length = 0;
        t->cei = (c && c->vexa) ? c->vexa->cei : 0;
        break;
    case VEXA_TypeString:
    case VEXA_TypeStringVar: t->length = 0; t->cei = 27; break;
    default: t->length = 0; break;
    }
}

extern "C" {

uint64_t qved_symStorageFlags(const Sym *s)
{
    const bool charOrBinary = (s->type >= VEXA_TypeYALDChar && s->type <= VEXA_TypeStringVar) ||
                              s->type == VEXA_TypeYALDBinary || s->type == VEXA_TypeBinary ||
                              s->type == VEXA_TypeBinaryVar;
    if (!charOrBinary || !s->info)
        return 0;
    // An array keeps its companion on its array record; any other symbol
    // has the companion itself as its information.
    const Sym *companion = s->kind == VEXA_SymArr ? static_cast<const ArrayRec *>(s->info)->aux
                                                  : static_cast<const Sym *>(s->info);
    return companion ? companion->flags : 0;
}

void qved_sym2type(const Sym *s, TypeRec *t)
{
    std::memset(t, 0, sizeof *t);
    /* A character or binary variable's VARYING may stand on its storage
     * companion. */
    t->flags = (s->flags | qved_symStorageFlags(s)) & VEXA_SYMF_TYPEFLAGS;
    t->type = (int32_t)s->type;
    t->length = s->length;
    t->scale = s->scale;
    t->attr1 = (int32_t)s->attr1;
    t->attr2 = (int32_t)s->attr2;
    t->cei = s->cei;
}

void qved_expr2type(const Expr *e, TypeRec *t)
{
    std::memset(t, 0, sizeof *t);
    t->type = (int32_t)e->type;
    t->length = e->length;
    t->attr1 = 1;
}

} // extern "C"

// The data lengths of a variable as an input column and in an output row.
#include "host/symbols/symbols.h"
#include "host/names/names.h"

namespace {

const DecimalInfo *decimalInfo(const Sym *s)
{
    if (!s || (s->type != VEXA_TypeDec && s->type != VEXA_TypeNum) || s->kind != VEXA_SymVar)
        return nullptr;
    return static_cast<const DecimalInfo *>(s->info);
}

} // namespace

extern "C" {

int64_t qved_in_dlen(const Sym *sym)
{
    const DecimalInfo *d = decimalInfo(sym);
    return d ? d->inlen : (sym ? sym->storsize : 0);
}

int64_t qved_out_dlen(const Sym *sym)
{
    const DecimalInfo *d = decimalInfo(sym);
    return d ? d->outlen : (sym ? sym->storsize : 0);
}

uint32_t qved_in_indSize(const Sym *sym)
{
    const DecimalInfo *d = decimalInfo(sym);
    return d ? d->indsize : (sym ? sym->indsize : 1u);
}

uint32_t qved_out_indSize(const Sym *sym) { return qved_in_indSize(sym); }

} // extern "C"

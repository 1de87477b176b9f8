// The last check before C generation: a compile with errors stops here;
// labels are checked; the program's variables and output variables are
// entered in the instance's extern tables; every method is resolved.
#include "sema/validate/validate.h"

#include <qvkernel/containers/qveaa.h>

#include "core/vexa_int.h"
#include "host/host.h"
#include "host/run/rtpool.h"
#include "sema/output_vars.h"
#include "host/names/names.h"
#include "sema/pool_array.h"
#include "sema/symtab.h"
#include "sema/validate/columns.h"

namespace {

constexpr QVStatus kStop = 4;

// The output variables in the order they were entered (compile pool).
struct Outputs {
    Sym **syms;
    uint32_t count, capacity;
};

void remember(comp *c, Outputs &o, Sym *s) { qved_poolAppend(c, o.syms, o.count, o.capacity, s, 32u); }

// Adds the symbol under its serial; a table that refuses is reported.
bool enter(comp *c, void *table, Sym *sym)
{
    auto *t = static_cast<QVEAA *>(table);
    if (!t)
        return true;
    uint32_t key = qved_symSerial(c, sym);
    void *stored = nullptr;
    int added = 0;
    if (t->ops->FindOrAdd(t, &key, sizeof key, &sym, sizeof sym, &stored, &added) != 0) {
        qvedOutputErr(c->vexa, VEXA_MSG_TABLE_REFUSED);
        return false;
    }
    return true;
}

bool programVariables(comp *c, Outputs &outputs)
{
    VEXA_INT *v = c->vexa;
    bool keepList = (c->flags & VEXAC_KEEP) != 0;
    // Every symbol is read before any table changes; the scope itself is
    // never changed while it is iterated (validOutputSym only retypes).
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if ((s->flags & VEXA_SYMF_DROP) && (s->flags & VEXA_SYMF_KEEP)) {
            qvedSymOutputErr(c, VEXA_MSG_KEEP_AND_DROP, s);
            return false;
        }
        if (s->kind != VEXA_SymVar || !(s->flags & VEXA_SYMF_DEFINED) || !qved_symSerial(c, s))
            continue;
        if (!qved_validOutputSym(c, s))
            continue;
        if (!enter(c, v ? v->externVarTable : nullptr, s))
            return false;
        if (s->flags & VEXA_SYMF_DROP)
            continue;
        if (!keepList || (s->flags & VEXA_SYMF_KEEP)) {
            if (!enter(c, v ? v->externOutTable : nullptr, s))
                return false;
            remember(c, outputs, s);
        }
    }
    return true;
}

} // namespace

extern "C" {

uint32_t qved_symSerial(const comp *c, const Sym *sym)
{
    // A copy of a symbol carries the original's place, which holds the
    // original: it has no serial of its own.
    const uint32_t serial = sym ? sym->serial : 0;
    return serial != 0 && serial <= c->nvars && c->vars[serial - 1] == sym ? serial : 0;
}

QVStatus qved_finishValidation(comp *c)
{
    if (c->flags & (VEXAC_SEMERR | VEXAC_NOCODEGEN))
        return kStop;
    c->flags |= VEXAC_HTBL_FIXED;
    if (qved_checkLabels(c))
        return kStop;
    if (qved_checkStorageSizes(c))
        return kStop;
    // The caller's keep list decides the output variables, so it comes
    // before every step that reads them.
    if (c->vexa && c->vexa->keeplist)
        qved_applyKeepList(c, c->vexa->keeplist, c->vexa->keeplistLen);
    Outputs outputs{};
    if (!programVariables(c, outputs))
        return kStop;
    if (qved_buildColumnSets(c, outputs.syms, outputs.count))
        return kStop;
    return qved_resolveMethods(c) ? kStop : 0;
}

} // extern "C"

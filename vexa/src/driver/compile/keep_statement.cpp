// The keep-list statement of a compiled text: the instance's extern output
// table keeps only the entries whose symbols it names.
#include "driver/compile/compile.h"

#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>

#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"

namespace {

// Whether the keep list names the symbol.
bool kept(const VarList *keep, const Sym *s)
{
    for (const VarList *k = keep; k; k = k->next)
        if (k->sym && qvzseqn(k->sym->name, k->sym->namelen, s->name, s->namelen))
            return true;
    return false;
}

// Removes from the instance's extern output table every entry whose symbol
// the keep list does not name; those symbols are marked dropped.
void applyKeepList(comp *c, const VarList *keep)
{
    VEXA_INT *v = c->vexa;
    auto *table = static_cast<QVEAA *>(v->externOutTable);
    if (table == nullptr || v->qveai == nullptr)
        return;
    int64_t n = table->ops->Count(table);
    if (n <= 0)
        return;
    // The keys are gathered first: the table does not change under its iterator.
    auto *drop = static_cast<int32_t *>(qved_alloc(c, c->pool, sizeof(int32_t) * (size_t)n, 0));
    int64_t ndrop = 0;
    QVEAI *it = v->qveai->ops->Create(v->qveai, table, "YALD keep list");
    if (it == nullptr)
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    const void *key = nullptr;
    size_t keylen = 0;
    void *value = nullptr;
    while (it->ops->Next(it, &key, &keylen, &value) == QVEAA_OK && ndrop < n) {
        Sym *s = *static_cast<Sym **>(value);
        if (s == nullptr || kept(keep, s))
            continue;
        s->flags |= VEXA_SYMF_DROP2;
        drop[ndrop++] = *static_cast<const int32_t *>(key);
    }
    it->ops->Destroy(it);
    for (int64_t i = 0; i < ndrop; i++)
        table->ops->Remove(table, &drop[i], sizeof(int32_t));
}

// The keep-list statement of the parsed text, or null (an empty list keeps
// nothing).
const Stmt *keepListOf(const comp *c)
{
    for (const Stmt *s = c->head; s; s = s->next)
        if (s->kind == VEXAC_StmtKeepList)
            return s;
    return nullptr;
}

} // namespace

extern "C" void qved_applyKeepStatement(comp *c)
{
    if (const Stmt *keep = keepListOf(c))
        applyKeepList(c, keep->u.keepList.vars);
}

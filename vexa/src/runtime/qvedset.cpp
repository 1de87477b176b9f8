// The SET and MERGE statement object as the compile fills it: BY keys,
// inputs and the WHERE text, all in the object's own pool.
#include "runtime/qvedset.h"

#include "frontend/refs/catalogs.h"
#include "core/vexa_int.h"
#include "host/text/qvtext.h"

namespace {

template <class T> T *zalloc(QVEDSET *set, size_t n = 1)
{
    return static_cast<T *>(set->pool->ops->Alloc(set->pool, sizeof(T) * n, QVM_ZERO));
}

} // namespace

extern "C" {

QVEDSET *qvedsetCreate(comp *c, uint32_t token, QVPool *pool)
{
    if (!pool)
        return nullptr;
    auto *set = static_cast<QVEDSET *>(pool->ops->Alloc(pool, sizeof(QVEDSET), QVM_ZERO));
    if (!set)
        return nullptr;
    set->pool = pool;
    set->line = c->line;
    set->vexa = c->vexa;
    set->token = token;
    return set;
}

QVStatus qvedsetByVars(QVEDSET *set, VarnameNode *byList)
{
    QVEDSET_BYKEY **tail = &set->byKeys;
    while (*tail)
        tail = &(*tail)->next;
    for (VarnameNode *n = byList; n; n = n->next) {
        auto *k = zalloc<QVEDSET_BYKEY>(set);
        QVChar *name = zalloc<QVChar>(set, n->len + 1);
        if (!k || !name)
            return QV_NOMEM;
        zwMemCpy(n->text, name, int64_t(n->len) * int64_t(sizeof(QVChar)));
        k->name = name;
        k->namelen = n->len;
        k->descending = n->flag;
        *tail = k;
        tail = &k->next;
    }
    return 0;
}

QVStatus qvedsetCatalog(QVEDSET *set, Sym *catalog, void *conn)
{
    set->pending = QVEDSET_TAB{};
    set->pending.catalog = catalog;
    set->pending.conn = conn;
    return 0;
}

QVStatus qvedsetSchema(QVEDSET *set, Sym *schema)
{
    set->pending.schema = schema;
    return 0;
}

QVStatus qvedsetTable(QVEDSET *set, VexaTableInfo *table)
{
    auto *t = zalloc<QVEDSET_TAB>(set);
    if (!t)
        return QV_NOMEM;
    *t = set->pending;
    t->table = table;
    t->next = nullptr;
    if (set->lastTable)
        set->lastTable->next = t;
    else
        set->tables = t;
    set->lastTable = t;
    set->pending = QVEDSET_TAB{};
    return 0;
}

QVStatus qvedsetWhere(QVEDSET *set, const QVChar *text, int64_t len)
{
    set->where = nullptr;
    set->whereLen = 0;
    if (!text)
        return 0;
    QVChar *w = zalloc<QVChar>(set, size_t(len + 1));
    if (!w)
        return QV_NOMEM;
    zwMemCpy(text, w, len * int64_t(sizeof(QVChar)));
    set->where = w;
    set->whereLen = len;
    return 0;
}

QVStatus qvedsetRegister(QVEDSET *set)
{
    auto *node = zalloc<VexaSetList>(set);
    if (!node)
        return QV_NOMEM;
    node->set = set;
    node->next = set->vexa->setObjects;
    set->vexa->setObjects = node;
    return 0;
}

void qved_getSymNBOffsets(const QVEDSET_TAB *table, const Sym *var, int64_t *dataOffset, int64_t *indOffset)
{
    *dataOffset = *indOffset = -1;
    for (const QVEDSET_COL *col = table ? table->columns : nullptr; col; col = col->next)
        if (col->var == var) {
            *dataOffset = int64_t(col->dataOffset);
            *indOffset = int64_t(col->indOffset);
            return;
        }
}

int64_t qved_getSymNBIndoff(const QVEDSET_TAB *table, const Sym *var)
{
    int64_t data, ind;
    qved_getSymNBOffsets(table, var, &data, &ind);
    return ind;
}

} // extern "C"

// The SET and MERGE statement object as the compile fills it: BY keys,
// inputs and the WHERE text, all in the object's own pool.
#include "runtime/qvedset.h"

#include "core/table_records.h"
#include "core/vexa_int.h"
#include "host/symbols/symbols.h"
#include "host/text/qvtext.h"

namespace {

// Builds one statement object piece by piece: creation zeroes it, BY names become a key list in
// statement order, and a catalog call and a schema call fill a pending entry that the table call
// copies onto the list of inputs. Each input then gets its own copies of its names and options, so
// these can be read without going back to the compile's symbols. Every block comes zero-filled
// from the object's pool and nothing is freed here; the code relies on the zeros for list ends and
// string terminators. Registering links the object into the instance's list, and the last two
// functions look up a variable's column offsets.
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
    // Walks to the end first, so a second call appends its keys after those already there.
    QVEDSET_BYKEY **tail = &set->byKeys;
    while (*tail)
        tail = &(*tail)->next;
    for (VarnameNode *n = byList; n; n = n->next) {
        auto *k = zalloc<QVEDSET_BYKEY>(set);
        // One element more than the name, left zero as terminator: a name of 3 characters takes 4
        // and copies 3.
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

// Starts a new pending entry and so clears any schema set before; it has to come before
// qvedsetSchema for the same input.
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
    // The entry is on the list before its names are copied, so when qvedsetKeepNames runs out of
    // memory the input stays listed with only some of its names.
    set->lastTable = t;
    // Cleared so that the next input does not inherit this one's catalog, connection or schema.
    set->pending = QVEDSET_TAB{};
    return qvedsetKeepNames(set, t);
}

namespace {

// Null means no memory and nothing else: an empty name still gives a terminated string, which lets
// callers test the pointer alone.
QVChar *copyName(QVEDSET *set, const QVChar *text, int64_t len)
{
    QVChar *c = zalloc<QVChar>(set, size_t(len + 1));
    if (c && len > 0)
        zwMemCpy(text, c, len * int64_t(sizeof(QVChar)));
    return c;
}

bool addOptName(QVEDSET *set, QVEDSET_TAB *t, uint32_t kind, const QVChar *name, int64_t len, const QVChar *to,
                int64_t toLen)
{
    auto *o = zalloc<QVEDSET_OPTNAME>(set);
    if (!o || !(o->name = copyName(set, name, len)))
        return false;
    o->kind = kind;
    o->len = len;
    if (to) {
        if (!(o->newName = copyName(set, to, toLen)))
            return false;
        o->newLen = toLen;
    }
    // Puts the option at the front, so options end up in the reverse of the order they are added.
    o->next = t->optNames;
    t->optNames = o;
    return true;
}

bool addNames(QVEDSET *set, QVEDSET_TAB *t, uint32_t kind, htbl *names)
{
    if (!names)
        return true;
    htbl_itr it;
    for (htbl_itr_first(&it, names); it.cur; htbl_itr_next(&it))
        if (!addOptName(set, t, kind, it.cur->name, it.cur->namelen, nullptr, 0))
            return false;
    return true;
}

} // namespace

QVStatus qvedsetKeepNames(QVEDSET *set, QVEDSET_TAB *t)
{
    const VexaTableInfo *info = t->table;
    t->catalogName = t->schemaName = t->tableName = nullptr;
    t->catalogLen = t->schemaLen = t->tableLen = 0;
    t->optNames = nullptr;
    if (t->catalog && !(t->catalogName = copyName(set, t->catalog->name, t->catalogLen = t->catalog->namelen)))
        return QV_NOMEM;
    if (t->schema && !(t->schemaName = copyName(set, t->schema->name, t->schemaLen = t->schema->namelen)))
        return QV_NOMEM;
    // The table's own name (the table symbol's name is the compile's key of
    // catalog, schema and table).
    const QVChar *table = info && info->out ? info->out->name : info && info->table ? info->table->name : nullptr;
    // The length follows the same choice as the name above; the two must change together.
    int64_t tableLen = info && info->out ? info->out->namelen : info && info->table ? info->table->namelen : 0;
    if (table && !(t->tableName = copyName(set, table, t->tableLen = tableLen)))
        return QV_NOMEM;
    const VexaTableOptions *o = info ? info->options : nullptr;
    if (!o)
        return 0;
    // Renames keep their order: the list is built back to front.
    int32_t n = 0;
    for (const VexaRename *r = o->renames; r; r = r->next)
        n++;
    // For renames a, b, c the loop adds c, b, a, and adding at the front leaves a, b, c.
    for (int32_t i = n - 1; i >= 0; i--) {
        const VexaRename *r = o->renames;
        for (int32_t k = 0; k < i; k++)
            r = r->next;
        if (!addOptName(set, t, QVEDSET_OPT_RENAME, r->oldName, r->oldLen, r->newName, r->newLen))
            return QV_NOMEM;
    }
    // Added after the renames, so in the finished list drops come first, then keeps, then renames.
    if (!addNames(set, t, QVEDSET_OPT_KEEP, o->keep) || !addNames(set, t, QVEDSET_OPT_DROP, o->drop))
        return QV_NOMEM;
    return 0;
}

QVStatus qvedsetWhere(QVEDSET *set, const QVChar *text, int64_t len)
{
    // The old text is dropped first, so a null text or a failed allocation leaves the object
    // without a WHERE.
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
    // The newest object goes first; the node lives in the object's own pool, which must last as
    // long as the instance's list is used.
    node->next = set->vexa->setObjects;
    set->vexa->setObjects = node;
    return 0;
}

// Matches by symbol address, not by name; both offsets stay -1 when there is no table or no column
// for the variable.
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

// Text objects, lists and open tables of the PostgreSQL gateway's
// statements.  A list owns what is added to it (also when the add fails)
// and keeps a copy of what it says, which a publish takes over.
#include "hostext/qviog/pg_gateway.h"

#include <new>

namespace qviog {

namespace {

// Null gives an empty text whatever the length. QVIOG_NTS is replaced by the count of characters
// before the terminating zero, so such text must be terminated. The cast relies on QVChar having
// the size of char32_t.
Text textOf(const QVChar *t, int64_t len)
{
    if (t == nullptr)
        return Text();
    if (len == QVIOG_NTS)
        for (len = 0; t[len] != 0; len++) {
        }
    return len > 0 ? Text(reinterpret_cast<const char32_t *>(t), size_t(len)) : Text();
}

PgText *pt(QVIOGText *t) { return static_cast<PgText *>(t); }
PgList *pl(QVIOGList *l) { return static_cast<PgList *>(l); }
PgTable *ptab(QVIOGTable *t) { return static_cast<PgTable *>(t); }

QVStatus append(QVIOGText *t, const QVChar *text, int64_t len)
{
    // Null text is accepted only with length 0, where it appends nothing.
    if (t == nullptr || (text == nullptr && len != 0) || len < QVIOG_NTS)
        return QV_INVALID;
    pt(t)->text += textOf(text, len);
    return 0;
}

QVStatus normalize(QVIOGText *t)
{
    PgText *p = pt(t);
    // An empty text counts as bare, so the first character is read only when there is one. addItem
    // passes the flag to identOf and copies it into the item.
    p->bare = p->text.empty() || p->text[0] != '"';
    return 0;
}

QVStatus setAlias(QVIOGText *t, const QVChar *text, int64_t len)
{
    PgText *p = pt(t);
    p->alias = textOf(text, len);
    p->hasAlias = true;
    p->flags |= QVIOG_TEXT_ALIAS;
    return 0;
}

void destroyText(QVIOGText *t) { delete pt(t); }

const QVIOGTextOps kTextOps = {append, normalize, setAlias, destroyText};

QVStatus addInput(QVIOGList *l, int32_t kind, void *object)
{
    PgList *p = pl(l);
    if (object == nullptr)
        return QV_INVALID;
    if (kind == QVIOG_INPUT_QUERY) {
        auto *query = static_cast<QVIOGText *>(object);
        // Stored before the checks, so destroyList frees the text even when the input is refused;
        // the caller must not destroy it itself.
        p->texts.push_back(query);
        // A list takes one input: once a query or a table is set, a second of either kind is
        // refused.
        if (p->d.hasQuery || p->d.hasTable || pt(query)->text.empty())
            return QV_INVALID;
        p->d.query = pt(query)->text;
        p->d.hasQuery = true;
        return 0;
    }
    if (kind == QVIOG_INPUT_TABLE) {
        auto *table = static_cast<QVIOGTable *>(object);
        p->tables.push_back(table);
        if (p->d.hasQuery || p->d.hasTable)
            return QV_INVALID;
        p->d.table = ptab(table)->name;
        p->d.hasTable = true;
        return 0;
    }
    return QV_INVALID;
}

QVStatus addItem(QVIOGList *l, int32_t kind, QVIOGText *text, int64_t *, int64_t *)
{
    if (text == nullptr)
        return QV_INVALID;
    pl(l)->texts.push_back(text);
    // Checked after the push, so a text of an unsupported kind still belongs to the list. A
    // malformed name gives QV_INVALID instead.
    if (kind != QVIOG_ITEM_COLUMN && kind != QVIOG_ITEM_BY && kind != QVIOG_ITEM_PARTITION &&
        kind != QVIOG_ITEM_ORDER)
        return QV_NOTSUP;
    PgText *t = pt(text);
    Text ident;
    // The identifier serves only as a check here; the item keeps the written text and its bare
    // flag, from which it can be worked out again.
    if (!identOf(t->text, t->bare, ident))
        return QV_INVALID;
    Item it;
    it.kind = kind;
    it.text = t->text;
    it.bare = t->bare;
    it.hasAlias = t->hasAlias;
    it.alias = t->alias;
    it.descending = (t->flags & QVIOG_TEXT_DESCENDING) != 0;
    pl(l)->d.items.push_back(it);
    return 0;
}

void destroyList(QVIOGList *l)
{
    PgList *p = pl(l);
    for (QVIOGText *t : p->texts)
        t->ops->Destroy(t);
    for (QVIOGTable *t : p->tables)
        t->ops->Close(t);
    delete p;
}

const QVIOGListOps kListOps = {addInput, addItem, destroyList};

QVStatus columnCount(QVIOGColumnList *l, int32_t *count)
{
    PgTable *t = static_cast<PgColumnList *>(l)->table;
    *count = int32_t(t->columns.size());
    return 0;
}

QVStatus columnAt(QVIOGColumnList *l, int32_t number, QVIOGColumn **out)
{
    PgTable *t = static_cast<PgColumnList *>(l)->table;
    // Column numbers start at 1: with 3 columns, 1 to 3 are accepted and 3 reads index 2. The
    // pointer handed out leads into the table's own vector and is good only until closeTable.
    if (number < 1 || size_t(number) > t->columns.size() || out == nullptr)
        return QV_INVALID;
    *out = &t->columns[size_t(number) - 1];
    return 0;
}

const QVIOGColumnListOps kColumnListOps = {columnCount, columnAt};

QVIOGColumnList *columns(QVIOGTable *t) { return &ptab(t)->columnList; }
void closeTable(QVIOGTable *t) { delete ptab(t); }

const QVIOGTableOps kTableOps = {columns, closeTable};

// A column name as a program would write it: bare when the database's
// folding gives it back, else in double quotes.
Text written(const Text &name)
{
    // Lower-case ASCII letters, digits and underscores stay bare unless a digit comes first:
    // order_2 is returned as it is, while Total and 2nd come back in double quotes. An empty name
    // is quoted too.
    bool bare = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char32_t c : name)
        bare = bare && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    return bare ? name : quoteIdent(name);
}

} // namespace

QVIOGText *newText()
{
    auto *t = new (std::nothrow) PgText;
    if (t == nullptr)
        return nullptr;
    t->ops = &kTextOps;
    t->flags = 0;
    return t;
}

QVIOGList *newList()
{
    auto *l = new (std::nothrow) PgList;
    if (l == nullptr)
        return nullptr;
    l->ops = &kListOps;
    return l;
}

QVStatus openTable(PgConn *c, QVIOGTable **out, const qviogtname *name)
{
    if (out == nullptr || name == nullptr || name->table == nullptr || name->tableLen == 0)
        return QV_INVALID;
    *out = nullptr;
    auto *t = new (std::nothrow) PgTable;
    if (t == nullptr)
        return QV_NOMEM;
    t->ops = &kTableOps;
    t->columnList.ops = &kColumnListOps;
    t->columnList.table = t;
    Text schema = textOf(name->schema, name->schemaLen), table = textOf(name->table, name->tableLen);
    if ((!schema.empty() && !identOf(schema, true, t->name.schema)) || !identOf(table, true, t->name.table)) {
        delete t;
        return QV_INVALID;
    }
    Text qualified = (t->name.schema.empty() ? Text() : quoteIdent(t->name.schema) + Text(1, '.')) +
                     quoteIdent(t->name.table);
    std::vector<ColType> cols;
    QVStatus st = describeQuery(c, fromAscii("SELECT * FROM ") + qualified, cols);
    // A describe that succeeds without columns is reported as QV_NOTFOUND, a failed one with its
    // own status; *out stays null either way.
    if (st != 0 || cols.empty()) {
        delete t;
        return st != 0 ? st : QV_NOTFOUND;
    }
    for (const ColType &col : cols)
        t->names.push_back(written(col.name));
    // This needs a second loop because the columns point into the strings of names: growing that
    // vector could move the strings and leave earlier pointers dangling. For the same reason names
    // must not change while the table is open.
    for (size_t i = 0; i < t->names.size(); i++)
        t->columns.push_back({reinterpret_cast<const QVChar *>(t->names[i].data()), uint32_t(t->names[i].size()),
                              int32_t(i + 1)});
    *out = t;
    return 0;
}

} // namespace qviog

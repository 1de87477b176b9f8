// The input of a publish: the query the thread's SET statement would push
// down (rewritten for the database's dialect), or the one input table with
// the columns its KEEP, DROP and RENAME options leave.
#include "indb/publish/publish.h"

#include <string.h>

#include "core/pelto_ext.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/log/log.h"
#include "host/text/qvtext.h"
#include "runtime/qvedset.h"
#include "sema/symtab.h"

// Gives a publish its input in one of two forms, both added to p->inputs. For a query, the text is
// read from the reader of the thread's SET, rewritten in place for the driver, wrapped as a
// derived table and added as one input. For a model, the set's first table is opened and added,
// then its columns are walked in order, tested against the table's options and added as items,
// with an alias where one is renamed.
#define QV(s) VEXA_QV(s)

namespace {

// Both strings must have the same length, because qved_pubDialect writes the new word over the old
// one without moving what follows. A shorter one would leave the tail of the old word, a longer
// one would overwrite the text behind it.
struct Pair {
    const char *from, *to;
};
// Same-length word replacements; lists end with a null entry.
const Pair kHadoopPairs[] = {{"\"", "`"}, {" NUMERIC ", " DECIMAL "}, {" INTEGER ", " INT     "}, {nullptr, nullptr}};
// Blanks pad the shorter words: DOUBLE between two blanks takes 8 characters, and so does FLOAT
// with one blank before and two after. The blanks also keep a longer name such as MYDOUBLE from
// matching.
const Pair kTeradataPairs[] = {{" TINYINT ", " BYTEINT "},
                               {" DOUBLE ", " FLOAT  "},
                               {" BINARY ", " BYTE   "},
                               {" VARBINARY ", " VARBYTE   "},
                               {nullptr, nullptr}};

QVChar upper(QVChar c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool matchesAt(const QVChar *q, int64_t left, const char *from)
{
    int64_t n = int64_t(strlen(from));
    if (left < n)
        return false;
    for (int64_t i = 0; i < n; i++)
        if (upper(q[i]) != upper(QVChar(static_cast<unsigned char>(from[i]))))
            return false;
    return true;
}

// Behind a string literal or comment that opens at i, or i when none does.
int64_t pastLiteral(const QVChar *q, int64_t len, int64_t i)
{
    if (q[i] == '\'') {
        for (i++; i < len; i++)
            if (q[i] == '\'')
                return i + 1; // a doubled quote reopens at once
        // An unclosed literal counts up to the end of the text, so nothing in it is rewritten.
        return len;
    }
    if (q[i] == '-' && i + 1 < len && q[i + 1] == '-') {
        while (i < len && q[i] != '\n')
            i++;
        return i;
    }
    if (q[i] == '/' && i + 1 < len && q[i + 1] == '*') {
        for (i += 2; i + 1 < len; i++)
            if (q[i] == '*' && q[i + 1] == '/')
                return i + 2;
        return len;
    }
    return i;
}

// Asks the reader twice: first for the length in QVChars, then for the text, into a zeroed block
// one QVChar longer. The caller frees the result into the thread's pool. Null means no set, no
// reader, an empty query, or a failed call or allocation.
QVChar *queryText(VexaPublish *p, QVEDSET *set)
{
    auto *r = set ? static_cast<PELTO_INT_HEAD *>(set->reader) : nullptr;
    if (!r)
        return nullptr;
    uint32_t n = 0;
    int32_t out = 0;
    if (r->m.GetStmtAttr(reinterpret_cast<PELTO_INT *>(r), QVTS_ATTR_VORN_LEN, &n, int32_t(sizeof n), &out) != 0 ||
        n == 0)
        return nullptr;
    QVPool *pool = p->thread->pool;
    auto *q = static_cast<QVChar *>(pool->ops->Alloc(pool, (size_t(n) + 1) * sizeof(QVChar), QVM_ZERO));
    if (!q)
        return nullptr;
    if (r->m.GetStmtAttr(reinterpret_cast<PELTO_INT *>(r), QVTS_ATTR_VORN_TEXT, q, int32_t(n * sizeof(QVChar)), &out) !=
        0) {
        pool->ops->Free(pool, q);
        return nullptr;
    }
    q[n] = 0;
    return q;
}

bool listed(const QVEDSET_OPTNAME *o, uint32_t kind, const QVChar *name, int64_t len, bool *any)
{
    bool hit = false;
    for (; o; o = o->next)
        if (o->kind == kind) {
            *any = true;
            hit = hit || qvzseqn(o->name, o->len, name, len);
        }
    return hit;
}

// Whether a column of the input table goes to the database, and its alias:
// the first RENAME of it, else KEEP when there is one, else not DROP.
bool columnKept(VexaPublish *p, const QVEDSET_OPTNAME *opts, int32_t number, const QVChar *name, int64_t len,
                const QVChar **alias, int64_t *aliasLen)
{
    *alias = nullptr;
    *aliasLen = 0;
    // The options are compared with a normalized copy, since the column's own text is still needed
    // for the item. Names over 1024 characters are compared by their first 1024.
    QVChar norm[1024];
    int64_t n = len < 1024 ? len : 1024;
    memcpy(norm, name, size_t(n) * sizeof(QVChar));
    if (n > 0 && norm[0] != '"')
        n = qved_NormalizeAllIdents(norm, n);
    QVLogger *l = qved_getLogger(p->thread, VEXA_LOG_YALDIP_ANY);
    for (const QVEDSET_OPTNAME *o = opts; o; o = o->next)
        if (o->kind == QVEDSET_OPT_RENAME && qvzseqn(o->name, o->len, norm, n)) {
            VEXA_LOGF(l, 4, QV("col #%d is renamed as %.*s"), number, int(o->newLen), o->newName);
            *alias = o->newName;
            *aliasLen = o->newLen;
            return true;
        }
    // With KEEP a c, column b gives anyKeep true and kept false and stays out, whatever DROP says.
    // With no KEEP, DROP b leaves b out and lets a and c through.
    bool anyKeep = false, anyDrop = false;
    bool kept = listed(opts, QVEDSET_OPT_KEEP, norm, n, &anyKeep);
    if (anyKeep)
        return kept;
    return !listed(opts, QVEDSET_OPT_DROP, norm, n, &anyDrop);
}

} // namespace

extern "C" {

// Works in one pass and keeps the length, so the caller's len still holds afterwards. Literals and
// comments are jumped over, which leaves a quoted value such as ' INTEGER ' as it is. Drivers 4, 5
// and 6 take the first list and 10 the second; for another driver or a null text nothing changes.
void qved_pubDialect(QVChar *q, int64_t len, int32_t driver)
{
    const Pair *pairs = driver == 4 || driver == 5 || driver == 6 ? kHadoopPairs : driver == 10 ? kTeradataPairs : nullptr;
    if (!pairs || !q)
        return;
    int64_t i = 0;
    while (i < len) {
        int64_t past = pastLiteral(q, len, i);
        if (past != i) {
            i = past;
            continue;
        }
        const Pair *hit = nullptr;
        for (const Pair *pr = pairs; pr->from && !hit; pr++)
            if (matchesAt(q + i, len - i, pr->from))
                hit = pr;
        if (!hit) {
            i++;
            continue;
        }
        int64_t n = int64_t(strlen(hit->to));
        for (int64_t k = 0; k < n; k++)
            q[i + k] = QVChar(static_cast<unsigned char>(hit->to[k]));
        i += n;
    }
}

QVStatus qved_pubPushdown(VexaPublish *p)
{
    VEXA_INT *thread = p->thread;
    QVLogger *l = qved_getLogger(thread, VEXA_LOG_YALDIP_SQL);
    if (!l)
        l = qved_getLogger(thread, VEXA_LOG_YALDIP_ANY);
    QVChar *q = queryText(p, GetInputFrom(thread));
    if (q)
        VEXA_LOGF(l, 4, QV("vorn query: %.*s"), int(zwStrTLen(q)), q);
    if (!q) {
        qvedOutputErr(p->prog, VEXA_MSG_PUB_NO_OBJECT, 1388);
        return VEXA_MSG_PUB_NO_OBJECT;
    }
    int64_t len = zwStrTLen(q);
    qved_pubDialect(q, len, thread->indbDriver);
    VEXA_LOGF(l, 4, QV("final query: %.*s"), int(len), q);
    QVStatus st = 0;
    QVIOGText *t = p->stmt->ops->NewText(p->stmt);
    if (!t) {
        qvedOutputErr(p->prog, VEXA_MSG_PUB_NO_OBJECT, 1396);
        st = VEXA_MSG_PUB_NO_OBJECT;
    } else {
        // Makes the query a derived table: SELECT x FROM t becomes (SELECT x FROM t) YALD. Neither
        // array ends in a null, so the lengths 1 and 6 are passed.
        static const QVChar kOpen[] = {'('}, kClose[] = {')', ' ', 'Y', 'A', 'L', 'D'};
        st = t->ops->Append(t, kOpen, 1);
        if (st == 0)
            st = t->ops->Append(t, q, len);
        if (st == 0)
            st = t->ops->Append(t, kClose, 6);
        if (st != 0) {
            t->ops->Destroy(t);
        } else {
            st = p->inputs->ops->AddInput(p->inputs, QVIOG_INPUT_QUERY, t);
        }
        if (st != 0)
            qvedOutputErr(p->prog, VEXA_MSG_PUB_ADD_INPUT);
    }
    thread->pool->ops->Free(thread->pool, q);
    return st;
}

QVStatus qved_pubModelInput(VexaPublish *p)
{
    VEXA_INT *prog = p->prog;
    QVEDSET *set = GetInputFrom(p->thread);
    const QVEDSET_TAB *in = set ? set->tables : nullptr;
    if (!in || !in->tableName) {
        qvedOutputErr(prog, VEXA_MSG_PUB_NO_TABLE);
        return VEXA_MSG_PUB_NO_TABLE;
    }
    qviogtname name;
    memset(&name, 0, sizeof name);
    name.catalog = in->catalogName;
    name.catalogLen = uint32_t(in->catalogLen);
    name.schema = in->schemaName;
    name.schemaLen = uint32_t(in->schemaLen);
    name.table = in->tableName;
    name.tableLen = uint32_t(in->tableLen);
    QVIOGTable *table = nullptr;
    QVStatus st = p->stmt->ops->OpenTable(p->stmt, &table, &name, 0);
    // A zero status without a table is a failure too, and gets the message's own code so that the
    // caller cannot take it for success.
    if (st != 0 || !table) {
        qvedOutputErr(prog, VEXA_MSG_PUB_OPEN_TABLE);
        return st != 0 ? st : VEXA_MSG_PUB_OPEN_TABLE;
    }
    QVIOGColumnList *cols = table->ops->Columns(table);
    if (!cols) {
        qvedOutputErr(prog, VEXA_MSG_PUB_NO_COLUMNS);
        // Until AddInput has taken the table, a failure path has to close it here.
        table->ops->Close(table);
        return VEXA_MSG_PUB_NO_COLUMNS;
    }
    int32_t count = 0;
    if ((st = cols->ops->Count(cols, &count)) != 0) {
        qvedOutputErr(prog, VEXA_MSG_PUB_NO_COUNT);
        table->ops->Close(table);
        return st;
    }
    // From here the list owns the table (its columns stay readable).
    if ((st = p->inputs->ops->AddInput(p->inputs, QVIOG_INPUT_TABLE, table)) != 0) {
        qvedOutputErr(prog, VEXA_MSG_PUB_ADD_INPUT);
        return st;
    }
    QVLogger *l = qved_getLogger(prog, VEXA_LOG_YALDIP_ANY);
    // Columns are numbered from 1. With columns a, b and c and the options RENAME a=x and DROP b,
    // a is added with the alias x, b is skipped and c is added under its own name.
    for (int32_t i = 1; i <= count; i++) {
        QVIOGColumn *col = nullptr;
        if ((st = cols->ops->Column(cols, i, &col)) != 0 || !col)
            return st != 0 ? st : QV_INVALID;
        VEXA_LOGF(l, 4, QV("col #%d is %.*s (ordinal: %d)"), i, int(col->nameLen), col->name, col->ordinal);
        const QVChar *alias = nullptr;
        int64_t aliasLen = 0;
        if (!columnKept(p, in->optNames, i, col->name, col->nameLen, &alias, &aliasLen))
            continue;
        QVIOGText *t = qved_pubText(p, col->name, col->nameLen, 1);
        if (!t)
            return VEXA_MSG_PUB_NO_TEXT;
        if (alias)
            t->ops->SetAlias(t, alias, aliasLen);
        if ((st = qved_pubItem(p, p->inputs, QVIOG_ITEM_COLUMN, t)) != 0)
            return st;
    }
    return st;
}

} // extern "C"

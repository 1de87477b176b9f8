// Catalogs, schemas and tables: symbols of comp's three table scopes, the
// caller's connection behind each catalog, the default catalog, and the
// program's output tables.
#include "frontend/refs/catalogs.h"

#include "core/parm_flags.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/options/options.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"

#include <qvkernel/tables/ts.h>

#include <cstring>

#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"

#define QVTEXT(s) VEXA_QV(s)

extern "C" {
const QVChar *const VEXA_QVTS_CATALOG = QVTEXT("_qvts");
const QVChar *const VEXA_RAWSQL_CATALOG = QVTEXT("_RAW_SQL_");
// AddOutputTables compares table names with this text and the next one by fixed lengths, 8 and 6
// characters, so a change to either text must change those numbers too.
const QVChar *const VEXA_ROWSET_TABLE = QVTEXT("_ROWSET_");
const QVChar *const VEXA_NULL_TABLE = QVTEXT("_NULL_");
}

namespace {

// Room for the current catalog's name, in bytes.
constexpr int32_t kCatalogBufBytes = 1024;

// Creates the scope on its first use, so callers can search it at once without a null test. The
// table itself comes from the compile pool, while the records hung on its symbols are allocated
// from the pool that qved_progPool returns.
htbl *scopeOf(comp *c, int which)
{
    if (!c->scopes[which])
        c->scopes[which] = qved_allocHash(c, c->pool, 64);
    return c->scopes[which];
}

// Found, or entered with the type; table-scope symbols are never program
// variables.
Sym *findOrEnter(comp *c, int which, const QVChar *name, int64_t len, uint32_t type)
{
    htbl *scope = scopeOf(c, which);
    // A symbol already in the scope is returned untouched: the type argument counts only for a new
    // entry. A caller that depends on the type of an old entry has to check it, as validCatalog
    // does.
    if (Sym *s = qved_symfnd(scope, name, len, 0))
        return s;
    Sym *s = qved_syment(scope, name, len);
    s->kind = VEXA_SymVar;
    s->type = type;
    return s;
}

// In this mode reportCatalog drops the no-connection message and reachable accepts every catalog
// name. Without an instance the answer is false.
bool iuoInEp(const comp *c) { return c->vexa && (c->vexa->stateWord2 & VEXA_STATE2_MERGE_AS_SET); }

// Asks the instance's callback afresh on each call and keeps nothing. Null means that there is no
// instance, no callback, or no connection from the callback.
void *callerConnection(comp *c)
{
    VEXA_INT *v = c->vexa;
    return v && v->getConHandleFP ? v->getConHandleFP(v->getConHandleH) : nullptr;
}

// The declared flag alone is not enough: qved_predefinedTable declares its catalog without hanging
// a connection record on it, and such a symbol does not pass as a catalog of the caller.
bool validCatalog(const Sym *s)
{
    auto *info = static_cast<const VexaCatalogInfo *>(s->info);
    return s->type == VEXA_TypeCatalog && (s->flags & VEXA_SYMF_DECLARED) && info && info->conn;
}

void reportCatalog(comp *c, QVStatus code, const QVChar *name, int64_t len)
{
    // Only the message is dropped here; CatalogSymL still returns null to its caller.
    if (code == VEXA_MSG_CATALOG_NOCONN && iuoInEp(c))
        return;
    qvedOutputErr(c->vexa, code, (int32_t)len, name);
}

// A catalog not yet known: declared over the caller's connection once the
// connection takes the dialect attribute.
Sym *newCatalog(comp *c, const QVChar *name, int64_t len, void *conn)
{
    auto *h = static_cast<QVTSHandle *>(conn);
    // The attribute is set before anything is entered in the scope. A connection that refuses it
    // therefore leaves no symbol behind, and a later use of the name comes through here again
    // instead of finding a half-made catalog.
    QVStatus st = qvtsCall(h, &QVTSOps::SetAttr, (int32_t)QVTS_ATTRDIALECT, (uint64_t)0,
                           (int32_t)QVTS_IS_UINTEGER);
    if (!QVTS_PASSED(st)) {
        reportCatalog(c, VEXA_MSG_CATALOG_REFUSED, name, len);
        return nullptr;
    }
    Sym *s = findOrEnter(c, VEXAC_SCOPE_CATALOG, name, len, VEXA_TypeCatalog);
    s->flags |= VEXA_SYMF_DECLARED;
    auto *info = static_cast<VexaCatalogInfo *>(
        qved_alloc(c, qved_progPool(c), sizeof(VexaCatalogInfo), QVM_ZERO));
    info->conn = conn;
    s->info = info;
    return s;
}

// The current catalog of a handle, through the operation of its kind.
QVStatus currentCatalog(void *conn, QVChar *buf, int32_t bytes)
{
    auto *h = static_cast<QVTSHandle *>(conn);
    // The handle arrives as an untyped pointer, so its eye is checked before its kind is trusted
    // to select an operation.
    if (!h || h->eye != QVTS_HANDLE_EYE)
        return QVTS_INVALID_HANDLE;
    int64_t outlen = 0;
    switch (h->kind) {
    case QVTS_HANDLE_DBC:
    case QVTS_HANDLE_DBC2:
        return qvtsCall(h, &QVTSOps::GetAttr, (int32_t)QVTS_ATTR_CURRENT_CATALOG, (void *)buf, bytes,
                        &outlen);
    // A statement handle is not asked itself; the question goes to the connection it belongs to.
    case QVTS_HANDLE_STMT:
    case QVTS_HANDLE_STMT2:
        return qvtsCall(h->conn, &QVTSOps::GetAttr, (int32_t)QVTS_ATTR_CURRENT_CATALOG, (void *)buf,
                        bytes, &outlen);
    default:
        return QVTS_INVALID_HANDLE;
    }
}

// Counts one extra place for each "_" and "\", so "a_b" needs 4. It must pick out exactly the
// characters that putEscaped escapes, because qved_createTableName sizes its buffer from this
// result.
int64_t escapedLen(const QVChar *t, int64_t n)
{
    int64_t l = n;
    for (int64_t i = 0; i < n; i++)
        l += t[i] == (QVChar)U'_' || t[i] == (QVChar)U'\\';
    return l;
}

// Returns the position after the last character written and adds no terminator, so that calls can
// be chained to build one key.
QVChar *putEscaped(QVChar *at, const QVChar *t, int64_t n)
{
    for (int64_t i = 0; i < n; i++) {
        if (t[i] == (QVChar)U'_' || t[i] == (QVChar)U'\\')
            *at++ = (QVChar)U'\\';
        *at++ = t[i];
    }
    return at;
}

// Whether the connection reads the catalog's tables: it reads those of its
// own current catalog only, so any other catalog would be a table the
// program did not name.  A connection that does not tell its catalog is
// left to say so when the table is read.
bool reachable(comp *c, const QVChar *name, int64_t len, void *conn)
{
    if (iuoInEp(c) || qved_textEqualNoCase(name, len, VEXA_RAWSQL_CATALOG, zwStrTLen(VEXA_RAWSQL_CATALOG)))
        return true;
    // One character more than the size told to the connection, so the terminator set below has a
    // place even when the answer fills the buffer.
    QVChar buf[kCatalogBufBytes / sizeof(QVChar) + 1];
    zwMemSet(buf, 0, sizeof buf);
    if (!QVTS_PASSED(currentCatalog(conn, buf, kCatalogBufBytes)))
        return true;
    buf[kCatalogBufBytes / sizeof(QVChar)] = 0;
    int64_t n = zwStrTLen(buf);
    // An empty answer counts as a connection that does not tell its catalog.
    return n == 0 || qved_textEqualNoCase(name, len, buf, n);
}

// GetDefaultCatalog stores only a name, so the symbol is looked up again here. Null when no
// default catalog could be established.
Sym *defaultCatalogSym(comp *c)
{
    GetDefaultCatalog(c);
    if (!c->defaultCatalog)
        return nullptr;
    return CatalogSym(c, c->defaultCatalog);
}

} // namespace

extern "C" {

// Only the separators stay unescaped. Catalog "a_b" with table "c" gives "a\_b_c", while catalog
// "a", schema "b" and table "c" give "a_b_c". The length stored in keylen leaves out the
// terminator.
QVChar *qved_createTableName(comp *c, const Sym *catalog, const QVChar *schema, int64_t slen,
                             const QVChar *table, int64_t tlen, int64_t *keylen)
{
    int64_t n = escapedLen(catalog->name, catalog->namelen) + 1 + escapedLen(table, tlen);
    if (schema)
        n += escapedLen(schema, slen) + 1;
    auto *key = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * size_t(n + 1), 0));
    QVChar *at = putEscaped(key, catalog->name, catalog->namelen);
    *at++ = (QVChar)U'_';
    if (schema) {
        at = putEscaped(at, schema, slen);
        *at++ = (QVChar)U'_';
    }
    at = putEscaped(at, table, tlen);
    *at = 0;
    *keylen = at - key;
    return key;
}

void GetDefaultCatalog(comp *c)
{
    if (c->catalogAsked)
        return;
    // Set before the attempt, so a failure is final for this compile: the message comes once and
    // later calls leave defaultCatalog as it is.
    c->catalogAsked = 1;
    void *conn = callerConnection(c);
    QVChar buf[kCatalogBufBytes / sizeof(QVChar) + 1];
    zwMemSet(buf, 0, sizeof buf);
    // A missing connection is turned into a failed status, so that it shares the error path below
    // with a failed or empty answer.
    QVStatus st = conn ? currentCatalog(conn, buf, kCatalogBufBytes) : QVTS_INVALID_HANDLE;
    buf[kCatalogBufBytes / sizeof(QVChar)] = 0;
    int64_t len = zwStrTLen(buf);
    if (!QVTS_PASSED(st) || len == 0) {
        qvedOutputErr(c->vexa, VEXA_MSG_NO_DEFAULT_CAT);
        return;
    }
    Sym *cat = CatalogSymL(c, buf, len);
    // The buffer lives only in this call, so the name is copied to the compile pool, taken from
    // the symbol that was found or entered.
    if (cat)
        c->defaultCatalog = qved_textDup(c, c->pool, cat->name, cat->namelen);
}

// A name already in the scope is judged by its symbol alone, without asking the connection again.
// A new name must pass three steps in order: a connection exists, it reaches the catalog, and it
// accepts the dialect attribute. Each failure reports its message through reportCatalog and
// returns null.
Sym *CatalogSymL(comp *c, const QVChar *name, int64_t len)
{
    if (Sym *s = qved_symfnd(scopeOf(c, VEXAC_SCOPE_CATALOG), name, len, 0)) {
        if (validCatalog(s))
            return s;
        reportCatalog(c, VEXA_MSG_CATALOG_NOCONN, name, len);
        return nullptr;
    }
    void *conn = callerConnection(c);
    if (!conn) {
        reportCatalog(c, VEXA_MSG_CATALOG_NOCONN, name, len);
        return nullptr;
    }
    if (!reachable(c, name, len, conn)) {
        reportCatalog(c, VEXA_MSG_CATALOG_UNREACHABLE, name, len);
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
    return newCatalog(c, name, len, conn);
}

Sym *CatalogSym(comp *c, const QVChar *name) { return CatalogSymL(c, name, zwStrTLen(name)); }

Sym *TableSym(comp *c, Sym *catalog, const QVChar *schema, int64_t slen, const QVChar *table,
              int64_t tlen)
{
    // Lets callers pass on the result of a catalog lookup unchecked; the failure was dealt with
    // there.
    if (!catalog)
        return nullptr;
    int64_t keylen = 0;
    QVChar *key = qved_createTableName(c, catalog, schema, slen, table, tlen, &keylen);
    htbl *tables = scopeOf(c, VEXAC_SCOPE_TABLE);
    Sym *t = qved_symfnd(tables, key, keylen, 0);
    // The same catalog, schema and table always lead to the same symbol and record, so flags and
    // roles set through one reference are seen by the others.
    if (t) {
        c->pool->ops->Free(c->pool, key);
        return t;
    }
    t = findOrEnter(c, VEXAC_SCOPE_TABLE, key, keylen, VEXA_TypeTable);
    c->pool->ops->Free(c->pool, key);
    t->flags |= VEXA_SYMF_DECLARED;
    QVPool *pp = qved_progPool(c);
    auto *info = static_cast<VexaTableInfo *>(qved_alloc(c, pp, sizeof(VexaTableInfo), QVM_ZERO));
    info->catalog = catalog;
    // Schema symbols are keyed by the schema name alone, so equal schema names under two catalogs
    // share one symbol.
    if (schema)
        info->schema = findOrEnter(c, VEXAC_SCOPE_SCHEMA, schema, slen, VEXA_TypeSchema);
    info->table = t;
    info->out = static_cast<VEXAC_TABLE_INT *>(qved_alloc(c, pp, sizeof(VEXAC_TABLE_INT), QVM_ZERO));
    // The symbol's own name is the escaped key, so the plain table name is kept here;
    // qved_writeTableName writes this one.
    info->out->name = qved_textDup(c, pp, table, tlen);
    info->out->namelen = tlen;
    if (schema && slen > 0) {
        // Builds "schema.table" for display. Schema "dbo" and table "t1" give a length of 3 + 1 +
        // 2 = 6 in a buffer of 7 characters, whose zeroed last one is the terminator.
        auto *shown = static_cast<QVChar *>(qved_alloc(c, pp, size_t(slen + 1 + tlen + 1) * sizeof(QVChar), QVM_ZERO));
        std::memcpy(shown, schema, size_t(slen) * sizeof(QVChar));
        shown[slen] = '.';
        std::memcpy(shown + slen + 1, table, size_t(tlen) * sizeof(QVChar));
        info->out->shownName = shown;
        info->out->shownNameLen = slen + 1 + tlen;
    }
    t->info = info;
    return t;
}

Sym *CompoundName(comp *c, const QualifiedName *name)
{
    if (!name || name->num < 2)
        return nullptr;
    const QVChar *catalog = name->s1;
    const QVChar *schema = name->s2;
    int64_t clen = zwStrTLen(catalog);
    Sym *cat = nullptr;
    // A catalog entered earlier keeps its meaning even if there is no connection now: "x.t" stays
    // table t of catalog x.
    bool known = qved_symfnd(scopeOf(c, VEXAC_SCOPE_CATALOG), catalog, clen, 0) != nullptr;
    if (!known && !schema && !callerConnection(c)) {
        // No connection to read the catalog: catalog.table is read as
        // schema.table of the default catalog.  A three-level name keeps
        // its catalog, since moving it down would lose a part.
        schema = catalog;
        cat = defaultCatalogSym(c);
    } else {
        cat = CatalogSymL(c, catalog, clen);
    }
    return TableSym(c, cat, schema, schema ? zwStrTLen(schema) : 0, name->s3, zwStrTLen(name->s3));
}

Sym *OneLevelName(comp *c, const QVChar *table, int64_t len)
{
    Sym *t = TableSym(c, defaultCatalogSym(c), nullptr, 0, table, len);
    // The record is shared by all references to the table, so the mark also lands on a table that
    // was first named with its catalog.
    if (VexaTableInfo *info = qved_tableInfo(t))
        info->flags |= VEXA_TINFO_ONELEVEL;
    return t;
}

Sym *qved_resolveTableName(comp *c, const QualifiedName *name)
{
    if (!name)
        return nullptr;
    if (name->num >= 2) {
        // The flag follows the name resolved last, whether or not its lookup succeeds; a longer
        // name clears what a one-level name had set.
        c->flags &= ~VEXAC_ONELEVELNM;
        return CompoundName(c, name);
    }
    c->flags |= VEXAC_ONELEVELNM;
    const QVChar *t = qved_nameLast(name);
    return OneLevelName(c, t, zwStrTLen(t));
}

// Enters the predefined catalog directly instead of through CatalogSymL, so these tables need no
// caller connection. The symbol is kept in qvtsCatalog for later calls.
Sym *qved_predefinedTable(comp *c, const QVChar *table)
{
    Sym *cat = c->qvtsCatalog;
    if (!cat) {
        cat = findOrEnter(c, VEXAC_SCOPE_CATALOG, VEXA_QVTS_CATALOG, zwStrTLen(VEXA_QVTS_CATALOG),
                          VEXA_TypeCatalog);
        cat->flags |= VEXA_SYMF_DECLARED;
        c->qvtsCatalog = cat;
    }
    return TableSym(c, cat, nullptr, 0, table, zwStrTLen(table));
}

void AddOutputTables(comp *c, Sym *first)
{
    c->outputList = first;
    c->outputListLine = c->line;
    VEXA_INT *v = c->vexa;
    for (VexaTableInfo *info = qved_tableInfo(first); info; info = info->next) {
        VEXAC_TABLE_INT *out = info->out;
        // A role means that the table was already taken as output, earlier in this list or by a
        // previous call. The walk stops here, and the tables before it stay linked with their
        // roles.
        if (out->role & VEXA_TROLE_ANY) {
            qvedOutputErr(v, VEXA_MSG_OUTPUT_TWICE, (int32_t)out->namelen, out->name);
            c->flags |= VEXAC_SEMERR;
            return;
        }
        // Each table is put at the head, so outputs A, B end up in the instance's list as B, A.
        out->next = v->outputTables;
        v->outputTables = out;
        // The length is compared first, so the fixed-size comparison never reads past a shorter
        // name.
        if (out->namelen == 8 && zwWMemCmp(out->name, VEXA_ROWSET_TABLE, 8) == 0) {
            v->ioFlags |= VEXA_IO_RETURNS_ROWS;
            v->rowsetTable = out;
            out->role |= VEXA_TROLE_ROWSET;
        } else if (out->namelen == 6 && zwWMemCmp(out->name, VEXA_NULL_TABLE, 6) == 0) {
            // The null table is linked like the others but sets no I/O flag, so on its own it does
            // not make the program one that writes tables.
            out->role |= VEXA_TROLE_NULL;
        } else {
            v->ioFlags |= VEXA_IO_WRITES_TABLES;
            out->role |= VEXA_TROLE_OUTPUT;
        }
    }
}

} // extern "C"

// Output tables of a compiled program: after code generation every table
// the program writes is created on its catalog's connection (CREATE TABLE
// with the program's columns and the table options), and a statement is
// prepared through which the run inserts its row blocks in bulk.  A table
// that exists already is replaced only when its options ask for it
// (OVERWRITE=YES); otherwise the CREATE fails and so does the compile,
// before the program reads a row.  A table that replaces one is written
// under a name of the run's own and takes the old one's place only when
// the run ends well (run_tables.cpp).
#include "driver/output/output_tables.h"
#include "driver/output/sql_text.h"
#include "driver/store/stored_format.h"

#include <cstdio>
#include <cstring>
#include <random>

#include <unistd.h>

#include <qvkernel/containers/qveavl.h>
#include <qvkernel/kernel/qvstring.h>
#include <qvkernel/tables/ts.h>

#include <qvkernel/tables/qvesqlb.h>

#include "core/vexa_int.h"
#include "driver/instance/vexa.h"
#include "frontend/options/options.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/identifiers/identifiers.h"
#include "host/log/log.h"
#include "host/run/rtpool.h"
#include "host/sql_helpers.h"
#include "sema/symtab.h"
#include "sema/validate/columns.h"

using namespace vexa_sql;



namespace {

void report2(comp *c, QVStatus code, const VexaTableInfo *info)
{
    const Sym *cat = info->catalog;
    const VEXAC_TABLE_INT *t = info->out;
    int32_t n = 0;
    const QVChar *shown = qved_tableShownName(t, &n);
    qvedOutputErr(c->vexa, code, cat ? cat->namelen : 0, cat ? cat->name : nullptr, n, shown);
}

void internal(comp *c, const char *where)
{
    QVChar text[64];
    int32_t n = 0;
    for (; where[n] && n < 63; n++)
        text[n] = (unsigned char)where[n];
    qvedOutputErr(c->vexa, VEXA_MSG_OUT_INTERNAL, n, text);
}

// The type a column is created with: varying strings and binaries take
// their varying codes, a national string its N form.
int32_t columnType(const Sym *s)
{
    bool vary = (s->flags & VEXA_SYMF_VARYING) != 0;
    switch (s->type) {
    case VEXA_TypeString: return vary ? VEXA_TypeStringVar : VEXA_TypeString;
    case VEXA_TypeCharString: return vary ? VEXA_TypeCharStringVar : VEXA_TypeCharString;
    case VEXA_TypeBinary: return vary ? VEXA_TypeBinaryVar : VEXA_TypeBinary;
    default: return int32_t(s->type);
    }
}

const VexaSQLTypeName *typeRow(int32_t type)
{
    for (const VexaSQLTypeName &r : VEXA_SQLTypeNames)
        if (r.type == type)
            return &r;
    return nullptr;
}

bool columnTypeText(comp *c, SqlText &t, const VEXAC_TABLE_INT *out, const Sym *s)
{
    int32_t type = columnType(s);
    const char *part = SQLTypeName(c, s);
    const VexaSQLTypeName *row = part ? typeRow(type) : nullptr;
    if (!row)
        return false;
    if ((s->flags & VEXA_SYMF_IDENTITY) && type <= VEXA_TypeDouble && type != VEXA_TypeDec && type != VEXA_TypeNum) {
        put(t, "IDENTITY");
        return true;
    }
    uint64_t size = 0;
    int32_t digits = 0;
    if (type == VEXA_TypeDec || type == VEXA_TypeNum) {
        size = uint64_t(s->length);
        digits = s->scale;
    } else if (type >= VEXA_TypeYALDChar && type <= VEXA_TypeStringVar) {
        size = uint64_t(s->length);
    } else if (type >= VEXA_TypeYALDBinary && type <= VEXA_TypeBinaryVar) {
        size = uint64_t(s->length);
    } else if (type == VEXA_TypeTime || type == VEXA_TypeTimeStamp) {
        // The fraction digits a declared precision gives, -1 for none (a
        // TIME(0) column is written without one).
        digits = type == VEXA_TypeTime && s->length == 8 ? -1 : qved_symTimePrecision(s);
    }
    QVChar name[64];
    int32_t n = 0;
    const QVTSService *ts = tableServices();
    // The connection's dialect respells a name only where its database
    // refuses it, and writes a time's precision as far as it keeps one.
    if (!ts || !QVTS_PASSED(ts->TypeName(connectionOf(out), row->sqltype, size, digits, name, 63, &n))) {
        put(t, part);
        if ((type == VEXA_TypeTime || type == VEXA_TypeTimeStamp) && digits >= 0) {
            char prec[24];
            std::snprintf(prec, sizeof prec, "(%d)", int(digits));
            put(t, prec);
        }
    } else {
        putText(t, name, n);
    }
    return true;
}

// The column's name in the table: its new name when the rename list names
// it, else its name as written.
void columnName(const VexaTableInfo *info, const Sym *s, const QVChar **name, int64_t *len)
{
    const VexaTableOptions *o = info->options;
    VexaNameRef ref{s->name, s->namelen};
    if (VexaRename *r = o ? vexaGetRename(o->renames, &ref) : nullptr) {
        *name = r->newWritten ? r->newWritten : r->newName;
        *len = r->newWritten ? r->newWrittenLen : r->newLen;
        return;
    }
    *name = s->wname ? s->wname : s->name;
    *len = s->wname ? s->wnamelen : s->namelen;
}

#define LOGF(l, level, ...) qved_logf((l), (level), VEXA_LINE_TEXT, VEXA_FILE_TEXT, __VA_ARGS__)

} // namespace

extern "C" int32_t Symbol_ISA_unchanged(const Sym *s, QVLogger *logger)
{
    if (!(s->flags & VEXA_SYMF_INBOUND) || (s->flags & (VEXA_SYMF_IMPLDEF | VEXA_SYMF_LVAL | VEXA_SYMF_VARINFO)))
        return 0;
    LOGF(logger, QVLOG_TRACE, VEXA_QV("column %.*s is not changed by program"), int(s->namelen), s->name);
    return 1;
}

// A column list of the table: each accepted column's name (its new name
// when renamed), and unless names only its type; opening text before the
// first, separator between, closing text after the last (the empty-list
// text when none was accepted).  The number of columns, or -1 after a
// report.
int32_t vexa_sql::AddSelectedSymbols(SqlText &t, comp *c, const VexaTableInfo *info, VexaColumnPredicate predicate,
                                     QVLogger *logger, bool namesOnly, const char *empty, const char *open,
                                     const char *separator, const char *close)
{
    auto *set = static_cast<QVEAVL *>(info->out->columns);
    if (!set)
        return 0;
    int32_t n = 0;
    for (auto *node = static_cast<VexaColumnNode *>(set->ops->First(set)); node;
         node = static_cast<VexaColumnNode *>(node->next)) {
        if (predicate && !predicate(node->sym, logger))
            continue;
        const QVChar *name;
        int64_t len;
        columnName(info, node->sym, &name, &len);
        // Two columns may not end up with one name after renaming.
        for (auto *prev = static_cast<VexaColumnNode *>(set->ops->First(set)); prev != node;
             prev = static_cast<VexaColumnNode *>(prev->next)) {
            const QVChar *pn;
            int64_t pl;
            columnName(info, prev->sym, &pn, &pl);
            if (qvzsCompareNorm(pn, pl, name, len)) {
                qvedOutputErr(c->vexa, VEXA_MSG_OUT_DUPLICATE, int32_t(info->out->namelen), info->out->name, n + 1,
                              int32_t(len), name);
                return -1;
            }
        }
        put(t, n ? separator : open);
        putIdentifier(t, name, len);
        if (!namesOnly) {
            put(t, " ");
            if (!columnTypeText(c, t, info->out, node->sym))
                return -1;
        }
        n++;
    }
    put(t, n ? close : empty);
    return n;
}

namespace {

// The table options of a CREATE TABLE text: NOCHANGE for the columns the
// program leaves as it read them, where the data source takes it (asked by
// preparing a probe table with it).
bool writeCreateOpts(comp *c, SqlText &t, const VexaTableInfo *info)
{
    QVLogger *logger = qved_getLogger(c->vexa, VEXA_LOG_SQL);
    SqlText cols{c, nullptr, 0, 0, t.identCase};
    int32_t n = AddSelectedSymbols(cols, c, info, Symbol_ISA_unchanged, logger, true, "",
                                   " {OPTIONS NOCHANGE=(", ",", ")} ");
    if (n < 0)
        return false;
    LOGF(logger, QVLOG_DEBUG, VEXA_QV("Found %d NOCHANGE columns"), int(n));
    if (n == 0)
        return true;
    if (t.n == 0) {
        LOGF(logger, QVLOG_TRACE, VEXA_QV("Null query"));
        return true;
    }
    if (t.p[0] != 'C') {
        LOGF(logger, QVLOG_TRACE, VEXA_QV("Not a CREATE"));
        return true;
    }
    SqlText probe{c, nullptr, 0, 0, t.identCase};
    putText(probe, t.p, t.n);
    put(probe, " {OPTIONS NOCHANGE} (KEYCOL DOUBLE)");
    QVTSHandle *stmt = nullptr;
    // A driver that defers the prepare answers for it when asked what
    // the statement returns.
    int32_t ncols = 0;
    bool takes = QVTS_PASSED(qvtsCall(connectionOf(info->out), &QVTSOps::AllocStmt, &stmt, 0)) && stmt &&
                 QVTS_PASSED(qvtsCall(stmt, &QVTSOps::Prepare, static_cast<const QVChar *>(probe.p), probe.n)) &&
                 QVTS_PASSED(qvtsCall(stmt, &QVTSOps::NumResultCols, &ncols));
    if (stmt)
        qvtsCall(stmt, &QVTSOps::FreeHandle, stmt);
    if (!takes) {
        LOGF(logger, QVLOG_INFO, VEXA_QV("NOCHANGE is not supported by driver"));
        return true;
    }
    LOGF(logger, QVLOG_INFO, VEXA_QV("NOCHANGE is supported by driver"));
    putText(t, cols.p, cols.n);
    return true;
}

bool passed(QVStatus st) { return QVTS_PASSED(st); }

QVStatus setStmtAttr(QVTSHandle *stmt, int32_t attr, uint64_t value, int32_t len)
{
    return qvtsCall(stmt, &QVTSOps::SetAttr, attr, value, len);
}

void freeStatement(QVTSHandle *stmt)
{
    if (stmt)
        qvtsCall(stmt, &QVTSOps::FreeHandle, stmt);
}

QVStatus execDirect(VEXA_INT *v, QVTSHandle *stmt, const SqlText &t)
{
    return qved_qvtsExecDirectText(v, stmt, t.p, t.n);
}

// Whether the data source can add rows in bulk (information item 146).
bool canBulkAdd(comp *c, const VexaTableInfo *info)
{
    uint32_t attrs = 0;
    int64_t len = 0;
    QVStatus st = qvtsCall(connectionOf(info->out), &QVTSOps::GetInfo, int32_t(QVTS_FORWARD_ONLY_CURSOR_ATTRIBUTES1),
                           static_cast<void *>(&attrs), int32_t(sizeof attrs), &len);
    if (st == QVTS_NOFUNC)
        return true; // a data source that does not say: the bulk insert itself tells
    if (!passed(st) || !(attrs & QVTS_CA1_BULK_ADD)) {
        qvedOutputErr(c->vexa, VEXA_MSG_OUT_NO_BULK, int32_t(info->out->namelen), info->out->name);
        return false;
    }
    return true;
}

} // namespace

// The statement of bulk insertion: SELECT * FROM the table, with the
// table named for the data source's bulk addition.
bool vexa_sql::BulkOpsPrep(comp *c, QVTSHandle *stmt, const VexaTableInfo *info, const SqlText &name)
{
    VEXA_INT *v = c->vexa;
    VEXAC_TABLE_INT *out = info->out;
    SqlText sel{c, nullptr, 0, 0};
    put(sel, "SELECT * FROM ");
    putText(sel, name.p, name.n);
    qved_fwdStmtAttr(v, stmt);
    if (!passed(setStmtAttr(stmt, 7, 2, QVTS_IS_UINTEGER)) || !passed(setStmtAttr(stmt, 20306, 1, QVTS_IS_UINTEGER)) ||
        !passed(setStmtAttr(stmt, 20307, 1, QVTS_IS_UINTEGER))) {
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
        return false;
    }
    if (passed(setStmtAttr(stmt, 20026, 1, QVTS_IS_UINTEGER)))
        out->flags |= VEXA_OUTF_ATTR20026;
    if (!passed(setStmtAttr(stmt, QVTS_ATTR_BULK_TABLE, reinterpret_cast<uint64_t>(name.p),
                            int32_t(name.n * int64_t(sizeof(QVChar)))))) {
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
        return false;
    }
    QVStatus st = execDirect(v, stmt, sel);
    if (st == 0)
        return true;
    if (st == QVTS_SUCCESS_WITH_INFO) {
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
        return true;
    }
    qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
    return false;
}

namespace {

// Whether the table is there already: a query of none of its rows runs.
bool tableExists(comp *c, const VexaTableInfo *info, const SqlText &name)
{
    QVTSHandle *probe = nullptr;
    if (!passed(qvtsCall(connectionOf(info->out), &QVTSOps::AllocStmt, &probe, 0)) || !probe)
        return false;
    SqlText sel{c, nullptr, 0, 0};
    put(sel, "SELECT * FROM ");
    putText(sel, name.p, name.n);
    put(sel, " WHERE 1 = 0");
    // Not logged: a failing probe is the usual answer, not a fault.
    bool there = passed(qvtsCall(probe, &QVTSOps::ExecDirect, static_cast<const QVChar *>(sel.p), sel.n));
    freeStatement(probe);
    return there;
}

bool replaces(const VexaTableInfo *info) { return info->options && info->options->overwrite; }

// Whether the database compares quoted names with regard to case (what
// the connection says; when it does not say, as though it did not).
bool quotedNamesKeepCase(QVTSHandle *conn)
{
    const QVTSService *ts = tableServices();
    uint32_t v = 0;
    return conn && ts && ts->GetInfo(conn, QVTS_QUOTED_IDENTIFIER_CASE, &v, QVTS_IS_UINTEGER, nullptr) == 0 &&
           v == 3;
}

bool sameName(bool keepCase, const QVChar *p, int64_t n, const QVChar *q, int64_t m)
{
    return keepCase ? n == m && std::memcmp(p, q, size_t(n) * sizeof(QVChar)) == 0 : qvzsCompareNorm(p, n, q, m) != 0;
}

// Whether the run's table of an earlier output that replaces its table
// stands in the schema this output's name reaches: then a name with its
// schema and one without (public.t and t where public is the schema
// tables are made in) are one table.  The run's table is the probe, as
// it was made where the earlier output's own name leads.
bool earlierRunTableInThisSchema(comp *c, const VexaTableInfo *info, const VEXAC_TABLE_INT *o)
{
    int64_t bare = o->sqlNameLen;
    while (bare > 0 && o->sqlName[bare - 1] != '.')
        bare--;
    SqlText probe{c, nullptr, 0, 0, identifierCase(connectionOf(info->out))};
    if (info->schema && info->schema->namelen > 0) {
        putIdentifier(probe, info->schema->name, info->schema->namelen);
        put(probe, ".");
    }
    putText(probe, o->sqlName + bare, o->sqlNameLen - bare);
    return tableExists(c, info, probe);
}

// Whether an output made before this one names the same table of the
// database, so that the rows of one would end up replacing the other's
// at the end of the run: on a database that compares quoted names
// without regard to case (SQLite), "T" and t are one table; a name
// written with the schema tables are made in and one without are one.
bool namedEarlier(comp *c, const VexaTableInfo *info, const SqlText &name)
{
    QVTSHandle *conn = connectionOf(info->out);
    const bool keepCase = quotedNamesKeepCase(conn);
    const VEXAC_TABLE_INT *out = info->out;
    for (const VexaTableInfo *e = qved_tableInfo(c->outputList); e && e != info; e = e->next) {
        const VEXAC_TABLE_INT *o = e->out;
        if (!o || o->connection != out->connection || !o->sqlName)
            continue;
        const QVChar *p = o->finalName ? o->finalName : o->sqlName;
        const int64_t n = o->finalName ? o->finalNameLen : o->sqlNameLen;
        if (sameName(keepCase, p, n, name.p, name.n))
            return true;
        const bool oneQualified = (e->schema && e->schema->namelen > 0) != (info->schema && info->schema->namelen > 0);
        if (o->finalName && oneQualified && sameName(keepCase, o->name, o->namelen, out->name, out->namelen) &&
            earlierRunTableInThisSchema(c, info, o))
            return true;
    }
    return false;
}

// The name of the table a run writes in place of one it replaces: in the
// table's schema, of this process, this table and a salt, so that neither
// a table of the program nor one of another run is ever touched.
void writeRunTableName(SqlText &t, const VexaTableInfo *info)
{
    static uint32_t counter;
    static const uint32_t salt = uint32_t(std::random_device{}());
    if (info->schema && info->schema->namelen > 0) {
        putIdentifier(t, info->schema->name, info->schema->namelen);
        put(t, ".");
    }
    char run[64];
    std::snprintf(run, sizeof run, "\"yald_run_%ld_%u_%08x\"", long(getpid()),
                  __atomic_add_fetch(&counter, 1u, __ATOMIC_RELAXED), unsigned(salt));
    put(t, run);
}

// The name the rows go to: a table the run replaces is written under a
// name of the run's own until the run ends well.
void writeTargetName(SqlText &t, const VexaTableInfo *info)
{
    if (replaces(info))
        writeRunTableName(t, info);
    else
        writeTableName(t, info);
}

QVChar *keepText(comp *c, const SqlText &t, int64_t *len)
{
    VEXA_INT *v = c->vexa;
    QVPool *keep = v->execPool ? v->execPool : v->pool;
    auto *p = static_cast<QVChar *>(qved_alloc(c, keep, size_t(t.n + 1) * sizeof(QVChar), 0));
    std::memcpy(p, t.p, size_t(t.n) * sizeof(QVChar));
    p[t.n] = 0;
    *len = t.n;
    return p;
}

// What the end of the run needs to put the run's table in the place of
// the table it replaces: that table's name, its DROP and the rename.
void keepReplacement(comp *c, VexaTableInfo *info, const SqlText &name, const SqlText &target)
{
    VEXAC_TABLE_INT *out = info->out;
    // IF EXISTS: the run may be the first to make the table; and whether
    // it is there is asked of the DROP itself, which a role that may not
    // read the table still answers with the database's reason.
    SqlText drop{c, nullptr, 0, 0};
    put(drop, "DROP TABLE IF EXISTS ");
    putText(drop, name.p, name.n);
    SqlText rename{c, nullptr, 0, 0, name.identCase};
    put(rename, "ALTER TABLE ");
    putText(rename, target.p, target.n);
    put(rename, " RENAME TO ");
    putIdentifier(rename, out->name, out->namelen);
    out->finalName = keepText(c, name, &out->finalNameLen);
    out->dropText = keepText(c, drop, &out->dropTextLen);
    out->renameText = keepText(c, rename, &out->renameTextLen);
}

// Creates the table (under the run's own name when it replaces one) and
// prepares its bulk insertion; false after a report.
bool CompleteOutputTable(comp *c, VexaTableInfo *info, const SqlText &create, const SqlText &target)
{
    VEXA_INT *v = c->vexa;
    VEXAC_TABLE_INT *out = info->out;
    QVTSHandle *stmt = nullptr;
    if (!passed(qvtsCall(connectionOf(out), &QVTSOps::AllocStmt, &stmt, 0)) || !stmt) {
        qvedOutputErrDiag(v, connectionOf(out), QVTS_HANDLE_DBC, VEXA_MSG_OUT_NO_STMT);
        return false;
    }
    qved_fwdStmtAttr(v, stmt);
    setStmtAttr(stmt, QVTS_ATTR_OUTPUT_NTS, 0, QVTS_IS_UINTEGER);
    SqlText name{c, nullptr, 0, 0, identifierCase(connectionOf(out))};
    writeTableName(name, info);
    if (tableNameCut(c, info, VEXA_MSG_OUT_TABLE_CUT)) {
        freeStatement(stmt);
        return false;
    }
    if (namedEarlier(c, info, name)) {
        qvedOutputErr(v, VEXA_MSG_OUTPUT_TWICE, int32_t(out->namelen), out->name);
        freeStatement(stmt);
        return false;
    }
    if (!(info->options && info->options->overwrite) && tableExists(c, info, name)) {
        int32_t n = 0;
        const QVChar *shown = qved_tableShownName(out, &n);
        qvedOutputErr(v, VEXA_MSG_OUT_EXISTS, n, shown);
        freeStatement(stmt);
        return false;
    }
    // The table a run replaces stays as it is until the run ends well.
    QVStatus st = execDirect(v, stmt, create);
    if (!passed(st)) {
        const Sym *cat = info->catalog;
        int32_t n = 0;
        const QVChar *shown = qved_tableShownName(out, &n);
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, VEXA_MSG_OUT_CREATE, cat ? cat->namelen : 0,
                          cat ? cat->name : nullptr, n, shown);
        freeStatement(stmt);
        return false;
    }
    if (st == QVTS_SUCCESS_WITH_INFO)
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, 0);
    if (!passed(qvtsCall(stmt, &QVTSOps::FreeStmt, int32_t(QVTS_UNPREPARE)))) {
        qvedOutputErrDiag(v, stmt, QVTS_HANDLE_STMT, VEXA_MSG_OUT_CLOSE);
        freeStatement(stmt);
        return false;
    }
    // The bulk statement is a fresh one: cursor settings can be made only
    // before a statement is first prepared.
    freeStatement(stmt);
    stmt = nullptr;
    if (!passed(qvtsCall(connectionOf(out), &QVTSOps::AllocStmt, &stmt, 0)) || !stmt) {
        qvedOutputErrDiag(v, connectionOf(out), QVTS_HANDLE_DBC, VEXA_MSG_OUT_NO_STMT);
        return false;
    }
    setStmtAttr(stmt, QVTS_ATTR_OUTPUT_NTS, 0, QVTS_IS_UINTEGER);
    // The name stays for the run: a failed write or run drops the table
    // it made by it.
    out->sqlName = keepText(c, target, &out->sqlNameLen);
    out->runOwned = 1;
    if (replaces(info))
        keepReplacement(c, info, name, target);
    if ((out->flags & VEXA_OUTF_BULK) && !BulkOpsPrep(c, stmt, info, target)) {
        report2(c, VEXA_MSG_OUT_PREPARE, info);
        freeStatement(stmt);
        return false;
    }
    out->statement = stmt;
    return true;
}

// One output table of a data source: CREATE TABLE, then the bulk
// statement and the row layout.
bool CreateOutputTable(comp *c, VexaTableInfo *info)
{
    VEXAC_TABLE_INT *out = info->out;
    if (qved_refuseOptionsWithoutSql(c, info))
        return false;
    if (out->ncolumns == 0) {
        qvedOutputErr(c->vexa, VEXA_MSG_OUT_NO_COLUMNS, int32_t(out->namelen), out->name);
        return false;
    }
    auto *cat = info->catalog ? static_cast<VexaCatalogInfo *>(info->catalog->info) : nullptr;
    out->connection = cat ? cat->conn : nullptr;
    if (!out->connection) {
        internal(c, "TableConnection");
        internal(c, "CreateOutputTable");
        return false;
    }
    if (!canBulkAdd(c, info))
        return false;
    out->flags |= VEXA_OUTF_DATASOURCE | VEXA_OUTF_BULK;
    SqlText target{c, nullptr, 0, 0, identifierCase(connectionOf(out))};
    writeTargetName(target, info);
    SqlText create{c, nullptr, 0, 0, target.identCase};
    put(create, "CREATE TABLE ");
    putText(create, target.p, target.n);
    if (!writeCreateOpts(c, create, info) ||
        AddSelectedSymbols(create, c, info, nullptr, nullptr, false, " ( )", " (", ", ", " )") < 0)
        return false;
    if (!CompleteOutputTable(c, info, create, target))
        return false;
    return TableColOffsets(c, info) == 0;
}

bool isNullTable(const VEXAC_TABLE_INT *t) { return (t->role & VEXA_TROLE_NULL) != 0; }

// Every output table of the program, made in list order; 1 after the
// first that cannot be made, with all of them released.
QVStatus createOutputTables(comp *c)
{
    VEXA_INT *v = c->vexa;
    for (VexaTableInfo *info = qved_tableInfo(c->outputList); info; info = info->next) {
        VEXAC_TABLE_INT *out = info->out;
        if (!out || isNullTable(out))
            continue;
        out->instance = v;
        bool ok;
        if (out->role & VEXA_TROLE_ROWSET) {
            out->flags |= VEXA_OUTF_VIRTUAL;
            ok = vexaNumCols(v) != 0;
            if (!ok)
                qvedOutputErr(v, VEXA_MSG_OUT_VIRTUAL_COLS);
            ok = ok && qved_virtualColOffsets(c, info) == 0;
        } else {
            ok = CreateOutputTable(c, info);
        }
        if (!ok) {
            qved_releaseOutputTables(v);
            return 1;
        }
    }
    v->stateWord |= VEXA_STATE_OUTPUT_PREPARED;
    return 0;
}


} // namespace

extern "C" {

const VexaSQLTypeName VEXA_SQLTypeNames[17] = {
    {"DOUBLE", 6, VEXA_TypeDouble, QVTS_DOUBLE},          {"REAL", 4, VEXA_TypeReal, QVTS_REAL},
    {"INTEGER", 7, VEXA_TypeInt, QVTS_INTEGER},           {"BIGINT", 6, VEXA_TypeBigInt, QVTS_BIGINT},
    {"SMALLINT", 8, VEXA_TypeSmallInt, QVTS_SMALLINT},    {"TINYINT", 7, VEXA_TypeTinyInt, QVTS_TINYINT},
    {"NCHAR", 5, VEXA_TypeString, QVTS_WCHAR},            {"CHAR", 4, VEXA_TypeCharString, QVTS_CHAR},
    {"NVARCHAR", 8, VEXA_TypeStringVar, QVTS_WVARCHAR},   {"VARCHAR", 7, VEXA_TypeCharStringVar, QVTS_VARCHAR},
    {"BINARY", 6, VEXA_TypeBinary, QVTS_BINARY},          {"VARBINARY", 9, VEXA_TypeBinaryVar, QVTS_VARBINARY},
    {"DATE", 4, VEXA_TypeDate, QVTS_TYPE_DATE},           {"TIME", 4, VEXA_TypeTime, QVTS_TYPE_TIME},
    {"TIMESTAMP", 9, VEXA_TypeTimeStamp, QVTS_TYPE_TIMESTAMP}, {"DECIMAL", 7, VEXA_TypeDec, QVTS_DECIMAL},
    {"NUMERIC", 7, VEXA_TypeNum, QVTS_NUMERIC},
};

int32_t CreateTypeNameHash(comp *c)
{
    if (c->typeNames)
        return 0;
    auto *names = static_cast<const char **>(
        qved_alloc(c, c->pool, sizeof(const char *) * VEXA_TYPE_NAME_SLOTS, QVM_ZERO));
    for (const VexaSQLTypeName &r : VEXA_SQLTypeNames)
        if (r.type > 0 && r.type < VEXA_TYPE_NAME_SLOTS && !names[r.type])
            names[r.type] = r.name;
    c->typeNames = names;
    return 0;
}

const char *SQLTypeName(comp *c, const Sym *s)
{
    CreateTypeNameHash(c);
    const bool vary = (s->flags & VEXA_SYMF_VARYING) != 0;
    const bool national = (s->flags & VEXA_SYMF_NATIONAL) != 0;
    const char *name = nullptr;
    switch (s->type) {
    case VEXA_TypeYALDChar: name = national ? (vary ? "NVARCHAR" : "NCHAR") : (vary ? "VARCHAR" : "CHAR"); break;
    case VEXA_TypeCharString: name = vary ? "VARCHAR" : "CHAR"; break;
    case VEXA_TypeString: name = vary ? "NVARCHAR" : "NCHAR"; break;
    case VEXA_TypeYALDBinary: case VEXA_TypeBinary: name = vary ? "VARBINARY" : "BINARY"; break;
    default:
        if (s->type < VEXA_TYPE_NAME_SLOTS)
            name = c->typeNames[s->type];
    }
    if (!name) {
        QVChar text[64];
        int64_t n = qved_LoadTypeName(c->vexa, int32_t(s->type), text, 64);
        qvedOutputErr(c->vexa, VEXA_MSG_OUT_TYPE, int32_t(n), text);
    }
    return name;
}

QVStatus qved_outds(comp *c)
{
    // What is said about the tables is said at the line that names them.
    const int32_t keptLine = c->line;
    if (c->outputListLine > 0)
        c->line = c->outputListLine;
    const QVStatus st = createOutputTables(c);
    c->line = keptLine;
    return st;
}

void qved_releaseOutputTables(VEXA_INT *v)
{
    for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next) {
        qved_BulkOpsTerm(t);
        if (auto *g = static_cast<QVESQLBGenerator *>(t->bufgen))
            g->ops->Destroy(g);
        t->bufgen = nullptr;
        if (t->rowStatus)
            v->pool->ops->Free(v->pool, t->rowStatus);
        t->rowStatus = nullptr;
        t->rowStatusCap = 0;
    }
    qved_abandonRunTables(v);
}

QVStatus qved_dropTable(VEXA_INT *v, const VexaDropRequest *r, int32_t quiet)
{
    if (!v || !r || !r->table)
        return QVTS_ERROR;
    // The name reaches SQL as identifiers, each dotted part on its own: a
    // well-formed quoted part as written, any other quoted with its quotes
    // doubled, in the case the connection gives bare names (as the store
    // named the table).
    QVTSHandle *conn = v->getConHandleFP ? static_cast<QVTSHandle *>(v->getConHandleFP(v->getConHandleH)) : nullptr;
    const int32_t identCase = identifierCase(conn);
    const QVChar *name = r->table->text;
    int64_t len = r->table->length;
    auto *q = static_cast<QVChar *>(v->pool->ops->Alloc(v->pool, size_t(2 * len + 3 * (len + 1)) * sizeof(QVChar), 0));
    if (!q)
        return QVTS_ERROR;
    int64_t n = 0;
    for (int64_t start = 0; start <= len;) {
        int64_t end = start;
        bool quoted = false;
        while (end < len && (quoted || name[end] != '.')) {
            if (name[end] == '"')
                quoted = !quoted;
            end++;
        }
        if (start > 0)
            q[n++] = '.';
        const QVChar *part = name + start;
        const int64_t plen = end - start;
        // A table name the database would cut names the table of the kept
        // part, which may be another program's.
        int64_t textLen = 0;
        const QVChar *text = end == len ? nameText(v->pool, part, plen, &textLen) : nullptr;
        const int64_t kept = text ? keptTableNameLength(conn, text, textLen) : textLen;
        if (kept < textLen) {
            if (!quiet)
                qvedOutputErr(v, VEXA_MSG_SP_NAME_CUT, int32_t(plen), part, int32_t(kept), int32_t(kept), text);
            if (text != part)
                v->pool->ops->Free(v->pool, const_cast<QVChar *>(text));
            v->pool->ops->Free(v->pool, q);
            return QVTS_ERROR;
        }
        if (text && text != part)
            v->pool->ops->Free(v->pool, const_cast<QVChar *>(text));
        if (qved_isQuotedName(part, plen)) {
            std::memcpy(q + n, part, size_t(plen) * sizeof(QVChar));
            n += plen;
        } else {
            q[n++] = '"';
            const int64_t from = n;
            for (int64_t i = 0; i < plen; i++) {
                if (part[i] == '"')
                    q[n++] = '"';
                q[n++] = part[i];
            }
            qved_foldIdentifierCase(q + from, n - from, identCase);
            q[n++] = '"';
        }
        start = end + 1;
    }
    QVStatus st = qved_dropTableOn(v, conn, r->kind, q, n, quiet);
    v->pool->ops->Free(v->pool, q);
    return st;
}

QVStatus vexaDropTable(VEXA_INT *v, void *request)
{
    return qved_dropTable(v, static_cast<const VexaDropRequest *>(request), 0);
}

const QVChar *qved_sqlName(const QVChar *name, int64_t *len)
{
    if (!name) {
        if (len)
            *len = 0;
        return nullptr;
    }
    int64_t n = len && *len ? *len : zwStrTLen(name);
    QVChar last = n > 0 ? name[n - 1] : 0;
    if (last == '"' || last == '\'') {
        for (int64_t i = 0; i < n; i++)
            if (name[i] == last) {
                if (len)
                    *len = n - i;
                return name + i;
            }
    }
    if (len)
        *len = n;
    return name;
}

} // extern "C"

// The tables a run writes are the run's until it ends.  A table that
// replaces one (OVERWRITE=YES) is written under a name of the run's own;
// when the run ends well the old table is dropped and the run's renamed in
// its place, both in one transaction, so that the database holds one or
// the other whole.  A run that fails, is interrupted or never ends drops
// what it made: the table it replaces, or the place where a new one
// would be, is left as the run found it.
#include "driver/output/output_tables.h"

#include <qvkernel/tables/ts.h>

#include "core/vexa_int.h"
#include "host/host.h"
#include "host/sql_helpers.h"
#include "runtime/output_rows.h"

namespace {

QVTSHandle *connectionOf(const VEXAC_TABLE_INT *t) { return static_cast<QVTSHandle *>(t->connection); }

QVTSHandle *newStatement(VEXAC_TABLE_INT *t)
{
    QVTSHandle *stmt = nullptr;
    if (!QVTS_PASSED(qvtsCall(connectionOf(t), &QVTSOps::AllocStmt, &stmt, 0)))
        return nullptr;
    return stmt;
}

// Whether the connection commits each statement (what it says, else yes).
// The answer is asked for as an integer: a byte length would ask for text,
// which an ODBC connection answers with an empty one.
bool autocommits(VEXAC_TABLE_INT *t)
{
    uint32_t on = 1;
    int64_t len = 0;
    if (!QVTS_PASSED(qvtsCall(connectionOf(t), &QVTSOps::GetAttr, int32_t(QVTS_ATTR_AUTOCOMMIT),
                              static_cast<void *>(&on), int32_t(QVTS_IS_UINTEGER), &len)))
        return true;
    return on != 0;
}

bool setAutocommit(VEXAC_TABLE_INT *t, bool on)
{
    return QVTS_PASSED(qvtsCall(connectionOf(t), &QVTSOps::SetAttr, int32_t(QVTS_ATTR_AUTOCOMMIT),
                                uint64_t(on ? 1 : 0), int32_t(QVTS_IS_UINTEGER)));
}

// Whether the host asked the run to end (SIGINT, SIGTERM): until its
// tables have taken their places the run ends as a failed run ends.
bool interrupted(const VEXA_INT *v)
{
    return v->cancelled && __atomic_load_n(v->cancelled, __ATOMIC_RELAXED) != 0;
}

// Whether the table lives in an SQLite database.
bool onSqlite(VEXAC_TABLE_INT *t)
{
    QVChar name[16];
    int64_t len = 0;
    if (!QVTS_PASSED(qvtsCall(connectionOf(t), &QVTSOps::GetInfo, int32_t(QVTS_DBMS_NAME), static_cast<void *>(name),
                              int32_t(sizeof name), &len)))
        return false;
    static const char kSqlite[] = "SQLite";
    if (len != int64_t(sizeof kSqlite - 1) * int64_t(sizeof(QVChar)))
        return false;
    for (size_t i = 0; i + 1 < sizeof kSqlite; i++)
        if (name[i] != QVChar(kSqlite[i]))
            return false;
    return true;
}

// SQLite checks every view and trigger when a table is renamed: a view of
// the table the run replaces, which names a table that is not there between
// the DROP and the rename, would fail it.  In the legacy form the rename
// only renames, and the view reads the new table by its name afterwards.
bool legacyRename(VEXA_INT *v, QVTSHandle *stmt, bool on)
{
    const QVChar *text = on ? VEXA_QV("PRAGMA legacy_alter_table = ON") : VEXA_QV("PRAGMA legacy_alter_table = OFF");
    return QVTS_PASSED(qved_qvtsExecDirectText(v, stmt, text, on ? 30 : 31));
}

void reportNotKept(VEXAC_TABLE_INT *t)
{
    int32_t n = 0;
    const QVChar *shown = qved_tableShownName(t, &n);
    qvedOutputErr(t->instance, VEXA_MSG_OUT_NOT_REPLACED, n, shown);
}

enum : uint8_t { kNotPlaced = 0, kPlacedInTransaction = 1, kInPlace = 2 };
// A connection's transaction of replacements, marked on the table that began it.
enum : uint8_t { kNotBegun = 0, kBegun = 1, kBegunInAutocommit = 2 };

// Whether the run's table is to take the place of the table it replaces.
bool replacesOne(const VEXAC_TABLE_INT *t) { return t->runOwned && !t->writeFailed && t->ranToEnd && t->finalName; }

// Whether a table before t that replaces one is on t's connection: then
// that table began the connection's transaction of replacements.
bool connectionBegun(VEXA_INT *v, const VEXAC_TABLE_INT *t)
{
    for (VEXAC_TABLE_INT *u = v->outputTables; u && u != t; u = u->next)
        if (replacesOne(u) && u->connection == t->connection)
            return true;
    return false;
}

void reportNotReplaced(VEXAC_TABLE_INT *t, QVTSHandle *diag, int32_t kind)
{
    // The database's own reason (a table of another owner, a view that
    // depends on it) is the message.
    int32_t n = 0;
    const QVChar *shown = qved_tableShownName(t, &n);
    qvedOutputErrDiag(t->instance, diag, kind, VEXA_MSG_OUT_NOT_REPLACED, n, shown);
}

// Drops the old table and renames the run's in its place, in the open
// transaction of the table's connection; false after the database's
// reason is reported.
bool dropAndRename(VEXAC_TABLE_INT *t)
{
    VEXA_INT *v = t->instance;
    QVTSHandle *stmt = newStatement(t);
    if (!stmt) {
        reportNotReplaced(t, connectionOf(t), QVTS_HANDLE_DBC);
        return false;
    }
    bool ok = QVTS_PASSED(qved_qvtsExecDirectText(v, stmt, t->dropText, t->dropTextLen));
    const bool sqlite = ok && onSqlite(t);
    if (ok && sqlite)
        ok = legacyRename(v, stmt, true);
    if (ok)
        ok = QVTS_PASSED(qved_qvtsExecDirectText(v, stmt, t->renameText, t->renameTextLen));
    if (sqlite)
        ok = legacyRename(v, stmt, false) && ok;
    if (!ok)
        reportNotReplaced(t, stmt, QVTS_HANDLE_STMT);
    else
        t->placing = kPlacedInTransaction;
    qvtsCall(stmt, &QVTSOps::FreeHandle, stmt);
    return ok;
}

// Commits (or rolls back) the transaction of replacements the table began
// on its connection, and gives the connection its own mode back.  False
// when the commit failed (said so): then it is rolled back.
bool endReplacements(VEXAC_TABLE_INT *t, bool commit)
{
    bool ok = true;
    if (commit && !QVTS_PASSED(qvtsCall(connectionOf(t), &QVTSOps::EndTran, int32_t(QVTS_COMMIT)))) {
        reportNotReplaced(t, connectionOf(t), QVTS_HANDLE_DBC);
        ok = false;
    }
    if (!commit || !ok)
        qvtsCall(connectionOf(t), &QVTSOps::EndTran, int32_t(QVTS_ROLLBACK));
    for (VEXAC_TABLE_INT *u = t; u; u = u->next)
        if (u->connection == t->connection && u->placing == kPlacedInTransaction)
            u->placing = commit && ok ? kInPlace : kNotPlaced;
    if (t->autocommitWas == kBegunInAutocommit)
        setAutocommit(t, true);
    t->autocommitWas = kNotBegun;
    return ok;
}

// Every table the run replaces takes its place, each connection's in one
// transaction committed only once every DROP and rename of the run went
// in: a run that cannot put one of its tables in its place puts none
// there.  An interrupt that came while a DROP waited for another
// session's lock rolls them all back.  False when the tables are not all
// in their places (said so).
bool replaceAll(VEXA_INT *v)
{
    bool ok = true;
    for (VEXAC_TABLE_INT *t = v->outputTables; t && ok; t = t->next) {
        if (!replacesOne(t))
            continue;
        if (!connectionBegun(v, t)) {
            const bool autocommit = autocommits(t);
            if (autocommit && !setAutocommit(t, false)) {
                reportNotReplaced(t, connectionOf(t), QVTS_HANDLE_DBC);
                ok = false;
                break;
            }
            t->autocommitWas = autocommit ? kBegunInAutocommit : kBegun;
        }
        ok = dropAndRename(t);
    }
    const bool stopped = ok && interrupted(v);
    if (stopped)
        for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next)
            if (replacesOne(t))
                reportNotKept(t);
    bool commit = ok && !stopped;
    for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next)
        if (t->autocommitWas != kNotBegun)
            commit = endReplacements(t, commit) && commit;
    return commit;
}

// Whether a table before t of the run is on t's connection.
bool connectionSeen(VEXA_INT *v, const VEXAC_TABLE_INT *t)
{
    for (VEXAC_TABLE_INT *u = v->outputTables; u && u != t; u = u->next)
        if (u->runOwned && u->connection == t->connection)
            return true;
    return false;
}

// The rows the run added on a connection that commits each statement may
// still be in a transaction of the connection's own (PostgreSQL's rows go
// through a session of their own in one transaction): ending the
// connection's transaction commits them, or rolls them back, before any
// table of the run takes its place or is dropped (which would wait for
// that transaction's locks).  False when a commit failed (said so for
// each table of the connection).
bool endAddedRows(VEXA_INT *v, bool commit)
{
    bool ok = true;
    for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next) {
        if (!t->runOwned || !t->connection || connectionSeen(v, t) || !autocommits(t))
            continue;
        if (QVTS_PASSED(qvtsCall(connectionOf(t), &QVTSOps::EndTran, int32_t(commit ? QVTS_COMMIT : QVTS_ROLLBACK))))
            continue;
        if (commit)
            for (VEXAC_TABLE_INT *u = t; u; u = u->next)
                if (u->runOwned && !u->writeFailed && u->connection == t->connection)
                    qvedOutputErrDiag(v, connectionOf(t), QVTS_HANDLE_DBC, VEXA_MSG_BULK_ADD, int32_t(u->namelen),
                                      u->name);
        ok = false;
    }
    return ok;
}

// What the run made goes; the table is as the run found it.  False when
// the database would not drop it (said so unless quiet).
bool dropOwn(VEXAC_TABLE_INT *t, bool quiet)
{
    return qved_dropTableOn(t->instance, connectionOf(t), 4, t->sqlName, t->sqlNameLen, quiet ? 1 : 0) == 0;
}

// The table ends with the run: in its place when the run put it there,
// else dropped.
void endOne(VEXAC_TABLE_INT *t, bool kept)
{
    if (!t->runOwned)
        return;
    t->runOwned = 0;
    // A failed write dropped what the run made and said so, or left it to
    // be dropped now.
    if (t->writeFailed) {
        if (t->dropDeferred && dropOwn(t, false) && !t->finalName) {
            int32_t n = 0;
            const QVChar *shown = qved_tableShownName(t, &n);
            qvedOutputErr(t->instance, VEXA_MSG_OUT_DISCARDED, n, shown);
        }
        t->dropDeferred = 0;
        return;
    }
    const bool inPlace = t->placing == kInPlace;
    t->placing = kNotPlaced;
    if (inPlace || (kept && !t->finalName))
        return;
    // The table a run replaces is as it was even when the run's own could
    // not be dropped; a new one is as found only once it is gone.
    int32_t n = 0;
    const QVChar *shown = qved_tableShownName(t, &n);
    if (dropOwn(t, false) || t->finalName)
        qvedOutputErr(t->instance, VEXA_MSG_OUT_LEFT, n, shown);
}

} // namespace

extern "C" {

void qved_endRunTables(VEXA_INT *v)
{
    // A run the debugger's client ended (exit) was cut short: its status
    // is 0, but what it wrote takes no table's place.
    const bool cutShort = v->debug && v->debug->terminated;
    bool well = __atomic_load_n(&v->runErrors, __ATOMIC_RELAXED) == 0 && !cutShort;
    for (VEXAC_TABLE_INT *t = v->outputTables; t && well; t = t->next)
        well = !t->runOwned || t->writeFailed || t->ranToEnd;
    // Interrupted after its end: an error, so that the run fails.
    if (well && interrupted(v)) {
        for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next)
            if (t->runOwned && !t->writeFailed)
                reportNotKept(t);
        well = false;
    }
    well = endAddedRows(v, well) && well;
    if (well)
        well = replaceAll(v);
    for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next)
        endOne(t, well);
}

void qved_abandonRunTables(VEXA_INT *v)
{
    endAddedRows(v, false);
    for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next)
        if (t->runOwned) {
            t->runOwned = 0;
            if ((!t->writeFailed || t->dropDeferred) && t->sqlName && t->connection)
                dropOwn(t, true);
            t->dropDeferred = 0;
        }
}

} // extern "C"

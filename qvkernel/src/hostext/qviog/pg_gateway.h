/*
 * pg_gateway.h - the gateway over PostgreSQL: its connection, statements
 * and their objects, as the extension's dispatch and the statement's run
 * see them.
 */
#ifndef QVKERNEL_QVIOG_PG_GATEWAY_H
#define QVKERNEL_QVIOG_PG_GATEWAY_H

#include <qvkernel/tables/qviog.h>
#include <qvkernel/tables/ts.h>

#include <string>
#include <vector>

#include "hostext/qviog/pg_sql.h"

namespace qviog {

// The gateway's entries for the extension.
QVStatus pgConnect(qviogalcon *block);
// The journal the caller reads the gateway's reasons from (may be null).
void setReasonJournal(QVJournal *jnl);
// Why something failed: to the log, and to the caller's journal as an
// error line, so that the database's own reason is part of what the user
// is told.
void tellReason(const std::string &line);
QVStatus pgCompare(twocon_h *block);

// One table-services connection to the database.
struct PgConn : QVIOGConnection {
    QVTSHandle *env = nullptr;
    QVTSHandle *dbc = nullptr;
    Text constr;          // the connect string without the gateway's own settings
    QVIOGCaps caps = {1, QVIOG_CAP_THREAD | QVIOG_CAP_SQL};
    uint32_t runsData = 0;
    uint32_t stmtCaps = 0;
};

// A text object: a name or a query, with its alias.
struct PgText : QVIOGText {
    Text text;
    bool bare = false;
    bool hasAlias = false;
    Text alias;
};

struct Item {
    int32_t kind = 0;
    Text text;
    bool bare = false;
    bool hasAlias = false;
    Text alias;
    bool descending = false;
};

struct TableName {
    Text schema, table; // identifiers
};

// What a list says, as a statement keeps it after the publish.
struct ListData {
    bool hasQuery = false, hasTable = false;
    Text query;
    TableName table;
    std::vector<Item> items;
};

// A list owns the texts and tables added to it, and releases them with itself.
struct PgList : QVIOGList {
    ListData d;
    std::vector<QVIOGText *> texts;
    std::vector<QVIOGTable *> tables;
};

struct PgTable;
struct PgColumnList : QVIOGColumnList {
    PgTable *table = nullptr;
};

struct PgTable : QVIOGTable {
    PgColumnList columnList;
    TableName name;
    std::vector<Text> names; // as a program writes them
    std::vector<QVIOGColumn> columns;
};

QVIOGText *newText();
QVIOGList *newList();
QVStatus openTable(PgConn *c, QVIOGTable **out, const qviogtname *name);
QVIOGStatement *openStatement(PgConn *c);

// ---- SQL on the connection -----------------------------------------------------------

// Runs one statement; failures are logged with the database's reason.
QVStatus execSql(PgConn *c, const Text &sql);
// The columns a query gives: names and SQL types.
struct ColType {
    Text name;
    int32_t sqltype;
};
QVStatus describeQuery(PgConn *c, const Text &query, std::vector<ColType> &cols);
// The first column of the first row of a query as text; false without one.
bool queryText(PgConn *c, const Text &query, Text &value);
// The first column of every row of the query, as text; false when it fails.
bool queryTexts(PgConn *c, const Text &query, std::vector<Text> &values);

// The identifier an item or name stands for.
bool identOf(const Text &text, bool bare, Text &ident);

void logLine(int32_t level, const std::string &line);

const QVTSService *tableServices();

} // namespace qviog

#endif

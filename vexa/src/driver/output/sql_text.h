/*
 * sql_text.h - SQL statement text built in a compile's pool: plain text,
 * identifiers and the qualified names and options of tables.
 */
#ifndef VEXA_DRIVER_SQL_TEXT_H
#define VEXA_DRIVER_SQL_TEXT_H

#include "core/comp.h"
#include "core/table_records.h"

#include <qvkernel/tables/ts.h>

namespace vexa_sql {

// A growing QVChar text in comp's pool; the compile unwinds when memory
// runs out, so no step checks for it.
struct SqlText {
    comp *c;
    QVChar *p;
    int64_t n, cap;
    int32_t identCase = 0; // the connection's case of bare names: 1 upper, 2 lower, else kept
};

void reserve(SqlText &t, int64_t more);
void put(SqlText &t, const char *ascii);
void putText(SqlText &t, const QVChar *s, int64_t n);
// A name as an SQL identifier: a name the program wrote in double quotes
// stays as written (the scanner made it one well-formed quoted name);
// any other is put in double quotes with inner ones doubled, in the case
// the connection gives bare names.
void putIdentifier(SqlText &t, const QVChar *s, int64_t n);
// [schema.]table, as the reader names an input: the catalog is always the
// connection's own, which a back end may take a first part for a schema of.
void writeTableName(SqlText &t, const VexaTableInfo *info);
// The characters of a table's own name (text without quotes) the
// connection keeps (PostgreSQL keeps 63 bytes of a name): len when it
// keeps them all.
int64_t keptTableNameLength(QVTSHandle *conn, const QVChar *text, int64_t len);
// The text of a quoted name between its quotes, each doubled quote one,
// into out (room for len characters); its length.
int64_t unquoteInto(QVChar *out, const QVChar *name, int64_t len);
// A name's text: a quoted name between its quotes with each doubled quote
// one (from pool; null without memory), any other the name itself.
const QVChar *nameText(QVPool *pool, const QVChar *name, int64_t len, int64_t *outlen);
// Whether the connection would cut the table's own name (its text without
// quotes) to the bytes of a name it keeps (PostgreSQL keeps 63): the
// table would be another name's, so two names that differ past the limit
// would be one table.  Reported under code (table, kept length, kept name).
bool tableNameCut(comp *c, const VexaTableInfo *info, QVStatus code);
// The table's data-source options, as an OPTIONS clause.

// Which columns a column list takes (all without one).
typedef int32_t (*VexaColumnPredicate)(const Sym *sym, QVLogger *logger);
int32_t AddSelectedSymbols(SqlText &t, comp *c, const VexaTableInfo *info, VexaColumnPredicate predicate,
                           QVLogger *logger, bool namesOnly, const char *empty, const char *open,
                           const char *separator, const char *close);

// The table's partition_key and DBCREATE_TABLE_OPTS options; 0.

// The connection of an output table, and the kernel's table services.
QVTSHandle *connectionOf(const VEXAC_TABLE_INT *t);
const QVTSService *tableServices();
// The case the connection folds bare names to (QVTS_COLUMN_IDENTIFIER_CASE);
// 0 when it does not say.
int32_t identifierCase(QVTSHandle *conn);

} // namespace vexa_sql

#endif

/*
 * output_tables.h - the output tables of a compiled program: the SQL that
 * creates, fills and drops them, the statement through which rows are
 * inserted in bulk, and the row layout with its move entries.
 *
 * Every name reaches SQL as a quoted identifier (inner double quotes
 * doubled); no value is ever written into SQL text.
 */
#ifndef VEXA_DRIVER_OUTPUT_TABLES_H
#define VEXA_DRIVER_OUTPUT_TABLES_H

#include "core/comp.h"
#include "core/output_moves.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/packages.h"
#include "runtime/table_ends.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_OUT_NO_COLUMNS   0x817ff312u /* (table) */
#define VEXA_MSG_OUT_EXISTS       0x817ff20bu /* (table) */
#define VEXA_MSG_OUT_NO_BULK      0x817ff36au /* (table) */
#define VEXA_MSG_OUT_CREATE       0x817ff235u /* (catalog, table) */
#define VEXA_MSG_OUT_CLOSE        0x817ff236u
#define VEXA_MSG_OUT_PREPARE      0x817ff219u /* (catalog, table) */
#define VEXA_MSG_OUT_READONLY     0x817ff211u
#define VEXA_MSG_OUT_NO_STMT      0x817ff230u
#define VEXA_MSG_OUT_COLUMN       0x817ff3f3u /* (table) */
#define VEXA_MSG_OUT_NAME_CUT     0x817ff27eu /* (table, column, kept length, kept name) */
#define VEXA_MSG_OUT_TABLE_CUT    0x817ff27fu /* (table, kept length, kept name) */
#define VEXA_MSG_OUT_BIND         0x817ff201u
#define VEXA_MSG_OUT_DUPLICATE    0x817ff36bu /* (table, column number, name) */
#define VEXA_MSG_OUT_TYPE         0x817ff3d2u /* (type text) */
#define VEXA_MSG_OUT_VIRTUAL_COLS 0x817ff311u
#define VEXA_MSG_OUT_EMPTY_ROW    0x817ff39cu
#define VEXA_MSG_OUT_INTERNAL     0x817ff2b8u /* (length, where) */
#define VEXA_MSG_OUT_NOT_REPLACED 0x817ff22du /* (table) the run's rows could not take its place */


/* The SQL type-name table: the name, its length, the language's type code
 * and the ODBC SQL type. */
typedef struct VexaSQLTypeName {
    const char *name;
    int32_t length;
    int32_t type;
    int32_t sqltype;
} VexaSQLTypeName;
extern const VexaSQLTypeName VEXA_SQLTypeNames[17];
/* Fills the compile's type-name table from VEXA_SQLTypeNames once; 0. */
int32_t CreateTypeNameHash(comp *c);
/* The SQL type name of a column's type, or null after reporting 0x817ff3d2. */
const char *SQLTypeName(comp *c, const Sym *sym);

/* The NOCHANGE predicate: an input column the program never assigns. */
int32_t Symbol_ISA_unchanged(const Sym *sym, QVLogger *logger);

QVStatus qved_outds(comp *c);
/* Frees the statements and block generators of the instance's output tables. */
void qved_releaseOutputTables(VEXA_INT *v);
/* The end of a run for the tables it wrote: when it ended well, a table
 * written in place of one it replaces takes that table's place (in one
 * transaction); otherwise what the run made is dropped, and each table is
 * left as the run found it. */
void qved_endRunTables(VEXA_INT *v);
/* Drops, without a word, what a compile made for a run that never ended. */
void qved_abandonRunTables(VEXA_INT *v);
/* Drops a table on the instance's connection (kind 1 stored packages,
 * 2 stored threads, 3 stored programs, 4 any table; the name's dotted
 * parts become quoted identifiers): 0, or 0x80fff802 after a report
 * (none when quiet). */
QVStatus qved_dropTable(VEXA_INT *v, const VexaDropRequest *request, int32_t quiet);
/* qved_dropTableText and qved_dropTableOn (runtime/table_ends.h) do the same
 * for a name given as QVChar text. */
/* The quoted part of a name (its trailing quoted text), or the name. */
const QVChar *qved_sqlName(const QVChar *name, int64_t *len);

/* Row layouts. */
int32_t qved_virtualColOffsets(comp *c, VexaTableInfo *info);
int32_t TableColOffsets(comp *c, VexaTableInfo *info);
int32_t TableVOSKColOffsets(comp *c, VexaTableInfo *info);

#ifdef __cplusplus
}

#include "driver/output/sql_text.h"

namespace vexa_sql {
// Makes stmt the statement through which rows are added in bulk to the
// table of that name: the cursor SELECT * FROM it, run; false after a
// report of the statement's diagnostics.
bool BulkOpsPrep(comp *c, QVTSHandle *stmt, const VexaTableInfo *info, const SqlText &name);
} // namespace vexa_sql
#endif
#endif

/*
 * table_ends.h - the ends of the tables a run writes: ending a table's bulk
 * insertion, dropping a table by name, and the messages said of a table a
 * run that did not end well leaves.  The run-time row writer, the run's end
 * and the compile's DROP use them alike.
 */
#ifndef VEXA_RUNTIME_TABLE_ENDS_H
#define VEXA_RUNTIME_TABLE_ENDS_H

#include "core/table_records.h"
#include "core/vexa_int.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_OUT_DISCARDED    0x817ff209u /* (table) the table was dropped after a failed write */
#define VEXA_MSG_OUT_LEFT         0x817ff14cu /* (table) a run that did not end well left it as it was */
#define VEXA_MSG_DROP_PACKAGE     0x817ff24eu /* (table) */
#define VEXA_MSG_DROP_THREAD      0x817ff24fu /* (table) */
#define VEXA_MSG_DROP_TABLE       0x817ff208u /* (table) */

struct QVTSHandle;

/* Ends the bulk insertion of a table and frees its statement. */
void qved_BulkOpsTerm(VEXAC_TABLE_INT *t);
/* Drops a table named by QVChar text on the instance's connection (kind 1
 * stored packages, 2 stored threads, 3 stored programs, 4 any table): 0, or
 * 0x80fff802 after a report (none when quiet). */
QVStatus qved_dropTableText(VEXA_INT *v, uint32_t kind, const QVChar *name, int64_t len, int32_t quiet);
/* Drops any table named by QVChar text on the instance's connection,
 * saying nothing: 1 when it went, 0 when the database would not drop it. */
int32_t qved_tryDropTableText(VEXA_INT *v, const QVChar *name, int64_t len);
/* The same on the connection given. */
QVStatus qved_dropTableOn(VEXA_INT *v, struct QVTSHandle *conn, uint32_t kind, const QVChar *name, int64_t len,
                          int32_t quiet);

#ifdef __cplusplus
}
#endif
#endif

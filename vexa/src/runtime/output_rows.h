/*
 * output_rows.h - the run-time side of output tables: OUTPUT writes one
 * row of the program's variables into the table's current row block
 * through the table's move entries; full blocks go to the table store
 * (inserted in bulk) or to the caller's receiver of row blocks; the
 * binding entries tell the row writer where each variable lives.
 *
 * A bulk insert that fails is reported, and the table is dropped: an
 * output table is left complete or absent, never half written.
 */
#ifndef VEXA_RUNTIME_OUTPUT_ROWS_H
#define VEXA_RUNTIME_OUTPUT_ROWS_H

#include "core/output_moves.h"
#include "core/vexac_exec.h"
#include "core/table_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_BULK_NO_STMT     0x817ff20fu
#define VEXA_MSG_BULK_ROW_COUNT   0x817ff20cu
#define VEXA_MSG_BULK_ROW_ADDRESS 0x817ff20eu
#define VEXA_MSG_BULK_ADD         0x817ff21au /* (table) */
#define VEXA_MSG_BULK_ROW         0x817ff21bu /* (row, table) */
#define VEXA_MSG_DECIMAL_TEXT     0x817ff246u /* (type, variable, table) */
#define VEXA_MSG_NO_RECEIVER      0x817ff20du /* (table) */

typedef int32_t (*VexaRowWriter)(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb, char *row);

/* The row writers, and the one a move list needs. */
int32_t qved_InterpVarmove(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb, char *row);
int32_t qved_InterpVarmove_Base(VEXAC_TABLE_INT *t, VEXAC_EXEC *gcb, char *row);
VexaRowWriter qved_chooseRowWriter(const VexaMove *moves, int32_t n);

/* Runtime entries of generated code. */
void qved_output(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t);
/* `_output_gant`: the table becomes the block's current output table when
 * it has none (rows of the host's event stream are written there). */
void qved_output_gant(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t);
void qved_allocTableBuf(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t);
void qved_flushBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t);
void qved_flushTableBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t);
/* `_obindout`: binds the object variable of that name in the scope (an
 * object is never an output column, so only its addresses are taken). */
void qved_obindout(VEXAC_EXEC *gcb, VEXA_INT *vexa, struct htbl *scope, const QVChar *name, int32_t len, void *data,
                   void *ind, int32_t dataOffset, int32_t indOffset);
void qved_NBbindout(VEXAC_EXEC *gcb, VEXA_INT *vexa, Sym *var, void *data, void *ind, int32_t dataOffset,
                    int32_t indOffset);
/* The binding without thread slots: the moves of every output table that
 * read the variable. */
void qved_bindout(VEXAC_EXEC *gcb, VEXA_INT *vexa, Sym *var, void *data, void *ind, int32_t dataOffset,
                  int32_t indOffset);
void qved_releaseBindout(VEXA_INT *vexa, VEXAC_EXEC *gcb);

/* The table store: inserts slot 0's block of rows (when it has any). */
QVStatus qved_TableStoreBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t);
QVStatus qved_BulkStoreBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t);
/* Gives back the row blocks the table's slots still hold. */
void qved_releaseTableBlocks(VEXAC_TABLE_INT *t);
/* One block of rows inserted in bulk on the table's statement (the
 * exported qved_BulkStoreBuffer is the same operation). */
QVStatus BulkStoreBuffer(VEXAC_EXEC *gcb, VEXAC_TABLE_INT *t);

#ifdef __cplusplus
}
#endif
#endif

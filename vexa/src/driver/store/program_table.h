/*
 * program_table.h - the table writer of stored programs.
 */
#ifndef VEXA_DRIVER_PROGRAM_TABLE_H
#define VEXA_DRIVER_PROGRAM_TABLE_H

#include "core/comp.h"
#include "core/table_records.h"

#ifdef __cplusplus
extern "C" {
#endif

struct QVTSHandle;

/* 0 stored (or kept in the repository), 1 failed, 2 the repository
 * refused the text; failures are reported. */
QVStatus CreateProgramTable(comp *c);
/* 2 thread, 1 package, 3 data program, 0 none. */
uint32_t TableType(comp *c);
int TableConnection(comp *c, VexaTableInfo *info);
int DropTable(comp *c, VexaTableInfo *info, struct QVTSHandle *stmt, uint32_t kind);

#ifdef __cplusplus
}
#endif
#endif

/*
 * stored_rows.h - the row buffer of a stored-program table, shared by the
 * table writer and the table reader.
 */
#ifndef VEXA_DRIVER_STORED_ROWS_H
#define VEXA_DRIVER_STORED_ROWS_H

#include <cstddef>

#include "driver/store/stored_format.h"

struct StoredRow {
    int64_t idLen;        /* 8 */
    double id;            /* row number */
    int64_t sumLen;       /* 8 */
    double sum;           /* VEXAMakeCheckSum of the cell */
    int64_t cellLen;      /* bytes of the cell */
    QVChar cell[VEXA_SP_CELL];
};
static_assert(sizeof(StoredRow) == VEXA_SP_ROW && offsetof(StoredRow, cell) == VEXA_SP_CELL_OFFSET &&
                  offsetof(StoredRow, sum) == 24 && offsetof(StoredRow, cellLen) == 32,
              "the row layout the table services bind");

/* The text column of a kind (1 package, 2 thread, 3 data program). */
inline const char *qved_storedColumn(uint32_t kind)
{
    return kind == 1 ? "ORV_TEXTPACKAGE_" : kind == 2 ? "ORV_TEXTTHREAD_" : "ORV_TEXTPROGRAM_";
}

#endif

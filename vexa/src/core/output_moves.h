/*
 * output_moves.h - how a program's variables become rows of an output
 * table: the move entries the compile lays out for each column (where the
 * value and its indicator sit in the row and how they get there), the
 * per-thread slot of the row block being filled, and the table flags the
 * output-table services and the row writer share.
 */
#ifndef VEXA_CORE_OUTPUT_MOVES_H
#define VEXA_CORE_OUTPUT_MOVES_H

#include "core/base.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Output-table flags (VEXAC_TABLE_INT.flags) */
#define VEXA_OUTF_DATASOURCE 0x01u /* a table of a data source: full blocks go to the table store */
#define VEXA_OUTF_BULK       0x02u /* blocks are inserted in bulk */
#define VEXA_OUTF_VIRTUAL    0x04u /* rows of a thread or of the caller */
#define VEXA_OUTF_ATTR20026  0x10u /* statement attribute 20026 is on and goes off at the end */
#define VEXA_OUTF_BOUNDROW   0x20u /* the row layout is the data source's own */

/* Move kinds */
enum {
    VEXA_MOVE_V1 = 0, VEXA_MOVE_V2 = 1, VEXA_MOVE_V4 = 2, VEXA_MOVE_V8 = 3,
    VEXA_MOVE_DOUBLE_MISS = 4,  /* an 8-byte value that carries its own null state */
    VEXA_MOVE_BYTES = 5,        /* a scalar value of another length */
    VEXA_MOVE_DECIMAL = 6,      /* a Dec or Num value, written as text */
    VEXA_MOVE_STRATEGY = 7,     /* a YALDChar or YALDBinary value */
    VEXA_MOVE_CHAR = 8,         /* CHAR or BINARY */
    VEXA_MOVE_NCHAR = 9,
    VEXA_MOVE_VARCHAR = 10,     /* VARCHAR or VARBINARY */
    VEXA_MOVE_NVARCHAR = 11,
    VEXA_MOVE_NATIVE = 512,     /* 512-517: kinds 0-5 from the natively bound row */
    VEXA_MOVE_IND1 = 256,       /* a 1-byte indicator of a non-character column */
    VEXA_MOVE_LEN8 = 257,       /* the 8-byte length of a character or binary column */
    VEXA_MOVE_NLEN8 = 258,      /* the 8-byte length of an NCHAR column, in bytes */
    VEXA_MOVE_LENN = 259,
    VEXA_MOVE_NLENN = 260,
    VEXA_MOVE_DECIND8 = 261,    /* the 8-byte indicator of a Dec or Num column */
    VEXA_MOVE_DECINDN = 262,
    VEXA_MOVE_NATIVE_IND1 = 768,
    VEXA_MOVE_NATIVE_INDN = 770
};

/* One move: an item of the row and the variable at its other end.  The
 * run-time binding of the variable (_nbbindout) fills the two addresses of
 * the variable's value and its null information for the run. */
typedef struct VexaMove {
    void *link[2];
    int64_t offset;             /* of the item in the row */
    int64_t length;             /* bytes of the item */
    uint32_t kind;
    Sym *sym;
    int64_t pair;               /* a decimal value: the offset of its indicator item */
    void *data;                 /* value (strings: the descriptor's buffer pointer) */
    void *ind;                  /* indicator byte, or the descriptor's length word */
    int64_t rowData;            /* a variable read in place (kinds 512-517, 768): its value's */
    int64_t rowInd;             /* and its indicator's offsets in the row it lives in */
} VexaMove;

/* The row block a thread is filling. */
typedef struct VexaOutSlot {
    void *block;                /* QVESQLBBlock */
    uint32_t capacity;          /* rows a block holds */
} VexaOutSlot;

#ifdef __cplusplus
}
#endif
#endif

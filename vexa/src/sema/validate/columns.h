/*
 * columns.h - the column sets of the output tables: per table, the output
 * variables its KEEP= and DROP= options let through, in serial order.
 */
#ifndef VEXA_SEMA_VALIDATE_COLUMNS_H
#define VEXA_SEMA_VALIDATE_COLUMNS_H

#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One column of a set: the tree's two link words, the serial (the key)
 * and the variable. */
typedef struct VexaColumnNode {
    void *next, *prev;
    uint32_t serial;
    Sym *sym;
} VexaColumnNode;

/* Builds the column set of every output table from the output variables
 * (in the order given), then takes out of the extern output table the
 * variables the rows-to-caller table drops.  0, or 1 after a report. */
int qved_buildColumnSets(comp *c, Sym *const *outputs, uint32_t count);

#ifdef __cplusplus
}
#endif
#endif

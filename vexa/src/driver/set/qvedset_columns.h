/*
 * qvedset_columns.h - the result columns each SET and MERGE statement
 * reads: after the whole program is checked, those it can never observe
 * are left out of the readers' queries.
 */
#ifndef VEXA_DRIVER_SET_QVEDSET_COLUMNS_H
#define VEXA_DRIVER_SET_QVEDSET_COLUMNS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or 2 after a report when a reader cannot prepare its queries again. */
QVStatus qvedsetChooseColumns(comp *c);

#ifdef __cplusplus
}
#endif
#endif

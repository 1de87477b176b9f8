/*
 * table_text.h - a table's name and data-source options as text, for the
 * requests the instance keeps (a drop, a matrix-factory store).
 */
#ifndef VEXA_FRONTEND_TABLE_TEXT_H
#define VEXA_FRONTEND_TABLE_TEXT_H

#include "core/comp.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

/* catalog.schema.table, each part only when present; non-zero on failure. */
int qved_writeTableName(QVString *text, const struct VexaTableInfo *table);
/* The table's data-source options; non-zero on failure. */
int qved_writeTableOpts(QVString *text, comp *c, const struct VexaTableInfo *table);

#ifdef __cplusplus
}
#endif
#endif

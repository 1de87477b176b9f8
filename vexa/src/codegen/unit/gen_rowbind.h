/*
 * gen_rowbind.h - the rows of SET and MERGE statements in the unit: their
 * layout, the column-scatter functions, the statement calls and the
 * runtime entries those calls use.
 */
#ifndef VEXA_CODEGEN_UNIT_GEN_ROWBIND_H
#define VEXA_CODEGEN_UNIT_GEN_ROWBIND_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rounds *offset up to the alignment of the SQL type's C type and raises
 * *maxAlign to it; 0 (reported) for a type without one. */
int qved_alignReclen(comp *c, int32_t sqltype, uint64_t *offset, uint32_t *maxAlign);
/* Places the columns of every statement in its row. */
void qved_layoutSetRows(comp *c);
/* The column-scatter function of every statement. */
void qved_genColScatters(comp *c);
/* The declarations of _nbinitset, _nbgetrow, _nbgetrowslim, _nbdestset. */
void qvedset_defineExterns(comp *c);
/* A Call statement: _create, _getrow or _destroy of a SET or MERGE. */
void qved_genSetCall(comp *c, Stmt *s);

#ifdef __cplusplus
}
#endif
#endif

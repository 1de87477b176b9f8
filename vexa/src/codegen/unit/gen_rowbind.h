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
/* The three ways a statement's row reaches its variables, tried in this
 * order by qved_layoutSetRows: the data source's own row overlaid in place
 * (native binding), the generator's row overlaid in place (block read: a
 * program with one SET or MERGE; its numbers, dates and times live in the
 * row), and a row whose every column is copied out (block bind
 * information).  Each leaves comp flag NATIVEBIND set when its way applies
 * (the last never sets it). */
void GenNativeBindPDV(comp *c);
void GenBlockReadPDV(comp *c);
void CreateBlockBindInfo(comp *c);
/* Places the columns of every statement in its row. */
void qved_layoutSetRows(comp *c);
/* The prologue's initial null indicators of the variables read in place. */
void qved_genBoundInit(comp *c);
/* The column-scatter function of one statement; 0. */
int32_t GenColScatter(comp *c, struct QVEDSET *set);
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

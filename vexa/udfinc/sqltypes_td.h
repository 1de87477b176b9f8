/*
 * sqltypes_td.h - Teradata's function interface as generated functions use
 * it: the table-function phases and the per-call context of a table
 * function.  Teradata's compile of a function source supplies this header.
 */
#ifndef SQLTYPES_TD_H
#define SQLTYPES_TD_H

typedef enum { TBL_PRE_INIT, TBL_INIT, TBL_BUILD, TBL_FINI, TBL_END, TBL_ABORT } FNC_Phase;
typedef enum { TBL_MODE_CONST, TBL_MODE_VARY } FNC_Mode;

FNC_Mode FNC_GetPhase(FNC_Phase *phase);
void *FNC_TblAllocCtx(int size);
void *FNC_TblGetCtx(void);

#endif

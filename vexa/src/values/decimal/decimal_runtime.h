/*
 * decimal_runtime.h - DECIMAL and NUMERIC values at run time and for the
 * compiler: the instance's decimal support record over the host decimal
 * extension qvdecnm, one decimal context per execution block, and the
 * entries generated code calls for decimal conversions, arithmetic,
 * comparison, logic, sum statements and the decimal built-ins.
 *
 * Every entry that works in a context takes the instance and the execution
 * block first and uses the block's context, or the default context when the
 * block is null (the compiler's own calls).  Entries report through
 * qvedOutputErr and never unwind: a failed operation gives a null result.
 * p and s are a declared precision and scale; p 0 means none.
 */
#ifndef VEXA_VALUES_DECIMAL_RUNTIME_H
#define VEXA_VALUES_DECIMAL_RUNTIME_H

#include <qvkernel/runtime/qvdecnm.h>

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_INT_DECIMAL 0x200u /* instance flag: the program uses decimals */

/* Status masks tested after an operation. */
#define VEXA_DEC_ERRORS       0x22DFu /* error conditions */
#define VEXA_DEC_OVER_UNDER   0x2200u /* overflow or underflow */
#define VEXA_DEC_DIVIDE_ZERO  0x0002u

/* Messages. */
#define VEXA_MSG_DEC_LOAD        0x817ff2b8u /* (length, text) */
#define VEXA_MSG_DEC_DIVZERO     0x817ff23bu
#define VEXA_MSG_DEC_PRECISION   0x817ff23cu /* (p, s) */
#define VEXA_MSG_DEC_OVERFLOW    0x817ff23du
#define VEXA_MSG_DEC_TEXT_OVER_P 0x817ff23eu /* (p, scale) */
#define VEXA_MSG_DEC_TEXT_OVER   0x817ff23fu
#define VEXA_MSG_DEC_TEXT_FAIL_P 0x817ff240u /* (p, scale) */
#define VEXA_MSG_DEC_TEXT_FAIL   0x817ff241u
#define VEXA_MSG_DEC_TO_DOUBLE   0x817ff244u
#define VEXA_MSG_DEC_TO_INT      0x817ff245u

/* The instance's decimal support record, from the instance pool. */
typedef struct DecimalExt {
    QVDecnm *extension;                  /* null until loaded */
    const QVDecContextOps *contextOps;
    const QVDecNumberOps *numberOps;     /* its first word is the handle */
    QVDecContext defaultContext;         /* for calls without an execution block */
    decSext one;                         /* the constant 1 */
    int32_t blank;                       /* blank of decimal CHAR text (encoding 62) */
} DecimalExt;

/* ---- loading and contexts ---------------------------------------------------- */
QVStatus qved_EnableDecimal(VEXA_INT *inst);
QVStatus qved_LoadDecimalExt(VEXA_INT *inst);
QVStatus qved_InitDecContext(VEXA_INT *inst, QVDecContext *context);
QVStatus qved_DestroyDecimalExt(VEXA_INT *inst);
int32_t qved_decsextdigits(VEXA_INT *inst, const decSext *value);

/* ---- tests and comparisons ------------------------------------------------------ */
int qved_decsextiszero(VEXA_INT *inst, const decSext *value);
int qved_decsextisnegative(VEXA_INT *inst, const decSext *value);
int qved_decsextispositive(VEXA_INT *inst, const decSext *value);
int qved_decsextcomparedecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, const decSext *b);
int qved_icomparedecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, int64_t i, const decSext *d);
int qved_decsextcomparei(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *d, int64_t i);
int qved_decsextcmp(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind, const decSext *b,
                    int bind, int8_t *rind);
QVTSINTEGER qved_decsextor(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                           const decSext *b, int bind, int8_t *rind);
QVTSINTEGER qved_decsextand(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                            const decSext *b, int bind, int8_t *rind);

/* ---- arithmetic ------------------------------------------------------------------ */
decSext *qved_decsextmov(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind, decSext *r,
                         int8_t *rind);
decSext *qved_decsextminus(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind, decSext *r,
                           int8_t *rind);
decSext *qved_decsextadd(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind);
decSext *qved_decsextsub(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind);
decSext *qved_decsextmult(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                          const decSext *b, int bind, decSext *r, int8_t *rind);
decSext *qved_decsextdiv(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind);
decSext *qved_decsextmax(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind);
decSext *qved_decsextmin(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                         const decSext *b, int bind, decSext *r, int8_t *rind);
decSext *qved_decsextsumadd(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                            const decSext *b, int bind, decSext *r, int8_t *rind);
decSext *qved_decsextsumsub(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind,
                            const decSext *b, int bind, decSext *r, int8_t *rind);
decSext *qved_decsextassign(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *src, int sind,
                            QVTSSMALLINT p, QVTSSMALLINT s, decSext *target, int8_t *tind);
decSext *qved_decsextplusplus(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
                              decSext *value, int8_t *ind);
decSext *qved_decsextplusequaldecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p,
                                      QVTSSMALLINT s, decSext *var, int8_t *ind,
                                      const decSext *addend);
decSext *qved_decsextplusequalf(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
                                decSext *var, int8_t *ind, double addend);
int64_t qved_iplusequaldecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, int64_t i, int8_t *ind,
                               const decSext *addend);

/* ---- conversions to and from binary numbers ------------------------------------------ */
double qved_decsexttodouble(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *value);
int64_t qved_decsexttoi(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *value, int ind,
                        int8_t *rind);
double qved_decsexttof(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *value, int ind,
                       int8_t *rind);
decSext *qved_itodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, int64_t i, int ind, decSext *r,
                         int8_t *rind);
decSext *qved_ftodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, double d, int ind, decSext *r,
                         int8_t *rind);
decSext *qved_nulltodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind);

/* ---- text ------------------------------------------------------------------------------- */
decSext *qved_chartodecsextround(VEXA_INT *inst, VEXAC_EXEC *gcb, const char *text, QVTSLEN len,
                                 QVTSSMALLINT p, QVTSSMALLINT s, decSext *r, int8_t *rind);
decSext *qved_chartodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, const char *text, QVTSLEN len,
                            decSext *r, int8_t *rind);
decSext *qved_qvchartodecsextround(VEXA_INT *inst, VEXAC_EXEC *gcb, const QVChar *text,
                                   QVTSLEN len, QVTSSMALLINT p, QVTSSMALLINT s, decSext *r,
                                   int8_t *rind);
decSext *qved_qvchartodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, const QVChar *text, QVTSLEN len,
                              decSext *r, int8_t *rind);
decSext *qved_strtodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, VEXAC_STRING *source, decSext *r,
                           int8_t *rind);
/* CHAR strings go through the execution block's scratch NCHAR string. */
decSext *qved_cstrtodecsext(VEXA_INT *inst, VEXAC_EXEC *gcb, VEXAC_CHARSTRING *source, decSext *r,
                            int8_t *rind);
VEXAC_CHARSTRING *qved_decsexttocstr(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p,
                                     QVTSSMALLINT s, const decSext *value, int ind,
                                     VEXAC_CHARSTRING *target);
/* Number of bytes (QVChars) written; 0 when null or failed. */
QVTSLEN qved_decsexttocharround(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
                                const decSext *value, int ind, char *buf, QVTSLEN cap,
                                int32_t option);
QVTSLEN qved_decsexttoqvcharround(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p,
                                  QVTSSMALLINT s, const decSext *value, int ind, QVChar *buf,
                                  QVTSLEN cap, int32_t option);
VEXAC_STRING *qved_decsexttostr(VEXA_INT *inst, VEXAC_EXEC *gcb, QVTSSMALLINT p, QVTSSMALLINT s,
                                const decSext *value, int ind, VEXAC_STRING *target);
/* Table input and output. */
VEXA_EXPORT decSext *qvedAdjustDecimalIn(VEXA_INT *inst, VEXAC_EXEC *gcb, const char *text,
                                         QVTSLEN len, QVTSLEN buflen, QVTSSMALLINT p,
                                         QVTSSMALLINT s, decSext *r, int8_t *rind);
VEXA_EXPORT void qvedAdjustDecimalOut(VEXA_INT *inst, VEXAC_EXEC *gcb, char *buf, QVTSLEN *lenOut,
                                      QVTSLEN cap, QVTSSMALLINT p, QVTSSMALLINT s,
                                      const decSext *value, int ind, int32_t option);

/* ---- built-ins ------------------------------------------------------------------------- */
decSext *qved_absdec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, const decSext *a,
                     int aind);
decSext *qved_ceildec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, const decSext *a,
                      int aind);
decSext *qved_floordec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind,
                       const decSext *a, int aind);
double qved_signdec(VEXA_INT *inst, VEXAC_EXEC *gcb, const decSext *a, int aind);
/* After b's indicator come count further (const decSext *, int) pairs. */
decSext *qved_maxdec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, int count,
                     const decSext *a, int aind, const decSext *b, int bind, ...);
decSext *qved_mindec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, int count,
                     const decSext *a, int aind, const decSext *b, int bind, ...);
decSext *qved_sumdec(VEXA_INT *inst, VEXAC_EXEC *gcb, decSext *r, int8_t *rind, int count,
                     const decSext *a, int aind, const decSext *b, int bind, ...);
/* After x's indicator come count (const decSext *, int) pairs. */
int qved_indec(VEXA_INT *inst, VEXAC_EXEC *gcb, int count, const decSext *x, int xind, ...);

#ifdef __cplusplus
}
#endif
#endif

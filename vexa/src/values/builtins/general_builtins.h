/*
 * general_builtins.h - the general built-in functions: the missing and null
 * tests, nmiss, max, min, sum and abs over Double and BigInt, in over
 * Double, BigInt, NCHAR and CHAR, power, the SQL statement built-ins, squote
 * and dquote, the variable-information built-ins and like.
 *
 * A null or missing Double argument arrives as a missing value (a NaN); a
 * missing result is always the ordinary missing double.  A BigInt argument
 * is an int64 followed by its indicator (present when above 0); a BigInt
 * result is returned by value with its indicator (8, or -1 for null)
 * written through the int8_t* passed first.  The count of a variadic entry
 * is the number of arguments beyond the fixed ones.  Truth results are 0
 * and 1.  Nothing here unwinds: bad input gives a missing value, a null
 * indicator or 0.
 *
 * Plain C: generated code calls these entries.
 */
#ifndef VEXA_VALUES_GENERAL_BUILTINS_H
#define VEXA_VALUES_GENERAL_BUILTINS_H

#include "core/vexac_exec.h"
#include "host/run/varinfo.h"
#include "values/strings/string_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of the SQL statement built-ins (with the statement's diagnostics). */
#define VEXA_MSG_SQL_ATTR_FAILED    0x817ff205u
#define VEXA_MSG_SQL_PREPARE_FAILED 0x817ff362u /* (text length, text) */
#define VEXA_MSG_SQL_EXECUTE_FAILED 0x817ff363u /* (text length, text) */

/* ---- missing and null tests ----------------------------------------------------- */

/* Null, or (outside ANSI mode) all blanks, the empty string included. */
int qved_missc(VEXAC_STRING *s);
int qved_misscc(VEXAC_CHARSTRING *s);
/* Any negative indicator (null or a missing value). */
int qved_ismissing(int indicator);
/* The null indicator only; missing values are not null. */
int qved_isnull(int indicator);
/* A null reference, or one whose object holds a null first word. */
int qved_isnullobj(void *ref);

/* ---- counts, extremes, sums and absolute values ----------------------------------------- */

int qved_nmiss(int count, double first, ...);
double qved_maxf(int count, double a, double b, ...);
double qved_minf(int count, double a, double b, ...);
double qved_sumf(int count, double a, double b, ...);
/* Further arguments are (int64, int indicator) pairs. */
int64_t qved_maxbi(int8_t *rind, int count, int64_t a, int aind, int64_t b, int bind, ...);
int64_t qved_minbi(int8_t *rind, int count, int64_t a, int aind, int64_t b, int bind, ...);
int64_t qved_sumbi(int8_t *rind, int count, int64_t a, int aind, int64_t b, int bind, ...);
double qved_fabs(double x);
int64_t qved_absbi(int8_t *rind, int64_t x, int ind);
/* Largest and smallest of ints, without missing handling. */
int qved_maxi(int count, int a, int b, ...);
int qved_mini(int count, int a, int b, ...);

/* ---- membership --------------------------------------------------------------------- */

int qved_inf(int count, double x, ...);
int qved_inbi(int count, int64_t x, int xind, ...);
int qved_inc(int count, VEXAC_STRING *x, ...);
int qved_incc(int count, VEXAC_CHARSTRING *x, ...);

/* ---- power ---------------------------------------------------------------------------- */

double qved_pow(double x, double y);

/* ---- SQL statements ------------------------------------------------------------------- */

/* Prepares and executes the text on the program's connection: 0 on
 * success (with information included), -1 otherwise. */
int qved_sqlsub(VEXAC_EXEC *gcb, VEXAC_STRING *statement);
int qved_csqlsub(VEXAC_EXEC *gcb, VEXAC_CHARSTRING *statement);
/* The SQLSTATE and the row count of the last statement run. */
VEXAC_STRING *qved_sqlstate(VEXAC_EXEC *gcb, VEXAC_STRING *target);
int qved_sqlrows(VEXAC_EXEC *gcb);

/* ---- quoting and patterns ----------------------------------------------------------------- */

/* The source between two quote characters; embedded quotes stay single. */
VEXAC_STRING *qved_quote(VEXAC_STRING *target, VEXAC_STRING *source);
VEXAC_STRING *qved_dquote(VEXAC_STRING *target, VEXAC_STRING *source);
/* 1 when the text matches the pattern of the NLS object ('%' any run, '_'
 * any one character), with an optional escape character. */
int qved_like(VEXAC_STRING *text, VEXAC_STRING *pattern);
int qved_likesc(VEXAC_STRING *text, VEXAC_STRING *pattern, VEXAC_STRING *escape);

/* ---- variable information ------------------------------------------------------------------ */

VEXAC_STRING *qved_vname(VEXAC_STRING *target, VEXA_VARINFO *v);
VEXAC_STRING *qved_vtype(VEXAC_STRING *target, VEXA_VARINFO *v);
VEXAC_STRING *qved_vformat(VEXAC_STRING *target, VEXA_VARINFO *v);
VEXAC_STRING *qved_vinformat(VEXAC_STRING *target, VEXA_VARINFO *v);
VEXAC_STRING *qved_vlabel(VEXAC_STRING *target, VEXA_VARINFO *v);
int64_t qved_vlength(int8_t *rind, VEXA_VARINFO *v);
int qved_vinarray(VEXA_VARINFO *v);

#ifdef __cplusplus
}
#endif
#endif

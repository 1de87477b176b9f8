/*
 * udf.h - database user-defined functions from a published method: the C
 * wrappers written into a C-source unit (DB2, Teradata, Greenplum's GPPC,
 * the plain C form Netezza's C++ class calls, NEO's score-parameter
 * table), the SQL text files that register them, and Netezza's C++ file.
 *
 * The published method is the first of comp's methods marked as a TUDF
 * method; its UDF parameter list (the method record's `spare`) holds one
 * node per #scoreparm directive.  Every kept output becomes one function
 * taking every input.  Each file writer returns 0, or 2 when a file cannot
 * be made or written.
 */
#ifndef VEXA_INDB_UDF_H
#define VEXA_INDB_UDF_H

#include "core/base.h"
#include "core/comp.h"
#include "codegen/indb_calls.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of the wrapper writer. */
#define VEXA_MSG_UDF_NAME_LONG   0x817ff2abu /* (prefix, name, target, limit) */
#define VEXA_MSG_UDF_STUB_LONG   0x817ff2acu /* (limit) */
#define VEXA_MSG_UDF_NO_PARMS    0x817ff384u /* (method name) */
#define VEXA_MSG_UDF_PARM_TYPE   0x817ff27bu /* (method name) */
#define VEXA_MSG_UDF_SETUP       0x817ff2b8u /* (length, where) */

/* qved_genUDFs, qved_genUDFWrappers and qved_genUDFPrefix, which the code
 * generator calls, are declared in codegen/indb_calls.h. */
/* The published method, or none. */
MethodRec *qved_udfPublished(comp *c);

/* The text writers of one wrapper (n: the entries of the parameter list). */
void GenUDFDecl(comp *c, MethodRec *m, int32_t n);
void GenUDFBody(comp *c, MethodRec *m, int32_t n);
void GenUDFParmdata(comp *c, MethodRec *m, int32_t n, uint64_t kind);
void GenUDFStringInit(comp *c, Sym *parm, uint64_t kind);
void GenUDFParmdataResult(comp *c, Sym *out);

/* The SQL text files. */
QVStatus GenCreateFunctionTxt(comp *c, MethodRec *m);
QVStatus GenDropFunctionTxt(comp *c, MethodRec *m);
QVStatus GenAlterFunctionTxt(comp *c, MethodRec *m);
QVStatus GenGenericTxt(comp *c, MethodRec *m);
/* Netezza's C++ file: one class per kept output. */
QVStatus GenCppWrappers(comp *c, MethodRec *m);

/* The first node of the list whose parameter has the position and any bit
 * of the mask (INPARM, OUTPARM), or none. */
SList *ScoreParm(SList *list, uint32_t position, uint64_t mask);

#ifdef __cplusplus
}
#endif
#endif

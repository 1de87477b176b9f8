/*
 * methods.h - method headers: scopes, names with overloads, parameters,
 * indicator parameters, return-value variables, and the get and set
 * methods generated for a package's variables.
 */
#ifndef VEXA_FRONTEND_METHODS_H
#define VEXA_FRONTEND_METHODS_H

#include "core/arrayrec.h"
#include "core/comp.h"
#include "core/typerec.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_PARM_TWICE        0x817ff251u /* (parameter) */
#define VEXA_MSG_PARM_WIDENED_INT  0x817ff195u /* (parameter) warning */
#define VEXA_MSG_PARM_WIDENED_DBL  0x817ff196u /* (parameter) warning */
#define VEXA_MSG_PARM_IDENTITY     0x817ff19au /* (parameter) warning */
#define VEXA_MSG_INOUT_LENGTH      0x817ff19eu /* (method, parameter, length) warning */
#define VEXA_MSG_METHOD_DUPLICATE  0x817ff253u /* (method) */
#define VEXA_MSG_RESERVED_RETURNS  0x817ff2b6u /* (method) */
#define VEXA_MSG_CTOR_RETURNS      0x817ff333u /* (method) */
#define VEXA_MSG_DELETE_RETURNS    0x817ff335u
#define VEXA_MSG_RETVAL_EXISTS     0x817ff239u /* (variable) */

/* A scope of the program pool inside the current one, made current. */
htbl *PushScope(comp *c, htbl **out);
/* Makes the current scope's outer scope current again. */
void PopScope(comp *c);
void FlagSpecialMeth(comp *c, Stmt *method, const QVChar *name, int64_t len, TypeRec *ret);
void MethodName(comp *c, Stmt *method, const QVChar *name, int64_t len, SList *parms,
                const TypeRec *ret);
void SetupMethReturn(comp *c, Stmt *method, const TypeRec *ret);
Sym *qved_methres(comp *c, MethodRec *m, const TypeRec *ret);
/* passing: BYREF for in_out, else 0. */
Sym *createParm(comp *c, uint64_t passing, uint32_t arrayFlags, TypeRec *t, const QVChar *name,
                ArrayRec *array);
/* 1-based position of the first scalar in_out parameter, 0 if none. */
uint32_t firstByRefParm(const Stmt *method);
/* The get and set methods of the global variables, linked through the
 * statements' prev and next fields; null when none. */
Stmt *qved_genAttributeMethods(comp *c);
int qved_packageObj(const Sym *sym);
SList *AllocSlist(comp *c);

#ifdef __cplusplus
}
#endif
#endif

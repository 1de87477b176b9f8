/*
 * declarations.h - type records as written, DECLARE of scalars and arrays,
 * and the FIRST. and LAST. flag variables of a BY variable.
 */
#ifndef VEXA_FRONTEND_DECLARATIONS_H
#define VEXA_FRONTEND_DECLARATIONS_H

#include "core/comp.h"
#include "core/typerec.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_NOT_IN_CSOURCE   0x817ff238u /* (feature text, NUL-terminated) */
#define VEXA_MSG_REDECLARED_TYPE  0x817ff255u /* (symbol) */
#define VEXA_MSG_ARRAY_AGAIN      0x817ff338u /* (symbol) */
#define VEXA_MSG_SCALAR_IS_ARRAY  0x817ff33au /* (symbol) */
#define VEXA_MSG_KIND_MISMATCH    0x817ff339u /* (symbol) */
#define VEXA_MSG_IDENTITY_ARRAY   0x817ff19bu /* (symbol) */
#define VEXA_MSG_IDENTITY_SCOPE   0x817ff2a5u /* (symbol) */
#define VEXA_MSG_ARRAY_REJECTED   0x817ff242u /* (symbol) */
#define VEXA_MSG_TIME_PRECISION   0x817ff0cfu /* (line, type, written, type, used) warning */
#define VEXA_MSG_ZERO_LENGTH      0x817ff38bu /* (type text) */
#define VEXA_MSG_FIRSTLAST_EXISTS 0x817ff343u /* (name) */

/* A type record of the compile pool, initialised for the code. */
TypeRec *AllocType(comp *c, int32_t type);
TypeRec *AllocTypeInvalid(comp *c);
TypeRec *AllocTypeCharString(comp *c);
TypeRec *AllocTypeString(comp *c);
TypeRec *AllocTypeObj(comp *c);
TypeRec *AllocTypeNone(comp *c);
TypeRec *AllocTypeDate(comp *c);
TypeRec *AllocTypeVarinfo(comp *c);
void FreeType(comp *c, TypeRec *t);

/* Declares the symbols of the list with the type; the list nodes and the
 * type record are consumed.  Always 0. */
int createSimpleDecls(comp *c, TypeRec *t, VarList *names, VarList *varlist, void *having);
/* Declares one symbol seen for the first time (it gets DECLARED first);
 * 0 or the code of the reported rejection. */
QVStatus qved_declareNew(comp *c, Sym *sym, const TypeRec *t, void *having, VarList *varlist);

void CheckTimePrecision(comp *c, TypeRec *t);
void EnforceTypeLength(comp *c, const TypeRec *t);

/* The record of a BY variable declared for FIRST. and LAST. */
typedef struct FirstLastRec {
    uint32_t line;
    Sym *first;
    Sym *last;
} FirstLastRec;

/* The BY variable, with FIRST.name and LAST.name made in the global scope;
 * null when one of those names is declared already. */
Sym *qved_dclFirstLast(comp *c, const QVChar *name, int64_t len, int lastFirst);

#ifdef __cplusplus
}
#endif
#endif

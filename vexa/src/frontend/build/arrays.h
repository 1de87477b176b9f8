/*
 * arrays.h - array descriptors: bounds, strides, DIM references and the
 * element variables of VARARRAY and VARLIST.
 */
#ifndef VEXA_FRONTEND_ARRAYS_H
#define VEXA_FRONTEND_ARRAYS_H

#include "core/arrayrec.h"
#include "core/comp.h"
#include "core/typerec.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_RC_REJECTED           0x803fc003u
#define VEXA_MSG_NO_DESCRIPTOR     0x817ff38cu /* (symbol) */
#define VEXA_MSG_BAD_DIM           0x817ff202u /* (array, referenced array, dimension) */
#define VEXA_MSG_LOW_ABOVE_HIGH    0x817ff203u /* (array, low, high) */
#define VEXA_MSG_NO_ELEMENTS       0x817ff204u /* (symbol) */
#define VEXA_MSG_ELEMENT_FAILED    0x817ff2e6u /* (element, array) */
#define VEXA_MSG_VARLIST_TYPE      0x817ff0d1u /* (line, type, array, array's type) warning */
#define VEXA_MSG_NOT_IN_VARLIST    0x817ff2ecu /* (symbol) */
#define VEXA_MSG_TOO_MANY_ELEMENTS 0x817ff3d6u /* (array, element count, limit) */

/* The most elements an array without a variable list may name: each one
 * becomes a variable of its own. */
#define VEXA_NAMED_ELEMENTS_MAX 65536

ArrayRec *AllocArr(comp *c);
ArrayBound *AllocArrbound(comp *c);
/* One bound 1..n; for n below 1 a bound 1..0 with NOBNDS. */
ArrayRec *AllocArray(comp *c, int32_t n);

/* Counts the elements, resolves DIM bounds and sets the strides; 0 or
 * 0x803fc003 after a reported error. */
QVStatus qved_ArrBoundCheck(comp *c, Sym *array, int makeIndexTemps);
/* The product of the extents from this bound on; each bound gets the
 * product of those after it as its stride. */
uint32_t ElementSize(ArrayBound *b);
/* Names or declares the elements of an alias array; 0 or 0x803fc003. */
QVStatus qved_ArrVarlistCheck(comp *c, const TypeRec *t, Sym *array, VarList *vars);

#ifdef __cplusplus
}
#endif
#endif

/*
 * arrayrec.h - array descriptors: dimensions with their bounds, and the
 * element variables of an alias array.  From the instance's program pool,
 * because generated code reads them at run time.
 */
#ifndef VEXA_FRONTEND_ARRAYREC_H
#define VEXA_FRONTEND_ARRAYREC_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Sym Sym;
struct VarList;
struct PrefixEntry;

/* Array flags */
#define VEXA_ARRF_ALIAS    0x1u /* the elements are other variables */
#define VEXA_ARRF_NOBNDS   0x2u /* sized by its variable list */
#define VEXA_ARRF_DIMBNDS  0x4u /* a dimension comes from another array */
#define VEXA_ARRF_EXPANDED 0x8u
#define VEXA_ARRF_EXPANDING 0x10u /* being expanded: a DIM bound that leads back to it is open */

typedef struct ArrayBound {
    struct ArrayBound *next;
    int32_t low, high;
    uint32_t stride;      /* elements spanned by one step of this dimension */
    Sym *indexTemp;
    Sym *dimOf;           /* DIM(a[, n]): the array a; high holds n until resolved */
} ArrayBound;

typedef struct ArrayRec {
    uint32_t count;       /* elements over all dimensions */
    uint32_t ndims;
    uint32_t flags;       /* VEXA_ARRF_* */
    ArrayBound *bounds;
    Sym *aux;             /* storage companion of a character or binary array */
    struct VarList *vars; /* elements of an alias array */
    uint32_t elemType;
    struct PrefixEntry *prefixes; /* variable-list prefixes of an alias array */
} ArrayRec;

#ifdef __cplusplus
}
#endif
#endif

/*
 * builtin_table.h - the built-in signature table yaldfsigs: one read-only
 * FuncSig record per variant of a built-in function, in lookup order, ended
 * by a record of all zeros (name length 0).
 *
 * Each record says the variant's yald name, the types it takes and returns,
 * how a call may be matched and typed (the flag bits), the name under which
 * generated C calls it and what runs the call: a runtime function bound to
 * that name through the runtime linkage, nothing (C-source rows), or an
 * inline code generator (VEXA_FSIG_INLINE).  An implementation that is not
 * part of this build reads as null.
 *
 * Plain C: the parser, the semantic analysis and the C code generator read it.
 */
#ifndef VEXA_VALUES_BUILTIN_TABLE_H
#define VEXA_VALUES_BUILTIN_TABLE_H

#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_FSIG_NAME_MAX 22 /* QVChars of a name or C name */
#define VEXA_FSIG_ARGS_MAX 5
#define VEXA_FSIG_ROWS 171    /* records before the terminating one */

/* Flag bits of a row. */
#define VEXA_FSIG_VARIADIC     0x1u      /* extra arguments of the last argument's type; an int count goes first */
#define VEXA_FSIG_LEN200       0x8u      /* a string result has length 200 */
#define VEXA_FSIG_RESULT_LEN   200       /* that length, and a string result's by default */
#define VEXA_FSIG_LENARG1      0x10u     /* a string result takes the first argument's length */
#define VEXA_FSIG_PUTFORMAT    0x20u     /* PUT(value, format): matched by value family and target */
#define VEXA_FSIG_PASSIND      0x40u     /* value arguments are followed by their indicators */
#define VEXA_FSIG_CHARENC      0x80u     /* a CHAR result takes the first argument's encoding */
#define VEXA_FSIG_BINTARGET    0x100u    /* binary-target PUT row, six rows after its text-target row */
#define VEXA_FSIG_BIGINT       0x200u    /* BigInt result by value, its indicator through an int8_t* first */
#define VEXA_FSIG_GCB          0x400u    /* the execution block goes first */
#define VEXA_FSIG_CSOURCE      0x800u    /* only, and exclusively, with the option CSOURCE; no implementation */
#define VEXA_FSIG_DATERESULT   0x1000u   /* a Date, Time or TimeStamp result through a target record */
#define VEXA_FSIG_INLINE       0x2000u   /* the implementation is an inline code generator */
#define VEXA_FSIG_INTERNAL     0x4000u   /* not callable from program text */
#define VEXA_FSIG_NUMFAMILY    0x8000u   /* arguments matched by numeric family */
#define VEXA_FSIG_DECIMAL      0x10000u  /* instance and execution block first; Dec by address */
#define VEXA_FSIG_ROWFAMILY    0x20000u  /* arguments must belong to the row type's family */
#define VEXA_FSIG_HOSTLIB      0x40000u  /* the name also names a host function-library function */
#define VEXA_FSIG_ANYSCALAR    0x80000u  /* any scalar argument; its indicator is passed */
#define VEXA_FSIG_OBJREF       0x100000u /* an object reference tested for null */

/* Argument flags of a language signature. */
#define VEXA_FSIG_ARG_ARRAY    1  /* an array reference */
#define VEXA_FSIG_ARG_KINDBIT  2  /* must match the array descriptor's kind bit unless ANYKIND */
#define VEXA_FSIG_ARG_ANYKIND  4  /* with ARRAY: an array of any kind */
#define VEXA_FSIG_ARG_ARREXPR  8  /* an array expression standing for the whole array */

/* The generic type of an implementation slot: runtime functions are called
 * through their own prototypes, inline generators through the code
 * generator's. */
typedef void (*FuncSigImpl)(void);

/* Argument count, result type, the types of arguments 1 to 5 and their
 * flags; types are VEXA_Type codes (Format, 22, stands for a format). */
typedef struct FuncSigTypes {
    int32_t argc;
    int32_t result;
    int32_t args[VEXA_FSIG_ARGS_MAX];
    int32_t argflags[VEXA_FSIG_ARGS_MAX];
} FuncSigTypes;

typedef struct FuncSig {
    uint32_t flags;
    int64_t namelen;
    QVChar name[VEXA_FSIG_NAME_MAX];   /* lower case, not terminated */
    FuncSigTypes sig;                  /* as written in yald */
    int64_t cnamelen;
    QVChar cname[VEXA_FSIG_NAME_MAX];  /* the generated-code name, not terminated */
    FuncSigImpl impl;                  /* runtime function, inline generator or null */
    FuncSigTypes csig;                 /* as the generated prototype declares it */
} FuncSig;

extern const FuncSig yaldfsigs[VEXA_FSIG_ROWS + 1];

#ifdef __cplusplus
}
#endif
#endif

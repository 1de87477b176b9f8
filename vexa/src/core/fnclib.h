/*
 * fnclib.h - the records of host function-library calls that generated code
 * and the runtime share: the handle of one library function a program uses
 * and the parameter block of one call.
 */
#ifndef VEXA_HOST_FNCLIB_H
#define VEXA_HOST_FNCLIB_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

struct QVFncStr_S;
struct X_STRING;

typedef struct VEXAC_FUNC_H {
    int32_t num;
    QVChar *name;          /* a trailing '#' is not part of the name users see */
    int32_t nlen;
    struct QVFncStr_S *h;
    int32_t errcount;      /* invalid-argument conditions counted instead of reported */
} VEXAC_FUNC_H;

#define FNCARG_INVALID 0x01 /* the called function found this argument invalid */

typedef struct FNCARG {
    char type;
    char flags;
    union {
        long argc;         /* entry 0: the number of arguments */
        double *floc;
        struct X_STRING *tloc;
    } loc;
} FNCARG;

typedef struct FNCPAR {
    void *priv;
    char access;
    void *persist;
    FNCARG par[1];         /* entry 0 holds the count, 1..count the arguments */
} FNCPAR;

#ifdef __cplusplus
}
#endif
#endif

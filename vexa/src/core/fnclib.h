/*
 * fnclib.h - the records of host function-library calls that generated code
 * and the runtime share: the handle of one library function a program uses
 * and the prepared calls of one thread kind.  The library's own records
 * (function record, descriptor, parameter block, X_STRING) are qvefnc's.
 */
#ifndef VEXA_HOST_FNCLIB_H
#define VEXA_HOST_FNCLIB_H

#include "core/base.h"

#include <qvkernel/runtime/qvefnc.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VEXAC_FUNC_H {
    int32_t num;
    QVChar *name;          /* a trailing '#' is not part of the name users see */
    int32_t nlen;
    struct QVFncStr_S *h;
    int32_t errcount;      /* invalid-argument conditions counted instead of reported */
} VEXAC_FUNC_H;

/* The prepared calls of one thread kind: a parameter block per call site
 * and the return text. */
typedef struct VEXAC_QVFNC {
    FNCPAR **fncpar;
    X_STRING *xstr;
} VEXAC_QVFNC;

#ifdef __cplusplus
}
#endif
#endif

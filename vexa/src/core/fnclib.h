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

/* How a host library function describes its parameters. */
#define QVFNC_PARM_NUMERIC   0x1u  /* QVFncParmDesc.flags: a number is accepted */
#define QVFNC_PARM_CHARACTER 0x2u  /* a text is accepted */
#define QVFNC_PARM_NOLITERAL 0x1u  /* QVFncParmDesc.byteFlags: a literal is refused */
#define QVFNC_CHAR_RESULT    0x2ull   /* QVFncDescriptor.flags */
#define QVFNC_LEN_200        0x8ull   /* a text result of 200 characters */
#define QVFNC_LEN_ARG1       0x10ull  /* a text result as long as the first argument */
#define QVFNC_EVEN_COUNT     0x20ull  /* the argument count must be even */
#define QVFNC_ODD_COUNT      0x40ull  /* the argument count must be odd */
#define QVFNC_LEN_1          0x80ull  /* a text result of 1 character */
#define QVFNC_LEN_20         0x100ull /* a text result of 20 characters */

typedef struct QVFncParmDesc {
    uint32_t flags;        /* QVFNC_PARM_NUMERIC, QVFNC_PARM_CHARACTER */
    uint8_t byteFlags;     /* QVFNC_PARM_NOLITERAL */
} QVFncParmDesc;

typedef struct QVFncDescriptor {
    int16_t minArgs, maxArgs;
    uint64_t flags;        /* QVFNC_* */
    uint32_t nparms;       /* the last descriptor repeats for further arguments */
    const QVFncParmDesc *parms;
} QVFncDescriptor;

/* A function of the host library, as the library hands it out. */
typedef struct QVFncStr_S {
    void *func;                       /* the entry the generated call goes through */
    const QVFncDescriptor *descriptor; /* null: the function does not describe its parameters */
    char *ZUNFuncReb;
    long ZUNFuncFnccode;              /* non-zero for a function with a CHAR result */
    void *qvefmtioh;
    void *spare[3];
    char *persistent;
    void *reserved[7];
} QVFncStr_S;

#ifdef __cplusplus
static_assert(sizeof(QVFncStr_S) == 128, "a library function record is 128 bytes");
static_assert(offsetof(QVFncStr_S, descriptor) == 8, "descriptor at 8");
static_assert(offsetof(QVFncStr_S, ZUNFuncFnccode) == 24, "function code at 24");
static_assert(offsetof(QVFncStr_S, persistent) == 64, "persistent at 64");
#endif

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

/* A text argument or result of a library call. */
typedef struct X_STRING {
    unsigned short maxlen;
    unsigned short curlen;
    void *data;
} X_STRING;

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

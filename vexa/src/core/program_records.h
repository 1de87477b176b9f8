/*
 * program_records.h - the records of packages and stored programs that the
 * front end makes and semantic analysis, the code generator, the compile
 * driver and the program runtime read: a compiled package's description,
 * a loaded stored program, the package and package-method records with
 * their flags, DROP and matrix store requests, the method descriptions of
 * a host-extension package, and the information of a thread object.
 */
#ifndef VEXA_CORE_PROGRAM_RECORDS_H
#define VEXA_CORE_PROGRAM_RECORDS_H

#include "core/comp.h"
#include "core/qualified_name.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of stored programs, of loads and of DROP requests */
#define VEXA_PROG_PACKAGE 1u
#define VEXA_PROG_THREAD  2u
#define VEXA_PROG_STORED  3u

/* PackageRec.state */
#define VEXA_PKG_LOADED 0x1u
/* a package of the process's program registry (not a host extension) */
#define VEXA_PKG_REGISTERED 0x2u

/* Parameter description flags of a package method */
#define VEXA_PPARM_ARRAY    0x1u
#define VEXA_PPARM_VARARRAY 0x2u
#define VEXA_PPARM_VARINFO  0x4u
#define VEXA_PPARM_INOUT    0x80000000u

typedef struct VexaParmInfo {
    int32_t sqltype;
    int64_t length;
    int32_t cei;
    int32_t scale;
    QualifiedName *cls;         /* class of a package-typed parameter */
    uint32_t flags;             /* VEXA_PPARM_* */
    uint32_t arraySize;
} VexaParmInfo;

typedef struct VexaMethodInfo {
    const QVChar *name;
    const QVChar *retName;      /* the return-value variable */
    int32_t retSqlType;
    int32_t retCei;
    uint32_t flags;
    int64_t retLength;
    uint32_t nparms;
    VexaParmInfo *parms;
    QualifiedName *retClass;    /* class of a package-typed return */
    const char *cname;          /* its function's name in the package program's unit */
} VexaMethodInfo;

/* The description of a compiled package program. */
typedef struct VexaPackageInfo {
    uint32_t lang;              /* VEXA_PackLang_* */
    QVString *fnclib;           /* function library of a plix package */
    uint32_t nmethods;
    VexaMethodInfo *methods;
    /* The positions of the special methods; -1 when absent. */
    int32_t prologue, epilogue, ctor, del;
} VexaPackageInfo;

/* An output column of a thread program. */
typedef struct VexaThreadColumn {
    const QVChar *name;
    int64_t namelen;
    int32_t sqltype;
    int64_t length;
    int32_t cei;
    void *have;                 /* HAVING attributes */
    int32_t scale;
    int64_t dataOffset;         /* of its value in the thread's output row */
    int64_t indOffset;          /* of its indicator */
    int32_t indWidth;           /* 8 (a length) or 1 */
} VexaThreadColumn;

/* A stored program loaded for a compile. */
typedef struct VexaLoadedProgram {
    uint32_t kind;              /* 1: the program has its own instance */
    QVString *name;
    VEXA_INT *child;
    VexaPackageInfo *info;      /* packages: their description */
    uint32_t ncolumns;          /* threads: the columns of their row set */
    VexaThreadColumn *columns;
    uint32_t noutputs;          /* threads: their output tables */
    void *start;                /* threads of other kinds: their start routine */
    uint32_t nparms;            /* threads: their parameters */
    uint32_t *parmTypes;        /* and the parameters' types */
    struct VexaLoadedProgram *next; /* the instance's child list */
    QVString *text;             /* threads: the program text, compiled on loading */
    int32_t firstLine;          /* threads: the source line the text starts on */
} VexaLoadedProgram;

/* The parameters of a compiled thread program: their types (VEXA_Type*),
 * in the instance pool. */
typedef struct VexaThreadParmTable {
    uint32_t count;
    uint32_t *types;
} VexaThreadParmTable;

typedef struct PackageMethod {
    uint32_t nparms;
    uint32_t flags;
    struct PackageMethod *overload;
    Sym *retval;
    struct { void *desc; Sym *sym; } *parms;
    htbl *parmScope;
    Sym *sym;
    uint32_t parmCounter;
    /* -- package runtime -- */
    QVString *externName;       /* "_package%d<C name>": what generated code calls */
    void *plixFunction;         /* the function compiler's handle (plix packages) */
    struct PackageRec *pkg;     /* the package it belongs to */
} PackageMethod;

/* PackageMethod.flags set by the package runtime */
#define VEXA_PMETH_SPECIAL  0x1u /* the package's _prologue, _epilogue or delete */
#define VEXA_PMETH_RECORD   0x2u /* set on every record */
#define VEXA_PMETH_VOID_OBJ 0x8u /* an object result declared as void */

typedef struct PackageRec {
    uint32_t state;             /* VEXA_PKG_* */
    uint32_t lang;
    QVString *fnclib;
    VexaLoadedProgram *program;
    htbl *methods;
    uint32_t number;
    uint32_t nmethods;
    PackageMethod *entries;
    PackageMethod *prologue, *epilogue, *del; /* del null when the package has none */
    void *plixProgram;          /* the compiled plix text (plix packages) */
    struct VEXA_DNI_TABLE *progTable; /* what each new object of the package is started from */
    QualifiedName *name;
    /* -- native calls -- */
    struct VexaDni *dni;        /* descriptor of a host-extension package, once made */
} PackageRec;

typedef struct VexaDropRequest {
    uint32_t kind;              /* VEXA_PROG_* */
    QVString *table;
    QVString *options;
} VexaDropRequest;

typedef struct VexaMatrixStore {
    uint32_t one;
    QVString *table;
    QVString *options;
} VexaMatrixStore;

/* Method descriptions of a host-extension package. */
#define VEXA_XPARM_ARRAY    0x1u
#define VEXA_XPARM_VARARRAY 0x2u
#define VEXA_XPARM_VARINFO  0x4u
#define VEXA_XPARM_INOUT    0x8u
typedef struct VexaExtParm {
    struct VexaExtParm *next;
    const QVChar *name;         /* a package-typed parameter: its class, dotted */
    int64_t namelen;
    int32_t sqltype;
    int64_t length;             /* 0 when none is described */
    uint32_t flags;             /* VEXA_XPARM_* */
} VexaExtParm;

typedef struct VexaExtMethod {
    struct VexaExtMethod *next;
    const QVChar *name;
    int64_t namelen;
    int32_t retSqlType;
    const QVChar *retClass;     /* class of a package-typed return, dotted */
    VexaExtParm *parms;
} VexaExtMethod;

/* The per-kind information of a thread object: its own method scope first. */
typedef struct ThreadObjInfo {
    htbl *scope;
    Sym *cls;
    void *words[2];
    struct VEXA_THREADSET *sets; /* of the variable's SET FROM statements, last first */
} ThreadObjInfo;

#ifdef __cplusplus
}
#endif
#endif

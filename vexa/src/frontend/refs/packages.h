/*
 * packages.h - packages and stored programs as the front end sees them:
 * the package records of a compile and their cache, the symbols made from
 * a loaded package's description, stored thread and package programs, the
 * table a program is stored into, DROP requests and the program registry.
 */
#ifndef VEXA_FRONTEND_PACKAGES_H
#define VEXA_FRONTEND_PACKAGES_H

#include "core/comp.h"
#include "core/qualified_name.h"

#include <qvkernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_PACKAGE_NOT_LOADED 0x817ff33du /* (package name) */
#define VEXA_MSG_THREAD_NOT_LOADED  0x817ff33eu /* (thread name) */
/* Why a stored thread or package was not loaded: (kind word, name). */
#define VEXA_MSG_PROGRAM_NOT_FOUND  0x817ff01eu
#define VEXA_MSG_PROGRAM_DAMAGED    0x817ff022u
#define VEXA_MSG_PROGRAM_OTHER_KEY  0x817ff02au
/* The note that tables are read only with the host's --stored-programs. */
#define VEXA_MSG_STORED_ONLY_WITH_TABLES 0x817ff13au
#define VEXA_MSG_NO_STORE_TABLE     0x817ff33cu /* (program name) */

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

/* A thread program's text compiled in a child instance of its own: the
 * loaded-program record, on the instance's child list; null after a report. */
VexaLoadedProgram *qved_loadThreadText(comp *c, const VexaLoadedProgram *stored);
/* A clone of the instance for a stored thread or package, linked into the
 * instance tree (first compile context, program repository, markers). */
VEXA_INT *qved_loaderClone(comp *c);
/* The program store (driver/store): the stored program of the kind (1
 * package, 2 thread) from the table, or null after a report; and 0 when
 * the instance has, or now loads, the cipher of the kind (0 AES, 1 the
 * proprietary one). */
VexaLoadedProgram *qvedLoadStoredProgram(comp *c, Sym *table, uint32_t kind);
QVStatus qvedLoadCipher(VEXA_INT *vexa, uint32_t kind);
/* A package compiled in a child instance of its own from its text, or,
 * without a text, the host-extension package of that name (a plain
 * extension name only); the loaded-program record on the instance's child
 * list, or null (SEMERR set when a compile failed). */
VexaLoadedProgram *qved_loadPackageText(comp *c, const QVChar *name, int64_t len, const QVString *text);
/* Destroys the child instances of the instance's loaded thread programs. */
void qved_destroyChildren(VEXA_INT *v);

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

#define VEXA_MSG_EXT_PARM_TYPE   0x817ff2c2u /* (SQL code, parameter, method, package) */
#define VEXA_MSG_EXT_INOUT_RET   0x817ff2c3u /* (method, package, return type, parameter) */
#define VEXA_MSG_EXT_INOUT_LEN   0x817ff19fu /* (method, package, parameter, SQL type, length) */
#define VEXA_MSG_EXT_RETURN_TYPE 0x817ff2c4u /* (SQL code, method, package) */

typedef struct DclThread DclThread;

void LoadPackage(comp *c, Sym *cls, const QualifiedName *name, TableOpt *options);
void LoadPackageInfo(comp *c, PackageRec *pkg);
/* The yald wrapper methods of a host-extension package, from comp's method
 * descriptions: the first of a list of method statements, or null. */
Stmt *createMethods4Ext(comp *c);
VexaLoadedProgram *LoadProgram(comp *c, const QualifiedName *name, TableOpt *options, uint32_t kind);
void StoreProgram(comp *c, const QualifiedName *name);
/* The package records of comp's package cache in its order: *cursor null
 * starts; null after the last. */
PackageRec *qved_packageCacheNext(const comp *c, const void **cursor);
/* The package record cached under a lower-cased class name, in comp's cache
 * or the first compile's, or null. */
PackageRec *qved_packageCacheFind(comp *c, const QVChar *key, int64_t len);
/* Caches a package record under a lower-cased class name in comp's cache. */
void qved_packageCacheAdd(comp *c, const QVChar *key, int64_t len, PackageRec *pkg);
/* Drops from owner's cache the packages a nested compile (maker) entered:
 * their records live in that compile's memory, which goes with it. */
void qved_packageCacheForget(comp *owner, const comp *maker);
int DropPkgOrThread(comp *c, uint32_t kind, Sym *table, VexaDropRequest **out);
/* The host-wide program registry, made on first use, or null. */
void *qved_qvedp(VEXA_INT *vexa);
DclThread *AllocDclThread(comp *c);
void FreeDclThread(comp *c, DclThread *d);
/* The method record calls of a package method are resolved against. */
struct MethodRec *qved_packageMethodRecord(comp *c, PackageRec *pkg, PackageMethod *m);
/* The yald type of a package description's SQL type code. */
uint32_t qved_packageSqlType(int32_t sqltype);

#ifdef __cplusplus
}
#endif
#endif

/*
 * objlayer.h - the records of the object layer that a native package
 * extension builds itself from: the object parameter block, the extension
 * object, its method and parameter nodes, the method description table the
 * extension hands over, and the package instance.
 *
 * Other code (the extension, generated code, the host) reaches these
 * records by word position, so every word keeps its place; the static
 * checks below fail the build when one moves.  Plain C.
 */
#ifndef VEXA_CORE_OBJLAYER_H
#define VEXA_CORE_OBJLAYER_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Eye-catcher of the extension object and of every instance. */
#define YALD_OBJ_EYE "nevo"
/* The last word of each record tells the two apart. */
#define YALD_EXT_MARK 136u
#define YALD_OBJ_MARK 128u

/* Version tags, bits 16 to 27 of the extension's version words. */
#define YALD_VERSION_TAG_BITS  0xfff0000ull
#define YALD_VERSION_MAJOR_TAG 0xd520000ull
#define YALD_VERSION_MINOR_TAG 0xace0000ull

/* Kinds of method description records */
#define YALD_DESC_END    0u
#define YALD_DESC_METHOD 2u
#define YALD_DESC_PARM   3u

/* Type code of a package-object result or parameter. */
#define YALD_TYPE_PACKAGE 501

/* The object parameter block: filled (words 0 to 4) by the host before the
 * extension's create-instance operation sees it; the extension sets the
 * size, the name word and the pool name. */
typedef struct YaldObjParms {
    void *jnl;              /* 0: the execution block's journal */
    void *vexa;             /* 1: the instance (VEXA_INT) */
    void *parentGcb;        /* 2: the parent execution block */
    void *gcb;              /* 3: the package instance's own execution block */
    void *link;             /* 4: the package link word */
    uint64_t size;          /* 5: bytes of the object to allocate */
    const char *nameWord;   /* 6: the first argument of the object's messages */
    void *word7;            /* 7: copied into the object */
    const char *poolName;   /* 8 */
} YaldObjParms;

typedef struct YaldParmNode {
    struct YaldParmNode *next;
    QVChar *name;           /* normalised, NUL-terminated */
    uint32_t namelen;
    uint32_t type;
    uint32_t wordC;         /* the described length */
    uint32_t wordD;         /* the described flags */
} YaldParmNode;

typedef struct YaldMethodNode {
    struct YaldMethodNode *next;
    QVChar *name;           /* normalised, NUL-terminated */
    uint32_t namelen;
    uint32_t index;         /* from 0 in table order */
    uint32_t type;          /* result type */
    uint32_t nparms;
    QVChar *second;         /* normalised, NUL-terminated: the class of a package result */
    YaldParmNode *parms;
} YaldMethodNode;

/* One 56-byte record of the table an extension describes its methods in. */
typedef struct YaldMethodDesc {
    uint32_t kind;          /* YALD_DESC_* */
    uint32_t pad0;
    const QVChar *name;
    int32_t namelen;        /* in QVChars */
    int32_t type;           /* host SQL type code, or YALD_TYPE_PACKAGE */
    int32_t wordC;
    int32_t pad1;
    int32_t wordD;
    int32_t pad2;
    const QVChar *second;   /* method: NUL-terminated */
    void *function;         /* method: its entry in the method function table */
} YaldMethodDesc;

typedef struct YaldExt YaldExt;
typedef struct YaldObj YaldObj;
typedef void *(*YaldCreateInstanceFn)(YaldExt *ext, YaldObjParms *parms);

struct YaldExt {
    char eye[8];                            /* 0 */
    const char *nameWord;                   /* 1: info word 6 */
    void *word7;                            /* 2: info word 7 */
    void *zero[6];                          /* 3-8 */
    QVPool *pool;                           /* 9 */
    void *jnl;                              /* 10: info word 0 */
    uint32_t nmethods;                      /* 11 */
    uint32_t pad;
    YaldMethodNode *methods;                /* 12 */
    void **functions;                       /* 13: one entry a method, in method order */
    YaldMethodNode *(*getMethods)(YaldExt *ext); /* 14 */
    YaldCreateInstanceFn createInstance;    /* 15 */
    uint32_t mark;                          /* 16: YALD_EXT_MARK */
    uint32_t pad2;
};

struct YaldObj {
    char eye[8];                            /* 0 */
    const char *nameWord;                   /* 1: block word 6 */
    void *word7;                            /* 2: block word 7 */
    void *jnl;                              /* 3: block word 0 */
    QVPool *pool;                           /* 4 */
    void *vexa;                             /* 5: block word 1 */
    void *parentGcb;                        /* 6: block word 2 */
    void *gcb;                              /* 7: block word 3 */
    void *link;                             /* 8: block word 4 */
    const char *poolName;                   /* 9: block word 8 */
    void **functions;                       /* 10: generated code's method table */
    void *(*rewrap)(YaldObj *, void *, const void *, int64_t, int); /* 11 */
    void *(*unwrap)(YaldObj *, void *, int);                         /* 12 */
    int (*ansimode)(YaldObj *);                                      /* 13 */
    int (*diagV)(YaldObj *, int, int, va_list);                      /* 14 */
    uint32_t mark;                          /* 15: YALD_OBJ_MARK */
    uint32_t pad;
};

/* Generated code reads an instance's method table at this offset. */
#define YALD_OBJ_METHODS_OFFSET 80u

#ifdef __cplusplus
static_assert(sizeof(YaldObjParms) == 9 * 8, "object parameter block: 9 words");
static_assert(sizeof(YaldMethodDesc) == 56, "method description record: 56 bytes");
static_assert(offsetof(YaldMethodDesc, name) == 8 && offsetof(YaldMethodDesc, namelen) == 16 &&
                  offsetof(YaldMethodDesc, type) == 20 && offsetof(YaldMethodDesc, wordC) == 24 &&
                  offsetof(YaldMethodDesc, wordD) == 32 && offsetof(YaldMethodDesc, second) == 40 &&
                  offsetof(YaldMethodDesc, function) == 48,
              "method description record offsets");
static_assert(offsetof(YaldExt, pool) == 9 * 8 && offsetof(YaldExt, nmethods) == 11 * 8 &&
                  offsetof(YaldExt, getMethods) == 14 * 8 && offsetof(YaldExt, createInstance) == 15 * 8 &&
                  offsetof(YaldExt, mark) == 16 * 8,
              "extension object words");
static_assert(offsetof(YaldObj, pool) == 4 * 8 && offsetof(YaldObj, functions) == YALD_OBJ_METHODS_OFFSET &&
                  offsetof(YaldObj, diagV) == 14 * 8 && offsetof(YaldObj, mark) == 15 * 8,
              "package instance words");
#endif

#ifdef __cplusplus
}
#endif
#endif

/*
 * qveavl.h - the ordered-set extension "qveavl": records kept in key order.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEAVL", which answers the tree factory.  The records are the
 * caller's: a tree never allocates or frees one.  Every record begins with
 * two link words that the tree keeps: the next record in key order and the
 * previous one (null at either end), so that a walk needs no call:
 *
 *     for (r = t->ops->First(t); r; r = ((QVEAVLLinks *)r)->next) ...
 *
 * The key lies in the record at the key offset of the creation block.  A
 * tree is used by one thread at a time.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEAVL_H
#define QVKERNEL_QVEAVL_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEAVL_EXT_NAME "qveavl"
#define QVEAVL_INTERFACE "QVEAVL"
#define QVEAVL_MAJOR 2
#define QVEAVL_MINOR 0
#define QVEAVL_REVISION 3

/* Key kinds. */
#define QVEAVL_KEY_U32  3  /* uint32_t */
#define QVEAVL_KEY_U64  4  /* uint64_t */
#define QVEAVL_KEY_NAME 14 /* QVEAVLName: QVChar text, ASCII letters compared without case */

#define QVEAVL_PRESENT 1u /* Insert: a record with that key is there already */

/* The two link words at the start of every record. */
typedef struct QVEAVLLinks {
    void *next;
    void *prev;
} QVEAVLLinks;

/* The key of kind QVEAVL_KEY_NAME. */
typedef struct QVEAVLName {
    const QVChar *text;
    int64_t len;
} QVEAVLName;

/* Creation block: four u32. */
typedef struct QVEAVLParms {
    uint32_t linked;    /* 1: the records carry the two link words (the only form) */
    uint32_t keyOffset; /* bytes from the record's start to its key; at least 16 */
    uint32_t keyKind;   /* QVEAVL_KEY_* */
    uint32_t unique;    /* 1: one record per key (the only form) */
} QVEAVLParms;

typedef struct QVEAVL QVEAVL;
typedef struct QVEAVLOps {
    /* 0, or QVEAVL_PRESENT with *existing (may be null) the record of that
     * key; QV_NOMEM. */
    QVStatus (*Insert)(QVEAVL *t, void *record, void **existing);
    /* The record whose key equals *key (a key of the tree's kind), or null. */
    void *(*Find)(QVEAVL *t, const void *key);
    void *(*First)(QVEAVL *t);
    void *(*Last)(QVEAVL *t);
    /* Takes a record of the tree out of it; 0 or QV_NOTFOUND. */
    QVStatus (*Remove)(QVEAVL *t, void *record);
    int64_t (*Count)(QVEAVL *t);
    void (*Destroy)(QVEAVL *t);
} QVEAVLOps;
struct QVEAVL {
    const QVEAVLOps *ops;
};

typedef struct QVEAVLFactory QVEAVLFactory;
typedef struct QVEAVLFactoryOps {
    /* A new empty tree; null for an unknown key kind, a key offset below
     * 16, or when memory ran out.  pool and name may be null. */
    QVEAVL *(*Create)(QVEAVLFactory *f, const QVEAVLParms *parms, QVPool *pool, const char *name);
} QVEAVLFactoryOps;
struct QVEAVLFactory {
    const QVEAVLFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

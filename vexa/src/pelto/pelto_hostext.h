/*
 * pelto_hostext.h - what the reader uses of the kernel's ordered-set
 * extension "qveavl" (interface "QVEAVL"): trees of caller-owned records
 * that begin with two link words (next and previous in key order) and carry
 * their key at a fixed offset.  The reader keys its trees on names
 * (key kind 14: a QVChar text and its 64-bit length).
 *
 * The layout is the extension's; the reader names it here so that it
 * depends only on these few operations.
 */
#ifndef VEXA_PELTO_PELTO_HOSTEXT_H
#define VEXA_PELTO_PELTO_HOSTEXT_H

#include <stdint.h>

#include <qvkernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELTO_TREE_EXT_NAME "qveavl"
#define PELTO_TREE_INTERFACE "QVEAVL"
#define PELTO_TREE_KEY_NAME 14
#define PELTO_TREE_PRESENT 1u

#define PELTO_QUEUE_EXT_NAME "qvequ"
#define PELTO_MOVER_EXT_NAME "qvevp"

/* The two link words at the start of every record. */
typedef struct PeltoTreeLinks {
    void *next;
    void *prev;
} PeltoTreeLinks;

/* Creation block: linked, key offset, key kind, unique. */
typedef struct PeltoTreeParms {
    uint32_t linked;
    uint32_t keyOffset;
    uint32_t keyKind;
    uint32_t unique;
} PeltoTreeParms;

typedef struct PeltoTree PeltoTree;
typedef struct PeltoTreeOps {
    QVStatus (*Insert)(PeltoTree *t, void *record, void **existing); /* 0 or PELTO_TREE_PRESENT */
    void *(*Find)(PeltoTree *t, const void *key);
    void *(*First)(PeltoTree *t);
    void *(*Last)(PeltoTree *t);
    QVStatus (*Remove)(PeltoTree *t, void *record);
    int64_t (*Count)(PeltoTree *t);
    void (*Destroy)(PeltoTree *t);
} PeltoTreeOps;
struct PeltoTree {
    const PeltoTreeOps *ops;
};

typedef struct PeltoTreeFactory PeltoTreeFactory;
typedef struct PeltoTreeFactoryOps {
    PeltoTree *(*Create)(PeltoTreeFactory *f, const PeltoTreeParms *parms, QVPool *pool,
                         const char *name);
} PeltoTreeFactoryOps;
struct PeltoTreeFactory {
    const PeltoTreeFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

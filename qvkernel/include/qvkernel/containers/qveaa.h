/*
 * qveaa.h - the associative-array extension "qveaa": tables of byte keys
 * with a value of a few bytes per key (usually a pointer).
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEAA", which answers the array factory.  Walk an array with
 * an iterator of the extension "qveai" (qveai.h).
 *
 * Plain C: generated code and both extensions include it.
 */
#ifndef QVKERNEL_QVEAA_H
#define QVKERNEL_QVEAA_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEAA_EXT_NAME "qveaa"
#define QVEAA_INTERFACE "QVEAA"
#define QVEAA_MAJOR 1
#define QVEAA_MINOR 0
#define QVEAA_REVISION 3

/* Statuses of the array operations. */
#define QVEAA_OK       0
#define QVEAA_PRESENT  1 /* Add: the key is already there; its value is unchanged */
#define QVEAA_NOMEM    2 /* memory ran out; the array is unchanged */
#define QVEAA_NOTFOUND 3 /* no such key, or the end of a walk */
#define QVEAA_FULL     4 /* Add: the array holds its maximum number of entries */

/* Creation parameters: 40 bytes. */
typedef struct QVEAAParms {
    uint32_t flags;       /* none defined; 0 */
    uint32_t reserved[2];
    int32_t keySize;      /* bytes of every key; 0: keys of any length, given per call */
    int32_t capacity;     /* entries expected (a hint) */
    int32_t keyKind;      /* how keys compare; every kind compares bytes here */
    int32_t growth;       /* growth policy; not used */
    int32_t valueSize;    /* bytes kept per value; 0: the size given with each value */
    int64_t maxEntries;   /* -1: no limit */
} QVEAAParms;

#ifdef __cplusplus
static_assert(sizeof(QVEAAParms) == 40, "creation parameters are 40 bytes");
#else
_Static_assert(sizeof(QVEAAParms) == 40, "creation parameters are 40 bytes");
#endif

typedef struct QVEAA QVEAA;
typedef struct QVEAAOps {
    /* Keys and limits may be set again while the array is empty. */
    QVStatus (*ConfigureKeys)(QVEAA *a, uint32_t keySize, uint32_t keyKind, uint32_t flags);
    QVStatus (*ConfigureSizes)(QVEAA *a, int64_t capacity, int64_t maxEntries);
    /* keylen 0 means the configured key size.  *value points at the stored
     * value, which stays in place until its entry is removed. */
    QVStatus (*Find)(QVEAA *a, const void *key, size_t keylen, void **value);
    /* Stores a copy of size bytes of value under a new key. */
    QVStatus (*Add)(QVEAA *a, const void *key, size_t keylen, const void *value, size_t size);
    /* Adds, or replaces the value of a key that is present. */
    QVStatus (*Put)(QVEAA *a, const void *key, size_t keylen, const void *value, size_t size);
    /* Finds the key or adds it with the value; *stored points at the entry's
     * value, *added is 1 when the entry is new. */
    QVStatus (*FindOrAdd)(QVEAA *a, const void *key, size_t keylen, const void *value,
                          size_t size, void **stored, int *added);
    QVStatus (*Remove)(QVEAA *a, const void *key, size_t keylen);
    int64_t (*Count)(QVEAA *a);
    /* Frees every entry and the array. */
    void (*Destroy)(QVEAA *a);
} QVEAAOps;
struct QVEAA {
    const QVEAAOps *ops;
};

typedef struct QVEAAFactory QVEAAFactory;
typedef struct QVEAAFactoryOps {
    /* A new array whose entries come from pool (null: the process heap);
     * name is for diagnostics and may be null.  Null when memory ran out
     * or the parameters are invalid. */
    QVEAA *(*Create)(QVEAAFactory *f, const QVEAAParms *parms, QVPool *pool, const char *name);
} QVEAAFactoryOps;
struct QVEAAFactory {
    const QVEAAFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

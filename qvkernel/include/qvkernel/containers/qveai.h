/*
 * qveai.h - the iterator extension "qveai": walks the entries of a qveaa
 * array, each entry once, in the order they were added.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEAI", which answers the iterator factory.  Entries added
 * during a walk are visited too; an entry removed before it is reached is
 * not.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEAI_H
#define QVKERNEL_QVEAI_H

#include <qvkernel/containers/qveaa.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEAI_EXT_NAME "qveai"
#define QVEAI_INTERFACE "QVEAI"
#define QVEAI_MAJOR 1
#define QVEAI_MINOR 0
#define QVEAI_REVISION 3

typedef struct QVEAI QVEAI;
typedef struct QVEAIOps {
    /* QVEAA_OK and the next entry (key, its length, the stored value), or
     * QVEAA_NOTFOUND past the last one. */
    QVStatus (*Next)(QVEAI *it, const void **key, size_t *keylen, void **value);
    /* Back to the first entry. */
    void (*Reset)(QVEAI *it);
    void (*Destroy)(QVEAI *it);
} QVEAIOps;
struct QVEAI {
    const QVEAIOps *ops;
};

typedef struct QVEAIFactory QVEAIFactory;
typedef struct QVEAIFactoryOps {
    /* An iterator over the array (which must outlive it); name is for
     * diagnostics.  Null when memory ran out. */
    QVEAI *(*Create)(QVEAIFactory *f, QVEAA *array, const char *name);
} QVEAIFactoryOps;
struct QVEAIFactory {
    const QVEAIFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

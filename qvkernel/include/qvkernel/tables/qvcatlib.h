/*
 * qvcatlib.h - the catalog library service "qvcatlib": the library that a
 * catalog name stands for, and the library's connect string.
 *
 * The host defines its catalogs' libraries; the compiler asks for the
 * connect string behind a catalog.  Names compare without regard to the
 * case of ASCII letters.  Every operation may be called from any thread.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVCATLIB_H
#define QVKERNEL_QVCATLIB_H

#include <stddef.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVCATLIB_SERVICE "qvcatlib"

/* The kind of connect string the in-database gateway understands. */
#define QVCATLIB_KIND_GATEWAY 2

typedef struct QVCatLibrary QVCatLibrary;

typedef struct QVCatLibService {
    /* Defines the library of a catalog with its connect string; a null
     * connect string removes the definition.  QV_NOMEM when out of memory. */
    QVStatus (*Define)(const QVChar *catalog, size_t len, const QVChar *constr, size_t constrLen);
    /* The library a catalog names, or null. */
    QVCatLibrary *(*Find)(const QVChar *catalog, size_t len);
    /* The library's connect string of a kind, NUL-terminated, allocated from
     * pool: 0 with *out (null when the library has none of that kind), or
     * QV_NOMEM when it cannot be allocated. */
    QVStatus (*ConnectString)(QVCatLibrary *lib, QVPool *pool, int32_t kind, QVChar **out,
                              size_t *outlen);
    /* Removes every definition. */
    void (*Clear)(void);
} QVCatLibService;

#ifdef __cplusplus
}
#endif
#endif

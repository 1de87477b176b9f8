/*
 * qvkpkgext.h - the loader of package extensions: extensions named by
 * program text.  Reached through QVHandle.Service(QVK_PKGEXT_SERVICE).
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVKPKGEXT_H
#define QVKERNEL_QVKPKGEXT_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVK_PKGEXT_SERVICE "qvk.pkgext"

typedef struct QVKPackageExtLoader {
    /* Loads an extension by name (1 to 64 of [A-Za-z0-9_]): an in-process
     * extension, else lib<name>.so from the extension folder only, never
     * from the library folder.  Null when missing or the name is refused. */
    QVExtension *(*Load)(const QVChar *name, size_t len, QVJournal *jnl);
} QVKPackageExtLoader;

#ifdef __cplusplus
}
#endif
#endif

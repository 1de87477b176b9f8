/*
 * qvefnc.h - the host function library extension "qvefnc".
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEFNC", which answers the library.  The library holds no
 * function yet: every lookup answers that there is no such function.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEFNC_H
#define QVKERNEL_QVEFNC_H

#include "qvk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QVEFNC_EXT_NAME "qvefnc"
#define QVEFNC_INTERFACE "QVEFNC"
#define QVEFNC_MAJOR 5
#define QVEFNC_MINOR 0
#define QVEFNC_REVISION 0

typedef struct QVEFNCFunction QVEFNCFunction; /* a function of the library */
struct QVNlsLocale;

typedef struct QVEFNCLibrary QVEFNCLibrary;
typedef struct QVEFNCLibraryOps {
    /* The function of that name (QVChar text, case-insensitive), or null
     * when the library has no such function.  zero is reserved (0); the
     * locale and the host context are the caller's session's. */
    QVEFNCFunction *(*Lookup)(QVEFNCLibrary *lib, const QVChar *name, int64_t len, int32_t zero,
                              struct QVNlsLocale *locale, void *hostctx);
} QVEFNCLibraryOps;
struct QVEFNCLibrary {
    const QVEFNCLibraryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

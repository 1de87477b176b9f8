/*
 * qvmatrix.h - the interface of the optional matrix extension "qvmatrix".
 * The kernel does not provide the extension: an instance that asks for a
 * matrix environment without it answers that it is not available.
 *
 * Ask a loaded extension for the interface "QVMATRIX".
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVMATRIX_H
#define QVKERNEL_QVMATRIX_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVMATRIX_EXT_NAME "qvmatrix"
#define QVMATRIX_INTERFACE "QVMATRIX"
#define QVMATRIX_MAJOR 1
#define QVMATRIX_MINOR 0
#define QVMATRIX_REVISION 0

typedef struct QVMatrix QVMatrix;
typedef struct QVMatrixOps {
    /* A matrix handle (kind 1: the package runtime's), or null. */
    void *(*Handle)(QVMatrix *m, int32_t kind);
    void (*ReleaseHandle)(QVMatrix *m, void *handle);
} QVMatrixOps;
struct QVMatrix {
    const QVMatrixOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

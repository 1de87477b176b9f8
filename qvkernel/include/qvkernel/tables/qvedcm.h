/*
 * qvedcm.h - the table-services environment extension "qvedcm".
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEDCM", which answers the environment manager.  Every
 * environment handle it gives is a table-services environment (ts.h) that
 * connections are allocated under; the caller frees it with FreeEnv.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEDCM_H
#define QVKERNEL_QVEDCM_H

#include <qvkernel/tables/ts.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEDCM_EXT_NAME "qvedcm"
#define QVEDCM_INTERFACE "QVEDCM"
#define QVEDCM_MAJOR 1
#define QVEDCM_MINOR 0
#define QVEDCM_REVISION 0

typedef struct QVEDCM QVEDCM;
typedef struct QVEDCMOps {
    /* A new environment handle in *out: 0, or a table-services status
     * (QVTS_NOFUNC without the table services). */
    QVStatus (*EnvHandle)(QVEDCM *d, QVTSHandle **out);
    /* Frees an environment handle it gave (null is a no-op). */
    QVStatus (*FreeEnv)(QVEDCM *d, QVTSHandle *env);
} QVEDCMOps;
struct QVEDCM {
    const QVEDCMOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

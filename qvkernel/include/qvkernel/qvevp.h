/*
 * qvevp.h - the value-mover extension "qvevp": movers that copy fields of
 * one row layout into another.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEVP", which answers the mover factory.  No mover can be made
 * yet: Create answers null with QV_NOTSUP ("not available").
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEVP_H
#define QVKERNEL_QVEVP_H

#include "qvk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QVEVP_EXT_NAME "qvevp"
#define QVEVP_INTERFACE "QVEVP"
#define QVEVP_MAJOR 1
#define QVEVP_MINOR 1
#define QVEVP_REVISION 0

typedef struct QVEVPMover QVEVPMover;
typedef struct QVEVPMoverOps {
    void (*Destroy)(QVEVPMover *m);
} QVEVPMoverOps;
struct QVEVPMover {
    const QVEVPMoverOps *ops;
};

typedef struct QVEVPFactory QVEVPFactory;
typedef struct QVEVPFactoryOps {
    /* A new mover, or null with *status set (QV_NOTSUP: not available). */
    QVEVPMover *(*Create)(QVEVPFactory *f, QVPool *pool, QVJournal *jnl, QVStatus *status);
} QVEVPFactoryOps;
struct QVEVPFactory {
    const QVEVPFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

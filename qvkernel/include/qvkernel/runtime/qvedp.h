/*
 * qvedp.h - the program registry extension "qvedp": a host-wide table of
 * the stored packages and thread programs that compiles in STANDALONE mode
 * use instead of tables.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEDP", which answers the registry factory.  A registry keeps
 * the caller's program records (opaque pointers) under their names; names
 * compare without regard to case.  Every operation may be called from any
 * thread.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEDP_H
#define QVKERNEL_QVEDP_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEDP_EXT_NAME "qvedp"
#define QVEDP_INTERFACE "QVEDP"
#define QVEDP_MAJOR 5
#define QVEDP_MINOR 1
#define QVEDP_REVISION 1

/* The host named value under which the registry of a process is kept. */
#define QVEDP_NAMED_VALUE "VEXA.PROGRAMS"

/* Program kinds */
#define QVEDP_PACKAGE 1u
#define QVEDP_THREAD  2u

typedef struct QVEDPRegistry QVEDPRegistry;
typedef struct QVEDPRegistryOps {
    /* The package record of that name, or null. */
    void *(*FindPackage)(QVEDPRegistry *r, const QVChar *name, int64_t len);
    /* The thread record of that name, or null; *nameRecord (when given)
     * receives the name record the thread was registered with. */
    void *(*FindThread)(QVEDPRegistry *r, const QVChar *name, int64_t len, void **nameRecord);
    /* Registers (or replaces) a program record; 0, or QV_NOMEM. */
    QVStatus (*Register)(QVEDPRegistry *r, uint32_t kind, const QVChar *name, int64_t len,
                         void *record, void *nameRecord);
    void (*Destroy)(QVEDPRegistry *r);
} QVEDPRegistryOps;
struct QVEDPRegistry {
    const QVEDPRegistryOps *ops;
};

typedef struct QVEDPFactory QVEDPFactory;
typedef struct QVEDPFactoryOps {
    /* A new, empty registry; parm is a zeroed word.  Null when memory ran out. */
    QVEDPRegistry *(*Create)(QVEDPFactory *f, const uint64_t *parm);
} QVEDPFactoryOps;
struct QVEDPFactory {
    const QVEDPFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

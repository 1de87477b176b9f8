/*
 * pelto_ext.h - the multi-table reader's factory PELTO_EXT as vexa reads
 * it: the entry `pelto` of libpelto.so returns it, and its words are read
 * by position.
 */
#ifndef VEXA_CORE_PELTO_EXT_H
#define VEXA_CORE_PELTO_EXT_H

#include "core/base.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PELTO_NLOGGERS 7

typedef struct PELTO_EXT PELTO_EXT;
typedef struct PELTO_INT PELTO_INT;
typedef struct PELTO_PARMS PELTO_PARMS;

/* The entry of the library: (first argument, not read; owner handed to
 * the kernel's pool creation). */
typedef PELTO_EXT *(*PeltoEntry)(void *unused, void *owner);

struct PELTO_EXT {
    char eye[4];                 /* "nevo" */
    uint32_t eyePad;             /* zero */
    void *loaderEntry1, *loaderEntry2; /* the kernel loader's own */
    QVStatus (*PELTOGetReqVersion)(PELTO_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision);
    QVStatus (*PELTOGetVersion)(PELTO_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision);
    void *zero5;
    QVStatus (*PELTODestroyExt)(PELTO_EXT *);
    void *zero7, *zero8;
    /* peltoCreate: (factory, parameter block, journal, name or null) */
    PELTO_INT *(*create)(PELTO_EXT *, PELTO_PARMS *parms, QVJournal *jnl, const char *name);
    QVPool *pool;                /* "PELTO Extension" */
    QVLogger *loggers[PELTO_NLOGGERS];
};

#ifdef __cplusplus
static_assert(offsetof(PELTO_EXT, PELTOGetReqVersion) == 3 * 8 &&
                  offsetof(PELTO_EXT, PELTODestroyExt) == 6 * 8 && offsetof(PELTO_EXT, create) == 9 * 8 &&
                  offsetof(PELTO_EXT, pool) == 10 * 8,
              "the reader's factory words");
#endif

#ifdef __cplusplus
}
#endif
#endif

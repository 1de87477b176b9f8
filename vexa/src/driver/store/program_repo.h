/*
 * program_repo.h - program repositories: the texts of the programs of a
 * compile (and of stored threads and packages) in a pool of their own.
 */
#ifndef VEXA_DRIVER_PROGRAM_REPO_H
#define VEXA_DRIVER_PROGRAM_REPO_H

#include "core/base.h"

#include <qvkernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VexaRepoEntry {
    struct VexaRepoEntry *next;
    uint32_t kind;               /* 1 package, 2 thread, 3 data program */
    QVString *text;
} VexaRepoEntry;

typedef struct VexaProgramRepo {
    QVPool *pool;                /* "progRepo": the record, entries, keys and texts */
    struct QVEAA *table;         /* catalog "." table -> entry */
    VexaRepoEntry *first, *last;
} VexaProgramRepo;

void *CreateProgramRepo(VEXA_INT *vexa);
void qvedDestroyProgramRepo(void *repo);
/* Releases the instance's outermost repository and its 128-entry table. */
void qved_releaseOuterRepo(VEXA_INT *vexa);
/* The repository's pool, or null for no repository. */
QVPool *qved_programRepoPool(void *repo);

#ifdef __cplusplus
}
#endif
#endif

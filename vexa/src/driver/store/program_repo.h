/*
 * program_repo.h - program repositories: the texts of the programs of a
 * compile (and of stored threads and packages) in a pool of their own.
 */
#ifndef VEXA_DRIVER_PROGRAM_REPO_H
#define VEXA_DRIVER_PROGRAM_REPO_H

#include "core/base.h"
#include "core/comp.h"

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
/* Keeps text under catalog "." table (the text object itself, which lives
 * in the repository's pool); 0, or 2 after message 0x817ff3c4. */
int SaveToProgramRepo(comp *c, void *repo, const QVChar *cat, int32_t catLen, const QVChar *tab, int32_t tabLen,
                      uint32_t kind, QVString *text);
/* Looks a program up: 0 found (*entry), 1 absent, 2 the lookup failed. */
int qved_repoFind(void *repo, const QVChar *cat, int32_t catLen, const QVChar *tab, int32_t tabLen,
                  VexaRepoEntry **entry);
/* The repository's pool, or null for no repository. */
QVPool *qved_programRepoPool(void *repo);

#ifdef __cplusplus
}
#endif
#endif

/*
 * program_repo.h - program repositories: the texts of the programs of a
 * compile (and of stored threads and packages) in a pool of their own.
 */
#ifndef VEXA_DRIVER_PROGRAM_REPO_H
#define VEXA_DRIVER_PROGRAM_REPO_H

#include "core/base.h"

#include <qvkernel/kernel/qvstring.h>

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
#define VEXA_MSG_REPO_REFUSED 0x817ff3c4u /* (table name) */

/* Keeps the text under catalog "." table (replacing what the key held);
 * 0, or 2 after 0x817ff3c4.  The text object itself is kept. */
int SaveToProgramRepo(struct comp *c, void *repo, const QVChar *cat, int64_t catlen, const QVChar *tab,
                      int64_t tablen, uint32_t kind, QVString *text);
/* The catalog and table names a stored program's key is made of. */
bool qved_programKeyParts(const struct comp *c, const struct Sym *table, const QVChar **cat, int64_t *catlen,
                          const QVChar **tab, int64_t *tablen);
/* The text kept under catalog "." table, or null. */
QVString *qved_programRepoFind(void *repo, const QVChar *cat, int64_t catlen, const QVChar *tab, int64_t tablen);
/* The repository's pool, or null for no repository. */
QVPool *qved_programRepoPool(void *repo);

#ifdef __cplusplus
}
#endif
#endif

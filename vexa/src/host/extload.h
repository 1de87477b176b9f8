/*
 * extload.h - loading kernel extensions by name with a version check, the
 * version lines written for every load, and the package-extension entries
 * that generated code calls.
 */
#ifndef VEXA_HOST_EXTLOAD_H
#define VEXA_HOST_EXTLOAD_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads an extension and checks its version against the expected one
 * (expected major 0 accepts any); writes the version lines to the logger
 * (may be null).  Null when missing or refused; a refused one is unloaded. */
QVExtension *qved_qvExtLoad(const QVChar *name, size_t len, QVJournal *jnl, int64_t expMajor,
                            uint64_t expMinor, uint64_t expRevision, QVLogger *logger);

/* The verdict of the check: 1 accepted, 0 refused.  The revision never
 * refuses; a lower minor number of the same major does. */
int qved_extVersionAccepted(int64_t expMajor, uint64_t expMinor, uint64_t expRevision,
                            uint64_t major, uint64_t minor, uint64_t revision);

/* The kernel's version-control record of a loaded extension, or null; the
 * dispatcher's status goes to *status when asked.  The caller releases the
 * record through its destroy operation. */
QVVerconRecord *qvzGetVerconInfo(const QVChar *name, size_t len, void *zero, QVStatus *status,
                                 void *zero2);

/* Logs the version-control record of an extension. */
void LogExtRevision(QVLogger *logger, const QVChar *name, size_t len);

/* Substitution of the four scrambled fields of a version-control record:
 * out receives at most cap - 1 characters and a NUL. */
void qved_verconSubstitute(const char *value, char *out, size_t cap);

/* A package extension name: 1 to 64 letters, digits or underscores. */
int qved_isPackageExtensionName(const QVChar *name, size_t len);

/* Message code of a refused package-extension name (length, name). */
#define VEXA_MSG_BAD_EXTNAME 0x817ff3fbu

/* Package extensions (generated-code names _qvExtensionLoad,
 * _vexaExtCreate, _qvsDestroy).  Every such object begins with its
 * operations table, whose first slot destroys it; a factory's second slot
 * creates an instance from the creation block. */
typedef struct VexaPkgCreateBlock {
    void *jnl;         /* the execution block's journal */
    void *parent_vexa; /* cpkg.parent_vexa */
    void *parent_gcb;  /* cpkg.parent_gcb */
    void *gcb;         /* the execution block itself */
    void *link;        /* the package link word */
    void *zero[4];
} VexaPkgCreateBlock;

typedef struct VexaPkgFactory VexaPkgFactory;
typedef struct VexaPkgFactoryOps {
    QVStatus (*Destroy)(void *self); /* the status qved_qvsDestroy answers */
    void *(*Create)(VexaPkgFactory *f, VexaPkgCreateBlock *block);
} VexaPkgFactoryOps;
struct VexaPkgFactory {
    const VexaPkgFactoryOps *ops;
};

/* Entry of a package extension's "yaldapi" interface. */
typedef void *(*VexaPkgApiEntry)(QVExtension *ext, QVJournal *jnl);

/* The length is an int, as generated code passes it. */
void *qved_qvExtensionLoad(QVPool *pool, const QVChar *name, int length, QVJournal *jnl);
void *qved_vexaExtCreate(void *factory, VEXAC_EXEC *gcb);
QVStatus qved_qvsDestroy(void *object, ...);

#ifdef __cplusplus
}
#endif
#endif

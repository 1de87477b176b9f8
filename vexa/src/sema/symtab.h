/*
 * symtab.h - symbols (Sym) and scopes (htbl): the chained hash tables in
 * which every name of a program lives.
 *
 * The records are laid out in full; the operations on them come with the
 * symbol services.
 */
#ifndef VEXA_SEMA_SYMTAB_H
#define VEXA_SEMA_SYMTAB_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Sym Sym;
typedef struct htbl htbl;
struct Stmt;

/* Symbol flags (64-bit) */
#define VEXA_SYMF_ESA  0x100ull
#define VEXA_SYMF_CONS 0x400ull
#define VEXA_SYMF_BYREF 0x8000000ull /* a scalar passed through a pointer */

struct Sym {
    QVChar *name;          /* normalised: lookups compare this text */
    int32_t namelen;
    QVChar *wname;         /* as written */
    int32_t wnamelen;
    int32_t sqltype;
    int64_t length;        /* declared length or precision */
    int64_t storsize;      /* bytes in the program data vector */
    int64_t typemax;
    uint32_t indsize;
    int32_t scale;
    uint32_t attr1, attr2;
    int32_t cei;
    void *have;            /* LABEL, FORMAT and INFORMAT items */
    Sym *next;             /* next in the bucket */
    void *info;            /* per-kind information */
    uint64_t flags;
    uint32_t type;         /* VEXA_Type code */
    uint32_t kind;         /* VEXA_Sym kind code */
    const QVChar *desc;
    htbl *scope;           /* owning scope */
    uint32_t littag;
    uint32_t hash;
    struct Stmt *initstmt;
    int32_t seen;
    void *litval;
    void *blockread;
};

struct htbl {
    htbl *outer;
    htbl *nextScope;
    Sym **buckets;
    QVPoolh pool;
    comp *c;
    uint32_t flags;        /* bit 0: only unquoted names are case-normalised */
    uint32_t nbuckets;     /* a power of two */
    uint32_t nsyms;
};

#ifdef __cplusplus
}
#endif
#endif

/*
 * vexac_exec.h - the execution block VEXAC_EXEC of one run.
 *
 * Generated code sees the public fields through the struct layout handed
 * to the code generator (codegen/struct_layouts.cpp): the leading group at
 * 0-80, cpkg at 288 and static_gcb at 496, in a block of 504 bytes.  The
 * private fields fill the two gaps; the layout's static checks fail the
 * build when a field moves.  A new private group takes its room from the
 * reserve before static_gcb.
 */
#ifndef VEXA_DRIVER_VEXAC_EXEC_H
#define VEXA_DRIVER_VEXAC_EXEC_H

#include <qvkernel/runtime/qvdecnm.h>

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VEXA_THREAD VEXA_THREAD;
typedef struct VEXAC_STATIC_EXEC VEXAC_STATIC_EXEC;
typedef void (*cpkg_voidfp)(void);

/* Link of a package program's block to the host extension it wraps and to
 * the block and instance that made it. */
typedef struct VEXAC_CPKG_EXEC {
    void *ext;
    void *inst;
    cpkg_voidfp *vtbl;
    void *parent_gcb;  /* VEXAC_EXEC of the parent; null in the outermost block */
    void *parent_vexa; /* VEXA_INT of the parent */
    void *link;        /* package link word */
} VEXAC_CPKG_EXEC;

struct VEXAC_EXEC {
    /* -- public: shared with generated code -- */
    int32_t flags;
    int32_t status;
    void *jnlh;              /* QVJournal of the run; null makes PUT do nothing */
    VEXA_THREAD *thread;
    void **rt_vector;
    int32_t rt_length;
    int32_t line;            /* source line of the statement running, 0 when none */
    double missing;          /* the ordinary missing double */
    int8_t *ind;
    void *pdv;
    int64_t rowsAffected;
    void *tthread;           /* QVTask current when the block was made */

    /* -- private: unwinding (fills 80-288) -- */
    VexaRecovery recovery;   /* armed by the run entry points */
    QVPool *pool;            /* the block's pool */

    /* -- public -- */
    VEXAC_CPKG_EXEC cpkg;

    /* -- value runtime: character data -- */
    void *transcoderCache;           /* QVEAA: (source cei, target cei) -> transcoder */
    struct VEXAC_STRING *scratch;    /* scratch NCHAR string, from the instance pool */
    void *stringContext;             /* YALDStringContext of the strategy strings */

    /* -- private: scopes and package objects -- */
    struct VEXA_SCOPE *scopes;   /* the scope stack, from the block's pool */
    int32_t nscopes;
    int32_t scopecap;
    void *pkgprog;               /* package program's method table (package objects) */
    void (*pkgdestroy)(void *gcb);   /* the package's "_epilogue" */
    void (*pkgterminate)(void *gcb); /* its "delete" method, or null */

    /* -- value runtime: decimals -- */
    QVDecContext decContext;         /* this block's decimal context */
    /* -- private: the last SQL statement run by SQLSUB and SQLEXEC -- */
    QVChar lastSqlState[5];      /* SQLSTATE of its highest-ranked diagnostic */
    int32_t lastRowCount;        /* its row count */

    /* -- private: the execution driver -- */
    void (*runEntry)(struct VEXAC_EXEC *gcb); /* the module's "run" */
    struct QVEAA *execScratch;       /* the block's scratch table */
    struct VexaExecPoolBlock *execPoolBlock; /* from the execution pool */

    /* -- output: the table of the last row written, or the one named for
     * the host's event stream (`_output_gant`) -- */
    struct VEXAC_TABLE_INT *outputTable;

    /* -- later groups take their room from here -- */
    void *reserved[1];

    /* -- public: the last word of the block -- */
    VEXAC_STATIC_EXEC *static_gcb;
};

/* What a block takes from the instance's execution pool. */
typedef struct VexaExecPoolBlock {
    QVPool *pool;                /* the execution pool */
    int32_t limit;               /* 0x7fffffff */
    VEXA_INT *vexa;
    void *alloc;                 /* an optional allocation, freed with the block */
} VexaExecPoolBlock;

#ifdef __cplusplus
}
#endif
#endif

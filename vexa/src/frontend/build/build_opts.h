/*
 * build_opts.h - the instance options and pools the tree builders consult.
 */
#ifndef VEXA_FRONTEND_BUILD_OPTS_H
#define VEXA_FRONTEND_BUILD_OPTS_H

#include "core/vexa_int.h"
#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits of `parmFlags`: byte index and bit. */
#define VEXA_PF_ANSIMODE_BYTE 0
#define VEXA_PF_ANSIMODE_BIT  0x01u
#define VEXA_PF_CSOURCE_BYTE  0
#define VEXA_PF_CSOURCE_BIT   0x08u
#define VEXA_PF_TRACE_BYTE    6
#define VEXA_PF_TRACE_BIT     0x01u

static inline int qved_optCsource(const comp *c)
{
    return c->vexa && (c->vexa->parmFlags[VEXA_PF_CSOURCE_BYTE] & VEXA_PF_CSOURCE_BIT);
}
static inline int qved_optAnsi(const comp *c)
{
    return c->vexa && (c->vexa->parmFlags[VEXA_PF_ANSIMODE_BYTE] & VEXA_PF_ANSIMODE_BIT);
}
static inline int qved_optTrace(const comp *c)
{
    return c->vexa && (c->vexa->parmFlags[VEXA_PF_TRACE_BYTE] & VEXA_PF_TRACE_BIT);
}

/* The instance's program pool: what generated code reads after the compile
 * (array descriptors, trace records); the instance pool, then the compile
 * pool, stand in when the instance has none. */
static inline QVPool *qved_progPool(comp *c)
{
    if (c->vexa && c->vexa->programPool)
        return c->vexa->programPool;
    return (c->vexa && c->vexa->pool) ? c->vexa->pool : c->pool;
}

/* Marks the compile as semantically failed. */
static inline void qved_semerr(comp *c) { c->flags |= VEXAC_SEMERR; }

#ifdef __cplusplus
}
#endif
#endif

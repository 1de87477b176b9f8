/*
 * identifiers_run.h - run-time entries of the identifier helpers:
 * `_vstralloc`, the base address of a symbol's value, iterators over host
 * hash tables and the name-case rule of a data source.
 */
#ifndef VEXA_HOST_IDENTIFIERS_RUN_H
#define VEXA_HOST_IDENTIFIERS_RUN_H

#include "host/host.h"
#include "core/value_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Sym Sym;

/* A varying string with a pool and no buffer gets maxlen QVChars. */
void qved_vstralloc(VEXAC_EXEC *gcb, VEXAC_STRING *s);
/* The base address for the symbol's value. */
void *vexa_sym_pdv_ptr(VEXAC_EXEC *gcb, const Sym *sym, int valueFlag);
/* An iterator (qveai) over a host hash table (qveaa), or null. */
void *qved_getIterator(VEXA_INT *vexa, void *table);
/* 1 when the data source of a connection or statement handle compares
 * names without regard to case. */
int qved_isConCaseInsensitive(void *handle);

#ifdef __cplusplus
}
#endif
#endif

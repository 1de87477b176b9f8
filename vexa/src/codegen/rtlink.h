/*
 * rtlink.h - the runtime linkage table: per instance, a dictionary of named
 * entries and one address vector.  Generated code never links against
 * vexa: every runtime function it calls is a static pointer of the unit,
 * assigned in "_prologue" from the vector (rtl_vector[index]); compile-time
 * objects the code needs at run time are anonymous entries of the vector.
 *
 * A name keeps the index of its first registration for the instance's life
 * (one name, one index).  The prologue of a unit binds only the names that
 * unit registered, so a later compile never sees stale names of an earlier
 * one.  The table has its own pool, so its storage stays valid across the
 * compiles of an instance.  The instance's rtVector and rtLength always
 * mirror the vector and its count.
 */
#ifndef VEXA_CODEGEN_RTLINK_H
#define VEXA_CODEGEN_RTLINK_H

#include "core/base.h"
#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_RTL_GROWTH 32 /* vector entries added at a time */

typedef struct VexaRtlEntry {
    char *name;        /* the generated-code name, a copy */
    int32_t namelen1;  /* length + 1 */
    int32_t index;     /* position in the vector */
    uint32_t unit;     /* mark of the latest unit that registered it */
} VexaRtlEntry;

typedef struct VexaRtl {
    struct QVEAA *dict;      /* "runtime linkage": name -> VexaRtlEntry * */
    QVPool *pool;            /* the vector, the entries and their names */
    void **vector;
    int32_t count, capacity;
    VexaRtlEntry **entries;  /* named entries in registration order */
    int32_t nentries, capentries;
    uint32_t units;          /* marks handed out so far */
} VexaRtl;

/* 0, or 0x803fc002 when the table cannot be made. */
QVStatus qved_rtlInitialize(VEXA_INT *vexa);
void qved_rtlDestroy(VEXA_INT *vexa);

/* Gives comp's unit its own mark (qved_emitInit calls it). */
void qved_rtlBeginUnit(comp *c);

/* Writes the prototype format with the name as its argument, ";" and a
 * line end, then registers the name. */
void qved_rtlDeclDef(comp *c, const char *name, void *address, const char *prototype);
/* Registers without writing; a null name appends the address anonymously. */
void qved_rtlDef(comp *c, const char *name, void *address);
/* Appends anonymously; the new entry's index. */
int32_t qved_rtlOffset(comp *c, void *pointer);
/* "name = vector[index];" for every name this unit registered. */
void qved_rtlDump(comp *c, const char *vectorName);
/* The index of a registered name, or -1. */
int32_t qved_rtlIndex(VEXA_INT *vexa, const char *name);

/* The declarations of the built-in functions of the function scope. */
void qved_genExtFuncProto(comp *c, struct htbl *functionScope);
/* The entry that PUT(value, format) of a number row calls for a BIGINT
 * value, which it takes whole with its indicator ("_putbi", "_putbib" for
 * a binary target); null for any other row. */
const char *qved_bigIntPutEntry(const struct FuncSig *row);

#ifdef __cplusplus
}
#endif
#endif

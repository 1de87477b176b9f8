/*
 * rtpool.h - allocators of the compiler and of generated code, and the
 * named pools generated code makes.
 *
 * None of them hands back null on the thread that owns the work: a failed
 * allocation is reported and unwinds (the compile context, or the outermost
 * execution block).  Run-time forms called on another thread report and
 * return null, as the unwinding rules say.
 */
#ifndef VEXA_HOST_RTPOOL_H
#define VEXA_HOST_RTPOOL_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Compile time: reports 0x803fc002 on comp's instance and unwinds comp
 * with 0x817ff30a. */
void *qved_alloc(comp *c, QVPool *pool, size_t size, QVFlags flags);
/* A copy with its terminator; a null or empty text gives null. */
QVChar *qved_strdup(comp *c, QVPool *pool, const QVChar *text);
/* A copy of n QVChars (not terminated). */
QVChar *qved_strndup(comp *c, QVPool *pool, const QVChar *text, size_t n);

/* Run time (`_qvmalloc`): reports 0x817ff30a, releases the held lock (may
 * be null) and unwinds the block with 0x817ff30a. */
void *qved_allocr(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, unsigned size, QVFlags flags,
                  QVLock *held);
void *qved_allocg(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, unsigned size, QVFlags flags);

/* `_makepool`: a new pool named after the block and the two 8-bit name
 * parts (neither null); a non-zero size hint gives it an initial size of
 * 4 x hint bytes.  Failure reports 0x817ff30a and unwinds. */
QVPool *qved_makepool(VEXA_INT *vexa, VEXAC_EXEC *gcb, uint64_t sizeHint, const char *part1,
                      const char *part2);

/* The pool name "YALD|0x<block as 16 upper-case hex digits>|part1|part2"
 * written into buf; at most 1023 characters, a longer name is cut to 1022
 * ending in "....".  Returns the name's length. */
#define VEXA_POOLNAME_CAP 1024
size_t qved_poolName(char buf[VEXA_POOLNAME_CAP], const VEXAC_EXEC *gcb, const char *part1,
                     const char *part2);

#ifdef __cplusplus
}
#endif
#endif

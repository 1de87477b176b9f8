/*
 * csource_runtime.c - stand-ins for the C-source runtime entries a
 * published method's unit calls in these tests (its prologue and its
 * string moves), so that the harnesses and the PostgreSQL extension can
 * run the generated code.  UNITS is the size of one character of the
 * unit's strings: 1, or 2 with national characters (-DUDF_NLS).
 */
#include <stdint.h>
#include <string.h>

#include "qvcsparm.h"

#ifdef UDF_NLS
typedef unsigned short unit_t;
#else
typedef char unit_t;
#endif

struct VEXAC_CHARSTRING {
    int64_t curlen;
    int64_t maxlen;
    int64_t alloclen;
    unit_t *s;
    void *pool;
    int cei;
    void *vexa;
    void *gcb;
};

void xfinit(void) {}

void _initind(void *indicators, int count, int value) { memset(indicators, value, (size_t)count); }

/* The source's text, as much as the target holds. */
void _cstrmov(const struct VEXAC_CHARSTRING *from, struct VEXAC_CHARSTRING *to)
{
    int64_t n = from->curlen < to->maxlen ? from->curlen : to->maxlen;
    if (n < 0) n = 0;
    memmove(to->s, from->s, (size_t)n * sizeof(unit_t));
    to->curlen = n;
}

void _cfreestr(void *str) { (void)str; }

void _nulltocstr(struct VEXAC_CHARSTRING *str) { (void)str; }

void *_memset(void *to, int value, size_t count) { return memset(to, value, count); }

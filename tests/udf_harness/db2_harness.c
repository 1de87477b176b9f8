/*
 * db2_harness.c - plays DB2 calling the published method's functions in
 * parameter style SQL: every argument by address with a short null
 * indicator, text NUL-terminated in a buffer of exactly its size, the
 * result in a buffer of the declared RETURNS size (4 bytes a character
 * with national characters).  Prints one line per call.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* A copy of the text in a buffer of exactly its size. */
static char *copy(const char *t)
{
    size_t n = strlen(t) + 1;
    char *c = malloc(n);
    memcpy(c, t, n);
    return c;
}

#include <sqludf.h>

#include "cases.h"

void SC_p_bad(SQLUDF_DOUBLE *, SQLUDF_VARCHAR *, SQLUDF_DOUBLE *, SQLUDF_NULLIND *, SQLUDF_NULLIND *,
              SQLUDF_NULLIND *, SQLUDF_TRAIL_ARGS_ALL);
void SC_grade(SQLUDF_DOUBLE *, SQLUDF_VARCHAR *, SQLUDF_VARCHAR *, SQLUDF_NULLIND *, SQLUDF_NULLIND *,
              SQLUDF_NULLIND *, SQLUDF_TRAIL_ARGS_ALL);

#ifdef UDF_NLS
#define GRADE_BYTES (4 * 4 + 1 + 1)
#else
#define GRADE_BYTES (4 + 1 + 1)
#endif

static void call(const char *label, const double *age, const char *region)
{
    double a = age ? *age : 0, p = -1;
    short ai = age ? 0 : -1, ri = region ? 0 : -1, pi = 99, gi = 99;
    char *r = region ? copy(region) : NULL;
    char *g = malloc(GRADE_BYTES);
    char state[6] = "00000", fname[257] = "", specname[129] = "", msg[71] = "";
    struct sqludf_scratchpad pad;
    SQLUDF_CALL_TYPE type = 0;
    memset(g, 'x', GRADE_BYTES);
    SC_p_bad(&a, r, &p, &ai, &ri, &pi, state, fname, specname, msg, &pad, &type);
    SC_grade(&a, r, g, &ai, &ri, &gi, state, fname, specname, msg, &pad, &type);
    printf("%s: p_bad=", label);
    if (pi < 0) printf("null"); else printf("%g", p);
    printf(" grade=");
    if (gi < 0) printf("null"); else printf("[%s]", g);
    printf(" state=%s\n", state);
    free(r);
    free(g);
}

int main(void)
{
    UDF_HARNESS_CASES(call);
    return 0;
}

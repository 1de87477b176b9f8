/*
 * teradata_harness.c - plays Teradata calling the published method's
 * functions in parameter style SQL: arguments by address with int null
 * indicators, text NUL-terminated in a buffer of exactly its size (16-bit
 * units with national characters, CHARACTER SET UNICODE), the result in a
 * buffer of the RETURNS size and the 6-byte SQLSTATE.  Prints one line a
 * call, text as UTF-8.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cases.h"
#include "teradata_text.h"

void SC_p_bad(double *, text_t *, double *, int *, int *, int *, char[6]);
void SC_grade(double *, text_t *, text_t *, int *, int *, int *, char[6]);

static void call(const char *label, const double *age, const char *region)
{
    double a = age ? *age : 0, p = -1;
    int ai = age ? 0 : -1, ri = region ? 0 : -1, pi = 99, gi = 99;
    text_t *r = region ? argument(region) : NULL;
    text_t *g = malloc((4 + 1 + 1) * sizeof(text_t));
    char state[6] = "00000";
    memset(g, 'x', (4 + 1 + 1) * sizeof(text_t));
    SC_p_bad(&a, r, &p, &ai, &ri, &pi, state);
    SC_grade(&a, r, g, &ai, &ri, &gi, state);
    printf("%s: p_bad=", label);
    if (pi < 0) printf("null"); else printf("%g", p);
    printf(" grade=");
    if (gi < 0) printf("null"); else show(g);
    printf(" state=%s\n", state);
    free(r);
    free(g);
}

int main(void)
{
    UDF_HARNESS_CASES(call);
    return 0;
}

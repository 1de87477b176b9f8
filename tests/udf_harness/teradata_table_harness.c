/*
 * teradata_table_harness.c - plays Teradata calling the table function
 * "tab" through its phases: pre-init, init, two build calls and the end.
 * The first build call computes the outputs and copies the row id; the
 * second ends the table with SQLSTATE 02000.  Prints one line a build.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvcsparm.h"

#ifdef UDF_NLS
typedef unsigned short text_t;
#else
typedef char text_t;
#endif

void SC_tab(double *, text_t *, int *, double *, text_t *, int *, int *, int *, int *, int *, int *, int *,
            char[6], char[129], char[129], char[257]);

static FNC_Phase phase;
static void *context;

FNC_Mode FNC_GetPhase(FNC_Phase *p)
{
    *p = phase;
    return TBL_MODE_CONST;
}
void *FNC_TblAllocCtx(int size)
{
    free(context);
    context = calloc(1, (size_t)size);
    return context;
}
void *FNC_TblGetCtx(void) { return context; }

static text_t *argument(const char *utf8)
{
    long units;
    int bytes, n = (int)strlen(utf8);
    text_t *t = malloc((size_t)(n + 1) * sizeof(text_t));
#ifdef UDF_NLS
    UTF8ToUNICODE((const unsigned char *)utf8, n, t, n * (int)sizeof(text_t), &units, &bytes);
#else
    memcpy(t, utf8, (size_t)n);
    units = n;
    (void)bytes;
#endif
    t[units] = 0;
    return t;
}

static void show(const text_t *t)
{
#ifdef UDF_NLS
    unsigned char out[64];
    long units;
    int bytes, n = 0;
    while (t[n]) n++;
    UNICODEToUTF8((unsigned short *)t, n * 2, out, (int)sizeof out - 1, &units, &bytes);
    out[bytes] = 0;
    printf("[%s]", (char *)out);
#else
    printf("[%s]", t);
#endif
}

static void table(const char *label, const double *age, const char *region)
{
    double a = age ? *age : 0, p = -1;
    int ai = age ? 0 : -1, ri = region ? 0 : -1, pi = 99, gi = 99;
    int id = 7, idi = 0, idout = -1, idouti = -1, build;
    text_t *r = region ? argument(region) : NULL;
    text_t *g = malloc((4 + 1 + 1) * sizeof(text_t));
    char state[6] = "00000", fname[129] = "", sname[129] = "", msg[257] = "";
    FNC_Phase order[] = {TBL_PRE_INIT, TBL_INIT};
    for (int i = 0; i < 2; i++) {
        phase = order[i];
        SC_tab(&a, r, &id, &p, g, &idout, &ai, &ri, &idi, &pi, &gi, &idouti, state, fname, sname, msg);
    }
    for (build = 1; build <= 2; build++) {
        phase = TBL_BUILD;
        SC_tab(&a, r, &id, &p, g, &idout, &ai, &ri, &idi, &pi, &gi, &idouti, state, fname, sname, msg);
        printf("%s build %d: id=%d p_bad=", label, build, idouti < 0 ? -1 : idout);
        if (pi < 0) printf("null"); else printf("%g", p);
        printf(" grade=");
        if (gi < 0) printf("null"); else show(g);
        printf(" state=%s\n", state);
    }
    phase = TBL_END;
    SC_tab(&a, r, &id, &p, g, &idout, &ai, &ri, &idi, &pi, &gi, &idouti, state, fname, sname, msg);
    free(r);
    free(g);
    free(context);
    context = NULL;
}

int main(void)
{
    double age = 21;
    table("normal", &age, "north");
    table("nulls", NULL, NULL);
    return 0;
}

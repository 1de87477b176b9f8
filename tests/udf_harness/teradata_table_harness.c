/*
 * teradata_table_harness.c - plays Teradata calling the table function
 * "tab" through its phases: pre-init, init, two build calls and the end.
 * The first build call computes the outputs and copies the row id; the
 * second ends the table with SQLSTATE 02000.  Prints one line a build.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "teradata_text.h"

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

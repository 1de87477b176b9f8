/*
 * qxtally.c - a package extension of the tests, built on the object layer
 * the way an extension from outside is: the package "tally" keeps a sum
 * and a count per instance.
 *
 *   add(double x)         adds x (a null or missing x is not counted)
 *   total() -> double     the sum, null before the first add
 *   count() -> integer    how many values were added
 *   label() -> varchar    "tally of N"
 *   report()              a note, a warning and an error
 *   fail()                a fatal report with the id 0
 *
 * Loaded by name as "qxtally" from the extension folder; its version
 * words carry the object layer's tags, and its "yaldapi" interface hands
 * out the extension object.
 */
#include <stdio.h>
#include <string.h>

#include "runtime/objlayer.h"

#define TALLY_EXPORT __attribute__((visibility("default")))

/* A message whose text is its one argument, in the kernel's catalogue. */
#define TALLY_TEXT_MESSAGE 0x80fffa0cu

typedef struct Tally {
    YaldObj base; /* first: the object layer's words */
    double sum;
    int32_t n;
} Tally;

static void say(Tally *t, int (*fn)(YaldObj *, int, ...), const char *text)
{
    QVChar buf[64];
    int n = 0;
    for (; text[n] && n < 63; n++)
        buf[n] = (QVChar)(unsigned char)text[n];
    fn(&t->base, (int)TALLY_TEXT_MESSAGE, n, buf);
}

static void tallyAdd(Tally *t, double x, int8_t *ind)
{
    if (ind && *ind < 0)
        return;
    t->sum += x;
    t->n++;
}

static double tallyTotal(Tally *t, int8_t *ind)
{
    if (ind)
        *ind = t->n ? 8 : -1;
    return t->sum;
}

static int32_t tallyCount(Tally *t, int8_t *ind)
{
    if (ind)
        *ind = 8;
    return t->n;
}

/* The text comes back in a descriptor of the instance's own. */
static VEXAC_CHARSTRING *tallyLabel(Tally *t, VEXAC_CHARSTRING *result)
{
    char text[64];
    int n = snprintf(text, sizeof text, "tally of %d", (int)t->n);
    (void)result;
    return yald_rewrap(&t->base, NULL, text, n, 0);
}

static void tallyReport(Tally *t)
{
    say(t, yaldObjNote, "a note from tally");
    say(t, yaldObjWarn, "a warning from tally");
    say(t, yaldObjError, "an error from tally");
}

static void tallyFail(Tally *t)
{
    QVChar text[] = {'f', 'a', 't', 'a', 'l'};
    yaldObjFatal(&t->base, 0, 5, text);
}

static const QVChar kAdd[] = {'a', 'd', 'd', 0}, kX[] = {'x', 0}, kTotal[] = {'t', 'o', 't', 'a', 'l', 0},
                    kCount[] = {'c', 'o', 'u', 'n', 't', 0}, kLabel[] = {'l', 'a', 'b', 'e', 'l', 0},
                    kReport[] = {'r', 'e', 'p', 'o', 'r', 't', 0}, kFail[] = {'f', 'a', 'i', 'l', 0};

#define METHOD(name, type, fn) {YALD_DESC_METHOD, 0, name, (int32_t)(sizeof name / sizeof name[0] - 1), type, 0, 0, 0, 0, NULL, (void *)(fn)}
#define PARM(name, type, len, flags) {YALD_DESC_PARM, 0, name, (int32_t)(sizeof name / sizeof name[0] - 1), type, len, 0, flags, 0, NULL, NULL}

static const YaldMethodDesc kMethods[] = {
    METHOD(kAdd, 0, tallyAdd),
    PARM(kX, 8, 0, 0),
    METHOD(kTotal, 8, tallyTotal),
    METHOD(kCount, 4, tallyCount),
    METHOD(kLabel, 12, tallyLabel),
    METHOD(kReport, 0, tallyReport),
    METHOD(kFail, 0, tallyFail),
    {YALD_DESC_END, 0, NULL, 0, 0, 0, 0, 0, 0, NULL, NULL},
};

static void *createInstance(YaldExt *ext, YaldObjParms *parms)
{
    parms->size = sizeof(Tally);
    parms->nameWord = "tally";
    parms->poolName = "tally instance";
    return yaldObjCreate(ext, parms);
}

TALLY_EXPORT QVStatus qvextent(QVHandle *h) { return h ? 0 : 1; }

TALLY_EXPORT QVStatus qvextver(QVHandle *h, uint32_t *major, uint32_t *minor)
{
    (void)h;
    uint64_t ma = 1, mi = 0;
    yaldAddVersionMask(&ma, &mi);
    *major = (uint32_t)ma;
    *minor = (uint32_t)mi;
    return 0;
}

/* A new extension object each time: whoever asked destroys it. */
TALLY_EXPORT void *yaldapi(QVExtension *ext, QVJournal *jnl)
{
    (void)ext;
    YaldObjParms info;
    memset(&info, 0, sizeof info);
    info.jnl = jnl;
    info.size = sizeof(YaldExt);
    info.nameWord = "tally";
    info.poolName = "tally extension";
    return yaldExtCreate(&info, kMethods, createInstance);
}

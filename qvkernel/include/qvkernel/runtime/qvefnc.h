/*
 * qvefnc.h - the host function library extension "qvefnc".
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVEFNC", which answers the library.  A lookup by name gives a
 * function record (QVFncStr_S) whose first word is the entry the caller
 * calls; the record's descriptor tells how many arguments of which kinds
 * the function takes, what it gives, and which of the three calling forms
 * its entry has:
 *
 *   one numeric argument (QVFNC_ONE_NUMERIC without QVFNC_ALT_ENTRY):
 *       int32_t entry(double x, double *result)
 *   the parameter block form (neither flag):
 *       int32_t entry(FNCPAR *args, char *result, QVFncStr_S *fn)
 *   the alternate entry (QVFNC_ALT_ENTRY), for functions that keep state
 *   in the record's `persistent` word:
 *       int32_t entry(QVFncStr_S *fn, FNCPAR *args, char *result)
 *
 * `result` is a double for a numeric result and an X_STRING for a text
 * result.  Numbers travel as doubles: a missing value is a NaN, which the
 * functions give back unchanged.  Texts travel as X_STRINGs: QVChar text
 * for a function whose name has no trailing "#", bytes for one whose name
 * ends in "#".
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEFNC_H
#define QVKERNEL_QVEFNC_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEFNC_EXT_NAME "qvefnc"
#define QVEFNC_INTERFACE "QVEFNC"
#define QVEFNC_MAJOR 5
#define QVEFNC_MINOR 0
#define QVEFNC_REVISION 0

/* Statuses of a call. */
#define QVEFNC_OK            0
#define QVEFNC_INVALID_ARGS  1           /* the arguments marked FNCARG_INVALID are outside the domain */
#define QVEFNC_INVALID_ARG1  0x1d805     /* argument n (1 to 10) is invalid: QVEFNC_INVALID_ARG1 + n - 1 */
#define QVEFNC_FAILED        0x8001d802u /* the function could not compute */

/* How a function describes its parameters. */
#define QVFNC_PARM_NUMERIC   0x1u    /* QVFncParmDesc.flags: a number is accepted */
#define QVFNC_PARM_CHARACTER 0x2u    /* a text is accepted */
#define QVFNC_PARM_NOLITERAL 0x1u    /* QVFncParmDesc.byteFlags: a literal is refused */
#define QVFNC_CHAR_RESULT    0x2ull    /* QVFncDescriptor.flags: a text result */
#define QVFNC_LEN_200        0x8ull    /* a text result of 200 characters */
#define QVFNC_LEN_ARG1       0x10ull   /* a text result as long as the first argument */
#define QVFNC_EVEN_COUNT     0x20ull   /* the argument count must be even */
#define QVFNC_ODD_COUNT      0x40ull   /* the argument count must be odd */
#define QVFNC_LEN_1          0x80ull   /* a text result of 1 character */
#define QVFNC_LEN_20         0x100ull  /* a text result of 20 characters */
#define QVFNC_ONE_NUMERIC    0x800ull  /* the entry takes one double and the result's address */
#define QVFNC_ALT_ENTRY      0x1000ull /* the entry takes the function record first */
#define QVFNC_NONDETERM      0x2000ull /* the results are not a function of the arguments */

typedef struct QVFncParmDesc {
    uint32_t flags;    /* QVFNC_PARM_NUMERIC, QVFNC_PARM_CHARACTER */
    uint8_t byteFlags; /* QVFNC_PARM_NOLITERAL */
} QVFncParmDesc;

typedef struct QVFncDescriptor {
    int16_t minArgs, maxArgs; /* maxArgs below minArgs: no upper limit */
    uint64_t flags;           /* QVFNC_* */
    uint32_t nparms;          /* the last descriptor repeats for further arguments */
    const QVFncParmDesc *parms;
} QVFncDescriptor;

struct FNCPAR;
struct X_STRING;

/* A function of the library, one record per lookup: the caller may write
 * its `persistent` word (several records can share one state that way) and
 * gives the record back with Release. */
typedef struct QVFncStr_S {
    void *func;                        /* the entry, in the form the descriptor gives */
    const QVFncDescriptor *descriptor;
    char *ZUNFuncReb;
    long ZUNFuncFnccode;               /* non-zero for a function with a CHAR result */
    void *qvefmtioh;
    void *spare[3];
    char *persistent;                  /* the state the function's calls share */
    void *reserved[7];
} QVFncStr_S;

#define FNCARG_INVALID 0x01 /* FNCARG.flags: the called function found this argument invalid */
#define FNCARG_NUMBER  0x01 /* FNCARG.type: a number (floc) */
#define FNCARG_TEXT    0x02 /* a text (tloc) */
#define FNCARG_CONST   0x04 /* with either: the argument is a constant */
#define FNCARG_COUNT   0x88 /* the leading entry, which holds the argument count */

typedef struct FNCARG {
    char type;
    char flags;
    union {
        long argc;             /* entry 0: the number of arguments */
        double *floc;
        struct X_STRING *tloc;
    } loc;
} FNCARG;

/* The parameter block of one call site.  `persist` names the caller's
 * thread to functions that keep state per thread; null is one thread. */
typedef struct FNCPAR {
    void *priv;
    char access;
    void *persist;
    FNCARG par[1];             /* entry 0 holds the count, 1..count the arguments */
} FNCPAR;

/* A text argument or result: maxlen is the room, curlen the length, both
 * in the unit of the text (QVChar or byte). */
typedef struct X_STRING {
    unsigned short maxlen;
    unsigned short curlen;
    void *data;
} X_STRING;

#ifdef __cplusplus
static_assert(sizeof(QVFncStr_S) == 128, "a library function record is 128 bytes");
static_assert(offsetof(QVFncStr_S, descriptor) == 8, "descriptor at 8");
static_assert(offsetof(QVFncStr_S, ZUNFuncFnccode) == 24, "function code at 24");
static_assert(offsetof(QVFncStr_S, persistent) == 64, "persistent at 64");
static_assert(sizeof(FNCARG) == 16 && offsetof(FNCARG, loc) == 8, "an argument entry is 16 bytes");
static_assert(offsetof(FNCPAR, access) == 8 && offsetof(FNCPAR, persist) == 16 &&
                  offsetof(FNCPAR, par) == 24 && sizeof(FNCPAR) == 40,
              "the parameter block's layout");
static_assert(sizeof(X_STRING) == 16 && offsetof(X_STRING, data) == 8, "X_STRING is 16 bytes");
#endif

struct QVNlsLocale;

typedef struct QVEFNCLibrary QVEFNCLibrary;
typedef struct QVEFNCLibraryOps {
    /* A new record of the function of that name (QVChar text, compared
     * without regard to case; a name ending in "#" is the byte-text form),
     * or null when the library has no such function.  zero is reserved
     * (0); the locale and the host context are the caller's session's. */
    QVFncStr_S *(*Lookup)(QVEFNCLibrary *lib, const QVChar *name, int64_t len, int32_t zero,
                          struct QVNlsLocale *locale, void *hostctx);
    /* Gives a record of Lookup back (null is ignored). */
    void (*Release)(QVEFNCLibrary *lib, QVFncStr_S *fn);
    /* The n-th function of the table (from 0), with its name: null past
     * the end.  For listings and tests. */
    const QVFncDescriptor *(*Entry)(QVEFNCLibrary *lib, int32_t n, const char **name);
} QVEFNCLibraryOps;
struct QVEFNCLibrary {
    const QVEFNCLibraryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

/*
 * vexa_threads.h - the thread set of a SET FROM a thread program and the
 * record of each of its threads.
 *
 * The parser's SET FROM allocates a set zero-filled with room for n + 1
 * thread records and fills the fields marked P; the thread runtime fills
 * the rest when the first thread starts.  Generated code reads only
 * `threadId` of a thread record (through `_gcb->thread`).
 *
 * Plain C layouts (extern "C", standard layout).
 */
#ifndef VEXA_RUNTIME_VEXA_THREADS_H
#define VEXA_RUNTIME_VEXA_THREADS_H

#include "core/base.h"
#include "core/value_types.h"

#include <setjmp.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VEXA_THREADSET VEXA_THREADSET;
typedef struct VEXA_THREAD VEXA_THREAD;
struct Sym;
struct QVEvent;
struct QVThread;
struct QVEQUQueue;
struct QVESQLBBlock;

/* Argument slot types */
#define VEXA_TARG_INT       3u
#define VEXA_TARG_BIGINT    4u
#define VEXA_TARG_DOUBLE    8u
#define VEXA_TARG_CHAR      10u
#define VEXA_TARG_NCHAR     12u
#define VEXA_TARG_DATE      24u
#define VEXA_TARG_TIME      25u
#define VEXA_TARG_TIMESTAMP 26u
#define VEXA_TARG_BINARY    30u

/* One argument of a thread program, as the parent passed it. */
typedef struct VEXA_THREADARG {
    uint32_t type; /* VEXA_TARG_*; 0 while not passed */
    uint32_t pad;
    union {
        struct { int32_t value; int8_t ind; } i;
        struct { int64_t value; int8_t ind; } bi;
        struct { double value; int8_t ind; } d;
        struct { QVTS_DATE_STRUCT value; int8_t ind; } date;
        struct { QVTS_TIMESTAMP_STRUCT value; int8_t ind; } ts;
        VEXAC_CHARSTRING cs; /* char and binary */
        VEXAC_STRING s;      /* nchar */
    } u;
} VEXA_THREADARG;

/* A parent variable bound to a column of the thread program's output row
 * (P), in the thread program's column order. */
typedef struct VEXA_BOUNDCOL {
    struct Sym *var;             /* the parent program's variable */
    struct VEXA_BOUNDCOL *next;
    int64_t dataOffset;          /* of the column's value in the row */
    int64_t indOffset;           /* of its indicator */
    int32_t indWidth;            /* 8 for character, NCHAR, binary and decimal variables, else 1 */
    int32_t padChar;             /* the blank of a CHAR variable's encoding */
    void *data;                  /* run time: the variable's value (a string's descriptor) */
    void *ind;                   /* run time: its indicator, null for strings */
} VEXA_BOUNDCOL;

/* Thread set flags */
#define VEXA_TSET_ARGS_PASSED 0x1u

struct VEXA_THREADSET {
    VEXA_THREADSET *link;        /* P: the previous set of the same thread program */
    void *program;               /* P: the loaded thread program (VexaLoadedProgram) */
    const QVChar *name;          /* P: the set's generated C name */
    VEXA_THREADSET *self;        /* P */
    QVLock *lock;                /* "YALD SHMEM LOCK", made by the first _thread */
    struct QVEQUQueue *blockQueue; /* "YALD Thread Block Sort Queue": threads -> sort thread */
    struct QVEQUQueue *writeQueue; /* "YALD Sorter Write Queue": sort thread -> parent */
    struct QVESQLBBlock *current;  /* the parent's getter: block being read */
    int32_t rowIndex;            /* the parent's getter: next row of that block */
    int32_t n;                   /* P: number of threads */
    uint32_t flags;              /* VEXA_TSET_* */
    uint32_t pad;
    VEXA_BOUNDCOL *columns;      /* P */
    int64_t *users;              /* P: reading threads still using shared run-time records */
    QVJournal *jnl;              /* the parent's journal */
    void *sortContext[8];        /* VEXA_SORTCTX of the sort thread (six words and two it adds) */
    VEXA_INT *vexa;              /* the parent instance, set by _thread */
    VEXA_THREAD *records;        /* P: n + 1 thread records, in threadId order */
    /* -- after the records' address -- */
    VEXA_BOUNDCOL *firstLast;    /* P: the FIRST. and LAST. variables of its BY variables */
    VEXA_THREADSET *next;        /* P: the next set of the parent instance */
    struct QVEDSET *statement;   /* P: the SET FROM's own statement (its BY list and FIRST./LAST.), none without BY */
};

struct VEXA_THREAD {
    struct QVEvent *exitEvent;   /* posted by the kernel when the thread ends; carries its exit status */
    struct QVEvent *argsEvent;   /* posted by _threadSetArgFlag */
    struct QVThread *thread;     /* the running thread */
    sigjmp_buf recovery;         /* the thread's recovery point */
    int32_t status;              /* message code of an exception on the thread */
    int32_t pad;
    VEXA_THREAD *self;           /* P */
    void *aux[4];                /* P, zero-filled: thread programs of kind 0 */
    VEXA_THREADSET *set;         /* P: the owning set */
    int32_t threadId;            /* P: 0..n-1; the field generated code reads */
    int32_t nargs;               /* P: the thread program's parameters */
    VEXA_THREADARG *args;        /* P: nargs zero-filled slots */
    struct VEXAC_EXEC *gcb;      /* the thread's execution block while it runs */
};

#ifdef __cplusplus
}
#endif
#endif

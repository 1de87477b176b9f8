/*
 * sort_thread.h - the sort thread of a thread set: it stands between the
 * thread-program threads, which put their full row blocks on the set's
 * block queue, and the parent program, whose getter reads the set's write
 * queue.  Without BY variables (or in-database) it passes every block on
 * unchanged; with BY variables it sorts every row of every thread through
 * the kernel's sort extension qvesort, writes the sorted rows into row
 * blocks of its own and gives each block metadata that records, for every
 * row, the outermost BY variable whose value changes after it.
 *
 * Plain C layouts (extern "C", standard layout).
 */
#ifndef VEXA_RUNTIME_THREADS_SORT_THREAD_H
#define VEXA_RUNTIME_THREADS_SORT_THREAD_H

#include "core/base.h"
#include "core/sym.h"
#include "runtime/qvedset.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct QVEvent;
struct QVThread;
struct QVESQLBGenerator;
struct QVEVPMover;
struct QVTask;
typedef struct VEXA_THREADSET VEXA_THREADSET;

/* Sort context: six words inside the thread set, the sort thread's
 * argument; the sort thread adds the last two while it runs. */
typedef struct VEXA_SORTCTX {
    struct QVEvent *exitEvent;          /* posted when the sort thread ends */
    struct QVThread *thread;            /* the sort thread */
    QVEDSET *stmt;                      /* the SET statement (its BY variables), or none */
    VEXA_THREADSET *set;                /* the thread set */
    uint64_t reclen;                    /* the thread program's output record length */
    struct QVESQLBGenerator *bufgen;    /* "YALD sort thread bufgen" */
    /* -- while the sort thread runs -- */
    struct QVEVPMover *byvMover;        /* the BY-vector mover */
    uint64_t byvLen;                    /* the BY-vector length */
} VEXA_SORTCTX;

/* Block-metadata flags */
#define QVED_META_BYCHANGE 0x1u /* per-row BY-change entries */
#define QVED_META_INPUTS   0x2u /* per-row input pointers and the per-row byte array */
#define QVED_META_INDSNAME 0x4u /* per-row input pointers (the INDSNAME= value) */
#define QVED_META_INPUTS8  0x8u /* per-row input pointers */

/* Block metadata: the optional record a row block points at (its meta
 * field), zero-filled, made by qved_NewMeta.  In this system it carries
 * flag 1 alone.  BY-change entry of a row: the BY record of the outermost
 * BY variable whose value differs in the next row, or none. */
typedef struct QVED_BLOCKMETA {
    QVPool *pool;                       /* holds the record and its arrays */
    uint32_t flags;                     /* QVED_META_* */
    void **inputs;                      /* one pointer per row, then one byte per row */
    void **inputCursor;                 /* entry of the current row */
    uint8_t *bytes;                     /* the bytes after the input pointers (flag 2) */
    uint8_t *byteCursor;                /* entry of the current row */
    QVEDSET_BYKEY **byChanges;          /* one entry per row (flag 1) */
    QVEDSET_BYKEY **byChangeCursor;     /* entry of the current row */
    QVEDSET_BYKEY **prevSlot;           /* the entry of the row before the current one */
} QVED_BLOCKMETA;

#ifdef __cplusplus
static_assert(sizeof(VEXA_SORTCTX) == 64, "the sort context is eight words");
static_assert(offsetof(VEXA_SORTCTX, reclen) == 32 && offsetof(VEXA_SORTCTX, bufgen) == 40,
              "the sort context's words");
static_assert(sizeof(QVED_BLOCKMETA) == 72, "block metadata is nine words");
static_assert(offsetof(QVED_BLOCKMETA, flags) == 8 && offsetof(QVED_BLOCKMETA, inputs) == 16 &&
                  offsetof(QVED_BLOCKMETA, byChanges) == 48 && offsetof(QVED_BLOCKMETA, prevSlot) == 64,
              "block metadata's fields");
#endif

/* Message codes */
#define VEXA_MSG_SORT_BUFGEN 0x817ff232u /* the sort block generator could not be made */
#define VEXA_MSG_SORT_FAILED 0x817ff233u /* the sort failed */
#define VEXA_MSG_SORT_NOMEM  0x817ff30au /* no memory (also: the exit event could not be made) */
#define VEXA_MSG_SORT_THREAD 0x817ff370u /* the thread could not be made */

/* Exit status of a thread that failed. */
#define VEXA_THREAD_FAILED 0x80fff802u

/* Starts the set's sort thread once: 0, or 0x817ff232, 0x817ff30a or
 * 0x817ff370 (each reported on the instance). */
QVStatus qved_createSortThread(VEXA_THREADSET *set);
/* The thread body; its argument is the set's sort context. */
QVStatus qved_sortThread(void *sortContext);
/* The cleanup handler: drains the block queue releasing every block and
 * closes the write queue (-1); 0. */
QVStatus qved_sortThreadCleanup(struct QVTask *task, void *sortContext);

/* Defines the move instructions of one BY variable at *vecOffset and
 * advances it past them; the BY record gets its vector offset and length.
 * The mover's status. */
QVStatus AddByVarMover(struct QVEVPMover *mover, uint64_t *vecOffset, QVEDSET_BYKEY *by, Sym *var,
                       uint64_t dataOffset, uint64_t dataLength, uint64_t indOffset, int32_t indWidth);
/* The BY record of the outermost BY variable whose bytes differ between
 * two BY vectors, or none when they are equal. */
QVEDSET_BYKEY *computeLastDot(const uint8_t *prev, const uint8_t *cur, uint64_t length,
                              QVEDSET_BYKEY *byList);
/* Block metadata for rows rows (flags 0 gives none); prevSlot becomes the
 * previous-row slot. */
QVED_BLOCKMETA *qved_NewMeta(VEXA_INT *vexa, QVEDSET_BYKEY **prevSlot, QVPool *pool, int32_t rows,
                             int32_t flags);
/* Memory from the pool; on failure reports 0x817ff30a and ends the calling
 * thread with status 0x817ff30a. */
void *qved_alloct(VEXA_INT *vexa, QVPool *pool, size_t size, QVFlags flags);

/* Releases a row block, its metadata first (null does nothing). */
void qved_releaseBlock(void *block);

#ifdef __cplusplus
}
#endif
#endif

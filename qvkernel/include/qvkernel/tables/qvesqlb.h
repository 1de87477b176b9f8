/*
 * qvesqlb.h - the buffer extension "qvesqlb": buffer sets, and buffer
 * generators that hand out row blocks of fixed-size rows.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVESQLB", which answers the buffer factory.  A row block is
 * given back through its own release entry by whoever consumes it, on any
 * thread; blocks outlive the generator that made them.  A generator is
 * used by one thread at a time.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVESQLB_H
#define QVKERNEL_QVESQLB_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVESQLB_EXT_NAME "qvesqlb"
#define QVESQLB_INTERFACE "QVESQLB"
#define QVESQLB_MAJOR 1
#define QVESQLB_MINOR 1
#define QVESQLB_REVISION 1

/* Bytes of a block when the record is shorter; a longer record gets a
 * block of one row. */
#define QVESQLB_BLOCK_BYTES 65536u

/* A row block: rows of recordLength bytes from data on; the number of rows
 * it can hold is capacity / recordLength. */
typedef struct QVESQLBBlock QVESQLBBlock;
struct QVESQLBBlock {
    void (*Release)(QVESQLBBlock *b);
    uint64_t capacity;     /* bytes at data */
    uint64_t recordCount;  /* rows held */
    uint64_t recordLength; /* bytes of one row */
    void *data;
    void *meta;            /* block metadata of the filler, or null */
};

typedef struct QVESQLBGenerator QVESQLBGenerator;
typedef struct QVESQLBGeneratorOps {
    /* A new zero-filled block with recordLength set and recordCount 0, or
     * null when memory ran out. */
    QVESQLBBlock *(*NewBuffer)(QVESQLBGenerator *g);
    void (*Destroy)(QVESQLBGenerator *g);
    /* As NewBuffer, but the row bytes are left as they are: for a filler
     * that clears or writes every byte of each row it hands on (no reader
     * looks past recordCount rows).  Null: only NewBuffer is offered. */
    QVESQLBBlock *(*NewRawBuffer)(QVESQLBGenerator *g);
} QVESQLBGeneratorOps;
struct QVESQLBGenerator {
    const QVESQLBGeneratorOps *ops;
    uint64_t recordLength;
    uint64_t capacity; /* bytes of each block it makes */
};

typedef struct QVESQLBSet QVESQLBSet;
typedef struct QVESQLBSetOps {
    /* A generator of blocks for rows of recordLength bytes (at least 1);
     * name is for diagnostics; the journal may be null.  Null when memory
     * ran out or the length is 0. */
    QVESQLBGenerator *(*CreateGenerator)(QVESQLBSet *s, const char *name, uint64_t recordLength,
                                         QVJournal *jnl);
    /* Generators made from the set stay valid. */
    void (*Destroy)(QVESQLBSet *s);
    /* As CreateGenerator, with blocks of blockBytes when the record is
     * shorter (0: QVESQLB_BLOCK_BYTES).  Null: only CreateGenerator is
     * offered. */
    QVESQLBGenerator *(*CreateGeneratorOf)(QVESQLBSet *s, const char *name, uint64_t recordLength,
                                           uint64_t blockBytes, QVJournal *jnl);
} QVESQLBSetOps;
struct QVESQLBSet {
    const QVESQLBSetOps *ops;
};

typedef struct QVESQLBFactory QVESQLBFactory;
typedef struct QVESQLBFactoryOps {
    /* A new buffer set; name is for diagnostics.  Null when memory ran out. */
    QVESQLBSet *(*CreateSet)(QVESQLBFactory *f, const char *name);
} QVESQLBFactoryOps;
struct QVESQLBFactory {
    const QVESQLBFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

/*
 * optimise.h - optimisation passes the library offers beside the compile
 * road (the compile driver runs none of them): constant propagation, the
 * per-block elimination of repeated conversions and null traps, and the
 * control-flow graph with its log dump.
 *
 * A pass never changes what a program computes: where the tree could hold
 * a value it cannot see (a label that may be jumped to, a statement that
 * writes variables other than its target), it forgets what it knew.
 */
#ifndef VEXA_SEMA_OPTIMISE_H
#define VEXA_SEMA_OPTIMISE_H

#include "core/comp.h"
#include "host/log/log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the passes -------------------------------------------------------------- */

/* Constant propagation over the statement list, folding again after every
 * round that changed something (at most five rounds); returns the list. */
Stmt *qved_ConsProp(Stmt *list, comp *c);
/* Within each basic block of every method of the list: a repeated
 * generated conversion of a variable reads the first one's result, and a
 * repeated null trap of an object becomes a Null statement; returns the
 * list. */
Stmt *qved_CSE(Stmt *list, comp *c);

/* ---- the control-flow graph ------------------------------------------------- */

typedef struct CFGgraph CFGgraph;
typedef struct CFGblock CFGblock;
typedef struct CFGedge CFGedge;

/* A growable array of pointers (blocks or edges). */
typedef struct CFGptrs {
    uint32_t count, capacity;
    void **items;
} CFGptrs;

struct CFGblock {
    CFGgraph *graph;
    uint32_t index;        /* 0 the entry block, 1 the exit block */
    Stmt *first, *last;    /* null for the entry and exit blocks */
    CFGptrs out, in;       /* edges leaving and reaching the block */
};

struct CFGedge {
    CFGgraph *graph;
    uint32_t index;
    CFGblock *source, *target;
};

struct CFGgraph {
    QVPool *pool;          /* "cfg pool": every block, edge and array */
    QVLogger *log;         /* may be null */
    uint32_t nblocks, nedges;         /* at the last completed build */
    uint32_t entryIndex, exitIndex;
    CFGblock *entry, *exit;
    struct {
        uint32_t count, capacity, allocated;
        CFGblock **items;  /* items[count..allocated) are kept for reuse */
    } blocks;
    struct {
        uint32_t count, capacity, allocated;
        CFGedge **items;
    } edges;
};

typedef void (*CFGblockFn)(uint32_t index, Stmt *first, Stmt *last, CFGgraph *g, void *arg);
typedef void (*CFGedgeFn)(uint32_t index, uint32_t source, uint32_t target, CFGgraph *g, void *arg);

/* A new graph holding its entry and exit blocks; QV_OK, or QV_NOMEM with
 * *out null. */
QVStatus cfgCreate(CFGgraph **out, QVLogger *log);
/* Frees the graph and clears the caller's pointer. */
void cfgDestroy(CFGgraph **g);
/* Builds the graph of a Method statement's body anew (the storage of the
 * previous build is reused); QV_OK or QV_NOMEM. */
QVStatus cfgPopulate(CFGgraph *g, Stmt *method);
/* The block where the statement list starts, its last blocks leading to
 * successor; null when memory ran out. */
CFGblock *CFGbuildFromAST(Stmt *first, CFGblock *successor, CFGgraph *g);
CFGedge *CFGcreateEdge(CFGblock *source, CFGblock *target, CFGgraph *g);
void CFG_ForAllBlocks(CFGgraph *g, CFGblockFn fn, void *arg);
void CFG_ForAllEdges(CFGgraph *g, CFGedgeFn fn, void *arg);
/* Callbacks that log one block or one edge at level 3 to the logger given
 * as the argument (the graph's own when it is null). */
void CFGshowblock(uint32_t index, Stmt *first, Stmt *last, CFGgraph *g, void *log);
void CFGshowedge(uint32_t index, uint32_t source, uint32_t target, CFGgraph *g, void *log);
/* The whole graph at level 4 (blocks and edges at level 3). */
void cfgDumpL4O(CFGgraph *g, QVLogger *log);
/* The enum name of a statement kind in 8-bit text, for the logs. */
const char *cfgKindText(uint32_t kind, char *buf, size_t cap);
/* Statement edits through the graph: nothing is done, 0 is returned. */
int cfgGetStmt(CFGgraph *g, CFGblock *b, Stmt *s);
int cfgReplaceStmt(CFGgraph *g, CFGblock *b, Stmt *s);
int cfgPrependStmt(CFGgraph *g, CFGblock *b, Stmt *s);

/* ---- live definitions ---------------------------------------------------------- */

typedef struct LiveDef {
    uint32_t kind;        /* VEXAC_StmtAssign or VEXAC_StmtTrapNull */
    uint32_t convType;    /* the conversion's type (assignments) */
    Sym *source;          /* the converted symbol, or the trapped object */
    void *key2;           /* a second key word: null in every entry made here */
    Sym *target;          /* the assignment's target */
    Stmt *stmt;
} LiveDef;

typedef struct LiveDefs {
    LiveDef *entries;
    uint32_t count, capacity;
    QVPool *pool;
} LiveDefs;

/* QV_OK, or QV_NOMEM with *out null. */
QVStatus createLiveDefs(LiveDefs **out, QVPool *pool);
void clearLiveDefs(LiveDefs *t);
void releaseLiveDefs(LiveDefs **t);
/* The first entry equal to the key in kind, conversion type, source and
 * second key word, or null. */
LiveDef *findLiveDef(LiveDefs *t, const LiveDef *key);
/* 1 when an equal entry is there; else the key is appended and 0 is
 * returned (-1 when the table cannot grow: nothing is recorded). */
int replaceLiveDef(LiveDefs *t, const LiveDef *key);
/* Removes every entry whose source or second key word is the symbol. */
void killLiveUses(LiveDefs *t, const Sym *sym);

#ifdef __cplusplus
}
#endif
#endif

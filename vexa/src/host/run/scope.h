/*
 * scope.h - the scope stack of an execution block: one entry per active
 * block of generated code (program, method, package method), each with the
 * variables the debugger can show.
 */
#ifndef VEXA_HOST_SCOPE_H
#define VEXA_HOST_SCOPE_H

#include "host/host.h"
#include "core/value_types.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

struct Sym;
struct htbl;

/* A variable the debugger shows, with its last value as text. */
typedef struct VEXA_DEBVAR {
    QVString *name;
    uint32_t type;
    struct Sym *sym;
    struct VEXA_DEBVAR *next;
    VEXAC_CHARSTRING value; /* varying, up to 65535 bytes, from the instance pool */
} VEXA_DEBVAR;

#define VEXA_DEBVAR_MAXLEN 65535

typedef struct VEXA_SCOPE {
    QVPool *pool;          /* pool of the block's program data */
    struct htbl *table;    /* the block's compile-time symbol table */
    const QVChar *name;
    int32_t namelen;
    uint32_t flags;
    int32_t ndebvars;
    VEXA_DEBVAR *debvars;
    VEXA_INT *vexa;
    uint8_t step;          /* the debugger's step marker: stop on return to this scope */
    int32_t line;          /* the line of the block's latest statement (the debugger's) */
    struct VEXA_LOCALBLOCK *locals; /* pooled locals of the block's inner DO blocks */
    /* A package method's scope: the run line of the thread before it
     * (its caller's package, or none), put back when the scope ends. */
    uint8_t packageScope;
    const int32_t *callerRunLine;
    const QVString *callerRunSource;
} VEXA_SCOPE;

/* The header of a pooled local of a DO block: kept on its method's scope
 * until the block ends, or the method does when a jump left the block. */
typedef struct VEXA_LOCALBLOCK {
    struct VEXA_LOCALBLOCK *next;
    QVPool *pool;
    size_t pad; /* keeps the storage after the header 16-byte aligned */
} VEXA_LOCALBLOCK;

/* Entries added when the stack is full. */
#define VEXA_SCOPE_GROWTH 5

/* `_allocscope`: pushes a scope; a length below 1 means the name is
 * NUL-terminated.  The stack grows in the block's own pool; failure reports
 * 0x803fc002 and unwinds with 0x817ff30a. */
void qved_allocscope(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, struct htbl *table,
                     const QVChar *name, int namelen, int flags);
/* `_freescope`: pops the current scope, or every scope when all != 0. */
void qved_freescope(VEXA_INT *vexa, VEXAC_EXEC *gcb, int all);
/* Pops every scope and gives the stack's array back to the block's pool:
 * the block is going away (a package object released). */
void qved_freeScopeStack(VEXA_INT *vexa, VEXAC_EXEC *gcb);
/* Releases the pooled locals a scope still keeps. */
void qved_scopeFreeLocals(VEXA_SCOPE *sc);
/* `_curscope`, `_globalscope`: the last and the first entry, or null. */
VEXA_SCOPE *qved_curscope(VEXAC_EXEC *gcb);
VEXA_SCOPE *qved_globalscope(VEXAC_EXEC *gcb);

/* Non-zero for a variable the debugger shows: a variable or parameter of a
 * number type; of a text or binary type unless ESA; of a date or time type
 * unless constant. */
int qved_debuggerShows(const struct Sym *sym);

/* `_debvars`: makes the current scope's debugger variables from its table. */
void qved_debvars(VEXA_INT *vexa, VEXAC_EXEC *gcb);
/* `_debvar` (values/strings/debug_var.cpp, over the string move): stores
 * the value into every debugger variable of the current scope with this
 * name. */
void qved_debvar(VEXA_INT *vexa, VEXAC_EXEC *gcb, const QVChar *name, int namelen,
                 const VEXAC_CHARSTRING *value);

#ifdef __cplusplus
}
#endif
#endif

/*
 * gen_loop_locals.h - a loop's numeric variables in C locals while it
 * runs: copied from the program's record before the loop, used by the
 * loop's code, and written back at every exit and before every runtime
 * entry the loop's code calls (its reports), so that whatever reads the
 * record sees it as if the locals were not there.
 */
#ifndef VEXA_CODEGEN_STMT_GEN_LOOP_LOCALS_H
#define VEXA_CODEGEN_STMT_GEN_LOOP_LOCALS_H

#include "core/base.h"
#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXAC_LOOP_LOCALS_MAX 48  /* variables a loop keeps in locals; any more stay in the record */
#define VEXAC_LOOP_LABELS_MAX 32  /* labels inside the loop a jump may target */

/* The loop being written with its variables in locals: the variables
 * (local k is "__lv<k>" with indicator "__lv<k>_ind") and the labels
 * inside the loop, which a jump reaches without leaving it. */
typedef struct LoopLocals {
    Stmt *loop;
    uint32_t count;
    uint32_t nlabels;
    Sym *syms[VEXAC_LOOP_LOCALS_MAX];
    uint8_t written[VEXAC_LOOP_LOCALS_MAX]; /* assigned by the loop's code (not as the loop's own index) */
    const InternedName *labels[VEXAC_LOOP_LABELS_MAX];
    const Sym *present;                      /* a local known present: its indicator reads as its size */
    uint8_t linesInHandles;                  /* each runtime entry stores its statement's line (see below) */
} LoopLocals;

/* When the loop's code can be seen whole and calls nothing but the
 * reports of its checks (numbers only: assignments, element updates, IF,
 * nested DO, LEAVE and CONTINUE), and it reads or writes variables of the
 * record or parameters by value: declares their locals loaded from the
 * record, defines the write-back, makes c->loopLocals `out` and returns 1.
 * Otherwise writes nothing and returns 0.  Not under the debugger, for a
 * traced statement nor in a C source unit.
 * `lineStoreFollows`: what follows the loop stores the line before
 * anything reads it.  Then, when the loop's conditions are tested in line
 * and each of its statements has a line, the line is stored in the handle
 * of each runtime entry the loop's code calls, "(__LOOPWB, _gcb->line = N,
 * handle)", instead of at each statement: nothing else reads it while the
 * loop runs.  LEAVE and CONTINUE, the index's step past its type and the
 * cancellation still store the line they leave the loop with. */
int qved_loopLocalsOpen(comp *c, Stmt *loop, int lineStoreFollows, LoopLocals *out);
/* The write-back after the loop's last exit; the record is used again. */
void qved_loopLocalsClose(comp *c, LoopLocals *l);

/* While the body and the end checks of the loop are written: its integer
 * index, whose step leaves the loop when it would make the index null, is
 * known present when the body does not assign it, and its indicator is
 * read as the constant it holds.  Null ends that. */
void qved_loopIndexPresent(comp *c, const Sym *index);

/* Whether the index is the one known present (see above). */
int qved_loopIndexKnownPresent(comp *c, const Sym *index);

/* Whether the statement about to be written inside a loop with locals
 * leaves the line to the runtime entries it calls (see above). */
int qved_loopLineInHandles(comp *c, const Stmt *s);

/* The local that holds the variable while the loop is written, or -1. */
int32_t qved_loopLocalOf(comp *c, const Sym *s);
/* "__LOOPWB;" when a loop keeps locals: before a jump out of the loop. */
void qved_genLoopWriteBack(comp *c);
/* Whether a jump to the label leaves the loop that keeps locals. */
int qved_loopJumpLeaves(comp *c, const InternedName *label);

#ifdef __cplusplus
}
#endif
#endif

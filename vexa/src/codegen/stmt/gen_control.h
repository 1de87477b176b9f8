/*
 * gen_control.h - the writers of the control statements: IF, SELECT and
 * DO in all its forms, and the pieces they share (a condition's value, a
 * label at column 0, the scope of a block).
 */
#ifndef VEXA_CODEGEN_STMT_GEN_CONTROL_H
#define VEXA_CODEGEN_STMT_GEN_CONTROL_H

#include "core/base.h"
#include "core/comp.h"
#include "core/sym.h"
#include "sema/instr/instr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* IF (also the subsetting IF), SELECT (a switch over integer constants or
 * an if-else chain) and DO (a block, or a loop with index, WHILE or
 * UNTIL). */
void IfStmt(comp *c, Stmt *s);
void qved_genSelectStmt(comp *c, Stmt *s);
void qved_genDoStmt(comp *c, Stmt *s);

/* The value of a condition or WHEN value: the scalar form of a bare
 * operand, else its temporary (as an argument when asArgument is set, as
 * a value otherwise). */
void qved_genCondValue(comp *c, Expr *e, int asArgument);
/* The test of a condition's value: a decimal is true when it is not zero. */
void qved_genCondTest(comp *c, Expr *e);

/* Whether a condition is a comparison of plain numeric variables and
 * literals, or AND/OR of such, whose instructions (list) are its own nodes
 * only; then qved_genCondTruth writes its truth as one C expression (true
 * when the temporary form's indicator is present and its value not zero),
 * and the list is not written. */
int qved_condInline(comp *c, Expr *cond, InstrList *list);
void qved_genCondTruth(comp *c, Expr *cond);

/* "LAB_<name>:" (or "__done:") at indentation 0, and "goto LAB_<name>;"
 * (or "goto __done;" for "__done" and a missing name). */
void qved_genLabelLine(comp *c, const InternedName *name);
void qved_genGotoLabel(comp *c, const InternedName *name);

/* The prologue and epilogue of a block's scope: its declarations and
 * string descriptors, and at its end the releases of its objects and large
 * strings. */
void qved_genBlockPrologue(comp *c, htbl *scope);
void qved_genBlockEpilogue(comp *c, htbl *scope);

/* Loop pieces: the guard that reports empty or invalid bounds, the C for
 * header of an index loop, and a WHILE or UNTIL test as a break with the
 * cancellation test. */
void GenForLoopGuard(comp *c, int32_t line, Sym *start, Sym *stop, Sym *step);
void GenForLoopHeader(comp *c, Sym *index, Stmt *loop, Sym *start, Sym *stop, Sym *step);
void GenLoopBreak(comp *c, Expr *cond, InstrList *list, int isWhile);
/* The test that ends the run when the caller cancelled it (nothing when the
 * instance has no cancel word). */
void qved_genCancelTest(comp *c);

#ifdef __cplusplus
}
#endif
#endif

/*
 * gen_expr.h - the writers of expressions and statements: an expression
 * node as C text (operators, conversions, bare operands), the statement
 * list of a method, assignment and PUT.
 *
 * Temporaries protocol: a bare scalar operand is written as its symbol;
 * every other node is computed by an instruction (a C statement written
 * before the statement that uses it, in instruction-list order) into its
 * temporary and the temporary's indicator.
 */
#ifndef VEXA_CODEGEN_EXPR_GEN_EXPR_H
#define VEXA_CODEGEN_EXPR_GEN_EXPR_H

#include "core/base.h"
#include "core/comp.h"
#include "core/sym.h"
#include "sema/instr/instr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of expression generation. */
#define VEXA_MSG_CG_CONVERT 0x817ff2bau /* (line, source type, target type) no conversion between them */

/* The scalar form of a bare operand (scalar, parenthesis, format). */
void GenScalar(comp *c, Expr *e);
/* One C statement per entry of an instruction list that has side effects. */
void GenLinearExpr(comp *c, InstrList *list);
/* The instruction list of a statement (none: nothing). */
void qved_genStmtInstrs(comp *c, Stmt *s);
/* The statement that sets a string variable to null (no ";"). */
void GenNullToStr(comp *c, Sym *s);

/* Operators and conversions: one instruction expression without ";". */
void GenBinOp(comp *c, Expr *e);
/* True for an integer sum, difference or product checked for overflow;
 * qved_genCheckedIntOp writes it into its temporary, or, given element
 * (an array read that is one of its operands), into that element in place
 * of the temporary, reached through the pointers __elv and __eli to its
 * value and indicator, which the caller declares (no ";"). */
int qved_isCheckedIntOp(comp *c, const Expr *e);
void qved_genCheckedIntOp(comp *c, Expr *e, Expr *element);
void GenUnOp(comp *c, Expr *e);
void GenFunOp(comp *c, Expr *e);
void GenConvert(comp *c, Expr *e);

/* Every uniq-label point of a method: "__lab_%d: ;" at each 32nd. */
void GenUniqLabel(comp *c, void *node);

/* Assignment: the expression form without ";" (the statement, when given,
 * has its instruction list written first) and the Assign statement. */
void GenAssign(comp *c, Sym *target, Expr *value, Stmt *s);
void qved_genAssignStmt(comp *c, Stmt *s);
/* Whether the assignment is written as straight C (a number from literals,
   variables and + - * of them): it reports nothing and calls no runtime
   entry. */
int qved_assignQuiet(comp *c, Stmt *s);

/* PUT. */
void PutStmt(comp *c, Stmt *s);
/* The value arguments of one PUT item. */
void emitPutArgVal(comp *c, Expr *item);

/* One PUT item's argument group: its directive text, the text's length
 * and its values; more: another item follows. */
void qved_genPutItem(comp *c, Expr *item, bool more);
/* The temporary of an element's subscript: its index counted from 0. */
Sym *qved_putSubscript(ExprList *subscript);

/* The inline built-ins that print every element of an array item: the
 * element loop, each element's text, the joined line (call expressions
 * whose first argument is the call's result). */
void qved_genPutLoopOpen(comp *c, Expr *call);
void qved_genPutArray(comp *c, Expr *call);
void qved_genPutLoopClose(comp *c, Expr *call);

/* A format operand: the address of its bound format record. */
void qved_genFormatRef(comp *c, Expr *e);

/* SUBSTR on the left of an assignment. */
void PSubstrStmtGen(comp *c, Stmt *s);

/* "_gcb->line = N;": the statement's line, which the messages of its run
 * name; written before every statement, and again where a statement runs
 * code after its body (a loop's own checks). */
void qved_genRunLine(comp *c, Stmt *s);

/* Whether every statement stores its line (under the debugger, and in a C
   source unit, which stores none). */
int qved_lineStoresKept(comp *c);

/* Whether the statement's code can neither report, call a runtime entry
   nor unwind: a quiet assignment, an IF tested in line whose branches are
   quiet, a block of quiet statements without declarations. */
int qved_stmtQuiet(comp *c, Stmt *s);

/* Whether the statement's code begins with its line store. */
int qved_stmtStoresLine(comp *c, Stmt *s);

/* Whether what follows the statement in its list stores its line before
   anything reads it; `atEnd` says so for the list's end. */
int qved_lineStoreAfter(comp *c, Stmt *s, int atEnd);

#ifdef __cplusplus
}
#endif
#endif

/*
 * checks.h - the statement checks: each statement is checked and every
 * expression in it typed, with the labels and loop targets of CONTINUE
 * and LEAVE.
 */
#ifndef VEXA_SEMA_CHECKS_H
#define VEXA_SEMA_CHECKS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statements nest at most this deep (an IF's THEN or ELSE, a DO's body, a
 * SELECT's WHEN, a method's body each one level). */
#define VEXA_MAX_NESTING 1000
#define VEXA_MSG_NESTED_TOO_DEEP 0x817ff3fcu /* (line, limit) */
/* An expression is at most this deep (each operand, argument, subscript or
 * parenthesis one level below its parent) and has at most this many nodes:
 * what every recursive pass and both C compilers hold, within the deepest
 * statement nesting. */
#define VEXA_MAX_EXPR_DEPTH 5000
#define VEXA_MAX_EXPR_NODES 100000
#define VEXA_MSG_EXPR_TOO_DEEP 0x817ff4b1u /* (line, limit) */
#define VEXA_MSG_EXPR_TOO_LONG 0x817ff4b2u /* (line, limit) */
/* 1 (SEMERR set, the statement reported) when the statements from first on
 * nest deeper than VEXA_MAX_NESTING, or one of their expressions is deeper
 * than VEXA_MAX_EXPR_DEPTH or larger than VEXA_MAX_EXPR_NODES; measured
 * without recursion. */
int qved_checkNesting(comp *c, Stmt *first);

/* Checks one statement and everything nested in it.  The temporaries of
 * earlier statements become free first. */
void WalkStmt(comp *c, Stmt *s);
/* WalkStmt of each statement of a list, following next pointers as they
 * stand after each check. */
void qved_walkStmtList(comp *c, Stmt *first);

/* An object value stored in an object variable: a method call records the
 * variable as its result holder, and the classes must agree (0x817ff322). */
void qved_objectAssignCheck(comp *c, Sym *target, Expr *value);

/* The per-kind checks WalkStmt calls. */
void AssignStmt(comp *c, Stmt *s);
void DoStmt(comp *c, Stmt *s);
void SelectStmt(comp *c, Stmt *s);
void PSubstrStmt(comp *c, Stmt *s);
void ArrayAssignStmt(comp *c, Stmt *s);
void qved_ifStmt(comp *c, Stmt *s);
void qved_putStmt(comp *c, Stmt *s);
void qved_returnStmt(comp *c, Stmt *s);
void qved_methodStmt(comp *c, Stmt *s);
void qved_callStmt(comp *c, Stmt *s);
void qved_arrayElementStmt(comp *c, Stmt *s);
void qved_labelStmt(comp *c, Stmt *s);
void qved_continueStmt(comp *c, Stmt *s);
void qved_leaveStmt(comp *c, Stmt *s);

/* With a debugger: the statement gets DEBUG and one typed CharString
 * expression per displayable local variable of the current method. */
void LocalDebVars(comp *c, Stmt *s);
/* A debug-variable list node. */
typedef struct DebugVar {
    struct DebugVar *next;
    Expr *expr;
} DebugVar;

/* The statement kind's enum name without "VEXAC_Stmt" ("Goto"). */
const QVChar *TextualizeKind(uint32_t kind);

/* The loop stack: the Do statements enclosing the one being checked. */
void qved_pushLoop(comp *c, Stmt *d);
void qved_popLoop(comp *c);

#ifdef __cplusplus
}
#endif
#endif

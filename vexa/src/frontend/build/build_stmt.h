/*
 * build_stmt.h - statements, the program's top-level list, trace records
 * and labels.
 */
#ifndef VEXA_FRONTEND_BUILD_STMT_H
#define VEXA_FRONTEND_BUILD_STMT_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_END_LABEL     0x817ff257u /* END label matches no label in force */
#define VEXA_MSG_SHORT_LITERAL 0x817ff3d8u /* (line) */

/* A statement with comp's line and debug line. */
Stmt *AllocStmt(comp *c, uint32_t kind);
/* Null for null; else a DOWRAP Do whose body is the statement. */
Stmt *Block(comp *c, Stmt *stmt);
/* Appends a list to comp's top-level list. */
void qved_stmtTree(comp *c, Stmt *list);
/* The last statement of a list, and the last one that is not Null. */
Stmt *qved_lastStmt(Stmt *list);
Stmt *qved_lastStmt2(Stmt *list);
/* Appends a statement chain to a method's body; the chain, or null. */
Stmt *qved_addStmtsToMethod(comp *c, MethodRec *method, Stmt *chain);
/* A new zeroed statement of the kind at the end of the method's body. */
Stmt *qved_appendStmtToMethod(comp *c, MethodRec *method, uint32_t kind);
/* A host string made from the pool, or an unwind when memory ran out. */
QVString *qved_hostString(comp *c, QVPool *pool, const QVChar *text, int64_t len);
/* Trace records, only with the TRACE option: TraceStmt attaches the record
 * to the statement, TraceMark makes one without a statement. */
void TraceStmt(comp *c, Stmt *stmt);
void TraceMark(comp *c);
/* The interned name of the current method for the text. */
InternedName *qved_enl(comp *c, const QVChar *text, int64_t len);
/* A label statement: its interned name heads the method's label chain. */
Stmt *LabelStmt(comp *c, InternedName *name);
/* The label after END, against the chain in force when the block began. */
void CheckEndLabel(comp *c, InternedName *chain, const QVChar *label, int64_t len);
void EnforceLiteralStringLength(comp *c, int64_t len);
/* QVChars of a NUL-terminated text; 0 for null. */
int64_t qved_textLen(const QVChar *t);
/* An ASCII word as NUL-terminated QVChar text in buf, which must hold it. */
const QVChar *qved_asciiText(QVChar *buf, const char *word);
/* Equal without regard to case. */
int qved_textEqualNoCase(const QVChar *a, int64_t alen, const QVChar *b, int64_t blen);

#ifdef __cplusplus
}
#endif
#endif

/*
 * expand.h - arrays whose elements are other variables and the KEEP and
 * DROP lists turned into plain symbol lists (prefixes, ranges and type
 * selections resolved in declaration order), and statements built from
 * short templates such as "( ASGN _N_ 1 )".
 */
#ifndef VEXA_SEMA_EXPAND_H
#define VEXA_SEMA_EXPAND_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when the array is expanded (now or before), 0x803fc003 after a
 * reported error (SEMERR set; the array stays unexpanded). */
QVStatus qved_ExpandArray(comp *c, Sym *array);
/* The list with every pattern node replaced by the symbols it selects, in
 * declaration order; null after an error.  kind is T_VARARRAY (selected
 * symbols must match the array) or T_VARLIST; array is null for the KEEP
 * and DROP lists. */
VarList *ExpandVarlist(comp *c, int kind, Sym *array, VarList *list);

/* The statement of a template "( ASGN t v )" or "( INCR t n )", names
 * found in scope, built as a statement of method; null when the template
 * cannot be read. */
Stmt *qved_stmtInflate(comp *c, htbl *scope, MethodRec *method, const QVChar *text);

typedef struct InflateContext {
    comp *c;
    htbl *scope;
    QVLogger *read, *write;
} InflateContext;
/* Reads one template: the text after ")" and its blanks, or null. */
const QVChar *eatStmt(const QVChar *text, InflateContext *ctx, Stmt **result);

#ifdef __cplusplus
}
#endif
#endif

/*
 * identifiers_syms.h - the identifier and type helpers that work on
 * symbols, scopes, expressions and type records: type records from SQL
 * type codes, their user-facing texts,
 * expression classification, symbol lookup without creation, host strings
 * of names, and the run-time accessors of variable information.
 */
#ifndef VEXA_HOST_IDENTIFIERS_SYMS_H
#define VEXA_HOST_IDENTIFIERS_SYMS_H

#include "core/comp.h"
#include "core/typerec.h"
#include "core/sym.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

void qved_qvts2type(VEXA_INT *vexa, int32_t sqltype, TypeRec *t);

const QVChar *qved_TypeText(const TypeRec *t);
const QVChar *qved_TypeTextSym(const Sym *sym);
const QVChar *qved_TypeTextExpr(const Expr *e);
const QVChar *qved_QVTSType2TypeText(VEXA_INT *vexa, int32_t sqltype);

Expr *qved_bareExpr(Expr *e);
Sym *qved_exprScalar(Expr *e);
Sym *qved_exprTemp(Expr *e);
Sym *qved_exprSymbol(Expr *e);
Sym *qved_exprArray(Expr *e);
int qved_constantTree(const Expr *e);
int qved_numericConstantTree(comp *c, const Expr *e);
/* While the code is generated the answers of qved_numericConstantTree are
 * kept per node (compile pool), which makes asking of every node of a tree
 * linear; nothing may change the tree in between. */
void qved_constTreeMemoBegin(comp *c);
void qved_constTreeMemoEnd(comp *c);
int qved_numericConstantOp(const Expr *e);
int qved_stringConstantOp(const Expr *e);
int qved_ExprHasSideEffect(const Expr *e);
int qved_isVstring(const Sym *sym);
int qved_isVbinary(const Sym *sym);

/* Lookup without creation, the name normalised as a plain lookup does. */
Sym *qvedGetSym(htbl *scope, const QVChar *name, int64_t len, int outer);
htbl *qvedGetGlobalHtbl(htbl *scope);

/* A host string holding a copy of the text (len 0: up to the NUL), from the
 * instance's package pool; reports and unwinds when it cannot be made. */
QVString *qved_stringCreate(comp *c, const QVChar *text, int64_t len);

/* Encoded C names in new pool strings: prefix (or none) + encoded name. */
char *qved_CreatePrefixedCompilerName(comp *c, QVPool *pool, const char *prefix,
                                      const QVChar *text, int64_t len);
char *qved_CreateCompilerName(comp *c, QVPool *pool, const QVChar *text, int64_t len);

/* The instance's encoding id of CHAR data. */
int32_t vexa_cei(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif

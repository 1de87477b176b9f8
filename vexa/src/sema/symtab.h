/*
 * symtab.h - the symbol services of a compile: lookups that enter symbols,
 * symbol typing, predicates and temporaries over the records of
 * core/sym.h (finding symbols in scopes and their data lengths are the
 * host's, host/symbols/symbols.h).
 */
#ifndef VEXA_SEMA_SYMTAB_H
#define VEXA_SEMA_SYMTAB_H

#include "host/host.h"
#include "host/symbols/symbols.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif


/* ---- lookup and entry ------------------------------------------------------ */

Sym *qved_symlkp(htbl *scope, const QVChar *name, int64_t len, uint32_t kind, uint32_t type,
                 int64_t length, int outer);
Sym *qved_symlkp_cei(htbl *scope, const QVChar *name, int64_t len, uint32_t kind, uint32_t type,
                     int32_t cei, int64_t length, int outer);
Sym *qved_createmeth(htbl *methodScope, const QVChar *name, int64_t len);

/* ---- typing ------------------------------------------------------------------ */

QVStatus qved_symSetType(comp *c, Sym *sym, const TypeRec *t);
QVStatus qved_symSetTypeNoAdjustEncoding(comp *c, Sym *sym, const TypeRec *t);
void qved_adjustEncoding(comp *c, TypeRec *t);
QVStatus qved_symSetTypeSym(comp *c, Sym *sym, const Sym *source);
QVStatus qved_symSetTypeExpr(comp *c, Sym *sym, const Expr *e);
QVStatus qved_symSetTypeString(comp *c, Sym *sym);
QVStatus qved_symSetTypeStringColSize(comp *c, Sym *sym, int64_t length);
QVStatus qved_symSetTypeDouble(comp *c, Sym *sym);
QVStatus qved_symSetTypeInt(comp *c, Sym *sym);
QVStatus qved_symSetTypeTinyInt(comp *c, Sym *sym);
void qved_symSetIndSize(Sym *sym);
void qved_symSetDecimalIndSize(Sym *sym, uint32_t decIndSize, uint32_t indSize);
QVStatus qved_symSetStrategy(Sym *sym, uint64_t strategy);
QVStatus qved_symSetHave(comp *c, Sym *sym, void *record);
/* RETAIN with an initial value: an assignment appended to `_prologue`; an
 * earlier initial value of the symbol becomes a statement without code. */
void qved_iretain(comp *c, Sym *sym, Expr *value);
/* Display width of a numeric type, 0 for the others. */
int64_t qved_NumericTypeSize(uint32_t type);

/* ---- predicates ---------------------------------------------------------------- */

int qved_typesMatch(const TypeRec *a, const TypeRec *b);
int qved_symTypesMatch(const Sym *a, const Sym *b);
/* The fraction digits of a TIME or TIMESTAMP declared with a precision
 * (TIME(0) and TIMESTAMP(0) give 0); -1 for any other symbol. */
int32_t qved_symTimePrecision(const Sym *s);
/* The same for two type records: their type codes after the VARYING rule
 * (lengths, scales and encodings aside), DECIMAL and NUMERIC taken as one. */
int qved_typeCodesMatch(const TypeRec *a, const TypeRec *b);
int qved_SymTypesConform(const Sym *a, const Sym *b);
int qved_symIsConst(const Sym *sym);
int qved_symIsIOType(const Sym *sym);
int qved_symIsOkayInScalarVarlist(const Sym *sym);
int qved_symIsIOVar(const Sym *sym);
int qved_symIsOkayInVarlist(const Sym *sym);
int qvedSymIsaVariable(const Sym *sym);
int qved_symIsDefined(const Sym *sym);
QVChar qved_symIsMiss(const QVChar *text, int64_t len);
int qved_TypeRequiresIndicator(uint32_t type);
int qved_typeAllowsMissing(uint32_t type);
int qved_ceiIsUnicode(int32_t cei);
int qved_typeIsNumeric(uint32_t type);
int qved_typeIsChar(uint32_t type);
int qved_typeIsBinary(uint32_t type);
int qved_typeIsIO(uint32_t type);
/* The table symbol of a table-reference argument, or null. */
Sym *qved_GetTable(const ArgNode *arg);

/* ---- prefix variable lists ----------------------------------------------------- */

PrefixEntry *qved_FirstPrefix(PrefixEntry *first);
PrefixEntry *qved_SymFirstPrefix(const Sym *sym);
int qved_PrefixCoversSymName(const PrefixEntry *e, const Sym *sym);
SymList *qvedActivePrefixVars(htbl *scope);

/* ---- temporaries ------------------------------------------------------------------ */

Sym *qved_allocTemp(comp *c, Expr *e, uint32_t type, uint32_t kind);
Sym *qved_allocTempCEI(comp *c, Expr *e, uint32_t type, uint32_t kind, int32_t cei);
Sym *allocTempStrRes(comp *c, Expr *e, uint32_t type, uint32_t kind, int32_t cei);
void initBtype(Btype *bt, comp *c, Expr *e, uint32_t type, uint32_t kind, int32_t cei,
               uint64_t flags);
Sym *allocTempInternal(comp *c, Expr *e, Btype *bt);
/* An object temporary of e made before its class was known (a conversion,
 * an assignment's value, a call's result) takes the class of the object
 * symbol it is stored into or comes from. */
void qved_objectTempClass(Expr *e, const Sym *object);
void qved_freeTemps(comp *c);
/* Method names that compile into the program's own entry points. */
int qved_isaReservedInterfaceMethod(comp *c, const Sym *method);

/* ---- literals ------------------------------------------------------------------------ */

/* The literal symbol of a text (quotes included), shared by equal literals
 * of one type. */
Sym *qved_LiteralSymbol(comp *c, const QVChar *text, int64_t len, uint32_t type, int32_t cei,
                        uint64_t symflags);
/* The constant variable "<stem><counter>" for a literal, flagged CONS and
 * DROP; reported when the name is already a defined variable, and used all
 * the same. */
Sym *qved_constantVariable(comp *c, const char *stem, uint32_t type, int64_t length);

/* ---- messages ------------------------------------------------------------------------ */

QVStatus qvedSymOutputErr(comp *c, QVStatus code, const Sym *sym);
QVStatus qvedSym2OutputErr(comp *c, QVStatus code, const Sym *a, const Sym *b);
QVStatus qvedOutputErrLineSym(comp *c, QVStatus code, int32_t line, const Sym *sym);
QVStatus qvedSymOutputErrLine(comp *c, QVStatus code, int32_t line, const Sym *sym);
/* The line first, then every further argument unchanged. */
#define qvedOutputErrLine(c, code, line, ...) \
    qvedOutputErr((c)->vexa, (code), (int32_t)(line), ##__VA_ARGS__)

QVChar *qved_makeCName(comp *c, const QVChar *text, int64_t len);

#ifdef __cplusplus
}
#endif
#endif

/*
 * symbols.h - the symbol services both a compile and a running program
 * use: scopes of symbols with their iteration and plain lookups, entering
 * a symbol, the data lengths of a variable as an input column and in an
 * output row, and comparing qualified names.
 */
#ifndef VEXA_HOST_SYMBOLS_H
#define VEXA_HOST_SYMBOLS_H

#include "core/comp.h"
#include "core/qualified_name.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- scopes ---------------------------------------------------------------- */

htbl *qved_allocHash(comp *c, QVPool *pool, uint32_t size);
void qved_freeHash(htbl *scope);
int qved_isHashAlloced(const htbl *scope);
void htbl_itr_first(htbl_itr *it, htbl *scope);
int htbl_itr_next(htbl_itr *it);


/* ---- lookup and entry ------------------------------------------------------ */

/* The symbol of the name in the scope (and with outer, the scopes around
 * it), or null.  With literalRule a literal of another type or encoding
 * than kind, type and cei ask for is passed over. */
Sym *qved_scopeSearch(htbl *scope, const QVChar *name, int64_t len, int literalRule, uint32_t kind,
                      uint32_t type, int32_t cei, int outer);
Sym *qved_symfnd(htbl *scope, const QVChar *name, int64_t len, int outer);
Sym *qved_syment(htbl *scope, const QVChar *name, int64_t len);
/* A program declares a name a symbol of the compiler's own already has in
 * this scope: the compiler's symbol takes a free name of its own ("_" and
 * a number appended), so that the program's name is the program's. */
void qved_symMoveGeneratedAside(htbl *scope, const QVChar *name, int64_t len);
/* An extern table of the instance (associative array, 4-byte keys), or null. */
void *qved_createExternSymtab(void *qveaaFactory);

/* ---- data lengths -------------------------------------------------------------- */

/* Data length of a variable as an input column (a Dec or Num variable:
 * the input length of its decimal information) and in an output row (a
 * Dec or Num variable: the output length of its decimal information, the
 * length of its text); otherwise its storage size. */
int64_t qved_in_dlen(const Sym *sym);
int64_t qved_out_dlen(const Sym *sym);
/* Indicator size of a variable as an input column and in an output row:
 * for a Dec or Num variable its decimal information's, else its own (0 an
 * 8-byte length, 1 a flag byte). */
uint32_t qved_in_indSize(const Sym *sym);
uint32_t qved_out_indSize(const Sym *sym);

/* ---- qualified names ------------------------------------------------------------ */

/* 1 when both names are equal part by part, a missing catalog standing
 * for the default one. */
int qved_equalName(const QVChar *defaultCatalog, const QualifiedName *a, const QualifiedName *b);

#ifdef __cplusplus
}
#endif
#endif

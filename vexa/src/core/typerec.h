/*
 * typerec.h - a type as written in a declaration, and its defaults.
 */
#ifndef VEXA_FRONTEND_TYPEREC_H
#define VEXA_FRONTEND_TYPEREC_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Sym Sym;

/* Zero-filled when made. */
typedef struct TypeRec {
    uint64_t flags;     /* VARYING, TIMEPREC, IDENTITY, CHARSET, NATIONAL */
    int32_t type;       /* VEXA_Type* */
    int64_t length;     /* characters, bytes or digits; -1 when not written */
    int32_t scale;      /* decimal places, or fractional-second precision */
    int32_t attr1, attr2;
    int32_t cei;
    Sym *cls;           /* class of an object type */
} TypeRec;

/* Sets the type code with its default length and encoding; clears the rest
 * but for the first attribute, which becomes 1. */
void qved_initType(comp *c, int32_t type, TypeRec *t);
/* The type record of a symbol (its type-carrying flags included) and of an
 * expression (type and length). */
/* Flags of the storage companion of a character or binary variable, or 0. */
uint64_t qved_symStorageFlags(const Sym *sym);
void qved_sym2type(const Sym *sym, TypeRec *t);
void qved_expr2type(const struct Expr *e, TypeRec *t);

#ifdef __cplusplus
}
#endif
#endif

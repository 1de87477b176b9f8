/*
 * builtin_lookup.h - finding a built-in function's row by name in the
 * built-in signature table.
 */
#ifndef VEXA_VALUES_BUILTIN_LOOKUP_H
#define VEXA_VALUES_BUILTIN_LOOKUP_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

struct FuncSig;

/* The first row, in table order, whose name equals the name without regard
 * to case; rows of the C-source set count only when csource is set.  Its
 * flag word goes to *flags.  Null when no row has the name. */
const struct FuncSig *qved_builtinRow(const QVChar *name, int64_t len, int csource,
                                      uint32_t *flags);

#ifdef __cplusplus
}
#endif
#endif

/*
 * package_find.h - the methods of a loaded package by name.
 */
#ifndef VEXA_DRIVER_PACKAGE_FIND_H
#define VEXA_DRIVER_PACKAGE_FIND_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The method symbol, or null when the package has no such method. */
Sym *packageFindFunctionSym(void *packageRecord, comp *c, const QVChar *name, int64_t len);

#ifdef __cplusplus
}
#endif
#endif

/*
 * gen_package.h - the package pieces of a unit: the prototypes of the
 * loaded packages, a package program's method table, its scope function.
 */
#ifndef VEXA_CODEGEN_GEN_PACKAGE_H
#define VEXA_CODEGEN_GEN_PACKAGE_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* For each loaded package of the compile's package cache. */
void qved_genPackagePrototypes(comp *c);
/* A package program: its method table, into the instance. */
void qved_genPackageTable(comp *c);
/* A package program: "__scope", its global scope for the loaders. */
void qved_genScopeFunction(comp *c);

#ifdef __cplusplus
}
#endif
#endif

/*
 * package_protos.h - what a program that uses a loaded package writes
 * into its unit for it: the declarations of the package's methods (bound
 * to their functions in the package program's module) and its scope
 * function, and the head of each call of a package method.
 */
#ifndef VEXA_CODEGEN_PACKAGE_PROTOS_H
#define VEXA_CODEGEN_PACKAGE_PROTOS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PackageRec;
struct PackageMethod;

void packageMethodPrototypes(struct PackageRec *pkg, comp *c);
/* line: the source line of the call expression. */
void packageMethodCall(struct PackageRec *pkg, struct PackageMethod *method, int32_t line, comp *c);

#ifdef __cplusplus
}
#endif
#endif

/*
 * dni_methods.h - the method entries native code finds the methods of a
 * package program by.
 */
#ifndef VEXA_RUNTIME_DNI_METHODS_H
#define VEXA_RUNTIME_DNI_METHODS_H

#include "core/comp.h"
#include "core/dni_table.h"

#ifdef __cplusplus
extern "C" {
#endif

struct PackageRec;

/* Fills the table's method entries, count and default catalog from the
 * package record (instance pool of the compile). */
void qved_dniDescribeMethods(comp *c, struct PackageRec *pkg, VEXA_DNI_TABLE *table);

#ifdef __cplusplus
}
#endif
#endif

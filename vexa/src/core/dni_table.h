/*
 * dni_table.h - the method table of a package program as native code and
 * the execution start see it.
 */
#ifndef VEXA_CORE_DNI_TABLE_H
#define VEXA_CORE_DNI_TABLE_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Method table of a package program; kept by the compile, handed to each
 * new package instance.  The fields the execution start reads: */
typedef struct VEXA_DNI_TABLE {
    void *qvcg;           /* the compiling instance's code generator */
    void *module;         /* the package program's compiled module */
    int32_t nmethods;
    VEXA_INT *vexa;       /* the package program's instance */
    const QVChar *defaultCatalog; /* the compile's default catalog, for name comparisons */
    struct QualifiedName *name;   /* the package's name: a package object's type */
    struct VEXA_DNI_METHOD *entries; /* nmethods method entries, in method order (vexa_dni.h) */
} VEXA_DNI_TABLE;

#ifdef __cplusplus
}
#endif
#endif

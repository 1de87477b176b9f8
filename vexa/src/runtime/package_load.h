/*
 * package_load.h - loading the package a PACKAGE or REQUIRE header names.
 */
#ifndef VEXA_RUNTIME_PACKAGE_LOAD_H
#define VEXA_RUNTIME_PACKAGE_LOAD_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* token: the keyword that began the header (T_PACKAGE or T_REQUIRE). */
void packageLoad(comp *c, int32_t token);

#ifdef __cplusplus
}
#endif
#endif

/*
 * vexa_dni.h - package instances as native code and generated code see
 * them: the method table of a package program (core/dni_table.h) and the
 * release of a package instance (declared with the package objects).
 */
#ifndef VEXA_RUNTIME_VEXA_DNI_H
#define VEXA_RUNTIME_VEXA_DNI_H

#include "host/host.h"
#include "host/run/pkgobj.h"
#include "core/dni_table.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif
#endif

/*
 * package_load.h - loading the package a PACKAGE or REQUIRE header names,
 * the package records made from a package's description, and the lookup
 * of a loaded package's methods by name.
 */
#ifndef VEXA_DRIVER_PACKAGE_LOAD_H
#define VEXA_DRIVER_PACKAGE_LOAD_H

#include "core/comp.h"
#include "frontend/compile_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_PKGEXT_NOT_LOADED          0x817ff308u /* (name, package) */
#define VEXA_MSG_REQUIRED_EXT_NOT_LOADED    0x817ff309u /* (name, package) */
#define VEXA_MSG_PKGEXT_NOT_OBJLAYER_MAJOR  0x817ff37cu /* (loaded name, package) */
#define VEXA_MSG_PKGEXT_NOT_OBJLAYER_MINOR  0x817ff37du /* (loaded name, package) */

/* packageLoad, packageInit and packageFindFunctionSym, which the parser
 * calls, are declared in frontend/compile_services.h. */
/* The package extension the instance loaded under that lower-cased name,
 * or null. */
QVExtension *qved_packageExtension(VEXA_INT *vexa, const QVChar *name, int64_t len);
/* Destroys the extension object the compile's packageLoad asked for (its
 * method descriptions go with it). */
void qved_releasePackageObject(comp *c);
/* The package runtime's logger (App.Nubrel.vexa.package.any), or null. */
QVLogger *qved_packageLogger(VEXA_INT *vexa);
/* Unloads every package extension of the instance. */
void qved_releasePackageExtensions(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif

/*
 * packages.h - packages and stored programs as the front end sees them:
 * the package records of a compile and their cache, the symbols made from
 * a loaded package's description, stored thread and package programs, the
 * table a program is stored into, DROP requests and the program registry.
 */
#ifndef VEXA_FRONTEND_PACKAGES_H
#define VEXA_FRONTEND_PACKAGES_H

#include "core/comp.h"
#include "core/program_records.h"
#include "core/qualified_name.h"
#include "sema/packages/package_cache.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_PACKAGE_NOT_LOADED 0x817ff33du /* (package name) */
#define VEXA_MSG_THREAD_NOT_LOADED  0x817ff33eu /* (thread name) */
/* Why a stored thread or package was not loaded: (kind word, name). */
#define VEXA_MSG_PROGRAM_NOT_FOUND  0x817ff01eu
#define VEXA_MSG_PROGRAM_DAMAGED    0x817ff022u
#define VEXA_MSG_PROGRAM_OTHER_KEY  0x817ff02au
/* The note that tables are read only with the host's --stored-programs. */
#define VEXA_MSG_STORED_ONLY_WITH_TABLES 0x817ff13au
#define VEXA_MSG_NO_STORE_TABLE     0x817ff33cu /* (program name) */

/* A thread program's text compiled in a child instance of its own: the
 * loaded-program record, on the instance's child list; null after a report.
 * A text this run's compile has already checked (checked non-zero) reports
 * only its errors; a text read from a stored-program table is compiled
 * here for the first time against the tables as they are now, and reports
 * its warnings and notes as well. */
VexaLoadedProgram *qved_loadThreadText(comp *c, const VexaLoadedProgram *stored, int checked);
/* A clone of the instance for a stored thread or package, linked into the
 * instance tree (first compile context, program repository, markers). */
VEXA_INT *qved_loaderClone(comp *c);
/* The program store (driver/store): the stored program of the kind (1
 * package, 2 thread) from the table, or null after a report; and 0 when
 * the instance has, or now loads, the cipher of the kind (0 AES, 1 the
 * proprietary one). */
VexaLoadedProgram *qvedLoadStoredProgram(comp *c, Sym *table, uint32_t kind);
QVStatus qvedLoadCipher(VEXA_INT *vexa, uint32_t kind);
/* A package compiled in a child instance of its own from its text, or,
 * without a text, the host-extension package of that name (a plain
 * extension name only); the loaded-program record on the instance's child
 * list, or null (SEMERR set when a compile failed).  A text this run's
 * compile has already checked (checked non-zero) reports only its errors,
 * as a thread's does.  firstLine: the source line the text starts on (0
 * when not known). */
VexaLoadedProgram *qved_loadPackageText(comp *c, const QVChar *name, int64_t len, const QVString *text,
                                        int checked, int32_t firstLine);
/* Destroys the child instances of the instance's loaded thread programs. */
void qved_destroyChildren(VEXA_INT *v);

#define VEXA_MSG_EXT_PARM_TYPE   0x817ff2c2u /* (SQL code, parameter, method, package) */
#define VEXA_MSG_EXT_INOUT_RET   0x817ff2c3u /* (method, package, return type, parameter) */
#define VEXA_MSG_EXT_INOUT_LEN   0x817ff19fu /* (method, package, parameter, SQL type, length) */
#define VEXA_MSG_EXT_RETURN_TYPE 0x817ff2c4u /* (SQL code, method, package) */

typedef struct DclThread DclThread;

void LoadPackage(comp *c, Sym *cls, const QualifiedName *name, TableOpt *options);
void LoadPackageInfo(comp *c, PackageRec *pkg);
/* The yald wrapper methods of a host-extension package, from comp's method
 * descriptions: the first of a list of method statements, or null. */
Stmt *createMethods4Ext(comp *c);
VexaLoadedProgram *LoadProgram(comp *c, const QualifiedName *name, TableOpt *options, uint32_t kind);
void StoreProgram(comp *c, const QualifiedName *name);
int DropPkgOrThread(comp *c, uint32_t kind, Sym *table, VexaDropRequest **out);
/* The host-wide program registry, made on first use, or null. */
void *qved_qvedp(VEXA_INT *vexa);
DclThread *AllocDclThread(comp *c);
void FreeDclThread(comp *c, DclThread *d);
/* The method record calls of a package method are resolved against. */
struct MethodRec *qved_packageMethodRecord(comp *c, PackageRec *pkg, PackageMethod *m);
/* The yald type of a package description's SQL type code. */
uint32_t qved_packageSqlType(int32_t sqltype);

#ifdef __cplusplus
}
#endif
#endif

/*
 * native_calls.h - the native-call descriptor of a host-extension package:
 * its methods with their external and compiler names, signatures and
 * parameter entries, by which the native-call services find a method.
 */
#ifndef VEXA_FRONTEND_NATIVE_CALLS_H
#define VEXA_FRONTEND_NATIVE_CALLS_H

#include <qvkernel/kernel/qvstring.h>

#include "core/comp.h"
#include "frontend/refs/packages.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameter entry flags */
#define VEXA_DNI_ARRAY 1u
#define VEXA_DNI_BYREF 2u

/* One argument record of the native-call services; the front end fills
 * the type and the flag. */
typedef struct VexaDniArg {
    uint32_t type;
    uint32_t flag;
    void *value;
    void *indicator;
} VexaDniArg;

/* A package named by a signature's P letter. */
typedef struct VexaDniSigPkg {
    struct VexaDniSigPkg *next;
    const QualifiedName *name;
} VexaDniSigPkg;

typedef struct VexaDniSig {
    QVString *text;
    VexaDniSigPkg *packages, *lastPackage;
} VexaDniSig;

typedef struct VexaDniMethod {
    QVString *extName;
    char *cname;
    VexaDniSig sig;
    int32_t resultType;
    int32_t nparms;
    void *spare;
    VexaDniArg *parms;
} VexaDniMethod;

typedef struct VexaDni {
    void *qvcg;
    void *instanceHandle;
    int32_t nmethods;
    QVChar *defaultCatalog;
    uint32_t nameLevels;
    QVChar *names[4];           /* catalog, schema, table, the full text */
    VEXA_INT *instance;
    VexaDniMethod methods[1];   /* nmethods of them */
} VexaDni;

/* Builds the package's descriptor when it is a host-extension package
 * without one. */
void ConstructDNI(comp *c, PackageRec *pkg);
/* Appends the signature letter of the symbol's type. */
void ConcatSig(comp *c, VEXA_INT *instance, VexaDniSig *sig, const Sym *sym);

#ifdef __cplusplus
}
#endif
#endif

/*
 * package_cache.h - the package cache of a compile: the package records
 * made or found for the classes a program names, kept under their
 * lower-cased class names.
 */
#ifndef VEXA_SEMA_PACKAGE_CACHE_H
#define VEXA_SEMA_PACKAGE_CACHE_H

#include "core/comp.h"
#include "core/program_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The package records of comp's package cache in its order: *cursor null
 * starts; null after the last. */
PackageRec *qved_packageCacheNext(const comp *c, const void **cursor);
/* The package record cached under a lower-cased class name, in comp's cache
 * or the first compile's, or null. */
PackageRec *qved_packageCacheFind(comp *c, const QVChar *key, int64_t len);
/* Caches a package record under a lower-cased class name in comp's cache. */
void qved_packageCacheAdd(comp *c, const QVChar *key, int64_t len, PackageRec *pkg);
/* Drops from owner's cache the packages a nested compile (maker) entered:
 * their records live in that compile's memory, which goes with it. */
void qved_packageCacheForget(comp *owner, const comp *maker);
/* The package record under the key in owner's cache alone, or null. */
PackageRec *qved_packageCacheFindIn(comp *owner, const QVChar *key, int64_t len);
/* Caches a package record in owner's cache; its memory is maker's, so
 * that qved_packageCacheForget(owner, maker) drops it with that compile. */
void qved_packageCacheAddFor(comp *owner, const QVChar *key, int64_t len, PackageRec *pkg, const comp *maker);

#ifdef __cplusplus
}
#endif
#endif

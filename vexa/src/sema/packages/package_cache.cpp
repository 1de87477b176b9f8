// The package cache of a compile: the package records it made or found,
// under their lower-cased class names, in a chain in the owning compile's
// pool.
#include "sema/packages/package_cache.h"

#include "core/vexa_int.h"
#include "frontend/build/varlists.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"

namespace {

// One entry of the package cache: a chain in the owning compile's pool.
// The record lives in the memory of the compile that made it (maker).
struct CacheEntry {
    CacheEntry *next;
    QVChar *key;
    int64_t len;
    PackageRec *pkg;
    const comp *maker;
};

} // namespace

extern "C" {

PackageRec *qved_packageCacheFindIn(comp *owner, const QVChar *key, int64_t len)
{
    for (auto *e = static_cast<CacheEntry *>(owner->packageCache); e; e = e->next)
        if (e->len == len && zwWMemCmp(e->key, key, len) == 0)
            return e->pkg;
    return nullptr;
}

void qved_packageCacheAddFor(comp *owner, const QVChar *key, int64_t len, PackageRec *pkg, const comp *maker)
{
    auto *e = static_cast<CacheEntry *>(qved_alloc(owner, owner->pool, sizeof(CacheEntry), QVM_ZERO));
    e->key = qved_textDup(owner, owner->pool, key, len);
    e->len = len;
    e->pkg = pkg;
    e->maker = maker;
    e->next = static_cast<CacheEntry *>(owner->packageCache);
    owner->packageCache = e;
}

void qved_packageCacheAdd(comp *c, const QVChar *key, int64_t len, PackageRec *pkg) { qved_packageCacheAddFor(c, key, len, pkg, c); }

void qved_packageCacheForget(comp *owner, const comp *maker)
{
    auto **link = reinterpret_cast<CacheEntry **>(&owner->packageCache);
    while (CacheEntry *e = *link) {
        if (e->maker == maker)
            *link = e->next;
        else
            link = &e->next;
    }
}

PackageRec *qved_packageCacheFind(comp *c, const QVChar *key, int64_t len)
{
    PackageRec *pkg = qved_packageCacheFindIn(c, key, len);
    return pkg || !c->vexa || !c->vexa->firstComp || c->vexa->firstComp == c ? pkg
                                                                             : qved_packageCacheFindIn(c->vexa->firstComp, key, len);
}

PackageRec *qved_packageCacheNext(const comp *c, const void **cursor)
{
    auto *e = static_cast<const CacheEntry *>(*cursor ? static_cast<const CacheEntry *>(*cursor)->next
                                                      : c->packageCache);
    *cursor = e;
    return e ? e->pkg : nullptr;
}
} // extern "C"

// The reader library's entry until the reader itself lands: the factory
// with its version slots and its destroy slot.  Creating a reader is not
// available yet: create answers null.
#include "core/pelto_ext.h"

#include <string.h>

namespace {

QVHandle *gHandle = nullptr;

QVStatus version(PELTO_EXT *, uint64_t *major, uint64_t *minor, uint64_t *revision)
{
    if (major != nullptr)
        *major = 5;
    if (minor != nullptr)
        *minor = 1;
    if (revision != nullptr)
        *revision = 1;
    return 0;
}

QVStatus destroyExt(PELTO_EXT *f)
{
    if (f != nullptr)
        f->pool->ops->Destroy(f->pool);
    return 0;
}

PELTO_INT *create(PELTO_EXT *, PELTO_PARMS *, QVJournal *, const char *) { return nullptr; }

} // namespace

extern "C" {

__attribute__((visibility("default"))) QVStatus qvextent(QVHandle *h)
{
    if (h != nullptr)
        gHandle = h;
    return 0;
}

__attribute__((visibility("default"))) QVStatus qvextver(QVHandle *h, uint32_t *major, uint32_t *minor)
{
    if (major != nullptr)
        *major = 5;
    if (minor != nullptr)
        *minor = 1;
    return qvextent(h);
}

__attribute__((visibility("default"))) PELTO_EXT *pelto(void *, void *)
{
    if (gHandle == nullptr)
        return nullptr;
    QVPoolParms parms;
    memset(&parms, 0, sizeof parms);
    parms.name = "PELTO Extension";
    QVPool *pool = gHandle->PoolCreate(&parms);
    if (pool == nullptr)
        return nullptr;
    auto *f = static_cast<PELTO_EXT *>(pool->ops->Alloc(pool, sizeof(PELTO_EXT), QVM_ZERO));
    if (f == nullptr) {
        pool->ops->Destroy(pool);
        return nullptr;
    }
    memcpy(f->eye, "nevo", 4);
    f->pool = pool;
    f->PELTOGetReqVersion = version;
    f->PELTOGetVersion = version;
    f->PELTODestroyExt = destroyExt;
    f->create = create;
    return f;
}

} // extern "C"

/*
 * Finds repeated 64-bit integers by storing each one as both key and value of an associative
 * array, whose answer to an add tells a new value from one already present. A set must be created
 * before values are added, and is destroyed by its user.
 */
#include "sema/typing/value_set.h"

#include <qvkernel/containers/qveaa.h>

#include "core/vexa_int.h"

namespace {
constexpr int32_t kKeyBytes = 8;
constexpr uint32_t kKeyKind = 3;
constexpr int32_t kGrowth = 2;
} // namespace

extern "C" {

QVEAA *qved_valueSetCreate(comp *c)
{
    QVEAAFactory *f = c->vexa ? c->vexa->qveaa : nullptr;
    if (!f)
        return nullptr;
    QVEAAParms parms{};
    parms.growth = kGrowth;
    parms.valueSize = kKeyBytes;
    parms.maxEntries = -1;
    QVEAA *set = f->ops->Create(f, &parms, c->pool, "SELECT values");
    if (!set)
        return nullptr;
    // 8-byte keys; no limit on the number of WHEN values.
    if (set->ops->ConfigureKeys(set, kKeyBytes, kKeyKind, 0) != QVEAA_OK ||
        set->ops->ConfigureSizes(set, kKeyBytes, -1) != QVEAA_OK) {
        // A set that was only partly configured is released here, so a null result leaves the
        // caller nothing to free.
        set->ops->Destroy(set);
        return nullptr;
    }
    return set;
}

int qved_valueSetAdd(QVEAA *set, int64_t value)
{
    QVStatus st = set->ops->Add(set, &value, sizeof value, &value, sizeof value);
    if (st == QVEAA_OK)
        return 1;
    return st == QVEAA_PRESENT ? 0 : -1;
}

void qved_valueSetDestroy(QVEAA *set)
{
    if (set)
        set->ops->Destroy(set);
}

} // extern "C"

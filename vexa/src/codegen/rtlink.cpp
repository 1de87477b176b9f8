/*
 * rtlink.cpp - the runtime linkage table: registration of named and
 * anonymous entries, the prologue's bindings.
 */
#include <cstring>

#include <qvkernel/containers/qveaa.h>

#include "codegen/emit.h"
#include "codegen/rtlink.h"
#include "core/vexa_int.h"
#include "host/host.h"

namespace {

// Hands out vector positions for addresses and writes the assignments that bind them. A named
// registration looks the name up and appends only when it is new, while an anonymous address goes
// straight to append, which also refreshes the instance's mirror. qved_rtlInitialize has to come
// first, then qved_rtlBeginUnit before a unit registers names, because qved_rtlDump picks entries
// by the unit's mark. An allocation that fails during registration leaves through qved_ljmp_comp
// and does not return to the caller.
[[noreturn]] void outOfMemory(comp *c)
{
    qvedOutputErr(c->vexa, QV_NOMEM);
    qved_ljmp_comp(c, VEXA_MSG_NOMEM);
}

void *allocOrUnwind(comp *c, QVPool *pool, size_t size)
{
    void *p = pool->ops->Alloc(pool, size, QVM_ZERO);
    if (!p) outOfMemory(c);
    return p;
}

VexaRtl *table(comp *c)
{
    VexaRtl *t = c->vexa->rtl;
    if (!t) {
        // Registration before the instance made its table: a programming
        // error of the caller, reported like a failed allocation.
        outOfMemory(c);
    }
    return t;
}

// Makes room for one more element in an array of pointers of the table's
// pool, VEXA_RTL_GROWTH at a time (zero-filled).
template <class T>
void reserveOne(comp *c, VexaRtl *t, T **&array, int32_t used, int32_t &cap)
{
    // With 32 used of 32, the capacity becomes 64; with 31 used nothing happens. The caller's
    // array and capacity change only once the reallocation has succeeded.
    if (used < cap) return;
    int32_t more = used + VEXA_RTL_GROWTH;
    void *p = t->pool->ops->Realloc(t->pool, array, sizeof(T *) * size_t(more), QVM_ZERO);
    if (!p) outOfMemory(c);
    array = static_cast<T **>(p);
    cap = more;
}

void mirror(VEXA_INT *vexa)
{
    vexa->rtVector = vexa->rtl->vector;
    vexa->rtLength = vexa->rtl->count;
}

// Does not look for duplicates: the same address appended twice gets two indexes.
int32_t append(comp *c, VexaRtl *t, void *address)
{
    reserveOne(c, t, t->vector, t->count, t->capacity);
    t->vector[t->count] = address;
    int32_t index = t->count++;
    // Needed after each append, since growing may have moved the vector.
    mirror(c->vexa);
    return index;
}

VexaRtlEntry *find(VexaRtl *t, const char *name, size_t len)
{
    if (t->dict) {
        void *value = nullptr;
        // The stored value is itself an entry pointer, so value points at a pointer and is
        // dereferenced once more.
        if (t->dict->ops->Find(t->dict, name, len, &value) == QVEAA_OK && value)
            return *static_cast<VexaRtlEntry **>(value);
        return nullptr;
    }
    // Without a dictionary the names are scanned. namelen1 counts the terminator, so "abc" with
    // len 3 matches only a stored 4, and memcmp runs only on names of equal length.
    for (int32_t i = 0; i < t->nentries; i++)
        if (size_t(t->entries[i]->namelen1) == len + 1 && std::memcmp(t->entries[i]->name, name, len) == 0)
            return t->entries[i];
    return nullptr;
}

void registerName(comp *c, const char *name, void *address)
{
    VexaRtl *t = table(c);
    size_t len = std::strlen(name);
    VexaRtlEntry *e = find(t, name, len);
    if (e) {
        e->unit = c->rtlUnit; // bound by this unit's prologue too; the first address stays
        return;
    }
    e = static_cast<VexaRtlEntry *>(allocOrUnwind(c, t->pool, sizeof(VexaRtlEntry)));
    e->name = static_cast<char *>(allocOrUnwind(c, t->pool, len + 1));
    std::memcpy(e->name, name, len + 1);
    e->namelen1 = int32_t(len + 1);
    e->unit = c->rtlUnit;
    reserveOne(c, t, t->entries, t->nentries, t->capentries);
    if (t->dict) {
        QVStatus st = t->dict->ops->Add(t->dict, e->name, len, &e, sizeof e);
        if (st == QVEAA_NOMEM || st == QVEAA_FULL) outOfMemory(c);
    }
    t->entries[t->nentries++] = e;
    e->index = append(c, t, address);
}

} // namespace

extern "C" {

QVStatus qved_rtlInitialize(VEXA_INT *vexa)
{
    QVPoolParms parms = {};
    parms.name = "YALD runtime linkage";
    QVPool *pool = Exported_QVHandle->PoolCreate(&parms);
    if (!pool) return QV_NOMEM;
    // The table lives in its own pool, so destroying the pool on a later failure releases the
    // table too.
    auto *t = static_cast<VexaRtl *>(pool->ops->Alloc(pool, sizeof(VexaRtl), QVM_ZERO));
    if (!t) {
        pool->ops->Destroy(pool);
        return QV_NOMEM;
    }
    t->pool = pool;
    if (vexa->qveaa) {
        QVEAAParms ap = {};
        ap.flags = 0;
        ap.keySize = 0;
        ap.capacity = 16;
        ap.keyKind = 13;
        ap.growth = 1;
        ap.valueSize = sizeof(VexaRtlEntry *);
        ap.maxEntries = -1;
        t->dict = vexa->qveaa->ops->Create(vexa->qveaa, &ap, pool, "runtime linkage");
        if (!t->dict) {
            pool->ops->Destroy(pool);
            return QV_NOMEM;
        }
    }
    // Published last: a failed initialization leaves the instance's rtl pointer as it was.
    vexa->rtl = t;
    mirror(vexa);
    return 0;
}

void qved_rtlDestroy(VEXA_INT *vexa)
{
    VexaRtl *t = vexa->rtl;
    vexa->rtl = nullptr;
    vexa->rtVector = nullptr;
    vexa->rtLength = 0;
    if (!t) return;
    // The dictionary was created with this pool, so it goes first. The table is pool storage as
    // well and must not be touched after the pool is destroyed.
    if (t->dict) t->dict->ops->Destroy(t->dict);
    QVPool *pool = t->pool;
    pool->ops->Destroy(pool);
}

void qved_rtlBeginUnit(comp *c)
{
    // Marks start at 1, which lets qved_rtlDump take 0 as "no unit begun".
    if (c->vexa->rtl) c->rtlUnit = ++c->vexa->rtl->units;
}

void qved_rtlDeclDef(comp *c, const char *name, void *address, const char *prototype)
{
    GenByFormat(c, prototype, name);
    GenByFormat(c, ";\n");
    registerName(c, name, address);
}

void qved_rtlDef(comp *c, const char *name, void *address)
{
    if (name)
        registerName(c, name, address);
    else
        append(c, table(c), address);
}

int32_t qved_rtlOffset(comp *c, void *pointer) { return append(c, table(c), pointer); }

void qved_rtlDump(comp *c, const char *vectorName)
{
    VexaRtl *t = c->vexa->rtl;
    if (!t || !c->rtlUnit) return;
    for (int32_t i = 0; i < t->nentries; i++) {
        // Anonymous entries are not in this list and get no assignment; code reaches them by the
        // index qved_rtlOffset returned.
        VexaRtlEntry *e = t->entries[i];
        if (e->unit == c->rtlUnit) GenByFormat(c, "%s = %s[%d];\n", e->name, vectorName, e->index);
    }
}

// Ignores unit marks, so a name registered only by an earlier unit is found too.
int32_t qved_rtlIndex(VEXA_INT *vexa, const char *name)
{
    if (!vexa->rtl || !name) return -1;
    VexaRtlEntry *e = find(vexa->rtl, name, std::strlen(name));
    return e ? e->index : -1;
}

} // extern "C"

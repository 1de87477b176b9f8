// The live-definition table of the per-block pass: the generated
// conversions and null traps seen so far in one basic block.
#include "sema/optimise/optimise.h"

namespace {

// The table is an unordered array searched from the front. Removal moves the last entry into the
// hole and growth may move the whole array, so a pointer from findLiveDef holds only until the
// table next changes.
constexpr uint32_t kFirstEntries = 64;
constexpr uint32_t kMoreEntries = 32;

// Target and statement stay out of the comparison, so a repeat is found whichever variable it
// assigns.
bool sameKey(const LiveDef &a, const LiveDef &b)
{
    return a.kind == b.kind && a.convType == b.convType && a.source == b.source && a.key2 == b.key2;
}

} // namespace

extern "C" {

QVStatus createLiveDefs(LiveDefs **out, QVPool *pool)
{
    *out = nullptr;
    auto *t = static_cast<LiveDefs *>(pool->ops->Alloc(pool, sizeof(LiveDefs), QVM_ZERO));
    if (!t)
        return QV_NOMEM;
    t->entries = static_cast<LiveDef *>(pool->ops->Alloc(pool, sizeof(LiveDef) * kFirstEntries, QVM_ZERO));
    if (!t->entries) {
        pool->ops->Free(pool, t);
        return QV_NOMEM;
    }
    t->capacity = kFirstEntries;
    t->pool = pool;
    *out = t;
    return QV_OK;
}

// The array and its capacity stay for the next block to fill.
void clearLiveDefs(LiveDefs *t) { t->count = 0; }

void releaseLiveDefs(LiveDefs **t)
{
    if (!t || !*t)
        return;
    QVPool *pool = (*t)->pool;
    pool->ops->Free(pool, (*t)->entries);
    pool->ops->Free(pool, *t);
    *t = nullptr;
}

LiveDef *findLiveDef(LiveDefs *t, const LiveDef *key)
{
    for (uint32_t i = 0; i < t->count; i++)
        if (sameKey(t->entries[i], *key))
            return &t->entries[i];
    return nullptr;
}

int replaceLiveDef(LiveDefs *t, const LiveDef *key)
{
    // Despite the name, an equal entry keeps its old target and statement.
    if (findLiveDef(t, key))
        return 1;
    if (t->count == t->capacity) {
        // A full table of 64 entries grows to 96, then 128.
        const uint32_t cap = t->capacity + kMoreEntries;
        void *n = t->pool->ops->Realloc(t->pool, t->entries, sizeof(LiveDef) * cap, QVM_ZERO);
        if (!n)
            return -1;
        t->entries = static_cast<LiveDef *>(n);
        t->capacity = cap;
    }
    t->entries[t->count++] = *key;
    return 0;
}

// Entries that merely have the symbol as target survive; assignCSE removes those through
// killTargets.
void killLiveUses(LiveDefs *t, const Sym *sym)
{
    for (uint32_t i = 0; i < t->count;) {
        const LiveDef &e = t->entries[i];
        if (e.source == sym || (e.key2 != nullptr && e.key2 == sym))
            t->entries[i] = t->entries[--t->count]; // the last entry is examined in its place
        else
            i++;
    }
}

} // extern "C"

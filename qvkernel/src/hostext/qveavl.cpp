// The ordered-set extension "qveavl": a balanced tree of the caller's
// records (a std::set ordered by the records' keys) that also keeps every
// record's next and previous links in its first two words.
#include <string.h>

#include <new>
#include <set>

#include "qvkernel/containers/qveavl.h"
#include "containers/qveaa_array.h"
#include "registry.h"

namespace {

// Keeps caller-owned records in a std::set of pointers, ordered by a key at a fixed offset inside
// each record, and threads them into a doubly linked list in the same order. create fixes the key
// kind and offset; insert and remove then change the set and the links together, so a walk along
// the links agrees with the set. Records are not copied or freed here, so each must stay alive,
// with its key unchanged, while it is in the tree.
QVChar fold(QVChar c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// -1, 0 or 1 for two keys of one kind.
int compareKeys(uint32_t kind, const void *a, const void *b)
{
    switch (kind) {
    case QVEAVL_KEY_U32: {
        uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
        return x < y ? -1 : x > y;
    }
    case QVEAVL_KEY_U64: {
        uint64_t x = *static_cast<const uint64_t *>(a), y = *static_cast<const uint64_t *>(b);
        return x < y ? -1 : x > y;
    }
    default: {
        const QVEAVLName *x = static_cast<const QVEAVLName *>(a);
        const QVEAVLName *y = static_cast<const QVEAVLName *>(b);
        int64_t n = x->len < y->len ? x->len : y->len;
        // Folded characters decide first, then length: "ab" equals "AB", and "AB" sorts before
        // "abc" because the shared part ties.
        for (int64_t i = 0; i < n; i++) {
            QVChar p = fold(x->text[i]), q = fold(y->text[i]);
            if (p != q)
                return p < q ? -1 : 1;
        }
        return x->len < y->len ? -1 : x->len > y->len;
    }
    }
}

// A probe stands for a key during lookups.
struct Probe {
    const void *key;
};

// Compares record with record and record with probe. is_transparent enables the find that takes a
// Probe, so a lookup needs no dummy record built around the key.
struct KeyLess {
    using is_transparent = void;
    uint32_t kind, offset;
    const void *keyOf(const void *record) const { return static_cast<const char *>(record) + offset; }
    bool operator()(const void *a, const void *b) const { return compareKeys(kind, keyOf(a), keyOf(b)) < 0; }
    bool operator()(const Probe &a, const void *b) const { return compareKeys(kind, a.key, keyOf(b)) < 0; }
    bool operator()(const void *a, const Probe &b) const { return compareKeys(kind, keyOf(a), b.key) < 0; }
};

using RecordSet = std::set<void *, KeyLess>;

struct Tree {
    // Must stay first: treeOf casts the interface pointer straight to Tree.
    QVEAVL base;
    RecordSet records;
    explicit Tree(const KeyLess &less) : records(less) {}
};

Tree *treeOf(QVEAVL *t) { return reinterpret_cast<Tree *>(t); }
QVEAVLLinks *links(void *record) { return static_cast<QVEAVLLinks *>(record); }

// Splices the record just added between its set neighbours. With 10 and 30 present, adding 20
// links it to both, then points 10 forward and 30 back to it; at either end the missing side is
// null.
void relink(RecordSet &s, RecordSet::iterator it)
{
    void *prev = it == s.begin() ? nullptr : *std::prev(it);
    auto nextIt = std::next(it);
    void *next = nextIt == s.end() ? nullptr : *nextIt;
    links(*it)->prev = prev;
    links(*it)->next = next;
    if (prev != nullptr)
        links(prev)->next = *it;
    if (next != nullptr)
        links(next)->prev = *it;
}

QVStatus insert(QVEAVL *self, void *record, void **existing)
{
    Tree *t = treeOf(self);
    try {
        auto [it, added] = t->records.insert(record);
        // The record already holding an equal key stays, and the new record's links are not
        // touched.
        if (!added) {
            if (existing != nullptr)
                *existing = *it;
            return QVEAVL_PRESENT;
        }
        relink(t->records, it);
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    return QV_OK;
}

void *find(QVEAVL *self, const void *key)
{
    Tree *t = treeOf(self);
    auto it = t->records.find(Probe{key});
    return it == t->records.end() ? nullptr : *it;
}

void *first(QVEAVL *self)
{
    Tree *t = treeOf(self);
    return t->records.empty() ? nullptr : *t->records.begin();
}

void *last(QVEAVL *self)
{
    Tree *t = treeOf(self);
    return t->records.empty() ? nullptr : *t->records.rbegin();
}

QVStatus remove(QVEAVL *self, void *record)
{
    Tree *t = treeOf(self);
    auto it = t->records.find(record);
    // The search goes by key, so it may land on another record with an equal key; only the very
    // record passed in is removed.
    if (it == t->records.end() || *it != record)
        return QV_NOTFOUND;
    void *prev = links(record)->prev, *next = links(record)->next;
    if (prev != nullptr)
        links(prev)->next = next;
    if (next != nullptr)
        links(next)->prev = prev;
    links(record)->prev = links(record)->next = nullptr;
    t->records.erase(it);
    return QV_OK;
}

int64_t count(QVEAVL *self) { return (int64_t)treeOf(self)->records.size(); }

void destroy(QVEAVL *self) { delete treeOf(self); }

const QVEAVLOps kTreeOps = {insert, find, first, last, remove, count, destroy};

QVEAVL *create(QVEAVLFactory *, const QVEAVLParms *parms, QVPool *, const char *)
{
    // The links overwrite the start of each record, so the key has to lie beyond them.
    if (parms == nullptr || parms->keyOffset < sizeof(QVEAVLLinks))
        return nullptr;
    // compareKeys treats any other kind as a name, so unknown kinds are refused here.
    if (parms->keyKind != QVEAVL_KEY_U32 && parms->keyKind != QVEAVL_KEY_U64 &&
        parms->keyKind != QVEAVL_KEY_NAME)
        return nullptr;
    Tree *t = new (std::nothrow) Tree(KeyLess{parms->keyKind, parms->keyOffset});
    if (t == nullptr)
        return nullptr;
    t->base.ops = &kTreeOps;
    return &t->base;
}

const QVEAVLFactoryOps kFactoryOps = {create};
QVEAVLFactory gFactory = {&kFactoryOps};

void *qveavlInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEAVL_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQveavlExtension = {QVEAVL_EXT_NAME, QVEAVL_MAJOR, QVEAVL_MINOR,
                                          QVEAVL_REVISION, qveavlInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQveavlExtension)

// In-process stand-ins of the host extensions the reader loads, for each
// one the kernel does not offer: an ordered set of named records, bounded
// blocking queues of (kind, item) pairs, and a block generator that counts
// its blocks.  The reader tests and the reader benchmark use them.
#include "pelto_standins.h"

#include <qvkernel/qvkboot.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "test_extensions.h"

namespace peltotest {

namespace {

// ---- a bounded blocking queue of (kind, item) pairs ---------------------------------

QVStatus qPut(PeltoQueue *q, uint32_t kind, void *item, int32_t)
{
    TestQueue *t = tq(q);
    std::unique_lock<std::mutex> lk(t->mu);
    // A full queue holds the writer back. The wait also ends when no writer is left, and the put
    // is then refused even if there is room.
    t->cv.wait(lk, [t] { return t->items.size() < t->depth || t->writersLeft == 0; });
    if (t->writersLeft == 0)
        return QV_CLOSED;
    t->items.emplace_back(kind, item);
    // Readers and writers wait on the same condition variable, so all are woken: waking just one
    // could pick a thread that still cannot go on.
    t->cv.notify_all();
    return 0;
}

QVStatus qGet(PeltoQueue *q, uint32_t *kind, void **item, int32_t)
{
    TestQueue *t = tq(q);
    std::unique_lock<std::mutex> lk(t->mu);
    t->cv.wait(lk, [t] { return !t->items.empty() || t->writersLeft == 0; });
    // Closing does not drop queued items. With two items left and writersLeft at 0, two gets
    // succeed and the third answers QV_CLOSED.
    if (t->items.empty())
        return QV_CLOSED;
    *kind = t->items.front().first;
    *item = t->items.front().second;
    t->items.pop_front();
    t->cv.notify_all();
    return 0;
}

QVStatus qClose(PeltoQueue *q, int32_t)
{
    TestQueue *t = tq(q);
    std::lock_guard<std::mutex> lk(t->mu);
    if (t->writersLeft == 0)
        return QV_CLOSED;
    // Each close takes one writer away: with two writers the first close leaves the queue open,
    // the second ends it and wakes everyone waiting.
    t->writersLeft--;
    t->closedByWriter = true;
    t->cv.notify_all();
    return 0;
}

void qDestroy(PeltoQueue *q) { delete tq(q); }

const PeltoQueueOps kQueueOps = {qPut, qGet, qClose, qDestroy};

PeltoQueue *qCreate(PeltoQueueFactory *, const PeltoQueueParms *p, QVJournal *, const char *)
{
    TestQueue *t = new TestQueue();
    t->base.ops = &kQueueOps;
    // Zero or missing parameters become 1, since a depth of 0 would block every put and 0 writers
    // would mean a queue closed from the start.
    t->depth = p != nullptr && p->depth > 0 ? p->depth : 1;
    t->writersLeft = p != nullptr && p->writers > 0 ? (int)p->writers : 1;
    return &t->base;
}

const PeltoQueueFactoryOps kQueueFactoryOps = {qCreate};
PeltoQueueFactory gQueueFactory = {&kQueueFactoryOps};

// ---- a block generator of a fixed number of rows per block --------------------------

void blockRelease(PeltoBlock *b)
{
    TestBlock *t = reinterpret_cast<TestBlock *>(b);
    // The count is reached through gen, so a generator must outlive its blocks.
    t->gen->released++;
    std::free(b->data);
    delete t;
}

PeltoBlock *newBuffer(PeltoBlockGenerator *g)
{
    TestGenerator *tg = reinterpret_cast<TestGenerator *>(g);
    TestBlock *b = new TestBlock();
    b->gen = tg;
    b->base.Release = blockRelease;
    b->base.capacity = g->capacity;
    b->base.recordLength = g->recordLength;
    // Zeroed memory, so bytes that a filler leaves unwritten read as 0.
    b->base.data = std::calloc(1, g->capacity);
    tg->made++;
    return &b->base;
}

// The caller of testGeneratorInit owns the generator's storage, so nothing is freed here.
void genDestroy(PeltoBlockGenerator *) {}

const PeltoBlockGeneratorOps kGenOps = {newBuffer, genDestroy};

// ---- a stand-in ordered set: a sorted doubly linked list of the records ----

struct NameKey {
    const QVChar *text;
    int64_t len;
};

// Folds ASCII a to z and leaves other characters alone: 'b' is 98 and becomes 66, 'B'.
QVChar fold(QVChar c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Orders by the first folded character that differs, then by length: "ab" equals "AB", and "ab"
// comes before "ABC" because the shared part is equal and it is shorter.
int compareNames(const NameKey *a, const NameKey *b)
{
    int64_t n = a->len < b->len ? a->len : b->len;
    for (int64_t i = 0; i < n; i++) {
        QVChar x = fold(a->text[i]), y = fold(b->text[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a->len == b->len ? 0 : (a->len < b->len ? -1 : 1);
}

struct ListTree {
    PeltoTree base;
    uint32_t keyOffset;
    void *head;
    int64_t count;
};

// The links lie at the very start of each record, so linking a record allocates nothing.
PeltoTreeLinks *links(void *r) { return static_cast<PeltoTreeLinks *>(r); }
const NameKey *keyOf(ListTree *t, const void *r)
{
    return reinterpret_cast<const NameKey *>(static_cast<const char *>(r) + t->keyOffset);
}

// A linear scan from the head; the key is a NameKey, not a whole record.
void *treeFind(PeltoTree *pt, const void *key)
{
    ListTree *t = reinterpret_cast<ListTree *>(pt);
    for (void *r = t->head; r != nullptr; r = links(r)->next)
        if (compareNames(keyOf(t, r), static_cast<const NameKey *>(key)) == 0)
            return r;
    return nullptr;
}

// Links the caller's record in without copying it, so its memory must stay valid, and its key
// unchanged, while it is in the list.
QVStatus treeInsert(PeltoTree *pt, void *record, void **existing)
{
    ListTree *t = reinterpret_cast<ListTree *>(pt);
    // A name that differs only in ASCII case counts as present; the list is then left as it was.
    if (void *e = treeFind(pt, keyOf(t, record))) {
        if (existing)
            *existing = e;
        return PELTO_TREE_PRESENT;
    }
    void *prev = nullptr, *at = t->head;
    // Stops at the first greater key or at the end, as equal keys were ruled out above. Inserting
    // B into A, C stops with prev at A and at on C.
    while (at != nullptr && compareNames(keyOf(t, at), keyOf(t, record)) < 0) {
        prev = at;
        at = links(at)->next;
    }
    links(record)->prev = prev;
    links(record)->next = at;
    if (at != nullptr)
        links(at)->prev = record;
    if (prev != nullptr)
        links(prev)->next = record;
    else
        t->head = record;
    t->count++;
    return 0;
}

void *treeFirst(PeltoTree *pt) { return reinterpret_cast<ListTree *>(pt)->head; }
void *treeLast(PeltoTree *pt)
{
    // No tail pointer is kept, so the last record is found by walking the list; an empty list
    // gives null.
    void *r = treeFirst(pt);
    while (r != nullptr && links(r)->next != nullptr)
        r = links(r)->next;
    return r;
}

// Unlinks through the record's own links without a search, so the record must be in this very
// list.
QVStatus treeRemove(PeltoTree *pt, void *record)
{
    ListTree *t = reinterpret_cast<ListTree *>(pt);
    PeltoTreeLinks *l = links(record);
    if (l->prev != nullptr)
        links(l->prev)->next = l->next;
    else
        t->head = l->next;
    if (l->next != nullptr)
        links(l->next)->prev = l->prev;
    l->next = l->prev = nullptr;
    t->count--;
    return 0;
}

int64_t treeCount(PeltoTree *pt) { return reinterpret_cast<ListTree *>(pt)->count; }
// Frees the list header alone; the records stay with their owner.
void treeDestroy(PeltoTree *pt) { std::free(pt); }

const PeltoTreeOps kTreeOps = {treeInsert, treeFind, treeFirst, treeLast, treeRemove, treeCount, treeDestroy};

PeltoTree *treeCreate(PeltoTreeFactory *, const PeltoTreeParms *p, QVPool *, const char *)
{
    // An offset below 16 is refused because the start of a record holds the links, which a key
    // there would overlap.
    if (p == nullptr || p->keyKind != PELTO_TREE_KEY_NAME || p->keyOffset < 16)
        return nullptr;
    // Zeroed memory makes an empty list: head is null and count is 0.
    ListTree *t = static_cast<ListTree *>(std::calloc(1, sizeof(ListTree)));
    if (t != nullptr) {
        t->base.ops = &kTreeOps;
        t->keyOffset = p->keyOffset;
    }
    return &t->base;
}

const PeltoTreeFactoryOps kTreeFactoryOps = {treeCreate};
PeltoTreeFactory kTreeFactory = {&kTreeFactoryOps};

void *treeInterface(const QVChar *name, size_t len, QVJournal *)
{
    static const char kName[] = PELTO_TREE_INTERFACE;
    // sizeof counts the closing NUL, which len does not.
    if (len != sizeof kName - 1)
        return nullptr;
    for (size_t i = 0; i < len; i++)
        if (name[i] != (QVChar)kName[i])
            return nullptr;
    return &kTreeFactory;
}

// Exact match, case included, of a counted name against a NUL-terminated one.
bool interfaceIs(const QVChar *name, size_t len, const char *want)
{
    size_t n = std::strlen(want);
    if (len != n)
        return false;
    for (size_t i = 0; i < len; i++)
        if (name[i] != (QVChar)want[i])
            return false;
    return true;
}

void *queueInterface(const QVChar *name, size_t len, QVJournal *)
{
    return interfaceIs(name, len, PELTO_QUEUE_INTERFACE) ? testQueueFactory() : nullptr;
}

void *moverInterface(const QVChar *name, size_t len, QVJournal *)
{
    return interfaceIs(name, len, PELTO_MOVER_INTERFACE) ? qvkValueMovers() : nullptr;
}

// Loads the extension merely to see whether it is there; e unloads it again on return.
bool kernelHas(const char *name)
{
    yaldtest::LoadedExtension e(name);
    return e.get() != nullptr;
}

} // namespace

// Valid for queues made by qCreate, where base is the first member of a TestQueue.
TestQueue *tq(PeltoQueue *q) { return reinterpret_cast<TestQueue *>(q); }

void *testQueueFactory() { return &gQueueFactory; }

PeltoQueue *testQueueCreate(uint32_t depth)
{
    PeltoQueueParms p{};
    p.writers = 1;
    // With one writer, a single close ends the queue.
    p.depth = depth;
    return qCreate(nullptr, &p, nullptr, "test");
}

void testGeneratorInit(TestGenerator *g, uint64_t recordLength, uint64_t capacity)
{
    g->base.ops = &kGenOps;
    g->base.recordLength = recordLength;
    g->base.capacity = capacity;
}

void ensureHostExtensions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, because the kernel is handed pointers to these entries and they must not vanish
        // when the lambda returns.
        static const QVKExtensionDef kDefs[] = {
            {PELTO_TREE_EXT_NAME, 2, 0, 3, treeInterface},
            {PELTO_QUEUE_EXT_NAME, 1, 1, 0, queueInterface},
            {PELTO_MOVER_EXT_NAME, 1, 1, 0, moverInterface},
        };
        for (const QVKExtensionDef &d : kDefs)
            if (!kernelHas(d.name))
                qvkRegisterExtension(&d);
    });
}


} // namespace peltotest

// The host extensions an instance loads: versions, queues, ordered sets,
// row-block buffers, the environment manager, the function library and the
// value movers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <qvkernel/containers/qveavl.h>
#include <qvkernel/tables/qvedcm.h>
#include <qvkernel/runtime/qvefnc.h>
#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/tables/qvevp.h>
#include <qvkernel/kernel/qvkboot.h>

#include "test_extensions.h"
#include "vexa_test_env.h"

namespace {

using yaldtest::LoadedExtension;

TEST(HostExtensions, LoadWithTheVersionsTheInstanceExpects)
{
    // The three numbers are compared for equality, so raising an extension's version means
    // changing its row here.
    struct Case {
        const char *name;
        uint64_t major, minor, revision;
    } const cases[] = {
        {"qvioe", 5, 2, 1},  {"qvequ", 1, 1, 0},   {"qvedcm", 1, 0, 0}, {"qvcg", 5, 1, 1},
        {"qvedp", 5, 1, 1},  {"qvefmt", 5, 1, 0},  {"qvexml", 1, 0, 1}, {"qveavl", 2, 0, 3},
        {"qvesqlb", 1, 1, 1}, {"qvefnc", 5, 0, 0}, {"qvevp", 1, 1, 0},
    };
    for (const Case &c : cases) {
        // Lives for one round, so each extension is let go before the next is loaded.
        LoadedExtension e(c.name);
        ASSERT_NE(e.get(), nullptr) << c.name;
        uint64_t major = 0, minor = 0, revision = 0;
        e.get()->ops->Version(e.get(), &major, &minor, &revision);
        EXPECT_EQ(major, c.major) << c.name;
        EXPECT_EQ(minor, c.minor) << c.name;
        EXPECT_EQ(revision, c.revision) << c.name;
    }
    // An extension that can't be found gives null, which a caller has to test before using it.
    LoadedExtension matrix("qvmatrix");
    EXPECT_EQ(matrix.get(), nullptr) << "the matrix extension is optional and not provided";
}

TEST(HostExtensions, TheLoaderHooksRefuseAndOverride)
{
    yaldtest::kernel();
    // The name is given in capitals and the load asks for it in small letters, so the hook must
    // compare without regard to case.
    qvkExtensionRefuse("QVEQU", 1);
    EXPECT_EQ(LoadedExtension("qvequ").get(), nullptr);
    // A zero takes the refusal back for this one name.
    qvkExtensionRefuse("qvequ", 0);
    EXPECT_NE(LoadedExtension("qvequ").get(), nullptr);
    // The extension still loads; only the version it reports changes.
    qvkExtensionVersionOverride("qvequ", 2, 0, 0);
    {
        // The scope ends this load before the hooks are cleared, so the one further down is made
        // without them. Version takes null for the parts a caller doesn't want.
        LoadedExtension e("qvequ");
        uint64_t major = 0;
        e.get()->ops->Version(e.get(), &major, nullptr, nullptr);
        EXPECT_EQ(major, 2u);
    }
    // A null name clears the hooks of every name, the version override among them: the load that
    // follows reports major 1 again. Left set, they would reach later tests in the same process.
    qvkExtensionRefuse(nullptr, 0);
    LoadedExtension e("qvequ");
    uint64_t major = 0;
    e.get()->ops->Version(e.get(), &major, nullptr, nullptr);
    EXPECT_EQ(major, 1u);
}

TEST(HostExtensions, ANamedPoolFailsAsTheHookSays)
{
    QVHandle *h = yaldtest::kernel();
    QVPoolParms pp{};
    pp.name = "hooked pool";
    // The second number makes the creation itself fail.
    qvkPoolFailNamed("hooked pool", 1, 0);
    EXPECT_EQ(h->PoolCreate(&pp), nullptr);
    // The third number picks the allocation that fails. With 2 the pool is created, its first
    // Alloc works and its second returns null.
    qvkPoolFailNamed("hooked pool", 0, 2);
    QVPool *p = h->PoolCreate(&pp);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->ops->Alloc(p, 8, 0), nullptr);
    EXPECT_EQ(p->ops->Alloc(p, 8, 0), nullptr);
    p->ops->Destroy(p);
    // The hook is still set here, so this shows that a pool of another name is created and
    // allocates as usual.
    pp.name = "other pool";
    QVPool *q = h->PoolCreate(&pp);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q->ops->Alloc(q, 8, 0), nullptr);
    q->ops->Destroy(q);
    // Clears the hook, which otherwise stays in force after this test.
    qvkPoolFailNamed(nullptr, 0, 0);
}

// ---- qvequ -------------------------------------------------------------------

class Queues : public ::testing::Test {
protected:
    LoadedExtension ext{"qvequ"};
    QVEQUFactory *f = static_cast<QVEQUFactory *>(ext.interface(QVEQU_INTERFACE));
    // writers is the number of closes that end the queue and depth the number of items it holds
    // before Put has to wait. The caller destroys the queue.
    QVEQUQueue *make(uint32_t writers, uint32_t depth)
    {
        QVEQUParms p{};
        p.writers = writers;
        p.depth = depth;
        p.kind = QVEQU_KIND_BASE | QVEQU_KIND_ONE_WRITER | QVEQU_KIND_ONE_READER;
        return f->ops->Create(f, &p, nullptr, "test queue");
    }
};

TEST_F(Queues, ItemsKeepTheirKindAndOrderUntilTheLastWriterCloses)
{
    ASSERT_NE(f, nullptr);
    // Two writers are declared, so one close leaves the queue open. The depth of 4 lets both items
    // in without a reader.
    QVEQUQueue *q = make(2, 4);
    ASSERT_NE(q, nullptr);
    int a = 1, b = 2;
    ASSERT_EQ(q->ops->Put(q, QVEQU_ITEM_BLOCK, &a, QVEQU_WAIT), 0u);
    ASSERT_EQ(q->ops->Put(q, QVEQU_ITEM_QUEUE, &b, QVEQU_WAIT), 0u);
    // Closing before anything is read shows that the items already queued are kept.
    EXPECT_EQ(q->ops->Close(q, QVEQU_ANY_WRITER), 0u);
    uint32_t kind = 0;
    void *item = nullptr;
    // The queue hands back the very pointer that was put, along with its kind; it doesn't look at
    // what the pointer leads to.
    ASSERT_EQ(q->ops->Get(q, &kind, &item, QVEQU_WAIT), 0u);
    EXPECT_EQ(kind, QVEQU_ITEM_BLOCK);
    EXPECT_EQ(item, &a);
    ASSERT_EQ(q->ops->Get(q, &kind, &item, QVEQU_WAIT), 0u);
    EXPECT_EQ(kind, QVEQU_ITEM_QUEUE);
    EXPECT_EQ(item, &b);
    // Must be NOWAIT: the queue is empty but a writer is open, so a waiting Get would never return
    // in this single thread.
    EXPECT_EQ(q->ops->Get(q, &kind, &item, QVEQU_NOWAIT), QV_TIMEOUT) << "one writer is still open";
    EXPECT_EQ(q->ops->Close(q, QVEQU_ANY_WRITER), 0u);
    // WAIT is fine now, because an empty queue with no writer left answers at once. From here on
    // Put and Close are refused the same way.
    EXPECT_EQ(q->ops->Get(q, &kind, &item, QVEQU_WAIT), QV_CLOSED);
    EXPECT_EQ(q->ops->Put(q, QVEQU_ITEM_BLOCK, &a, QVEQU_WAIT), QV_CLOSED);
    EXPECT_EQ(q->ops->Close(q, QVEQU_ANY_WRITER), QV_CLOSED);
    q->ops->Destroy(q);
}

// A writer that names itself closes once however often it asks; the queue
// ends only when every declared writer has closed.
TEST_F(Queues, EachDeclaredWriterClosesOnce)
{
    // The writers are numbered 0, 1 and 2.
    QVEQUQueue *q = make(3, 4);
    ASSERT_NE(q, nullptr);
    uint32_t kind = 0;
    void *item = nullptr;
    EXPECT_EQ(q->ops->Close(q, 1), 0u);
    EXPECT_EQ(q->ops->Close(q, 1), 0u) << "writer 1 again: nothing changes";
    EXPECT_EQ(q->ops->Get(q, &kind, &item, QVEQU_NOWAIT), QV_TIMEOUT);
    // Closes a writer that is still open, which has to be 0. Had it used up writer 2, the named
    // close of 2 below would change nothing and the last waiting Get would hang.
    EXPECT_EQ(q->ops->Close(q, QVEQU_ANY_WRITER), 0u); // writer 0
    EXPECT_EQ(q->ops->Get(q, &kind, &item, QVEQU_NOWAIT), QV_TIMEOUT) << "writer 2 is still open";
    // With three writers the highest number is 2. The refused close must not count toward the end
    // of the queue.
    EXPECT_EQ(q->ops->Close(q, 3), QV_INVALID) << "no such writer";
    EXPECT_EQ(q->ops->Close(q, 2), 0u);
    EXPECT_EQ(q->ops->Get(q, &kind, &item, QVEQU_WAIT), QV_CLOSED);
    // After the end even a known writer gets QV_CLOSED, whereas a repeated close before the end
    // gave 0.
    EXPECT_EQ(q->ops->Close(q, 0), QV_CLOSED);
    q->ops->Destroy(q);
}

TEST_F(Queues, AFullQueueHoldsTheWriterUntilTheReaderTakes)
{
    QVEQUQueue *q = make(1, 2);
    ASSERT_NE(q, nullptr);
    // Only the addresses are compared; the values play no part.
    static int items[5];
    EXPECT_EQ(q->ops->Put(q, QVEQU_ITEM_BLOCK, &items[0], QVEQU_WAIT), 0u);
    EXPECT_EQ(q->ops->Put(q, QVEQU_ITEM_BLOCK, &items[1], QVEQU_WAIT), 0u);
    // The depth of 2 is used up, so a Put that may not wait gives up at once and leaves the item
    // out. The writer thread puts this same item later.
    EXPECT_EQ(q->ops->Put(q, QVEQU_ITEM_BLOCK, &items[2], QVEQU_NOWAIT), QV_TIMEOUT);
    // Starts at 2 for the items put above and goes up after each Put returns, so it never runs
    // ahead of the queue.
    std::atomic<int> put{2};
    std::thread writer([&] {
        for (int i = 2; i < 5; i++) {
            ASSERT_EQ(q->ops->Put(q, QVEQU_ITEM_BLOCK, &items[i], QVEQU_WAIT), 0u);
            put++;
        }
        // Ends the reader's loop below, which would otherwise wait forever after the fifth item.
        q->ops->Close(q, QVEQU_ANY_WRITER);
    });
    std::vector<void *> got;
    uint32_t kind;
    void *item;
    while (q->ops->Get(q, &kind, &item, QVEQU_WAIT) == 0) {
        // got doesn't hold the item just taken yet, so got.size() + 1 items have left the queue
        // and at most 2 more fit in it. On the first round that is 0 + 3: items 0 and 1, and item
        // 2 in the freed place.
        EXPECT_LE(put.load(), (int)got.size() + 3) << "never more than the depth ahead";
        got.push_back(item);
    }
    // The writer uses the queue up to its Close, so it has to be finished before Destroy.
    writer.join();
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(got[i], &items[i]);
    q->ops->Destroy(q);
}

TEST_F(Queues, DestroyDropsWhatIsStillQueued)
{
    QVEQUQueue *q = make(1, 3);
    // Lives on the stack and is queued twice, so Destroy may free only the queue's own cells and
    // never the items.
    int x = 0;
    q->ops->Put(q, QVEQU_ITEM_BLOCK, &x, QVEQU_WAIT);
    q->ops->Put(q, QVEQU_ITEM_BLOCK, &x, QVEQU_WAIT);
    q->ops->Destroy(q); // the sanitizers see no cell left behind
}

// ---- qveavl ---------------------------------------------------------------------

struct NumberRecord {
    // Comes first, because the tests cast a record's pointer straight to its links. The key
    // follows at offset 16, after the two pointers of the links, and that is the offset make()
    // gives to Create.
    QVEAVLLinks links;
    uint32_t key;
};

struct NameRecord {
    // The same layout as NumberRecord, with a key that is a pointer and a length. The record
    // doesn't own the text, so the text must live as long as the record is in the tree.
    QVEAVLLinks links;
    QVEAVLName key;
};

class Trees : public ::testing::Test {
protected:
    LoadedExtension ext{"qveavl"};
    QVEAVLFactory *f = static_cast<QVEAVLFactory *>(ext.interface(QVEAVL_INTERFACE));
    QVEAVL *make(uint32_t kind)
    {
        // The 16 is the offset of the key within a record; both record types above have to match
        // it.
        QVEAVLParms p = {1, 16, kind, 1};
        return f->ops->Create(f, &p, nullptr, "test tree");
    }
};

TEST_F(Trees, TheLinksWalkTheRecordsInKeyOrder)
{
    ASSERT_NE(f, nullptr);
    QVEAVL *t = make(QVEAVL_KEY_U32);
    ASSERT_NE(t, nullptr);
    const uint32_t keys[] = {40, 7, 19, 3, 88, 21};
    // The tree links these records themselves and makes no copies: Find gives back their
    // addresses. They must stay in place until Destroy.
    NumberRecord recs[6] = {};
    for (int i = 0; i < 6; i++) {
        recs[i].key = keys[i];
        ASSERT_EQ(t->ops->Insert(t, &recs[i], nullptr), 0u);
    }
    // Follows the next links directly, without a call per step, so it also checks that Insert and
    // Remove keep the chain whole.
    auto walk = [&] {
        std::vector<uint32_t> seen;
        for (void *r = t->ops->First(t); r; r = static_cast<QVEAVLLinks *>(r)->next)
            seen.push_back(static_cast<NumberRecord *>(r)->key);
        return seen;
    };
    EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 7, 19, 21, 40, 88}));
    EXPECT_EQ(static_cast<NumberRecord *>(t->ops->Last(t))->key, 88u);
    EXPECT_EQ(static_cast<NumberRecord *>(static_cast<QVEAVLLinks *>(t->ops->Last(t))->prev)->key, 40u);

    // The same key as recs[2]. Insert leaves the new record out and hands back the one already
    // there.
    NumberRecord dup = {{}, 19};
    void *existing = nullptr;
    EXPECT_EQ(t->ops->Insert(t, &dup, &existing), QVEAVL_PRESENT);
    EXPECT_EQ(existing, &recs[2]);
    // Find takes a pointer to a bare key, not to a whole record.
    uint32_t probe = 21;
    EXPECT_EQ(t->ops->Find(t, &probe), &recs[5]);
    probe = 22;
    EXPECT_EQ(t->ops->Find(t, &probe), nullptr);

    EXPECT_EQ(t->ops->Remove(t, &recs[2]), 0u);
    // recs[2] has just left the tree and dup was never let in, so there is no record with key 19
    // to remove.
    EXPECT_EQ(t->ops->Remove(t, &dup), QV_NOTFOUND);
    EXPECT_EQ(walk(), (std::vector<uint32_t>{3, 7, 21, 40, 88}));
    // Six went in and one came out; the refused duplicate isn't counted.
    EXPECT_EQ(t->ops->Count(t), 5);
    t->ops->Destroy(t);
}

TEST_F(Trees, NamesCompareWithoutCase)
{
    QVEAVL *t = make(QVEAVL_KEY_NAME);
    ASSERT_NE(t, nullptr);
    // By plain character codes the order would be Beta, GAMMA, al, alpha. Ignoring case puts Beta
    // after alpha, and "al" comes before "alpha" because it is the shorter of two names with the
    // same start.
    const std::u32string names[] = {U"Beta", U"alpha", U"GAMMA", U"al"};
    NameRecord recs[4] = {};
    for (int i = 0; i < 4; i++) {
        // The key points into names, which therefore has to outlive its use by the tree.
        recs[i].key = {reinterpret_cast<const QVChar *>(names[i].data()), (int64_t)names[i].size()};
        ASSERT_EQ(t->ops->Insert(t, &recs[i], nullptr), 0u);
    }
    std::vector<std::u32string> order;
    for (void *r = t->ops->First(t); r; r = static_cast<QVEAVLLinks *>(r)->next) {
        const QVEAVLName &k = static_cast<NameRecord *>(r)->key;
        order.emplace_back(reinterpret_cast<const char32_t *>(k.text), (size_t)k.len);
    }
    EXPECT_EQ(order, (std::vector<std::u32string>{U"al", U"alpha", U"Beta", U"GAMMA"}));
    // Spelled unlike the stored "alpha", so Find has to use the same comparison as the ordering.
    const std::u32string ask = U"ALPHA";
    QVEAVLName key = {reinterpret_cast<const QVChar *>(ask.data()), 5};
    EXPECT_EQ(t->ops->Find(t, &key), &recs[1]);
    t->ops->Destroy(t);
}

TEST_F(Trees, CreationRefusesWhatItCannotKeep)
{
    // On a 64-bit platform the two link pointers fill bytes 0 to 15, so a key at 8 would be
    // overwritten as soon as the record is linked.
    QVEAVLParms shortOffset = {1, 8, QVEAVL_KEY_U32, 1};
    QVEAVLParms unknownKind = {1, 16, 99, 1};
    EXPECT_EQ(f->ops->Create(f, &shortOffset, nullptr, nullptr), nullptr) << "the key would overlap the links";
    EXPECT_EQ(f->ops->Create(f, &unknownKind, nullptr, nullptr), nullptr);
    EXPECT_EQ(f->ops->Create(f, nullptr, nullptr, nullptr), nullptr);
}

// ---- qvesqlb ------------------------------------------------------------------------

// A new buffer set of the extension, which ext keeps loaded; null when the
// extension or the set is missing.
QVESQLBSet *newBufferSet(LoadedExtension &ext)
{
    // interface() may give null, and the cast keeps it null for the test below. The caller
    // destroys the set while ext is still loaded.
    auto *f = static_cast<QVESQLBFactory *>(ext.interface(QVESQLB_INTERFACE));
    return f != nullptr ? f->ops->CreateSet(f, "test set") : nullptr;
}

TEST(Buffers, BlocksHoldWholeRowsAndOutliveTheirGenerator)
{
    LoadedExtension ext("qvesqlb");
    QVESQLBSet *set = newBufferSet(ext);
    ASSERT_NE(set, nullptr);
    // A block is 65536 bytes cut down to whole rows: 655 rows of 100 bytes make 65500. A row
    // longer than that gets a block of exactly one row, as 100000 does.
    struct Case {
        uint64_t recordLength, capacity;
    } const cases[] = {{1, 65536}, {100, 65500}, {65536, 65536}, {100000, 100000}};
    for (const Case &c : cases) {
        QVESQLBGenerator *g = set->ops->CreateGenerator(set, "test", c.recordLength, nullptr);
        ASSERT_NE(g, nullptr);
        QVESQLBBlock *b = g->ops->NewBuffer(g);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->capacity, c.capacity) << c.recordLength;
        EXPECT_EQ(b->recordLength, c.recordLength);
        EXPECT_EQ(b->recordCount, 0u);
        // Rows begin on a 16-byte boundary, whatever the header in front of them takes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b->data) % 16, 0u);
        const auto *bytes = static_cast<const unsigned char *>(b->data);
        // NewBuffer hands out zeroed rows over the whole capacity, not just the first row.
        EXPECT_TRUE(std::all_of(bytes, bytes + b->capacity, [](unsigned char x) { return x == 0; }));
        std::memset(b->data, 0x5a, b->capacity); // every byte of the capacity is the block's
        // A raw block has the same header over rows left as they are.
        ASSERT_NE(g->ops->NewRawBuffer, nullptr);
        QVESQLBBlock *raw = g->ops->NewRawBuffer(g);
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw->capacity, c.capacity);
        EXPECT_EQ(raw->recordLength, c.recordLength);
        EXPECT_EQ(raw->recordCount, 0u);
        // The header has to be filled in although the rows are not, so a reader can tell that
        // there is no meta.
        EXPECT_EQ(raw->meta, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(raw->data) % 16, 0u);
        std::memset(raw->data, 0x5a, raw->capacity);
        // Before the blocks on purpose: a block handed on to somebody else must still be usable
        // and releasable when its generator is gone.
        g->ops->Destroy(g);
        b->Release(b);
        raw->Release(raw);
    }
    // No whole number of rows of length 0 fills a block, so such a generator is refused.
    EXPECT_EQ(set->ops->CreateGenerator(set, "empty rows", 0, nullptr), nullptr);
    set->ops->Destroy(set);
}

TEST(Buffers, AGeneratorOfAGivenBlockSizeHoldsWholeRowsInIt)
{
    LoadedExtension ext("qvesqlb");
    QVESQLBSet *set = newBufferSet(ext);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->ops->CreateGeneratorOf, nullptr);
    // The capacity is the block size rounded down to whole rows, but at least one row: 262144 /
    // 100 gives 2621 rows, so 262100, and 10 bytes hold one row of 7. A block size of 0 falls back
    // to 65536, which gives 65500 for rows of 100.
    struct Case {
        uint64_t recordLength, blockBytes, capacity;
    } const cases[] = {{100, 262144, 262100}, {1, 262144, 262144}, {100, 0, 65500} /* the set's own size */,
                       {300000, 262144, 300000} /* one row a block */, {7, 10, 7}};
    for (const Case &c : cases) {
        QVESQLBGenerator *g = set->ops->CreateGeneratorOf(set, "test", c.recordLength, c.blockBytes, nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->capacity, c.capacity) << c.recordLength << " " << c.blockBytes;
        // Zeroed and raw blocks have to agree with the capacity the generator itself states.
        for (QVESQLBBlock *b : {g->ops->NewBuffer(g), g->ops->NewRawBuffer(g)}) {
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->capacity, c.capacity);
            EXPECT_EQ(b->recordLength, c.recordLength);
            std::memset(b->data, 0x5a, b->capacity); // every byte of the capacity is the block's
            b->Release(b);
        }
        g->ops->Destroy(g);
    }
    EXPECT_EQ(set->ops->CreateGeneratorOf(set, "empty rows", 0, 262144, nullptr), nullptr);
    set->ops->Destroy(set);
}

// ---- qvedcm, qvefnc, qvevp ---------------------------------------------------------------

TEST(Environment, AnEnvironmentHandleConnectsToSqlite)
{
    LoadedExtension ext("qvedcm");
    auto *d = static_cast<QVEDCM *>(ext.interface(QVEDCM_INTERFACE));
    ASSERT_NE(d, nullptr);
    QVTSHandle *env = nullptr;
    ASSERT_EQ(d->ops->EnvHandle(d, &env), 0u);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->kind, QVTS_HANDLE_ENV);
    // The connection goes through the kernel's table service, which has to accept an environment
    // made by the extension.
    auto *ts = static_cast<const QVTSService *>(yaldtest::kernel()->Service(QVTS_SERVICE_NAME));
    QVTSHandle *dbc = nullptr;
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc), 0u);
    // SQLite keeps a database of this name in memory, so the test leaves no file behind.
    const std::u32string memory = U":memory:";
    EXPECT_EQ(ts->Connect(dbc, reinterpret_cast<const QVChar *>(memory.data()), (int64_t)memory.size()), 0u);
    // Taken down in the reverse order: the connection is closed, its handle freed, and only then
    // the environment it was allocated under.
    ts->Disconnect(dbc);
    ts->FreeHandle(dbc);
    EXPECT_EQ(d->ops->FreeEnv(d, env), 0u);
    // Freeing nothing is a success.
    EXPECT_EQ(d->ops->FreeEnv(d, nullptr), 0u);
}

TEST(ValueMovers, TheExtensionMakesMoversThatRunOnlyWhenDone)
{
    LoadedExtension ext("qvevp");
    auto *f = static_cast<QVEVPFactory *>(ext.interface(QVEVP_INTERFACE));
    ASSERT_NE(f, nullptr);
    // Starts as a failure, so the check below shows that Create wrote the status.
    QVStatus st = 1;
    QVEVPMover *m = f->ops->Create(f, nullptr, nullptr, &st);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(st, 0u);
    // Zeroed first, so the source and the target both start at offset 0 of their rows.
    evpInstr in{};
    in.kind = QVEVP_COPY;
    in.srcKind = in.tgtKind = QVEVP_KIND_INTEGER;
    in.srcLength = 8;
    in.srcIndOffset = QVEVP_NO_INDICATOR;
    ASSERT_EQ(m->ops->Define(m, &in), 0u);
    int64_t from = 7, to = 0;
    // Move1 returns the number of rows moved. Before Done it moves none, even though the
    // instruction is already defined.
    EXPECT_EQ(m->ops->Move1(m, &from, &to, 1), 0) << "not done yet";
    evpParms d{};
    d.flags = QVEVP_DONE_BASE;
    // The lengths tell the mover how far to step from one row to the next; here a row is one
    // 8-byte integer.
    d.srcRecordLength = d.tgtRecordLength = 8;
    ASSERT_EQ(m->ops->Done(m, &d), 0u);
    EXPECT_EQ(m->ops->Move1(m, &from, &to, 1), 1);
    EXPECT_EQ(to, 7);
    m->ops->Destroy(m);
    EXPECT_EQ(ext.interface("QVEVPX"), nullptr);
}

// The collated form of a number's text, ascending or descending, in a
// field of 16 text bytes (19 collated).
std::string collatedNumber(QVEVPFactory *f, const char *text, uint32_t order)
{
    // Builds a mover for a single instruction, runs one row through it and throws it away. order
    // is the instruction's kind, QVEVP_COLLATE_ASC or QVEVP_COLLATE_DESC.
    QVStatus st = 0;
    QVEVPMover *m = f->ops->Create(f, nullptr, nullptr, &st);
    evpInstr in{};
    in.kind = order;
    in.srcKind = in.tgtKind = QVEVP_KIND_NUMTEXT;
    in.srcLength = 16;
    in.srcIndOffset = QVEVP_NO_INDICATOR;
    in.tgtLength = 19;
    EXPECT_EQ(m->ops->Define(m, &in), 0u);
    evpParms d{};
    d.flags = QVEVP_DONE_BASE;
    d.srcRecordLength = 16;
    d.tgtRecordLength = 19;
    EXPECT_EQ(m->ops->Done(m, &d), 0u);
    // A shorter text is followed by zero bytes up to the field's 16. The text must not be longer
    // than that, since it is copied by its own length.
    char row[16] = {0};
    memcpy(row, text, strlen(text));
    // All 19 bytes take part in later comparisons, zero bytes included, and std::string compares
    // chars as unsigned, so the order is that of memcmp.
    std::string out(19, '\0');
    EXPECT_EQ(m->ops->Move1(m, row, out.data(), 1), 1);
    m->ops->Destroy(m);
    return out;
}

// Number texts collate by their values, as a database's ORDER BY sorts
// the numbers, not by their characters ("10.25" after "9.50").
TEST(ValueMovers, NumberTextCollatesByItsValue)
{
    LoadedExtension ext("qvevp");
    auto *f = static_cast<QVEVPFactory *>(ext.interface(QVEVP_INTERFACE));
    ASSERT_NE(f, nullptr);
    // Ascending; texts of one row are equal values.
    const std::vector<std::vector<const char *>> ranks = {
        {"-1E3", "-1000", "-1000.00"}, {"-12.75"}, {"-12.5"}, {"-3.00", "-3"}, {"-0.001"},
        {"0", "0.00", "-0", "+0.0", "abc"}, {"1e-11", "0.00000000001"}, {"0.1", ".1", "0.100"},
        {"0.10000000001"}, {"2.00"}, {"9.5", "9.50", "09.500"}, {"10.25"}, {"100.00", "1.0e2"},
        {"123456789012345"}};
    // The descending form has to keep equal values equal and turn the order of unequal ones
    // around. Text that is no number, "abc", takes the place of zero in both.
    for (uint32_t order : {QVEVP_COLLATE_ASC, QVEVP_COLLATE_DESC}) {
        std::string previous;
        for (size_t r = 0; r < ranks.size(); r++) {
            std::string first = collatedNumber(f, ranks[r][0], order);
            for (const char *same : ranks[r])
                EXPECT_EQ(collatedNumber(f, same, order), first) << same << " and " << ranks[r][0];
            // Comparing neighbours is enough, since the order carries over from one rank to the
            // next. It must be strict: equal forms would merge two different values.
            if (r > 0) {
                if (order == QVEVP_COLLATE_ASC)
                    EXPECT_LT(previous, first) << ranks[r - 1][0] << " before " << ranks[r][0];
                else
                    EXPECT_GT(previous, first) << ranks[r - 1][0] << " after " << ranks[r][0];
            }
            // Set in the first round as well, where there is nothing to compare with yet.
            previous = first;
        }
    }
}

} // namespace

// The sort thread on its own, fed as a thread set feeds it: producer
// threads put row blocks on the set's block queue and close it, the test
// reads the write queue as the parent's getter does.  The sorted rows are
// checked against a reference order and every FIRST./LAST. flag derived
// from the blocks' BY-change entries against flags recomputed from
// adjacent rows.
#include <gtest/gtest.h>

#include <qvkernel/containers/qvequ.h>
#include <qvkernel/containers/qvesort.h>
#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/tables/qvevp.h>
#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/tables/ts.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include "comp_env.h"
#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "counted_blocks.h"
#include "host/names/names.h"
#include "runtime/threads/sort_thread.h"
#include "runtime/threads/thread_set.h"
#include "test_extensions.h"

using namespace yaldtest;

namespace {

// The test row: one column of each kind, then the producer's tag.
enum Col { I64, I32, DBL, DEC, DATE, TXT, NTXT, TS, NCOLS };
struct ColDef {
    const char *name;
    int32_t sqltype;
    uint32_t type;
    int64_t off, len, indOff;
    int32_t indWidth;
};
// Indexed by Col, as are Row::null, SortEnv::vars and SortEnv::cols, so the entries must keep the
// enum's order. Values lie in bytes 0 to 119, the tag in 120 to 127, one-byte indicators in 128 to
// 132 and eight-byte ones in 136 to 159; the latter hold a length in bytes, or -1 for null.
const ColDef kCols[NCOLS] = {
    {"i64", QVTS_BIGINT, VEXA_TypeBigInt, 0, 8, 128, 1},
    {"i32", QVTS_INTEGER, VEXA_TypeInt, 8, 4, 129, 1},
    {"dbl", QVTS_DOUBLE, VEXA_TypeDouble, 16, 8, 130, 1},
    {"dec", QVTS_DECIMAL, VEXA_TypeDec, 24, 16, 136, 8},
    {"dt", QVTS_TYPE_DATE, VEXA_TypeDate, 40, 6, 131, 1},
    {"txt", QVTS_CHAR, VEXA_TypeCharString, 48, 24, 144, 8},
    {"ntxt", QVTS_WCHAR, VEXA_TypeString, 72, 32, 152, 8},
    {"ts", QVTS_TYPE_TIMESTAMP, VEXA_TypeTimeStamp, 104, 16, 132, 1},
};
// The tag is the producer's number in four bytes, then the row's sequence number in four more. No
// key covers it, so a sorted row can be traced to its Row even among equal keys.
constexpr uint64_t kTagOff = 120, kRecLen = 160;

// A row as the generator makes it, with its values kept for the reference.
struct Row {
    int8_t null[NCOLS] = {};
    int64_t i64 = 0;
    int32_t i32 = 0;
    double dbl = 0;
    int64_t decCents = 0;
    QVTS_DATE_STRUCT dt{};
    std::string txt;
    std::u32string ntxt;
    QVTS_TIMESTAMP_STRUCT ts{};
    uint32_t producer = 0, seq = 0;
};

std::string decText(int64_t cents)
{
    // The sign is set apart first, because -5 / 100 is 0 and would lose it. So -5 gives '-', then
    // '0.', '0' and '5', which is '-0.05'.
    std::string s = cents < 0 ? "-" : "";
    uint64_t a = cents < 0 ? uint64_t(-cents) : uint64_t(cents);
    s += std::to_string(a / 100) + ".";
    s += char('0' + a / 10 % 10);
    s += char('0' + a % 10);
    return s;
}

// Writes r as one record of reclen bytes. A column marked null still has its random value copied,
// so a sort that compared values without asking the indicator would split the group of nulls. The
// 0xa5 fill stays in the gaps, behind short texts and, in a longer record, from byte 160 on.
void store(const Row &r, uint8_t *p, uint64_t reclen)
{
    std::memset(p, 0xa5, reclen); // places of null values hold garbage
    auto ind1 = [&](Col c, int8_t present) { p[kCols[c].indOff] = uint8_t(r.null[c] ? r.null[c] : present); };
    auto ind8 = [&](Col c, int64_t len) {
        int64_t v = r.null[c] ? -1 : len;
        std::memcpy(p + kCols[c].indOff, &v, 8);
    };
    std::memcpy(p + kCols[I64].off, &r.i64, 8);
    std::memcpy(p + kCols[I32].off, &r.i32, 4);
    std::memcpy(p + kCols[DBL].off, &r.dbl, 8);
    std::string d = decText(r.decCents);
    std::memcpy(p + kCols[DEC].off, d.data(), d.size());
    std::memcpy(p + kCols[DATE].off, &r.dt, 6);
    std::memcpy(p + kCols[TXT].off, r.txt.data(), r.txt.size());
    std::memcpy(p + kCols[NTXT].off, r.ntxt.data(), r.ntxt.size() * 4);
    std::memcpy(p + kCols[TS].off, &r.ts, 16);
    for (Col c : {I64, I32, DBL, DATE, TS})
        ind1(c, 1);
    ind8(DEC, int64_t(d.size()));
    ind8(TXT, int64_t(r.txt.size()));
    ind8(NTXT, int64_t(r.ntxt.size() * 4));
    std::memcpy(p + kTagOff, &r.producer, 4);
    std::memcpy(p + kTagOff + 4, &r.seq, 4);
}

// Draws the values from ranges that mostly shrink with distinct, so a small one gives many equal
// keys. Each column is null or missing in about two rows of ten; its value is drawn all the same
// and kept in the Row.
Row randomRow(std::mt19937 &g, uint32_t producer, uint32_t seq, int distinct)
{
    static const char *texts[] = {"", "a", "ab", "b", "\xc3\xa9", "e\xcc\x81", "z", "\xe6\x97\xa5\xe6\x9c\xac", "A", "a "};
    static const std::u32string ntexts[] = {U"", U"a", U"\u00e9", U"\U0001F600", U"ab", U"Z", U"\u65e5"};
    auto pick = [&](int n) { return int(g() % uint32_t(n)); };
    Row r;
    for (int c = 0; c < NCOLS; c++) {
        int k = pick(10);
        r.null[c] = k == 0 ? int8_t(-1) : k == 1 ? int8_t(QVTS_MISSING - pick(3)) : 0;
        // For an eight-byte indicator store writes nothing but -1 when the value is absent, so the
        // missing codes are folded into null here.
        if (kCols[c].indWidth == 8 && r.null[c])
            r.null[c] = -1;
    }
    // From 3 on the factor carries the value past a signed 32-bit integer: 3 * 1000000007 =
    // 3000000021.
    r.i64 = int64_t(pick(distinct)) * (pick(2) ? 1 : -1) * 1000000007ll;
    r.i32 = pick(distinct) - distinct / 2;
    // -0.0 and 0.0 are both listed and must count as equal keys. They can meet only when distinct
    // is at least 4.
    double ds[] = {-1e300, -2.5, -0.0, 0.0, 1.0, 1.5, 3e10};
    r.dbl = ds[pick(std::min(distinct, 7))];
    r.decCents = int64_t(pick(distinct * 40)) - distinct * 20;
    r.dt = QVTS_DATE_STRUCT{int16_t(1990 + pick(distinct)), uint16_t(1 + pick(12)), uint16_t(1 + pick(28))};
    r.txt = texts[pick(std::min(distinct, 10))];
    r.ntxt = ntexts[pick(std::min(distinct, 7))];
    r.ts = QVTS_TIMESTAMP_STRUCT{int16_t(2000 + pick(2)), 1, 1, uint16_t(pick(3)), 0, 0, uint32_t(pick(2)) * 999999999u};
    r.producer = producer;
    r.seq = seq;
    return r;
}

// The reference order of one key: -1, 0, 1; null and missing values equal
// and first (last when descending).
int cmpKey(const Row &a, const Row &b, Col c)
{
    bool na = a.null[c] != 0, nb = b.null[c] != 0;
    if (na || nb)
        return na == nb ? 0 : na ? -1 : 1;
    auto sgn = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (c) {
    case I64: return sgn(a.i64, b.i64);
    case I32: return sgn(a.i32, b.i32);
    case DBL: return sgn(a.dbl, b.dbl);
    case DEC: return sgn(a.decCents, b.decCents);
    case DATE: return sgn(std::tuple(a.dt.year, a.dt.month, a.dt.day), std::tuple(b.dt.year, b.dt.month, b.dt.day));
    case TXT: return sgn(a.txt, b.txt); // UTF-8 byte order is code-point order
    case NTXT: return sgn(a.ntxt, b.ntxt);
    case TS:
        return sgn(std::tuple(a.ts.year, a.ts.month, a.ts.day, a.ts.hour, a.ts.minute, a.ts.second, a.ts.fraction),
                   std::tuple(b.ts.year, b.ts.month, b.ts.day, b.ts.hour, b.ts.minute, b.ts.second, b.ts.fraction));
    default: return 0;
    }
}

struct KeySpec {
    Col col;
    bool desc;
};

// Compares by the first n keys only. With n = k + 1 a nonzero result between neighbouring rows
// means that a group of key k ends there, which is how checkSort gets the flags it expects.
int cmpKeys(const Row &a, const Row &b, const std::vector<KeySpec> &keys, size_t n)
{
    for (size_t i = 0; i < n && i < keys.size(); i++)
        if (int c = cmpKey(a, b, keys[i].col))
            return keys[i].desc ? -c : c;
    return 0;
}

QVEQUFactory *queues()
{
    static LoadedExtension ext(QVEQU_EXT_NAME);
    return static_cast<QVEQUFactory *>(ext.interface(QVEQU_INTERFACE));
}

// A thread set with everything the sort thread reads, over a test instance.
struct SortEnv {
    CompEnv env;
    TestPool exec{"sort test exec"};
    TestPool stmtPool;
    LoadedExtension sqlb{QVESQLB_EXT_NAME}, evp{QVEVP_EXT_NAME};
    QVESQLBSet *bufs = nullptr;
    QVEDSET stmt{};
    VexaSetList list{};
    VEXA_THREADSET set{};
    std::vector<QVEDSET_BYKEY> by;
    std::vector<VEXA_BOUNDCOL> cols;
    std::vector<VEXA_THREAD> records; // none started: the producers stand in for the threads
    Sym *vars[NCOLS] = {};
    DecimalInfo decInfo{16, 16, 8};
    uint64_t reclen;

    // Builds a thread set ready for qved_createSortThread but starts no thread, so a test can
    // still spoil vars or cols first. Empty keys leave the statement without a BY list.
    // stmtPoolName lets a test aim an allocation failure at this one pool.
    explicit SortEnv(const std::vector<KeySpec> &keys, uint64_t reclen_ = kRecLen, int producers = 3,
                     const char *stmtPoolName = "sort test stmt")
        : stmtPool(stmtPoolName), reclen(reclen_)
    {
        VEXA_INT *v = env.vexa();
        auto *bf = static_cast<QVESQLBFactory *>(sqlb.interface(QVESQLB_INTERFACE));
        bufs = bf->ops->CreateSet(bf, "sort test buffers");
        v->bufferSet = bufs;
        v->qvevp = static_cast<QVEVPFactory *>(evp.interface(QVEVP_INTERFACE));
        v->execPool = exec.pool;
        // Sized once, before any address is taken: each entry points at its successor, and a later
        // resize could leave those pointers dangling.
        cols.resize(NCOLS);
        for (int c = 0; c < NCOLS; c++) {
            Sym *s = symIn(env.global(), kCols[c].name, VEXA_SymVar, kCols[c].type, kCols[c].len);
            s->sqltype = kCols[c].sqltype;
            s->storsize = kCols[c].len;
            s->indsize = uint32_t(kCols[c].indWidth == 8 ? 0 : 1);
            s->cei = c == TXT ? 20 : c == NTXT ? 27 : 0;
            if (c == DEC)
                s->info = &decInfo;
            vars[c] = s;
            cols[c] = VEXA_BOUNDCOL{s, c + 1 < NCOLS ? &cols[c + 1] : nullptr, kCols[c].off, kCols[c].indOff,
                                    kCols[c].indWidth, ' ', nullptr, nullptr};
        }
        by.resize(keys.size());
        for (size_t i = 0; i < keys.size(); i++) {
            Sym *first = symIn(env.global(), std::string("FIRST.") + kCols[keys[i].col].name, VEXA_SymVar,
                               VEXA_TypeInt);
            std::u32string n = q(kCols[keys[i].col].name);
            by[i].name = env.poolText(n);
            by[i].namelen = int64_t(n.size());
            by[i].descending = keys[i].desc;
            by[i].first = first;
            by[i].next = i + 1 < keys.size() ? &by[i + 1] : nullptr;
        }
        stmt.pool = stmtPool.pool;
        stmt.vexa = v;
        stmt.byKeys = keys.empty() ? nullptr : by.data();
        list.set = &stmt;
        v->setObjects = &list;
        set.statement = &stmt;
        set.vexa = v;
        set.n = producers;
        set.columns = cols.data();
        records.resize(size_t(producers) + 1);
        set.records = records.data();
        QVEQUParms p{};
        // Each producer counts as a writer and closes the queue once, when its rows are sent. The
        // depth is twice the number of producers but at least 4, so 6 for three and 4 for one; a
        // Put beyond that has to wait for the sort thread.
        p.writers = uint32_t(producers);
        p.depth = uint32_t(std::max(2 * producers, 4));
        p.kind = QVEQU_KIND_BASE | QVEQU_KIND_ONE_READER;
        set.blockQueue = queues()->ops->Create(queues(), &p, nullptr, "YALD Thread Block Sort Queue");
        // p is used again, so the depth carries over. This queue has a single writer, the sort
        // thread, and the test as its reader.
        p.writers = 1;
        p.kind = QVEQU_KIND_BASE | QVEQU_KIND_ONE_READER | QVEQU_KIND_ONE_WRITER;
        set.writeQueue = queues()->ops->Create(queues(), &p, nullptr, "YALD Sorter Write Queue");
        ctx()->reclen = reclen;
    }
    ~SortEnv()
    {
        VEXA_SORTCTX *c = ctx();
        if (c->thread)
            c->thread->ops->Destroy(c->thread);
        if (c->exitEvent)
            c->exitEvent->ops->Destroy(c->exitEvent);
        EXPECT_EQ(c->bufgen, nullptr) << "the sort thread's end destroys its block generator";
        if (set.blockQueue)
            set.blockQueue->ops->Destroy(set.blockQueue);
        if (set.writeQueue)
            set.writeQueue->ops->Destroy(set.writeQueue);
        // env is declared first and so destroyed last. Its instance must not go on pointing at
        // list and the exec pool, which are destroyed before it, or at the buffer set destroyed
        // just below.
        env.vexa()->setObjects = nullptr;
        env.vexa()->bufferSet = nullptr;
        env.vexa()->execPool = nullptr;
        bufs->ops->Destroy(bufs);
    }
    VEXA_SORTCTX *ctx() { return reinterpret_cast<VEXA_SORTCTX *>(set.sortContext); }

    // The sort thread's exit status once it has ended.
    QVStatus exitStatus()
    {
        // Waits for the thread before reading the status, so the status is final. Call it after
        // readAll: a thread still waiting to put a block on a full write queue would never end.
        VEXA_SORTCTX *c = ctx();
        QVStatus st = 0;
        c->thread->ops->Join(c->thread, nullptr);
        EXPECT_EQ(c->exitEvent->ops->ExitStatus(c->exitEvent, &st), 0u);
        return st;
    }
};

// A row read by the parent, with the FIRST./LAST. flags of each key.
struct Out {
    std::vector<uint8_t> bytes;
    std::vector<bool> first, last;
};

// Reads the write queue to its end as the parent's getter does, turning
// the BY-change entries into flags; the blocks read, in order.
std::vector<Out> readAll(SortEnv &e, std::vector<QVESQLBBlock *> *seen = nullptr, bool release = true)
{
    std::vector<Out> out;
    QVEDSET_BYKEY *prevEntry = e.stmt.byKeys; // the first row is FIRST. of every key
    size_t nkeys = e.by.size();
    // The rank of the outermost key that changes, 0 for by[0]. A null entry means no change and
    // gives nkeys, which no key's index reaches, so it sets no flag.
    auto level = [&](QVEDSET_BYKEY *entry) {
        for (size_t i = 0; i < nkeys; i++)
            if (entry == &e.by[i])
                return i;
        return nkeys;
    };
    for (;;) {
        uint32_t kind = 0;
        void *item = nullptr;
        if (e.set.writeQueue->ops->Get(e.set.writeQueue, &kind, &item, QVEQU_WAIT) != 0)
            break;
        auto *b = static_cast<QVESQLBBlock *>(item);
        if (seen)
            seen->push_back(b);
        auto *m = static_cast<QVED_BLOCKMETA *>(b->meta);
        for (uint64_t r = 0; r < b->recordCount; r++) {
            Out o;
            const auto *p = static_cast<const uint8_t *>(b->data) + r * b->recordLength;
            o.bytes.assign(p, p + b->recordLength);
            if (m) {
                EXPECT_EQ(m->flags, QVED_META_BYCHANGE);
                // The entry of row r tells what changes between it and the next row, so it makes
                // this row's LAST. flags and the next row's FIRST. flags. With two keys, &by[1]
                // sets only the inner flag on both rows, &by[0] sets both flags on both. prevEntry
                // lives outside the loops, so a group can run on across a block boundary.
                QVEDSET_BYKEY *cur = m->byChanges[r];
                size_t f = level(prevEntry), l = level(cur);
                for (size_t i = 0; i < nkeys; i++) {
                    o.first.push_back(i >= f);
                    o.last.push_back(i >= l);
                }
                prevEntry = cur;
            }
            out.push_back(std::move(o));
        }
        if (release)
            qved_releaseBlock(b);
    }
    return out;
}

// Producers: each puts its rows in blocks of rowsPerBlock rows on the
// block queue, then closes it.
void produce(SortEnv &e, peltotest::CountedGenerator &gen, const std::vector<std::vector<Row>> &rows)
{
    std::vector<std::thread> ts;
    // The threads use e, gen and rows by reference, which stay valid because all are joined before
    // produce returns. Put can wait on a full queue, so produce must run beside the reader of the
    // write queue and not before it.
    for (const auto &mine : rows)
        ts.emplace_back([&e, &gen, &mine] {
            QVESQLBBlock *b = nullptr;
            for (const Row &r : mine) {
                // A block is sent when one more record would not fit, so its capacity decides the
                // row count. A new one is made only for a row that needs it, so no empty block is
                // queued.
                if (b && b->recordCount * b->recordLength + b->recordLength > b->capacity) {
                    e.set.blockQueue->ops->Put(e.set.blockQueue, QVEQU_ITEM_BLOCK, b, QVEQU_WAIT);
                    b = nullptr;
                }
                if (!b)
                    b = gen.get()->ops->NewBuffer(gen.get());
                store(r, static_cast<uint8_t *>(b->data) + b->recordCount * b->recordLength, b->recordLength);
                b->recordCount++;
            }
            if (b)
                e.set.blockQueue->ops->Put(e.set.blockQueue, QVEQU_ITEM_BLOCK, b, QVEQU_WAIT);
            e.set.blockQueue->ops->Close(e.set.blockQueue, QVEQU_ANY_WRITER);
        });
    for (auto &t : ts)
        t.join();
}

Row rowOf(const std::map<std::pair<uint32_t, uint32_t>, Row> &byTag, const Out &o)
{
    uint32_t prod, seq;
    std::memcpy(&prod, o.bytes.data() + kTagOff, 4);
    std::memcpy(&seq, o.bytes.data() + kTagOff + 4, 4);
    auto it = byTag.find({prod, seq});
    EXPECT_NE(it, byTag.end());
    return it == byTag.end() ? Row{} : it->second;
}

// Runs one sort of the rows and checks order, stability, completeness and
// every FIRST./LAST. flag.
void checkSort(const std::vector<KeySpec> &keys, const std::vector<std::vector<Row>> &rows, uint32_t rowsPerBlock,
               int64_t memLimit = 0, uint64_t reclen = kRecLen)
{
    SortEnv e(keys, reclen, int(rows.size()));
    e.env.vexa()->attrMemlimit = memLimit;
    peltotest::CountedGenerator gen(reclen, rowsPerBlock);
    ASSERT_EQ(qved_createSortThread(&e.set), 0u);
    // The producers get a thread of their own because this one has to read meanwhile. Both queues
    // are bounded, so joining the producers before reading could wait for ever.
    std::thread producers([&] { produce(e, gen, rows); });
    std::vector<Out> out = readAll(e);
    producers.join();
    EXPECT_EQ(e.exitStatus(), 0u);
    EXPECT_EQ(gen.made(), gen.released()) << "every block of the threads is given back";
    TestExec exec;
    exec.gcb->status = 0;
    EXPECT_EQ(qved_endThreads(&e.set, exec.gcb), 0u);
    EXPECT_EQ(exec.gcb->status, 0) << "a sort that succeeded leaves the run's status alone";
    std::map<std::pair<uint32_t, uint32_t>, Row> byTag;
    size_t total = 0;
    for (const auto &mine : rows)
        for (const Row &r : mine) {
            byTag[{r.producer, r.seq}] = r;
            total++;
        }
    // Together with the count of tags at the end this proves completeness: as many rows as were
    // sent, and no tag twice, leave none missing.
    ASSERT_EQ(out.size(), total);
    std::vector<Row> got;
    for (const Out &o : out)
        got.push_back(rowOf(byTag, o));
    std::set<std::pair<uint32_t, uint32_t>> tags;
    for (size_t i = 0; i < got.size(); i++) {
        tags.insert({got[i].producer, got[i].seq});
        if (i > 0) {
            int c = cmpKeys(got[i - 1], got[i], keys, keys.size());
            ASSERT_LE(c, 0) << "rows " << i - 1 << " and " << i << " are out of order";
            // Stable: a thread's rows with equal keys keep that thread's order.
            if (c == 0 && got[i - 1].producer == got[i].producer) {
                // Equal rows of different producers may come in either order, as that depends on
                // whose block reached the queue first. Only rows of one producer can be held to
                // their sequence.
                ASSERT_LT(got[i - 1].seq, got[i].seq) << "row " << i;
            }
        }
        for (size_t k = 0; k < keys.size(); k++) {
            // A change in an outer key also starts a new group of each inner key, even if the
            // inner value stays the same. With keys i32 and txt, the rows (1, 'a') and (2, 'a')
            // make the second row FIRST. of both.
            bool first = i == 0 || cmpKeys(got[i - 1], got[i], keys, k + 1) != 0;
            bool last = i + 1 == got.size() || cmpKeys(got[i], got[i + 1], keys, k + 1) != 0;
            ASSERT_EQ(out[i].first[k], first) << "FIRST. of key " << k << " at row " << i;
            ASSERT_EQ(out[i].last[k], last) << "LAST. of key " << k << " at row " << i;
        }
    }
    EXPECT_EQ(tags.size(), total) << "every row arrives once";
}

std::vector<std::vector<Row>> randomRows(std::mt19937 &g, int producers, int perProducer, int distinct)
{
    std::vector<std::vector<Row>> rows(static_cast<size_t>(producers));
    for (int p = 0; p < producers; p++)
        for (int i = 0; i < perProducer; i++)
            rows[size_t(p)].push_back(randomRow(g, uint32_t(p), uint32_t(i), distinct));
    return rows;
}

} // namespace

TEST(SortThread, RandomRowsOfThreeThreadsComeOutStablySortedWithTheirFirstAndLastFlags)
{
    std::mt19937 g(20261227);
    for (int round = 0; round < 24; round++) {
        size_t nkeys = 1 + g() % 3;
        std::vector<KeySpec> keys;
        // Shuffling all columns and taking the first nkeys gives one to three different ones, so
        // no column is a key twice.
        std::vector<Col> pool = {I64, I32, DBL, DEC, DATE, TXT, NTXT, TS};
        std::shuffle(pool.begin(), pool.end(), g);
        for (size_t k = 0; k < nkeys; k++)
            keys.push_back({pool[k], g() % 2 == 1});
        SCOPED_TRACE("round " + std::to_string(round));
        checkSort(keys, randomRows(g, 3, 200 + int(g() % 400), 2 + int(g() % 6)), 1 + g() % 50);
    }
}

TEST(SortThread, EqualKeysAcrossBlockBoundariesAreOneGroup)
{
    std::mt19937 g(7);
    // 2699 rows get the key 42 and one gets 43, so FIRST. may stand only on rows 0 and 2699 and
    // LAST. only on rows 2698 and 2699, wherever blocks end. The null code is cleared because
    // randomRow marks some keys null, and those would form a group ahead of 42.
    auto rows = randomRows(g, 3, 900, 1);
    for (auto &mine : rows)
        for (Row &r : mine) {
            r.null[I32] = 0;
            r.i32 = 42;
        }
    rows[1][500].i32 = 43; // one row of its own at the end
    checkSort({{I32, false}}, rows, 0);
}

TEST(SortThread, AMemoryLimitSmallEnoughToSpillStillSortsStably)
{
    std::mt19937 g(11);
    // 9000 rows of 160 bytes are 1440000 bytes, about 22 times the limit of 65536.
    checkSort({{DEC, true}, {TXT, false}}, randomRows(g, 3, 3000, 5), 97, 64 * 1024);
}

TEST(SortThread, ARecordLongerThanASortBlockTravelsOneToABlock)
{
    std::mt19937 g(3);
    // Only the first 160 of the 70000 bytes carry columns, tag and indicators, so the offsets in
    // kCols hold here too.
    checkSort({{I64, false}, {DATE, true}}, randomRows(g, 3, 40, 3), 0, 0, 70000);
}

TEST(SortThread, WithoutByVariablesBlocksPassUnchangedInQueueOrder)
{
    SortEnv e({}, kRecLen, 1);
    peltotest::CountedGenerator gen(kRecLen, 7);
    std::mt19937 g(5);
    auto rows = randomRows(g, 1, 100, 4);
    ASSERT_EQ(qved_createSortThread(&e.set), 0u);
    std::vector<QVESQLBBlock *> put, seen;
    // Does the work of produce by hand in order to note each block in put. 100 rows make fourteen
    // blocks of 7 and one of 2.
    std::thread producer([&] {
        QVESQLBBlock *b = nullptr;
        for (const Row &r : rows[0]) {
            if (!b) {
                b = gen.get()->ops->NewBuffer(gen.get());
                put.push_back(b);
            }
            store(r, static_cast<uint8_t *>(b->data) + b->recordCount * kRecLen, kRecLen);
            if (++b->recordCount == 7) {
                e.set.blockQueue->ops->Put(e.set.blockQueue, QVEQU_ITEM_BLOCK, b, QVEQU_WAIT);
                b = nullptr;
            }
        }
        if (b)
            e.set.blockQueue->ops->Put(e.set.blockQueue, QVEQU_ITEM_BLOCK, b, QVEQU_WAIT);
        e.set.blockQueue->ops->Close(e.set.blockQueue, QVEQU_ANY_WRITER);
    });
    // The blocks are kept until the checks are done: their metadata is read below, and a released
    // block's address could turn up again and blur the comparison of put and seen.
    std::vector<Out> out = readAll(e, &seen, false);
    producer.join();
    EXPECT_EQ(seen, put) << "the very blocks, in the order they were queued";
    ASSERT_EQ(out.size(), 100u);
    for (size_t i = 0; i < out.size(); i++) {
        uint32_t seq;
        std::memcpy(&seq, out[i].bytes.data() + kTagOff + 4, 4);
        EXPECT_EQ(seq, i);
    }
    for (QVESQLBBlock *b : seen) {
        EXPECT_EQ(b->meta, nullptr);
        qved_releaseBlock(b);
    }
    EXPECT_EQ(e.exitStatus(), 0u);
    EXPECT_EQ(qved_createSortThread(&e.set), 0u) << "a set has one sort thread";
}

namespace {

// A sort that fails: the run's message, the failure status, the end of the
// data for the parent and every thread block given back.
void checkFailure(SortEnv &e, QVStatus message, QVStatus exit, int64_t memLimit = 0)
{
    // The producers send 6000 rows in blocks of 50, so 120 blocks through a queue of depth 6. The
    // test ends only if a failing sort does not leave them waiting in Put, and the counts agree
    // only if blocks it never sorted are released too. Some rows may reach the parent before the
    // failure, hence a bound and not zero.
    e.env.vexa()->attrMemlimit = memLimit;
    peltotest::CountedGenerator gen(kRecLen, 50);
    std::mt19937 g(1);
    auto rows = randomRows(g, 3, 2000, 4);
    ASSERT_EQ(qved_createSortThread(&e.set), 0u);
    std::thread producers([&] { produce(e, gen, rows); });
    std::vector<Out> out = readAll(e);
    producers.join();
    EXPECT_LT(out.size(), 6000u) << "the parent never sees the whole set";
    EXPECT_EQ(e.exitStatus(), exit);
    EXPECT_TRUE(e.env.inst.reported(message));
    EXPECT_EQ(gen.made(), gen.released());
    // The parent's end of the set, after its getter saw the end of the
    // rows, fails the run.
    TestExec exec;
    exec.gcb->status = 0;
    // The call itself returns 0; the failure reaches the run through the status in the control
    // block.
    EXPECT_EQ(qved_endThreads(&e.set, exec.gcb), 0u);
    EXPECT_EQ(exec.gcb->status, (int32_t)VEXA_GENERIC);
}

} // namespace

TEST(SortThread, ASortExtensionThatCannotBeLoadedFailsTheRun)
{
    SortEnv e({{I32, false}});
    qvkExtensionRefuse(QVESORT_EXT_NAME, 1);
    checkFailure(e, VEXA_MSG_SORT_FAILED, VEXA_THREAD_FAILED);
    qvkExtensionRefuse(nullptr, 0);
}

TEST(SortThread, ARefusedKeyFailsTheRun)
{
    SortEnv e({{I32, false}});
    // Changed after the environment is built and before the thread exists. Creating the thread
    // still succeeds, as checkFailure asserts; the bad key shows only in the thread's exit status
    // and the run's message.
    e.vars[I32]->storsize = 3; // no integer of three bytes
    checkFailure(e, VEXA_MSG_SORT_FAILED, VEXA_THREAD_FAILED);
}

TEST(SortThread, AByVariableWithoutBoundColumnFailsTheRun)
{
    SortEnv e({{I32, false}, {TXT, false}});
    // Ends the list at dt, which leaves ntxt and ts unbound as well. The column of the first key,
    // i32, is still in the list.
    e.cols[TXT - 1].next = nullptr; // the set binds no column of txt
    checkFailure(e, VEXA_MSG_SORT_FAILED, VEXA_THREAD_FAILED);
}

TEST(SortThread, AFailingBatchFailsTheRun)
{
    SortEnv e({{I32, false}});
    // The hook is not tied to e, so it is set back to 0 after the check.
    qvkSortFailBatch(2);
    checkFailure(e, VEXA_MSG_SORT_FAILED, VEXA_THREAD_FAILED);
    qvkSortFailBatch(0);
}

TEST(SortThread, ASpillThatCannotBeWrittenFailsTheRun)
{
    SortEnv e({{I32, false}});
    const char *old = getenv("TMPDIR");
    // Copied because setenv may invalidate the string that getenv returned. Afterwards old only
    // tells whether the variable was set, since an empty TMPDIR is not the same as none.
    std::string keep = old ? old : "";
    setenv("TMPDIR", "/nonexistent/yald-sort", 1);
    // 6000 rows of 160 bytes are 960000 bytes against a limit of 32768, so the sort has to spill.
    checkFailure(e, VEXA_MSG_SORT_FAILED, VEXA_THREAD_FAILED, 32 * 1024);
    if (old)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(SortThread, MetadataThatCannotBeAllocatedEndsTheSortWithNoMemory)
{
    // Armed before SortEnv creates the pool. No other environment here uses this name, so the
    // failure is confined to the one pool.
    qvkPoolFailNamed("sort test stmt nomem", 0, 3); // the second block's metadata
    SortEnv e({{I32, false}}, kRecLen, 3, "sort test stmt nomem");
    checkFailure(e, VEXA_MSG_SORT_NOMEM, VEXA_MSG_SORT_NOMEM);
    qvkPoolFailNamed(nullptr, 0, 0);
}

TEST(SortThread, ByVectorFieldsFollowTheVariablesTypes)
{
    SortEnv e({{I32, true}, {DATE, false}, {TS, false}, {DEC, false}});
    QVStatus st = 0;
    QVEVPMover *m = e.env.vexa()->qvevp->ops->Create(e.env.vexa()->qvevp, nullptr, nullptr, &st);
    ASSERT_NE(m, nullptr);
    // Moves on as each key's field is added: i32 takes bytes 0 to 4, dt 5 to 13, ts 14 to 36 and
    // dec 37 to 53, which makes the 54 bytes compared below.
    uint64_t at = 0;
    Col cols[] = {I32, DATE, TS, DEC};
    for (size_t i = 0; i < 4; i++)
        ASSERT_EQ(AddByVarMover(m, &at, &e.by[i], e.vars[cols[i]], uint64_t(kCols[cols[i]].off),
                                uint64_t(kCols[cols[i]].len), uint64_t(kCols[cols[i]].indOff),
                                kCols[cols[i]].indWidth),
                  0u);
    EXPECT_EQ(e.by[0].vecOffset, 0u);
    EXPECT_EQ(e.by[0].vecLength, 5u) << "a four-byte integer and its null byte";
    EXPECT_EQ(e.by[1].vecLength, 9u) << "year, month and day, each with the null byte";
    EXPECT_EQ(e.by[2].vecLength, 23u) << "six parts of three bytes and the fraction's five";
    EXPECT_EQ(e.by[3].vecOffset, 37u);
    EXPECT_EQ(e.by[3].vecLength, 17u) << "the decimal's text and its null byte";
    m->ops->Destroy(m);

    // The first differing byte names the outermost changed key.
    uint8_t a[54] = {}, b[54] = {};
    EXPECT_EQ(computeLastDot(a, b, 54, e.by.data()), nullptr) << "equal vectors change nothing";
    b[4] = 1;
    EXPECT_EQ(computeLastDot(a, b, 54, e.by.data()), &e.by[0]);
    b[4] = 0;
    b[53] = 1;
    EXPECT_EQ(computeLastDot(a, b, 54, e.by.data()), &e.by[3]);
    // Byte 53 still differs, but byte 20 comes first and lies in the field of ts, so ts is named
    // and not dec.
    b[20] = 9;
    EXPECT_EQ(computeLastDot(a, b, 54, e.by.data()), &e.by[2]);
}

TEST(SortThread, BlockMetadataHoldsWhatItsFlagsAsk)
{
    SortEnv e({{I32, false}});
    VEXA_INT *v = e.env.vexa();
    EXPECT_EQ(qved_NewMeta(v, nullptr, e.stmtPool.pool, 10, 0), nullptr);
    QVED_BLOCKMETA *m = qved_NewMeta(v, &e.stmt.byKeys, e.stmtPool.pool, 10, QVED_META_BYCHANGE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pool, e.stmtPool.pool);
    EXPECT_EQ(m->byChangeCursor, m->byChanges);
    EXPECT_EQ(m->prevSlot, &e.stmt.byKeys);
    EXPECT_EQ(*m->prevSlot, &e.by[0]) << "the first row's previous slot names the first BY record";
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(m->byChanges[i], nullptr);
    EXPECT_EQ(m->inputs, nullptr);
    QVED_BLOCKMETA *n = qved_NewMeta(v, nullptr, e.stmtPool.pool, 4, QVED_META_INPUTS);
    ASSERT_NE(n, nullptr);
    // The bytes lie right behind the four input entries in the same allocation, so freeing inputs
    // below frees both.
    EXPECT_EQ(n->bytes, reinterpret_cast<uint8_t *>(n->inputs + 4));
    EXPECT_EQ(n->byteCursor, n->bytes);
    EXPECT_EQ(n->byChanges, nullptr);
    uint64_t before = e.stmtPool.blocks();
    // Four blocks go back, each record and its one array. The pointer that a record's flags did
    // not ask for is null, and passing it to Free changes no count.
    for (QVED_BLOCKMETA *x : {m, n}) {
        e.stmtPool.pool->ops->Free(e.stmtPool.pool, x->byChanges);
        e.stmtPool.pool->ops->Free(e.stmtPool.pool, x->inputs);
        e.stmtPool.pool->ops->Free(e.stmtPool.pool, x);
    }
    EXPECT_EQ(e.stmtPool.blocks(), before - 4);
}

// Reading through the reader as vexa's reader thread would: the binding
// of every output column, FetchAll on a thread of its own, and a consumer
// that drains the outer and inner queues and renders each delivered row.
#include "pelto_fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace peltotest {

namespace {

// ---- binding ---------------------------------------------------------------------------

struct Place {
    // Names the C type the value is bound as; render() switches on it to read the bytes back.
    uint32_t ctype;
    // value and ind are byte offsets from the start of a row, and length is the room kept for the
    // value.
    uint64_t value, length, ind;
};

// Places one column in the row and moves at past it. The value comes first, then an 8-byte
// indicator. With at = 0, an integer column gets its value at 0 and its indicator at 8, and leaves
// at = 16. The lengths chosen here are multiples of 8, so the offsets stay multiples of 8 too.
Place placeFor(const PELTO_COLINFO &ci, uint64_t &at)
{
    Place p{};
    switch (ci.type) {
    case QVTS_TINYINT: case QVTS_SMALLINT: case QVTS_INTEGER: case QVTS_BIGINT:
        p.ctype = QVTS_C_SBIGINT;
        p.length = 8;
        break;
    case QVTS_TYPE_DATE:
        p.ctype = QVTS_C_TYPE_DATE;
        p.length = 8;
        break;
    case QVTS_TYPE_TIME: case QVTS_TYPE_TIMESTAMP:
        p.ctype = QVTS_C_TYPE_TIMESTAMP;
        p.length = 16;
        break;
    default:
        if (ci.type == QVTS_DOUBLE || ci.type == QVTS_REAL || ci.type == QVTS_FLOAT || ci.type == QVTS_NUMERIC ||
            ci.type == QVTS_DECIMAL) {
            p.ctype = QVTS_C_DOUBLE;
            p.length = 8;
        } else {
            p.ctype = QVTS_C_CHAR;
            // Room for four bytes per character plus some spare, as a multiple of 8: 10 characters
            // give 48 bytes. A size of 0, or of 256 and more, counts as 64 characters, which gives
            // 264.
            uint64_t n = ci.colsize > 0 && ci.colsize < 256 ? ci.colsize : 64;
            p.length = (4 * n + 8) & ~7ull;
        }
    }
    p.value = at;
    at += p.length;
    p.ind = at;
    at += 8;
    return p;
}

// Turns one bound value into text that a test can compare; a null becomes a single dot.
std::string render(const uint8_t *row, const Place &p)
{
    int64_t ind;
    std::memcpy(&ind, row + p.ind, 8);
    if (ind < 0)
        return ".";
    char buf[64];
    switch (p.ctype) {
    case QVTS_C_SBIGINT: {
        int64_t v;
        std::memcpy(&v, row + p.value, 8);
        return std::to_string(v);
    }
    case QVTS_C_DOUBLE: {
        double d;
        std::memcpy(&d, row + p.value, 8);
        // Six significant digits remain, so 2.50 prints as 2.5 and 1234567 as 1.23457e+06.
        std::snprintf(buf, sizeof buf, "%g", d);
        return buf;
    }
    case QVTS_C_TYPE_DATE: {
        QVTSDateStruct d;
        std::memcpy(&d, row + p.value, sizeof d);
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d.year, d.month, d.day);
        return buf;
    }
    case QVTS_C_TYPE_TIMESTAMP: {
        // Time columns are bound as timestamps as well, so they print with a date part.
        QVTSTimestampStruct t;
        std::memcpy(&t, row + p.value, sizeof t);
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
        return buf;
    }
    default: {
        // Here the indicator is the value's length in bytes. It is capped at the reserved room, so
        // a longer value is not read on into its own indicator.
        uint64_t n = (uint64_t)ind < p.length ? (uint64_t)ind : p.length;
        return std::string(reinterpret_cast<const char *>(row + p.value), n);
    }
    }
}

} // namespace

// Returns FetchAll's status, or the failing one if Execute or the set-up fails first. Items of the
// outer queue are inner queues, whose items are blocks of rows.
Delivery readAll(Reader &r, const ReadOptions &opts)
{
    Delivery d;
    const PELTO_METHODS &m = r.m();
    int32_t n = r.columnCount();
    std::vector<Place> places;
    std::vector<PELTO_BINDINFO> binds((size_t)n);
    uint64_t at = 0;
    for (int32_t i = 1; i <= n; i++) {
        PELTO_COLINFO *ci = m.ColumnInfo(r.get(), (uint32_t)i);
        places.push_back(placeFor(*ci, at));
        // Column ordinals count from 1, the vector from 0.
        PELTO_BINDINFO &b = binds[(size_t)i - 1];
        std::memset(&b, 0, sizeof b);
        b.ordinal = (uint32_t)i;
        b.ctype = places.back().ctype;
        b.bindtype = QVTS_COL_OUTPUT;
        b.target = places.back().value;
        b.tlen = (int64_t)places.back().length;
        b.len_ind = places.back().ind;
        b.cei = 20;
        b.flags = 8;
    }
    // The final offset is the row size. Row binding and block generator both get it, so the
    // offsets in places hold for the rows the consumer steps through.
    uint64_t rowLength = at;
    std::vector<int32_t> statuses((size_t)n);
    EXPECT_EQ(m.SetStmtAttr(r.get(), QVTS_ATTR_ROW_BIND_TYPE, rowLength, QVTS_IS_UINTEGER), 0u);
    QVStatus st = m.BindArray(r.get(), n, binds.data(), statuses.data(), 0);
    EXPECT_EQ(st, 0u) << "BindArray";
    st = m.Execute(r.get());
    EXPECT_EQ(st, 0u) << "Execute";
    if (st != 0) {
        d.status = st;
        return d;
    }

    CountedGenerator gen(rowLength, opts.rowsPerBlock);
    QVEQUQueue *outer = kernelQueue(8);
    EXPECT_NE(gen.get(), nullptr);
    EXPECT_NE(outer, nullptr);
    if (gen.get() == nullptr || outer == nullptr) {
        if (outer != nullptr)
            outer->ops->Destroy(outer);
        d.status = QV_NOMEM;
        return d;
    }
    volatile int64_t cancelWord = 0;
    // These two are plain variables: the reader thread writes them and this thread reads them
    // after join(). readerDone is polled while the thread runs, so it is atomic.
    QVStatus result = 0;
    bool outerClosedByReader = false;
    std::atomic<bool> readerDone{false};
    std::thread reader([&] {
        result = m.FetchAll(r.get(), outer, gen.get(), &cancelWord);
        // vexa's reader thread closes the outer queue when it ends: closing
        // it here tells whether the reader already did.
        outerClosedByReader = outer->ops->Close(outer, QVEQU_ANY_WRITER) == QV_CLOSED;
        // Set last, so true means that FetchAll has returned and will put nothing more.
        readerDone.store(true);
    });

    uint32_t kind;
    void *item;
    int blocks = 0;
    int64_t madeAtCancel = -1;
    while (outer->ops->Get(outer, &kind, &item, QVEQU_WAIT) == 0) {
        EXPECT_EQ(kind, QVEQU_ITEM_QUEUE);
        QVEQUQueue *inner = static_cast<QVEQUQueue *>(item);
        int q = d.queues++;
        // Drained without waiting, so that an inner queue the reader left
        // open shows as such once the reader has returned.
        bool closed = false;
        for (;;) {
            // Must be read before Get. If the reader was already done and the queue is then empty,
            // no block can follow; read afterwards, the flag could hide a block put in between.
            bool finished = readerDone.load();
            QVStatus got = inner->ops->Get(inner, &kind, &item, QVEQU_NOWAIT);
            if (got == QV_TIMEOUT) {
                if (finished)
                    break;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
                continue;
            }
            if (got != 0) {
                closed = got == QV_CLOSED;
                break;
            }
            EXPECT_EQ(kind, QVEQU_ITEM_BLOCK);
            QVESQLBBlock *b = static_cast<QVESQLBBlock *>(item);
            EXPECT_EQ(b->meta, nullptr);
            // After the cancel, blocks are still taken and released so the reader can finish, but
            // their rows are not recorded.
            if (madeAtCancel < 0) {
                d.blockRows.push_back((int)b->recordCount);
                d.queueOfBlock.push_back(q);
                for (uint64_t k = 0; k < b->recordCount; k++) {
                    const uint8_t *row = static_cast<const uint8_t *>(b->data) + k * b->recordLength;
                    std::vector<std::string> vals;
                    for (const Place &p : places)
                        vals.push_back(render(row, p));
                    d.rows.push_back(vals);
                }
            }
            b->Release(b);
            // blocks counts across inner queues and is 1 at the first test, so a cancelAfterBlocks
            // of 0 cancels nothing.
            if (++blocks == opts.cancelAfterBlocks) {
                // Taken before the cancel word is set, so a block made after the cancel is counted
                // as such.
                madeAtCancel = gen.made();
                __atomic_store_n(&cancelWord, 1, __ATOMIC_RELAXED);
            }
        }
        // One inner queue that ends without being closed turns this false for good.
        d.innerAllClosed = d.innerAllClosed && closed;
        inner->ops->Destroy(inner);
    }
    reader.join();
    d.outerClosed = outerClosedByReader;
    outer->ops->Destroy(outer);
    d.status = result;
    // Blocks made but not given back; 0 when the count balances.
    d.blocksLive = gen.made() - gen.released();
    if (madeAtCancel >= 0)
        d.blocksAfterCancel = gen.made() - madeAtCancel;
    return d;
}

} // namespace peltotest

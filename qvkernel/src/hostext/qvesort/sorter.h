// The sorter of the sort extension "qvesort" (qvesort.h), shared by its
// parts: the key forms (sort_keys.cpp), the arena with its sorted segments
// and the runs spilled to a file (sort_runs.cpp), the merge of the runs
// (sort_merge.cpp) and the extension's interface (qvesort.cpp).
//
// A record is copied into the arena as a slot: u32 key length, the
// order-preserving byte form of its keys, the record.
#ifndef QVK_HOSTEXT_QVESORT_SORTER_H
#define QVK_HOSTEXT_QVESORT_SORTER_H

#include "qvkernel/kernel/nls.h"
#include "qvkernel/containers/qvesort.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qvk::sort {

constexpr uint64_t kDefaultLimit = 256ull << 20;
constexpr size_t kMaxChunk = 1u << 20;

struct Key {
    QVESortKey d;
    size_t bound = 0;            // most bytes of the key's byte form
    size_t collateSize = 0;      // QVESORT_KEY_COLLATE with a function: bytes of one key
    QVNlsTranscoder *tc = nullptr; // text of an encoding other than bytes in code-point order
};

// Entries sorted while the input arrives, in segments of this many.
constexpr size_t kSegment = 1u << 16;

// One sorted entry: the first sixteen bytes of the key form (big-endian
// words, zero after its end) and the slot: u32 key length, the key form,
// the record.
struct Entry {
    uint64_t prefix[2];
    const uint8_t *slot;
};

inline uint32_t slotKeyLen(const uint8_t *slot)
{
    uint32_t n;
    std::memcpy(&n, slot, 4);
    return n;
}

inline int compareSlots(const uint8_t *a, const uint8_t *b)
{
    uint32_t la = slotKeyLen(a), lb = slotKeyLen(b);
    int c = std::memcmp(a + 4, b + 4, la < lb ? la : lb);
    if (c != 0)
        return c;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

inline bool entryLess(const Entry &a, const Entry &b)
{
    if (a.prefix[0] != b.prefix[0])
        return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1])
        return a.prefix[1] < b.prefix[1];
    return compareSlots(a.slot, b.slot) < 0;
}

struct Run {
    uint64_t offset, bytes, count;
};

struct Reader {
    uint64_t next, end; // file offsets still to read
    std::vector<uint8_t> buf;
    size_t at = 0, have = 0;
    const uint8_t *cur = nullptr;
    uint32_t index = 0; // the run's place: ties go to the lower one
};

struct Session {
    QVESortSession base;
};

struct Sorter {
    QVESorter base;
    QVESortParms parms;
    QVJournal *jnl = nullptr;
    std::vector<Key> keys;
    size_t keyBound = 0;
    bool keysEnded = false, inited = false, inputOpen = false, inputEnded = false, abandoned = false;
    QVStatus failure = 0;
    Session session;
    uint32_t reclen = 0, batchRecords = 1;
    uint64_t limit = kDefaultLimit;
    size_t chunk = kMaxChunk;          // arena chunk size: an eighth of the limit, 4 KiB to 1 MiB
    std::vector<uint8_t> writeBuf;     // of the run writer, chunk bytes
    // arena
    std::vector<uint8_t *> chunks;
    size_t chunkAt = 0, chunkSize = 0; // use of the last chunk
    size_t firstChunkSize = 0;
    uint64_t held = 0;
    std::vector<Entry> entries;
    std::vector<uint8_t> scratch, text;
    std::vector<QVChar> units;
    // runs
    int fd = -1;
    uint64_t fileEnd = 0;
    std::vector<Run> runs;
    // output
    bool merging = false;
    std::vector<size_t> segments;      // ends of the sorted segments of entries
    std::vector<size_t> segAt;         // the merge's place in each segment
    std::vector<uint32_t> segHeap;
    std::vector<Reader> readers;
    std::vector<uint32_t> heap;
    std::vector<uint8_t> batchData;
    QVESortBatch batch{};
    bool batchOut = false, done = false;
};

inline Sorter *of(QVESorter *s) { return reinterpret_cast<Sorter *>(s); }

inline QVStatus fail(Sorter *s, QVStatus st)
{
    if (s->failure == 0)
        s->failure = st;
    return st;
}

inline size_t slotBytes(const Sorter *s, const uint8_t *slot) { return 4 + slotKeyLen(slot) + s->reclen; }

// Keys (sort_keys.cpp): the interface's AddKey and EndKeys, the byte form
// of one record's keys into s->scratch (its length, or -1 for a value that
// cannot be read) and the sort entry of a slot.
QVStatus addKey(QVESorter *h, const QVESortKey *d);
QVStatus endKeys(QVESorter *h);
int64_t keyForm(Sorter *s, const uint8_t *rec);
Entry entryOf(const uint8_t *slot, size_t len);

// The arena and the runs (sort_runs.cpp): the interface's AddBlock; the
// arena freed (the first chunk kept for the next run when asked and of
// the ordinary size); the merge of the sorted segments in memory; the
// arena written to the run file as one more run.
QVStatus addBlock(QVESortSession *h, const QVESortInput *in);
void freeChunks(Sorter *s, bool keepFirst);
QVStatus segMergeStart(Sorter *s);
const uint8_t *segMergeNext(Sorter *s);
QVStatus spill(Sorter *s);
bool writeAll(int fd, const uint8_t *p, size_t n, uint64_t at);

// Buffered appends to the run file.
struct RunWriter {
    Sorter *s;
    std::vector<uint8_t> &buf;
    size_t used = 0;
    Run run{};
    bool ok = true;

    bool flush()
    {
        if (ok && used > 0)
            ok = writeAll(s->fd, buf.data(), used, s->fileEnd);
        s->fileEnd += used;
        used = 0;
        return ok;
    }
    // A slot no longer than the buffer.
    bool put(const uint8_t *slot, size_t n)
    {
        if (used + n > buf.size() && !flush())
            return false;
        std::memcpy(buf.data() + used, slot, n);
        used += n;
        run.bytes += n;
        run.count++;
        return true;
    }
};

// The merge of the runs (sort_merge.cpp): the runs merged in passes until
// one final merge takes them all, that merge readied; its smallest slot
// (null at its end) and the step past it.
QVStatus mergePasses(Sorter *s);
const uint8_t *mergeTop(Sorter *s);
QVStatus mergeNext(Sorter *s);

} // namespace qvk::sort

#endif

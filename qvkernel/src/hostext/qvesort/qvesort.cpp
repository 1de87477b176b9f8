// The sort extension "qvesort" (qvesort.h): records are copied, each with
// an order-preserving byte form of its keys, into an arena; a stable sort
// of (key prefix, slot) entries orders them.  Past the memory limit the
// sorted arena goes to a temporary file as a run, and the runs are merged
// at the end (equal keys: the earlier run first, so the sort stays stable).
// The sorter's parts are in qvesort/: the key forms, the arena and its
// runs, the merge; here the sorter's life and its batches.
#include "qvkernel/kernel/qvkboot.h"
#include "containers/qveaa_array.h"
#include "hostext/qvesort/sorter.h"
#include "kernel.h"
#include "registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

using namespace qvk::sort;

std::atomic<int64_t> gFailBatch{0}; // test hook: the n-th NextBatch from now fails

// Called once, after endKeys has fixed keyBound and before openInput, which refuses a sorter that
// is not inited.
QVStatus init(QVESorter *h)
{
    Sorter *s = of(h);
    if (!s || !s->keysEnded || s->inited)
        return QV_INVALID;
    try {
        // keyForm writes into scratch without checking its end, so this size must cover the sum of
        // the bounds that addKey worked out.
        s->scratch.resize(s->keyBound + 8);
        // Only keys with a converter count here: Transcode is handed units as it stands, while a
        // UTF-32 key enlarges it in keyForm when needed.
        size_t maxText = 0;
        for (const Key &k : s->keys)
            if (k.tc)
                maxText = std::max(maxText, (size_t)k.d.length);
        s->units.resize(maxText + 1);
        s->batchData.resize((size_t)s->batchRecords * s->reclen);
        s->writeBuf.resize(s->chunk);
    } catch (const std::bad_alloc &) {
        return fail(s, QV_NOMEM);
    }
    s->inited = true;
    return 0;
}

QVStatus openInput(QVESorter *h, QVESortSession **out)
{
    Sorter *s = of(h);
    if (!s || !out || !s->inited || s->inputOpen || s->inputEnded)
        return QV_INVALID;
    // A sorter takes one input in its life: inputEnded stays set after endInput, so a second open
    // is refused.
    s->inputOpen = true;
    *out = &s->session.base;
    return 0;
}

QVStatus endInput(QVESortSession *h, int32_t how)
{
    Sorter *s = h ? of(h->sorter) : nullptr;
    if (!s || !s->inputOpen)
        return QV_INVALID;
    s->inputOpen = false;
    s->inputEnded = true;
    // An abandoned sort skips the merge, and nextBatch then answers QV_INVALID.
    if (how == QVESORT_ABANDON) {
        s->abandoned = true;
        s->done = true;
        return 0;
    }
    if (s->failure)
        return s->failure;
    QVStatus st = 0;
    // With no run written, everything is still in memory and batches come straight from the arena
    // through segMergeNext.
    if (s->runs.empty()) {
        st = segMergeStart(s);
    } else {
        // Entries still in memory must become a run as well, since the merge reads runs only.
        if (!s->entries.empty())
            st = spill(s);
        if (st == 0)
            st = mergePasses(s);
        s->merging = true;
    }
    return st ? fail(s, st) : 0;
}

QVStatus nextBatch(QVESorter *h, QVESortBatch **out)
{
    Sorter *s = of(h);
    if (!s || !out || !s->inputEnded || s->batchOut || s->abandoned)
        return QV_INVALID;
    if (s->failure)
        return s->failure;
    int64_t armed = gFailBatch.load();
    // With n = 3 two calls pass and the third fails. Calls refused by the state checks above are
    // not counted.
    if (armed > 0 && gFailBatch.fetch_sub(1) == 1)
        return fail(s, QV_IOERROR);
    uint8_t *to = s->batchData.data();
    uint32_t n = 0;
    if (!s->merging) {
        // A slot is 4 bytes, the key form, then the record, so with a 9-byte key the record starts
        // at slot + 13. The count is tested first because segMergeNext takes the record it
        // returns; asking with a full batch would lose one.
        for (const uint8_t *slot; n < s->batchRecords && (slot = segMergeNext(s)) != nullptr; n++, to += s->reclen)
            std::memcpy(to, slot + 4 + slotKeyLen(slot), s->reclen);
        s->done = s->segHeap.empty();
    } else {
        for (const uint8_t *slot; n < s->batchRecords && (slot = mergeTop(s)) != nullptr; n++, to += s->reclen) {
            // mergeTop only looks, so the record is copied out before mergeNext moves past it.
            std::memcpy(to, slot + 4 + slotKeyLen(slot), s->reclen);
            QVStatus st = mergeNext(s);
            if (st != 0)
                return fail(s, st);
        }
        // Looking ahead lets the batch with the final records carry the LAST mark: 8 records in
        // batches of 4 give two batches, not a third empty one.
        s->done = mergeTop(s) == nullptr;
    }
    s->batch = QVESortBatch{};
    s->batch.count = n;
    s->batch.first = s->batchData.data();
    s->batch.state = s->done ? QVESORT_BATCH_LAST : QVESORT_BATCH_MORE;
    s->batch.stride = s->reclen;
    // One batch is out at a time, as the next one overwrites batchData; nextBatch refuses until
    // giveBack clears this.
    s->batchOut = true;
    *out = &s->batch;
    return 0;
}

QVStatus giveBack(QVESorter *h, QVESortBatch *b)
{
    Sorter *s = of(h);
    if (!s || b != &s->batch || !s->batchOut)
        return QV_INVALID;
    s->batchOut = false;
    // The caller ends the sort early by writing this state into the batch before returning it.
    if (b->state == QVESORT_BATCH_ABANDON) {
        s->abandoned = true;
        s->done = true;
    }
    return 0;
}

QVStatus destroy(QVESorter *h)
{
    Sorter *s = of(h);
    if (!s)
        return QV_INVALID;
    // Read before the delete, so the caller still learns of a failure when closing the sorter.
    QVStatus st = s->failure;
    freeChunks(s, false);
    if (s->fd >= 0)
        close(s->fd);
    delete s;
    return st;
}

const QVESorterOps kSorterOps = {addKey, endKeys, init, openInput, addBlock, endInput, nextBatch, giveBack, destroy};

QVESorter *create(QVESortFactory *, const QVESortParms *p, QVJournal *jnl, QVStatus *status)
{
    QVStatus dummy;
    if (!status)
        status = &dummy;
    // Records leave as they came, from a single input and with duplicates kept; parameters asking
    // for anything else are refused.
    if (!p || p->inRecordLength == 0 || p->inRecordLength != p->outRecordLength || p->inputs > 1 || p->unique) {
        *status = QV_INVALID;
        return nullptr;
    }
    Sorter *s = new (std::nothrow) Sorter();
    if (!s) {
        *status = QV_NOMEM;
        return nullptr;
    }
    // Sorter and session share one table; the session also points back to its sorter, which is how
    // endInput finds it.
    s->base.ops = &kSorterOps;
    s->session.base.ops = &kSorterOps;
    s->session.base.sorter = &s->base;
    s->parms = *p;
    s->jnl = jnl ? jnl : p->jnl;
    s->reclen = p->inRecordLength;
    s->batchRecords = p->batchRecords ? p->batchRecords : 1;
    s->limit = p->memLimit ? p->memLimit : kDefaultLimit;
    // An eighth of the limit, held between 4096 and kMaxChunk: a limit of 16000 gives 2000, raised
    // to 4096.
    s->chunk = (size_t)std::min<uint64_t>(std::max<uint64_t>(s->limit / 8, 4096), kMaxChunk);
    *status = 0;
    return &s->base;
}

const QVESortFactoryOps kFactoryOps = {create};
QVESortFactory gFactory = {&kFactoryOps};

void *qvesortInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVESORT_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQvesortExtension = {QVESORT_EXT_NAME, QVESORT_MAJOR, QVESORT_MINOR, QVESORT_REVISION,
                                           qvesortInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvesortExtension)

extern "C" QVK_API void qvkSortFailBatch(int64_t n) { gFailBatch.store(n > 0 ? n : 0); }

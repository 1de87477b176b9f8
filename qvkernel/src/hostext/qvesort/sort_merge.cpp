// The merge of the runs of the sort: a reader a run, each with a buffer
// of its own, under a heap that gives the smallest slot (a tie to the
// earlier run, so that the sort stays stable); more runs than the memory
// limit lets one merge read are merged in passes into longer runs first.
#include "hostext/qvesort/sorter.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

namespace qvk::sort {

namespace {

size_t readerBytes(const Sorter *s)
{
    size_t least = 2 * (4 + s->keyBound + s->reclen) + 64;
    size_t want = (size_t)std::min<uint64_t>(256u << 10, s->limit / 4);
    return std::max(least, want);
}

// Makes the reader's current slot whole in its buffer: false at the end
// of the run, or with *st set on a read failure.
bool readerFill(Sorter *s, Reader &r, QVStatus *st)
{
    if (r.at + 4 <= r.have) {
        size_t n = 4 + slotKeyLen(r.buf.data() + r.at) + s->reclen;
        if (r.at + n <= r.have) {
            r.cur = r.buf.data() + r.at;
            return true;
        }
    }
    size_t left = r.have - r.at;
    std::memmove(r.buf.data(), r.buf.data() + r.at, left);
    r.at = 0;
    r.have = left;
    while (r.have < r.buf.size() && r.next < r.end) {
        size_t want = (size_t)std::min<uint64_t>(r.buf.size() - r.have, r.end - r.next);
        ssize_t got = pread(s->fd, r.buf.data() + r.have, want, (off_t)r.next);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *st = QV_IOERROR;
            return false;
        }
        r.have += (size_t)got;
        r.next += (uint64_t)got;
    }
    if (r.have == 0) {
        r.cur = nullptr;
        return false;
    }
    size_t n = r.have >= 4 ? 4 + slotKeyLen(r.buf.data()) + s->reclen : SIZE_MAX;
    if (n > r.have) {
        *st = QV_IOERROR; // a run cut short
        return false;
    }
    r.cur = r.buf.data();
    return true;
}

bool readerLess(const Reader &a, const Reader &b)
{
    int c = compareSlots(a.cur, b.cur);
    return c < 0 || (c == 0 && a.index < b.index);
}

void siftDown(Sorter *s, size_t i)
{
    std::vector<uint32_t> &h = s->heap;
    size_t n = h.size();
    for (;;) {
        size_t l = 2 * i + 1, m = i;
        if (l < n && readerLess(s->readers[h[l]], s->readers[h[m]]))
            m = l;
        if (l + 1 < n && readerLess(s->readers[h[l + 1]], s->readers[h[m]]))
            m = l + 1;
        if (m == i)
            return;
        std::swap(h[i], h[m]);
        i = m;
    }
}

QVStatus startMerge(Sorter *s, size_t from, size_t count)
{
    s->readers.clear();
    s->heap.clear();
    try {
        s->readers.resize(count);
        s->heap.reserve(count);
        for (size_t i = 0; i < count; i++) {
            Reader &r = s->readers[i];
            const Run &run = s->runs[from + i];
            r.next = run.offset;
            r.end = run.offset + run.bytes;
            r.index = (uint32_t)i;
            r.buf.resize(readerBytes(s));
        }
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    for (size_t i = 0; i < count; i++) {
        QVStatus st = 0;
        if (readerFill(s, s->readers[i], &st))
            s->heap.push_back((uint32_t)i);
        else if (st != 0)
            return st;
    }
    for (size_t i = s->heap.size(); i-- > 0;)
        siftDown(s, i);
    return 0;
}

size_t fanIn(const Sorter *s)
{
    uint64_t n = s->limit / readerBytes(s);
    return (size_t)std::min<uint64_t>(std::max<uint64_t>(n > 1 ? n - 1 : 2, 2), 256);
}

} // namespace

// The smallest slot of the merge, or null at its end; the reader moves on
// when next is called.
const uint8_t *mergeTop(Sorter *s) { return s->heap.empty() ? nullptr : s->readers[s->heap[0]].cur; }

QVStatus mergeNext(Sorter *s)
{
    Reader &r = s->readers[s->heap[0]];
    r.at += slotBytes(s, r.cur);
    QVStatus st = 0;
    if (readerFill(s, r, &st)) {
        siftDown(s, 0);
    } else {
        if (st != 0)
            return st;
        s->heap[0] = s->heap.back();
        s->heap.pop_back();
        if (!s->heap.empty())
            siftDown(s, 0);
    }
    return 0;
}

// Merges groups of consecutive runs into longer runs until one final
// merge can take them all.
QVStatus mergePasses(Sorter *s)
{
    size_t fan = fanIn(s);
    while (s->runs.size() > fan) {
        std::vector<Run> next;
        for (size_t from = 0; from < s->runs.size(); from += fan) {
            size_t count = std::min(fan, s->runs.size() - from);
            if (count == 1) {
                next.push_back(s->runs[from]);
                continue;
            }
            QVStatus st = startMerge(s, from, count);
            if (st != 0)
                return st;
            RunWriter w{s, s->writeBuf, 0, {}, true};
            w.run.offset = s->fileEnd;
            for (const uint8_t *slot; (slot = mergeTop(s)) != nullptr;) {
                size_t n = slotBytes(s, slot);
                bool ok;
                if (n > w.buf.size()) {
                    ok = w.flush() && writeAll(s->fd, slot, n, s->fileEnd);
                    s->fileEnd += n;
                    w.run.bytes += n;
                    w.run.count++;
                } else {
                    ok = w.put(slot, n);
                }
                if (!ok)
                    return QV_IOERROR;
                if ((st = mergeNext(s)) != 0)
                    return st;
            }
            if (!w.flush())
                return QV_IOERROR;
            next.push_back(w.run);
        }
        s->runs.swap(next);
    }
    return startMerge(s, 0, s->runs.size());
}

} // namespace qvk::sort

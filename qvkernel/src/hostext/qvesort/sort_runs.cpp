// The arena of the sort: slots in chunks, their entries sorted in segments
// while the input arrives; past the memory limit the segments merged into
// a run at the end of a temporary file, and the arena freed for the next.
#include "hostext/qvesort/sorter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace qvk::sort {

namespace {

uint8_t *slotSpace(Sorter *s, size_t bytes)
{
    if (s->chunks.empty() || s->chunkAt + bytes > s->chunkSize) {
        size_t size = std::max(s->chunk, bytes);
        auto *c = static_cast<uint8_t *>(std::malloc(size));
        if (!c)
            return nullptr;
        try {
            s->chunks.push_back(c);
        } catch (const std::bad_alloc &) {
            std::free(c);
            return nullptr;
        }
        if (s->chunks.size() == 1)
            s->firstChunkSize = size;
        s->chunkAt = 0;
        s->chunkSize = size;
        s->held += size;
    }
    return s->chunks.back() + s->chunkAt;
}

// Sorts the entries not yet in a sorted segment into one.
void sortSegment(Sorter *s)
{
    size_t from = s->segments.empty() ? 0 : s->segments.back();
    if (from == s->entries.size())
        return;
    std::stable_sort(s->entries.begin() + (ptrdiff_t)from, s->entries.end(), entryLess);
    s->segments.push_back(s->entries.size());
}

// The segments merged: each step takes the smallest head, a tie going to
// the earlier segment, so that the whole stays stable.
bool segHeadLess(const Sorter *s, uint32_t a, uint32_t b)
{
    const Entry &x = s->entries[s->segAt[a]], &y = s->entries[s->segAt[b]];
    if (entryLess(x, y))
        return true;
    return !entryLess(y, x) && a < b;
}

void segSiftDown(Sorter *s, size_t i)
{
    std::vector<uint32_t> &h = s->segHeap;
    size_t n = h.size();
    for (;;) {
        size_t l = 2 * i + 1, m = i;
        if (l < n && segHeadLess(s, h[l], h[m]))
            m = l;
        if (l + 1 < n && segHeadLess(s, h[l + 1], h[m]))
            m = l + 1;
        if (m == i)
            return;
        std::swap(h[i], h[m]);
        i = m;
    }
}

QVStatus openFile(Sorter *s)
{
    if (s->fd >= 0)
        return 0;
    const char *dir = std::getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    std::vector<char> path(std::strlen(dir) + 32);
    std::snprintf(path.data(), path.size(), "%s/qvesort.XXXXXX", dir);
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return QV_IOERROR;
    unlink(path.data());
    s->fd = fd;
    return 0;
}

} // namespace

// ---- arena and runs ----------------------------------------------------------

// Frees the arena; the first chunk stays for the next run when it is one
// of the ordinary size.
void freeChunks(Sorter *s, bool keepFirst)
{
    size_t from = keepFirst && !s->chunks.empty() && s->firstChunkSize == s->chunk ? 1 : 0;
    for (size_t i = from; i < s->chunks.size(); i++)
        std::free(s->chunks[i]);
    s->chunks.resize(from);
    s->chunkAt = 0;
    s->chunkSize = from ? s->chunk : 0;
    s->held = from ? s->chunk : 0;
}

// Readies the merge of every segment: QV_NOMEM or 0.
QVStatus segMergeStart(Sorter *s)
{
    sortSegment(s);
    try {
        s->segAt.assign(s->segments.size(), 0);
        s->segHeap.clear();
        for (size_t i = 0; i < s->segments.size(); i++) {
            s->segAt[i] = i == 0 ? 0 : s->segments[i - 1];
            if (s->segAt[i] < s->segments[i])
                s->segHeap.push_back((uint32_t)i);
        }
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    for (size_t i = s->segHeap.size(); i-- > 0;)
        segSiftDown(s, i);
    return 0;
}

// The next slot of the merge of the segments, or null at its end.
const uint8_t *segMergeNext(Sorter *s)
{
    if (s->segHeap.empty())
        return nullptr;
    uint32_t top = s->segHeap[0];
    const uint8_t *slot = s->entries[s->segAt[top]++].slot;
    if (s->segAt[top] == s->segments[top]) {
        s->segHeap[0] = s->segHeap.back();
        s->segHeap.pop_back();
    }
    if (!s->segHeap.empty())
        segSiftDown(s, 0);
    return slot;
}

bool writeAll(int fd, const uint8_t *p, size_t n, uint64_t at)
{
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, (off_t)at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= (size_t)w;
        at += (uint64_t)w;
    }
    return true;
}

QVStatus spill(Sorter *s)
{
    QVStatus st = openFile(s);
    if (st != 0)
        return st;
    RunWriter w{s, s->writeBuf, 0, {}, true};
    try {
        s->runs.reserve(s->runs.size() + 1);
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    if ((st = segMergeStart(s)) != 0)
        return st;
    w.run.offset = s->fileEnd;
    for (const uint8_t *slot; (slot = segMergeNext(s)) != nullptr;) {
        size_t n = slotBytes(s, slot);
        if (n > w.buf.size()) {
            // A slot longer than the buffer goes straight to the file.
            if (!w.flush() || !writeAll(s->fd, slot, n, s->fileEnd))
                return QV_IOERROR;
            s->fileEnd += n;
            w.run.bytes += n;
            w.run.count++;
        } else if (!w.put(slot, n)) {
            return QV_IOERROR;
        }
    }
    if (!w.flush())
        return QV_IOERROR;
    s->runs.push_back(w.run);
    s->entries.clear();
    s->segments.clear();
    freeChunks(s, true);
    return 0;
}

QVStatus addBlock(QVESortSession *h, const QVESortInput *in)
{
    Sorter *s = h ? of(h->sorter) : nullptr;
    if (!s || !s->inputOpen || !in || (in->count > 0 && !in->data))
        return QV_INVALID;
    if (s->failure)
        return s->failure;
    const auto *rec = static_cast<const uint8_t *>(in->data);
    for (uint32_t r = 0; r < in->count; r++, rec += s->reclen) {
        int64_t klen = keyForm(s, rec);
        if (klen < 0)
            return fail(s, QV_INVALID);
        size_t bytes = 4 + (size_t)klen + s->reclen;
        uint64_t entryBytes = (s->entries.size() + 1) * 2 * sizeof(Entry); // entries and the sort's buffer
        if (!s->entries.empty() && s->held + entryBytes + bytes > s->limit) {
            QVStatus st = spill(s);
            if (st != 0)
                return fail(s, st);
        }
        uint8_t *slot = slotSpace(s, bytes);
        if (!slot)
            return fail(s, QV_NOMEM);
        uint32_t kl = (uint32_t)klen;
        std::memcpy(slot, &kl, 4);
        std::memcpy(slot + 4, s->scratch.data(), (size_t)klen);
        std::memcpy(slot + 4 + klen, rec, s->reclen);
        try {
            s->entries.push_back(entryOf(slot, (size_t)klen));
        } catch (const std::bad_alloc &) {
            return fail(s, QV_NOMEM);
        }
        s->chunkAt += bytes;
        // Sorted while the producers go on, merged at the end.
        size_t from = s->segments.empty() ? 0 : s->segments.back();
        if (s->entries.size() - from >= kSegment)
            sortSegment(s);
    }
    return 0;
}

} // namespace qvk::sort

// The sort extension "qvesort" (qvesort.h): records are copied, each with
// an order-preserving byte form of its keys, into an arena; a stable sort
// of (key prefix, slot) entries orders them.  Past the memory limit the
// sorted arena goes to a temporary file as a run, and the runs are merged
// at the end (equal keys: the earlier run first, so the sort stays stable).
#include "qvkernel/kernel/nls.h"
#include "qvkernel/containers/qvesort.h"
#include "qvkernel/kernel/qvkboot.h"
#include "containers/qveaa_array.h"
#include "hostext/order_bytes.h"
#include "kernel.h"
#include "registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

using namespace qvk::order;


constexpr uint64_t kDefaultLimit = 256ull << 20;
// The chunk size is an eighth of the memory limit held between 4 KiB and this cap. A limit of 1
// MiB gives chunks of 128 KiB, and the default limit reaches the cap.
constexpr size_t kMaxChunk = 1u << 20;

std::atomic<int64_t> gFailBatch{0}; // test hook: the n-th NextBatch from now fails

// One key as the caller described it, with what addKey worked out from it. The bounds of all keys
// add up to Sorter::keyBound, which sizes the scratch buffer, so a bound too small would let
// keyForm write past its end.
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
    // Big-endian words make an integer compare give the same answer as memcmp on the bytes, so
    // entries that differ early are ordered without touching their slots.
    uint64_t prefix[2];
    const uint8_t *slot;
};

uint32_t slotKeyLen(const uint8_t *slot)
{
    // Slots are packed without padding, so the length may lie at an odd address and is copied out
    // rather than read through a pointer.
    uint32_t n;
    std::memcpy(&n, slot, 4);
    return n;
}

int compareSlots(const uint8_t *a, const uint8_t *b)
{
    // Plain byte order over the common length, the shorter key first when one is the start of the
    // other. Zero here means equal keys, and callers break that tie by input order.
    uint32_t la = slotKeyLen(a), lb = slotKeyLen(b);
    int c = std::memcmp(a + 4, b + 4, la < lb ? la : lb);
    if (c != 0)
        return c;
    return la < lb ? -1 : la > lb ? 1 : 0;
}

bool entryLess(const Entry &a, const Entry &b)
{
    if (a.prefix[0] != b.prefix[0])
        return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1])
        return a.prefix[1] < b.prefix[1];
    // Equal prefixes do not prove equal keys: the keys may differ after byte 16, or one may end
    // where the other has real zero bytes. The full compare settles both cases.
    return compareSlots(a.slot, b.slot) < 0;
}

// Byte form of a decimal text: class (1 negative, 2 zero, 3 positive),
// then for non-zero values the decimal exponent (u16, biased) and one
// byte per significant digit (digit + 1) ended by 0, all inverted when
// negative.  False for text that is no number.
bool decimalForm(const uint8_t *p, size_t n, uint8_t *out, size_t *len)
{
    // Spaces and zero bytes are dropped at both ends, so padded fields are accepted. Text that is
    // empty after this has no digit and is refused further down.
    size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == 0))
        i++;
    while (n > i && (p[n - 1] == ' ' || p[n - 1] == 0))
        n--;
    bool neg = false;
    if (i < n && (p[i] == '-' || p[i] == '+'))
        neg = p[i++] == '-';
    int64_t intDigits = 0; // digits before the point, after leading zeros
    bool seenPoint = false, seenDigit = false, significant = false;
    int64_t leadingFractionZeros = 0;
    // Digits are written straight to their final place, behind the class byte and the two exponent
    // bytes, which are filled in once the exponent is known.
    uint8_t *digits = out + 3;
    size_t nd = 0;
    for (; i < n; i++) {
        uint8_t c = p[i];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        seenDigit = true;
        // Leading zeros produce no digit byte. Those after the point are counted, since they lower
        // the exponent: 0.05 has one and gets exponent -1, 0.5 gets 0 and 5 gets 1.
        if (!significant && c == '0') {
            if (seenPoint)
                leadingFractionZeros++;
            continue;
        }
        significant = true;
        if (!seenPoint)
            intDigits++;
        digits[nd++] = (uint8_t)(c - '0' + 1);
    }
    int64_t exp10 = 0;
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        i++;
        bool eneg = false;
        if (i < n && (p[i] == '-' || p[i] == '+'))
            eneg = p[i++] == '-';
        if (i >= n)
            return false;
        // The exponent stops growing once it has reached 100000, so a long run of exponent digits
        // cannot overflow; the clamp below brings it into two bytes.
        for (; i < n && p[i] >= '0' && p[i] <= '9'; i++)
            if (exp10 < 100000)
                exp10 = exp10 * 10 + (p[i] - '0');
        if (eneg)
            exp10 = -exp10;
    }
    if (!seenDigit || i != n)
        return false;
    // Digit 0 is stored as 1, so this makes 2.5 and 2.50 the same key.
    while (nd > 0 && digits[nd - 1] == 1)
        nd--; // trailing zeros say nothing
    if (nd == 0) {
        // Every spelling of zero, such as 0, -0 or 0.00, becomes this single byte, so they all
        // compare equal and lie between the negative and the positive class.
        out[0] = 2;
        *len = 1;
        return true;
    }
    // With the point moved in front of the first significant digit, the exponent alone orders
    // numbers of different size. Example: -12.50 has digits 1, 2, 5 and exponent 2, biased to 8002
    // hex; its form is 01, then 80 02 03... inverted byte by byte, 7F FD FD FC F9 FF.
    int64_t e = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exp10 + 0x8000;
    if (e < 1)
        e = 1;
    if (e > 0xfffe)
        e = 0xfffe;
    out[0] = neg ? 1 : 3;
    putBigEndian(out + 1, (uint64_t)e, 2);
    // The closing 0 is below every digit byte, so 1.2 sorts before 1.25. Inverted for a negative
    // number it becomes FF, which puts -1.25 before -1.2.
    digits[nd++] = 0;
    if (neg)
        for (size_t k = 1; k < 3 + nd; k++)
            out[k] = (uint8_t)~out[k];
    *len = 3 + nd;
    return true;
}

// Code points, each as three bytes (code point + 1), then three zero bytes.
size_t codePointForm(const QVChar *u, size_t n, uint8_t *out)
{
    // Adding one keeps each code point above the three closing zero bytes, so a text sorts before
    // its own extensions. "A" gives 00 00 42 00 00 00 and "AB" gives 00 00 42 00 00 43 and then
    // the zeros.
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        putBigEndian(out + k, (uint64_t)(u[i] & 0xffffff) + 1, 3);
        k += 3;
    }
    out[k++] = 0;
    out[k++] = 0;
    out[k++] = 0;
    return k;
}

// One sorted stretch of the temporary file, holding whole slots back to back. Runs stand in
// Sorter::runs in input order, which the tie rule of the merge depends on.
struct Run {
    uint64_t offset, bytes, count;
};

// A window on one run: buf holds the bytes from at to have, and cur points at the current slot
// inside it. A refill moves the buffer's contents, so cur must not be kept across a call of
// readerFill.
struct Reader {
    uint64_t next, end; // file offsets still to read
    std::vector<uint8_t> buf;
    size_t at = 0, have = 0;
    const uint8_t *cur = nullptr;
    uint32_t index = 0; // the run's place: ties go to the lower one
};

struct Sorter;

// The input handle given out by openInput. It lives inside the Sorter and points back to it
// through base.sorter, so it ends with the sorter and is not freed by itself.
struct Session {
    QVESortSession base;
};

// All state of one sort. The flags allow one order of calls: addKey, endKeys, init, openInput,
// addBlock as often as needed, endInput, then nextBatch and giveBack in turn, and destroy at the
// end.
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
    // slotSpace hands out the place at chunkAt without moving it; addBlock moves it once the slot
    // is written and its entry stored.
    size_t chunkAt = 0, chunkSize = 0; // use of the last chunk
    size_t firstChunkSize = 0;
    // Bytes of all chunks allocated, including unused tails. addBlock measures this, not the bytes
    // in use, against the limit.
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
    // Segment i covers the entries from the end of segment i - 1 (0 for the first) up to
    // segments[i]; entries after the last end are not sorted yet.
    std::vector<size_t> segments;      // ends of the sorted segments of entries
    std::vector<size_t> segAt;         // the merge's place in each segment
    std::vector<uint32_t> segHeap;
    std::vector<Reader> readers;
    std::vector<uint32_t> heap;
    std::vector<uint8_t> batchData;
    QVESortBatch batch{};
    bool batchOut = false, done = false;
};

// The cast needs base to stay the first member of Sorter.
Sorter *of(QVESorter *s) { return reinterpret_cast<Sorter *>(s); }

// Keeps the first failure and returns the present one. Once set, addBlock, endInput after a normal
// end of input, and nextBatch answer with the kept status, and destroy reports it too.
QVStatus fail(Sorter *s, QVStatus st)
{
    if (s->failure == 0)
        s->failure = st;
    return st;
}

// ---- keys ----------------------------------------------------------------

QVStatus addKey(QVESorter *h, const QVESortKey *d)
{
    // Checks what can be judged from the key alone and works out the bound of its byte form;
    // whether the key lies inside the record is checked by endKeys.
    Sorter *s = of(h);
    if (!s || !d || s->keysEnded)
        return QV_INVALID;
    Key k;
    k.d = *d;
    if (d->indWidth != 0 && d->indWidth != 1 && d->indWidth != 2 && d->indWidth != 4 && d->indWidth != 8)
        return QV_INVALID;
    if (d->length == 0)
        return QV_INVALID;
    switch (d->kind) {
    case QVESORT_KEY_INTEGER:
        if (d->length != 1 && d->length != 2 && d->length != 4 && d->length != 8)
            return QV_INVALID;
        k.bound = d->length;
        break;
    case QVESORT_KEY_DOUBLE:
        k.bound = d->length == 8 || d->length == 4 ? d->length : d->length;
        break;
    case QVESORT_KEY_REAL:
        if (d->length != 4 && d->length != 8)
            return QV_INVALID;
        k.bound = 4;
        break;
    case QVESORT_KEY_TEXT:
        if (d->encoding == QV_CEI_UTF32) {
            // Three bytes per code point and three to end: a field of 8 bytes holds 2 code points
            // and needs 9 bytes, 10 with the present/null byte.
            k.bound = (d->length / 4) * 3 + 3;
        } else if (d->encoding == 0 || d->encoding == QV_CEI_UTF8 || d->encoding == 28 || d->encoding == 62) {
            k.bound = 2 * (size_t)d->length + 2; // zero bytes escaped, two zero bytes end it
        } else {
            // Other encodings are turned into code points first, so that they too sort in
            // code-point order. The bound allows one code point for each source byte.
            auto *nls = static_cast<QVNls *>(qvk_Service("nls"));
            k.tc = nls ? nls->ops->ToQVChar(nls, (QVNlsCei)d->encoding) : nullptr;
            if (!k.tc)
                return QV_INVALID;
            k.bound = 3 * (size_t)d->length + 3;
        }
        break;
    case QVESORT_KEY_COLLATE:
        if (d->collate) {
            size_t size = 0;
            // A call without value or room asks for the size of a collation key. keyForm later
            // insists on exactly this size.
            if (d->collate(nullptr, nullptr, d->length, nullptr, 0, &size, 0) != 0 || size == 0)
                return QV_INVALID;
            k.collateSize = size;
            k.bound = size;
        } else {
            // Without a collation function the field is decimal text: class byte, two exponent
            // bytes, at most one byte per character, and the closing 0.
            k.bound = 3 + (size_t)d->length + 1;
        }
        break;
    default:
        return QV_INVALID;
    }
    k.bound += 1; // the present/null byte
    try {
        s->keys.push_back(k);
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    return 0;
}

QVStatus endKeys(QVESorter *h)
{
    // Closes the list of keys after checking that each field and its indicator lie inside the
    // record. No keys at all is allowed: every key form is then empty and the records come out in
    // input order.
    Sorter *s = of(h);
    if (!s || s->keysEnded)
        return QV_INVALID;
    size_t bound = 0;
    for (const Key &k : s->keys) {
        // The sum is taken in 64 bits so that a large offset cannot wrap round and pass the check.
        if ((uint64_t)k.d.offset + k.d.length > s->reclen)
            return QV_INVALID;
        if (k.d.indWidth != 0 && (uint64_t)k.d.indOffset + k.d.indWidth > s->reclen)
            return QV_INVALID;
        bound += k.bound;
    }
    s->keyBound = bound;
    s->keysEnded = true;
    return 0;
}

QVStatus init(QVESorter *h)
{
    // Allocates the buffers whose size follows from the keys and the parameters. It must come
    // after endKeys, which sets keyBound, and before openInput, which refuses a sorter without it.
    Sorter *s = of(h);
    if (!s || !s->keysEnded || s->inited)
        return QV_INVALID;
    try {
        s->scratch.resize(s->keyBound + 8);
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

// The byte form of one record's keys into s->scratch; its length, or -1
// for a value that cannot be read.
int64_t keyForm(Sorter *s, const uint8_t *rec)
{
    uint8_t *out = s->scratch.data();
    size_t at = 0;
    // The forms of the keys are joined without separators. This works because each form has a
    // fixed length or marks its own end, so a later key is compared only where the earlier ones
    // are equal.
    for (Key &k : s->keys) {
        const QVESortKey &d = k.d;
        uint8_t *field = out + at;
        const uint8_t *v = rec + d.offset;
        // A negative indicator means null. Without an indicator the field length stands in, so the
        // value counts as present.
        int64_t ind = d.indWidth ? readSigned(rec + d.indOffset, d.indWidth) : (int64_t)d.length;
        size_t n;
        if (ind < 0) {
            // A null is the single byte 0 and sorts before any present value, which starts with 1.
            // A descending key inverts this byte as well, so there nulls come last.
            field[0] = 0;
            n = 1;
        } else {
            field[0] = 1;
            uint8_t *val = field + 1;
            switch (d.kind) {
            case QVESORT_KEY_INTEGER: {
                uint64_t x = (uint64_t)readSigned(v, d.length);
                uint64_t bits = 8ull * d.length;
                // A shift by 64 is undefined, hence the separate case for eight-byte integers.
                uint64_t mask = bits == 64 ? ~0ull : ((1ull << bits) - 1);
                // Flipping the sign bit puts negative numbers below the others: for two bytes, -1
                // becomes 7FFF, 0 becomes 8000 and 1 becomes 8001.
                putBigEndian(val, (x & mask) ^ (1ull << (bits - 1)), (int)d.length);
                n = d.length;
                break;
            }
            case QVESORT_KEY_DOUBLE:
            case QVESORT_KEY_REAL:
                if (d.kind == QVESORT_KEY_REAL || d.length == 4) {
                    float f;
                    // A REAL key over an eight-byte field compares as float, so doubles that round
                    // to the same float are equal and keep their input order.
                    if (d.length == 8) {
                        double x;
                        std::memcpy(&x, v, 8);
                        f = (float)x;
                    } else {
                        std::memcpy(&f, v, 4);
                    }
                    putBigEndian(val, orderedBits(f), 4);
                    n = 4;
                } else if (d.length == 8) {
                    double x;
                    std::memcpy(&x, v, 8);
                    putBigEndian(val, orderedBits(x), 8);
                    n = 8;
                } else {
                    std::memcpy(val, v, d.length);
                    n = d.length;
                }
                break;
            case QVESORT_KEY_TEXT: {
                size_t bytes = d.length;
                // For text the indicator is also the length in bytes, cut to the field; 0 gives an
                // empty text, which differs from null.
                if (d.indWidth && (uint64_t)ind < bytes)
                    bytes = (size_t)ind;
                if (d.encoding == QV_CEI_UTF32) {
                    size_t units = bytes / 4;
                    // Without an indicator the text ends at the first zero unit. With one, zeros
                    // inside the given length belong to the text.
                    if (!d.indWidth)
                        for (size_t i = 0; i < units; i++) {
                            uint32_t u;
                            std::memcpy(&u, v + 4 * i, 4);
                            if (u == 0) {
                                units = i;
                                break;
                            }
                        }
                    // The size set by init counts only keys with a transcoder, so a longer UTF-32
                    // text makes the buffer grow here; later records reuse it.
                    s->units.resize(std::max(s->units.size(), units + 1));
                    std::memcpy(s->units.data(), v, units * 4);
                    n = codePointForm(s->units.data(), units, val);
                } else {
                    if (!d.indWidth) {
                        const void *z = std::memchr(v, 0, bytes);
                        if (z)
                            bytes = (size_t)((const uint8_t *)z - v);
                    }
                    if (k.tc) {
                        size_t got = 0;
                        QVStatus st = k.tc->ops->Transcode(k.tc, v, bytes, s->units.data(),
                                                           s->units.size() * sizeof(QVChar), &got);
                        // Substituted or malformed characters do not stop the sort: the record is
                        // ordered by what the transcoder delivered.
                        if (st != 0 && st != QVNLS_SUBSTITUTED && st != QVNLS_MALFORMED)
                            return -1;
                        n = codePointForm(s->units.data(), got / sizeof(QVChar), val);
                    } else {
                        n = 0;
                        for (size_t i = 0; i < bytes; i++) {
                            // A zero byte becomes 00 FF so that it cannot be taken for the closing
                            // 00 00. "a" gives 61 00 00 and "a" followed by a zero byte gives 61
                            // 00 FF 00 00, which sorts after it.
                            val[n++] = v[i];
                            if (v[i] == 0)
                                val[n++] = 0xff;
                        }
                        val[n++] = 0;
                        val[n++] = 0;
                    }
                }
                break;
            }
            case QVESORT_KEY_COLLATE:
                if (d.collate) {
                    size_t w = 0;
                    if (d.collate(nullptr, v, d.length, val, k.collateSize, &w, 0) != 0 || w != k.collateSize)
                        return -1;
                    n = w;
                } else {
                    size_t bytes = d.length;
                    if (d.indWidth && (uint64_t)ind < bytes)
                        bytes = (size_t)ind;
                    // Text that is no number makes the whole form unreadable, and addBlock then
                    // fails the sort rather than giving the record some place.
                    if (!decimalForm(v, bytes, val, &n))
                        return -1;
                }
                break;
            default:
                return -1;
            }
            n += 1;
        }
        // Inverting every byte, closing bytes included, reverses the order even between values of
        // different length: "ab" then comes before "a", because 9D is below FF.
        if (d.descending)
            for (size_t i = 0; i < n; i++)
                field[i] = (uint8_t)~field[i];
        at += n;
    }
    return (int64_t)at;
}

Entry entryOf(const uint8_t *slot, size_t len)
{
    // Bytes beyond a short key stay zero. The key 01 80 00 00 05 gives the words 0180000005000000
    // and 0.
    uint8_t b[16] = {0};
    std::memcpy(b, slot + 4, len < 16 ? len : 16);
    Entry e{{0, 0}, slot};
    for (int w = 0; w < 2; w++)
        for (int i = 0; i < 8; i++)
            e.prefix[w] = (e.prefix[w] << 8) | b[8 * w + i];
    return e;
}

// ---- arena and runs ----------------------------------------------------------

// Frees the arena; the first chunk stays for the next run when it is one
// of the ordinary size.
void freeChunks(Sorter *s, bool keepFirst)
{
    // The entries point into these chunks, so they must be dropped or no longer needed when this
    // runs. A first chunk made larger for one long slot is not kept, which leaves held at one
    // ordinary chunk or at 0.
    size_t from = keepFirst && !s->chunks.empty() && s->firstChunkSize == s->chunk ? 1 : 0;
    for (size_t i = from; i < s->chunks.size(); i++)
        std::free(s->chunks[i]);
    s->chunks.resize(from);
    s->chunkAt = 0;
    s->chunkSize = from ? s->chunk : 0;
    s->held = from ? s->chunk : 0;
}

uint8_t *slotSpace(Sorter *s, size_t bytes)
{
    // A slot is never split. If it does not fit, the rest of the last chunk stays unused and a new
    // chunk is taken, larger than usual when the slot itself is.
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
    // Does nothing when no entries were added since the last segment, so a segment is never empty.
    // Segments follow input order, which lets the merge break ties by segment number.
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
    // Reached when x is not less than y; if y is not less either, the keys are equal and the
    // earlier segment wins.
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

// Readies the merge of every segment: QV_NOMEM or 0.
QVStatus segMergeStart(Sorter *s)
{
    // The unsorted tail becomes the last segment first, so the merge covers every entry. Then each
    // segment's place is set to its start and the heap is built from the bottom up.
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
    // The segment's place moves on before the heap is repaired, since the heap compares the
    // segments by their current heads. The returned slot lies in the arena and stays valid until
    // the chunks are freed.
    const uint8_t *slot = s->entries[s->segAt[top]++].slot;
    if (s->segAt[top] == s->segments[top]) {
        s->segHeap[0] = s->segHeap.back();
        s->segHeap.pop_back();
    }
    if (!s->segHeap.empty())
        segSiftDown(s, 0);
    return slot;
}

// The record has the fixed length reclen, so the key length is enough to find the end of a slot in
// the arena or in a run.
size_t slotBytes(const Sorter *s, const uint8_t *slot) { return 4 + slotKeyLen(slot) + s->reclen; }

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
    // The name is removed at once, so the file lives as long as the descriptor and disappears even
    // if the process ends early.
    unlink(path.data());
    s->fd = fd;
    return 0;
}

bool writeAll(int fd, const uint8_t *p, size_t n, uint64_t at)
{
    while (n > 0) {
        // pwrite may write less than asked, so the loop carries on from where it stopped. A call
        // interrupted by a signal is repeated; a result of 0 counts as failure, which prevents an
        // endless loop.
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

// Buffered appends to the run file.
struct RunWriter {
    Sorter *s;
    // A reference to Sorter::writeBuf, so there can be one writer at a time. The caller sets
    // run.offset to fileEnd before the first slot.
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

// Writes all entries held as one sorted run at the end of the file and empties the arena. On
// failure the sorter is left half way, and the callers record the failure so that nothing goes on
// from there.
QVStatus spill(Sorter *s)
{
    QVStatus st = openFile(s);
    if (st != 0)
        return st;
    RunWriter w{s, s->writeBuf, 0, {}, true};
    try {
        // Room for the run is reserved first, so the push_back after the writing cannot fail for
        // lack of memory.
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
    // The run is listed once it is fully written. The entries are cleared before the chunks they
    // point into are freed.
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
        // The key form is made before the memory check because the slot's size depends on it. It
        // waits in scratch, which spill does not touch.
        int64_t klen = keyForm(s, rec);
        if (klen < 0)
            return fail(s, QV_INVALID);
        size_t bytes = 4 + (size_t)klen + s->reclen;
        uint64_t entryBytes = (s->entries.size() + 1) * 2 * sizeof(Entry); // entries and the sort's buffer
        // An empty arena is never spilled, so even a limit smaller than one record lets each
        // record in. Entries count twice for the buffer of the stable sort: with 24-byte entries,
        // 65536 of them count as 3 MiB.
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

// ---- merging ---------------------------------------------------------------------

size_t readerBytes(const Sorter *s)
{
    // The buffer must hold any slot whole, or readerFill would take a long one for a run cut
    // short. Beyond that it is a quarter of the limit, at most 256 KiB.
    size_t least = 2 * (4 + s->keyBound + s->reclen) + 64;
    size_t want = (size_t)std::min<uint64_t>(256u << 10, s->limit / 4);
    return std::max(least, want);
}

// Makes the reader's current slot whole in its buffer: false at the end
// of the run, or with *st set on a read failure.
bool readerFill(Sorter *s, Reader &r, QVStatus *st)
{
    // The common case: the next slot already lies whole in the buffer. The four length bytes must
    // be there before they can be read.
    if (r.at + 4 <= r.have) {
        size_t n = 4 + slotKeyLen(r.buf.data() + r.at) + s->reclen;
        if (r.at + n <= r.have) {
            r.cur = r.buf.data() + r.at;
            return true;
        }
    }
    // The part of a slot left at the end moves to the front, and the rest of the buffer is filled
    // from the file.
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
    // Nothing left over and nothing to read is the regular end of the run. It returns false with
    // *st untouched, so callers set *st to 0 before the call to tell it from a failure.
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

// Opens count runs starting at runs[from], loads the first slot of each and builds the heap.
// Reader numbers follow the order of the runs, so a tie goes to the earlier input.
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

// The smallest slot of the merge, or null at its end; the reader moves on
// when next is called.
const uint8_t *mergeTop(Sorter *s) { return s->heap.empty() ? nullptr : s->readers[s->heap[0]].cur; }

QVStatus mergeNext(Sorter *s)
{
    // Needs a heap that is not empty. The slot from mergeTop must have been copied before this
    // call, because refilling the reader can overwrite it.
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

size_t fanIn(const Sorter *s)
{
    // How many runs one merge may read at once: the limit divided by the reader buffers, less one.
    // It is at least 2, or a pass would not reduce the runs, and at most 256. A limit of 1 MiB
    // with 256 KiB buffers gives 3.
    uint64_t n = s->limit / readerBytes(s);
    return (size_t)std::min<uint64_t>(std::max<uint64_t>(n > 1 ? n - 1 : 2, 2), 256);
}

// Merges groups of consecutive runs into longer runs until one final
// merge can take them all.
QVStatus mergePasses(Sorter *s)
{
    size_t fan = fanIn(s);
    while (s->runs.size() > fan) {
        std::vector<Run> next;
        // Only neighbouring runs are merged and the results keep their order, so ties still go to
        // the earlier input. With 5 runs and a fan of 2, a pass leaves 3 and the next one 2.
        for (size_t from = 0; from < s->runs.size(); from += fan) {
            size_t count = std::min(fan, s->runs.size() - from);
            if (count == 1) {
                // A single run left over is carried on as it is, without copying.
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
                    // The buffered slots come earlier in the order, so they must reach the file
                    // before this one.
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
    // The final merge is only started here; nextBatch draws the records from it.
    return startMerge(s, 0, s->runs.size());
}

QVStatus openInput(QVESorter *h, QVESortSession **out)
{
    Sorter *s = of(h);
    // A sorter takes input once, through one session; after endInput it cannot be opened again.
    if (!s || !out || !s->inited || s->inputOpen || s->inputEnded)
        return QV_INVALID;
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
    // The records are given up: nothing is merged, and nextBatch then answers QV_INVALID.
    if (how == QVESORT_ABANDON) {
        s->abandoned = true;
        s->done = true;
        return 0;
    }
    if (s->failure)
        return s->failure;
    QVStatus st = 0;
    // If nothing was spilled, the segments are merged straight from memory. Otherwise the
    // remaining entries become the last run, so that a single kind of merge delivers everything.
    if (s->runs.empty()) {
        st = segMergeStart(s);
    } else {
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
    // One batch may be out at a time, since all batches share batchData and the one batch record;
    // giveBack must come before the next call.
    Sorter *s = of(h);
    if (!s || !out || !s->inputEnded || s->batchOut || s->abandoned)
        return QV_INVALID;
    if (s->failure)
        return s->failure;
    int64_t armed = gFailBatch.load();
    // The counter goes down only while armed. Set to 3, two calls pass and the third finds 1 and
    // fails.
    if (armed > 0 && gFailBatch.fetch_sub(1) == 1)
        return fail(s, QV_IOERROR);
    uint8_t *to = s->batchData.data();
    uint32_t n = 0;
    if (!s->merging) {
        for (const uint8_t *slot; n < s->batchRecords && (slot = segMergeNext(s)) != nullptr; n++, to += s->reclen)
            std::memcpy(to, slot + 4 + slotKeyLen(slot), s->reclen);
        // Looking ahead marks the batch with the final records as the last one: 8 records in
        // batches of 4 give MORE, then LAST. With no input the first batch is LAST with count 0.
        s->done = s->segHeap.empty();
    } else {
        for (const uint8_t *slot; n < s->batchRecords && (slot = mergeTop(s)) != nullptr; n++, to += s->reclen) {
            // The record is copied out before mergeNext, which may move the reader's buffer.
            std::memcpy(to, slot + 4 + slotKeyLen(slot), s->reclen);
            QVStatus st = mergeNext(s);
            if (st != 0)
                return fail(s, st);
        }
        s->done = mergeTop(s) == nullptr;
    }
    s->batch = QVESortBatch{};
    s->batch.count = n;
    s->batch.first = s->batchData.data();
    s->batch.state = s->done ? QVESORT_BATCH_LAST : QVESORT_BATCH_MORE;
    s->batch.stride = s->reclen;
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
    // The consumer stops early by setting this state in the batch before returning it; further
    // calls of nextBatch are then refused.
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
    // The status is read before the sorter is deleted, so the caller learns of a failure even
    // here. Closing the descriptor also removes the unnamed file.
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
    // Input and output records must have the same length, as records are copied unchanged. More
    // than one input or dropping of duplicates is refused.
    if (!p || p->inRecordLength == 0 || p->inRecordLength != p->outRecordLength || p->inputs > 1 || p->unique) {
        *status = QV_INVALID;
        return nullptr;
    }
    Sorter *s = new (std::nothrow) Sorter();
    if (!s) {
        *status = QV_NOMEM;
        return nullptr;
    }
    s->base.ops = &kSorterOps;
    // The session shares the sorter's table; addBlock and endInput take the session and find the
    // sorter through base.sorter.
    s->session.base.ops = &kSorterOps;
    s->session.base.sorter = &s->base;
    s->parms = *p;
    s->jnl = jnl ? jnl : p->jnl;
    s->reclen = p->inRecordLength;
    s->batchRecords = p->batchRecords ? p->batchRecords : 1;
    s->limit = p->memLimit ? p->memLimit : kDefaultLimit;
    s->chunk = (size_t)std::min<uint64_t>(std::max<uint64_t>(s->limit / 8, 4096), kMaxChunk);
    *status = 0;
    return &s->base;
}

const QVESortFactoryOps kFactoryOps = {create};
// One factory without state serves every caller, so it is never freed.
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

/*
 * Diagnostics areas of the table-services handles: records with an SQLSTATE,
 * a native code and a QVChar text, read back in rank order (transaction
 * states first, then errors, warnings, no-data and success states; within a
 * rank the most recent record first), as the diagnostics manager orders them.
 */
#include "ts_diag.h"

#include "ts_internal.h"
#include "ts_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Limits the records an area holds: tsDiagAdd drops further ones, so the earliest 1024 stay.
constexpr int32_t kMaxRecords = 1024;
constexpr int32_t kMaxText = 512;

// The state is five characters and a NUL. The text has one unit beyond kMaxText, so a text cut to
// 512 units still gets its terminator.
struct Record {
    char state[6];
    uint32_t native;
    int32_t len;
    int32_t seq;
    QVChar text[kMaxText + 1];
};

// recs and order grow together and both have room for cap entries. The order array is valid only
// while dirty is false, so whatever changes n must set dirty.
struct Area {
    Record *recs;  // in the order added
    int32_t n;
    int32_t cap;
    int32_t *order; // positions -> index, rebuilt when dirty
    bool dirty;
};

Area *area(TSHandle *h) { return static_cast<Area *>(h->diagarea); }

// A smaller rank is read back earlier. The specific transaction states are tested first because
// their classes would otherwise fall to rank 1: HY012 gives 0, HY000 gives 1, and IM001 gives 2
// since 'I' sorts after 'H'.
int rankOf(const char *s) {
    auto cls = [&](const char *c) { return s[0] == c[0] && s[1] == c[1]; };
    if (cls("25") || cls("2D") || cls("40") || !std::strncmp(s, "08007", 5) || !std::strncmp(s, "HY012", 5)) return 0;
    if (cls("00")) return 5;
    if (cls("01")) return 4;
    if (cls("02")) return 3;
    if (s[0] > 'H' || (s[0] == 'H' && s[1] > 'Z')) return 2;
    return 1;
}

// Makes one pass per rank, walking from the newest record to the oldest. Adding 01000, HY000,
// 42000 gives the order 2, 1, 0: both errors, newest first, then the warning. Each state has
// exactly one rank from 0 to 5, so n entries are written.
void buildOrder(Area *a) {
    if (!a->dirty) return;
    int32_t k = 0;
    for (int rank = 0; rank <= 5; rank++)
        for (int32_t i = a->n - 1; i >= 0; i--)
            if (rankOf(a->recs[i].state) == rank) a->order[k++] = i;
    a->dirty = false;
}

// Positions count from 1. The pointer leads into recs, so a later tsDiagAdd that grows the array
// invalidates it.
const Record *recordAt(Area *a, int32_t pos) {
    if (!a || pos < 1 || pos > a->n) return nullptr;
    buildOrder(a);
    return &a->recs[a->order[pos - 1]];
}

} // namespace

QVStatus tsDiagCreate(TSHandle *h) {
    // Zeroed memory is a valid empty area; the arrays are first allocated by tsDiagAdd.
    Area *a = static_cast<Area *>(std::calloc(1, sizeof(Area)));
    if (!a) return QV_NOMEM;
    h->diagarea = a;
    return 0;
}

void tsDiagDestroy(TSHandle *h) {
    Area *a = area(h);
    if (!a) return;
    std::free(a->recs);
    std::free(a->order);
    std::free(a);
    h->diagarea = nullptr;
}

// Keeps the arrays, so records added after a clear reuse the memory.
void tsDiagClear(TSHandle *h) {
    Area *a = area(h);
    if (a && a->n) {
        a->n = 0;
        a->dirty = true;
    }
}

int32_t tsDiagCount(TSHandle *h) {
    Area *a = area(h);
    return a ? a->n : 0;
}

// Adding is best effort: with no area, a full area or no memory, the record is dropped without a
// status.
void tsDiagAdd(TSHandle *h, const char *sqlstate, uint32_t native, const QVChar *text, int64_t len) {
    Area *a = area(h);
    if (!a || a->n >= kMaxRecords) return;
    if (a->n == a->cap) {
        // Capacity runs 4, 8, 16 and so on, and reaches kMaxRecords exactly.
        int32_t cap = a->cap ? a->cap * 2 : 4;
        Record *r = static_cast<Record *>(std::realloc(a->recs, sizeof(Record) * static_cast<size_t>(cap)));
        if (!r) return;
        // Stored at once because realloc may have freed the old block. The capacity changes only
        // after both arrays have grown, so a failure of the second leaves a usable area.
        a->recs = r;
        int32_t *o = static_cast<int32_t *>(std::realloc(a->order, sizeof(int32_t) * static_cast<size_t>(cap)));
        if (!o) return;
        a->order = o;
        a->cap = cap;
    }
    Record &r = a->recs[a->n++];
    // Five bytes are copied whatever the string's length, so a non-empty sqlstate must have at
    // least five characters.
    std::memcpy(r.state, sqlstate && sqlstate[0] ? sqlstate : "HY000", 5);
    r.state[5] = 0;
    r.native = native;
    while (len > 0 && text[len - 1] == ' ') len--;
    r.len = static_cast<int32_t>(len < kMaxText ? len : kMaxText);
    std::memcpy(r.text, text, sizeof(QVChar) * static_cast<size_t>(r.len));
    r.text[r.len] = 0;
    a->dirty = true;
}

void tsDiagAddf(TSHandle *h, const char *sqlstate, uint32_t native, const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    QVChar text[kMaxText];
    int64_t n = tsCToQV(buf, text, kMaxText);
    // tsCToQV returns the length of the whole text, which can exceed what it wrote, hence the
    // clamp.
    tsDiagAdd(h, sqlstate, native, text, n < kMaxText ? n : kMaxText);
}

// The sqlstate buffer needs six units. The full text length is reported even when the text is cut,
// so a caller can retry with a larger buffer.
QVStatus tsDiagGetRec(void *ctx, int32_t pos, QVChar *sqlstate, int32_t *native, QVChar *text, int32_t cap,
                      int32_t *textlen) {
    TSHandle *h = tsCtx(ctx);
    if (pos < 1 || cap < 0) return QVTS_ERROR;
    const Record *r = recordAt(area(h), pos);
    if (!r) return QVTS_NO_DATA;
    if (sqlstate) {
        for (int k = 0; k < 5; k++) sqlstate[k] = static_cast<unsigned char>(r->state[k]);
        sqlstate[5] = 0;
    }
    if (native) *native = static_cast<int32_t>(r->native);
    if (textlen) *textlen = r->len;
    QVStatus st = 0;
    if (text && cap > 0) {
        int32_t n = r->len;
        // One unit is kept for the terminator: a text of 10 units with cap 10 yields 9 units and
        // QVTS_SUCCESS_WITH_INFO.
        if (cap <= n) {
            n = cap - 1;
            st = QVTS_SUCCESS_WITH_INFO;
        }
        std::memcpy(text, r->text, sizeof(QVChar) * static_cast<size_t>(n));
        text[n] = 0;
    }
    return st;
}

QVStatus tsDiagGetField(void *ctx, int32_t rec, int32_t field, void *buf, int32_t buflen, int32_t *outlen) {
    TSHandle *h = tsCtx(ctx);
    Area *a = area(h);
    auto putInt = [&](int32_t v) {
        // Integer fields do not consult buflen, so buf must have room for four bytes.
        if (buf) std::memcpy(buf, &v, 4);
        if (outlen) *outlen = 4;
        return QVStatus{0};
    };
    // Fields 1 and 2 describe the whole area and are answered before the empty check, so an empty
    // area gives 0 here and not QVTS_NO_DATA.
    if (field == 1) return putInt(a && a->n ? static_cast<int32_t>(QVTS_ERROR) : 0);
    if (field == 2) return putInt(a ? a->n : 0);
    if (!a || a->n == 0) return QVTS_NO_DATA;
    const Record *r = recordAt(a, rec < 1 ? 1 : rec);
    if (!r) return QVTS_NO_DATA;
    auto putText = [&](const QVChar *t, int32_t n) {
        // Lengths are in bytes at this interface and in units inside. A state reports 20 bytes but
        // needs 24 with its terminator; a 20-byte buffer gets four characters.
        if (outlen) *outlen = n * 4;
        int32_t capq = buflen / 4;
        if (capq < 0) return QVTS_ERROR;
        if (!buf || capq == 0) return QVStatus{0};
        QVStatus st = 0;
        if (capq <= n) {
            n = capq - 1;
            st = QVTS_SUCCESS_WITH_INFO;
        }
        std::memcpy(buf, t, sizeof(QVChar) * static_cast<size_t>(n));
        static_cast<QVChar *>(buf)[n] = 0;
        return st;
    };
    switch (field) {
    case 4: {
        QVChar s[5];
        for (int k = 0; k < 5; k++) s[k] = static_cast<unsigned char>(r->state[k]);
        return putText(s, 5);
    }
    case 5: return putInt(static_cast<int32_t>(r->native));
    case 6: return putText(r->text, r->len);
    case -1247: return putInt(-1);
    case -1248: return putInt(0);
    default: return QVTS_ERROR;
    }
}

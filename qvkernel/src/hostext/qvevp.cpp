// The value-mover extension "qvevp": movers that copy fields between rows,
// or collate them into BY-vector bytes whose unsigned byte order is the
// values' order (qvevp.h).
#include "qvkernel/tables/qvevp.h"
#include "containers/qveaa_array.h"
#include "hostext/order_bytes.h"
#include "registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

using namespace qvk::order;

// One byte range a mover of copies moves.
struct Span {
    uint64_t src, tgt, len;
};

struct Mover {
    QVEVPMover base;
    std::vector<evpInstr> instrs;
    // A mover of copies only moves its byte ranges, neighbours on both
    // sides joined into one.
    std::vector<Span> spans;
    bool copiesOnly = false;
    uint64_t srcLen = 0, tgtLen = 0;
    bool done = false;
};

Mover *of(QVEVPMover *m) { return reinterpret_cast<Mover *>(m); }

bool isNull(const uint8_t *row, const evpInstr &in)
{
    if (in.srcIndCode == 0 || in.srcIndOffset == QVEVP_NO_INDICATOR)
        return false;
    return readSigned(row + in.srcIndOffset, in.srcIndCode) < 0;
}

// Bytes of a text value: the indicator's length when there is one, else
// up to the first zero byte, never beyond the value's place.
uint64_t textLength(const uint8_t *row, const evpInstr &in)
{
    uint64_t n = in.srcLength;
    if (in.srcIndCode != 0 && in.srcIndOffset != QVEVP_NO_INDICATOR) {
        int64_t ind = readSigned(row + in.srcIndOffset, in.srcIndCode);
        if (ind >= 0 && (uint64_t)ind < n)
            n = (uint64_t)ind;
    } else if (in.srcKind == QVEVP_KIND_UTEXT) {
        for (uint64_t i = 0; i + 4 <= n; i += 4) {
            uint32_t u;
            std::memcpy(&u, row + in.srcOffset + i, 4);
            if (u == 0) {
                n = i;
                break;
            }
        }
    } else {
        const void *z = std::memchr(row + in.srcOffset, 0, n);
        if (z != nullptr)
            n = (uint64_t)((const uint8_t *)z - (row + in.srcOffset));
    }
    return n;
}

// A decimal number's text in width bytes whose unsigned order is the
// numbers' order: a class byte (negative, zero, positive), then for a
// non-zero value its decimal exponent (biased, 2 bytes) and its significant
// digits, leading and trailing zeros gone; a negative value's bytes
// inverted, so that a longer digit string sorts lower.
void collateNumber(const uint8_t *text, uint64_t n, uint8_t *out, uint64_t width)
{
    if (width == 0)
        return;
    uint64_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '+'))
        i++;
    bool negative = i < n && text[i] == '-';
    if (negative)
        i++;
    // The digits, without leading zeros, and the exponent of the first.
    uint8_t digits[64];
    int ndigits = 0;
    int64_t exponent = 0; // the number is 0.d1d2... x 10^exponent
    bool point = false;
    for (; i < n; i++) {
        uint8_t ch = text[i];
        if (ch == '.' && !point) {
            point = true;
        } else if (ch >= '0' && ch <= '9') {
            if (ndigits == 0 && ch == '0') {
                if (point)
                    exponent--;
                continue;
            }
            if (ndigits < (int)sizeof digits)
                digits[ndigits++] = ch;
            if (!point)
                exponent++;
        } else {
            break;
        }
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        bool down = i < n && text[i] == '-';
        if (i < n && (text[i] == '-' || text[i] == '+'))
            i++;
        int64_t e = 0;
        for (; i < n && text[i] >= '0' && text[i] <= '9' && e < 100000; i++)
            e = e * 10 + (text[i] - '0');
        exponent += down ? -e : e;
    }
    while (ndigits > 0 && digits[ndigits - 1] == '0')
        ndigits--;
    if (ndigits == 0) {
        out[0] = 2;
        return;
    }
    out[0] = negative ? 1 : 3;
    if (exponent < -30000)
        exponent = -30000;
    if (exponent > 30000)
        exponent = 30000;
    uint8_t body[2 + sizeof digits];
    putBigEndian(body, (uint64_t)(exponent + 0x8000), 2);
    std::memcpy(body + 2, digits, (size_t)ndigits);
    uint64_t len = 2 + (uint64_t)ndigits;
    for (uint64_t k = 1; k < width; k++) {
        uint8_t b = k - 1 < len ? body[k - 1] : 0;
        out[k] = negative ? (uint8_t)~b : b;
    }
}

void collate(const uint8_t *src, uint8_t *tgt, const evpInstr &in)
{
    uint8_t *out = tgt + in.tgtOffset;
    uint64_t width = in.tgtLength;
    std::memset(out, 0, width);
    bool hasInd = in.srcIndCode != 0 && in.srcIndOffset != QVEVP_NO_INDICATOR;
    uint8_t *val = out;
    if (hasInd) {
        if (isNull(src, in))
            goto order; // null: all zero, the lowest bytes
        *val++ = 1;
        width--;
    }
    switch (in.srcKind) {
    case QVEVP_KIND_INTEGER: {
        uint64_t v = (uint64_t)readSigned(src + in.srcOffset, in.srcLength);
        uint64_t bits = 8 * (width < 8 ? width : 8);
        if (bits == 0)
            break;
        // Flip the sign bit of the field's width: the value fits it.
        uint64_t mask = bits == 64 ? ~0ull : ((1ull << bits) - 1);
        v = (v & mask) ^ (1ull << (bits - 1));
        putBigEndian(val, v, width < 8 ? width : 8);
        break;
    }
    case QVEVP_KIND_DOUBLE:
    case QVEVP_KIND_REAL: {
        uint64_t bits;
        uint64_t w;
        if (in.srcKind == QVEVP_KIND_REAL || in.srcLength == 4) {
            float f;
            std::memcpy(&f, src + in.srcOffset, 4);
            bits = orderedBits(f);
            w = 4;
        } else {
            double d;
            std::memcpy(&d, src + in.srcOffset, 8);
            bits = orderedBits(d);
            w = 8;
        }
        putBigEndian(val, bits, width < w ? width : w);
        break;
    }
    case QVEVP_KIND_UTEXT: {
        uint64_t n = textLength(src, in) / 4 * 4;
        for (uint64_t i = 0; i + 4 <= n && i + 4 <= width; i += 4) {
            uint32_t u;
            std::memcpy(&u, src + in.srcOffset + i, 4);
            putBigEndian(val + i, u, 4);
        }
        break;
    }
    case QVEVP_KIND_NUMTEXT:
        collateNumber(src + in.srcOffset, textLength(src, in), val, width);
        break;
    case QVEVP_KIND_BINARY: {
        uint64_t n = hasInd ? textLength(src, in) : in.srcLength;
        uint64_t place = in.srcLength < width ? in.srcLength : width;
        std::memcpy(val, src + in.srcOffset, n < place ? n : place);
        uint64_t lengthBytes = width - place;
        putBigEndian(val + place, n, lengthBytes < 8 ? lengthBytes : 8);
        break;
    }
    default: { // text and binary bytes
        uint64_t n = textLength(src, in);
        std::memcpy(val, src + in.srcOffset, n < width ? n : width);
        break;
    }
    }
order:
    if (in.kind == QVEVP_COLLATE_DESC)
        for (uint64_t i = 0; i < in.tgtLength; i++)
            out[i] = (uint8_t)~out[i];
}

void copy(const uint8_t *src, uint8_t *tgt, const evpInstr &in)
{
    if (in.srcOffset != QVEVP_NO_INDICATOR && in.srcLength > 0)
        std::memcpy(tgt + in.tgtOffset, src + in.srcOffset, in.srcLength);
    if (in.srcIndCode != 0 && in.srcIndOffset != QVEVP_NO_INDICATOR)
        std::memcpy(tgt + in.tgtIndOffset, src + in.srcIndOffset, in.srcIndCode);
}

QVStatus define(QVEVPMover *m, const evpInstr *in)
{
    if (m == nullptr || in == nullptr || of(m)->done)
        return QV_INVALID;
    if (in->kind != QVEVP_COPY && in->kind != QVEVP_COLLATE_ASC && in->kind != QVEVP_COLLATE_DESC)
        return QV_INVALID;
    if (in->srcIndCode != 0 && in->srcIndCode != 1 && in->srcIndCode != 2 && in->srcIndCode != 4 &&
        in->srcIndCode != 8)
        return QV_INVALID;
    if (in->kind != QVEVP_COPY && in->srcKind == QVEVP_KIND_INTEGER &&
        in->srcLength != 1 && in->srcLength != 2 && in->srcLength != 4 && in->srcLength != 8)
        return QV_INVALID;
    try {
        of(m)->instrs.push_back(*in);
    } catch (const std::bad_alloc &) {
        return QV_NOMEM;
    }
    return 0;
}

// The byte ranges of the copies, in their order, a range that continues
// the one before on both sides joined to it.
void addSpan(std::vector<Span> &spans, uint64_t src, uint64_t tgt, uint64_t len)
{
    if (!spans.empty()) {
        Span &last = spans.back();
        if (last.src + last.len == src && last.tgt + last.len == tgt) {
            last.len += len;
            return;
        }
    }
    spans.push_back(Span{src, tgt, len});
}

// Whether two of the ranges write the same target bytes (then their
// order decides the result).
bool targetsOverlap(std::vector<Span> byTarget)
{
    std::sort(byTarget.begin(), byTarget.end(), [](const Span &a, const Span &b) { return a.tgt < b.tgt; });
    for (size_t i = 1; i < byTarget.size(); i++)
        if (byTarget[i - 1].tgt + byTarget[i - 1].len > byTarget[i].tgt)
            return true;
    return false;
}

// The ranges of a mover of copies.  Copies into separate target bytes
// give the same row in any order, so they are taken in source order, which
// joins a row's values and indicators defined column by column (a value
// run and an indicator run) into a few long ranges; copies that overlap in
// the target keep their own order.
bool planSpans(Mover *mv)
{
    mv->spans.clear();
    mv->copiesOnly = false;
    try {
        std::vector<Span> raw;
        for (const evpInstr &in : mv->instrs) {
            if (in.kind != QVEVP_COPY)
                return true;
            if (in.srcOffset != QVEVP_NO_INDICATOR && in.srcLength > 0)
                raw.push_back(Span{in.srcOffset, in.tgtOffset, in.srcLength});
            if (in.srcIndCode != 0 && in.srcIndOffset != QVEVP_NO_INDICATOR)
                raw.push_back(Span{in.srcIndOffset, in.tgtIndOffset, in.srcIndCode});
        }
        if (!targetsOverlap(raw))
            std::sort(raw.begin(), raw.end(), [](const Span &a, const Span &b) { return a.src < b.src; });
        for (const Span &sp : raw)
            addSpan(mv->spans, sp.src, sp.tgt, sp.len);
    } catch (const std::bad_alloc &) {
        mv->spans.clear();
        return false;
    }
    mv->copiesOnly = true;
    return true;
}

// One range of a row, the common short widths without a call.
inline void copySpan(const uint8_t *src, uint8_t *tgt, const Span &sp)
{
    switch (sp.len) {
    case 1: tgt[sp.tgt] = src[sp.src]; break;
    case 2: std::memcpy(tgt + sp.tgt, src + sp.src, 2); break;
    case 4: std::memcpy(tgt + sp.tgt, src + sp.src, 4); break;
    case 8: std::memcpy(tgt + sp.tgt, src + sp.src, 8); break;
    case 16: std::memcpy(tgt + sp.tgt, src + sp.src, 16); break;
    default: std::memcpy(tgt + sp.tgt, src + sp.src, sp.len); break;
    }
}

QVStatus done(QVEVPMover *m, const evpParms *p)
{
    if (m == nullptr || p == nullptr)
        return QV_INVALID;
    Mover *mv = of(m);
    for (const evpInstr &in : mv->instrs) {
        bool hasValue = in.srcOffset != QVEVP_NO_INDICATOR;
        bool hasInd = in.srcIndCode != 0 && in.srcIndOffset != QVEVP_NO_INDICATOR;
        if (hasValue && in.srcOffset + in.srcLength > p->srcRecordLength)
            return QV_INVALID;
        if (hasInd && in.srcIndOffset + in.srcIndCode > p->srcRecordLength)
            return QV_INVALID;
        if (hasInd && in.kind == QVEVP_COPY && in.tgtIndOffset + in.srcIndCode > p->tgtRecordLength)
            return QV_INVALID;
        if (in.kind == QVEVP_COPY) {
            if (hasValue && in.tgtOffset + in.srcLength > p->tgtRecordLength)
                return QV_INVALID;
        } else if (in.tgtOffset + in.tgtLength > p->tgtRecordLength) {
            return QV_INVALID;
        }
    }
    if (!planSpans(mv))
        return QV_NOMEM;
    mv->srcLen = p->srcRecordLength;
    mv->tgtLen = p->tgtRecordLength;
    mv->done = true;
    return 0;
}

int32_t move1(QVEVPMover *m, const void *source, void *target, int32_t n)
{
    Mover *mv = of(m);
    if (mv == nullptr || !mv->done || source == nullptr || target == nullptr)
        return 0;
    const uint8_t *src = static_cast<const uint8_t *>(source);
    uint8_t *tgt = static_cast<uint8_t *>(target);
    if (mv->copiesOnly) {
        for (int32_t r = 0; r < n; r++, src += mv->srcLen, tgt += mv->tgtLen)
            for (const Span &sp : mv->spans)
                copySpan(src, tgt, sp);
        return 1;
    }
    for (int32_t r = 0; r < n; r++, src += mv->srcLen, tgt += mv->tgtLen)
        for (const evpInstr &in : mv->instrs) {
            if (in.kind == QVEVP_COPY)
                copy(src, tgt, in);
            else
                collate(src, tgt, in);
        }
    return 1;
}

void destroy(QVEVPMover *m) { delete of(m); }

const QVEVPMoverOps kMoverOps = {define, done, move1, destroy};

QVEVPMover *create(QVEVPFactory *, QVPool *, QVJournal *, QVStatus *status)
{
    Mover *m = new (std::nothrow) Mover();
    if (m == nullptr) {
        if (status != nullptr)
            *status = QV_NOMEM;
        return nullptr;
    }
    m->base.ops = &kMoverOps;
    if (status != nullptr)
        *status = 0;
    return &m->base;
}

const QVEVPFactoryOps kFactoryOps = {create};
QVEVPFactory gFactory = {&kFactoryOps};

void *qvevpInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEVP_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQvevpExtension = {QVEVP_EXT_NAME, QVEVP_MAJOR, QVEVP_MINOR, QVEVP_REVISION,
                                         qvevpInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQvevpExtension)

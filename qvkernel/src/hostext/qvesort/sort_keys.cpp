// The keys of the sort: their descriptions checked and bounded, and the
// order-preserving byte form of a record's keys (integers with the sign bit
// flipped, floating values by their ordered bits, text as code points or
// escaped bytes, decimals by class, exponent and digits; a null before
// every value; all inverted when descending).
#include "hostext/qvesort/sorter.h"
#include "hostext/order_bytes.h"
#include "kernel.h"

#include <algorithm>
#include <new>

namespace qvk::sort {

using namespace qvk::order;

namespace {

// Byte form of a decimal text: class (1 negative, 2 zero, 3 positive),
// then for non-zero values the decimal exponent (u16, biased) and one
// byte per significant digit (digit + 1) ended by 0, all inverted when
// negative.  False for text that is no number.
bool decimalForm(const uint8_t *p, size_t n, uint8_t *out, size_t *len)
{
    // Blanks and zero bytes are padding on both sides. A field of nothing else has no digit and is
    // refused below.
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
    // Digits go straight to their final place, behind the class byte and the two exponent bytes.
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
        // Leading zeros are not stored, but those after the point shift the exponent: 0.05 counts
        // one. A zero after a significant digit, as in 105, is kept.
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
        // Further digits are consumed but no longer added once the value reaches 100000, so a long
        // exponent cannot overflow.
        for (; i < n && p[i] >= '0' && p[i] <= '9'; i++)
            if (exp10 < 100000)
                exp10 = exp10 * 10 + (p[i] - '0');
        if (eneg)
            exp10 = -exp10;
    }
    // Refuses a lone point or sign, and anything left over, as in 12x.
    if (!seenDigit || i != n)
        return false;
    // Makes equal numbers equal in bytes: 1.50 becomes 1.5, and 100 and 1e2 both end as digit 1
    // with exponent 3.
    while (nd > 0 && digits[nd - 1] == 1)
        nd--; // trailing zeros say nothing
    // Zero is the class byte alone, so 0, -0 and 0.00 are equal.
    if (nd == 0) {
        out[0] = 2;
        *len = 1;
        return true;
    }
    // The value is read as 0.digits times ten to e. For 12.5 that is 2 + 0x8000 = 0x8002, and the
    // form is 03 80 02 02 03 06 00.
    int64_t e = (intDigits > 0 ? intDigits : -leadingFractionZeros) + exp10 + 0x8000;
    // Only two bytes are written, so the exponent is held in range instead of wrapping.
    if (e < 1)
        e = 1;
    if (e > 0xfffe)
        e = 0xfffe;
    out[0] = neg ? 1 : 3;
    putBigEndian(out + 1, (uint64_t)e, 2);
    // The end byte is below every stored digit (1 to 10), which puts 1.2 before 1.25.
    digits[nd++] = 0;
    // Among negatives the larger magnitude comes first, so all but the class is inverted. The end
    // byte turns into 0xff, which puts -1.25 before -1.2.
    if (neg)
        for (size_t k = 1; k < 3 + nd; k++)
            out[k] = (uint8_t)~out[k];
    *len = 3 + nd;
    return true;
}

// Code points, each as three bytes (code point + 1), then three zero bytes.
size_t codePointForm(const QVChar *u, size_t n, uint8_t *out)
{
    size_t k = 0;
    for (size_t i = 0; i < n; i++) {
        // Adding 1 keeps code point 0 above the three end bytes, so a text sorts before its own
        // extensions. An A (0x41) is written 00 00 42.
        putBigEndian(out + k, (uint64_t)(u[i] & 0xffffff) + 1, 3);
        k += 3;
    }
    out[k++] = 0;
    out[k++] = 0;
    out[k++] = 0;
    return k;
}

} // namespace

// ---- keys ----------------------------------------------------------------

QVStatus addKey(QVESorter *h, const QVESortKey *d)
{
    Sorter *s = of(h);
    if (!s || !d || s->keysEnded)
        return QV_INVALID;
    Key k;
    // A refused key returns before the push_back, leaving the sorter's key list as it was.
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
        // Four bytes even for an 8-byte field, because keyForm narrows the value to float first.
        k.bound = 4;
        break;
    case QVESORT_KEY_TEXT:
        if (d->encoding == QV_CEI_UTF32) {
            // 40 bytes hold 10 code points, which need 30 bytes and 3 to end.
            k.bound = (d->length / 4) * 3 + 3;
        } else if (d->encoding == 0 || d->encoding == QV_CEI_UTF8 || d->encoding == 28 || d->encoding == 62) {
            k.bound = 2 * (size_t)d->length + 2; // zero bytes escaped, two zero bytes end it
        } else {
            auto *nls = static_cast<QVNls *>(qvk_Service("nls"));
            k.tc = nls ? nls->ops->ToQVChar(nls, (QVNlsCei)d->encoding) : nullptr;
            if (!k.tc)
                return QV_INVALID;
            // Allows one code point for each input byte.
            k.bound = 3 * (size_t)d->length + 3;
        }
        break;
    case QVESORT_KEY_COLLATE:
        if (d->collate) {
            size_t size = 0;
            // Called without data just to learn the size of its output. keyForm later demands
            // exactly this size for every record.
            if (d->collate(nullptr, nullptr, d->length, nullptr, 0, &size, 0) != 0 || size == 0)
                return QV_INVALID;
            k.collateSize = size;
            k.bound = size;
        } else {
            // Without a collate function the field is decimal text: class, exponent, at most one
            // byte per character, and the end byte.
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
    Sorter *s = of(h);
    if (!s || s->keysEnded)
        return QV_INVALID;
    size_t bound = 0;
    for (const Key &k : s->keys) {
        // Added in 64 bits so that a large offset cannot wrap round and pass. A key that fails
        // here leaves keysEnded unset.
        if ((uint64_t)k.d.offset + k.d.length > s->reclen)
            return QV_INVALID;
        if (k.d.indWidth != 0 && (uint64_t)k.d.indOffset + k.d.indWidth > s->reclen)
            return QV_INVALID;
        bound += k.bound;
    }
    // With no keys at all this is 0, every record compares equal, and the stable sort keeps input
    // order.
    s->keyBound = bound;
    s->keysEnded = true;
    return 0;
}

// The byte form of one record's keys into s->scratch; its length, or -1
// for a value that cannot be read.
int64_t keyForm(Sorter *s, const uint8_t *rec)
{
    // The form lives in scratch until the next call overwrites it, so the caller has to copy it
    // before then.
    uint8_t *out = s->scratch.data();
    size_t at = 0;
    for (Key &k : s->keys) {
        const QVESortKey &d = k.d;
        uint8_t *field = out + at;
        const uint8_t *v = rec + d.offset;
        // A negative indicator means null; otherwise it gives the byte length of text and decimal
        // fields. Without one, the field length stands in, which is never null.
        int64_t ind = d.indWidth ? readSigned(rec + d.indOffset, d.indWidth) : (int64_t)d.length;
        size_t n;
        if (ind < 0) {
            // A null is this one byte and the next key follows at once; comparison against a
            // present value is settled here, 0 against 1.
            field[0] = 0;
            n = 1;
        } else {
            field[0] = 1;
            uint8_t *val = field + 1;
            switch (d.kind) {
            case QVESORT_KEY_INTEGER: {
                uint64_t x = (uint64_t)readSigned(v, d.length);
                uint64_t bits = 8ull * d.length;
                // A shift by 64 is undefined, hence the separate case for 8-byte integers.
                uint64_t mask = bits == 64 ? ~0ull : ((1ull << bits) - 1);
                // In two bytes, -1 is ffff and becomes 7fff, while 1 becomes 8001, so unsigned
                // byte order matches signed order.
                putBigEndian(val, (x & mask) ^ (1ull << (bits - 1)), (int)d.length);
                n = d.length;
                break;
            }
            case QVESORT_KEY_DOUBLE:
            case QVESORT_KEY_REAL:
                if (d.kind == QVESORT_KEY_REAL || d.length == 4) {
                    float f;
                    if (d.length == 8) {
                        double x;
                        std::memcpy(&x, v, 8);
                        // Values that differ only beyond float precision become equal keys and
                        // keep their input order.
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
                if (d.indWidth && (uint64_t)ind < bytes)
                    bytes = (size_t)ind;
                if (d.encoding == QV_CEI_UTF32) {
                    size_t units = bytes / 4;
                    // Without an indicator the text ends at its first zero unit; with one, zeros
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
                    // Only ever grows, so the size init chose for the converters is kept.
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
                        // Transcode counts its room and its result in bytes, hence the
                        // multiplication here and the division below.
                        QVStatus st = k.tc->ops->Transcode(k.tc, v, bytes, s->units.data(),
                                                           s->units.size() * sizeof(QVChar), &got);
                        // Text with substituted or malformed characters is still sorted by what
                        // was converted; any other status makes the record unreadable.
                        if (st != 0 && st != QVNLS_SUBSTITUTED && st != QVNLS_MALFORMED)
                            return -1;
                        n = codePointForm(s->units.data(), got / sizeof(QVChar), val);
                    } else {
                        n = 0;
                        for (size_t i = 0; i < bytes; i++) {
                            // A zero byte is written 00 ff so it cannot be taken for the 00 00
                            // end. The byte 61 alone gives 61 00 00 and sorts before 61 00 62,
                            // which gives 61 00 ff 62 00 00.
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
                    if (!decimalForm(v, bytes, val, &n))
                        return -1;
                }
                break;
            default:
                return -1;
            }
            n += 1;
        }
        // Inverting the whole field, presence byte and end bytes included, reverses the order
        // exactly, since no form is the beginning of another. Nulls therefore come last in a
        // descending key.
        if (d.descending)
            for (size_t i = 0; i < n; i++)
                field[i] = (uint8_t)~field[i];
        at += n;
    }
    return (int64_t)at;
}

Entry entryOf(const uint8_t *slot, size_t len)
{
    // A form shorter than 16 bytes is filled up with zeros.
    uint8_t b[16] = {0};
    std::memcpy(b, slot + 4, len < 16 ? len : 16);
    Entry e{{0, 0}, slot};
    // The first byte goes to the top of the word, so comparing the two integers in turn gives byte
    // order: 01 80 00 00 05 loads as 0x0180000005000000 and 0. Equal prefixes do not prove equal
    // keys, as a form can be longer; the slot pointer leads to the rest.
    for (int w = 0; w < 2; w++)
        for (int i = 0; i < 8; i++)
            e.prefix[w] = (e.prefix[w] << 8) | b[8 * w + i];
    return e;
}

} // namespace qvk::sort

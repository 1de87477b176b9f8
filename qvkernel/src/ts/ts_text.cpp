/*
 * Converts text between UTF-8, UTF-16 and QVChar arrays holding one code point per element, with
 * an ASCII comparison and a growable byte buffer alongside. The converters write no more than cap
 * elements but return the full length the input needs, so a result above cap means truncated
 * output. They add no terminator.
 */
#include "ts/ts_text.h"

#include "kernel.h"

#include <qvkernel/kernel/utf8.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr QVChar kReplacement = 0xFFFD;

} // namespace

int64_t tsUtf8ToQV(const unsigned char *s, int64_t n, QVChar *out, int64_t cap) {
    int64_t units = 0;
    int64_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        QVChar cp;
        if (c < 0x80) {
            // ASCII runs are the common case: copy them without the decoder.
            cp = c;
            i++;
        } else if (size_t len = qvUtf8Decode(s + i, static_cast<size_t>(n - i), &cp)) {
            i += static_cast<int64_t>(len);
        } else {
            // Undecodable input costs one byte and yields one replacement, so the loop always
            // advances and resynchronises at the next byte.
            cp = kReplacement;
            i++;
        }
        if (units < cap) out[units] = cp;
        units++;
    }
    return units;
}

int64_t tsQVToUtf8(const QVChar *s, int64_t n, char *out, int64_t cap) {
    int64_t bytes = 0;
    for (int64_t i = 0; i < n; i++) {
        int64_t len;
        // A UTF-8 character takes at most four bytes, so with that much room it can be encoded in
        // place; nearer the end it goes through b first.
        if (cap - bytes >= 4) {
            len = static_cast<int64_t>(qvUtf8Encode(s[i], reinterpret_cast<unsigned char *>(out) + bytes));
        } else {
            unsigned char b[4];
            len = static_cast<int64_t>(qvUtf8Encode(s[i], b));
            // Characters are never split. With cap 3, "ab€c" writes "ab", lowers cap to 2 so that
            // "c" cannot land after the gap, and returns 6.
            if (bytes + len <= cap)
                std::memcpy(out + bytes, b, static_cast<size_t>(len));
            else
                cap = bytes; // nothing more fits: stop writing, keep counting
        }
        bytes += len;
    }
    return bytes;
}

int64_t tsUtf16ToQV(const uint16_t *s, int64_t n, QVChar *out, int64_t cap) {
    int64_t units = 0;
    for (int64_t i = 0; i < n; i++) {
        QVChar c = s[i];
        // Only a high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. A lone surrogate becomes a replacement.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        if (units < cap) out[units] = c;
        units++;
    }
    return units;
}

int64_t tsQVToUtf16(const QVChar *s, int64_t n, uint16_t *out, int64_t cap) {
    int64_t units = 0;
    for (int64_t i = 0; i < n; i++) {
        QVChar c = s[i];
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        if (c >= 0x10000) {
            if (units + 2 <= cap) {
                out[units] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
                out[units + 1] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                // A pair that does not fit whole ends all writing, though counting goes on.
                cap = units;
            }
            units += 2;
        } else {
            if (units < cap) out[units] = static_cast<uint16_t>(c);
            else cap = units;
            units++;
        }
    }
    return units;
}

int64_t tsCToQV(const char *s, QVChar *out, int64_t cap) {
    int64_t n = 0;
    while (s[n]) n++;
    return tsUtf8ToQV(reinterpret_cast<const unsigned char *>(s), n, out, cap);
}

int64_t tsQVLen(const QVChar *s) { return static_cast<int64_t>(qvk_QVLen(s)); }

bool tsQVEqualsAscii(const QVChar *s, int64_t n, const char *ascii) {
    int64_t i = 0;
    for (; i < n && ascii[i]; i++) {
        QVChar a = s[i], b = static_cast<unsigned char>(ascii[i]);
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
        if (a != b) return false;
    }
    // Both must end together, so a mere prefix does not match.
    return i == n && ascii[i] == 0;
}

bool tsScratchReserve(TSScratch *s, size_t n) {
    if (n <= s->cap) return true;
    size_t cap = s->cap ? s->cap : 256;
    while (cap < n) cap *= 2;
    char *p = static_cast<char *>(std::realloc(s->p, cap));
    // A failed realloc leaves the old block valid, so p and cap stay unchanged.
    if (!p) return false;
    s->p = p;
    s->cap = cap;
    return true;
}

void tsScratchFree(TSScratch *s) {
    std::free(s->p);
    // Clearing both fields lets the scratch be reserved or freed again.
    s->p = nullptr;
    s->cap = 0;
}

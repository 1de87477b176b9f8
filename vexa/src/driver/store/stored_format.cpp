// The row checksum and base32 (RFC 4648) of stored programs.
#include "driver/store/stored_format.h"

#include <cmath>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Inverse of kAlphabet: A to Z give 0 to 25, 2 to 7 give 26 to 31. Lower case and '=' give -1.
int position(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return int(c - 'A');
    if (c >= '2' && c <= '7')
        return int(c - '2') + 26;
    return -1;
}

} // namespace

extern "C" {

double VEXAMakeCheckSum(const QVChar *cell, int64_t count, double start)
{
    double h = start;
    // Each step depends on the order of the characters: from start 1, the cell "BC" gives 1*37+1 =
    // 38, then 38*37+2 = 1408. A character outside the alphabet adds -1 and does not stop the sum.
    for (int64_t i = 0; i < count; i++)
        h = std::fmod(h * 37.0 + double(position(cell[i])), 68719476619.0);
    return h;
}

int qvedBase32UTFToBinary(const uint8_t *in, uint64_t inSize, int64_t inLen, uint8_t *out, uint64_t outCapacity,
                          uint64_t *outLen)
{
    if (inSize == 0 || inLen < 1 || !in || uint64_t(inLen) > inSize || !outLen)
        return 0;
    int64_t n = inLen;
    int64_t pad = 0;
    // The padding count is kept because it selects the size of the last group below.
    while (n > 0 && in[n - 1] == '=') {
        n--;
        pad++;
    }
    uint64_t w = 0;
    // A character outside the alphabet fails the decode.
    for (int64_t i = 0; i < n; i++)
        if (position(in[i]) < 0)
            return 0;
    auto value = [&](int64_t i) -> uint64_t { return uint64_t(position(in[i])); };
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        if (w + 5 > outCapacity || !out)
            return 0;
        uint64_t bits = 0;
        for (int k = 0; k < 8; k++)
            bits = (bits << 5) | value(i + k);
        // Eight characters make 40 bits, written as five bytes, highest first.
        for (int k = 4; k >= 0; k--)
            out[w++] = uint8_t(bits >> (8 * k));
    }
    int64_t rest = n - i;
    if (rest > 0) {
        int bytes, chars;
        // Two characters carry 10 bits, enough for one byte, so six pads must follow them; the
        // other cases work alike.
        switch (pad) {
        case 6: bytes = 1, chars = 2; break;
        case 4: bytes = 2, chars = 4; break;
        case 3: bytes = 3, chars = 5; break;
        case 1: bytes = 4, chars = 7; break;
        default: return 0;
        }
        if (rest != chars || w + uint64_t(bytes) > outCapacity || !out)
            return 0;
        uint64_t bits = 0;
        // Absent characters count as zero bits, so the bytes sit where they do in a full group.
        for (int k = 0; k < 8; k++)
            bits = (bits << 5) | (k < chars ? value(i + k) : 0);
        for (int k = 0; k < bytes; k++)
            out[w++] = uint8_t(bits >> (8 * (4 - k)));
    } else if (pad != 0 && n > 0) {
        return 0; // padding after a full group
    }
    *outLen = w;
    return 1;
}

int qved_parseCount(const QVChar *t, int64_t n, int64_t maxDigits, int64_t *out)
{
    // The digit limit is also the overflow guard: any 18 digits fit in int64_t, but not any 19.
    if (n < 1 || n > maxDigits)
        return 0;
    int64_t v = 0;
    for (int64_t i = 0; i < n; i++) {
        if (t[i] < '0' || t[i] > '9')
            return 0;
        v = v * 10 + int64_t(t[i] - '0');
    }
    *out = v;
    return 1;
}

int64_t qved_base32Length(int64_t len) { return len > 0 ? (len + 4) / 5 * 8 : 0; }

void qved_base32Encode(const uint8_t *in, int64_t len, QVChar *out)
{
    // Characters that carry data, indexed by the bytes in a short last group.
    static const int kChars[] = {0, 2, 4, 5, 7};
    int64_t o = 0;
    for (int64_t i = 0; i < len; i += 5) {
        int64_t m = len - i < 5 ? len - i : 5;
        uint64_t bits = 0;
        for (int k = 0; k < 5; k++)
            bits = (bits << 8) | (k < m ? in[i + k] : 0);
        int chars = m == 5 ? 8 : kChars[m];
        // The single byte 0xFF gives indexes 31 and 28, hence "74" and six pads. No terminator is
        // written.
        for (int k = 0; k < 8; k++)
            out[o++] = k < chars ? QVChar((unsigned char)kAlphabet[(bits >> (35 - 5 * k)) & 31]) : QVChar('=');
    }
}

} // extern "C"

/*
 * order_bytes.h - the byte forms the value movers and the sort share: a
 * value written so that an unsigned byte comparison orders values as the
 * values order.
 */
#ifndef QVKERNEL_SRC_HOSTEXT_ORDER_BYTES_H
#define QVKERNEL_SRC_HOSTEXT_ORDER_BYTES_H

#include <cstdint>
#include <cstring>

namespace qvk::order {

// A signed integer of 1, 2, 4 or 8 bytes in machine order.
inline int64_t readSigned(const uint8_t *p, uint64_t width)
{
    switch (width) {
    case 1: return (int8_t)p[0];
    case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, p, 4); return v; }
    default: { int64_t v; std::memcpy(&v, p, 8); return v; }
    }
}

// The low width bytes of v, most significant first.
inline void putBigEndian(uint8_t *out, uint64_t v, uint64_t width)
{
    // The widths of whole numbers and doubles in one byte swap.
    if (width == 8) {
        uint64_t b = __builtin_bswap64(v);
        std::memcpy(out, &b, 8);
        return;
    }
    if (width == 4) {
        uint32_t b = __builtin_bswap32((uint32_t)v);
        std::memcpy(out, &b, 4);
        return;
    }
    for (uint64_t i = 0; i < width; i++)
        out[i] = (uint8_t)(v >> (8 * (width - 1 - i)));
}

// IEEE bits in order: negatives inverted, positives with the sign bit set;
// -0 is +0.
inline uint32_t orderedBits(float f)
{
    if (f == 0.0f)
        f = 0.0f;
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}
inline uint64_t orderedBits(double d)
{
    if (d == 0.0)
        d = 0.0;
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return (b & 0x8000000000000000ull) ? ~b : (b | 0x8000000000000000ull);
}

} // namespace qvk::order

#endif

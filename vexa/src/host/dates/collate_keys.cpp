// Byte-collating sort keys: the memcmp order of the keys is the order of the
// values; descending keys are the complement of ascending ones.
#include "host/dates/dates.h"

#include <cstring>

namespace {

constexpr QVStatus kBadArgs = 0x803fc009u;

inline void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// The frame every builder shares: argument checks, the size-only query,
// one key per record, and the short fill after the keys.
template <size_t RecSize, size_t KeySize, typename Build>
QVStatus buildKeys(const void *values, size_t valsize, uint8_t *keys, size_t keysize,
                   size_t *written, int descending, Build build) {
    if (written == nullptr) return kBadArgs;
    if ((keys != nullptr || keysize != 0) && (values == nullptr || keys == nullptr)) return kBadArgs;
    if (valsize % RecSize != 0) return kBadArgs;
    size_t n = valsize / RecSize;
    size_t need = n * KeySize;
    if (keys == nullptr) {
        *written = need;
        return 0;
    }
    if (need > keysize) return kBadArgs;
    const uint8_t *v = static_cast<const uint8_t *>(values);
    for (size_t i = 0; i < n; ++i) {
        uint8_t *k = keys + i * KeySize;
        build(v + i * RecSize, k);
        if (descending)
            for (size_t j = 0; j < KeySize; ++j) k[j] = static_cast<uint8_t>(~k[j]);
    }
    size_t total = need;
    size_t gap = keysize - need;
    if (gap > 0 && gap < 16) {
        std::memset(keys + need, descending ? 0xFF : 0x00, gap);
        total = keysize;
    }
    *written = total;
    return 0;
}

// Numeric keys compare by value whatever the scales: sign; the decimal
// exponent of the leading digit (digits - scale), biased, 2 bytes; the
// magnitude normalised to 40 significant digits, 17 bytes.  Negative values
// complement everything after the sign.
constexpr size_t kNumericKey = 20;

using u128 = unsigned __int128;

// 17-byte big-endian product of a 128-bit value and 10^k (k <= 39), kept in
// a 3-word little-endian accumulator.
void scaleTo17(u128 mag, int k, uint8_t out[17]) {
    uint64_t w[3] = {static_cast<uint64_t>(mag), static_cast<uint64_t>(mag >> 64), 0};
    for (int i = 0; i < k; ++i) {
        unsigned __int128 carry = 0;
        for (uint64_t &x : w) {
            unsigned __int128 p = static_cast<unsigned __int128>(x) * 10 + carry;
            x = static_cast<uint64_t>(p);
            carry = p >> 64;
        }
    }
    // 136 bits: the low byte of w[2] and the two full words.
    out[0] = static_cast<uint8_t>(w[2]);
    for (int i = 0; i < 8; ++i) out[1 + i] = static_cast<uint8_t>(w[1] >> (56 - 8 * i));
    for (int i = 0; i < 8; ++i) out[9 + i] = static_cast<uint8_t>(w[0] >> (56 - 8 * i));
}

void numericKey(const uint8_t *rec, uint8_t *key) {
    VexaSqlNumeric num;
    std::memcpy(&num, rec, sizeof num);
    u128 mag = 0;
    for (int i = 15; i >= 0; --i) mag = (mag << 8) | num.val[i];
    std::memset(key, 0, kNumericKey);
    if (mag == 0) {  // zero, whatever its sign or scale, is one value
        key[0] = 1;
        return;
    }
    int digits = 0;
    for (u128 t = mag; t != 0; t /= 10) ++digits;
    int exponent = digits - num.scale + 0x8000;
    key[0] = num.sign ? 1 : 0;
    put16(key + 1, static_cast<uint16_t>(exponent));
    scaleTo17(mag, 40 - digits, key + 3);
    if (!num.sign)
        for (size_t j = 1; j < kNumericKey; ++j) key[j] = static_cast<uint8_t>(~key[j]);
}

}  // namespace

extern "C" {

QVStatus collint4(void *, const void *values, size_t valsize, uint8_t *keys, size_t keysize,
                  size_t *written, int descending) {
    return buildKeys<4, 4>(values, valsize, keys, keysize, written, descending,
                           [](const uint8_t *v, uint8_t *k) {
                               int32_t x;
                               std::memcpy(&x, v, 4);
                               put32(k, static_cast<uint32_t>(x) ^ 0x80000000u);
                           });
}

QVStatus qvetsNumericToByteCollateForm(void *, const void *values, size_t valsize, uint8_t *keys,
                                       size_t keysize, size_t *written, int descending) {
    return buildKeys<sizeof(VexaSqlNumeric), kNumericKey>(values, valsize, keys, keysize, written,
                                                          descending, numericKey);
}

QVStatus qvetsDateToByteCollateForm(void *, const void *values, size_t valsize, uint8_t *keys,
                                    size_t keysize, size_t *written, int descending) {
    return buildKeys<sizeof(QVTS_DATE_STRUCT), 6>(
        values, valsize, keys, keysize, written, descending, [](const uint8_t *v, uint8_t *k) {
            QVTS_DATE_STRUCT d;
            std::memcpy(&d, v, sizeof d);
            put16(k, static_cast<uint16_t>(d.year) ^ 0x8000u);
            put16(k + 2, d.month);
            put16(k + 4, d.day);
        });
}

QVStatus qvetsTimeToByteCollateForm(void *, const void *values, size_t valsize, uint8_t *keys,
                                    size_t keysize, size_t *written, int descending) {
    return buildKeys<sizeof(QVTS_TIMESTAMP_STRUCT), 10>(
        values, valsize, keys, keysize, written, descending, [](const uint8_t *v, uint8_t *k) {
            QVTS_TIMESTAMP_STRUCT t;
            std::memcpy(&t, v, sizeof t);
            put16(k, t.hour);
            put16(k + 2, t.minute);
            put16(k + 4, t.second);
            put32(k + 6, t.fraction);
        });
}

QVStatus qvetsTimestampToByteCollateForm(void *, const void *values, size_t valsize,
                                         uint8_t *keys, size_t keysize, size_t *written,
                                         int descending) {
    return buildKeys<sizeof(QVTS_TIMESTAMP_STRUCT), 16>(
        values, valsize, keys, keysize, written, descending, [](const uint8_t *v, uint8_t *k) {
            QVTS_TIMESTAMP_STRUCT t;
            std::memcpy(&t, v, sizeof t);
            put16(k, static_cast<uint16_t>(t.year) ^ 0x8000u);
            put16(k + 2, t.month);
            put16(k + 4, t.day);
            put16(k + 6, t.hour);
            put16(k + 8, t.minute);
            put16(k + 10, t.second);
            put32(k + 12, t.fraction);
        });
}

}  // extern "C"

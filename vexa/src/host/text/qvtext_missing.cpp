// The missing values by character and the pseudo-random generator.
#include "host/kernel_access.h"
#include "qvtext.h"

#include <bit>
#include <cmath>

namespace {

// A missing value is the NaN 0xFFFF000000000000 with its code in bits 40-47.
constexpr double missing(uint64_t code) { return std::bit_cast<double>(0xffff000000000000ull | (code << 40)); }

constexpr uint64_t kCodeUnderscore = 0xff, kCodeDot = 0xfe, kCodeA = 0xfd;

// A stopped clock (a test's fixed time) may keep giving a zero seed; the
// generator then starts from 1 instead of waiting for the clock forever.
constexpr int kSeedTries = 64;

} // namespace

extern "C" {

const double zwmissv_struct[29] = {
    0.0,
    missing(kCodeUnderscore),
    missing(kCodeDot),
    missing(kCodeA - 0),  missing(kCodeA - 1),  missing(kCodeA - 2),  missing(kCodeA - 3),
    missing(kCodeA - 4),  missing(kCodeA - 5),  missing(kCodeA - 6),  missing(kCodeA - 7),
    missing(kCodeA - 8),  missing(kCodeA - 9),  missing(kCodeA - 10), missing(kCodeA - 11),
    missing(kCodeA - 12), missing(kCodeA - 13), missing(kCodeA - 14), missing(kCodeA - 15),
    missing(kCodeA - 16), missing(kCodeA - 17), missing(kCodeA - 18), missing(kCodeA - 19),
    missing(kCodeA - 20), missing(kCodeA - 21), missing(kCodeA - 22), missing(kCodeA - 23),
    missing(kCodeA - 24), missing(kCodeA - 25),
};

double zwMissVal(QVChar ch) {
    if (ch == '_' || ch == '-') return zwmissv_struct[1];
    if (ch >= 'A' && ch <= 'Z') return zwmissv_struct[3 + (ch - 'A')];
    if (ch >= 'a' && ch <= 'z') return zwmissv_struct[3 + (ch - 'a')];
    return zwmissv_struct[2];
}

int zwMissArray(const double *values, int64_t count) {
    for (int64_t i = 0; i < count; i++)
        if (std::isnan(values[i])) return 1;
    return 0;
}

uint32_t qvRand(uint32_t *state) {
    for (int i = 0; *state == 0 && i < kSeedTries; i++)
        *state = uint32_t(uint64_t(int64_t(qvzdtgmt(nullptr) * 100.0)));
    if (*state == 0) *state = 1;
    uint64_t x = uint64_t(*state) * 397204094u;
    uint64_t r = (x >> 31) + (x & 0x7fffffffu);
    if (r >= 0x7fffffffu) r -= 0x7fffffffu;
    *state = uint32_t(r);
    return *state;
}

} // extern "C"

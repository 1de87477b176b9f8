/*
 * missing_values.cpp - conversions between missing doubles and null
 * indicators, and the byte length of an indicator-size code.
 */
#include <bit>
#include <cstdint>

#include "host/text/qvtext.h"
#include "core/value_types.h"

extern "C" {

// Entry i belongs to the letter 'A' + i and equals what qved_dblmiss2ind returns for k = i + 3.
const int8_t MissIndicator[26] = {-87, -86, -85, -84, -83, -82, -81, -80, -79, -78, -77, -76, -75,
                                  -74, -73, -72, -71, -70, -69, -68, -67, -66, -65, -64, -63, -62};

// Ordered like k in qved_dblmiss2ind, so the index is k - 1, or the indicator plus 89: -87 gives
// 2, 'A'.
const QVChar MissLetter[28] = {'_', '.', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L',
                               'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

int8_t qved_dblmiss2ind(double value)
{
    // The letter code sits in bits 40 to 47. Nothing here checks that value is a missing one, so
    // the caller must know that already.
    const auto code = static_cast<unsigned>((std::bit_cast<uint64_t>(value) >> 40) & 0xFFu);
    // Code 0 wraps to k = 0 and falls through to the ordinary missing value.
    const unsigned k = (256u - code) & 0xFFu; /* 0xFF -> 1 ("._"), 0xFE -> 2 ("."), 0xFD -> 3 (".A") */
    if (k >= 1 && k <= 28)
        return static_cast<int8_t>(static_cast<int>(k) - 90);
    return QVTS_MISSING;
}

double qved_ind2dblmiss(int8_t indicator)
{
    if (indicator == QVTS_MISSING_UNDERSCORE)
        return zwMissVal('_');
    if (indicator >= QVTS_MISSING_A && indicator <= QVTS_MISSING_Z)
        return zwMissVal(QVChar('A' + (indicator - QVTS_MISSING_A)));
    // Any other indicator, even a non-negative one, gives the ordinary missing value.
    return zwMissVal('.');
}

int32_t qved_indSizeToByteLen(int32_t code)
{
    switch (code) {
    case 1:
    case 2:
    case 4:
        return code;
    // Code 0 stands for eight bytes; 8 itself is not a code and gives -1.
    case 0:
        return 8;
    default:
        return -1;
    }
}

} // extern "C"

/*
 * string_blank.cpp - the blank byte of an encoding, blank padding and the
 * stripping of trailing blank bytes.
 */
#include <array>
#include <cstring>

#include "values/strings/string_nls.h"
#include "values/strings/string_runtime.h"

namespace {

constexpr int kAskNls = -1;
constexpr int kTableIds = 250;

struct BlankRange {
    int low, high, blank;
};

/* Encoding ids below 250 whose blank byte is fixed; the others ask the NLS object. */
constexpr BlankRange kBlankRanges[] = {
    {0, 0, 32},       {28, 76, 32},     {77, 93, 64},     {94, 94, 32},     {95, 113, 64},
    {114, 116, 32},   {163, 163, 32},   {164, 164, 64},   {170, 170, 64},   {171, 171, 32},
    {173, 203, 64},   {204, 204, 0},    {207, 226, 64},   {227, 229, 32},   {230, 233, 64},
    {242, 247, 32},   {249, 249, 0},
};

constexpr std::array<int, kTableIds> makeBlankTable()
{
    std::array<int, kTableIds> table{};
    for (int &b : table)
        b = kAskNls;
    for (const BlankRange &r : kBlankRanges)
        for (int id = r.low; id <= r.high; ++id)
            table[size_t(id)] = r.blank;
    return table;
}

constexpr std::array<int, kTableIds> kBlankTable = makeBlankTable();

} // namespace

extern "C" {

int qved_blankchar(void *nls, int cei)
{
    if (cei >= 0 && cei < kTableIds && kBlankTable[size_t(cei)] != kAskNls)
        return kBlankTable[size_t(cei)];
    const int blank = vexa::strings::nlsBlankByte(nls, cei);
    return blank < 0 ? 0x20 : blank;
}

void qved_blankpad(void *nls, NLScei cei, char *p, int n)
{
    if (n > 0)
        std::memset(p, qved_blankchar(nls, cei), size_t(n));
}

int qved_strip(const char *p, QVTSLEN n, int blank)
{
    if (p == nullptr)
        return 0;
    if (n < 0)
        n = QVTSLEN(std::strlen(p));
    const char b = static_cast<char>(blank);
    while (n > 0 && p[n - 1] == b)
        --n;
    return int(n);
}

} // extern "C"

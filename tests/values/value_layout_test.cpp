/*
 * Pins the memory layout of the value records and the widths of the scalar types. Each row holds a
 * literal number beside the figure of the C++ compiler; the first test holds that figure, and the
 * one exported by the C unit, against the literal. The second test covers scalar sizes, signedness
 * and standard layout from C++ alone.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "core/value_types.h"

// The C linkage keeps the names unmangled, so they link to the definitions in the C unit.
extern "C" const size_t yald_c_value_layout[];
extern "C" const size_t yald_c_value_layout_count;

namespace {

/* The generated-code format: every size and offset, in the order the C
 * unit lists them. */
struct Row {
    // Names the failing row in the trace. Field names such as curlen occur in more than one
    // record, so read it together with the expected number.
    const char *what;
    size_t cxx;
    // Written as a literal, never computed, so a changed header cannot move the expectation along
    // with it.
    size_t format;
};

// The two string records share their first eight offsets; VEXAC_CHARSTRING then adds flags at 64,
// where VEXAC_STRING ends. In both, cei takes 4 bytes at 40 and vexa starts at 48, which leaves 4
// bytes of padding.
const Row kRows[] = {
    {"VEXAC_STRING size", sizeof(VEXAC_STRING), 64},
    {"curlen", offsetof(VEXAC_STRING, curlen), 0},
    {"maxlen", offsetof(VEXAC_STRING, maxlen), 8},
    {"alloclen", offsetof(VEXAC_STRING, alloclen), 16},
    {"s", offsetof(VEXAC_STRING, s), 24},
    {"pool", offsetof(VEXAC_STRING, pool), 32},
    {"cei", offsetof(VEXAC_STRING, cei), 40},
    {"vexa", offsetof(VEXAC_STRING, vexa), 48},
    {"gcb", offsetof(VEXAC_STRING, gcb), 56},
    {"VEXAC_CHARSTRING size", sizeof(VEXAC_CHARSTRING), 72},
    {"curlen", offsetof(VEXAC_CHARSTRING, curlen), 0},
    {"maxlen", offsetof(VEXAC_CHARSTRING, maxlen), 8},
    {"alloclen", offsetof(VEXAC_CHARSTRING, alloclen), 16},
    {"s", offsetof(VEXAC_CHARSTRING, s), 24},
    {"pool", offsetof(VEXAC_CHARSTRING, pool), 32},
    {"cei", offsetof(VEXAC_CHARSTRING, cei), 40},
    {"vexa", offsetof(VEXAC_CHARSTRING, vexa), 48},
    {"gcb", offsetof(VEXAC_CHARSTRING, gcb), 56},
    {"flags", offsetof(VEXAC_CHARSTRING, flags), 64},
    {"QVTS_DATE_STRUCT size", sizeof(QVTS_DATE_STRUCT), 6},
    {"year", offsetof(QVTS_DATE_STRUCT, year), 0},
    {"month", offsetof(QVTS_DATE_STRUCT, month), 2},
    {"day", offsetof(QVTS_DATE_STRUCT, day), 4},
    {"QVTS_TIMESTAMP_STRUCT size", sizeof(QVTS_TIMESTAMP_STRUCT), 16},
    {"year", offsetof(QVTS_TIMESTAMP_STRUCT, year), 0},
    {"month", offsetof(QVTS_TIMESTAMP_STRUCT, month), 2},
    {"day", offsetof(QVTS_TIMESTAMP_STRUCT, day), 4},
    {"hour", offsetof(QVTS_TIMESTAMP_STRUCT, hour), 6},
    {"minute", offsetof(QVTS_TIMESTAMP_STRUCT, minute), 8},
    {"second", offsetof(QVTS_TIMESTAMP_STRUCT, second), 10},
    {"fraction", offsetof(QVTS_TIMESTAMP_STRUCT, fraction), 12},
    {"decSext size", sizeof(decSext), 24},
};

TEST(ValueLayout, CxxAndCAgreeWithTheGeneratedCodeFormat)
{
    // Fatal on a mismatch, because the loop below indexes the C array by row number and could run
    // past its end.
    ASSERT_EQ(yald_c_value_layout_count, std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        SCOPED_TRACE(kRows[i].what);
        EXPECT_EQ(kRows[i].cxx, kRows[i].format);
        EXPECT_EQ(yald_c_value_layout[i], kRows[i].format);
    }
}

TEST(ValueLayout, ScalarWidths)
{
    EXPECT_EQ(sizeof(QVTSTINYINT), 1u);
    EXPECT_EQ(sizeof(QVTSSMALLINT), 2u);
    EXPECT_EQ(sizeof(QVTSUSMALLINT), 2u);
    EXPECT_EQ(sizeof(QVTSINTEGER), 4u);
    EXPECT_EQ(sizeof(QVTSUINTEGER), 4u);
    EXPECT_EQ(sizeof(QVTSBIGINT), 8u);
    EXPECT_EQ(sizeof(QVTSREAL), 4u);
    EXPECT_EQ(sizeof(QVTSDOUBLE), 8u);
    EXPECT_EQ(sizeof(QVTSLEN), 8u);
    EXPECT_EQ(sizeof(QVStrSize), 8u);
    EXPECT_EQ(sizeof(QVChar), 4u);
    EXPECT_EQ(sizeof(QVBoolean), 1u);
    EXPECT_EQ(sizeof(NLScei), 4u);
    EXPECT_EQ(sizeof(QVFlags), 4u);
    // Size alone cannot tell these two 2-byte types apart.
    EXPECT_TRUE(std::is_signed_v<QVTSSMALLINT>);
    EXPECT_TRUE(std::is_unsigned_v<QVTSUSMALLINT>);
    EXPECT_TRUE(std::is_standard_layout_v<VEXAC_STRING>);
    EXPECT_TRUE(std::is_standard_layout_v<VEXAC_CHARSTRING>);
}

} // namespace

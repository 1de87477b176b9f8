// How same-named columns of two inputs merge their types, on either back
// end, and the lengths a description keeps.
#include "pelto_fixture.h"

#include <gtest/gtest.h>

namespace peltotest {
namespace {

class PeltoTypes : public OnBackend {};

// The SQL types that column v has in the first and the second table, and what the merged column
// must look like.
struct MergeCase {
    const char *first, *second;
    // A type of -1 leaves the type unchecked, so the VARCHAR case tests its size alone.
    int32_t type;     // 0: the second input is refused
    uint64_t colsize; // checked when not 0
};

// Both tables have the single column v, so the two inputs meet in output column 1. A new reader
// for each case keeps the merges apart.
TEST_P(PeltoTypes, SameNamedColumnsMergeTheirTypes)
{
    const MergeCase cases[] = {
        {"SMALLINT", "BIGINT", QVTS_BIGINT, 19},
        {"SMALLINT", "INT", QVTS_INTEGER, 10},
        {"INT", "DECIMAL(10,2)", QVTS_DOUBLE, 15},
        {"DECIMAL(10,2)", "DECIMAL(12,2)", QVTS_DOUBLE, 15},
        {"REAL", "DOUBLE PRECISION", QVTS_DOUBLE, 15},
        {"VARCHAR(10)", "VARCHAR(10)", -1, 10},
        {"DATE", "TIMESTAMP", 0, 0},
        {"VARCHAR(10)", "INT", 0, 0},
    };
    for (const MergeCase &c : cases) {
        std::string t1 = tableName("ty1"), t2 = tableName("ty2");
        db->create(t1, std::string("v ") + c.first);
        db->create(t2, std::string("v ") + c.second);
        auto r = reader();
        ASSERT_EQ(r->addTable(t1), 0u) << c.first;
        ASSERT_EQ(r->finalize(), 0u) << c.first;
        ASSERT_EQ(r->addTable(t2), 0u) << c.second;
        // Kept for later instead of asserted, because the refused cases expect a mismatch here.
        // Prepare must succeed even then, and column 1 must still be described.
        QVStatus st = r->finalize();
        ASSERT_EQ(r->m().Prepare(r->get()), 0u);
        PELTO_COLINFO *v = r->m().ColumnInfo(r->get(), 1);
        ASSERT_NE(v, nullptr);
        if (c.type == 0) {
            EXPECT_EQ(st, PELTO_ST_TYPE_MISMATCH) << c.first << " with " << c.second;
            continue;
        }
        EXPECT_EQ(st, 0u) << c.first << " with " << c.second;
        if (c.type > 0 || c.type < -1) {
            EXPECT_EQ(v->type, c.type) << c.first << " with " << c.second;
        }
        if (c.colsize != 0) {
            EXPECT_EQ(v->colsize, c.colsize) << c.first << " with " << c.second;
        }
    }
}

// The 600-character name is cut to 513, so the query asks for a column the table lacks and Prepare
// fails. The description must be readable all the same, with exactly the cut name in it.
TEST_P(PeltoTypes, LongNamesAreCutToTheDescriptionBuffers)
{
    if (GetParam() == Backend::Pg)
        GTEST_SKIP() << "PostgreSQL names are at most 63 bytes";
    std::string longName(600, 'n');
    std::string t = tableName("long");
    db->create(t, longName + " INT");
    auto r = reader();
    ASSERT_EQ(r->addTable(t), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    EXPECT_EQ(r->m().Prepare(r->get()), QVTS_ERROR) << "the cut name names no column of the table";
    PELTO_COLINFO *c = r->m().ColumnInfo(r->get(), 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->drivernameLen, 513);
    EXPECT_EQ(text(c->drivername, c->drivernameLen), std::string(513, 'n'));
    // A label may be absent; if there is one, the two quotes bring its limit to 515.
    if (c->label != nullptr) {
        EXPECT_LE(c->label->length, 513 + 2) << "the label keeps what its buffer held, in quotes";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PeltoTypes, testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace peltotest

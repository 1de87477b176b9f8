// Output columns on either back end: inputs whose columns unify with type
// promotion, flag columns and BY keys, what a caller reads after
// finalizing, statement attributes and binding.
#include "pelto_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace peltotest {
namespace {

using Names = std::vector<std::string>;

// Checks how a reader builds its output columns, once for each back end that backends() returns. A
// test that needs input creates tables through db, sets keys and flags on a reader, adds a table
// and calls finalize, which merges that input's columns into the output list and reports clashes.
// A second input repeats the last two steps. Column details are then read through col(), whose
// numbers start at 1, and Prepare comes before promoted types are read or buffers are bound.
class PeltoColumns : public OnBackend {
  protected:
    PELTO_COLINFO *col(Reader &r, uint32_t n) { return r.m().ColumnInfo(r.get(), n); }
};

TEST_P(PeltoColumns, TwoInputsUnifyInOrderWithFlagsAndPromotedTypes)
{
    std::string t1 = tableName("u1"), t2 = tableName("u2");
    db->create(t1, "a INT, b VARCHAR(10), s SMALLINT");
    db->create(t2, "b VARCHAR(12), s BIGINT, c INT");
    auto r = reader();
    // The key comes first because the direction, FIRST. and LAST. calls that follow apply to it.
    // It is given as "B" yet matches column b of both tables.
    ASSERT_EQ(r->orderBy("B"), 0u);
    ASSERT_EQ(r->m().IsDescending(r->get()), 0u);
    ASSERT_EQ(r->first("first_b"), 0u);
    ASSERT_EQ(r->last("last_b"), 0u);
    ASSERT_EQ(r->addTable(t1), 0u);
    ASSERT_EQ(r->inFlag("in1"), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    ASSERT_EQ(r->addTable(t2), 0u);
    ASSERT_EQ(r->inFlag("in2"), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    QVText n = qv("inds_num");
    ASSERT_EQ(r->m().AddIndsNum(r->get(), n.data(), (int32_t)n.size(), QVTS_INTEGER, 4), 0u);
    ASSERT_EQ(r->m().Prepare(r->get()), 0u);

    // The key's flags lead, then each input's flag stands ahead of the columns that input adds.
    // The second table's b and s join the existing columns, so it adds only c, and the inds_num
    // column closes the list.
    EXPECT_EQ(r->columnNames(), (Names{"first_b", "last_b", "in1", "a", "b", "s", "in2", "c", "inds_num"}));
    struct Want {
        int32_t flav, type;
    } want[] = {{PELTO_COLFLAV_FIRST, QVTS_INTEGER},    {PELTO_COLFLAV_LAST, QVTS_INTEGER},
                {PELTO_COLFLAV_INDSFLAG, QVTS_INTEGER}, {PELTO_COLFLAV_DATA, QVTS_INTEGER},
                {PELTO_COLFLAV_BYVAR, 0},               {PELTO_COLFLAV_DATA, QVTS_BIGINT},
                {PELTO_COLFLAV_INDSFLAG, QVTS_INTEGER}, {PELTO_COLFLAV_DATA, QVTS_INTEGER},
                {PELTO_COLFLAV_INDSNUM, QVTS_INTEGER}};
    // Columns count from 1 and the table from 0, hence i - 1. A type of 0 in the table skips the
    // type check: b may be VARCHAR or WVARCHAR depending on the back end, and is checked after the
    // loop.
    for (uint32_t i = 1; i <= 9; i++) {
        PELTO_COLINFO *ci = col(*r, i);
        ASSERT_NE(ci, nullptr);
        EXPECT_EQ(ci->flav, want[i - 1].flav) << "column " << i;
        if (want[i - 1].type != 0) {
            EXPECT_EQ(ci->type, want[i - 1].type) << "column " << i;
        }
    }
    PELTO_COLINFO *b = col(*r, 5), *s = col(*r, 6);
    EXPECT_TRUE(b->type == QVTS_VARCHAR || b->type == QVTS_WVARCHAR) << b->type;
    EXPECT_EQ(b->colsize, 12u) << "the wider input sets the length";
    // SMALLINT and BIGINT unify to BIGINT, whose size is given as 19 decimal digits rather than 8
    // bytes.
    EXPECT_EQ(s->colsize, 19u);
    EXPECT_EQ(col(*r, 1)->colsize, 4u);
    // Numbers on either side of 1 to 9 yield null, not a neighbouring column.
    EXPECT_EQ(col(*r, 0), nullptr);
    EXPECT_EQ(col(*r, 10), nullptr);
}

TEST_P(PeltoColumns, ColumnsThatCannotAlignFailTheSecondInput)
{
    std::string t1 = tableName("m1"), t2 = tableName("m2");
    db->create(t1, "x INT");
    db->create(t2, "x VARCHAR(5)");
    auto r = reader();
    ASSERT_EQ(r->addTable(t1), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    ASSERT_EQ(r->addTable(t2), 0u);
    EXPECT_EQ(r->finalize(), PELTO_ST_TYPE_MISMATCH);
    // The refused input adds nothing: the single x from the first table is still the whole list.
    EXPECT_EQ(r->columnCount(), 1);
}

TEST_P(PeltoColumns, DataColumnsNamedLikeFlagColumnsAreRefused)
{
    std::string t = tableName("fl");
    db->create(t, "a INT, first_k INT, k INT");
    struct Case {
        const char *name;
        bool byKey;     // FIRST. of key k named first_k
        const char *in; // IN= name, or null
        QVStatus finalize;
    } cases[] = {
        {"IN= named like a column", false, "A", PELTO_ST_DUPLICATE},
        {"FIRST. named like a column", true, nullptr, PELTO_ST_DUPLICATE},
        {"no clash", false, "in_t", 0},
    };
    // The names differ from the columns only in case, "A" against a and FIRST_K against first_k,
    // so the comparison ignores case. Setting the flag itself succeeds; the clash appears at
    // finalize, when the table's columns join the list.
    for (const Case &c : cases) {
        auto r = reader();
        if (c.byKey) {
            ASSERT_EQ(r->orderBy("k"), 0u);
            ASSERT_EQ(r->first("FIRST_K"), 0u);
        }
        ASSERT_EQ(r->addTable(t), 0u);
        if (c.in != nullptr) {
            ASSERT_EQ(r->inFlag(c.in), 0u);
        }
        EXPECT_EQ(r->finalize(), c.finalize) << c.name;
        if (c.finalize == 0) {
            // Once the input is finalized its columns are known, so the same kind of clash is
            // refused by the call that sets the name.
            EXPECT_EQ(r->inFlag("k"), PELTO_ST_DUPLICATE) << "an IN= name already an output column";
        }
    }
}

TEST_P(PeltoColumns, ByKeysAndTheirFlags)
{
    std::string t = tableName("by");
    db->create(t, "a INT, d DECIMAL(10,2)");
    auto r = reader();
    EXPECT_EQ(r->m().IsAscending(r->get()), PELTO_ST_BADARG) << "no key yet";
    EXPECT_EQ(r->first("f"), PELTO_ST_NOTSUP) << "FIRST. without a key";
    ASSERT_EQ(r->orderBy("d"), 0u);
    // Quotes do not make a new key: "D" in quotes is taken as the existing d.
    EXPECT_EQ(r->orderBy("\"D\""), PELTO_ST_DUPLICATE);
    EXPECT_EQ(r->first("fd"), 0u);
    EXPECT_EQ(r->first("fd2"), PELTO_ST_DUPLICATE) << "one FIRST. per key";
    // Only the flag fd counts so far. The key d takes its place when an input supplies it, after
    // a, which makes it column 3 below.
    EXPECT_EQ(r->columnCount(), 1);
    ASSERT_EQ(r->addTable(t), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    ASSERT_EQ(r->m().Prepare(r->get()), 0u);
    PELTO_COLINFO *d = col(*r, 3);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text(d->clientname, d->clientnameLen), "d");
    EXPECT_EQ(d->type, QVTS_DOUBLE) << "a decimal key compares as a double";
    // The size follows the promoted type, a double's 15 digits, and not the declared precision of
    // 10.
    EXPECT_EQ(d->colsize, 15u);

    auto missing = reader();
    // A key is accepted before any input is known, so a name that no column carries can only be
    // found out at finalize.
    ASSERT_EQ(missing->orderBy("zz"), 0u);
    ASSERT_EQ(missing->addTable(t), 0u);
    EXPECT_EQ(missing->finalize(), PELTO_ST_NOT_FOUND) << "the input lacks the key";
}

TEST_P(PeltoColumns, WhereTextIsOneConditionOfASet)
{
    auto set = reader();
    // One trailing semicolon with blanks after it is tolerated, but more text after a semicolon
    // outside a literal is refused.
    EXPECT_EQ(set->where("a > 1 ;  "), 0u);
    EXPECT_EQ(set->where("a > 1; DROP TABLE x"), PELTO_ST_BADARG);
    EXPECT_EQ(set->where("a = ';'"), 0u) << "a semicolon inside a literal is text";
    auto merge = reader(PELTO_ACTION_MERGE);
    EXPECT_EQ(merge->where("a > 1"), PELTO_ST_NOTSUP);
}

TEST_P(PeltoColumns, StatementAttributesTheReaderKeepsAndAnswers)
{
    std::string t = tableName("attr");
    db->create(t, "a INT");
    auto r = reader();
    const PELTO_METHODS &m = r->m();
    // The odd starting values show that the calls below really write the value and its length.
    uint32_t v = 7;
    int32_t len = -1;
    EXPECT_EQ(m.GetStmtAttr(r->get(), QVTS_ATTR_ROW_ARRAY_SIZE, &v, QVTS_IS_UINTEGER, &len), QVTS_INVALID_HANDLE)
        << "no input statement to ask";
    // This pair works with no input added, because the reader answers it itself, unlike the row
    // array size above, which needs an input's statement.
    EXPECT_EQ(m.SetStmtAttr(r->get(), QVTS_ATTR_VORN_REQUESTED, 1, QVTS_IS_UINTEGER), 0u);
    EXPECT_EQ(m.GetStmtAttr(r->get(), QVTS_ATTR_VORN_LEN, &v, QVTS_IS_UINTEGER, &len), 0u);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(len, 4);
    // These attributes are refused for both setting and reading, so a caller cannot get a value
    // that has no effect.
    for (int32_t own : {QVTS_ATTR_NULL_BEHAVIOR, QVTS_ATTR_QVSQL_CHILD_FLAGS, QVTS_ATTR_XCODE_WARN}) {
        EXPECT_EQ(m.SetStmtAttr(r->get(), own, 1, QVTS_IS_UINTEGER), PELTO_ST_NOTSUP) << own;
        EXPECT_EQ(m.GetStmtAttr(r->get(), own, &v, QVTS_IS_UINTEGER, &len), PELTO_ST_NOTSUP) << own;
    }
    EXPECT_EQ(m.NumResultCols(r->get(), nullptr), PELTO_ST_BADARG);

    ASSERT_EQ(r->addTable(t), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    EXPECT_EQ(m.SetStmtAttr(r->get(), QVTS_ATTR_ROW_BIND_TYPE, 24, QVTS_IS_UINTEGER), 0u);
    // Set as a 4-byte integer and read back as an 8-byte one; the whole variable must hold 24.
    uint64_t rowLen = 0;
    EXPECT_EQ(m.GetStmtAttr(r->get(), QVTS_ATTR_ROW_BIND_TYPE, &rowLen, QVTS_IS_UBIGINT, nullptr), 0u);
    EXPECT_EQ(rowLen, 24u) << "passed on to the input's statement";
    int32_t catalogBytes = 0;
    // A null buffer of size 0 asks only for the length in bytes. More than 4 means the name is
    // longer than one character.
    EXPECT_EQ(m.GetStmtAttr(r->get(), QVTS_ATTR_QVSQL_UNIQUE_CATALOG, nullptr, 0, &catalogBytes), 0u);
    EXPECT_GT(catalogBytes, 4) << "the connection's catalog";
    QVChar small[1];
    // Four bytes hold one character, which the terminator takes, so the result is an empty string
    // and a truncation status instead of an error.
    EXPECT_EQ(m.GetStmtAttr(r->get(), QVTS_ATTR_QVSQL_UNIQUE_CATALOG, small, 4, &len), QVTS_SUCCESS_WITH_INFO);
    EXPECT_EQ(small[0], 0u);
    int32_t caseValue = 0;
    EXPECT_EQ(m.GetInfo(r->get(), QVTS_COLUMN_IDENTIFIER_CASE, &caseValue, QVTS_IS_UINTEGER, nullptr), 0u);
    EXPECT_GE(caseValue, 1);
    EXPECT_LE(caseValue, 4);
}

TEST_P(PeltoColumns, BindingChecksEveryElementBeforeBinding)
{
    std::string t = tableName("bind");
    db->create(t, "a INT, b VARCHAR(8)");
    auto r = reader();
    ASSERT_EQ(r->addTable(t), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    ASSERT_EQ(r->m().Prepare(r->get()), 0u);
    QVTSBindInfo good[2] = {tstest::outputColumn(1, QVTS_C_SINTEGER, 0, 4, 8, 8),
                            tstest::outputColumn(2, QVTS_C_CHAR, 16, 9, 32, 8, 0)};
    struct Case {
        const char *name;
        std::function<void(QVTSBindInfo &)> spoil;
    } cases[] = {
        {"ordinal past the columns", [](QVTSBindInfo &b) { b.ordinal = 3; }},
        {"ordinal 0", [](QVTSBindInfo &b) { b.ordinal = 0; }},
        {"not an output binding", [](QVTSBindInfo &b) { b.bindtype = QVTS_PARAM_INPUT; }},
        {"text without encoding", [](QVTSBindInfo &b) { b.cei = -1; }},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy and spoils only the second element, so a valid first
        // element must not be enough for the call to succeed.
        QVTSBindInfo elems[2] = {good[0], good[1]};
        c.spoil(elems[1]);
        EXPECT_EQ(r->m().BindArray(r->get(), 2, elems, nullptr, 0), PELTO_ST_BADARG) << c.name;
    }
    EXPECT_EQ(r->m().BindArray(r->get(), 0, good, nullptr, 0), PELTO_ST_BADARG);
    EXPECT_EQ(r->m().BindArray(r->get(), 2, nullptr, nullptr, 0), PELTO_ST_BADARG);
    int32_t statuses[2] = {-1, -1};
    EXPECT_EQ(r->m().BindArray(r->get(), 2, good, statuses, 0), 0u);
    // Neither the refusals above nor the successful bind called the diagnostic callback; a bad
    // argument is told by status alone.
    EXPECT_EQ(diag.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, PeltoColumns, testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace peltotest

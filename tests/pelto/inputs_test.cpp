// Inputs of a reader on either back end: tables and SQL texts, KEEP, DROP
// and RENAME, names that try to change the query, and the failures a
// description reports.
#include "pelto_fixture.h"

#include <gtest/gtest.h>

namespace peltotest {
namespace {

using Names = std::vector<std::string>;

// Adds nothing to OnBackend; it gives these tests a suite name of their own, which the
// instantiation at the end refers to.
class PeltoInputs : public OnBackend {};

// Finalizes, prepares (which lists the output columns) and reads the names.
Names outputNames(Reader &r)
{
    // The input must already be finalized by the caller; nothing here does it. A failed Prepare is
    // reported, and the names are still read so that the comparison shows what the reader holds.
    EXPECT_EQ(r.m().Prepare(r.get()), 0u);
    return r.columnNames();
}

// The refused calls in between change nothing. KEEP B leaves b out of a, b, c, d, then RENAME
// brings c back as x, and the output is b, x.
TEST_P(PeltoInputs, KeepDropAndRenameShapeTheColumns)
{
    std::string t = tableName("kdr");
    db->create(t, "a INT, b INT, c INT, d INT");
    auto r = reader();
    ASSERT_TRUE(*r);
    ASSERT_EQ(r->addTable(t), 0u);
    EXPECT_EQ(r->keep("B"), 0u) << "names compare without case";
    EXPECT_EQ(r->keep("\"b\""), PELTO_ST_DUPLICATE) << "a quoted name is the same name";
    EXPECT_EQ(r->drop("a"), PELTO_ST_DUPLICATE) << "the first KEEP dropped the others";
    EXPECT_EQ(r->keep("zz"), PELTO_ST_NOT_FOUND);
    EXPECT_EQ(r->rename("c", "x"), 0u) << "without a DROP a left-out column comes back renamed";
    ASSERT_EQ(r->finalize(), 0u);
    EXPECT_EQ(outputNames(*r), (Names{"b", "x"}));
    // Output columns are numbered from 1, so 2 is x.
    PELTO_COLINFO *x = r->m().ColumnInfo(r->get(), 2);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(text(x->label), "'x'");
    EXPECT_EQ(text(x->drivername, x->drivernameLen), "c") << "RENAME keeps the data source's name";
}

// After a DROP the left-out column cannot come back through RENAME, unlike after a KEEP. The
// separate codes tell a dropped column from one the table never had.
TEST_P(PeltoInputs, RenameAfterDropAndRenameSwaps)
{
    std::string t = tableName("ren");
    db->create(t, "a INT, b INT, c INT");
    auto r = reader();
    ASSERT_EQ(r->addTable(t), 0u);
    ASSERT_EQ(r->drop("c"), 0u);
    EXPECT_EQ(r->rename("c", "y"), PELTO_ST_DROPPED);
    EXPECT_EQ(r->rename("zz", "y"), PELTO_ST_NOT_FOUND);
    // Applied one after the other, the second RENAME would meet two columns called b. Resolved
    // against the old names, the pair is a swap: the first column, once a, is now b, and the
    // second is a.
    EXPECT_EQ(r->rename("a", "b"), 0u);
    EXPECT_EQ(r->rename("b", "a"), 0u) << "every RENAME resolves against the names before it";
    ASSERT_EQ(r->finalize(), 0u);
    EXPECT_EQ(outputNames(*r), (Names{"b", "a"}));
}

TEST_P(PeltoInputs, ARenameOntoAnotherColumnFailsTheFinalize)
{
    std::string t = tableName("clash");
    db->create(t, "a INT, b INT");
    auto r = reader();
    ASSERT_EQ(r->addTable(t), 0u);
    // Accepted for now, although b exists and differs only in case: a later RENAME could still
    // move b away, as in a swap. Only FinalizeTable knows the final names and can report the
    // clash.
    ASSERT_EQ(r->rename("a", "B"), 0u);
    EXPECT_EQ(r->finalize(), PELTO_ST_DUPLICATE);
    EXPECT_EQ(r->columnCount(), 0) << "the input is discarded";
}

TEST_P(PeltoInputs, LabelsOfRenamedColumnsDoubleTheirQuotes)
{
    std::string t = tableName("lab");
    db->create(t, "a INT, b INT");
    auto r = reader();
    ASSERT_EQ(r->addTable(t), 0u);
    // The label is a quoted literal, so the quote inside the name is doubled: it's becomes
    // 'it''s'. The double quotes around Mixed Case only delimit the name and appear in neither the
    // name nor the label.
    ASSERT_EQ(r->rename("a", "it's"), 0u);
    ASSERT_EQ(r->rename("b", "\"Mixed Case\""), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    // A quoted new name is delivered as the name itself, without its quotes.
    ASSERT_EQ(outputNames(*r), (Names{"it's", "Mixed Case"}));
    EXPECT_EQ(text(r->m().ColumnInfo(r->get(), 1)->label), "'it''s'");
    EXPECT_EQ(text(r->m().ColumnInfo(r->get(), 2)->label), "'Mixed Case'");
}

TEST_P(PeltoInputs, DroppingEveryColumnDiscardsTheInput)
{
    std::string t = tableName("none");
    db->create(t, "a INT");
    auto r = reader();
    ASSERT_EQ(r->addTable(t), 0u);
    // Dropping the last remaining column succeeds; the empty result is refused when the input is
    // finalized. Only that input is lost, so the same table can be added again with all its
    // columns.
    ASSERT_EQ(r->drop("a"), 0u);
    EXPECT_EQ(r->finalize(), PELTO_ST_NO_COLUMNS);
    EXPECT_EQ(r->columnCount(), 0);
    ASSERT_EQ(r->addTable(t), 0u) << "the reader goes on with the next input";
    ASSERT_EQ(r->finalize(), 0u);
    EXPECT_EQ(r->columnCount(), 1);
}

TEST_P(PeltoInputs, SqlTextIsTrimmedAndMustBeOneStatement)
{
    std::string t = tableName("sql");
    db->create(t, "a INT, b VARCHAR(4)");
    auto r = reader();
    EXPECT_EQ(r->addSQL("SELECT a FROM " + t + "; DROP TABLE " + t), PELTO_ST_BADARG);
    // Semicolons inside the literal and inside the quoted alias are part of the text and do not
    // end the statement. The trailing comment, semicolons and blanks are accepted because no
    // second statement follows them.
    EXPECT_EQ(r->addSQL("SELECT a AS one, 'x;y' AS \"t;wo\" FROM " + t + " -- c;\n ;  \t"), 0u);
    ASSERT_EQ(r->finalize(), 0u);
    EXPECT_EQ(outputNames(*r), (Names{"one", "t;wo"}));
    std::string state;
    EXPECT_EQ(db->conn().exec("SELECT a FROM " + t, &state), 0u) << "the table is still there";
}

TEST_P(PeltoInputs, ColumnsOfOneInputMustDifferInMoreThanCase)
{
    if (GetParam() == Backend::SQLite)
        GTEST_SKIP() << "SQLite renames the second of two same-named result columns itself";
    auto r = reader();
    // PostgreSQL itself sees two different names here, a and A. The reader compares names without
    // case, so it refuses the input as soon as it is described.
    EXPECT_EQ(r->addSQL("SELECT 1 AS a, 2 AS \"A\""), PELTO_ST_DUPLICATE);
}

TEST_P(PeltoInputs, AFailedDescriptionHandsOnTheStatementsRecords)
{
    auto r = reader();
    QVStatus st = r->addTable(tableName("missing"));
    EXPECT_FALSE(QVTS_PASSED(st));
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_GE(diag.calls, 1);
    EXPECT_NE(diag.handles.back(), nullptr);
    EXPECT_EQ(diag.kinds.back(), QVTS_HANDLE_STMT);
}

// Names that would end the quoted name or the statement if written bare.
TEST_P(PeltoInputs, HostileNamesCannotChangeTheQuery)
{
    std::string weird = tableName("we\"ird; DROP TABLE sentinel; --");
    std::string quoted = "\"";
    // Builds the quoted spelling by doubling each quote inside the name, so a"b becomes "a""b".
    for (char c : weird)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    std::string sentinel = tableName("sentinel");
    db->create(sentinel, "s INT");
    db->create(quoted, "\"co\"\"l\" INT, \"sp ace\" INT");
    // Two spellings of one table, and a text whose quoted part ends after x with more text behind
    // it. The first two must lead to the same columns; the last must be refused as a name.
    struct Case {
        std::string name;
        bool found;
    } cases[] = {
        {weird, true},                                  // unquoted: quoted by the reader
        {quoted, true},                                 // quoted as the back end writes it
        {"\"x\" ; DROP TABLE " + sentinel + "; --", false}, // a quote that closes early
    };
    for (const Case &c : cases) {
        auto r = reader();
        QVStatus st = r->addTable(c.name);
        EXPECT_EQ(QVTS_PASSED(st), c.found) << c.name;
        if (c.found) {
            ASSERT_EQ(r->finalize(), 0u);
            EXPECT_EQ(outputNames(*r), (Names{"co\"l", "sp ace"}));
        }
    }
    std::string state;
    EXPECT_EQ(db->conn().exec("SELECT s FROM " + sentinel, &state), 0u) << "nothing was dropped";
}

// An unquoted name is folded to lower case by PostgreSQL and matched without case by SQLite, so
// the upper-case spelling reaches the same table on both.
TEST_P(PeltoInputs, PlainNamesFindTablesAsTheBackEndFoldsThem)
{
    std::string t = tableName("fold");
    db->create(t, "a INT");
    std::string upper;
    // The cast is needed because toupper is undefined for negative char values.
    for (char c : t)
        upper += (char)toupper((unsigned char)c);
    auto r = reader();
    EXPECT_EQ(r->addTable(upper), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, PeltoInputs, testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace peltotest

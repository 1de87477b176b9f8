// Rows the reader delivers on either back end: SET, SET BY and MERGE BY as
// tables of input rows and expected output rows, the blocks and inner
// queues they travel in, and the ends of a read (no data, a failing fetch,
// an input out of BY order, cancel).
#include "pelto_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace peltotest {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The place of an input in Statement::inputs matters: prepared() adds the inputs in that order,
// and rows with equal BY keys are expected in it. The rows themselves may be listed in any key
// order unless the read is local.
struct Input {
    std::string columns;           // column definitions
    std::vector<std::string> rows; // VALUES tuples
    std::string inFlag;            // IN= name, or empty
};

struct Key {
    std::string name;
    bool descending = false;
};

// With the defaults this is a plain SET without BY. Each key also gets its two mark columns in
// prepared(), so a case that wants to compare them only has to name f_<k> or l_<k> in show.
struct Statement {
    uint32_t action = PELTO_ACTION_SET;
    std::vector<Key> keys;          // FIRST.<k> and LAST.<k> columns are f_<k>, l_<k>
    std::vector<Input> inputs;
    std::vector<std::string> show;  // output columns to compare, in this order
};

// Turns a Statement into real tables and a prepared reader, and cuts what readAll() delivers down
// to the columns a case compares. The tables belong to db, which drops them at the end of the
// test.
class PeltoFetch : public OnBackend {
  protected:
    // Creates the tables, then a prepared reader over them.
    std::unique_ptr<Reader> prepared(const Statement &s, std::vector<std::string> *tables = nullptr,
                                     uint32_t localOnly = 0)
    {
        // Collected in input order, so that names[i] is the table of s.inputs[i] when the inputs
        // are added further down, and so that a caller can ask for them through tables.
        std::vector<std::string> names;
        for (size_t i = 0; i < s.inputs.size(); i++) {
            std::string t = tableName(("f" + std::to_string(i)).c_str());
            db->create(t, s.inputs[i].columns);
            // One INSERT per tuple, so an input with no tuples leaves an empty table, which is
            // what the case without data relies on.
            for (const std::string &row : s.inputs[i].rows)
                db->conn().exec("INSERT INTO " + t + " VALUES " + row);
            names.push_back(t);
        }
        if (tables != nullptr)
            *tables = names;
        // This call zeroes and refills the parms member, so a localOnly set before it would be
        // lost. The reader it returns is replaced below by one built from the completed parameter
        // block.
        auto r = reader(s.action);
        parms.localOnly = localOnly;
        r = std::make_unique<Reader>(factory, parms);
        // The keys are declared in order of significance, the outer key first, and before any
        // input is added. Checks here are EXPECT because gtest's ASSERT macros return without a
        // value and cannot be used in a function that returns one.
        for (const Key &k : s.keys) {
            EXPECT_EQ(r->orderBy(k.name), 0u);
            if (k.descending) {
                // The call takes no key name, so it has to follow the OrderBy of the key it is
                // meant for, before the next key is declared.
                EXPECT_EQ(r->m().IsDescending(r->get()), 0u);
            }
            EXPECT_EQ(r->first("f_" + k.name), 0u);
            EXPECT_EQ(r->last("l_" + k.name), 0u);
        }
        for (size_t i = 0; i < s.inputs.size(); i++) {
            // AddTable opens an input and FinalizeTable closes it. The IN= flag names no table, so
            // it must be given between the two to land on the right input.
            EXPECT_EQ(r->addTable(names[i]), 0u);
            if (!s.inputs[i].inFlag.empty()) {
                EXPECT_EQ(r->inFlag(s.inputs[i].inFlag), 0u);
            }
            EXPECT_EQ(r->finalize(), 0u);
        }
        // Runs once, after the last input is finalized. The reader comes back prepared but with no
        // column bound and nothing fetched, which the FetchAll argument test makes use of.
        EXPECT_EQ(r->m().Prepare(r->get()), 0u);
        return r;
    }

    // The delivered rows, cut to the named columns.
    static Rows shown(Reader &r, const Delivery &d, const std::vector<std::string> &show)
    {
        std::vector<std::string> names = r.columnNames();
        // Holds the position in a delivered row for each shown column, in the order of show. With
        // output columns k, x, ina and show {"ina", "k"} it becomes {2, 0}.
        std::vector<size_t> at;
        for (const std::string &s : show)
            for (size_t i = 0; i < names.size(); i++)
                if (names[i] == s)
                    at.push_back(i);
        // A missing name makes the list too short and a name that occurs twice makes it too long,
        // so either one fails here with a clear message and not only as a puzzling row difference.
        EXPECT_EQ(at.size(), show.size()) << "a shown column is not an output column";
        Rows out;
        for (const auto &row : d.rows) {
            std::vector<std::string> v;
            for (size_t i : at)
                v.push_back(row[i]);
            out.push_back(v);
        }
        return out;
    }
};

// One statement with its expected outcome. A text of "." in want stands for null, which is also
// what a row shows for a column its input does not have. Zero is a real expectation for queues, so
// -1 is used to leave the count unchecked.
struct Case {
    const char *name;
    Statement stmt;
    Rows want;
    std::vector<int> blockRows; // empty: not checked
    int queues;                 // -1: not checked
};

// The checks every complete read of a case passes.
void expectComplete(const Delivery &d, const Rows &shownRows, const Rows &want)
{
    // QVTS_NO_DATA, not 0, is the status of a read that reached its end; 0 is what a cancelled
    // read returns. Closing the outer queue goes with that end only, while the inner queues are
    // closed and the blocks returned after failures too.
    EXPECT_EQ(d.status, QVTS_NO_DATA) << "a complete read";
    EXPECT_TRUE(d.outerClosed);
    EXPECT_TRUE(d.innerAllClosed);
    EXPECT_EQ(d.blocksLive, 0) << "every block given back";
    EXPECT_EQ(shownRows, want);
}

// The marks follow from the merged order. Keys 3, 1 and 2, 3 come out as 1, 2, 3, 3, so a3 opens
// group 3 (f_k 1, l_k 0) and b3 closes it (0, 1). A new outer key also opens a new inner group:
// row (2,1) has f_k2 set as well as f_k1. Nulls of different inputs fall into one group, and its
// marks span both rows.
TEST_P(PeltoFetch, DeliversTheRowsOfEachStatement)
{
    // Block counts assume the default of 4 rows per block. In the first case 5 rows of one input
    // fill blocks of 4 and 1, and the 3 rows of the next input start a new block: {4, 1, 3}. With
    // BY, each value of the first key starts a new block and a new queue: keys 1, 2, 3, 3 give {1,
    // 1, 2} in 3 queues, and ten rows of one key give {4, 4, 2} in a single queue. With two keys,
    // (1,1), (1,2), (2,1) give {2, 1}, as a change of k2 alone starts no block.
    const Case cases[] = {
        {"SET of two inputs: rows of two inputs never share a block, each block its own queue",
         {PELTO_ACTION_SET, {}, {{"a INTEGER, x VARCHAR(4)", {"(1,'p')", "(2,'q')", "(3,'r')", "(4,'s')", "(5,'t')"}, "ina"},
                                 {"a INTEGER, y INTEGER", {"(7,70)", "(8,80)", "(9,90)"}, "inb"}},
          {"a", "x", "y", "ina", "inb"}},
         {{"1", "p", ".", "1", "0"}, {"2", "q", ".", "1", "0"}, {"3", "r", ".", "1", "0"}, {"4", "s", ".", "1", "0"},
          {"5", "t", ".", "1", "0"}, {"7", ".", "70", "0", "1"}, {"8", ".", "80", "0", "1"}, {"9", ".", "90", "0", "1"}},
         {4, 1, 3},
         3},
        {"SET BY interleaves, FIRST./LAST. mark the groups, one queue per group",
         {PELTO_ACTION_SET, {{"k"}}, {{"k INTEGER, x VARCHAR(4)", {"(3,'a3')", "(1,'a1')"}, "ina"},
                                      {"k INTEGER, x VARCHAR(4)", {"(2,'b2')", "(3,'b3')"}, "inb"}},
          {"k", "x", "f_k", "l_k", "ina", "inb"}},
         {{"1", "a1", "1", "1", "1", "0"}, {"2", "b2", "1", "1", "0", "1"}, {"3", "a3", "1", "0", "1", "0"},
          {"3", "b3", "0", "1", "0", "1"}},
         {1, 1, 2},
         3},
        {"SET BY: a group larger than a block spans blocks of one queue",
         {PELTO_ACTION_SET, {{"k"}}, {{"k INTEGER, v INTEGER",
                                       {"(1,1)", "(1,2)", "(1,3)", "(1,4)", "(1,5)", "(1,6)", "(1,7)", "(1,8)", "(1,9)", "(1,10)"}, ""}},
          {"v", "f_k", "l_k"}},
         {{"1", "1", "0"}, {"2", "0", "0"}, {"3", "0", "0"}, {"4", "0", "0"}, {"5", "0", "0"}, {"6", "0", "0"},
          {"7", "0", "0"}, {"8", "0", "0"}, {"9", "0", "0"}, {"10", "0", "1"}},
         {4, 4, 2},
         1},
        {"SET BY two keys: a change of the inner key closes and opens only its groups",
         {PELTO_ACTION_SET, {{"k1"}, {"k2"}}, {{"k1 INTEGER, k2 INTEGER", {"(1,1)", "(1,2)", "(2,1)"}, ""}},
          {"k1", "k2", "f_k1", "l_k1", "f_k2", "l_k2"}},
         {{"1", "1", "1", "0", "1", "1"}, {"1", "2", "0", "1", "1", "1"}, {"2", "1", "1", "1", "1", "1"}},
         {2, 1},
         2},
        {"SET BY: equal keys take the rows of the input added first first",
         {PELTO_ACTION_SET, {{"k"}}, {{"k INTEGER, x VARCHAR(4)", {"(5,'a')", "(5,'b')"}, ""},
                                      {"k INTEGER, x VARCHAR(4)", {"(5,'c')", "(4,'d')"}, ""}},
          {"k", "x", "f_k", "l_k"}},
         {{"4", "d", "1", "1"}, {"5", "a", "1", "0"}, {"5", "b", "0", "0"}, {"5", "c", "0", "1"}},
         {},
         2},
        {"SET BY: null keys come first, each null one group",
         {PELTO_ACTION_SET, {{"k"}}, {{"k INTEGER, v INTEGER", {"(2,1)", "(NULL,2)", "(1,3)"}, ""},
                                      {"k INTEGER, v INTEGER", {"(NULL,4)"}, ""}},
          {"k", "v", "f_k", "l_k"}},
         {{".", "2", "1", "0"}, {".", "4", "0", "1"}, {"1", "3", "1", "1"}, {"2", "1", "1", "1"}},
         {},
         3},
        {"SET BY descending, text keys by code point",
         {PELTO_ACTION_SET, {{"s", true}}, {{"s VARCHAR(8)", {"('b')", "('B')", "('a ')", "('a')", "('\xC3\xA9')"}, ""}},
          {"s", "f_s", "l_s"}},
         {{"\xC3\xA9", "1", "1"}, {"b", "1", "1"}, {"a ", "1", "1"}, {"a", "1", "1"}, {"B", "1", "1"}},
         {},
         5},
        {"MERGE BY: one-to-one, one-to-many and keys of one input",
         {PELTO_ACTION_MERGE, {{"k"}}, {{"k INTEGER, x VARCHAR(4)", {"(1,'a1')", "(1,'a2')", "(3,'a3')"}, "ina"},
                                        {"k INTEGER, y VARCHAR(4)", {"(1,'b1')", "(2,'b2')", "(3,'b3')"}, "inb"}},
          {"k", "x", "y", "ina", "inb", "f_k", "l_k"}},
         {{"1", "a1", "b1", "1", "1", "1", "0"}, {"1", "a2", ".", "1", "0", "0", "1"},
          {"2", ".", "b2", "0", "1", "1", "1"}, {"3", "a3", "b3", "1", "1", "1", "1"}},
         {2, 1, 1},
         3},
        {"MERGE BY: a group larger than a block goes on in the next block of its queue",
         {PELTO_ACTION_MERGE, {{"k"}}, {{"k INTEGER, x INTEGER", {"(1,1)", "(1,2)", "(1,3)", "(1,4)", "(1,5)", "(2,6)"}, "ina"},
                                        {"k INTEGER, y INTEGER", {"(1,10)", "(1,20)"}, "inb"}},
          {"k", "x", "y", "ina", "inb", "f_k", "l_k"}},
         {{"1", "1", "10", "1", "1", "1", "0"}, {"1", "2", "20", "1", "1", "0", "0"}, {"1", "3", ".", "1", "0", "0", "0"},
          {"1", "4", ".", "1", "0", "0", "0"}, {"1", "5", ".", "1", "0", "0", "1"}, {"2", "6", ".", "1", "0", "1", "1"}},
         {4, 1, 1},
         2},
        {"MERGE BY: a column both inputs hold takes the later input's value",
         {PELTO_ACTION_MERGE, {{"k"}}, {{"k INTEGER, v INTEGER", {"(1,10)", "(2,20)"}, ""},
                                        {"k INTEGER, v INTEGER", {"(1,11)"}, ""}},
          {"k", "v"}},
         {{"1", "11"}, {"2", "20"}},
         {},
         2},
        {"MERGE without BY keys pairs the rows by position",
         {PELTO_ACTION_MERGE, {}, {{"a INTEGER", {"(1)", "(2)", "(3)"}, "ina"}, {"b INTEGER", {"(10)", "(20)"}, "inb"}},
          {"a", "b", "ina", "inb"}},
         {{"1", "10", "1", "1"}, {"2", "20", "1", "1"}, {"3", ".", "1", "0"}},
         {3},
         1},
        {"an empty input takes no part; all empty gives no rows",
         {PELTO_ACTION_SET, {{"k"}}, {{"k INTEGER", {}, ""}, {"k INTEGER", {}, ""}}, {"k"}},
         {},
         {},
         0},
    };
    // The reader is local to the pass, so it is gone before the next case creates its tables;
    // create() drops a table of the same name first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = prepared(c.stmt);
        Delivery d = readAll(*r);
        expectComplete(d, shown(*r, d, c.stmt.show), c.want);
        if (!c.blockRows.empty()) {
            EXPECT_EQ(d.blockRows, c.blockRows);
        }
        if (c.queues >= 0) {
            EXPECT_EQ(d.queues, c.queues);
        }
        // The recorder lives as long as the test and is not reset between cases, so a diagnostic
        // raised in one case fails the later ones as well. Look at the first failing trace.
        EXPECT_EQ(diag.calls, 0);
    }
}

// With one reading thread the BY groups share blocks and one inner queue:
// the rows and their FIRST. and LAST. marks are those of the default read.
TEST_P(PeltoFetch, OneReadingThreadPacksTheGroupsIntoFullBlocks)
{
    // Five unique keys would be five blocks in five queues by default; here they pack into {4, 1}
    // in one queue. In the second case the rows of key 2 are v 2 to 5, so the group crosses the
    // end of the first block: v 5 opens the second block with f_k 0 and still carries l_k 1. A
    // block start must therefore not be taken for a group start.
    const Case cases[] = {
        {"SET BY with unique keys",
         {PELTO_ACTION_SET, {{"k"}}, {{"k INTEGER", {"(1)", "(3)", "(5)"}, "ina"}, {"k INTEGER", {"(2)", "(4)"}, "inb"}},
          {"k", "f_k", "l_k", "ina", "inb"}},
         {{"1", "1", "1", "1", "0"}, {"2", "1", "1", "0", "1"}, {"3", "1", "1", "1", "0"}, {"4", "1", "1", "0", "1"},
          {"5", "1", "1", "1", "0"}},
         {4, 1},
         1},
        {"SET BY: a group goes on across the block end",
         {PELTO_ACTION_SET, {{"k"}}, {{"k INTEGER, v INTEGER", {"(1,1)", "(2,2)", "(2,3)", "(2,4)", "(2,5)", "(3,6)"}, ""}},
          {"v", "f_k", "l_k"}},
         {{"1", "1", "1"}, {"2", "1", "0"}, {"3", "0", "0"}, {"4", "0", "0"}, {"5", "0", "1"}, {"6", "1", "1"}},
         {4, 2},
         1},
        {"MERGE BY: matches and keys of one input",
         {PELTO_ACTION_MERGE, {{"k"}}, {{"k INTEGER, x VARCHAR(4)", {"(1,'a1')", "(1,'a2')", "(3,'a3')"}, "ina"},
                                        {"k INTEGER, y VARCHAR(4)", {"(1,'b1')", "(2,'b2')", "(3,'b3')"}, "inb"}},
          {"k", "x", "y", "ina", "inb", "f_k", "l_k"}},
         {{"1", "a1", "b1", "1", "1", "1", "0"}, {"1", "a2", ".", "1", "0", "0", "1"},
          {"2", ".", "b2", "0", "1", "1", "1"}, {"3", "a3", "b3", "1", "1", "1", "1"}},
         {4},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto r = prepared(c.stmt);
        // Given after Prepare and before readAll() starts FetchAll, so it governs this read alone;
        // the next case gets a new reader with the default.
        ASSERT_EQ(r->m().SetStmtAttr(r->get(), PELTO_ATTR_READING_THREADS, 1, QVTS_IS_UINTEGER), 0u);
        Delivery d = readAll(*r);
        expectComplete(d, shown(*r, d, c.stmt.show), c.want);
        EXPECT_EQ(d.blockRows, c.blockRows);
        EXPECT_EQ(d.queues, c.queues);
        EXPECT_EQ(diag.calls, 0);
    }
}

// A refused FetchAll must leave its arguments alone: it takes no block from the generator, and the
// queue remains the test's to destroy.
TEST_P(PeltoFetch, FetchAllRefusesAMissingQueueGeneratorOrCancelWord)
{
    Statement s{PELTO_ACTION_SET, {}, {{"a INTEGER", {"(1)"}, ""}}, {"a"}};
    auto r = prepared(s);
    CountedGenerator gen(16, 4);
    QVEQUQueue *q = kernelQueue(1);
    ASSERT_NE(gen.get(), nullptr);
    ASSERT_NE(q, nullptr);
    // The word stays 0 throughout, so none of these results comes from a cancel. It is volatile
    // because during a read another thread may write it while FetchAll looks at it.
    volatile int64_t cancel = 0;
    const PELTO_METHODS &m = r->m();
    EXPECT_EQ(m.FetchAll(r->get(), nullptr, gen.get(), &cancel), PELTO_ST_BADARG);
    EXPECT_EQ(m.FetchAll(r->get(), q, nullptr, &cancel), PELTO_ST_BADARG);
    EXPECT_EQ(m.FetchAll(r->get(), q, gen.get(), nullptr), PELTO_ST_BADARG);
    // All three arguments are present here. Prepare alone is not enough: the output columns have
    // to be bound first, which readAll() does for the other tests.
    EXPECT_EQ(m.FetchAll(r->get(), q, gen.get(), &cancel), PELTO_ST_BADARG) << "no row bound yet";
    EXPECT_EQ(gen.made(), 0);
    q->ops->Destroy(q);
}

TEST_P(PeltoFetch, AnInputOutOfByOrderEndsTheReadWithItsRow)
{
    // Read locally, the input is taken in the order the data source returns
    // it: the second row goes backwards.
    Statement s{PELTO_ACTION_SET, {{"k"}}, {{"k INTEGER", {"(1)", "(3)", "(2)"}, ""}}, {"k"}};
    std::vector<std::string> tables;
    // The 1 is localOnly. Without it the data source could be asked to sort, and the rows 1, 3, 2
    // would arrive in order.
    auto r = prepared(s, &tables, 1);
    Delivery d = readAll(*r);
    EXPECT_EQ(d.status, PELTO_ST_NOT_IN_BY_ORDER);
    // The open outer queue and the status together tell a consumer that the rows are incomplete,
    // while the closed inner queues let it finish the groups it has already begun.
    EXPECT_FALSE(d.outerClosed) << "not the normal end";
    EXPECT_TRUE(d.innerAllClosed);
    EXPECT_EQ(d.blocksLive, 0);
    // An ASSERT, because kinds[0] is read next and does not exist when the callback was never
    // called.
    ASSERT_EQ(diag.calls, 1);
    EXPECT_EQ(diag.kinds[0], PELTO_DIAG_READER);
}

// Reads the same 5000 rows as SET and as SET BY and stops each after two blocks. A plain SET would
// need 1250 blocks of 4 rows; with BY each unique key is a group of its own, so there are even
// more blocks left to skip.
TEST_P(PeltoFetch, CancelStopsTheReadWithinABlock)
{
    std::string t = tableName("big");
    db->create(t, "k INT, v INT");
    db->conn().exec("INSERT INTO " + t +
                    " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT i, i FROM n");
    for (bool by : {false, true}) {
        SCOPED_TRACE(by ? "SET BY" : "SET");
        auto r = reader();
        if (by) {
            ASSERT_EQ(r->orderBy("k"), 0u);
            ASSERT_EQ(r->first("f_k"), 0u);
        }
        ASSERT_EQ(r->addTable(t), 0u);
        ASSERT_EQ(r->finalize(), 0u);
        ASSERT_EQ(r->m().Prepare(r->get()), 0u);
        // The steady clock cannot jump when the system time is set. The limit is generous, since
        // it is there to notice a read that hangs or runs on, not to measure speed.
        auto start = std::chrono::steady_clock::now();
        ReadOptions o;
        o.rowsPerBlock = 4;
        o.cancelAfterBlocks = 2;
        Delivery d = readAll(*r, o);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        // Three ends can be told apart: 0 for a cancel, QVTS_NO_DATA for a complete read, and
        // other values for a failure. The outer queue stays open after a cancel, as it does after
        // a failure.
        EXPECT_EQ(d.status, 0u) << "a cancelled read ends quietly";
        EXPECT_FALSE(d.outerClosed);
        EXPECT_TRUE(d.innerAllClosed);
        EXPECT_EQ(d.blocksLive, 0);
        // Some slack is needed, because blocks can be filled or on their way at the moment the
        // word is set.
        EXPECT_LE(d.blocksAfterCancel, 3) << "the reader looks at the cancel word once per block";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PeltoFetch, testing::ValuesIn(backends()), backendName);

// A fetch that fails part-way through (SQLite raises an integer overflow
// on the row it computes) ends every kind of read with the failure.  The
// inputs are read locally: a sort in the data source would fail at once.
TEST(PeltoFetchFailure, AFailingFetchIsNeverTheNormalEnd)
{
    // Declared ahead of the readers so that these are destroyed first, then the factory, and last
    // the connection with its table.
    Database db(Backend::SQLite);
    Factory f;
    std::string t = tstest::uniqueTable("ff");
    db.create(t, "k INT");
    for (int i = 1; i <= 9; i++)
        db.conn().exec("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ")");
    // The lowest 64-bit integer has no positive counterpart, so abs() of it overflows. It is
    // written as a subtraction because its digits without the sign do not fit a 64-bit integer.
    // CASE reaches that branch for k = 7 only, so rows 1 to 6 can be fetched before the failure.
    std::string sql = "SELECT k, CASE WHEN k = 7 THEN abs(-9223372036854775807 - 1) ELSE k END AS v FROM " + t;
    for (uint32_t action : {PELTO_ACTION_SET, PELTO_ACTION_MERGE}) {
        for (bool by : {false, true}) {
            // Leaves three reads: SET, SET BY and MERGE BY.
            if (action == PELTO_ACTION_MERGE && !by)
                continue;
            SCOPED_TRACE(std::string(action == PELTO_ACTION_SET ? "SET" : "MERGE") + (by ? " BY" : ""));
            // New for each read, so the count checked below belongs to this read alone.
            DiagRecorder rec;
            PELTO_PARMS p = parmsFor(db.dbc(), &rec, action);
            p.localOnly = 1;
            Reader r(f, p);
            if (by) {
                ASSERT_EQ(r.orderBy("k"), 0u);
            }
            ASSERT_EQ(r.addSQL(sql), 0u);
            ASSERT_EQ(r.finalize(), 0u);
            ASSERT_EQ(r.m().Prepare(r.get()), 0u);
            ReadOptions o;
            // With two rows per block a plain SET can fill three blocks with rows 1 to 6 before
            // row 7 fails, so the failure meets a read that is already delivering.
            o.rowsPerBlock = 2;
            Delivery d = readAll(r, o);
            // Both quiet results are excluded: 0 would look like a cancel and QVTS_NO_DATA like a
            // complete read. The exact code is left open because it comes from the failing
            // statement.
            EXPECT_NE(d.status, 0u);
            EXPECT_NE(d.status, QVTS_NO_DATA);
            EXPECT_FALSE(d.outerClosed);
            EXPECT_TRUE(d.innerAllClosed);
            EXPECT_EQ(d.blocksLive, 0);
            EXPECT_GE(rec.calls, 1) << "the statement's diagnostics reach vexa";
            EXPECT_LT(d.rows.size(), 9u);
        }
    }
}

} // namespace
} // namespace peltotest

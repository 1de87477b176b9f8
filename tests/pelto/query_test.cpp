// The queries Prepare sends: each input's select list (casts, constants of
// the columns it lacks, flag columns), its WHERE and ORDER BY; the unified
// SET query that keeps every input's WHERE; the unified MERGE text kept as
// the VORN text; and the agreement of each back end's ORDER BY with the
// order the reader merges by, on random data.
#include "pelto_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "vexa_test_env.h"

namespace peltotest {
namespace {

std::vector<std::string> dataQueries(std::vector<std::string> lines)
{
    std::vector<std::string> out;
    const std::string tag = "query for data: ";
    for (const std::string &l : lines)
        if (l.rfind(tag, 0) == 0)
            out.push_back(l.substr(tag.size()));
    return out;
}

TEST(PeltoQuery, EachInputSelectsTheOutputRowInOrder)
{
    Database db(Backend::SQLite);
    Factory f;
    std::string a = tstest::uniqueTable("qa"), b = tstest::uniqueTable("qb");
    db.create(a, "k INT, x VARCHAR(4), \"q\"\"t\" INT");
    db.create(b, "k INT, y DOUBLE PRECISION, x VARCHAR(6)");
    struct Case {
        const char *name;
        uint32_t localOnly;
        const char *where;
        std::vector<std::string> want;
    };
    const std::string qa = "SELECT CAST (NULL AS  INTEGER ), CAST (1 AS  INTEGER ) AS \"ina\", \"" + a + "\".\"k\", CAST (CAST(\"" +
         a + "\".\"x\" AS  CHAR (6)) AS  VARCHAR (6)) AS \"x\", \"" + a +
         "\".\"q\"\"t\", CAST (0 AS  INTEGER ) AS \"inb\", CAST (NULL AS  DOUBLE ) AS \"y\", CAST (1 AS  INTEGER ) "
         "AS \"num\" FROM \"" + a + "\"";
    const std::string qb = "SELECT CAST (NULL AS  INTEGER ), CAST (0 AS  INTEGER ) AS \"ina\", \"" + b + "\".\"k\", \"" + b +
         "\".\"x\", CAST (NULL AS  INTEGER ) AS \"q\"\"t\", CAST (1 AS  INTEGER ) AS \"inb\", \"" + b +
         "\".\"y\", CAST (2 AS  INTEGER ) AS \"num\" FROM \"" + b + "\"";
    const std::string sorted = " WHERE (k > 0) ORDER BY \"k\" DESC NULLS LAST";
    const Case cases[] = {
        {"sorted by the keys, nulls where the encoding puts them", 0, "k > 0", {qa + sorted, qb + sorted}},
        {"read locally: the WHERE stays, no ORDER BY; a blank WHERE is none", 1, "   ", {qa, qb}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DiagRecorder rec;
        PELTO_PARMS p = parmsFor(db.dbc(), &rec);
        p.localOnly = c.localOnly;
        Reader r(f, p);
        ASSERT_EQ(r.orderBy("k"), 0u);
        ASSERT_EQ(r.m().IsDescending(r.get()), 0u);
        ASSERT_EQ(r.first("f_k"), 0u);
        ASSERT_EQ(r.addTable(a), 0u);
        ASSERT_EQ(r.inFlag("ina"), 0u);
        ASSERT_EQ(r.finalize(), 0u);
        ASSERT_EQ(r.addTable(b), 0u);
        ASSERT_EQ(r.inFlag("inb"), 0u);
        ASSERT_EQ(r.finalize(), 0u);
        QVText num = qv("num");
        ASSERT_EQ(r.m().AddIndsNum(r.get(), num.data(), (int32_t)num.size(), QVTS_INTEGER, 4), 0u);
        ASSERT_EQ(r.where(c.where), 0u);
        LogLevels levels("App.Nubrel.pelto.sql.any=3");
        yaldtest::LogCapture log;
        ASSERT_EQ(r.m().Prepare(r.get()), 0u);
        EXPECT_EQ(dataQueries(log.takeTexts()), c.want);
    }
}

class PeltoUnified : public OnBackend {
  protected:
    // Two tables (k, and the column named in each) of two rows each, and a
    // reader asked for the unified query of a SET of them.
    std::unique_ptr<Reader> setOfTwo(const char *colA, std::vector<std::string> rowsA, const char *colB,
                                     std::vector<std::string> rowsB, bool byK)
    {
        std::string a = tableName("ua"), b = tableName("ub");
        db->create(a, std::string("k INT, ") + colA + " INT");
        db->create(b, std::string("k INT, ") + colB + " INT");
        for (const std::string &v : rowsA)
            db->conn().exec("INSERT INTO " + a + " VALUES (" + v + ")");
        for (const std::string &v : rowsB)
            db->conn().exec("INSERT INTO " + b + " VALUES (" + v + ")");
        auto r = reader();
        EXPECT_EQ(r->m().SetStmtAttr(r->get(), QVTS_ATTR_VORN_REQUESTED, 1, QVTS_IS_UINTEGER), 0u);
        if (byK) {
            EXPECT_EQ(r->orderBy("k"), 0u);
        }
        for (const std::string &t : {a, b}) {
            EXPECT_EQ(r->addTable(t), 0u);
            EXPECT_EQ(r->finalize(), 0u);
        }
        return r;
    }
};

// The unified SET query runs the whole statement in the data source: one
// statement, and the rows of every input that meet the condition.
TEST_P(PeltoUnified, TheUnifiedSetKeepsTheWhereOfEveryInput)
{
    auto r = setOfTwo("x", {"1, 10", "5, 50"}, "y", {"2, 20", "6, 60"}, false);
    ASSERT_EQ(r->where("k < 4"), 0u);
    ASSERT_EQ(r->m().Prepare(r->get()), 0u);
    ReadOptions o;
    o.rowsPerBlock = 10;
    Delivery d = readAll(*r, o);
    EXPECT_EQ(d.status, QVTS_NO_DATA);
    std::vector<std::vector<std::string>> want = {{"1", "10", "."}, {"2", ".", "20"}};
    std::sort(d.rows.begin(), d.rows.end());
    EXPECT_EQ(d.rows, want);
    EXPECT_EQ(d.queues, 1) << "one statement delivers the statement's rows";
}

// A SET whose caller gives the unified query up reads every input by
// itself again, in BY order; on PostgreSQL the unified query was the
// statement's answer as the query the data source runs, and is gone after.
TEST_P(PeltoUnified, AWithdrawnUnifiedSetReadsEveryInputAgain)
{
    auto r = setOfTwo("x", {"1, 10", "3, 30"}, "x", {"2, 20", "3, 31"}, true);
    ASSERT_EQ(r->m().Prepare(r->get()), 0u);
    uint32_t n = 9;
    int32_t len = 0;
    ASSERT_EQ(r->m().GetStmtAttr(r->get(), QVTS_ATTR_VORN_LEN, &n, (int32_t)sizeof n, &len), 0u);
    EXPECT_EQ(n > 0, GetParam() == Backend::Pg);
    {
        LogLevels levels("App.Nubrel.pelto.sql.any=3");
        yaldtest::LogCapture log;
        ASSERT_EQ(r->m().SetStmtAttr(r->get(), QVTS_ATTR_VORN_REQUESTED, 0, QVTS_IS_UINTEGER), 0u);
        std::vector<std::string> queries = dataQueries(log.takeTexts());
        ASSERT_EQ(queries.size(), 2u) << "each input is prepared with its own query";
        for (const std::string &q : queries)
            EXPECT_NE(q.find(" ORDER BY \"k\""), std::string::npos) << q;
    }
    ASSERT_EQ(r->m().GetStmtAttr(r->get(), QVTS_ATTR_VORN_LEN, &n, (int32_t)sizeof n, &len), 0u);
    EXPECT_EQ(n, 0u);
    Delivery d = readAll(*r);
    EXPECT_EQ(d.status, QVTS_NO_DATA);
    std::vector<std::vector<std::string>> want = {{"1", "10"}, {"2", "20"}, {"3", "30"}, {"3", "31"}};
    EXPECT_EQ(d.rows, want);
}

// MERGE keeps the unified text as its VORN text and still reads input by
// input.
TEST_P(PeltoUnified, TheUnifiedMergeIsKeptAsTheVornText)
{
    std::string a = tableName("ma"), b = tableName("mb");
    db->create(a, "k INT, x INT");
    db->create(b, "k INT, y INT");
    db->conn().exec("INSERT INTO " + a + " VALUES (1, 10)");
    db->conn().exec("INSERT INTO " + b + " VALUES (1, 11)");
    db->conn().exec("INSERT INTO " + b + " VALUES (2, 22)");
    auto r = reader(PELTO_ACTION_MERGE);
    ASSERT_EQ(r->m().SetStmtAttr(r->get(), QVTS_ATTR_VORN_REQUESTED, 1, QVTS_IS_UINTEGER), 0u);
    ASSERT_EQ(r->orderBy("k"), 0u);
    for (const std::string &t : {a, b}) {
        ASSERT_EQ(r->addTable(t), 0u);
        ASSERT_EQ(r->finalize(), 0u);
    }
    ASSERT_EQ(r->m().Prepare(r->get()), 0u);
    QVChar buf[4096] = {0};
    int32_t len = 0;
    ASSERT_EQ(r->m().GetStmtAttr(r->get(), QVTS_ATTR_VORN_TEXT, buf, (int32_t)sizeof buf, &len), 0u);
    std::string vorn = yaldtest::utf8(buf);
    EXPECT_EQ(vorn, "SELECT cast (coalesce(ORV_T1.\"k\", ORV_T2.\"k\") as  INTEGER ) as \"k\", cast (CASE WHEN "
                    "ORV_T1.ORV_IS_T1 = 1 THEN ORV_T1.\"x\" END as  INTEGER ) as \"x\", cast (CASE WHEN "
                    "ORV_T2.ORV_IS_T2 = 1 THEN ORV_T2.\"y\" END as  INTEGER ) as \"y\", coalesce(ORV_T1.\"orv_rowno\", "
                    "ORV_T2.\"orv_rowno\") as \"orv_rowno\" FROM (SELECT \"k\", \"x\", 1 AS ORV_IS_T1, ROW_NUMBER() "
                    "OVER ( PARTITION BY " + a + ".\"k\" ORDER BY " + a + ".\"k\") AS \"orv_rowno\" FROM " + a +
                    ") AS ORV_T1 FULL JOIN (SELECT \"k\", \"y\", 1 AS ORV_IS_T2, ROW_NUMBER() OVER ( PARTITION BY " +
                    b + ".\"k\" ORDER BY " + b + ".\"k\") AS \"orv_rowno\" FROM " + b +
                    ") AS ORV_T2 ON ( (ORV_T1.\"k\" = ORV_T2.\"k\") AND (ORV_T1.\"orv_rowno\" = ORV_T2.\"orv_rowno\") )");
    Delivery d = readAll(*r);
    EXPECT_EQ(d.status, QVTS_NO_DATA);
    std::vector<std::vector<std::string>> want = {{"1", "10", "11"}, {"2", ".", "22"}};
    EXPECT_EQ(d.rows, want);
}

// Random keys with nulls, mixed case, trailing blanks and non-ASCII text,
// and signed numbers: the back end returns each input in the order the
// reader merges by (no input is reported out of order), and the delivered
// keys never go backwards in that order.
TEST_P(PeltoUnified, EachBackEndSortsAsTheMergeCompares)
{
    const char *pieces[] = {"a", "A", "b", "B", " ", "z", "\xC3\xA9", "\xC3\x89", "\xE2\x82\xAC", "0", "~", "\xF0\x9F\x98\x80"};
    std::mt19937 rng(20261226);
    std::string t1 = tableName("p1"), t2 = tableName("p2");
    // The text column compares without regard to case in the data source
    // (where the back end has such a collation): the reader's ORDER BY must
    // still return the rows in byte order.
    std::string text = GetParam() == Backend::Pg ? "VARCHAR(16) COLLATE \"und-x-icu\"" : "VARCHAR(16) COLLATE NOCASE";
    std::string probe = tableName("pp"), state;
    if (!QVTS_PASSED(db->conn().exec("CREATE TABLE " + probe + " (s " + text + ")", &state)))
        text = "VARCHAR(16)";
    else
        db->conn().exec("DROP TABLE " + probe);
    for (const std::string &t : {t1, t2}) {
        db->create(t, "s " + text + ", n INT, d DOUBLE PRECISION");
        for (int i = 0; i < 120; i++) {
            std::string s;
            int len = (int)(rng() % 4);
            for (int j = 0; j < len; j++)
                s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            std::string sv = rng() % 9 == 0 ? "NULL" : "'" + s + "'";
            std::string nv = rng() % 9 == 0 ? "NULL" : std::to_string((int)(rng() % 21) - 10);
            std::string dv = rng() % 9 == 0 ? "NULL" : std::to_string(((int)(rng() % 41) - 20) / 4.0);
            db->conn().exec("INSERT INTO " + t + " VALUES (" + sv + ", " + nv + ", " + dv + ")");
        }
    }
    struct Order {
        const char *key;
        bool descending;
    } orders[] = {{"s", false}, {"s", true}, {"n", false}, {"d", true}};
    for (const Order &o : orders) {
        SCOPED_TRACE(std::string(o.key) + (o.descending ? " descending" : ""));
        auto r = reader();
        ASSERT_EQ(r->orderBy(o.key), 0u);
        if (o.descending) {
            ASSERT_EQ(r->m().IsDescending(r->get()), 0u);
        }
        ASSERT_EQ(r->first("f_key"), 0u);
        for (const std::string &t : {t1, t2}) {
            ASSERT_EQ(r->addTable(t), 0u);
            ASSERT_EQ(r->finalize(), 0u);
        }
        ASSERT_EQ(r->m().Prepare(r->get()), 0u);
        ReadOptions ro;
        ro.rowsPerBlock = 16;
        Delivery d = readAll(*r, ro);
        ASSERT_EQ(d.status, QVTS_NO_DATA) << "an input came back out of order";
        ASSERT_EQ(d.rows.size(), 240u);
        std::vector<std::string> names = r->columnNames();
        size_t k = std::find(names.begin(), names.end(), o.key) - names.begin();
        size_t f = std::find(names.begin(), names.end(), "f_key") - names.begin();
        // The reference order: nulls lowest; text by bytes; numbers by value.
        auto less = [&](const std::string &x, const std::string &y) {
            if (x == "." || y == ".")
                return x == "." && y != ".";
            if (o.key[0] == 's')
                return x < y;
            return std::stod(x) < std::stod(y);
        };
        size_t groups = 0;
        for (size_t i = 0; i < d.rows.size(); i++) {
            const std::string &cur = d.rows[i][k];
            if (i > 0) {
                const std::string &prev = d.rows[i - 1][k];
                bool backwards = o.descending ? (prev == "." && cur != ".") || (prev != "." && cur != "." && less(prev, cur))
                                              : less(cur, prev);
                EXPECT_FALSE(backwards) << "row " << i << ": " << prev << " then " << cur;
            }
            bool starts = i == 0 || d.rows[i - 1][k] != cur;
            EXPECT_EQ(d.rows[i][f], starts ? "1" : "0") << "row " << i;
            groups += starts;
        }
        EXPECT_EQ((size_t)d.queues, groups);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PeltoUnified, testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace peltotest

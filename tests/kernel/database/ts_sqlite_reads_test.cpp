// SQLite reads of every shape of query: a query that scans its rows in the
// order it gives them stores them into the rowset itself, any other steps
// a row at a time; either way the rows, their order, their values and what
// a rowset reports are the query's own.
#include "ts_backends.h"

#include <string>
#include <vector>

namespace tstest {

namespace {

/* The rows of the read tests, in the order they go into the table. */
const int kIds[] = {5, 3, 9, 1, 7, 2, 8, 4, 6};

void insertRow(Connection &c, const std::string &table, int id) {
    const std::string x = id % 3 == 0 ? "NULL" : std::to_string(id * 0.25);
    c.exec("INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", " + x + ", 'Grüße " + std::to_string(id) +
           "', " + std::to_string(-(int64_t{id} << 33)) + ")");
}

void expectRows(const std::vector<Row> &rows, const std::vector<int> &ids) {
    ASSERT_EQ(rows.size(), ids.size());
    for (size_t k = 0; k < ids.size(); k++) {
        SCOPED_TRACE("row " + std::to_string(k + 1));
        const Row &r = rows[k];
        const int id = ids[k];
        EXPECT_EQ(r.id, id);
        if (id % 3 == 0) {
            EXPECT_EQ(r.xInd, QVTS_NULL_DATA);
        } else {
            EXPECT_EQ(r.x, id * 0.25);
        }
        EXPECT_EQ(rowName(r), "Grüße " + std::to_string(id));
        EXPECT_EQ(r.big, -(int64_t{id} << 33));
    }
}

/* What one fetch gave: its status, its rows' ids and statuses, and the
 * texts of its diagnostics. */
struct FetchOutcome {
    QVStatus st;
    std::vector<int> ids;
    std::vector<uint32_t> status;
    std::vector<std::string> texts;
    bool operator==(const FetchOutcome &) const = default;
};

std::vector<FetchOutcome> fetchOutcomes(const QVTSService *ts, QVTSHandle *s, uint32_t rowset) {
    std::vector<Row> block(rowset);
    std::vector<uint32_t> status(rowset);
    uint32_t fetched = 0;
    uint64_t base = 0;
    EXPECT_TRUE(bindRowBlock(ts, s, block, &base, &fetched));
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
    std::vector<FetchOutcome> out;
    for (;;) {
        FetchOutcome o{ts->Fetch(s), {}, {}, {}};
        if (o.st == QVTS_NO_DATA) break;
        for (uint32_t k = 0; k < fetched; k++) {
            o.ids.push_back(block[k].id);
            o.status.push_back(status[k]);
        }
        for (int32_t rec = 1;; rec++) {
            QVChar st[6] = {};
            int32_t native = 0, len = 0;
            QVChar text[600];
            if (ts->GetDiagRec(s, rec, st, &native, text, 600, &len) != 0) break;
            o.texts.push_back(utf8(st, 5) + " " + utf8(text, static_cast<size_t>(len < 599 ? len : 599)));
        }
        out.push_back(o);
        if (out.size() > 20) break; // a read that never ends
    }
    return out;
}

} // namespace

TEST_P(TableServices, SqliteQueriesGiveTheirRowsInTheirOwnOrderWhateverTheirShape) {
    if (pg()) GTEST_SKIP() << "SQLite only";
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    for (int id : kIds) insertRow(conn(), table, id);
    conn().exec("CREATE INDEX " + table + "_big ON " + table + " (big)");
    // A table of the name the read gives the query it runs in its place.
    const std::string shadow = "qvts_fetched";
    conn().exec("CREATE TABLE " + shadow + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    insertRow(conn(), shadow, 2);
    insertRow(conn(), shadow, 1);
    const std::string cols = "SELECT id, x, name, big FROM ";
    struct Case {
        const char *what;
        std::string sql;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"a scan", cols + table, {5, 3, 9, 1, 7, 2, 8, 4, 6}},
        {"a scan ending in a semicolon", cols + table + " ;\n", {5, 3, 9, 1, 7, 2, 8, 4, 6}},
        {"a scan ending in a comment", cols + table + " -- every row", {5, 3, 9, 1, 7, 2, 8, 4, 6}},
        {"a condition", cols + table + " WHERE id > 4", {5, 9, 7, 8, 6}},
        {"a sort", cols + table + " ORDER BY id", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"an index's order", cols + table + " ORDER BY big", {9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"two scans", cols + table + " WHERE id < 3 UNION ALL " + cols + table + " WHERE id > 7", {1, 2, 9, 8}},
        {"distinct rows", "SELECT DISTINCT id, x, name, big FROM " + table, {5, 3, 9, 1, 7, 2, 8, 4, 6}},
        {"groups", "SELECT id, max(x), name, big FROM " + table + " GROUP BY id", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a limit", cols + table + " LIMIT 4 OFFSET 2", {9, 1, 7, 2}},
        {"a common table", "WITH w AS (SELECT * FROM " + table + ") SELECT id, x, name, big FROM w WHERE id <> 5",
         {3, 9, 1, 7, 2, 8, 4, 6}},
        {"a function", "SELECT abs(id), x, name, big FROM " + table, {5, 3, 9, 1, 7, 2, 8, 4, 6}},
        {"the read's own name", cols + shadow, {2, 1}},
    };
    for (const Case &c : cases)
        for (uint32_t rowset : {1u, 2u, 4u, 100u}) {
            SCOPED_TRACE(std::string(c.what) + ", rowsets of " + std::to_string(rowset));
            QVTSHandle *s = prepared(c.sql);
            ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
            expectRows(fetchAll(ts, s, rowset), c.ids);
            // Executed again, the query starts over.
            ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
            expectRows(fetchAll(ts, s, rowset), c.ids);
            ts->FreeHandle(s);
        }
    conn().exec("DROP TABLE " + shadow);
    // A query read in its index's order and run again once the index is
    // gone sorts its rows instead: they still come in its order.
    QVTSHandle *s = prepared(cols + table + " ORDER BY big");
    ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
    expectRows(fetchAll(ts, s, 4), {9, 8, 7, 6, 5, 4, 3, 2, 1});
    conn().exec("DROP INDEX " + table + "_big");
    ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
    expectRows(fetchAll(ts, s, 4), {9, 8, 7, 6, 5, 4, 3, 2, 1});
    ts->FreeHandle(s);
}

TEST_P(TableServices, SqliteRowsetsReportTheirRowsErrorsAndEndsAsTheQueryGoes) {
    // The same rows read by a scan (which stores them itself) and by a
    // sort (a step a row): each rowset gives the same rows, the same row
    // statuses and the same diagnostics, row numbers counted through the
    // whole result.
    if (pg()) GTEST_SKIP() << "SQLite only";
    conn().exec("CREATE TABLE " + table + " (id INT, x VARCHAR(10), name VARCHAR(80), big VARCHAR(20))");
    const char *rows[] = {"1, '2.5', 'a', '7'", "2, 'abc', 'b', '8'", "3, '4', 'c', '9x'",
                          "4, '5', 'ddddddddddddddddddddddddddddddddddddddddddddddd', '10'", "5, NULL, NULL, NULL",
                          "6, '6', 'f', '12'", "7, '7', 'g', 'z'"};
    for (const char *r : rows) conn().exec("INSERT INTO " + table + " VALUES (" + r + ")");
    const std::string scan = "SELECT id, x, name, big FROM " + table;
    for (uint32_t rowset : {1u, 3u, 4u, 10u}) {
        SCOPED_TRACE("rowsets of " + std::to_string(rowset));
        QVTSHandle *a = prepared(scan);
        QVTSHandle *b = prepared(scan + " ORDER BY id");
        ASSERT_EQ(ts->Execute(a), 0u) << firstText(a);
        ASSERT_EQ(ts->Execute(b), 0u) << firstText(b);
        const auto byScan = fetchOutcomes(ts, a, rowset), bySort = fetchOutcomes(ts, b, rowset);
        EXPECT_EQ(byScan, bySort);
        std::vector<int> ids;
        bool truncated = false, wrong = false;
        for (const FetchOutcome &o : byScan) {
            ids.insert(ids.end(), o.ids.begin(), o.ids.end());
            for (const std::string &t : o.texts) {
                truncated |= t.starts_with("01004");
                wrong |= t == "22018 The value of column 4 (big) in row 7 is not a value of the bound type.";
            }
        }
        EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_TRUE(truncated);
        EXPECT_TRUE(wrong);
        ts->FreeHandle(a);
        ts->FreeHandle(b);
    }
}

} // namespace tstest

// The table services against both back ends: array inserts and bulk
// additions (one call or several, in a transaction or in autocommit, by
// COPY on PostgreSQL) and what they store.
#include "ts_backends.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tstest {

TEST_P(TableServices, ArrayInsertThenSelect) {
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    QVTSHandle *s = prepared("INSERT INTO " + table + " (id, x, name, big) VALUES (?, ?, ?, ?)");
    constexpr int kRows = 2500; // more than one staging chunk
    std::vector<Row> rows = sampleRows(0, kRows);
    auto b = rowBindings();
    for (auto &e : b) e.bindtype = QVTS_PARAM_INPUT;
    ASSERT_EQ(ts->BindArray(s, 4, b.data(), nullptr, 0), 0u);
    uint64_t base = reinterpret_cast<uint64_t>(rows.data());
    uint32_t processed = 0;
    ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_PARAMSET_SIZE, kRows, QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_PARAMS_PROCESSED_PTR, reinterpret_cast<uint64_t>(&processed), QVTS_IS_POINTER);
    ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
    EXPECT_EQ(processed, static_cast<uint32_t>(kRows));
    int64_t count = 0;
    ASSERT_EQ(ts->RowCount(s, &count), 0u);
    EXPECT_EQ(count, kRows);
    ts->FreeHandle(s);

    s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u);
    expectSampleRows(fetchAll(ts, s, 64), kRows);
    ts->FreeHandle(s);
}

TEST_P(TableServices, SqliteArrayInsertsReadTheCallersRowsWhateverTheTable) {
    // An array insert reads the caller's rows through a table-valued
    // function: every row arrives once and in order, a trigger on the table
    // sees each, a table wider than the function or a table of the
    // function's own name sends the rows as VALUES rows, and SQL text cannot
    // reach the caller's rows through the function.
    if (pg()) GTEST_SKIP() << "SQLite only";
    const std::string log = table + "_log";
    conn().exec("CREATE TABLE " + log + " (id INT)");
    std::string wide;
    for (int i = 0; i < 140; i++) wide += ", pad" + std::to_string(i) + " INT";
    struct Case {
        const char *what;
        std::string columns;
        bool trigger;
        bool shadowed; // a table of the database has the function's name
    };
    const Case cases[] = {{"plain", "", false, false},
                          {"with a trigger", "", true, false},
                          {"140 more columns", wide, false, false},
                          {"beside a table named as the function", "", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT" + c.columns + ")");
        if (c.shadowed) conn().exec("CREATE TABLE qvts_param_rows (c0 INT)");
        if (c.trigger)
            conn().exec("CREATE TRIGGER " + table + "_t AFTER INSERT ON " + table + " BEGIN INSERT INTO " + log +
                        " VALUES (new.id); END");
        QVTSHandle *s = prepared("INSERT INTO " + table + " (id, x, name, big) VALUES (?, ?, ?, ?)");
        constexpr int kRows = 1500;
        std::vector<Row> rows = sampleRows(0, kRows);
        auto b = rowBindings();
        for (auto &e : b) e.bindtype = QVTS_PARAM_INPUT;
        ASSERT_EQ(ts->BindArray(s, 4, b.data(), nullptr, 0), 0u);
        uint64_t base = reinterpret_cast<uint64_t>(rows.data());
        ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_PARAMSET_SIZE, kRows, QVTS_IS_UINTEGER);
        ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
        int64_t count = 0;
        ASSERT_EQ(ts->RowCount(s, &count), 0u);
        EXPECT_EQ(count, kRows);
        // Twice through the same statement: the rows of the second run only.
        for (Row &r : rows) r.id += kRows;
        ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
        ts->FreeHandle(s);

        s = prepared("SELECT id, x, name, big FROM " + table + " WHERE id < " + std::to_string(kRows) + " ORDER BY rowid");
        ASSERT_EQ(ts->Execute(s), 0u);
        expectSampleRows(fetchAll(ts, s, 64), kRows);
        ts->FreeHandle(s);
        s = prepared("SELECT count(*), 0.5, 'n', count(*) FROM " + log);
        ASSERT_EQ(ts->Execute(s), 0u);
        std::vector<Row> logged = fetchAll(ts, s, 1);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].id, c.trigger ? 2 * kRows : 0);
        ts->FreeHandle(s);
        conn().exec("DROP TABLE " + table);
        conn().exec("DELETE FROM " + log);
        if (c.shadowed) conn().exec("DROP TABLE qvts_param_rows");
    }
    {
        // Rows laid out column by column: each value and indicator from its
        // own array.
        SCOPED_TRACE("column-wise");
        conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
        QVTSHandle *s = prepared("INSERT INTO " + table + " (id, x, name, big) VALUES (?, ?, ?, ?)");
        constexpr int kRows = 300;
        std::vector<Row> rows = sampleRows(0, kRows);
        ColumnArrays c(kRows);
        for (int k = 0; k < kRows; k++) {
            const Row &r = rows[static_cast<size_t>(k)];
            c.id[k] = r.id, c.idInd[k] = r.idInd, c.x[k] = r.x, c.xInd[k] = r.xInd, c.nameInd[k] = r.nameInd,
            c.big[k] = r.big, c.bigInd[k] = r.bigInd;
            std::memcpy(c.name[k].data(), r.name, sizeof r.name);
        }
        auto b = c.bindings(true);
        ASSERT_EQ(ts->BindArray(s, 4, b.data(), nullptr, 0), 0u);
        ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_TYPE, 0, QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_PARAMSET_SIZE, kRows, QVTS_IS_UINTEGER);
        ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
        ts->FreeHandle(s);
        s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY rowid");
        ASSERT_EQ(ts->Execute(s), 0u);
        expectSampleRows(fetchAll(ts, s, 64), kRows);
        ts->FreeHandle(s);
        conn().exec("DROP TABLE " + table);
    }
    for (const char *from : {"qvts_param_rows", "qvts_param_rows('x')", "qvts_param_rows(NULL)"}) {
        SCOPED_TRACE(from);
        QVTSHandle *s = prepared(std::string("SELECT count(*), 0.5, 'n', count(*) FROM ") + from);
        ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
        std::vector<Row> n = fetchAll(ts, s, 1);
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].id, 0);
        ts->FreeHandle(s);
    }
    conn().exec("CREATE TABLE " + table + " (id INT)");
    conn().exec("DROP TABLE " + log);
}

TEST_P(TableServices, SqliteArrayInsertsTakeEveryNumberTypeWithEveryIndicatorWidth) {
    // Each number C type with an indicator of each width, or none, through
    // an array insert read from the caller's rows: values at the type's
    // limits with indicators that are no null, and a null where the width
    // can say so.
    if (pg()) GTEST_SKIP() << "SQLite only";
    using Place = IndicatedPlace;
    struct Case {
        const char *what;
        uint32_t ctype;
        const char *sqlType;
        std::vector<double> doubles; // the values as doubles (double columns)
        std::vector<int64_t> integers;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"SINTEGER", QVTS_C_SINTEGER, "INTEGER", {}, {INT32_MIN, INT32_MAX, 7}, {"-2147483648", "2147483647", "7"}},
        {"SBIGINT", QVTS_C_SBIGINT, "BIGINT", {}, {INT64_MIN, INT64_MAX, -7}, {"-9223372036854775808", "9223372036854775807", "-7"}},
        {"DOUBLE", QVTS_C_DOUBLE, "DOUBLE PRECISION", {-1e300, 0.5, -2.25}, {}, {"-1.0e+300", "0.5", "-2.25"}},
    };
    for (const Case &c : cases)
        for (int32_t width : {0, 1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", indicator of " + std::to_string(width) + " bytes");
            conn().exec("CREATE TABLE " + table + " (v " + c.sqlType + ")");
            const size_t n = c.expected.size();
            std::vector<Place> rows(n + (width ? 1 : 0));
            std::vector<std::string> expected = c.expected;
            for (size_t k = 0; k < rows.size(); k++) {
                Place &r = rows[k];
                std::memset(&r, 0, sizeof r);
                const bool null = k == n;
                // Row 1's indicator is the largest of its width whose narrower
                // parts read as a null: read at the wrong width, it or the
                // null row comes back wrong.
                const int64_t widest = width == 2 ? 0xff : width == 4 ? 0xffff : width == 8 ? 0xffffffff : 8;
                const int64_t ind = null ? QVTS_NULL_DATA : k == 0 ? 0 : k == 1 ? widest : 4;
                putIndicator(r.ind, width, ind);
                if (null) continue;
                if (c.ctype == QVTS_C_DOUBLE) std::memcpy(r.value, &c.doubles[k], 8);
                else if (c.ctype == QVTS_C_SBIGINT) std::memcpy(r.value, &c.integers[k], 8);
                else { int32_t x = static_cast<int32_t>(c.integers[k]); std::memcpy(r.value, &x, 4); }
            }
            if (width) expected.push_back("null");
            QVTSHandle *s = prepared("INSERT INTO " + table + " (v) VALUES (?)");
            QVTSBindInfo b{};
            b.ordinal = 1;
            b.ctype = c.ctype;
            b.bindtype = QVTS_PARAM_INPUT;
            b.target = offsetof(Place, value);
            b.tlen = c.ctype == QVTS_C_SINTEGER ? 4 : 8;
            b.len_ind = width ? offsetof(Place, ind) : QVTS_NO_OFFSET;
            b.flags = static_cast<uint32_t>(width == 8 ? 0 : width);
            ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u) << firstText(s);
            uint64_t base = reinterpret_cast<uint64_t>(rows.data());
            ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_TYPE, sizeof(Place), QVTS_IS_UINTEGER);
            ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
            ts->SetStmtAttr(s, QVTS_ATTR_PARAMSET_SIZE, rows.size(), QVTS_IS_UINTEGER);
            ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
            ts->FreeHandle(s);
            s = prepared("SELECT rowid, 0.0, CASE WHEN v IS NULL THEN 'null' ELSE printf('%s', v) END, 0 FROM " + table + " ORDER BY rowid");
            ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
            std::vector<Row> back = fetchAll(ts, s, 4);
            ts->FreeHandle(s);
            ASSERT_EQ(back.size(), expected.size());
            for (size_t k = 0; k < back.size(); k++)
                EXPECT_EQ(utf8(back[k].name, static_cast<size_t>(back[k].nameInd / 4)), expected[k]) << "row " << k;
            conn().exec("DROP TABLE " + table);
        }
    conn().exec("CREATE TABLE " + table + " (id INT)");
}

TEST_P(TableServices, ArrayInsertRefusingOneRowStoresNone) {
    // The row refused sits past the first few hundred rows, in the middle of
    // the array: its status says so, and no row of the array is kept.
    conn().exec("CREATE TABLE " + table + " (id INT NOT NULL, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    for (int bad : {0, 700, 999}) {
        SCOPED_TRACE("refused row " + std::to_string(bad));
        QVTSHandle *s = prepared("INSERT INTO " + table + " (id, x, name, big) VALUES (?, ?, ?, ?)");
        constexpr int kRows = 1000;
        std::vector<Row> rows = sampleRows(0, kRows);
        rows[static_cast<size_t>(bad)].idInd = QVTS_NULL_DATA;
        auto b = rowBindings();
        for (auto &e : b) e.bindtype = QVTS_PARAM_INPUT;
        ASSERT_EQ(ts->BindArray(s, 4, b.data(), nullptr, 0), 0u);
        uint64_t base = reinterpret_cast<uint64_t>(rows.data());
        std::vector<uint32_t> status(kRows, 99);
        ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_PARAMSET_SIZE, kRows, QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_PARAM_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
        EXPECT_FALSE(QVTS_PASSED(ts->Execute(s)));
        EXPECT_EQ(firstState(s).substr(0, 2), "23");
        if (!pg()) {
            EXPECT_EQ(status[static_cast<size_t>(bad)], static_cast<uint32_t>(QVTS_ROW_ERROR));
            for (int k = 0; k < bad; k++) EXPECT_EQ(status[static_cast<size_t>(k)], static_cast<uint32_t>(QVTS_ROW_SUCCESS));
        }
        ts->FreeHandle(s);
        // On PostgreSQL the ODBC driver runs the array's rows one by one in
        // autocommit and may keep those before the refused one; an output
        // table whose write fails is dropped whole, so only SQLite's own
        // all-or-nothing array is checked here.
        if (!pg()) {
            s = prepared("SELECT id, x, name, big FROM " + table);
            ASSERT_EQ(ts->Execute(s), 0u);
            EXPECT_TRUE(fetchAll(ts, s, 10).empty());
            ts->FreeHandle(s);
        }
        conn().exec("DELETE FROM " + table);
    }
}

TEST_P(TableServices, BulkAdditionsOfSeveralCallsRoundTrip) {
    // Calls of different sizes through one cursor, and a change of the
    // cursor's bindings between calls: every row arrives exactly as given.
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    QVTSHandle *s = conn().stmt();
    QVText name = qv(table);
    ASSERT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_BULK_TABLE, reinterpret_cast<uint64_t>(name.data()),
                              static_cast<int32_t>(name.size() * 4)),
              0u);
    QVText sel = qv("SELECT id, x, name, big FROM " + table);
    ASSERT_EQ(ts->ExecDirect(s, sel.data(), static_cast<int64_t>(sel.size())), 0u) << firstText(s);
    std::vector<Row> rows = sampleRows(0, 1500);
    auto b = rowBindings();
    uint64_t base = 0;
    std::vector<uint32_t> status(rows.size());
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
    int done = 0;
    for (int count : {600, 600, 1, 45, 254}) {
        if (done == 1201) {
            // Bound afresh (the same places): the next call makes its insert again.
            ASSERT_EQ(ts->FreeStmt(s, QVTS_UNBIND), 0u);
            ASSERT_EQ(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), 0u);
        } else if (done == 0) {
            ASSERT_EQ(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), 0u);
        }
        base = reinterpret_cast<uint64_t>(rows.data() + done);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, static_cast<uint64_t>(count), QVTS_IS_UINTEGER);
        ASSERT_EQ(ts->BulkOperations(s, QVTS_BULK_ADD), 0u) << firstText(s);
        done += count;
    }
    ASSERT_EQ(ts->BulkOperations(s, QVTS_BULK_END), 0u) << firstText(s);
    ts->FreeHandle(s);
    s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u);
    expectSampleRows(fetchAll(ts, s, 128), done);
    ts->FreeHandle(s);
}

/* Adds rows through a cursor on the table's columns (id, x, name, big),
 * calls of `per` rows each; returns the status of the first call that did
 * not pass (0 when all did).  The cursor stays open in *cursor when given. */
QVStatus bulkAdd(const QVTSService *ts, QVTSHandle *s, const std::string &table, std::vector<Row> &rows, size_t per,
                 std::vector<uint32_t> *status = nullptr) {
    QVText name = qv(table);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_BULK_TABLE, reinterpret_cast<uint64_t>(name.data()),
                              static_cast<int32_t>(name.size() * 4)),
              0u);
    QVText sel = qv("SELECT id, x, name, big FROM " + table);
    EXPECT_EQ(ts->ExecDirect(s, sel.data(), static_cast<int64_t>(sel.size())), 0u) << firstText(s);
    auto b = rowBindings();
    EXPECT_EQ(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), 0u);
    std::vector<uint32_t> own(rows.size());
    std::vector<uint32_t> &st = status ? *status : own;
    st.assign(rows.size(), 99);
    uint64_t base = 0;
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    for (size_t done = 0; done < rows.size(); done += per) {
        const size_t n = rows.size() - done < per ? rows.size() - done : per;
        base = reinterpret_cast<uint64_t>(rows.data() + done);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(st.data() + done), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, static_cast<uint64_t>(n), QVTS_IS_UINTEGER);
        QVStatus r = ts->BulkOperations(s, QVTS_BULK_ADD);
        if (r) return r;
    }
    return ts->BulkOperations(s, QVTS_BULK_END);
}

TEST_P(TableServices, BulkAdditionsKeepEveryValueAsGiven) {
    // Text holding the characters that separate, end or escape values on
    // the way to the server, numbers at their limits, nulls in every
    // column: each reads back exactly as it was added.
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    const std::vector<std::string> names = {"tab\there",  "line\nbreak", "cr\rend",   "back\\slash", "\\N",
                                            "\\.",        "say \"hi\"",  "it's",      "{a,b}",       "",
                                            "NULL",       "Grüße € 𝄞",   "a\\tb\\nc", ",;|\x01"};
    const std::vector<double> xs = {0.1, -0.0, 1e300, -5e-324, 0.30000000000000004, 123456789.125};
    const std::vector<int64_t> bigs = {INT64_MIN, INT64_MAX, 0, -1};
    std::vector<Row> rows(names.size() + 2);
    for (size_t i = 0; i < rows.size(); i++) {
        Row &r = rows[i];
        std::memset(&r, 0, sizeof r);
        r.id = i == 0 ? INT32_MIN : static_cast<int32_t>(i);
        r.idInd = 4;
        r.x = xs[i % xs.size()];
        r.xInd = 8;
        r.big = bigs[i % bigs.size()];
        r.bigInd = 8;
        if (i < names.size()) {
            QVText t = qv(names[i]);
            std::memcpy(r.name, t.data(), t.size() * 4);
            r.nameInd = static_cast<int32_t>(t.size() * 4);
        } else {
            r.nameInd = QVTS_NULL_DATA;
            if (i == names.size()) r.xInd = QVTS_NULL_DATA;
            else r.bigInd = QVTS_NULL_DATA;
        }
    }
    QVTSHandle *s = conn().stmt();
    ASSERT_EQ(bulkAdd(ts, s, table, rows, 5), 0u) << firstText(s);
    ts->FreeHandle(s);
    s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u);
    std::vector<Row> back = fetchAll(ts, s, 7);
    ts->FreeHandle(s);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Row &r = back[i], &w = rows[i];
        EXPECT_EQ(r.id, w.id);
        EXPECT_EQ(r.xInd == QVTS_NULL_DATA, w.xInd == QVTS_NULL_DATA);
        if (w.xInd != QVTS_NULL_DATA) {
            EXPECT_EQ(r.x, w.x);
        }
        EXPECT_EQ(r.nameInd == QVTS_NULL_DATA, w.nameInd == QVTS_NULL_DATA);
        if (i < names.size()) {
            EXPECT_EQ(rowName(r), names[i]);
        }
        EXPECT_EQ(r.bigInd == QVTS_NULL_DATA, w.bigInd == QVTS_NULL_DATA);
        if (w.bigInd != QVTS_NULL_DATA) {
            EXPECT_EQ(r.big, w.big);
        }
    }
}

TEST_P(TableServices, TextAtTheEdgeOfAsciiTravelsBothWays) {
    // Text added in bulk and fetched back, row by row in rowsets that end
    // part full and column by column: characters either side of the ASCII
    // edge at each end of a value and past the first 8, 16 and 32 units
    // (where a widened pass over the text changes step), text that just
    // fits its place and text one character too long for it (cut, with its
    // whole length).
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(60), big BIGINT)");
    const std::vector<std::string> names = {"\x7f", "\u0080", "a\x7f\u0080", "\u00ff" + std::string(20, 'b'),
                                            std::string(20, 'c') + "\u00e9", std::string(39, 'd'),
                                            std::string(40, 'e'), "", "\x01",
                                            std::string(8, 'f') + "\u0100" + std::string(7, 'f'),
                                            std::string(16, 'g') + "\u20ac", std::string(32, 'h') + "\U0001F600h",
                                            std::string(17, 'i') + "\x7f"};
    std::vector<Row> rows(names.size());
    for (size_t i = 0; i < rows.size(); i++) {
        Row &r = rows[i];
        std::memset(&r, 0, sizeof r);
        r.id = static_cast<int32_t>(i);
        r.idInd = 4;
        r.xInd = QVTS_NULL_DATA;
        r.big = int64_t{1} << (i + 30);
        r.bigInd = 8;
        QVText t = qv(names[i]);
        std::memcpy(r.name, t.data(), std::min(t.size(), std::size(r.name)) * 4);
        r.nameInd = static_cast<int32_t>(t.size() * 4);
    }
    rows[6].nameInd = 40 * 4; // the whole place, no terminating NUL
    QVTSHandle *s = conn().stmt();
    ASSERT_EQ(bulkAdd(ts, s, table, rows, 4), 0u) << firstText(s);
    ts->FreeHandle(s);
    auto expectRow = [&](size_t i, const std::string &name, int64_t nameInd, int64_t big, uint32_t status) {
        SCOPED_TRACE("row " + std::to_string(i));
        const size_t chars = qv(names[i]).size();
        const bool cut = chars >= 40; // the long texts are ASCII
        EXPECT_EQ(name, cut ? names[i].substr(0, 39) : names[i]);
        EXPECT_EQ(nameInd, static_cast<int64_t>(chars * 4));
        EXPECT_EQ(big, int64_t{1} << (i + 30));
        EXPECT_EQ(status, static_cast<uint32_t>(cut ? QVTS_ROW_SUCCESS_WITH_INFO : QVTS_ROW_SUCCESS));
    };
    for (uint32_t rowset : {1u, 4u, 9u, 16u}) {
        SCOPED_TRACE("rowset " + std::to_string(rowset));
        s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
        ASSERT_EQ(ts->Execute(s), 0u);
        std::vector<Row> block(rowset);
        std::vector<uint32_t> status(rowset);
        uint32_t fetched = 0;
        uint64_t base = reinterpret_cast<uint64_t>(block.data());
        auto b = rowBindings();
        ASSERT_EQ(ts->BindArray(s, 4, b.data(), nullptr, 0), 0u);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, rowset, QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
        size_t next = 0;
        for (QVStatus st; (st = ts->Fetch(s)) != QVTS_NO_DATA;) {
            ASSERT_TRUE(QVTS_PASSED(st)) << firstText(s);
            ASSERT_GE(fetched, 1u);
            for (uint32_t k = 0; k < fetched; k++, next++) {
                const Row &r = block[k];
                ASSERT_LT(next, names.size());
                EXPECT_EQ(r.id, static_cast<int32_t>(next));
                EXPECT_EQ(r.xInd, QVTS_NULL_DATA);
                expectRow(next, utf8(r.name, std::min<size_t>(39, static_cast<size_t>(r.nameInd / 4))), r.nameInd, r.big,
                          status[k]);
            }
        }
        EXPECT_EQ(next, names.size());
        ts->FreeHandle(s);
    }
    {
        SCOPED_TRACE("column-wise");
        constexpr size_t kRows = 4;
        ColumnArrays c(kRows);
        std::vector<uint32_t> status(kRows);
        uint32_t fetched = 0;
        auto b = c.bindings(false);
        s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
        ASSERT_EQ(ts->Execute(s), 0u);
        ASSERT_EQ(ts->BindArray(s, 4, b.data(), nullptr, 0), 0u);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, 0, QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, kRows, QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
        size_t next = 0;
        for (QVStatus st; (st = ts->Fetch(s)) != QVTS_NO_DATA;) {
            ASSERT_TRUE(QVTS_PASSED(st)) << firstText(s);
            for (uint32_t k = 0; k < fetched; k++, next++) {
                ASSERT_LT(next, names.size());
                EXPECT_EQ(c.id[k], static_cast<int32_t>(next));
                EXPECT_EQ(c.idInd[k], 4);
                EXPECT_EQ(c.xInd[k], QVTS_NULL_DATA);
                expectRow(next, utf8(c.name[k].data(), std::min<size_t>(39, static_cast<size_t>(c.nameInd[k] / 4))),
                          c.nameInd[k], c.big[k], status[k]);
            }
        }
        EXPECT_EQ(next, names.size());
        ts->FreeHandle(s);
    }
}

TEST_P(TableServices, SqliteBulkAdditionsFollowTheCursorsStatementAndTable) {
    // One cursor adds rows in bulk, is prepared afresh on its table's
    // columns in another order, then names another table: each call's rows
    // go to the columns and the table the cursor names at that call, not
    // through the insert statement kept from the call before.
    if (pg()) GTEST_SKIP() << "SQLite only";
    const std::string other = uniqueTable("tso");
    for (const std::string &t : {table, other})
        conn().exec("CREATE TABLE " + t + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    std::vector<Row> rows = sampleRows(0, 30);
    QVTSHandle *s = conn().stmt();
    QVText name = qv(table), otherName = qv(other);
    auto b = rowBindings();
    uint64_t base = 0;
    std::vector<uint32_t> status(10);
    auto add = [&](const QVText &to, const std::string &select, int first) {
        ASSERT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_BULK_TABLE, reinterpret_cast<uint64_t>(to.data()),
                                  static_cast<int32_t>(to.size() * 4)),
                  0u);
        QVText sel = qv(select);
        ASSERT_EQ(ts->ExecDirect(s, sel.data(), static_cast<int64_t>(sel.size())), 0u) << firstText(s);
        if (first == 0) {
            ASSERT_EQ(ts->BindArray(s, 4, b.data(), nullptr, 0), 0u);
        }
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, 10, QVTS_IS_UINTEGER);
        base = reinterpret_cast<uint64_t>(rows.data() + first);
        ASSERT_EQ(ts->BulkOperations(s, QVTS_BULK_ADD), 0u) << firstText(s);
    };
    // The bindings stay: ordinal 1 is an int, 2 a double, 3 text, 4 a bigint.
    add(name, "SELECT id, x, name, big FROM " + table, 0);
    add(name, "SELECT id, big, name, x FROM " + table + " WHERE 0 = 1", 10);
    add(otherName, "SELECT id, x, name, big FROM " + other, 20);
    ASSERT_EQ(ts->BulkOperations(s, QVTS_BULK_END), 0u) << firstText(s);
    ts->FreeHandle(s);
    // Rows 10-19 went with x and big trading columns, rows 20-29 to the other table.
    EXPECT_EQ(countWhere(table, "id < 10 AND big = -(id * 8589934592)"), 10);
    EXPECT_EQ(countWhere(table, "id BETWEEN 10 AND 19 AND x = -(id * 8589934592)"), 10);
    EXPECT_EQ(countWhere(table, "id >= 20"), 0);
    EXPECT_EQ(countWhere(other, "id >= 20 AND big = -(id * 8589934592)"), 10);
    conn().exec("DROP TABLE " + other);
}

TEST_P(TableServices, BulkAdditionsInATransactionRollBackWithIt) {
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    ASSERT_EQ(ts->SetConnectAttr(conn().dbc(), QVTS_ATTR_AUTOCOMMIT, 0, QVTS_IS_UINTEGER), 0u);
    std::vector<Row> rows = sampleRows(0, 300);
    QVTSHandle *s = conn().stmt();
    ASSERT_EQ(bulkAdd(ts, s, table, rows, 100), 0u) << firstText(s);
    ts->FreeHandle(s);
    ASSERT_EQ(ts->EndTran(conn().dbc(), QVTS_ROLLBACK), 0u);
    ASSERT_EQ(ts->SetConnectAttr(conn().dbc(), QVTS_ATTR_AUTOCOMMIT, 1, QVTS_IS_UINTEGER), 0u);
    s = prepared("SELECT id, x, name, big FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    EXPECT_TRUE(fetchAll(ts, s, 10).empty());
    ts->FreeHandle(s);
}

TEST_P(TableServices, PgBulkAdditionsInAutocommitTravelByCopy) {
    // PostgreSQL's rows go through the connection's own libpq session (its
    // application name says so), one COPY for the calls of a statement's
    // bulk addition; a row the server refuses there fails that addition
    // with the row's state (the call, or its end), none of its rows is
    // kept, and the additions after it add their rows.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    conn().exec("CREATE TABLE " + table +
                " (id INT CHECK (id <> 250), x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    std::vector<Row> rows = sampleRows(0, 200);
    QVTSHandle *s = conn().stmt();
    ASSERT_EQ(bulkAdd(ts, s, table, rows, 64), 0u) << firstText(s);
    QVTSHandle *q = prepared("SELECT count(*), count(*), 'x', count(*) FROM pg_stat_activity "
                             "WHERE application_name = 'yald bulk rows' AND datname = current_database()");
    ASSERT_EQ(ts->Execute(q), 0u);
    auto seen = fetchAll(ts, q, 1);
    ts->FreeHandle(q);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_GE(seen[0].id, 1);
    std::vector<Row> more = sampleRows(200, 100);
    std::vector<uint32_t> status;
    EXPECT_FALSE(QVTS_PASSED(bulkAdd(ts, s, table, more, 100, &status)));
    EXPECT_EQ(firstState(s).substr(0, 2), "23");
    std::vector<Row> last = sampleRows(300, 20);
    EXPECT_EQ(bulkAdd(ts, s, table, last, 20), 0u) << firstText(s);
    ts->FreeHandle(s);
    s = prepared("SELECT id, x, name, big FROM " + table + " WHERE id < 200 OR id >= 300 ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u);
    auto back = fetchAll(ts, s, 128);
    ts->FreeHandle(s);
    ASSERT_EQ(back.size(), 220u);
    expectSampleRows(std::vector<Row>(back.begin(), back.begin() + 200), 200);
    EXPECT_EQ(back[200].id, 300);
    EXPECT_EQ(back[219].id, 319);
    EXPECT_EQ(countWhere(table, "id >= 200 AND id < 300"), 0) << "a refused COPY keeps none of its rows";
}

/* Readies a cursor on the table's columns (id, x, name, big) for bulk
 * additions of rows from *base. */
void readyBulk(const QVTSService *ts, QVTSHandle *s, const std::string &table, const uint64_t *base) {
    QVText name = qv(table);
    ASSERT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_BULK_TABLE, reinterpret_cast<uint64_t>(name.data()),
                              static_cast<int32_t>(name.size() * 4)),
              0u);
    QVText sel = qv("SELECT id, x, name, big FROM " + table);
    ASSERT_EQ(ts->ExecDirect(s, sel.data(), static_cast<int64_t>(sel.size())), 0u);
    auto b = rowBindings();
    ASSERT_EQ(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), 0u);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(base), QVTS_IS_POINTER);
}

QVStatus addRows(const QVTSService *ts, QVTSHandle *s, uint64_t *base, std::vector<Row> &rows) {
    *base = reinterpret_cast<uint64_t>(rows.data());
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, rows.size(), QVTS_IS_UINTEGER);
    return ts->BulkOperations(s, QVTS_BULK_ADD);
}

/* Adds calls blocks of 50 sample rows (ids from first) through a and b in
 * turn, then ends both bulk additions. */
void addInTurn(const QVTSService *ts, QVTSHandle *a, uint64_t *baseA, QVTSHandle *b, uint64_t *baseB, int first,
               int calls) {
    for (int k = 0; k < calls; k++) {
        std::vector<Row> ra = sampleRows(first + k * 50, 50), rb = sampleRows(first + k * 50, 50);
        ASSERT_EQ(addRows(ts, a, baseA, ra), 0u) << firstText(a);
        ASSERT_EQ(addRows(ts, b, baseB, rb), 0u) << firstText(b);
    }
    ASSERT_EQ(ts->BulkOperations(a, QVTS_BULK_END), 0u) << firstText(a);
    ASSERT_EQ(ts->BulkOperations(b, QVTS_BULK_END), 0u) << firstText(b);
}

TEST_P(TableServices, PgOneCopyServesTheCallsOfABulkAddition) {
    // Two statements add rows to two tables in turn, each call of one
    // ending the other's COPY: every row arrives, committed when the
    // connection ends its transaction.  A COPY that the server refuses and
    // that another use of the connection ends keeps the failure for its
    // statement's next call; none of its rows is kept.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    const std::string other = table + "_b";
    conn().exec("CREATE TABLE " + table + " (id INT CHECK (id <> 450), x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    conn().exec("CREATE TABLE " + other + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    uint64_t baseA = 0, baseB = 0;
    QVTSHandle *a = conn().stmt(), *b = conn().stmt();
    readyBulk(ts, a, table, &baseA);
    readyBulk(ts, b, other, &baseB);
    ASSERT_NO_FATAL_FAILURE(addInTurn(ts, a, &baseA, b, &baseB, 0, 4));
    ASSERT_EQ(ts->EndTran(conn().dbc(), QVTS_COMMIT), 0u);
    for (const std::string &t : {table, other}) {
        QVTSHandle *q = prepared("SELECT id, x, name, big FROM " + t + " ORDER BY id");
        ASSERT_EQ(ts->Execute(q), 0u);
        expectSampleRows(fetchAll(ts, q, 64), 200);
        ts->FreeHandle(q);
    }
    // Row 450 is refused; a query on the connection ends the COPY first.
    std::vector<Row> refused = sampleRows(400, 100);
    ASSERT_EQ(addRows(ts, a, &baseA, refused), 0u) << firstText(a);
    EXPECT_EQ(countWhere(table, "id >= 400"), 0);
    std::vector<Row> after = sampleRows(500, 10);
    QVStatus late = addRows(ts, a, &baseA, after);
    EXPECT_FALSE(QVTS_PASSED(late));
    EXPECT_EQ(firstState(a).substr(0, 2), "23");
    ts->FreeHandle(a);
    ts->FreeHandle(b);
}

} // namespace tstest

namespace tstest {

TEST_P(TableServices, PgCopiedRowsWaitForTheConnectionsTransaction) {
    // The rows two statements add to two tables in turn are one
    // transaction of the copying session: another session sees none of
    // them until the connection ends its transaction, a commit keeps them
    // all, and a rollback drops every row added since.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    const std::string other = table + "_b";
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    conn().exec("CREATE TABLE " + other + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    Connection watcher(Backend::Pg);
    auto seenElsewhere = [&](const std::string &t, int rows) {
        std::string state;
        const std::string check = "DO $$ BEGIN IF (SELECT count(*) FROM " + t + ") <> " + std::to_string(rows) +
                                  " THEN RAISE EXCEPTION 'other rows'; END IF; END $$";
        return watcher.exec(check, &state) == 0u;
    };
    uint64_t baseA = 0, baseB = 0;
    QVTSHandle *a = conn().stmt(), *b = conn().stmt();
    readyBulk(ts, a, table, &baseA);
    readyBulk(ts, b, other, &baseB);
    ASSERT_NO_FATAL_FAILURE(addInTurn(ts, a, &baseA, b, &baseB, 0, 2));
    EXPECT_TRUE(seenElsewhere(table, 0));
    EXPECT_TRUE(seenElsewhere(other, 0));
    ASSERT_EQ(ts->EndTran(conn().dbc(), QVTS_COMMIT), 0u);
    EXPECT_TRUE(seenElsewhere(table, 100));
    EXPECT_TRUE(seenElsewhere(other, 100));
    ASSERT_NO_FATAL_FAILURE(addInTurn(ts, a, &baseA, b, &baseB, 100, 1));
    ASSERT_EQ(ts->EndTran(conn().dbc(), QVTS_ROLLBACK), 0u);
    EXPECT_EQ(countWhere(table, "id >= 0"), 100);
    EXPECT_EQ(countWhere(other, "id >= 0"), 100);
    ts->FreeHandle(a);
    ts->FreeHandle(b);
    conn().exec("DROP TABLE " + other);
}

} // namespace tstest

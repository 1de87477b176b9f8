// The table services against both back ends: the same cases run on SQLite
// and on PostgreSQL (through ODBC); the PostgreSQL cases are named ...Pg and
// skip when YALD_PG_CONNSTR is not set.
#include "ts_fixture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using namespace tstest;

namespace {

class TableServices : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::Pg && !pgConnStr()) GTEST_SKIP() << "YALD_PG_CONNSTR is not set";
        conn_ = std::make_unique<Connection>(GetParam());
        ts = conn_->ts();
        table = uniqueTable("tst");
    }
    void TearDown() override {
        if (conn_) {
            std::string state;
            conn_->exec("DROP TABLE " + table, &state);
        }
    }
    bool pg() const { return GetParam() == Backend::Pg; }
    Connection &conn() { return *conn_; }

    /* Prepares text on a new statement. */
    QVTSHandle *prepared(const std::string &sql) {
        QVTSHandle *s = conn().stmt();
        QVText t = qv(sql);
        EXPECT_EQ(ts->Prepare(s, t.data(), static_cast<int64_t>(t.size())), 0u) << firstText(s);
        return s;
    }
    /* The rows of a table where a condition holds (-1 when the query fails). */
    int64_t countWhere(const std::string &t, const std::string &where);
    /* Makes the numbered table of n rows afresh and opens its read. */
    QVTSHandle *openNumberedRead(struct NumberedRead &read, int n);

    const QVTSService *ts = nullptr;
    std::string table;

  private:
    std::unique_ptr<Connection> conn_;
};

/* The row layout of the fetch tests: values and indicators of every width. */
struct Row {
    int32_t id;
    int8_t idInd;
    double x;
    int16_t xInd;
    QVChar name[40];
    int32_t nameInd;
    int64_t big;
    int64_t bigInd;
};

std::vector<QVTSBindInfo> rowBindings() {
    auto el = [](uint32_t ord, uint32_t ctype, size_t off, int64_t len, size_t ind, uint32_t indsize) {
        return outputColumn(ord, ctype, off, len, ind, indsize, QV_CEI_UTF32);
    };
    return {el(1, QVTS_C_SINTEGER, offsetof(Row, id), 4, offsetof(Row, idInd), 1),
            el(2, QVTS_C_DOUBLE, offsetof(Row, x), 8, offsetof(Row, xInd), 2),
            el(3, QVTS_C_QVCHAR, offsetof(Row, name), sizeof(Row::name), offsetof(Row, nameInd), 4),
            el(4, QVTS_C_SBIGINT, offsetof(Row, big), 8, offsetof(Row, bigInd), 8)};
}

/* The four columns of Row laid out column by column, each value and each
 * indicator in an array of its own. */
struct ColumnArrays {
    explicit ColumnArrays(size_t n) : id(n), idInd(n), x(n), xInd(n), name(n), nameInd(n), big(n), bigInd(n) {}
    std::vector<int32_t> id;
    std::vector<int8_t> idInd;
    std::vector<double> x;
    std::vector<int16_t> xInd;
    std::vector<std::array<QVChar, 40>> name;
    std::vector<int32_t> nameInd;
    std::vector<int64_t> big, bigInd;

    /* The columns bound to the arrays: as parameters when input. */
    std::vector<QVTSBindInfo> bindings(bool input) const {
        auto at = [](const void *p) { return reinterpret_cast<uint64_t>(p); };
        auto el = [input](uint32_t ord, uint32_t ctype, uint64_t place, int64_t len, uint64_t ind, uint32_t indsize) {
            QVTSBindInfo b = outputColumn(ord, ctype, place, len, ind, indsize, QV_CEI_UTF32);
            if (input) b.bindtype = QVTS_PARAM_INPUT;
            return b;
        };
        return {el(1, QVTS_C_SINTEGER, at(id.data()), 4, at(idInd.data()), 1),
                el(2, QVTS_C_DOUBLE, at(x.data()), 8, at(xInd.data()), 2),
                el(3, QVTS_C_QVCHAR, at(name.data()), sizeof(Row::name), at(nameInd.data()), 4),
                el(4, QVTS_C_SBIGINT, at(big.data()), 8, at(bigInd.data()), 8)};
    }
};

/* The SQL types DescribeCol gives the first n columns of a statement; a
 * column it cannot describe gives 0. */
std::vector<int32_t> describedTypes(const QVTSService *ts, QVTSHandle *s, int32_t n) {
    std::vector<int32_t> types;
    for (int32_t c = 1; c <= n; c++) {
        QVChar name[64];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        EXPECT_EQ(ts->DescribeCol(s, c, name, 64, &len, &type, &size, &digits, &nullable), 0u) << firstText(s);
        types.push_back(type);
    }
    return types;
}

/* Fetches every row of an executed statement, rowset by rowset. */
std::vector<Row> fetchAll(const QVTSService *ts, QVTSHandle *s, uint32_t rowset, int *fetches = nullptr) {
    std::vector<Row> rows, block(rowset);
    std::vector<uint32_t> status(rowset);
    uint32_t fetched = 0;
    uint64_t base = reinterpret_cast<uint64_t>(block.data());
    auto b = rowBindings();
    EXPECT_EQ(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, rowset, QVTS_IS_UINTEGER), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER), 0u);
    int n = 0;
    for (;;) {
        std::memset(block.data(), 0x5a, sizeof(Row) * rowset);
        QVStatus st = ts->Fetch(s);
        if (st == QVTS_NO_DATA) break;
        EXPECT_TRUE(QVTS_PASSED(st)) << firstText(s);
        if (!QVTS_PASSED(st)) break;
        n++;
        EXPECT_GE(fetched, 1u);
        EXPECT_LE(fetched, rowset);
        for (uint32_t k = 0; k < fetched; k++) {
            EXPECT_EQ(status[k], static_cast<uint32_t>(QVTS_ROW_SUCCESS));
            rows.push_back(block[k]);
        }
        for (uint32_t k = fetched; k < rowset; k++) EXPECT_EQ(status[k], static_cast<uint32_t>(QVTS_ROW_NOROW));
    }
    if (fetches) *fetches = n;
    return rows;
}

int64_t TableServices::countWhere(const std::string &t, const std::string &where) {
    QVTSHandle *q = prepared("SELECT count(*), count(*), 'x', count(*) FROM " + t + " WHERE " + where);
    const bool ran = ts->Execute(q) == 0u;
    auto rows = ran ? fetchAll(ts, q, 1) : std::vector<Row>{};
    ts->FreeHandle(q);
    return rows.size() == 1 ? rows[0].id : -1;
}

std::string rowName(const Row &r) { return utf8(r.name, static_cast<size_t>(r.nameInd / 4)); }

TEST_P(TableServices, CreateInsertSelectAcrossRowsets) {
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    for (int i = 1; i <= 25; i++)
        conn().exec("INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ".5, 'n" +
                    std::to_string(i) + "', " + std::to_string(int64_t{1} << 40) + " + " + std::to_string(i) + ")");
    QVTSHandle *s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
    int fetches = 0;
    auto rows = fetchAll(ts, s, 7, &fetches);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(fetches, 4); // 7 + 7 + 7 + 4
    for (int i = 0; i < 25; i++) {
        EXPECT_EQ(rows[i].id, i + 1);
        EXPECT_EQ(rows[i].idInd, 4);
        EXPECT_DOUBLE_EQ(rows[i].x, i + 1.5);
        EXPECT_EQ(rows[i].xInd, 8);
        EXPECT_EQ(rowName(rows[i]), "n" + std::to_string(i + 1));
        EXPECT_EQ(rows[i].big, (int64_t{1} << 40) + i + 1);
        EXPECT_EQ(rows[i].bigInd, 8);
    }
    // Executing again starts the result over.
    ASSERT_EQ(ts->Execute(s), 0u);
    EXPECT_EQ(fetchAll(ts, s, 100).size(), 25u);
    ts->FreeHandle(s);
}

TEST_P(TableServices, NullsLongAndNonAsciiText) {
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(200), big BIGINT)");
    conn().exec("INSERT INTO " + table + " VALUES (1, NULL, NULL, NULL)");
    conn().exec("INSERT INTO " + table + " VALUES (2, 2, 'Grüße, 東京 𝄞', 2)");
    conn().exec("INSERT INTO " + table + " VALUES (3, 3, '" + std::string(150, 'L') + "', 3)");
    QVTSHandle *s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u);
    std::vector<Row> block(4);
    uint32_t fetched = 0;
    std::vector<uint32_t> status(4);
    uint64_t base = reinterpret_cast<uint64_t>(block.data());
    auto b = rowBindings();
    ASSERT_EQ(ts->BindArray(s, 4, b.data(), nullptr, 0), 0u);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, 4, QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
    // The long text does not fit the 40-QVChar place: the rowset reports it.
    ASSERT_EQ(ts->Fetch(s), QVTS_SUCCESS_WITH_INFO);
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(block[0].xInd, QVTS_NULL_DATA);
    EXPECT_EQ(block[0].nameInd, QVTS_NULL_DATA);
    EXPECT_EQ(block[0].bigInd, QVTS_NULL_DATA);
    EXPECT_EQ(block[0].idInd, 4);
    EXPECT_EQ(rowName(block[1]), "Grüße, 東京 𝄞");
    EXPECT_EQ(status[2], static_cast<uint32_t>(QVTS_ROW_SUCCESS_WITH_INFO));
    EXPECT_EQ(block[2].nameInd, 150 * 4); // the whole length, as the caller needs to know it
    EXPECT_EQ(utf8(block[2].name, 39), std::string(39, 'L'));
    EXPECT_EQ(block[2].name[39], 0u);
    EXPECT_EQ(firstState(s), "01004");
    EXPECT_EQ(ts->Fetch(s), QVTS_NO_DATA);
    ts->FreeHandle(s);
}

TEST_P(TableServices, LongTextInAWidePlace) {
    conn().exec("CREATE TABLE " + table + " (t VARCHAR(20000))");
    std::string longText;
    for (int i = 0; i < 5000; i++) longText += "äb" + std::to_string(i % 10);
    conn().exec("INSERT INTO " + table + " VALUES ('" + longText + "')");
    QVTSHandle *s = prepared("SELECT t FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    std::vector<QVChar> buf(20001);
    int64_t len = 0;
    QVTSBindInfo b = outputColumn(1, QVTS_C_QVCHAR, reinterpret_cast<uint64_t>(buf.data()),
                                  static_cast<int64_t>(buf.size() * 4), reinterpret_cast<uint64_t>(&len));
    ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u);
    ASSERT_EQ(ts->Fetch(s), 0u) << firstText(s);
    EXPECT_EQ(len, 15000 * 4);
    EXPECT_EQ(utf8(buf.data(), 15000), longText);
    ts->FreeHandle(s);
}

/* Rows of the Row layout: id i, x i * 0.25 (null every third row), a
 * non-ASCII name, big -i << 33. */
std::vector<Row> sampleRows(int first, int count) {
    std::vector<Row> rows(static_cast<size_t>(count));
    for (int j = 0; j < count; j++) {
        Row &r = rows[static_cast<size_t>(j)];
        int i = first + j;
        r.id = i;
        r.idInd = 4;
        r.x = i * 0.25;
        r.xInd = i % 3 == 0 ? QVTS_NULL_DATA : 8;
        QVText name = qv("Grüße " + std::to_string(i));
        std::memcpy(r.name, name.data(), name.size() * 4);
        r.nameInd = static_cast<int32_t>(name.size() * 4);
        r.big = -(int64_t{i} << 33);
        r.bigInd = 8;
    }
    return rows;
}

void expectSampleRows(const std::vector<Row> &back, int count) {
    ASSERT_EQ(back.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        const Row &r = back[static_cast<size_t>(i)];
        EXPECT_EQ(r.id, i);
        if (i % 3 == 0) {
            EXPECT_EQ(r.xInd, QVTS_NULL_DATA);
        } else {
            EXPECT_EQ(r.x, i * 0.25);
        }
        EXPECT_EQ(rowName(r), "Grüße " + std::to_string(i));
        EXPECT_EQ(r.big, -(int64_t{i} << 33));
    }
}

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

TEST_P(TableServices, FailingStatementCarriesItsSqlstate) {
    conn().exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY)");
    conn().exec("INSERT INTO " + table + " VALUES (1)");
    std::string state;
    EXPECT_EQ(conn().exec("INSERT INTO " + table + " VALUES (1)", &state), QVTS_ERROR);
    EXPECT_EQ(state.substr(0, 2), "23"); // integrity constraint violation, in both databases
    EXPECT_EQ(conn().exec("SELECT * FROM no_such_table_at_all", &state), QVTS_ERROR);
    EXPECT_EQ(state, pg() ? "42P01" : "42S02");
    QVTSHandle *s = conn().stmt();
    QVText bad = qv("SELEC 1");
    EXPECT_EQ(ts->ExecDirect(s, bad.data(), static_cast<int64_t>(bad.size())), QVTS_ERROR);
    EXPECT_EQ(firstState(s).substr(0, 2), "42");
    int32_t count = 0, len = 0;
    ASSERT_EQ(ts->GetDiagField(s, 0, 2, &count, 4, &len), 0u);
    EXPECT_GE(count, 1);
    // The next call on the handle starts with an empty area.
    QVText good = qv("SELECT 1");
    EXPECT_EQ(ts->ExecDirect(s, good.data(), static_cast<int64_t>(good.size())), 0u);
    ASSERT_EQ(ts->GetDiagField(s, 0, 2, &count, 4, &len), 0u);
    EXPECT_EQ(count, 0);
    ts->FreeHandle(s);
}

TEST_P(TableServices, VendorAttributesAreKeptOnTheHandle) {
    QVTSHandle *s = conn().stmt();
    const int32_t attrs[] = {QVTS_ATTR_QVSQL_CHILD_FLAGS, QVTS_ATTR_NULL_BEHAVIOR, QVTS_ATTR_XCODE_WARN,
                             QVTS_ATTR_OUTPUT_NTS, QVTS_ATTR_BUF_WRITE_VOIDS, 20018, 20125};
    uint32_t v = 7;
    for (int32_t a : attrs) ASSERT_EQ(ts->SetStmtAttr(s, a, v++, QVTS_IS_UINTEGER), 0u) << a;
    ASSERT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_QVSQL_STMT_MEM_LIMIT, uint64_t{1} << 33, QVTS_IS_BIGINT), 0u);
    v = 7;
    for (int32_t a : attrs) {
        uint32_t got = 0;
        ASSERT_EQ(ts->GetStmtAttr(s, a, &got, QVTS_IS_UINTEGER, nullptr), 0u);
        EXPECT_EQ(got, v++) << a;
    }
    int64_t limit = 0;
    ASSERT_EQ(ts->GetStmtAttr(s, QVTS_ATTR_QVSQL_STMT_MEM_LIMIT, &limit, QVTS_IS_BIGINT, nullptr), 0u);
    EXPECT_EQ(limit, int64_t{1} << 33);
    // A text attribute comes back whole.
    QVText text = qv("select 1 from dual");
    ASSERT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_VORN_TEXT, reinterpret_cast<uint64_t>(text.data()),
                              static_cast<int32_t>(text.size() * 4)), 0u);
    QVChar back[64] = {};
    int64_t len = 0;
    ASSERT_EQ(ts->GetStmtAttr(s, QVTS_ATTR_VORN_TEXT, back, sizeof back, &len), 0u);
    EXPECT_EQ(len, static_cast<int64_t>(text.size() * 4));
    EXPECT_EQ(utf8(back, text.size()), "select 1 from dual");
    // Connection attributes of the system's own are kept too, and the
    // statement still works with the driver afterwards.
    ASSERT_EQ(ts->SetConnectAttr(conn().dbc(), QVTS_ATTRDIALECT, 0, QVTS_IS_UINTEGER), 0u);
    uint32_t dialect = 9;
    ASSERT_EQ(ts->GetConnectAttr(conn().dbc(), QVTS_ATTRDIALECT, &dialect, QVTS_IS_UINTEGER, nullptr), 0u);
    EXPECT_EQ(dialect, 0u);
    QVText good = qv("SELECT 1");
    EXPECT_EQ(ts->ExecDirect(s, good.data(), static_cast<int64_t>(good.size())), 0u) << firstText(s);
    ts->FreeHandle(s);
}

TEST_P(TableServices, AStatementNamesTheCatalogOfItsConnection) {
    QVTSHandle *s = conn().stmt();
    QVChar cat[257] = {};
    int64_t len = 0;
    ASSERT_EQ(ts->GetStmtAttr(s, QVTS_ATTR_QVSQL_UNIQUE_CATALOG, cat, sizeof cat, &len), 0u);
    ASSERT_GT(len, 0);
    if (!pg()) { EXPECT_EQ(utf8(cat, static_cast<size_t>(len / 4)), "main"); }
    // A PostgreSQL database runs every query whole; SQLite is not offered one.
    uint32_t offloaded = 9;
    EXPECT_EQ(ts->GetStmtAttr(s, QVTS_ATTR_QVSQL_FULLY_OFFLOADED, &offloaded, QVTS_IS_UINTEGER, nullptr), 0u);
    EXPECT_EQ(offloaded, pg() ? 1u : 0u);
    ts->FreeHandle(s);
}

// Asked to perform a whole statement, a PostgreSQL statement answers the
// text it was prepared with as the query the database runs; unasked, or on
// SQLite, there is none.
TEST_P(TableServices, AWholeStatementAnswersItsQuery) {
    QVText text = qv("SELECT 1 AS a UNION ALL SELECT 2 AS a");
    for (uint64_t asked : {0u, 1u}) {
        SCOPED_TRACE(asked);
        QVTSHandle *s = conn().stmt();
        ASSERT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_VORN_REQUESTED, asked, QVTS_IS_UINTEGER), 0u);
        ASSERT_EQ(ts->Prepare(s, text.data(), static_cast<int64_t>(text.size())), 0u) << firstText(s);
        uint64_t n = 9;
        ASSERT_EQ(ts->GetStmtAttr(s, QVTS_ATTR_VORN_LEN, &n, QVTS_IS_UINTEGER, nullptr), 0u);
        n &= 0xffffffffu;
        if (asked == 0 || !pg()) {
            EXPECT_EQ(n, 0u);
        } else {
            ASSERT_EQ(n, text.size() + 1);
            std::vector<QVChar> back(n, 0);
            EXPECT_EQ(ts->GetStmtAttr(s, QVTS_ATTR_VORN_TEXT, back.data(), static_cast<int32_t>(4 * n), nullptr), 0u);
            EXPECT_EQ(utf8(back.data(), text.size()), "SELECT 1 AS a UNION ALL SELECT 2 AS a");
        }
        ts->FreeHandle(s);
    }
}

TEST_P(TableServices, CancelStopsTheReadBetweenRowsets) {
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    conn().exec("INSERT INTO " + table + " VALUES (1, 1, 'a', 1)");
    conn().exec("INSERT INTO " + table + " SELECT id + 1, x, name, big FROM " + table);
    conn().exec("INSERT INTO " + table + " SELECT id + 2, x, name, big FROM " + table);
    conn().exec("INSERT INTO " + table + " SELECT id + 4, x, name, big FROM " + table);
    QVTSHandle *s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u);
    std::vector<Row> block(2);
    uint64_t base = reinterpret_cast<uint64_t>(block.data());
    auto b = rowBindings();
    ts->BindArray(s, 4, b.data(), nullptr, 0);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, 2, QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ASSERT_EQ(ts->Fetch(s), 0u);
    EXPECT_EQ(block[1].id, 2);
    // Cancel comes from another thread, as it does for a running read.
    std::thread([&] { EXPECT_EQ(ts->Cancel(s), 0u); }).join();
    EXPECT_EQ(ts->Fetch(s), QVTS_ERROR);
    EXPECT_EQ(firstState(s), "HY008");
    // The statement can run again afterwards.
    ASSERT_EQ(ts->Execute(s), 0u);
    ASSERT_EQ(ts->Fetch(s), 0u);
    EXPECT_EQ(block[0].id, 1);
    ts->FreeHandle(s);
}

/* Binds the row layout to a block of rows of an executed statement, the
 * count of rows fetched into *fetched; true when every setting passed. */
bool bindRowBlock(const QVTSService *ts, QVTSHandle *s, std::vector<Row> &block, uint64_t *base, uint32_t *fetched) {
    *base = reinterpret_cast<uint64_t>(block.data());
    auto b = rowBindings();
    return ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0) == 0 &&
           ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER) == 0 &&
           ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, block.size(), QVTS_IS_UINTEGER) == 0 &&
           ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(base), QVTS_IS_POINTER) == 0 &&
           ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(fetched), QVTS_IS_POINTER) == 0;
}

// Text read into a number converts by the table services' own rules on
// every back end (a driver of its own may read "abc" as 0): text that is no
// number is an error of its row, which names the column and the row's
// number in the whole result.
TEST_P(TableServices, TextThatIsNoNumberIsAnErrorOfItsRow) {
    conn().exec("CREATE TABLE " + table + " (id INT, x VARCHAR(10), name VARCHAR(30), big VARCHAR(20))");
    conn().exec("INSERT INTO " + table + " VALUES (1, '2.5', 'a', ' 7 ')");
    conn().exec("INSERT INTO " + table + " VALUES (2, 'abc', 'b', '8')");
    conn().exec("INSERT INTO " + table + " VALUES (3, '4', 'c', '9x')");
    QVTSHandle *s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
    std::vector<Row> block(4);
    uint32_t fetched = 0;
    uint64_t base = 0;
    ASSERT_TRUE(bindRowBlock(ts, s, block, &base, &fetched));
    ts->Fetch(s);
    EXPECT_EQ(block[0].id, 1);
    EXPECT_DOUBLE_EQ(block[0].x, 2.5);
    EXPECT_EQ(block[0].big, 7);
    std::vector<std::string> texts;
    for (int32_t rec = 1;; rec++) {
        QVChar st[6] = {};
        int32_t native = 0, len = 0;
        QVChar text[600];
        if (ts->GetDiagRec(s, rec, st, &native, text, 600, &len) != 0) break;
        EXPECT_EQ(utf8(st, 5), "22018");
        texts.push_back(utf8(text, static_cast<size_t>(len < 599 ? len : 599)));
    }
    // One SQLSTATE's records come latest first.
    EXPECT_EQ(texts, (std::vector<std::string>{"The value of column 4 (big) in row 3 is not a value of the bound type.",
                                               "The value of column 2 (x) in row 2 is not a value of the bound type."}));
}

// Text read into a date converts by the table services' own rules on every
// back end: a day the month does not have (in the Gregorian calendar), a
// fifth year digit, a year before Christ or infinity is an error of its
// row, never another date.
TEST_P(TableServices, TextThatIsNoDateIsAnErrorOfItsRow) {
    struct Case { const char *text; bool date; int year, month, day; };
    const Case cases[] = {
        {"2024-02-29", true, 2024, 2, 29}, {"2000-02-29", true, 2000, 2, 29}, {"2024-12-31", true, 2024, 12, 31},
        {"2023-02-29", false, 0, 0, 0},    {"1900-02-29", false, 0, 0, 0},    {"2024-04-31", false, 0, 0, 0},
        {"2024-02-30", false, 0, 0, 0},    {"2024-13-01", false, 0, 0, 0},    {"12345-06-07", false, 0, 0, 0},
        {"0044-03-15 BC", false, 0, 0, 0}, {"infinity", false, 0, 0, 0},
    };
    conn().exec("CREATE TABLE " + table + " (id INT, d VARCHAR(20))");
    int id = 0;
    for (const Case &c : cases)
        conn().exec("INSERT INTO " + table + " VALUES (" + std::to_string(++id) + ", '" + c.text + "')");
    id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QVTSHandle *s = prepared("SELECT d FROM " + table + " WHERE id = " + std::to_string(++id));
        ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
        QVTSDateStruct d{};
        int64_t ind = 0;
        QVTSBindInfo b = outputColumn(1, QVTS_C_TYPE_DATE, reinterpret_cast<uint64_t>(&d), sizeof d,
                                      reinterpret_cast<uint64_t>(&ind));
        ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u);
        const QVStatus st = ts->Fetch(s);
        if (c.date) {
            EXPECT_EQ(st, 0u) << firstText(s);
            EXPECT_EQ(d.year, c.year);
            EXPECT_EQ(d.month, c.month);
            EXPECT_EQ(d.day, c.day);
        } else {
            EXPECT_FALSE(QVTS_PASSED(st));
            QVChar state[6] = {};
            int32_t native = 0, len = 0;
            QVChar text[600];
            ASSERT_EQ(ts->GetDiagRec(s, 1, state, &native, text, 600, &len), 0u);
            EXPECT_EQ(utf8(state, 5), "22018");
        }
        ts->FreeHandle(s);
    }
}

// A computed column has no declared type on SQLite: it takes the type of
// its first row's value, also when the query asks only for the result's
// shape, so that both back ends describe a count as BIGINT.
TEST_P(TableServices, AComputedColumnTakesTheTypeOfItsValues) {
    conn().exec("CREATE TABLE " + table + " (x DOUBLE PRECISION)");
    conn().exec("INSERT INTO " + table + " VALUES (1.5)");
    QVTSHandle *s = prepared("SELECT * FROM (SELECT count(*) AS n, sum(x) AS t FROM " + table + ") q WHERE 1 = 0");
    EXPECT_EQ(describedTypes(ts, s, 2), (std::vector<int32_t>{QVTS_BIGINT, QVTS_DOUBLE}));
    ts->FreeHandle(s);
}

TEST_P(TableServices, DescribeColumnsAndInfo) {
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    QVTSHandle *s = prepared("SELECT id, x, name, big FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    int32_t n = 0;
    ASSERT_EQ(ts->NumResultCols(s, &n), 0u);
    EXPECT_EQ(n, 4);
    struct Expect { const char *name; int32_t type; };
    const Expect want[] = {{"id", QVTS_INTEGER}, {"x", QVTS_DOUBLE}, {"name", QVTS_WVARCHAR}, {"big", QVTS_BIGINT}};
    for (int32_t c = 1; c <= 4; c++) {
        QVChar name[64];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        ASSERT_EQ(ts->DescribeCol(s, c, name, 64, &len, &type, &size, &digits, &nullable), 0u) << firstText(s);
        EXPECT_EQ(utf8(name, static_cast<size_t>(len)), want[c - 1].name);
        EXPECT_EQ(type, want[c - 1].type) << c;
        if (c == 3) {
            EXPECT_EQ(size, 30u);
        }
    }
    QVTSColAttrReq reqs[3] = {};
    reqs[0].column = 3;
    reqs[0].field = QVTS_DESC_CEI;
    reqs[1].column = 1;
    reqs[1].field = QVTS_DESC_CONCISE_TYPE;
    reqs[2].column = 9; // no such column
    reqs[2].field = QVTS_DESC_TYPE;
    int32_t statuses[3];
    ASSERT_EQ(ts->ColAttrArray(s, 3, reqs, statuses, 0), 0u);
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(reqs[0].inline_value, QV_CEI_UTF32);
    EXPECT_EQ(statuses[1], 0);
    EXPECT_EQ(reqs[1].inline_value, QVTS_INTEGER);
    EXPECT_NE(statuses[2], 0);
    QVChar dbms[256];
    int64_t len = 0;
    ASSERT_EQ(ts->GetInfo(conn().dbc(), QVTS_DBMS_NAME, dbms, sizeof dbms, &len), 0u);
    EXPECT_EQ(utf8(dbms, static_cast<size_t>(len / 4)), pg() ? "PostgreSQL" : "SQLite");
    QVChar catalog[256];
    ASSERT_EQ(ts->GetConnectAttr(conn().dbc(), QVTS_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &len), 0u);
    std::string database = "main";
    if (pg()) {
        // The database the connection string names.
        std::string cs = pgConnStr();
        size_t at = cs.find("Database=");
        ASSERT_NE(at, std::string::npos);
        database = cs.substr(at + 9, cs.find(';', at) - at - 9);
    }
    EXPECT_EQ(utf8(catalog, static_cast<size_t>(len / 4)), database);
    uint32_t idcase = 0;
    ASSERT_EQ(ts->GetInfo(conn().dbc(), QVTS_COLUMN_IDENTIFIER_CASE, &idcase, QVTS_IS_UINTEGER, nullptr), 0u);
    EXPECT_EQ(idcase, pg() ? 2u : 4u); // lower / mixed
    ts->FreeHandle(s);
}

// A DECIMAL or NUMERIC declared without its precision keeps its fraction:
// SQLite holds such values as doubles, PostgreSQL gives them a scale.
TEST_P(TableServices, DecimalsWithoutPrecisionKeepTheirFractions) {
    conn().exec("CREATE TABLE " + table + " (n NUMERIC, d DECIMAL, m NUMERIC(10,2))");
    QVTSHandle *s = prepared("SELECT n, d, m FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    for (int32_t c = 1; c <= 3; c++) {
        QVChar name[16];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        ASSERT_EQ(ts->DescribeCol(s, c, name, 16, &len, &type, &size, &digits, &nullable), 0u) << firstText(s);
        if (c == 3) {
            EXPECT_EQ(digits, 2) << "a declared scale stays";
        } else {
            // PostgreSQL's driver says NUMERIC(28,6): the server's own
            // description shows the column has no precision of its own.
            EXPECT_EQ(type, QVTS_DOUBLE) << c;
        }
    }
    ts->FreeHandle(s);
}

// Text declared without a size (varchar or bpchar without a length, text)
// is described with one size on both databases, before the statement runs
// and after; a declared size stays.  The size attributes agree.
TEST_P(TableServices, TextWithoutADeclaredSizeHasTheUnsizedWidth) {
    struct Case {
        const char *declared;
        uint64_t size;
    } cases[] = {{"VARCHAR", 8192}, {"TEXT", 8192}, {"BPCHAR", 8192}, {"VARCHAR(300)", 300}, {"CHAR(4)", 4}};
    std::string columns;
    for (size_t i = 0; i < std::size(cases); i++)
        columns += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    conn().exec("CREATE TABLE " + table + " (" + columns + ")");
    conn().exec("INSERT INTO " + table + " VALUES ('a', 'b', 'c', 'd', 'e')");
    for (bool executed : {false, true}) {
        QVTSHandle *s = prepared("SELECT * FROM " + table);
        if (executed) {
            ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
        }
        for (size_t i = 0; i < std::size(cases); i++) {
            const int32_t col = int32_t(i + 1);
            QVChar name[16];
            int32_t len = 0, type = 0, digits = 0, nullable = 0;
            uint64_t size = 0, length = 0, display = 0;
            ASSERT_EQ(ts->DescribeCol(s, col, name, 16, &len, &type, &size, &digits, &nullable), 0u) << firstText(s);
            EXPECT_EQ(size, cases[i].size) << cases[i].declared << (executed ? " executed" : " prepared");
            ASSERT_EQ(ts->ColAttribute(s, col, QVTS_DESC_LENGTH, &length, QVTS_IS_UBIGINT, nullptr), 0u) << firstText(s);
            EXPECT_EQ(length, cases[i].size) << cases[i].declared;
            ASSERT_EQ(ts->ColAttribute(s, col, QVTS_DESC_DISPLAY_SIZE, &display, QVTS_IS_UBIGINT, nullptr), 0u) << firstText(s);
            EXPECT_EQ(display, cases[i].size) << cases[i].declared;
        }
        ts->FreeHandle(s);
    }
}

// PostgreSQL's values of other types that its driver reads as text (json,
// xml, an interval, a time with its zone) have the width of text without a
// size, not the driver's guess (255, or 32 for an interval), which would
// cut longer values; a boolean and a "char" keep the sizes the driver knows.
TEST_P(TableServices, PgOtherTypesReadAsTextHaveTheUnsizedWidth) {
    if (!pg()) GTEST_SKIP() << "PostgreSQL's own types";
    struct Case {
        const char *declared;
        uint64_t size;
    } cases[] = {{"JSON", 8192}, {"XML", 8192}, {"INTERVAL", 8192}, {"TIMETZ", 8192}, {"BOOLEAN", 5}, {"\"char\"", 1}};
    std::string columns;
    for (size_t i = 0; i < std::size(cases); i++)
        columns += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    conn().exec("CREATE TABLE " + table + " (" + columns + ")");
    QVTSHandle *s = prepared("SELECT * FROM " + table);
    for (size_t i = 0; i < std::size(cases); i++) {
        QVChar name[16];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        ASSERT_EQ(ts->DescribeCol(s, int32_t(i + 1), name, 16, &len, &type, &size, &digits, &nullable), 0u) << firstText(s);
        EXPECT_EQ(size, cases[i].size) << cases[i].declared;
    }
    ts->FreeHandle(s);
}

// SQLite's INTEGER is its 64-bit integer: such a column is described as
// BIGINT there, so values beyond 32 bits read back whole; INT is the
// 32-bit column the dialect writes for one.
TEST_P(TableServices, SqliteIntegerColumnsHoldSixtyFourBits) {
    if (pg()) GTEST_SKIP() << "PostgreSQL's INTEGER is 32-bit";
    conn().exec("CREATE TABLE " + table + " (i INTEGER, n INT, p INTEGER PRIMARY KEY)");
    QVTSHandle *s = prepared("SELECT i, n, p FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    EXPECT_EQ(describedTypes(ts, s, 3), (std::vector<int32_t>{QVTS_BIGINT, QVTS_INTEGER, QVTS_BIGINT}));
    ts->FreeHandle(s);
}

// SQLite keeps whatever size a declared type states: a size that is no
// number is no size (the width of text declared without one), and one
// past the 64-bit range stays the largest, so that the column is refused
// as too wide instead of read into one character.
TEST_P(TableServices, SqliteDeclaredSizesThatAreNoNumbersOrPastTheRange) {
    if (pg()) GTEST_SKIP() << "PostgreSQL refuses such types";
    struct Case {
        const char *declared;
        uint64_t size;
    } cases[] = {
        {"VARCHAR(-5)", 8192},
        {"VARCHAR(+7)", 7},
        {"VARCHAR(99999999999999999999)", uint64_t(INT64_MAX)},
        {"VARCHAR(18446744073709551611)", uint64_t(INT64_MAX)},
        {"VARCHAR( 12 )", 12},
        {"VARCHAR(4294967297)", 4294967297u},
    };
    std::string columns;
    for (size_t i = 0; i < std::size(cases); i++)
        columns += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    conn().exec("CREATE TABLE " + table + " (" + columns + ")");
    QVTSHandle *s = prepared("SELECT * FROM " + table);
    for (size_t i = 0; i < std::size(cases); i++) {
        QVChar name[16];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        ASSERT_EQ(ts->DescribeCol(s, int32_t(i + 1), name, 16, &len, &type, &size, &digits, &nullable), 0u)
            << firstText(s);
        EXPECT_EQ(type, QVTS_WVARCHAR) << cases[i].declared;
        EXPECT_EQ(size, cases[i].size) << cases[i].declared;
    }
    ts->FreeHandle(s);
}

TEST_P(TableServices, TextExecutedDirectlyRunsAgain) {
    conn().exec("CREATE TABLE " + table + " (id INTEGER)");
    QVTSHandle *s = conn().stmt();
    QVText ins = qv("INSERT INTO " + table + " VALUES (7)");
    ASSERT_EQ(ts->ExecDirect(s, ins.data(), static_cast<int64_t>(ins.size())), 0u) << firstText(s);
    ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
    int64_t count = 0;
    ASSERT_EQ(ts->RowCount(s, &count), 0u);
    EXPECT_EQ(count, 1);
    ts->FreeHandle(s);
    s = prepared("SELECT id, id, 'x', id FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    EXPECT_EQ(fetchAll(ts, s, 5).size(), 2u);
    ts->FreeHandle(s);
}

TEST_P(TableServices, DescribeAPreparedStatementBeforeItRuns) {
    conn().exec("CREATE TABLE " + table + " (id INT, name VARCHAR(12))");
    QVTSHandle *s = prepared("SELECT id, name FROM " + table + " WHERE 1 = 0");
    int32_t n = 0;
    ASSERT_EQ(ts->NumResultCols(s, &n), 0u) << firstText(s);
    EXPECT_EQ(n, 2);
    QVChar name[16];
    int32_t len = 0, type = 0;
    ASSERT_EQ(ts->DescribeCol(s, 2, name, 16, &len, &type, nullptr, nullptr, nullptr), 0u) << firstText(s);
    EXPECT_EQ(utf8(name, static_cast<size_t>(len)), "name");
    EXPECT_EQ(type, QVTS_WVARCHAR);
    // Freed without ever running.
    EXPECT_EQ(ts->FreeHandle(s), 0u);
}

TEST_P(TableServices, DialectTypeNamesCreateUsableColumns) {
    const int32_t types[] = {QVTS_INTEGER, QVTS_BIGINT, QVTS_SMALLINT, QVTS_DOUBLE, QVTS_REAL, QVTS_WVARCHAR,
                             QVTS_WCHAR, QVTS_VARCHAR, QVTS_DECIMAL, QVTS_TYPE_DATE, QVTS_TYPE_TIMESTAMP,
                             QVTS_VARBINARY, QVTS_TINYINT};
    std::string ddl = "CREATE TABLE " + table + " (";
    int i = 0;
    for (int32_t t : types) {
        QVChar name[64];
        int32_t len = 0;
        ASSERT_EQ(ts->TypeName(conn().dbc(), t, 12, 2, name, 64, &len), 0u) << t;
        ddl += (i ? ", c" : "c") + std::to_string(i) + " " + utf8(name, static_cast<size_t>(len));
        i++;
    }
    conn().exec(ddl + ")");
    conn().exec("INSERT INTO " + table + " (c0, c9, c10) VALUES (5, '2024-02-29', '2024-02-29 13:14:15.5')");
    QVTSHandle *s = prepared("SELECT c0, c9, c10 FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    QVTSDateStruct d{};
    QVTSTimestampStruct t{};
    int32_t c0 = 0;
    int64_t ind[3];
    QVTSBindInfo b[3] = {};
    uint32_t ctypes[] = {QVTS_C_SINTEGER, QVTS_C_TYPE_DATE, QVTS_C_TYPE_TIMESTAMP};
    void *places[] = {&c0, &d, &t};
    for (int k = 0; k < 3; k++)
        b[k] = outputColumn(static_cast<uint32_t>(k + 1), ctypes[k], reinterpret_cast<uint64_t>(places[k]), 16,
                            reinterpret_cast<uint64_t>(&ind[k]));
    ASSERT_EQ(ts->BindArray(s, 3, b, nullptr, 0), 0u);
    ASSERT_EQ(ts->Fetch(s), 0u) << firstText(s);
    EXPECT_EQ(c0, 5);
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.second, 15);
    EXPECT_EQ(t.fraction, 500000000u);
    ts->FreeHandle(s);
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
    // edge at each end of a value, text that just fits its place and text
    // one character too long for it (cut, with its whole length).
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(60), big BIGINT)");
    const std::vector<std::string> names = {"\x7f", "\u0080", "a\x7f\u0080", "\u00ff" + std::string(20, 'b'),
                                            std::string(20, 'c') + "\u00e9", std::string(39, 'd'),
                                            std::string(40, 'e'), "", "\x01"};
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

TEST_P(TableServices, PgOneCopyServesTheCallsOfABulkAddition) {
    // Two statements add rows to two tables in turn, each call of one
    // ending the other's COPY: every row arrives.  A COPY that the server
    // refuses and that another use of the connection ends keeps the
    // failure for its statement's next call; none of its rows is kept.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    const std::string other = table + "_b";
    conn().exec("CREATE TABLE " + table + " (id INT CHECK (id <> 450), x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    conn().exec("CREATE TABLE " + other + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    uint64_t baseA = 0, baseB = 0;
    QVTSHandle *a = conn().stmt(), *b = conn().stmt();
    readyBulk(ts, a, table, &baseA);
    readyBulk(ts, b, other, &baseB);
    for (int k = 0; k < 4; k++) {
        std::vector<Row> ra = sampleRows(k * 50, 50), rb = sampleRows(k * 50, 50);
        ASSERT_EQ(addRows(ts, a, &baseA, ra), 0u) << firstText(a);
        ASSERT_EQ(addRows(ts, b, &baseB, rb), 0u) << firstText(b);
    }
    ASSERT_EQ(ts->BulkOperations(a, QVTS_BULK_END), 0u) << firstText(a);
    ASSERT_EQ(ts->BulkOperations(b, QVTS_BULK_END), 0u) << firstText(b);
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

/* One bound place of the typed reads: the value and its indicator. */
struct Cell {
    char value[96];
    int64_t ind;
};
constexpr int kTypedColumns = 9;
struct TypedRow {
    Cell c[kTypedColumns];
};

/* What a read of a query into every column bound as one C type gave: the
 * rows' places (rows the read refused are left out), their statuses and the
 * first state of each fetch. */
struct TypedRead {
    std::vector<TypedRow> rows;
    std::vector<uint32_t> status;
    std::vector<std::string> states;
};

TypedRead readTyped(const QVTSService *ts, QVTSHandle *s, uint32_t ctype, uint32_t rowset) {
    TypedRead out;
    std::vector<TypedRow> block(rowset);
    std::vector<uint32_t> status(rowset);
    uint32_t fetched = 0;
    uint64_t base = reinterpret_cast<uint64_t>(block.data());
    std::vector<QVTSBindInfo> b;
    for (int i = 0; i < kTypedColumns; i++)
        b.push_back(outputColumn(static_cast<uint32_t>(i + 1), ctype, offsetof(TypedRow, c) + i * sizeof(Cell) + offsetof(Cell, value),
                                 sizeof(Cell::value), offsetof(TypedRow, c) + i * sizeof(Cell) + offsetof(Cell, ind), 8,
                                 QV_CEI_UTF32));
    EXPECT_EQ(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), 0u);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(TypedRow), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, rowset, QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
    for (int guard = 0; guard < 100000; guard++) {
        std::memset(block.data(), 0, sizeof(TypedRow) * rowset);
        QVStatus st = ts->Fetch(s);
        if (st == QVTS_NO_DATA) break;
        out.states.push_back(std::to_string(st) + " " + firstState(s));
        if (st != 0 && st != QVTS_SUCCESS_WITH_INFO && st != QVTS_ERROR) break;
        for (uint32_t k = 0; k < fetched; k++) {
            out.status.push_back(status[k]);
            if (status[k] == QVTS_ROW_SUCCESS || status[k] == QVTS_ROW_SUCCESS_WITH_INFO) out.rows.push_back(block[k]);
        }
        if (st == QVTS_ERROR && fetched == 0) break;
    }
    return out;
}

TEST_P(TableServices, PgReadsInAutocommitGiveWhatTheDriverGives) {
    // In autocommit a query's rows come through the connection's libpq
    // session; in a transaction through the driver.  Every column type read
    // there, bound as every C type, reads the same both ways: values at
    // their limits, special numbers, text of every kind, text that is no
    // number, nulls, rowsets across the session's pages.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    conn().exec("CREATE TABLE " + table +
                " (k INT, i2 SMALLINT, i4 INTEGER, i8 BIGINT, f8 DOUBLE PRECISION, f4 REAL, num NUMERIC(40,10),"
                " tx TEXT, vc VARCHAR(20), bc CHAR(6))");
    conn().exec("INSERT INTO " + table + " VALUES"
                " (1, -32768, -2147483648, -9223372036854775808, 'NaN', 0.1, 12345678901234567890.0123456789,"
                "  'abc', '  7', 'ab'),"
                " (2, 32767, 2147483647, 9223372036854775807, 'Infinity', 3.4e38, -0.5, '', 'x', 'abcdef'),"
                " (3, 0, 0, 9007199254740993, '-Infinity', 'NaN', 1e-10, 'Grüße 𝄞', '12', ' 42'),"
                " (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
                " (5, 1, -1, 1, 0.1, -1.5, 7, '1e3', '-0', '9'),"
                " (6, 2, 2, 2, -0.0, 1e-30, 0, ' 42 ', '3.5', 'z'),"
                " (7, 3, 3, 3, 1e-310, 2, 2.5, '" + std::string(300, '1') + "', '007', '1'),"
                " (8, 4, 4, 4, 1.7976931348623157e308, 3, 1, 'twelve', '', ''),"
                // Text with the characters a row of COPY text escapes.
                " (9, 5, 5, 5, 0.5, 0.5, 0.5, E'Grüße\\t𝄞\\n tab\\there', E'new\\nline\\r', E'\\\\N'),"
                " (10, 6, 6, 6, 1, 1, 1, E'\\\\ back\\\\slash \\\\N\\\\', chr(8) || chr(12) || chr(11) || E'\\t 7',"
                "  E'\\\\'),"
                " (11, 7, 7, 7, 2, 2, 2, E'\\\\N', '', ' ')");
    conn().exec("INSERT INTO " + table + " SELECT 100 + g, g % 1000, g, g * 3, g / 7.0, g, g / 4.0, 'row ' || g,"
                " g::text, 'c' FROM generate_series(1, 33000) g");
    // The second query's columns all travel in the server's binary form
    // into floating numbers and text; the third's into every C type.
    const std::string queries[] = {"SELECT i2, i4, i8, f8, f4, num, tx, vc, bc FROM " + table + " ORDER BY k",
                                   "SELECT i2, i4, i8, f8, tx, vc, bc, i8, f8 FROM " + table + " ORDER BY k",
                                   "SELECT i2, i4, i8, tx, vc, bc, k, i8, i2 FROM " + table + " ORDER BY k"};
    for (const std::string &sql : queries)
    for (uint32_t ctype : {uint32_t(QVTS_C_DOUBLE), uint32_t(QVTS_C_QVCHAR), uint32_t(QVTS_C_SBIGINT),
                           uint32_t(QVTS_C_SINTEGER)}) {
        SCOPED_TRACE(sql + ", C type " + std::to_string(ctype));
        TypedRead read[2];
        for (int driver = 0; driver < 2; driver++) {
            if (driver) {
                ASSERT_EQ(ts->SetConnectAttr(conn().dbc(), QVTS_ATTR_AUTOCOMMIT, 0, QVTS_IS_UINTEGER), 0u);
            }
            QVTSHandle *s = prepared(sql);
            ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
            read[driver] = readTyped(ts, s, ctype, 7);
            ts->FreeHandle(s);
            if (driver) {
                ts->EndTran(conn().dbc(), QVTS_COMMIT);
                ASSERT_EQ(ts->SetConnectAttr(conn().dbc(), QVTS_ATTR_AUTOCOMMIT, 1, QVTS_IS_UINTEGER), 0u);
            }
        }
        EXPECT_EQ(read[0].states, read[1].states);
        EXPECT_EQ(read[0].status, read[1].status);
        ASSERT_EQ(read[0].rows.size(), read[1].rows.size());
        EXPECT_GE(read[0].status.size(), 33008u); // past the first page of rows
        for (size_t r = 0; r < read[0].rows.size(); r++)
            for (int c = 0; c < kTypedColumns; c++) {
                const Cell &a = read[0].rows[r].c[c], &d = read[1].rows[r].c[c];
                EXPECT_EQ(a.ind, d.ind) << "row " << r << " column " << c + 1;
                EXPECT_EQ(std::memcmp(a.value, d.value, sizeof a.value), 0) << "row " << r << " column " << c + 1;
            }
    }
}

TEST_P(TableServices, PgAReadInAutocommitHoldsNoLockOnItsTable) {
    // The rows of a read through the libpq session are the server's once
    // the query has run: the driver's own session may drop the table in
    // the middle of the read (a lock held by the other session would stop
    // it for good), and the read still gives every row.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    conn().exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    conn().exec("INSERT INTO " + table + " SELECT g, g * 0.25, 'n' || g, g FROM generate_series(1, 30) g");
    QVTSHandle *s = prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id");
    ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
    std::vector<Row> block(10);
    uint32_t fetched = 0;
    uint64_t base = 0;
    ASSERT_TRUE(bindRowBlock(ts, s, block, &base, &fetched));
    ASSERT_EQ(ts->Fetch(s), 0u) << firstText(s);
    ASSERT_EQ(fetched, 10u);
    EXPECT_EQ(block[0].id, 1);
    std::string state;
    EXPECT_EQ(conn().exec("DROP TABLE " + table, &state), 0u) << state;
    int last = 0;
    while (ts->Fetch(s) == 0)
        for (uint32_t k = 0; k < fetched; k++) last = block[k].id;
    EXPECT_EQ(last, 30);
    ts->FreeHandle(s);
}

/* Makes the table afresh with the rows 1 to n of (id, x, name, big): g,
 * g / 4, 'n' and g, g. */
void numberedTable(Connection &c, const std::string &table, int n) {
    c.exec("DROP TABLE IF EXISTS " + table);
    c.exec("CREATE TABLE " + table + " (id INT, x DOUBLE PRECISION, name VARCHAR(30), big BIGINT)");
    c.exec("INSERT INTO " + table + " SELECT g, g * 0.25, 'n' || g, g FROM generate_series(1, " + std::to_string(n) +
           ") g");
}

/* Runs a prepared query with its rows bound into block; the statement. */
QVTSHandle *executedInto(const QVTSService *ts, QVTSHandle *s, std::vector<Row> &block, uint64_t *base,
                         uint32_t *fetched) {
    EXPECT_EQ(ts->Execute(s), 0u) << firstText(s);
    EXPECT_TRUE(bindRowBlock(ts, s, block, base, fetched));
    return s;
}

/* Reads a statement's rows from where its reading stands to the end: how
 * many, the last id, and the status of the fetch that ended it. */
struct ReadRest {
    int64_t rows = 0;
    int last = 0;
    QVStatus end = 0;
    std::string state;
};
ReadRest readRest(const QVTSService *ts, QVTSHandle *s, const std::vector<Row> &block, const uint32_t &fetched) {
    ReadRest r;
    while ((r.end = ts->Fetch(s)) == 0)
        for (uint32_t k = 0; k < fetched; k++, r.rows++) r.last = block[k].id;
    if (r.end != QVTS_NO_DATA) r.state = firstState(s);
    return r;
}

/* A read of the numbered table in the order of its ids, its rows bound
 * into a block of 1000. */
struct NumberedRead {
    std::vector<Row> block = std::vector<Row>(1000);
    uint32_t fetched = 0;
    uint64_t base = 0;
    QVTSHandle *s = nullptr;
};

QVTSHandle *TableServices::openNumberedRead(NumberedRead &read, int n) {
    numberedTable(conn(), table, n);
    return read.s = executedInto(ts, prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id"), read.block,
                                 &read.base, &read.fetched);
}

TEST_P(TableServices, PgAReadGivesItsRowsWhileADriversSessionChangesItsTable) {
    // A read through a libpq session makes its rows as it fetches them and
    // holds a lock on its table meanwhile.  A statement of a driver's
    // session, of this connection or of another one of the process, that
    // needs a lock the read holds, or writes into the table, runs in the
    // middle of the read (past its first page, with the next one on its
    // way and more to come): the read keeps the rest of its rows first, and gives every row
    // the table held when the read began.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    struct Case {
        const char *sql; // % stands for the table
        bool inTransaction, otherConnection;
    };
    const Case cases[] = {
        {"DROP TABLE %", false, false},
        {"ALTER TABLE % ADD COLUMN extra INT", false, false},
        {"TRUNCATE %", false, false},
        {"LOCK TABLE % IN ACCESS EXCLUSIVE MODE", true, false},
        {"INSERT INTO % SELECT g, 0, 'late', g FROM generate_series(1, 5) g", false, false},
        {"DELETE FROM % WHERE id > 100", false, false},
        {"DROP TABLE %", false, true},
        {"LOCK TABLE % IN ACCESS EXCLUSIVE MODE", true, true},
    };
    Connection other(Backend::Pg);
    // A wait for a lock that would never end ends the statement instead.
    for (Connection *c : {&conn(), &other}) c->exec("SET lock_timeout = '20s'");
    for (const Case &k : cases) {
        std::string sql = k.sql;
        sql.replace(sql.find('%'), 1, table);
        SCOPED_TRACE(sql + (k.otherConnection ? " (another connection)" : ""));
        NumberedRead read;
        QVTSHandle *s = openNumberedRead(read, 100000);
        const std::vector<Row> &block = read.block;
        const uint32_t &fetched = read.fetched;
        for (int f = 0; f < 34; f++) ASSERT_EQ(ts->Fetch(s), 0u) << firstText(s);
        EXPECT_EQ(block[fetched - 1].id, 34000);
        Connection &writer = k.otherConnection ? other : conn();
        if (k.inTransaction) {
            ASSERT_EQ(ts->SetConnectAttr(writer.dbc(), QVTS_ATTR_AUTOCOMMIT, 0, QVTS_IS_UINTEGER), 0u);
        }
        std::string state;
        EXPECT_EQ(writer.exec(sql, &state), 0u) << state;
        const ReadRest rest = readRest(ts, s, block, fetched);
        EXPECT_EQ(rest.end, static_cast<QVStatus>(QVTS_NO_DATA)) << rest.state;
        EXPECT_EQ(rest.rows, 66000);
        EXPECT_EQ(rest.last, 100000);
        ts->FreeHandle(s);
        if (k.inTransaction) {
            EXPECT_EQ(ts->EndTran(writer.dbc(), QVTS_COMMIT), 0u);
            ASSERT_EQ(ts->SetConnectAttr(writer.dbc(), QVTS_ATTR_AUTOCOMMIT, 1, QVTS_IS_UINTEGER), 0u);
        }
    }
}

TEST_P(TableServices, PgAReadThatFailsPartWayEndsAloneWithTheServersError) {
    // A query that fails on the server after rows of it were handed out
    // ends with the server's error; the read opened before it on the same
    // session still gives all its rows, and the session serves the next
    // read.  One that fails before its first row is the driver's to run
    // and report, as it always was.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    numberedTable(conn(), table, 40000);
    std::vector<Row> first(100), failing(1000);
    uint32_t firstFetched = 0, failingFetched = 0;
    uint64_t firstBase = 0, failingBase = 0;
    QVTSHandle *a = executedInto(ts, prepared("SELECT id, x, name, big FROM " + table + " ORDER BY id"), first,
                                 &firstBase, &firstFetched);
    ASSERT_EQ(ts->Fetch(a), 0u) << firstText(a);
    // Row 40000 divides by zero.
    QVTSHandle *b = executedInto(ts, prepared("SELECT id, x, name, 1 / (40000 - id) FROM " + table), failing,
                                 &failingBase, &failingFetched);
    const ReadRest broken = readRest(ts, b, failing, failingFetched);
    EXPECT_EQ(broken.end, static_cast<QVStatus>(QVTS_ERROR));
    EXPECT_EQ(broken.state, "22012");
    EXPECT_GE(broken.rows, 32000);
    ts->FreeHandle(b);
    const ReadRest whole = readRest(ts, a, first, firstFetched);
    EXPECT_EQ(whole.end, static_cast<QVStatus>(QVTS_NO_DATA)) << whole.state;
    EXPECT_EQ(whole.rows, 39900);
    EXPECT_EQ(whole.last, 40000);
    ts->FreeHandle(a);
    // Before its first row: the driver runs the query and reports it.
    QVTSHandle *c = prepared("SELECT id, x, name, 1 / (id - id) FROM " + table + " ORDER BY id");
    const QVStatus st = ts->Execute(c);
    EXPECT_EQ(st, static_cast<QVStatus>(QVTS_ERROR));
    EXPECT_EQ(firstState(c), "22012");
    ts->FreeHandle(c);
    EXPECT_EQ(countWhere(table, "id > 0"), 40000);
}

TEST_P(TableServices, PgAReadHeldPartWayGivesItsRowsThenTheServersError) {
    // A read whose query fails on the server after rows of it were handed
    // out, held part way by a statement of the driver's session: it gives
    // the rows before the failure, in order, then ends with the server's
    // error; its rows travel in the server's binary form, or in text where
    // a column's values do not read the same from that.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    // Row 40000 divides by zero.
    for (const char *x : {"x", "CAST(x AS NUMERIC(20, 4))"}) {
        SCOPED_TRACE(x);
        numberedTable(conn(), table, 40000);
        std::vector<Row> block(1000);
        uint32_t fetched = 0;
        uint64_t base = 0;
        QVTSHandle *s = executedInto(
            ts, prepared(std::string("SELECT id, ") + x + ", name, 1 / (40000 - id) FROM " + table), block, &base,
            &fetched);
        ASSERT_EQ(ts->Fetch(s), 0u) << firstText(s);
        ASSERT_EQ(fetched, 1000u);
        std::string state;
        EXPECT_EQ(conn().exec("UPDATE " + table + " SET name = 'n1' WHERE id = 1", &state), 0u) << state;
        const ReadRest rest = readRest(ts, s, block, fetched);
        EXPECT_EQ(rest.end, static_cast<QVStatus>(QVTS_ERROR));
        EXPECT_EQ(rest.state, "22012");
        EXPECT_GE(rest.rows, 31000);
        EXPECT_EQ(rest.last, 1000 + rest.rows);
        ts->FreeHandle(s);
    }
}

TEST_P(TableServices, PgAReadEndedEarlyLeavesNoLockAndTheNextReadGivesEveryRow) {
    // A read freed after its first rowset, its query still sending: the
    // table is free at once for a statement that needs every lock, and the
    // next read of the connection gives all its rows.
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    conn().exec("SET lock_timeout = '20s'");
    NumberedRead early;
    QVTSHandle *s = openNumberedRead(early, 100000);
    ASSERT_EQ(ts->Fetch(s), 0u) << firstText(s);
    EXPECT_EQ(early.block[999].id, 1000);
    ts->FreeHandle(s);
    std::string state;
    EXPECT_EQ(conn().exec("DROP TABLE " + table, &state), 0u) << state;
    NumberedRead whole;
    s = openNumberedRead(whole, 100000);
    const ReadRest all = readRest(ts, s, whole.block, whole.fetched);
    EXPECT_EQ(all.end, static_cast<QVStatus>(QVTS_NO_DATA)) << all.state;
    EXPECT_EQ(all.rows, 100000);
    EXPECT_EQ(all.last, 100000);
    ts->FreeHandle(s);
}

TEST_P(TableServices, PgAReadOfAQueryNamingNoOrderGivesTheRowsInTheTablesOrder) {
    // The read session runs no parallel workers: a query that names no
    // order (an ORDER BY only in a string or a comment) gives its rows in
    // the order one process makes them, here the order they were added in,
    // and the rows an ORDER BY ranks alike come in the same order each time
    // the query is read (with workers they came in any order).
    if (!pg()) GTEST_SKIP() << "PostgreSQL only";
    numberedTable(conn(), table, 200000);
    conn().exec("ANALYZE " + table);
    const std::string where = "SELECT id, x, name, big FROM " + table + " WHERE id % 100 = 0";
    std::vector<int32_t> firstOrder;
    for (const std::string &sql : {where, where + " AND name <> 'n) ORDER BY (id'", where + " -- ORDER BY id",
                                   where + " /* ORDER BY /* id */ */", where + " ORDER BY big / 1000",
                                   where + " ORDER BY big / 1000", where + " ORDER BY big / 1000"}) {
        SCOPED_TRACE(sql);
        QVTSHandle *s = prepared(sql);
        ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
        const std::vector<Row> rows = fetchAll(ts, s, 500);
        ts->FreeHandle(s);
        ASSERT_EQ(rows.size(), 2000u);
        const bool ordered = sql.find("1000") != std::string::npos; // rows ranked alike come in any order
        for (size_t k = 0; k < rows.size(); k++)
            if (ordered) ASSERT_TRUE(k == 0 || rows[k - 1].big / 1000 <= rows[k].big / 1000) << "row " << k;
            else ASSERT_EQ(rows[k].id, static_cast<int32_t>(100 * (k + 1))) << "row " << k;
        if (!ordered) continue;
        std::vector<int32_t> order;
        for (const Row &r : rows) order.push_back(r.id);
        if (firstOrder.empty()) firstOrder = order;
        else EXPECT_EQ(order, firstOrder) << "rows ranked alike came in another order";
    }
}

TEST_P(TableServices, TransactionsRollBack) {
    conn().exec("CREATE TABLE " + table + " (id INTEGER)");
    ASSERT_EQ(ts->SetConnectAttr(conn().dbc(), QVTS_ATTR_AUTOCOMMIT, 0, QVTS_IS_UINTEGER), 0u);
    conn().exec("INSERT INTO " + table + " VALUES (1)");
    ASSERT_EQ(ts->EndTran(conn().dbc(), QVTS_ROLLBACK), 0u);
    conn().exec("INSERT INTO " + table + " VALUES (2)");
    ASSERT_EQ(ts->EndTran(conn().dbc(), QVTS_COMMIT), 0u);
    ASSERT_EQ(ts->SetConnectAttr(conn().dbc(), QVTS_ATTR_AUTOCOMMIT, 1, QVTS_IS_UINTEGER), 0u);
    QVTSHandle *s = prepared("SELECT id, id, 'x', id FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    auto rows = fetchAll(ts, s, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 2);
    ts->FreeHandle(s);
}

INSTANTIATE_TEST_SUITE_P(Backends, TableServices, ::testing::Values(Backend::SQLite, Backend::Pg),
                         [](const ::testing::TestParamInfo<Backend> &i) {
                             return std::string(i.param == Backend::Pg ? "Pg" : "SQLite");
                         });

} // namespace

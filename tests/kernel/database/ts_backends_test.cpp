// The table services against both back ends: the same cases run on SQLite
// and on PostgreSQL (through ODBC); the PostgreSQL cases are named ...Pg and
// skip when YALD_PG_CONNSTR is not set.
// Here: rowsets, text and nulls, statement errors and attributes, cancel,
// conversions of a row's text, describing columns, transactions; the
// array inserts and bulk additions and the PostgreSQL reads in files of
// their own.
#include "ts_backends.h"

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace tstest {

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
    // A sorted read, and a scan (which SQLite reads a rowset a step).
    for (const char *order : {" ORDER BY id", ""}) {
        SCOPED_TRACE(*order ? "sorted" : "a scan");
        QVTSHandle *s = prepared("SELECT id, x, name, big FROM " + table + order);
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
        EXPECT_EQ(block[1].id, 2);
        ts->FreeHandle(s);
    }
}

// Text read into a number converts by the table services' own rules on
// every back end (a driver of its own may read "abc" as 0): text that is no
// number is an error of its row, which names the column and the row's
// number in the whole result.
TEST_P(TableServices, FetchesStoreEveryTypeWithEveryIndicatorWidth) {
    // Each common C type fetched with an indicator of each width, or none:
    // the value in its place, the indicator written at its own width with
    // the bytes past it untouched, and a null where the width can say so.
    using Place = IndicatedPlace;
    struct Case {
        const char *what;
        uint32_t ctype;
        int64_t tlen;
        const char *value; // SQL text of the value
        std::vector<unsigned char> bytes; // the value as stored
    };
    auto bytesOf = [](const auto &x) {
        std::vector<unsigned char> v(sizeof x);
        std::memcpy(v.data(), &x, sizeof x);
        return v;
    };
    std::vector<unsigned char> text(3 * 4 + 4, 0);
    for (int i = 0; i < 3; i++) text[static_cast<size_t>(i) * 4] = static_cast<unsigned char>('x' + i);
    const Case cases[] = {
        {"SBIGINT", QVTS_C_SBIGINT, 8, "-9223372036854775808", bytesOf(INT64_MIN)},
        {"SINTEGER", QVTS_C_SINTEGER, 4, "2147483647", bytesOf(INT32_MAX)},
        {"SSMALLINT", QVTS_C_SSMALLINT, 2, "-32768", bytesOf(int16_t{INT16_MIN})},
        {"STINYINT", QVTS_C_STINYINT, 1, "127", bytesOf(int8_t{127})},
        {"DOUBLE", QVTS_C_DOUBLE, 8, "-2.25", bytesOf(-2.25)},
        {"QVCHAR", QVTS_C_QVCHAR, 64, "'xyz'", text},
    };
    for (const Case &c : cases)
        for (int32_t width : {0, 1, 2, 4, 8}) {
            SCOPED_TRACE(std::string(c.what) + ", indicator of " + std::to_string(width) + " bytes");
            const bool withNull = width != 0;
            QVTSHandle *s = prepared(std::string("SELECT ") + c.value + (withNull ? " UNION ALL SELECT NULL" : ""));
            ASSERT_EQ(ts->Execute(s), 0u) << firstText(s);
            std::vector<Place> rows(4);
            for (Place &r : rows) std::memset(&r, 0xab, sizeof r);
            QVTSBindInfo b = outputColumn(1, c.ctype, offsetof(Place, value), c.tlen,
                                          width ? offsetof(Place, ind) : QVTS_NO_OFFSET,
                                          static_cast<uint32_t>(width == 8 ? 0 : width), QV_CEI_UTF32);
            ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u) << firstText(s);
            uint64_t base = reinterpret_cast<uint64_t>(rows.data());
            uint32_t fetched = 0;
            ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Place), QVTS_IS_UINTEGER);
            ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, rows.size(), QVTS_IS_UINTEGER);
            ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
            ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
            ASSERT_TRUE(QVTS_PASSED(ts->Fetch(s))) << firstText(s);
            ts->FreeHandle(s);
            ASSERT_EQ(fetched, withNull ? 2u : 1u);
            EXPECT_EQ(std::memcmp(rows[0].value, c.bytes.data(), c.bytes.size()), 0);
            const int64_t length = c.ctype == QVTS_C_QVCHAR ? 12 : static_cast<int64_t>(c.bytes.size());
            for (size_t k = 0; k < fetched; k++) {
                SCOPED_TRACE("row " + std::to_string(k));
                unsigned char want[8];
                std::memset(want, 0xab, sizeof want);
                const int64_t ind = k == 0 ? length : QVTS_NULL_DATA;
                putIndicator(want, width, ind);
                EXPECT_EQ(std::memcmp(rows[k].ind, want, sizeof want), 0);
            }
        }
}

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

// A NUMERIC column's scale is described as it was declared, a negative
// one (PostgreSQL) too.
TEST_P(TableServices, DecimalScalesAreDescribedAsDeclared) {
    if (!pg())
        GTEST_SKIP() << "only PostgreSQL declares a negative scale";
    struct Case {
        const char *declared;
        int32_t scale;
    } cases[] = {{"NUMERIC(10,2)", 2}, {"NUMERIC(10,-2)", -2}, {"NUMERIC(10,-1000)", -1000},
                 {"NUMERIC(1000,1000)", 1000}, {"NUMERIC(10,0)", 0}};
    std::string columns, names;
    for (size_t i = 0; i < std::size(cases); i++) {
        columns += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
        names += (i ? ", c" : "c") + std::to_string(i);
    }
    conn().exec("CREATE TABLE " + table + " (" + columns + ")");
    QVTSHandle *s = prepared("SELECT " + names + " FROM " + table);
    ASSERT_EQ(ts->Execute(s), 0u);
    for (size_t i = 0; i < std::size(cases); i++) {
        QVChar name[16];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        ASSERT_EQ(ts->DescribeCol(s, int32_t(i + 1), name, 16, &len, &type, &size, &digits, &nullable), 0u)
            << firstText(s);
        EXPECT_EQ(type, QVTS_NUMERIC) << cases[i].declared;
        EXPECT_EQ(digits, cases[i].scale) << cases[i].declared;
    }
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

void TableServices::expectDescribedSizes(std::span<const DeclaredSize> cases) {
    std::string columns;
    for (size_t i = 0; i < cases.size(); i++)
        columns += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    conn().exec("CREATE TABLE " + table + " (" + columns + ")");
    QVTSHandle *s = prepared("SELECT * FROM " + table);
    for (size_t i = 0; i < cases.size(); i++) {
        QVChar name[16];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        ASSERT_EQ(ts->DescribeCol(s, int32_t(i + 1), name, 16, &len, &type, &size, &digits, &nullable), 0u) << firstText(s);
        if (cases[i].type) {
            EXPECT_EQ(type, cases[i].type) << cases[i].declared;
        }
        EXPECT_EQ(size, cases[i].size) << cases[i].declared;
    }
    ts->FreeHandle(s);
}

// PostgreSQL's values of other types that its driver reads as text (json,
// xml, an interval, a time with its zone) have the width of text without a
// size, not the driver's guess (255, or 32 for an interval), which would
// cut longer values; a boolean and a "char" keep the sizes the driver knows.
TEST_P(TableServices, PgOtherTypesReadAsTextHaveTheUnsizedWidth) {
    if (!pg()) GTEST_SKIP() << "PostgreSQL's own types";
    const DeclaredSize cases[] = {{"JSON", 8192}, {"XML", 8192}, {"INTERVAL", 8192}, {"TIMETZ", 8192}, {"BOOLEAN", 5}, {"\"char\"", 1}};
    expectDescribedSizes(cases);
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
    const DeclaredSize cases[] = {
        {"VARCHAR(-5)", 8192, QVTS_WVARCHAR},
        {"VARCHAR(+7)", 7, QVTS_WVARCHAR},
        {"VARCHAR(99999999999999999999)", uint64_t(INT64_MAX), QVTS_WVARCHAR},
        {"VARCHAR(18446744073709551611)", uint64_t(INT64_MAX), QVTS_WVARCHAR},
        {"VARCHAR( 12 )", 12, QVTS_WVARCHAR},
        {"VARCHAR(4294967297)", 4294967297u, QVTS_WVARCHAR},
    };
    expectDescribedSizes(cases);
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

} // namespace tstest

// The table services against both back ends: reads in autocommit, which
// on PostgreSQL come through a libpq session of the connection: the values
// every type gives bound as every C type, the locks a read holds, reads
// that fail or end part way, and the order of their rows.
#include "ts_backends.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tstest {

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

} // namespace tstest

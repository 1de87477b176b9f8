// Table services against the plain loops underneath them, in one run:
//   - fetching 1,000,000 rows of 10 columns (integers, doubles, text) with
//     rowset fetch into a caller row layout, against a plain sqlite3_step
//     loop (and, with YALD_PG_CONNSTR set, a plain ODBC rowset loop on
//     PostgreSQL);
//   - inserting 1,000,000 rows through array binding, against a prepared
//     sqlite3_step insert loop in one transaction.
// Usage: bench_table_fetch [rows]
#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/tables/ts.h>

#include "bench_timer.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The longest generated text has 14 characters, so 16 places also leave room for the terminator
// that snprintf writes.
constexpr int kTextLen = 16; // characters of a text place
// Rows asked for per fetch. The row block and the status array are both sized from it, so they
// have to change together.
constexpr uint32_t kRowset = 1000;

/* The caller's row: what a reader binds. */
struct Row {
    // Numeric columns have one-byte indicators and text columns four-byte ones. bindings() passes
    // these widths along with the offsets, so changing an indicator's type here means changing its
    // width there too.
    int32_t i1; int8_t i1Ind;
    int64_t i2; int8_t i2Ind;
    int32_t i3; int8_t i3Ind;
    int32_t i4; int8_t i4Ind;
    double d1; int8_t d1Ind;
    double d2; int8_t d2Ind;
    double d3; int8_t d3Ind;
    QVChar s1[kTextLen]; int32_t s1Ind;
    QVChar s2[kTextLen]; int32_t s2Ind;
    QVChar s3[kTextLen]; int32_t s3Ind;
};

/* What the plain loops copy each row into. */
struct PlainRow {
    int32_t i1; int64_t i2; int32_t i3; int32_t i4;
    double d1, d2, d3;
    // Room for 16 characters of up to four UTF-8 bytes each. The copy adds no terminator; the byte
    // count beside the text gives its length.
    char s1[kTextLen * 4]; int s1n;
    char s2[kTextLen * 4]; int s2n;
    char s3[kTextLen * 4]; int s3n;
};

using bench::seconds;

// Turns each byte into one QVChar, which is right for ASCII only: a multi-byte UTF-8 character
// would become several wrong units.
std::basic_string<QVChar> qv(const std::string &s) { return {s.begin(), s.end()}; }

const QVTSService *ts;

// Ends the process on a failed status, after printing the first diagnostic record of h. The handle
// passed must be the one that holds the diagnostics: the statement for statement calls, and the
// connection when allocating the statement itself is what failed.
void check(QVStatus st, QVTSHandle *h, const char *what) {
    if (QVTS_PASSED(st)) return;
    QVChar state[6] = {}, text[512] = {};
    int32_t native = 0, len = 0;
    ts->GetDiagRec(h, 1, state, &native, text, 512, &len);
    std::string msg;
    // The reported length can exceed what fits in the buffer, so the loop also stops at 511.
    // Characters outside ASCII print as question marks.
    for (int32_t i = 0; i < len && i < 511; i++) msg += static_cast<char>(text[i] < 128 ? text[i] : '?');
    std::fprintf(stderr, "%s failed (0x%08x): %s\n", what, st, msg.c_str());
    std::exit(1);
}

void execDirect(QVTSHandle *dbc, const std::string &sql) {
    QVTSHandle *s;
    check(ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &s), dbc, "alloc");
    auto t = qv(sql);
    check(ts->ExecDirect(s, t.data(), static_cast<int64_t>(t.size())), s, sql.c_str());
    ts->FreeHandle(s);
}

// Describes the ten columns of Row once, for use as result columns or as parameters depending on
// kind. Targets and indicators are offsets within Row, not addresses; the callers supply the
// address of the first row through a bind offset pointer.
std::vector<QVTSBindInfo> bindings(uint32_t kind) {
    std::vector<QVTSBindInfo> v;
    auto add = [&](uint32_t ctype, size_t off, int64_t len, size_t ind, uint32_t indsize) {
        QVTSBindInfo b{};
        // The ordinal follows from the number of entries so far, 1 for the first, so the add calls
        // below must stay in the order of kColumns.
        b.ordinal = static_cast<uint32_t>(v.size() + 1);
        b.ctype = ctype;
        b.bindtype = kind;
        b.target = off;
        b.tlen = len;
        b.len_ind = ind;
        b.flags = indsize;
        b.cei = QV_CEI_UTF32;
        b.colsize = kTextLen;
        v.push_back(b);
    };
    add(QVTS_C_SINTEGER, offsetof(Row, i1), 4, offsetof(Row, i1Ind), 1);
    add(QVTS_C_SBIGINT, offsetof(Row, i2), 8, offsetof(Row, i2Ind), 1);
    add(QVTS_C_SINTEGER, offsetof(Row, i3), 4, offsetof(Row, i3Ind), 1);
    add(QVTS_C_SINTEGER, offsetof(Row, i4), 4, offsetof(Row, i4Ind), 1);
    add(QVTS_C_DOUBLE, offsetof(Row, d1), 8, offsetof(Row, d1Ind), 1);
    add(QVTS_C_DOUBLE, offsetof(Row, d2), 8, offsetof(Row, d2Ind), 1);
    add(QVTS_C_DOUBLE, offsetof(Row, d3), 8, offsetof(Row, d3Ind), 1);
    add(QVTS_C_QVCHAR, offsetof(Row, s1), sizeof(Row::s1), offsetof(Row, s1Ind), 4);
    add(QVTS_C_QVCHAR, offsetof(Row, s2), sizeof(Row::s2), offsetof(Row, s2Ind), 4);
    add(QVTS_C_QVCHAR, offsetof(Row, s3), sizeof(Row::s3), offsetof(Row, s3Ind), 4);
    return v;
}

// The order of this list is relied on by bindings(), by the column numbers in the plain loops and
// by the parameter numbers in the plain insert.
const char *kColumns = "i1, i2, i3, i4, d1, d2, d3, s1, s2, s3";

// PostgreSQL has no type called DOUBLE, so its tables spell out DOUBLE PRECISION.
std::string createTable(const std::string &name, bool pg) {
    return "CREATE TABLE " + name + " (i1 INTEGER, i2 BIGINT, i3 INTEGER, i4 INTEGER, d1 " +
           (pg ? "DOUBLE PRECISION" : "DOUBLE") + ", d2 " + (pg ? "DOUBLE PRECISION" : "DOUBLE") + ", d3 " +
           (pg ? "DOUBLE PRECISION" : "DOUBLE") + ", s1 VARCHAR(16), s2 VARCHAR(16), s3 VARCHAR(16))";
}

/* "alpha000000042": 14 characters for every row number below 10^9. */
void text(char *out, const char *prefix, int64_t i) {
    // The prefix is cut to five characters and the number padded to nine digits, so the text and
    // its terminator take at most 15 bytes. Row 42 with "beta" gives "beta000000042". The modulo
    // keeps larger row numbers at nine digits.
    std::snprintf(out, kTextLen, "%.5s%09d", prefix, static_cast<int>(i % 1000000000));
}

/* Fetches every row through the stand-in; returns a checksum. */
double standInFetch(QVTSHandle *dbc, const std::string &table, int64_t *rows) {
    QVTSHandle *s;
    check(ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &s), dbc, "alloc");
    // Prepared, then executed, as the multi-table reader reads its inputs.
    auto sql = qv(std::string("SELECT ") + kColumns + " FROM " + table);
    check(ts->Prepare(s, sql.data(), static_cast<int64_t>(sql.size())), s, "prepare");
    check(ts->Execute(s), s, "select");
    std::vector<Row> block(kRowset);
    std::vector<uint32_t> status(kRowset);
    // The bound offsets are relative to this address, so the block must not be resized once it has
    // been taken.
    uint64_t base = reinterpret_cast<uint64_t>(block.data());
    uint32_t fetched = 0;
    auto b = bindings(QVTS_COL_OUTPUT);
    check(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), s, "bind");
    // The row length is the step between rows: column i2 of row k lands at base + k * sizeof(Row)
    // + offsetof(Row, i2).
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, kRowset, QVTS_IS_UINTEGER);
    // The statement receives the addresses of base, fetched and the status array, not their
    // values, so all three have to stay in place until the last fetch.
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_OUTPUT_NTS, 0, QVTS_IS_UINTEGER);
    double sum = 0;
    *rows = 0;
    for (;;) {
        QVStatus st = ts->Fetch(s);
        // The end of the data is tested before check(), so it ends the loop and is not treated as
        // a failure.
        if (st == QVTS_NO_DATA) break;
        check(st, s, "fetch");
        // Counts up to fetched because the last rowset can be short: 2500 rows arrive as 1000,
        // 1000 and 500. Index 9 of the third text is the ten-thousands digit of the row number, so
        // row 12345 adds 12345 + 6172.5 + 49, the last being the code of '1'. The plain loops add
        // the same three values, which makes the sums comparable.
        for (uint32_t k = 0; k < fetched; k++) sum += block[k].i1 + block[k].d1 + block[k].s3[kTextLen - 7];
        *rows += fetched;
    }
    ts->FreeHandle(s);
    return sum;
}

double plainSqliteFetch(sqlite3 *db, const std::string &table, int64_t *rows) {
    sqlite3_stmt *st;
    std::string sql = std::string("SELECT ") + kColumns + " FROM " + table;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    PlainRow r;
    double sum = 0;
    *rows = 0;
    // The text is requested before its size so that the size is that of the UTF-8 form. SQLite
    // keeps the pointer valid only until the next step, hence the copy.
    auto textCol = [&](int i, char *out, int *n) {
        const unsigned char *p = sqlite3_column_text(st, i);
        *n = sqlite3_column_bytes(st, i);
        std::memcpy(out, p, static_cast<size_t>(*n));
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        r.i1 = sqlite3_column_int(st, 0);
        r.i2 = sqlite3_column_int64(st, 1);
        r.i3 = sqlite3_column_int(st, 2);
        r.i4 = sqlite3_column_int(st, 3);
        r.d1 = sqlite3_column_double(st, 4);
        r.d2 = sqlite3_column_double(st, 5);
        r.d3 = sqlite3_column_double(st, 6);
        textCol(7, r.s1, &r.s1n);
        textCol(8, r.s2, &r.s2n);
        textCol(9, r.s3, &r.s3n);
        sum += r.i1 + r.d1 + r.s3[kTextLen - 7];
        ++*rows;
    }
    sqlite3_finalize(st);
    return sum;
}

/* The plain ODBC rowset loop: the same columns bound row-wise in the driver's types. */
double plainOdbcFetch(const char *connstr, const std::string &table, int64_t *rows) {
    // The row for the driver's own types: 64-bit integers, SQLLEN indicators, and texts with two
    // units per character plus a terminator, 33 in all.
    struct ORow {
        SQLBIGINT i[4]; SQLLEN iInd[4];
        double d[3]; SQLLEN dInd[3];
        SQLWCHAR s[3][kTextLen * 2 + 1]; SQLLEN sInd[3];
    };
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT st;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set on the environment before a connection can be allocated from
    // it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLDriverConnect(dbc, nullptr, (SQLCHAR *)connstr, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    std::vector<ORow> block(kRowset);
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(kRowset);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(ORow)), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kRowset)), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    // With the row length set above, only the places in the first row are bound; the driver adds k
    // * sizeof(ORow) for row k. The three loops bind columns 1 to 4, 5 to 7 and 8 to 10.
    ORow &r = block[0];
    for (int c = 0; c < 4; c++) SQLBindCol(st, c + 1, SQL_C_SBIGINT, &r.i[c], 8, &r.iInd[c]);
    for (int c = 0; c < 3; c++) SQLBindCol(st, c + 5, SQL_C_DOUBLE, &r.d[c], 8, &r.dInd[c]);
    for (int c = 0; c < 3; c++) SQLBindCol(st, c + 8, SQL_C_WCHAR, r.s[c], sizeof r.s[c], &r.sInd[c]);
    std::string sql = std::string("SELECT ") + kColumns + " FROM " + table;
    SQLPrepare(st, (SQLCHAR *)sql.c_str(), SQL_NTS);
    SQLExecute(st);
    double sum = 0;
    *rows = 0;
    // Stops at the end of the data and equally on an error. main compares the row count with n, so
    // a read that ends early shows as a mismatch.
    while (SQL_SUCCEEDED(SQLFetch(st))) {
        for (SQLULEN k = 0; k < fetched; k++) sum += block[k].i[0] + block[k].d[0] + block[k].s[2][kTextLen - 7];
        *rows += static_cast<int64_t>(fetched);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return sum;
}

// Builds row i with the values that plainSqliteInsert binds, so both inserts write the same data;
// a formula changed in one must change in the other. Row 3 has i2 = 3000009, i4 = -3, d1 = 1.5 and
// d3 = -3.75. The indicators hold byte lengths.
void fillRow(Row &r, int64_t i) {
    char buf[kTextLen];
    r.i1 = static_cast<int32_t>(i); r.i1Ind = 4;
    r.i2 = i * 1000003; r.i2Ind = 8;
    r.i3 = static_cast<int32_t>(i % 1000); r.i3Ind = 4;
    r.i4 = -static_cast<int32_t>(i); r.i4Ind = 4;
    r.d1 = i * 0.5; r.d1Ind = 8;
    r.d2 = i / 3.0; r.d2Ind = 8;
    r.d3 = -i * 1.25; r.d3Ind = 8;
    QVChar *s[] = {r.s1, r.s2, r.s3};
    int32_t *ind[] = {&r.s1Ind, &r.s2Ind, &r.s3Ind};
    const char *prefix[] = {"alpha", "beta", "gamma"};
    for (int c = 0; c < 3; c++) {
        text(buf, prefix[c], i);
        int n = static_cast<int>(std::strlen(buf));
        // The characters are copied without a terminator, so the indicator alone tells the length:
        // 14 characters give 56 bytes.
        for (int k = 0; k < n; k++) s[c][k] = static_cast<unsigned char>(buf[k]);
        *ind[c] = n * 4;
    }
}

// Sends all rows in a single Execute, with the parameter set size equal to the number of rows. It
// does not commit: the caller switches autocommit off before and ends the transaction afterwards.
// The seconds returned leave the commit out, which is why main keeps its own clock.
double standInInsert(QVTSHandle *dbc, const std::string &table, const std::vector<Row> &rows) {
    QVTSHandle *s;
    check(ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &s), dbc, "alloc");
    auto sql = qv("INSERT INTO " + table + " (" + kColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto t0 = std::chrono::steady_clock::now();
    check(ts->Prepare(s, sql.data(), static_cast<int64_t>(sql.size())), s, "prepare");
    auto b = bindings(QVTS_PARAM_INPUT);
    check(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), s, "bind");
    uint64_t base = reinterpret_cast<uint64_t>(rows.data());
    ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_PARAM_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_PARAMSET_SIZE, rows.size(), QVTS_IS_UINTEGER);
    check(ts->Execute(s), s, "array insert");
    double secs = seconds(t0);
    ts->FreeHandle(s);
    return secs;
}

double plainSqliteInsert(sqlite3 *db, const std::string &table, int64_t n) {
    // The texts are made before the clock starts, as main fills its rows ahead of the array
    // insert, so neither side is timed while formatting. Text c of row i is at i * 3 + c.
    std::vector<std::string> texts(static_cast<size_t>(n) * 3);
    const char *prefix[] = {"alpha", "beta", "gamma"};
    char buf[kTextLen];
    for (int64_t i = 0; i < n; i++)
        for (int c = 0; c < 3; c++) {
            text(buf, prefix[c], i);
            texts[static_cast<size_t>(i * 3 + c)] = buf;
        }
    sqlite3_stmt *st;
    std::string sql = "INSERT INTO " + table + " (" + kColumns + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    auto t0 = std::chrono::steady_clock::now();
    // Without an explicit transaction SQLite would commit after each row, and the loop would
    // mostly time commits.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    for (int64_t i = 0; i < n; i++) {
        sqlite3_bind_int(st, 1, static_cast<int>(i));
        sqlite3_bind_int64(st, 2, i * 1000003);
        sqlite3_bind_int(st, 3, static_cast<int>(i % 1000));
        sqlite3_bind_int(st, 4, -static_cast<int>(i));
        sqlite3_bind_double(st, 5, i * 0.5);
        sqlite3_bind_double(st, 6, i / 3.0);
        sqlite3_bind_double(st, 7, -i * 1.25);
        for (int c = 0; c < 3; c++) {
            const std::string &t = texts[static_cast<size_t>(i * 3 + c)];
            // SQLITE_STATIC tells SQLite not to copy the text. That holds here because texts is
            // not changed and outlives the statement.
            sqlite3_bind_text(st, 8 + c, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        }
        sqlite3_step(st);
        // A reset makes the statement ready for the next step. It keeps the old bindings, and the
        // next pass replaces all ten.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return seconds(t0);
}

void report(const char *what, double standIn, double plain) {
    std::printf("%-44s stand-in %7.3f s   plain %7.3f s   ratio %.2fx\n", what, standIn, plain, standIn / plain);
}

} // namespace

int main(int argc, char **argv) {
    int64_t n = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QVHandle *k = qvkInit(nullptr);
    ts = static_cast<const QVTSService *>(k->Service(QVTS_SERVICE_NAME));
    if (!ts) {
        std::fprintf(stderr, "no table services\n");
        return 1;
    }
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char dir[] = "/tmp/yald-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string file = std::string(dir) + "/bench.db";

    QVTSHandle *env, *dbc;
    ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env);
    ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc);
    auto cs = qv("DRIVER=SQLite3;Database=" + file);
    check(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())), dbc, "connect");
    // The plain loops open the database as the stand-in does: without
    // SQLite's own locking, one thread at a time.
    sqlite3 *db;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // All rows are kept in memory, because the array insert reads them straight from this vector.
    std::vector<Row> rows(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; i++) fillRow(rows[static_cast<size_t>(i)], i);
    std::printf("rows: %lld, columns: 10 (4 integers, 3 doubles, 3 texts)\n", static_cast<long long>(n));

    // Inserts: the plain loop and the stand-in's array binding, one
    // transaction each, into fresh tables; two rounds in turned order, the
    // better time of each kept.
    double plainIns = 1e9, tsIns = 1e9;
    std::chrono::steady_clock::time_point t0;
    for (int round = 0; round < 2; round++) {
        std::string tp = "t_plain" + std::to_string(round), tt = "t_ts" + std::to_string(round);
        execDirect(dbc, createTable(tp, false));
        execDirect(dbc, createTable(tt, false));
        for (int which = 0; which < 2; which++) {
            // In round 0 the plain loop goes first, in round 1 the array insert does, so neither
            // always profits from running second.
            if ((which == 0) == (round == 0)) {
                plainIns = std::min(plainIns, plainSqliteInsert(db, tp, n));
            } else {
                // Autocommit is off only around the array insert. It is switched back on so that
                // the next round's CREATE TABLE statements commit by themselves.
                ts->SetConnectAttr(dbc, QVTS_ATTR_AUTOCOMMIT, 0, QVTS_IS_UINTEGER);
                t0 = std::chrono::steady_clock::now();
                standInInsert(dbc, tt, rows);
                check(ts->EndTran(dbc, QVTS_COMMIT), dbc, "commit");
                tsIns = std::min(tsIns, seconds(t0));
                ts->SetConnectAttr(dbc, QVTS_ATTR_AUTOCOMMIT, 1, QVTS_IS_UINTEGER);
            }
        }
    }
    report("SQLite insert (array binding)", tsIns, plainIns);

    // Fetches, each twice, the better time kept.
    int64_t got1 = 0, got2 = 0;
    double best1 = 1e9, best2 = 1e9, sum1 = 0, sum2 = 0;
    for (int round = 0; round < 2; round++) {
        t0 = std::chrono::steady_clock::now();
        // Both fetches read the table that the array insert filled in the first round, so they see
        // identical rows and their sums can be compared.
        sum1 = plainSqliteFetch(db, "t_ts0", &got1);
        best1 = std::min(best1, seconds(t0));
        t0 = std::chrono::steady_clock::now();
        sum2 = standInFetch(dbc, "t_ts0", &got2);
        best2 = std::min(best2, seconds(t0));
    }
    // Comparing the sums for equality works because they are made of whole numbers and halves,
    // which a double adds without rounding at these sizes.
    if (got1 != n || got2 != n || sum1 != sum2) {
        std::fprintf(stderr, "fetch mismatch: %lld/%lld rows, sums %f/%f\n", static_cast<long long>(got1),
                     static_cast<long long>(got2), sum1, sum2);
        return 1;
    }
    report("SQLite fetch (rowset 1000)", best2, best1);
    sqlite3_close(db);
    ts->FreeHandle(env);
    // rmdir removes only an empty directory, so the database file goes first.
    std::remove(file.c_str());
    rmdir(dir);

    if (const char *pg = std::getenv("YALD_PG_CONNSTR")) {
        ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env);
        ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc);
        auto pcs = qv(pg);
        check(ts->Connect(dbc, pcs.data(), static_cast<int64_t>(pcs.size())), dbc, "connect PostgreSQL");
        // The process id in the name keeps runs that share a server from using the same table.
        std::string table = "bench_fetch_" + std::to_string(getpid());
        execDirect(dbc, createTable(table, true));
        // The server generates the rows itself, with the formulas of fillRow. The series includes
        // both ends, so 0 to n - 1 gives n rows. The cast to bigint comes before the
        // multiplication because the product exceeds 32 bits from row 2148 on.
        execDirect(dbc, "INSERT INTO " + table + " SELECT g, g::bigint * 1000003, g % 1000, -g, g * 0.5, g / 3.0, -g * 1.25, "
                        "'alpha' || lpad(g::text, 9, '0'), 'beta' || lpad(g::text, 9, '0'), "
                        "'gamma' || lpad(g::text, 9, '0') FROM generate_series(0, " + std::to_string(n - 1) + ") g");
        // The server is another process: three rounds, the best of each kept.
        best1 = best2 = 1e9;
        for (int round = 0; round < 3; round++) {
            t0 = std::chrono::steady_clock::now();
            sum1 = plainOdbcFetch(pg, table, &got1);
            best1 = std::min(best1, seconds(t0));
            t0 = std::chrono::steady_clock::now();
            sum2 = standInFetch(dbc, table, &got2);
            best2 = std::min(best2, seconds(t0));
        }
        // The table is dropped before the results are compared, so a mismatch does not leave it on
        // the server.
        execDirect(dbc, "DROP TABLE " + table);
        if (got1 != n || got2 != n || sum1 != sum2) {
            std::fprintf(stderr, "PostgreSQL fetch mismatch: %lld/%lld rows\n", static_cast<long long>(got1),
                         static_cast<long long>(got2));
            return 1;
        }
        report("PostgreSQL fetch (ODBC rowset 1000)", best2, best1);
        ts->FreeHandle(env);
    } else {
        std::printf("PostgreSQL: YALD_PG_CONNSTR is not set; skipped\n");
    }
    return 0;
}

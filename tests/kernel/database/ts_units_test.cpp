// Table services: connection strings, masking, the handle model, value
// conversion into the caller's layout, diagnostics fields.
#include "ts_fixture.h"

#include "diag.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <atomic>
#include <thread>
#include <vector>

using namespace tstest;

namespace {

// Drives the table service through its function table, mostly against SQLite, and checks what it
// leaves in the caller's memory. A typical test allocates a statement, runs SQL text, binds output
// columns, sets statement attributes, fetches, and then reads values, indicators, row statuses and
// diagnostics records. Binding and attributes have to come before the fetch, and the variables
// whose addresses they carry have to outlive it. Diagnostics are read straight after the call that
// raised them. Other tests cover secret masking, the parent rules of handles, connection strings,
// and statements of one connection used from several threads.
std::string masked(const std::string &in) {
    QVText t = qv(in);
    QVChar out[512];
    int64_t n = 0;
    // The text is passed by length, and n gives the length of the result, so neither side relies
    // on a NUL. The masked text of a case has to fit 512 QVChars.
    EXPECT_EQ(service()->MaskSecrets(t.data(), static_cast<int64_t>(t.size()), out, 512, &n), 0u);
    return utf8(out, static_cast<size_t>(n));
}

// The cases fix which keys count as secret. PWD matches in any case but only as a whole word, so
// mypwd and PWDX keep their values, while Pass and Token also match inside a longer key, as in
// DBPassPhrase, token_id and even Passage. The mask has eight asterisks whatever the value's
// length. A braced value runs to its single closing brace, so the semicolon and the doubled brace
// in {se;cr}}et} belong to it; a quote ends an unbraced one.
TEST(TableServicesMask, PasswordsAreMaskedWhereverTheyStand) {
    struct Case { const char *in, *out; };
    const Case cases[] = {
        {"DRIVER=X;Uid=u;PWD=secret;Server=s", "DRIVER=X;Uid=u;PWD=********;Server=s"},
        {"driver=x;password = {se;cr}}et};db=d", "driver=x;password = ********;db=d"},
        {"Pwd=abc", "Pwd=********"},
        {"connect using 'DSN=a;PassWord=p4' now", "connect using 'DSN=a;PassWord=********' now"},
        {"SELECT pwdx, mypwd=1 FROM t", "SELECT pwdx, mypwd=1 FROM t"},
        {"no secrets here", "no secrets here"},
        {"DSN=a;AccessToken=t0k;DBPassPhrase={x;y};Uid=u", "DSN=a;AccessToken=********;DBPassPhrase=********;Uid=u"},
        {"TOKEN=1;token_id = 2", "TOKEN=********;token_id = ********"},
        {"PWDX=keep;Passage=p", "PWDX=keep;Passage=********"},
    };
    for (const Case &c : cases) EXPECT_EQ(masked(c.in), c.out) << c.in;
}

TEST(TableServicesHandles, ServiceAndHandleKinds) {
    const QVTSService *ts = service();
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->version, QVTS_SERVICE_VERSION);
    QVTSHandle *env = nullptr, *dbc = nullptr, *stmt = nullptr;
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env), 0u);
    EXPECT_EQ(env->kind, QVTS_HANDLE_ENV);
    // A connection needs an environment as its parent; without one the call returns
    // QVTS_INVALID_HANDLE, and the next line repeats it with env.
    EXPECT_EQ(ts->AllocHandle(QVTS_HANDLE_DBC, nullptr, &dbc), QVTS_INVALID_HANDLE);
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc), 0u);
    // A connection's conn field points to itself and a statement's to its connection, so the same
    // field leads to the connection from either kind of handle.
    EXPECT_EQ(dbc->conn, dbc);
    // No statement before the connection is open.
    EXPECT_EQ(ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &stmt), QVTS_ERROR);
    EXPECT_EQ(firstState(dbc), "08003");
    QVText cs = qv("DRIVER=SQLite3;Database=:memory:");
    ASSERT_EQ(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())), 0u);
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &stmt), 0u);
    EXPECT_EQ(stmt->kind, QVTS_HANDLE_STMT);
    EXPECT_EQ(stmt->conn, dbc);
    EXPECT_EQ(stmt->env, env);
    // A statement allocates a sibling on its own connection.
    QVTSHandle *sibling = nullptr;
    ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_STMT, stmt, &sibling), 0u);
    EXPECT_EQ(sibling->conn, dbc);
    // Operations go to the own table first, then to the fallback table.
    ASSERT_NE(stmt->own->Prepare.fn, nullptr);
    EXPECT_EQ(stmt->own->SetAttr.fn, nullptr);
    ASSERT_NE(stmt->fallback->SetAttr.fn, nullptr);
    // An entry of a table pairs a function with the ctx it is called with, so both are taken from
    // the same SetAttr entry.
    EXPECT_EQ(stmt->fallback->SetAttr.fn(stmt->fallback->SetAttr.ctx, QVTS_ATTR_XCODE_WARN, 2, QVTS_IS_UINTEGER), 0u);
    // Neither table of a connection prepares text.
    EXPECT_EQ(dbc->own->Prepare.fn, nullptr);
    EXPECT_EQ(dbc->fallback->Prepare.fn, nullptr);
    EXPECT_EQ(ts->Prepare(dbc, cs.data(), 1), QVTS_INVALID_HANDLE);
    // QVTS_CLOSE leaves stmt allocated. Only sibling is freed on its own; stmt and dbc go with env
    // at the end, so none of the three may be used after that.
    EXPECT_EQ(ts->FreeStmt(stmt, QVTS_CLOSE), 0u);
    EXPECT_EQ(ts->FreeHandle(sibling), 0u);
    // Freeing the environment frees its connections and their statements.
    EXPECT_EQ(ts->FreeHandle(env), 0u);
}

TEST(TableServicesHandles, SQLiteConnectionStringForms) {
    // mkdtemp writes the directory's name over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char dir[] = "/tmp/yald-ts-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/bare.db";
    const std::string forms[] = {file, "DRIVER=SQLite3;Database=" + file, "driver={sqlite3}; DATABASE = " + file + " ;"};
    int round = 0;
    for (const std::string &form : forms) {
        QVTSHandle *env, *dbc, *s;
        const QVTSService *ts = service();
        ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env);
        ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc);
        QVText cs = qv(form);
        ASSERT_EQ(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())), 0u) << form << firstText(dbc);
        ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &s);
        // Each form opens the same file: the rows of the earlier rounds are there.
        QVText sql = qv(round == 0 ? "CREATE TABLE t (n INTEGER)" : "SELECT 1");
        ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), 0u) << firstText(s);
        // Only the first round creates t. If a later form opened another file, this insert would
        // fail for want of the table.
        sql = qv("INSERT INTO t VALUES (1)");
        ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), 0u);
        sql = qv("SELECT count(*) FROM t");
        ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), 0u);
        int32_t n = 0;
        int64_t ind = 0;
        ASSERT_EQ(ts->BindParameter(s, 1, 1, QVTS_C_SINTEGER, 0, 0, 0, &n, 4, &ind), 0u);
        // No bind offset is set on this statement, so the column's offset is the whole address of
        // n. Tests that set QVTS_ATTR_ROW_BIND_OFFSET_PTR give offsets from a base instead.
        QVTSBindInfo b = outputColumn(1, QVTS_C_SINTEGER, reinterpret_cast<uint64_t>(&n), 4, QVTS_NO_OFFSET);
        ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u);
        ASSERT_EQ(ts->Fetch(s), 0u);
        // Each round adds one row, so the counts expected are 1, 2 and 3. The increment also moves
        // the loop on to its next round; EXPECT_EQ evaluates its argument once.
        EXPECT_EQ(n, ++round);
        // Freeing the environment takes the connection and statement with it, so the next round
        // reads the row back from a newly opened file.
        ts->FreeHandle(env);
    }
    // rmdir removes only an empty directory, so the database file has to go first.
    std::remove(file.c_str());
    rmdir(dir);
}

TEST(TableServicesHandles, MaskedPasswordsInConnectFailures) {
    const QVTSService *ts = service();
    const std::string secret = "Sup3rS3cret";
    std::vector<std::string> forms = {"DRIVER=SQLite3;Database=/nonexistent-dir/x/y.db;PWD=" + secret,
                                      "DRIVER={No Such Driver};Server=localhost;Uid=u;PWD=" + secret};
    if (const char *pg = pgConnStr()) {
        // The PostgreSQL server with a wrong password.
        std::string s = pg;
        // Everything from Pwd= to the end is replaced, so a setting that stands after the password
        // in the configured string is dropped. The search is case-sensitive: a string that spells
        // the key otherwise stops the test at the assertion.
        size_t p = s.find("Pwd=");
        ASSERT_NE(p, std::string::npos);
        forms.push_back(s.substr(0, p) + "Pwd=" + secret + ";");
    }
    for (const std::string &form : forms) {
        QVTSHandle *env, *dbc;
        ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env);
        ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc);
        QVText cs = qv(form);
        EXPECT_EQ(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())), QVTS_ERROR) << form;
        int32_t count = 0, len;
        // Record 0 is the header of the diagnostics area, and this field of it gives the number of
        // records, which are then numbered from 1.
        ts->GetDiagField(dbc, 0, 2, &count, 4, &len);
        EXPECT_GE(count, 1);
        for (int32_t i = 1; i <= count; i++) {
            QVChar state[6], text[600];
            int32_t native, tlen;
            ASSERT_TRUE(QVTS_PASSED(ts->GetDiagRec(dbc, i, state, &native, text, 600, &tlen)));
            // tlen is the length of the whole message, even when text holds less of it. A message
            // of 700 QVChars leaves 599 and a NUL in the buffer, so the length is capped at 599
            // before the text is read.
            EXPECT_EQ(utf8(text, static_cast<size_t>(tlen < 599 ? tlen : 599)).find(secret), std::string::npos);
        }
        ts->FreeHandle(env);
    }
}

TEST(TableServicesHandles, ConnectErrors) {
    const QVTSService *ts = service();
    QVTSHandle *env, *dbc;
    ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env);
    ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc);
    QVText cs = qv("DRIVER=SQLite3;Uid=x");
    EXPECT_EQ(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())), QVTS_ERROR);
    EXPECT_NE(firstText(dbc).find("Database"), std::string::npos);
    cs = qv(":memory:");
    ASSERT_EQ(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())), 0u);
    // Connecting an open handle fails with 08002 and leaves the connection open, since the
    // Disconnect below succeeds. After that the same handle can connect again.
    EXPECT_EQ(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())), QVTS_ERROR);
    EXPECT_EQ(firstState(dbc), "08002");
    ASSERT_EQ(ts->Disconnect(dbc), 0u);
    ASSERT_EQ(ts->Connect(dbc, cs.data(), static_cast<int64_t>(cs.size())), 0u);
    ts->FreeHandle(env);
}

/* One value of every C type in a layout with 1-, 2- and 4-byte indicators. */
struct Wide {
    int8_t tiny;
    int8_t tinyInd;
    int16_t small;
    int16_t smallInd;
    float real;
    int32_t realInd;
    QVChar text[6];
    int8_t textInd; // a 1-byte indicator of a text longer than 127 bytes is clamped
    char u8[8];
    int16_t u8Ind;
    QVTSTimestampStruct ts;
    int8_t tsInd;
};

TEST(TableServicesConvert, EveryCTypeIntoTheCallersLayout) {
    Connection c(Backend::SQLite);
    const QVTSService *ts = c.ts();
    QVTSHandle *s = c.stmt();
    QVText sql = qv("SELECT 7, -300, 2.5, 'abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz', 'é€x', "
                    "'2001-02-03 04:05:06.000007'");
    ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), 0u);
    // off and ind are byte offsets of fields within Wide, so padding between the fields does not
    // matter. size is the width of the indicator, which is how columns with 1-, 2- and 4-byte
    // indicators share one layout.
    auto el = [](uint32_t ord, uint32_t ctype, size_t off, int64_t len, size_t ind, uint32_t size) {
        return outputColumn(ord, ctype, off, len, ind, size, QV_CEI_UTF8);
    };
    QVTSBindInfo b[] = {
        el(1, QVTS_C_STINYINT, offsetof(Wide, tiny), 1, offsetof(Wide, tinyInd), 1),
        el(2, QVTS_C_SSMALLINT, offsetof(Wide, small), 2, offsetof(Wide, smallInd), 2),
        el(3, QVTS_C_FLOAT, offsetof(Wide, real), 4, offsetof(Wide, realInd), 4),
        el(4, QVTS_C_QVCHAR, offsetof(Wide, text), sizeof(Wide::text), offsetof(Wide, textInd), 1),
        el(5, QVTS_C_CHAR, offsetof(Wide, u8), sizeof(Wide::u8), offsetof(Wide, u8Ind), 2),
        el(6, QVTS_C_TYPE_TIMESTAMP, offsetof(Wide, ts), sizeof(QVTSTimestampStruct), offsetof(Wide, tsInd), 1),
    };
    ASSERT_EQ(ts->BindArray(s, 6, b, nullptr, 0), 0u);
    Wide w;
    // A fill that is no expected value makes a field the fetch skipped stand out: an unwritten
    // tiny would read 90 (0x5a) instead of 7.
    std::memset(&w, 0x5a, sizeof w);
    uint64_t base = reinterpret_cast<uint64_t>(&w);
    // The attribute takes the address of base, not its value. A column's place is the address held
    // in base plus the column's offset, so base and w both have to live until Fetch returns.
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_OUTPUT_NTS, 0, QVTS_IS_UINTEGER);
    ASSERT_EQ(ts->Fetch(s), QVTS_SUCCESS_WITH_INFO); // column 4 is cut to its place
    EXPECT_EQ(w.tiny, 7);
    EXPECT_EQ(w.tinyInd, 1);
    EXPECT_EQ(w.small, -300);
    EXPECT_EQ(w.smallInd, 2);
    EXPECT_FLOAT_EQ(w.real, 2.5f);
    EXPECT_EQ(w.realInd, 4);
    EXPECT_EQ(utf8(w.text, 6), "abcdef"); // no NUL with QVTS_ATTR_OUTPUT_NTS 0
    // The indicator tells the full length in bytes, not the part that fitted: 52 letters of 4
    // bytes are 208, which a signed byte cannot hold, so it stops at 127.
    EXPECT_EQ(w.textInd, 127);
    // "é€x" is 6 UTF-8 bytes: it fits the 8-byte place.
    EXPECT_EQ(std::string(w.u8, 6), "é€x");
    EXPECT_EQ(w.u8Ind, 6);
    EXPECT_EQ(w.ts.year, 2001);
    EXPECT_EQ(w.ts.minute, 5);
    // The fraction counts nanoseconds: .000007 seconds are 7 microseconds, or 7000.
    EXPECT_EQ(w.ts.fraction, 7000u);
    EXPECT_EQ(w.tsInd, static_cast<int8_t>(sizeof(QVTSTimestampStruct)));
    ts->FreeHandle(s);
}

TEST(TableServicesConvert, SmallIntegersAtTheEdgesOfTheirPlaces) {
    // The edges of 8- and 16-bit places arrive; one past them is an error
    // of its row (22003), the rows beside it unharmed.
    struct Case {
        uint32_t ctype;
        int64_t low, high;
    };
    for (const Case &k : {Case{QVTS_C_STINYINT, INT8_MIN, INT8_MAX}, Case{QVTS_C_SSMALLINT, INT16_MIN, INT16_MAX}}) {
        SCOPED_TRACE(k.ctype);
        Connection c(Backend::SQLite);
        const QVTSService *ts = c.ts();
        c.exec("CREATE TABLE v (a INTEGER)");
        // For the 8-bit type these are -128, 127, -129, 128 and 0. The 0 comes after the two
        // values out of range, to show that rows behind a failed one still arrive.
        const int64_t values[] = {k.low, k.high, k.low - 1, k.high + 1, 0};
        for (int64_t v : values) c.exec("INSERT INTO v VALUES (" + std::to_string(v) + ")");
        QVTSHandle *s = c.stmt();
        // Ordering by rowid returns the rows as inserted, so row r of the fetch answers to
        // values[r].
        QVText sql = qv("SELECT a FROM v ORDER BY rowid");
        ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), 0u);
        struct {
            int64_t got[5];
            int64_t ind[5]; // the indicators follow the values: row k's at 5 * 8 + k * 8
        } place = {};
        int64_t *got = place.got, *ind = place.ind;
        uint32_t status[5], fetched = 0;
        const int64_t width = k.ctype == QVTS_C_STINYINT ? 1 : 2;
        QVTSBindInfo b = outputColumn(1, k.ctype, 0, width, 5 * sizeof(int64_t), 8);
        ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u);
        uint64_t base = reinterpret_cast<uint64_t>(&place);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, 5, QVTS_IS_UINTEGER);
        // The stride from row to row is 8 bytes, for values and indicators alike. Row 2 counted
        // from 0 has its value at byte 16 and its indicator at 40 + 16 = 56.
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(int64_t), QVTS_IS_UINTEGER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status), QVTS_IS_POINTER);
        ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
        // Rows in error do not fail the whole fetch: it reports success with info, all five rows
        // count as fetched, and the status array tells which of them failed.
        ASSERT_EQ(ts->Fetch(s), QVTS_SUCCESS_WITH_INFO);
        ASSERT_EQ(fetched, 5u);
        // Only the first one or two bytes of an 8-byte slot are the value, so they are masked out
        // and sign-extended. With -128 the slot's low byte is 0x80, which the cast to int8_t turns
        // back into -128. This takes the low byte to come first in memory.
        auto value = [&](int r) {
            if (width == 1) return static_cast<int64_t>(static_cast<int8_t>(got[r] & 0xff));
            return static_cast<int64_t>(static_cast<int16_t>(got[r] & 0xffff));
        };
        for (int r : {0, 1, 4}) {
            EXPECT_EQ(status[r], static_cast<uint32_t>(QVTS_ROW_SUCCESS)) << r;
            EXPECT_EQ(value(r), values[r]) << r;
            EXPECT_EQ(ind[r], width) << r;
        }
        for (int r : {2, 3}) EXPECT_EQ(status[r], static_cast<uint32_t>(QVTS_ROW_ERROR)) << r;
        QVChar st[6];
        ASSERT_EQ(ts->GetDiagRec(s, 1, st, nullptr, nullptr, 0, nullptr), 0u);
        EXPECT_EQ(utf8(st, 5), "22003");
        ts->FreeHandle(s);
    }
}

TEST(TableServicesConvert, ValueErrorsAreReportedPerRow) {
    Connection c(Backend::SQLite);
    const QVTSService *ts = c.ts();
    c.exec("CREATE TABLE v (a TEXT)");
    c.exec("INSERT INTO v VALUES ('12'), ('x'), ('99999'), (NULL)");
    QVTSHandle *s = c.stmt();
    QVText sql = qv("SELECT a FROM v ORDER BY rowid");
    ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), 0u);
    struct R { int16_t v; } rows[4];
    uint32_t status[4], fetched = 0;
    QVTSBindInfo b = outputColumn(1, QVTS_C_SSMALLINT, 0, 2, QVTS_NO_OFFSET); // so the null row has nowhere to say so
    ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u);
    uint64_t base = reinterpret_cast<uint64_t>(rows);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, 4, QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, 0, QVTS_IS_UINTEGER); // column-wise: 2 bytes apart
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
    ASSERT_EQ(ts->Fetch(s), QVTS_SUCCESS_WITH_INFO);
    EXPECT_EQ(fetched, 4u);
    EXPECT_EQ(rows[0].v, 12);
    EXPECT_EQ(status[0], static_cast<uint32_t>(QVTS_ROW_SUCCESS));
    EXPECT_EQ(status[1], static_cast<uint32_t>(QVTS_ROW_ERROR));
    EXPECT_EQ(status[2], static_cast<uint32_t>(QVTS_ROW_ERROR));
    EXPECT_EQ(status[3], static_cast<uint32_t>(QVTS_ROW_ERROR));
    // Records come back errors by rank, most recent first.
    std::string states;
    for (int32_t i = 1; i <= 3; i++) {
        QVChar st[6];
        ASSERT_EQ(ts->GetDiagRec(s, i, st, nullptr, nullptr, 0, nullptr), 0u);
        states += utf8(st, 5) + " ";
    }
    // Read backwards, these are the rows in order: 'x' is no number (22018), 99999 exceeds the
    // 16-bit maximum of 32767 (22003), and the null has no indicator to go to (22002).
    EXPECT_EQ(states, "22002 22003 22018 ");
    ts->FreeHandle(s);
}

TEST(TableServicesConvert, NumberTextOfAnyLengthReadsWhole) {
    // A database writes an exact number with all its digits: text of 200
    // digits is read whole, text beyond a double's range is an error of its
    // row, the text of an infinity is one, and an underflow reads as 0.
    Connection c(Backend::SQLite);
    const QVTSService *ts = c.ts();
    c.exec("CREATE TABLE v (a TEXT)");
    // The two texts are 1e199, well within a double's range, and 1e400, beyond its maximum of
    // about 1.8e308.
    const std::string digits200 = "1" + std::string(199, '0'), digits401 = "1" + std::string(400, '0');
    c.exec("INSERT INTO v VALUES ('" + digits200 + "'), ('" + digits401 + "'), ('-Infinity'), ('1e-400')");
    QVTSHandle *s = c.stmt();
    QVText sql = qv("SELECT a FROM v ORDER BY rowid");
    ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), 0u);
    double rows[4] = {};
    uint32_t status[4], fetched = 0;
    QVTSBindInfo b = outputColumn(1, QVTS_C_DOUBLE, 0, 8, QVTS_NO_OFFSET);
    ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u);
    uint64_t base = reinterpret_cast<uint64_t>(rows);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, 4, QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, 0, QVTS_IS_UINTEGER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status), QVTS_IS_POINTER);
    ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER);
    ASSERT_EQ(ts->Fetch(s), QVTS_SUCCESS_WITH_INFO);
    EXPECT_EQ(fetched, 4u);
    EXPECT_EQ(status[0], static_cast<uint32_t>(QVTS_ROW_SUCCESS));
    EXPECT_DOUBLE_EQ(rows[0], 1e199);
    EXPECT_EQ(status[1], static_cast<uint32_t>(QVTS_ROW_ERROR));
    EXPECT_EQ(status[2], static_cast<uint32_t>(QVTS_ROW_SUCCESS));
    EXPECT_TRUE(std::isinf(rows[2]) && rows[2] < 0);
    EXPECT_EQ(status[3], static_cast<uint32_t>(QVTS_ROW_SUCCESS));
    EXPECT_EQ(rows[3], 0.0);
    QVChar st[6];
    // Only the second row fails, so the first record is its own whatever the order of records.
    ASSERT_EQ(ts->GetDiagRec(s, 1, st, nullptr, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(utf8(st, 5), "22003");
    ts->FreeHandle(s);
}

TEST(TableServicesDiag, FieldsAndBufferRules) {
    Connection c(Backend::SQLite);
    const QVTSService *ts = c.ts();
    QVTSHandle *s = c.stmt();
    QVText sql = qv("SELECT * FROM missing_table");
    ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), QVTS_ERROR);
    QVChar buf[8];
    int32_t len = 0, native = 0, textlen = 0;
    // The SQLSTATE in a 12-byte buffer: two QVChars and a NUL, the full length reported.
    ASSERT_EQ(ts->GetDiagField(s, 1, 4, buf, 12, &len), QVTS_SUCCESS_WITH_INFO);
    EXPECT_EQ(len, 20);
    EXPECT_EQ(utf8(buf, 2), "42");
    EXPECT_EQ(buf[2], 0u);
    // A 5-QVChar text buffer receives 4 QVChars and a NUL.
    QVChar state[6];
    ASSERT_EQ(ts->GetDiagRec(s, 1, state, &native, buf, 5, &textlen), QVTS_SUCCESS_WITH_INFO);
    EXPECT_GT(textlen, 5);
    EXPECT_EQ(buf[4], 0u);
    EXPECT_EQ(ts->GetDiagRec(s, 0, state, nullptr, nullptr, 0, nullptr), QVTS_ERROR);
    // The failure left one record. Asking past the last gives QVTS_NO_DATA, which a loop over
    // records can end on, while record 0 is an error for GetDiagRec.
    EXPECT_EQ(ts->GetDiagRec(s, 2, state, nullptr, nullptr, 0, nullptr), QVTS_NO_DATA);
    ts->FreeHandle(s);
}

} // namespace

namespace {

TEST(TableServicesDiag, EveryHandleCarriesADiagnosticsManager) {
    Connection c(Backend::SQLite);
    const QVTSService *ts = c.ts();
    QVTSHandle *s = c.stmt();
    ASSERT_NE(s->diag, nullptr);
    ASSERT_NE(c.dbc()->diag, nullptr);
    // Statement and connection keep separate areas, so an error of one does not appear among the
    // records of the other.
    EXPECT_NE(s->diag, c.dbc()->diag);
    QVText sql = qv("SELECT * FROM missing_table");
    ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), QVTS_ERROR);
    // Read the area as the SQL statement helpers do: through its own operations.
    TSDiagMgr *m = s->diag;
    ASSERT_EQ(m->count, 1);
    ASSERT_NE(m->recs, nullptr);
    EXPECT_EQ(m->recs->number, 1u);
    // Five places hold the SQLSTATE with none left for a NUL, so it is read with an explicit
    // length of 5. The service's own GetDiagRec is given six.
    QVChar state[5];
    uint32_t native = 0;
    QVChar text[512];
    int32_t len = 0;
    ASSERT_EQ(m->ops.getDiagRec(m, 1, state, &native, text, 512, &len), 0u);
    EXPECT_EQ(utf8(state, 5), "42S02");
    EXPECT_NE(utf8(text, static_cast<size_t>(len)).find("missing_table"), std::string::npos);
    // Clearing it leaves the handle usable.
    ASSERT_EQ(m->ops.clear(m, 0), 0u);
    EXPECT_EQ(firstState(s), "");
    ts->FreeHandle(s);
}

} // namespace

namespace {

TEST(TableServicesThreads, StatementsOnOneConnectionFromManyThreads) {
    Connection c(Backend::SQLite);
    const QVTSService *ts = c.ts();
    c.exec("CREATE TABLE n (v INTEGER)");
    constexpr int kThreads = 6, kRounds = 40;
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    // w is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference and has to outlive them.
    for (int w = 0; w < kThreads; w++)
        workers.emplace_back([&, w] {
            for (int r = 0; r < kRounds; r++) {
                QVTSHandle *s = nullptr;
                // Workers only count their failures in an atomic, and the main thread checks the
                // sum after the join. A round without a statement is skipped, as there is nothing
                // to run or free.
                if (ts->AllocHandle(QVTS_HANDLE_STMT, c.dbc(), &s) != 0) {
                    failures++;
                    continue;
                }
                // The values are distinct as long as kRounds stays at or below 1000: thread 2 in
                // round 5 inserts 2005.
                QVText sql = qv("INSERT INTO n VALUES (" + std::to_string(w * 1000 + r) + ")");
                if (ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())) != 0) failures++;
                ts->FreeHandle(s);
            }
        });
    // The join comes before the count is read and before the connection goes out of scope.
    // Destroying a thread that was not joined would end the program.
    for (auto &t : workers) t.join();
    EXPECT_EQ(failures.load(), 0);
    QVTSHandle *s = c.stmt();
    QVText sql = qv("SELECT count(*) FROM n");
    ASSERT_EQ(ts->ExecDirect(s, sql.data(), static_cast<int64_t>(sql.size())), 0u);
    int64_t n = 0;
    QVTSBindInfo b = outputColumn(1, QVTS_C_SBIGINT, reinterpret_cast<uint64_t>(&n), 8, QVTS_NO_OFFSET);
    ASSERT_EQ(ts->BindArray(s, 1, &b, nullptr, 0), 0u);
    ASSERT_EQ(ts->Fetch(s), 0u);
    // 6 threads of 40 rounds make 240 rows; a smaller count would mean that an insert reported
    // success without its row arriving.
    EXPECT_EQ(n, kThreads * kRounds);
}

} // namespace

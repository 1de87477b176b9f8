// Stored programs in tables written by one compile and read by another:
// a thread program stored and loaded by a data program, every kind and
// cipher, damaged rows and tables, replacements, on SQLite and on
// PostgreSQL when the test server is there, by bulk addition and by INSERT.
#include "driver_env.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "driver/store/program_load.h"
#include "driver/store/program_repo.h"
#include "driver/store/stored_format.h"
#include "frontend/refs/packages.h"
#include "ts_fixture.h"

namespace {

using drivertest::Factory;
using tstest::Backend;

void *giveConnection(void *h) { return h; }

// A data source and the road the writer takes on it: rows added in bulk,
// or one INSERT a row where the source offers no bulk addition.
struct Road {
    Backend backend;
    bool bulk;
};

// Stored-program tables written by one compile and read by another.
class StoredTables : public Factory, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override
    {
        if (GetParam().backend == Backend::Pg && !tstest::pgConnStr())
            GTEST_SKIP() << "YALD_PG_CONNSTR names no PostgreSQL server";
        Factory::SetUp();
        conn = new tstest::Connection(GetParam().backend);
        thread = tstest::uniqueTable("squares");
        input = tstest::uniqueTable("nums");
        output = tstest::uniqueTable("sq_out");
        ASSERT_EQ(conn->exec("CREATE TABLE " + input + " (x DOUBLE PRECISION)"), 0u);
        ASSERT_EQ(conn->exec("INSERT INTO " + input + " VALUES (1), (2), (3)"), 0u);
        parms.cei = 20;
        parms.outcei = 20;
    }
    void TearDown() override
    {
        unsetenv("QVTS_TEST_NO_BULK_ADD");
        unsetenv("QVTS_TEST_FAIL_BULK_ROW");
        if (conn != nullptr) {
            for (const std::string &t : {thread, input, output}) {
                std::string state;
                conn->exec("DROP TABLE " + t, &state);
            }
            for (const std::string &t : scratch) {
                std::string state;
                conn->exec("DROP TABLE " + t, &state);
            }
            delete conn;
            Factory::TearDown();
        }
    }
    VEXA_INT *instance()
    {
        VEXA_INT *v = create();
        if (v) {
            v->getConHandleFP = giveConnection;
            v->getConHandleH = conn->dbc();
        }
        return v;
    }
    QVStatus compile(VEXA_INT *v, const std::string &text)
    {
        return v->iface.compileString(v, text.data(), (int32_t)text.size());
    }
    // Compiles a program that stores itself, on this test's road; the
    // compile result.
    QVStatus store(const std::string &text)
    {
        VEXA_INT *w = instance();
        if (!w)
            return 99;
        if (!GetParam().bulk)
            setenv("QVTS_TEST_NO_BULK_ADD", "1", 1);
        QVStatus st = compile(w, text);
        unsetenv("QVTS_TEST_NO_BULK_ADD");
        vexaDestroy(w);
        return st;
    }
    std::string threadText(const std::string &opts = "")
    {
        return "thread " + thread + " / " + opts + ";\n dcl double sq;\n method run();\n  set " + input +
               ";\n  sq = x * x;\n  output _rowset_;\n end;\nendthread;\n";
    }
    QVStatus run(VEXA_INT *v) { return drivertest::runProgram(v, nullptr); }
    double sumOf(const std::string &sql)
    {
        QVTSHandle *s = conn->stmt();
        tstest::QVText q = tstest::qv(sql);
        double n = -1;
        int64_t ind = 0;
        QVTSBindInfo b = tstest::outputColumn(1, QVTS_C_DOUBLE, reinterpret_cast<uint64_t>(&n), 8,
                                              reinterpret_cast<uint64_t>(&ind));
        if (QVTS_PASSED(conn->ts()->ExecDirect(s, q.data(), (int64_t)q.size()))) {
            EXPECT_EQ(conn->ts()->BindArray(s, 1, &b, nullptr, 0), 0u);
            EXPECT_TRUE(QVTS_PASSED(conn->ts()->Fetch(s)));
        }
        conn->ts()->FreeHandle(s);
        return n;
    }
    // A table name the test drops at its end.
    std::string table(const char *base)
    {
        scratch.push_back(tstest::uniqueTable(base));
        return scratch.back();
    }
    // The text a stored-program table holds, read back by the reader (0
    // with the text, else its status).
    QVStatus readBack(VEXA_INT *v, const std::string &name, uint32_t kind, std::string *text)
    {
        tstest::QVText n = tstest::qv(name);
        QVString *out = nullptr;
        QVStatus st = vexaLoadProgramFromTable(v, static_cast<void *>(conn->dbc()), (const QVChar *)nullptr,
                                               int64_t(0), (const QVChar *)nullptr, int64_t(0), n.data(),
                                               int64_t(n.size()), (const QVString *)nullptr, int(kind), &out,
                                               (void *)nullptr, (void *)nullptr, (void *)nullptr, 0);
        if (st == 0 && out) {
            *text = tstest::utf8(tstest::QVText(out->text, out->text + out->length));
            out->ops->Destroy(out);
        }
        return st;
    }
    tstest::Connection *conn = nullptr;
    std::string thread, input, output;
    std::vector<std::string> scratch;
};

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

TEST_P(StoredTables, AStoredThreadLoadsAndRuns)
{
    for (const char *cipher : {"", "orv"}) {
        double rowsBefore = 0;
        SCOPED_TRACE(*cipher ? cipher : "aes");
        // The second store replaces the first, with the proprietary cipher.
        ASSERT_EQ(store(threadText(*cipher ? "encrypt=orv overwrite=yes" : "encrypt=aes")), 0u);
        EXPECT_TRUE(recorder.reported(VEXA_MSG_SP_STORED));
        EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + thread + " WHERE ORV_ROWID_ = 2 AND ORV_TEXTTHREAD_ LIKE '" +
                        (*cipher ? "1.0" : "1.1") + "%'"),
                  1.0);
        EXPECT_EQ(sumOf("SELECT MIN(ORV_ROWID_) FROM " + thread), 1.0);

        VEXA_INT *r = instance();
        ASSERT_NE(r, nullptr);
        std::string data = "data " + output + ";\n dcl thread " + thread + " t;\n method run();\n  set from t;\n" +
                           " end;\nenddata;\n";
        ASSERT_EQ(compile(r, data), 0u) << (recorder.messages().empty() ? "" : recorder.messages().back().text);
        EXPECT_EQ(run(r), (QVStatus)VEXA_DONE);
        vexaDestroy(r);
        EXPECT_EQ(sumOf("SELECT SUM(sq) FROM " + output), 14.0);
        std::string state;
        conn->exec("DROP TABLE " + output, &state);
        rowsBefore = sumOf("SELECT COUNT(*) FROM " + thread);
        if (!*cipher) {
            // A second store without OVERWRITE= fails and keeps the first.
            EXPECT_NE(store(threadText()), 0u);
            EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + thread), rowsBefore);
        }
    }
}

TEST_P(StoredTables, ADamagedRowIsRefused)
{
    ASSERT_EQ(store(threadText()), 0u);
    ASSERT_EQ(conn->exec("UPDATE " + thread + " SET ORV_CHECKSUM_ = ORV_CHECKSUM_ + 1 WHERE ORV_ROWID_ = 5"), 0u);
    VEXA_INT *r = instance();
    std::string data = "data " + output + ";\n dcl thread " + thread + " t;\n method run();\n  set from t;\n" +
                       " end;\nenddata;\n";
    EXPECT_NE(compile(r, data), 0u);
    EXPECT_TRUE(recorder.reported(VEXA_MSG_SP_CHECKSUM));
    vexaDestroy(r);
}

// Every kind of program stored with each cipher it can choose reads back
// as the text compiled: a thread and a package with AES (version 1.1) and
// the proprietary cipher (1.0), a STORED PROGRAM data program with the
// default one (its encrypt= is a data-source option).  The thread's name
// is written in upper case and read in lower case.
TEST_P(StoredTables, EveryKindAndCipherReadsBack)
{
    // Long enough that the base32 text takes several cells.
    const std::string filler = " /* " + std::string(260, 'x') + " */\n";
    std::string threadName = table("sq"), packageName = table("pkg"), programName = table("prog"),
                crlfName = table("sqcr");
    auto upperOf = [](std::string n) {
        for (char &ch : n)
            ch = char(std::toupper((unsigned char)ch));
        return n;
    };
    std::string upper = upperOf(threadName);
    struct Case {
        const char *what;
        uint32_t kind;
        std::string name, text;
        bool aes;
    } cases[] = {
        {"thread, AES", 2, threadName,
         "thread " + upper + " / encrypt=aes;\n dcl double sq;\n" + filler + " method run();\n  set " + input +
             ";\n  sq = x * x;\n  output _rowset_;\n end;\nendthread;",
         true},
        {"package, proprietary", 1, packageName,
         "package " + packageName + " / encrypt=orv;\n" + filler +
             " method two() returns double;\n  return 2;\n end;\nendpackage;",
         false},
        {"data program, proprietary", 3, programName,
         "stored program " + programName + ";\ndata _null_;\n" + filler + " method init();\n  put 'x';\n end;\nenddata;",
         false},
        // Line breaks of CR LF and of a lone CR come back as written.
        {"thread with CR LF breaks, AES", 2, crlfName,
         "thread " + upperOf(crlfName) + " / encrypt=aes;\r\n dcl double sq;\r" + filler + " method run();\r\n  set " +
             input + ";\r\n  sq = x * x;\r\n  output _rowset_;\r\n end;\r\nendthread;",
         true},
    };
    static const char *const kColumn[] = {"", "ORV_TEXTPACKAGE_", "ORV_TEXTTHREAD_", "ORV_TEXTPROGRAM_"};
    for (Case &k : cases) {
        for (bool again : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (again ? ", replaced" : ""));
            std::string text = k.text;
            if (again) {
                // The second store replaces the first under the other cipher.
                k.aes = !k.aes && k.kind != 3;
                size_t at = text.find(';');
                std::string opts = std::string(k.aes ? "encrypt=aes" : k.kind == 3 ? "" : "encrypt=orv") +
                                   " overwrite=yes";
                if (text.find(" / ") != std::string::npos && text.find(" / ") < at)
                    text = text.substr(0, text.find(" / ")) + " / " + opts + text.substr(at);
                else
                    text = text.substr(0, at) + " / " + opts + text.substr(at);
            }
            ASSERT_EQ(store(text), 0u) << (recorder.messages().empty() ? "" : recorder.messages().back().text);
            EXPECT_TRUE(recorder.reported(VEXA_MSG_SP_STORED));
            const std::string col = kColumn[k.kind];
            EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + k.name + " WHERE ORV_ROWID_ = 2 AND " + col + " LIKE '" +
                            (k.aes ? "1.1" : "1.0") + "%'"),
                      1.0);
            const double cipherLen =
                sumOf("SELECT CAST(TRIM(" + col + ") AS DOUBLE PRECISION) FROM " + k.name + " WHERE ORV_ROWID_ = 3");
            const int64_t cells = (qved_base32Length(int64_t(cipherLen)) + 199) / 200;
            EXPECT_GE(cells, 2);
            EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + k.name), double((k.aes ? 4 : 3) + cells));
            EXPECT_EQ(sumOf("SELECT MAX(ORV_ROWID_) FROM " + k.name), double((k.aes ? 4 : 3) + cells));
            VEXA_INT *r = instance();
            std::string back;
            ASSERT_EQ(readBack(r, k.name, k.kind, &back), 0u);
            EXPECT_EQ(trimmed(back), trimmed(text));
            // Another kind's column is not there.
            EXPECT_EQ(readBack(r, k.name, k.kind == 2 ? 1 : 2, &back), 2u);
            vexaDestroy(r);
        }
    }
}

// A store that would replace a program and fails part way leaves the
// program it would have replaced, whole.
TEST_P(StoredTables, AFailedReplacementKeepsTheOldProgram)
{
    if (!GetParam().bulk)
        GTEST_SKIP() << "the failure hook serves the bulk addition";
    ASSERT_EQ(store(threadText()), 0u);
    VEXA_INT *r = instance();
    std::string before, after;
    ASSERT_EQ(readBack(r, thread, 2, &before), 0u);
    const double rows = sumOf("SELECT COUNT(*) FROM " + thread);
    setenv("QVTS_TEST_FAIL_BULK_ROW", "2", 1);
    EXPECT_NE(store(threadText("encrypt=orv overwrite=yes")), 0u);
    EXPECT_TRUE(recorder.reported(VEXA_MSG_SP_NOT_STORED));
    unsetenv("QVTS_TEST_FAIL_BULK_ROW");
    EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + thread), rows);
    ASSERT_EQ(readBack(r, thread, 2, &after), 0u);
    EXPECT_EQ(after, before);
    vexaDestroy(r);
}

// OVERWRITE= on a name that holds no table drops nothing and stores.
TEST_P(StoredTables, OverwriteOnANewNameStores)
{
    ASSERT_EQ(store(threadText("overwrite=yes")), 0u)
        << (recorder.messages().empty() ? "" : recorder.messages().back().text);
    VEXA_INT *r = instance();
    std::string back;
    EXPECT_EQ(readBack(r, thread, 2, &back), 0u);
    vexaDestroy(r);
}

// Damaged tables fail with the reader's status and no more: row numbers
// out of their range, repeated or missing, values that are not there, a
// checksum that does not fit, a changed cell with a fitting checksum.  A
// table whose rows arrive last to first reads as well as one in order.
TEST_P(StoredTables, DamagedTablesFailCleanly)
{
    ASSERT_EQ(store(threadText("encrypt=aes")), 0u);
    ASSERT_EQ(sumOf("SELECT COUNT(*) FROM " + thread), 6.0) << "four rows of head, two of base32";
    const bool pg = GetParam().backend == Backend::Pg;
    const std::string col = "ORV_TEXTTHREAD_";
    // A cell of a row with the checksum that fits it.
    auto setCell = [&](const std::string &t, int row, const std::string &cell) {
        tstest::QVText q = tstest::qv(cell);
        q.resize(200, ' ');
        char sum[64];
        std::snprintf(sum, sizeof sum, "%.17g", VEXAMakeCheckSum(q.data(), 200, double(row)));
        return "UPDATE " + t + " SET " + col + " = '" + cell + "', ORV_CHECKSUM_ = " + sum +
               " WHERE ORV_ROWID_ = " + std::to_string(row);
    };
    std::string good;
    VEXA_INT *probe = instance();
    ASSERT_EQ(readBack(probe, thread, 2, &good), 0u);
    vexaDestroy(probe);
    struct Case {
        const char *what;
        std::function<std::vector<std::string>(const std::string &)> damage;
        QVStatus status;
        uint64_t message;
    } cases[] = {
        {"rows last to first", [](const std::string &) { return std::vector<std::string>{}; }, 0, 0},
        {"row number 0",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 0 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"negative row number",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = -5 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"huge row number",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 1e300 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"row number past the rows",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 999999 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"fractional row number",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 5.5 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"repeated row number",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 4 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"a missing row",
         [](const std::string &t) { return std::vector<std::string>{"DELETE FROM " + t + " WHERE ORV_ROWID_ = 5"}; }, 2, 0},
        {"three rows",
         [](const std::string &t) { return std::vector<std::string>{"DELETE FROM " + t + " WHERE ORV_ROWID_ > 3"}; }, 2, 0},
        {"no cell",
         [&](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET " + col + " = NULL WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"no checksum",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_CHECKSUM_ = NULL WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"a checksum that is not a number",
         [&](const std::string &t) {
             return std::vector<std::string>{"UPDATE " + t + " SET ORV_CHECKSUM_ = " +
                                             (pg ? "'NaN'" : "NULL") + " WHERE ORV_ROWID_ = 5"};
         },
         2, 0},
        {"a wrong checksum",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_CHECKSUM_ = ORV_CHECKSUM_ + 1 WHERE ORV_ROWID_ = 6"}; },
         2, VEXA_MSG_SP_CHECKSUM},
        {"another header", [&](const std::string &t) { return std::vector<std::string>{setCell(t, 1, "YALD_STORED_PROGRAX")}; }, 2,
         VEXA_MSG_SP_HEADER},
        {"another version", [&](const std::string &t) { return std::vector<std::string>{setCell(t, 2, "1.2")}; }, 2,
         VEXA_MSG_SP_VERSION},
        {"a longer version", [&](const std::string &t) { return std::vector<std::string>{setCell(t, 2, "1.10")}; }, 2,
         VEXA_MSG_SP_VERSION},
        {"a changed character",
         [&](const std::string &t) {
             return std::vector<std::string>{setCell(t, 5, std::string(200, 'A'))};
         },
         2, 0},
        {"other key material", [&](const std::string &t) { return std::vector<std::string>{setCell(t, 4, "12345678901234567890")}; }, 2,
         0},
        {"a row more",
         [&](const std::string &t) {
             return std::vector<std::string>{"INSERT INTO " + t + " SELECT 7, ORV_CHECKSUM_, " + col + " FROM " + t +
                                                 " WHERE ORV_ROWID_ = 6",
                                             setCell(t, 7, "AAAAAAAA")};
         },
         2, 0},
    };
    // Each case damages the rows in the program's own table (an AES text
    // loads only from the table it was stored in), remade from the rows
    // as stored.
    const std::string stored = table("stored");
    const std::string columns = " (ORV_ROWID_ DOUBLE PRECISION, ORV_CHECKSUM_ DOUBLE PRECISION, " + col + " CHAR(200))";
    ASSERT_EQ(conn->exec("CREATE TABLE " + stored + columns), 0u);
    ASSERT_EQ(conn->exec("INSERT INTO " + stored + " SELECT * FROM " + thread), 0u);
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        recorder.clear();
        const std::string &copy = thread;
        ASSERT_EQ(conn->exec("DROP TABLE " + copy), 0u);
        ASSERT_EQ(conn->exec("CREATE TABLE " + copy + columns), 0u);
        ASSERT_EQ(conn->exec("INSERT INTO " + copy + " SELECT * FROM " + stored + " ORDER BY ORV_ROWID_ DESC"), 0u);
        for (const std::string &sql : k.damage(copy))
            ASSERT_EQ(conn->exec(sql), 0u) << sql;
        VEXA_INT *r = instance();
        std::string back;
        EXPECT_EQ(readBack(r, copy, 2, &back), k.status);
        if (k.status == 0) {
            EXPECT_EQ(back, good);
        }
        if (k.message) {
            EXPECT_TRUE(recorder.reported(k.message));
        }
        vexaDestroy(r);
    }
}

// A stored thread or package whose text ends without its end statement
// is kept with one: the thread's record, the package's text in the
// data program's repository.
TEST_P(StoredTables, ATextWithoutItsEndIsKeptWithOne)
{
    std::string text = threadText();
    text = text.substr(0, text.rfind("endthread;"));
    ASSERT_EQ(store(text), 0u) << (recorder.messages().empty() ? "" : recorder.messages().back().text);
    std::string package = table("noend");
    ASSERT_EQ(store("package " + package + ";\n method two() returns double;\n  return 2;\n end;\n"), 0u)
        << (recorder.messages().empty() ? "" : recorder.messages().back().text);
    VEXA_INT *r = instance();
    const std::string data = "data " + output + ";\n dcl thread " + thread + " t;\n dcl package " + package +
                             " p();\n dcl double z;\n method run();\n  set from t;\n  z = p.two();\n end;\nenddata;\n";
    ASSERT_EQ(compile(r, data), 0u) << (recorder.messages().empty() ? "" : recorder.messages().back().text);
    auto endsWith = [](const QVString *t, const std::string &end) {
        std::string s = t ? tstest::utf8(tstest::QVText(t->text, t->text + t->length)) : "";
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    bool threadKept = false;
    for (VexaLoadedProgram *p = r->children; p; p = p->next)
        if (p->text)
            threadKept = endsWith(p->text, "  endthread;  ");
    EXPECT_TRUE(threadKept);
    auto *repo = static_cast<VexaProgramRepo *>(r->programRepo);
    ASSERT_NE(repo, nullptr);
    ASSERT_NE(repo->first, nullptr);
    EXPECT_EQ(repo->first->kind, 1u);
    EXPECT_TRUE(endsWith(repo->first->text, "  endpackage;  "));
    vexaDestroy(r);
}

std::string backendName(const ::testing::TestParamInfo<Road> &info)
{
    return info.param.backend == Backend::Pg ? "Pg" : "SQLite";
}

INSTANTIATE_TEST_SUITE_P(Bulk, StoredTables,
                         ::testing::Values(Road{Backend::SQLite, true}, Road{Backend::Pg, true}), backendName);
INSTANTIATE_TEST_SUITE_P(Insert, StoredTables,
                         ::testing::Values(Road{Backend::SQLite, false}, Road{Backend::Pg, false}), backendName);

} // namespace

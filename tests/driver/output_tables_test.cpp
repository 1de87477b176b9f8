// Output tables through a whole compile and run: rows inserted in blocks,
// and a bulk insert that fails part way leaves the table absent, never
// half written.  On SQLite, and on PostgreSQL when the test server is there.
#include "driver_env.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "counted_blocks.h"
#include "core/vexac_exec.h"
#include "driver/exec/exec.h"
#include "driver/output/output_tables.h"
#include "frontend/refs/catalogs.h"
#include "runtime/output_rows.h"
#include "ts_fixture.h"

namespace {

using drivertest::Factory;
using tstest::Backend;

void *giveConnection(void *h) { return h; }

// A program of ten rows of about 16 KB: four rows a block, so the rows
// reach the table in three bulk inserts.
std::string tenRows(const std::string &table)
{
    std::string text = "data " + table + ";\n dcl int k; dcl nvarchar(4000) wide;\n method run();\n";
    for (int k = 1; k <= 10; k++)
        text += "  k = " + std::to_string(k) + "; wide = 'row'; output;\n";
    return text + " end;\nenddata;\n";
}

class OutputTables : public Factory, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Pg && !tstest::pgConnStr())
            GTEST_SKIP() << "YALD_PG_CONNSTR names no PostgreSQL server";
        Factory::SetUp();
        conn = new tstest::Connection(GetParam());
        table = tstest::uniqueTable("out_rows");
        parms.cei = 20; // program text in UTF-8, as the command-line host gives it
        parms.outcei = 20;
        v = create();
        ASSERT_NE(v, nullptr);
        v->getConHandleFP = giveConnection;
        v->getConHandleH = conn->dbc();
    }
    void TearDown() override
    {
        unsetenv("QVTS_TEST_FAIL_BULK_ROW");
        if (v != nullptr)
            vexaDestroy(v);
        if (conn != nullptr) {
            std::string state;
            conn->exec("DROP TABLE " + table, &state);
            delete conn;
            Factory::TearDown();
        }
    }
    QVStatus compile(const std::string &text) { return v->iface.compileString(v, text.data(), (int32_t)text.size()); }
    // init, the run loop and term (or the epilogue after a failed run), as
    // the command-line host runs them; the status that ended the run.
    QVStatus run() { return drivertest::runProgram(v, nullptr); }
    // Rows of the table, or -1 when there is no such table.
    int64_t rows() { return count("SELECT COUNT(*) FROM " + table); }
    // Tables this process's runs wrote under names of their own and left.
    int64_t runTablesLeft()
    {
        const std::string like = "'yald\\_run\\_" + std::to_string(getpid()) + "\\_%'";
        return count(GetParam() == Backend::Pg
                         ? "SELECT COUNT(*) FROM pg_tables WHERE tablename LIKE " + like
                         : "SELECT COUNT(*) FROM sqlite_master WHERE name LIKE " + like + " ESCAPE '\\'");
    }
    // The PostgreSQL server's catalog: the database of its connection
    // string, empty when it names none.
    static std::string pgCatalog()
    {
        const std::string cs = tstest::pgConnStr();
        const size_t at = cs.find("Database=");
        return at == std::string::npos ? std::string() : cs.substr(at + 9, cs.find(';', at) - at - 9);
    }
    // The number a query counts, or -1 when it fails.
    int64_t count(const std::string &query)
    {
        QVTSHandle *s = conn->stmt();
        tstest::QVText sql = tstest::qv(query);
        int64_t n = -1, ind = 0;
        QVTSBindInfo b = tstest::outputColumn(1, QVTS_C_SBIGINT, reinterpret_cast<uint64_t>(&n), 8,
                                              reinterpret_cast<uint64_t>(&ind));
        if (QVTS_PASSED(conn->ts()->ExecDirect(s, sql.data(), (int64_t)sql.size()))) {
            EXPECT_EQ(conn->ts()->BindArray(s, 1, &b, nullptr, 0), 0u);
            EXPECT_TRUE(QVTS_PASSED(conn->ts()->Fetch(s)));
        }
        conn->ts()->FreeHandle(s);
        return n;
    }

    tstest::Connection *conn = nullptr;
    std::string table;
    VEXA_INT *v = nullptr;
};

TEST_P(OutputTables, EveryRowOfEveryBlockIsStored)
{
    ASSERT_EQ(compile(tenRows(table)), 0u);
    EXPECT_EQ(rows(), 0) << "the compile made the table";
    EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
    EXPECT_EQ(rows(), 10);
    EXPECT_FALSE(recorder.reported(VEXA_MSG_BULK_ROW));
}

TEST_P(OutputTables, ABulkInsertThatFailsPartWayLeavesNoTable)
{
    // Row 7: the second block fails while the first (rows 1-4) is in the
    // table.  Row 10: the last block fails at the epilogue's flush.
    for (const char *row : {"7", "10"}) {
        SCOPED_TRACE(row);
        ASSERT_EQ(compile(tenRows(table)), 0u);
        setenv("QVTS_TEST_FAIL_BULK_ROW", row, 1);
        QVStatus st = run();
        unsetenv("QVTS_TEST_FAIL_BULK_ROW");
        EXPECT_NE(st, 0u);
        EXPECT_NE(st, (QVStatus)VEXA_DONE) << "a failed write fails the run";
        EXPECT_EQ(rows(), -1) << "the table is dropped, not left half written";
        EXPECT_TRUE(recorder.reported(VEXA_MSG_BULK_ROW));
        EXPECT_TRUE(recorder.reported(VEXA_MSG_BULK_ADD));
        EXPECT_TRUE(recorder.reported(VEXA_MSG_OUT_DISCARDED));
    }
}

TEST_P(OutputTables, ASecondRunOfOneCompileKeepsTheRowsOfTheFirst)
{
    ASSERT_EQ(compile(tenRows(table)), 0u);
    EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
    // The bulk insertion ended with the first run's execution block.
    EXPECT_NE(run(), (QVStatus)VEXA_DONE);
    EXPECT_TRUE(recorder.reported(VEXA_MSG_BULK_NO_STMT));
    EXPECT_FALSE(recorder.reported(VEXA_MSG_OUT_DISCARDED));
    EXPECT_EQ(rows(), 10);
}

TEST_P(OutputTables, AnExistingTableStopsTheCompileAndKeepsItsRows)
{
    conn->exec("CREATE TABLE " + table + " (k INTEGER)");
    conn->exec("INSERT INTO " + table + " VALUES (5)");
    EXPECT_NE(compile(tenRows(table)), 0u);
    EXPECT_TRUE(recorder.reported(VEXA_MSG_OUT_EXISTS));
    EXPECT_EQ(rows(), 1);
}

TEST_P(OutputTables, ADropRequestDropsOnlyATableOfItsKind)
{
    conn->exec("CREATE TABLE " + table + " (k INTEGER)");
    tstest::QVText name = tstest::qv(table);
    QVString *text = v->qvstring->ops->Create(v->qvstring, v->pool, name.data(), (int64_t)name.size(), 0);
    ASSERT_NE(text, nullptr);
    // A table of stored threads has three columns, the third ORV_TEXTTHREAD_.
    VexaDropRequest threads{2, text, nullptr};
    EXPECT_EQ(vexaDropTable(v, &threads), (QVStatus)QVTS_ERROR);
    EXPECT_TRUE(recorder.reported(VEXA_MSG_DROP_THREAD));
    EXPECT_EQ(rows(), 0);
    VexaDropRequest any{4, text, nullptr};
    EXPECT_EQ(vexaDropTable(v, &any), 0u);
    EXPECT_EQ(rows(), -1);
    text->ops->Destroy(text);
}

TEST_P(OutputTables, ARowLaysOutValuesAlignedThenIndicators)
{
    ASSERT_EQ(compile("data _rowset_; dcl double d; dcl int i; dcl nvarchar(3) s; method run(); end; enddata;"),
              0u);
    VEXAC_TABLE_INT *t = v->rowsetTable;
    ASSERT_NE(t, nullptr);
    struct Want {
        int64_t offset, length;
        uint32_t kind;
    };
    // Values in column order, each aligned for its type; then the one-byte
    // indicators unaligned and the NCHAR's 8-byte length aligned to 8.
    const Want want[] = {{0, 8, VEXA_MOVE_V8},   {8, 4, VEXA_MOVE_V4},   {12, 12, VEXA_MOVE_NVARCHAR},
                         {24, 1, VEXA_MOVE_IND1}, {25, 1, VEXA_MOVE_IND1}, {32, 8, VEXA_MOVE_NLEN8}};
    ASSERT_EQ(t->nmoves, 6);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t->moves[i].offset, want[i].offset);
        EXPECT_EQ(t->moves[i].length, want[i].length);
        EXPECT_EQ(t->moves[i].kind, want[i].kind);
    }
    EXPECT_EQ(t->reclen, 40);
    EXPECT_EQ(vexaRecordLen(v), 40u);
    EXPECT_EQ(t->writer, &qved_InterpVarmove);
}

// The rows a run hands back to its caller, byte for byte, block by block.
struct Received {
    std::vector<std::vector<unsigned char>> rows;
    std::vector<uint64_t> blockRows;
    static QVStatus take(void *h, void *block)
    {
        auto *self = static_cast<Received *>(h);
        auto *b = static_cast<QVESQLBBlock *>(block);
        const auto *bytes = static_cast<const unsigned char *>(b->data);
        for (uint64_t k = 0; k < b->recordCount; k++)
            self->rows.emplace_back(bytes + k * b->recordLength, bytes + (k + 1) * b->recordLength);
        self->blockRows.push_back(b->recordCount);
        b->Release(b);
        return 0;
    }
};

TEST_P(OutputTables, RowsWrittenIntoUnclearedBlocksHoldZeroWhereTheyWriteNothing)
{
    // Blocks of three rows that come filled with 0xa5: the padding of each
    // row and the characters past a text's length read as zero bytes, in
    // every block and in the last, part-full one, nulls among them.
    ASSERT_EQ(compile("data _rowset_; dcl double d; dcl int i; dcl nvarchar(3) s; method run();\n"
                      " d = 1.5; i = 7; s = 'abc'; output; s = 'a'; output; s = ''; output;\n"
                      " i = .; s = 'ab'; output; d = .; output; s = 'xyz'; output; s = 'q'; output;\n"
                      " end; enddata;"),
              0u);
    VEXAC_TABLE_INT *t = v->rowsetTable;
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->reclen, 40); // d 0-7, i 8-11, s 12-23, indicators 24 and 25, padding 26-31, s's length 32-39
    peltotest::CountedGenerator blocks(40, 3);
    ASSERT_NE(blocks.get(), nullptr);
    void *own = t->bufgen;
    t->bufgen = blocks.get();
    Received got;
    v->storeBufferFP = &Received::take;
    v->storeBufferH = &got;
    EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
    t->bufgen = own;
    EXPECT_EQ(got.blockRows, (std::vector<uint64_t>{3, 3, 1}));
    const char *texts[] = {"abc", "a", "", "ab", "ab", "xyz", "q"};
    ASSERT_EQ(got.rows.size(), 7u);
    for (size_t r = 0; r < 7; r++) {
        SCOPED_TRACE(r);
        const std::vector<unsigned char> &row = got.rows[r];
        const size_t len = std::strlen(texts[r]);
        for (size_t c = 0; c < 3; c++) {
            uint32_t ch;
            std::memcpy(&ch, row.data() + 12 + 4 * c, 4);
            EXPECT_EQ(ch, c < len ? static_cast<uint32_t>(texts[r][c]) : 0u) << "character " << c;
        }
        for (size_t at = 26; at < 32; at++)
            EXPECT_EQ(row[at], 0) << "padding byte " << at;
        int64_t n;
        std::memcpy(&n, row.data() + 32, 8);
        EXPECT_EQ(n, static_cast<int64_t>(len * 4));
        EXPECT_EQ(row[24] == 8, r < 4) << "d present";
        EXPECT_EQ(row[25] == 4, r < 3) << "i present";
    }
    EXPECT_EQ(blocks.made(), blocks.released());
}

// The column types the table was created with, as the database reports
// them (SQLite: its CREATE text; PostgreSQL: each column's type).
std::string declared(tstest::Connection *conn, Backend backend, const std::string &table, const char *pgColumn)
{
    const std::string sql =
        backend == Backend::Pg
            ? std::string("SELECT string_agg(") + pgColumn + ", ',' ORDER BY attnum) FROM pg_attribute "
              "WHERE attrelid = '" + table + "'::regclass AND attnum > 0"
            : "SELECT sql FROM sqlite_master WHERE name = '" + table + "'";
    QVTSHandle *s = conn->stmt();
    tstest::QVText q = tstest::qv(sql);
    char text[1024] = {0};
    int64_t ind = 0;
    QVTSBindInfo b = tstest::outputColumn(1, QVTS_C_CHAR, reinterpret_cast<uint64_t>(text), sizeof text - 1,
                                          reinterpret_cast<uint64_t>(&ind), 0, 20);
    if (QVTS_PASSED(conn->ts()->ExecDirect(s, q.data(), (int64_t)q.size()))) {
        EXPECT_EQ(conn->ts()->BindArray(s, 1, &b, nullptr, 0), 0u);
        EXPECT_TRUE(QVTS_PASSED(conn->ts()->Fetch(s)));
    }
    conn->ts()->FreeHandle(s);
    return text;
}

std::string declaredTypes(tstest::Connection *conn, Backend backend, const std::string &table)
{
    return declared(conn, backend, table, "format_type(atttypid, atttypmod)");
}

// The column names (SQLite: its CREATE text; PostgreSQL: each name).
std::string declaredNames(tstest::Connection *conn, Backend backend, const std::string &table)
{
    return declared(conn, backend, table, "attname");
}

TEST_P(OutputTables, TheCreateTextNamesTheLanguagesTypes)
{
    ASSERT_EQ(compile("data " + table + "; dcl double d; dcl int i; dcl bigint b; dcl tinyint t; dcl char(3) c; "
                      "dcl nvarchar(5) n; dcl decimal(7,2) x; dcl date dt; method run(); end; enddata;"),
              0u);
    const std::string types = declaredTypes(conn, GetParam(), table);
    if (GetParam() == Backend::Pg) {
        // PostgreSQL refuses DOUBLE, TINYINT and NVARCHAR: they are respelled.
        EXPECT_EQ(types, "double precision,integer,bigint,smallint,character(3),character varying(5),numeric(7,2),date");
    } else {
        for (const char *name : {"DOUBLE", "INT", "BIGINT", "TINYINT", "NCHAR(3)", "NVARCHAR(5)", "DECIMAL(7,2)",
                                 "DATE"})
            EXPECT_NE(types.find(std::string("\" ") + name), std::string::npos) << name << " in " << types;
    }
}

// Times and timestamps keep their declared fraction digits in the CREATE
// text, as far as the database keeps them (PostgreSQL: 6), and the
// database has nothing to warn of.
TEST_P(OutputTables, TimeColumnsAreCreatedWithTheirFractionDigits)
{
    std::string decls, want;
    const bool pg = GetParam() == Backend::Pg;
    for (int n = 0; n <= 9; n++) {
        decls += "dcl timestamp(" + std::to_string(n) + ") t" + std::to_string(n) + "; ";
        const int kept = pg && n > 6 ? 6 : n;
        want += (n ? "," : "") + (pg ? "timestamp(" + std::to_string(kept) + ") without time zone"
                                     : "\"t" + std::to_string(n) + "\" TIMESTAMP(" + std::to_string(n) + ")");
    }
    decls += "dcl timestamp plain; dcl time(3) tm3; dcl time(9) tm9; dcl time tm;";
    want += pg ? ",timestamp without time zone,time(3) without time zone,time(6) without time zone,"
                 "time without time zone"
               : ", \"plain\" TIMESTAMP, \"tm3\" TIME(3), \"tm9\" TIME(9), \"tm\" TIME";
    ASSERT_EQ(compile("data " + table + "; " + decls + " method run(); end; enddata;"), 0u);
    const std::string types = declaredTypes(conn, GetParam(), table);
    if (pg) {
        EXPECT_EQ(types, want);
    } else {
        std::string columns = want;
        for (size_t at = 0; (at = columns.find(",\"", at)) != std::string::npos; at += 3)
            columns.replace(at, 1, ", "); // the CREATE text separates columns by ", "
        EXPECT_NE(types.find(columns), std::string::npos) << types;
    }
}

// RENAME= to a quoted name makes the column under that name as written
// (its doubled quote one quote in the name); a bare new name is taken as
// the database takes a bare name, as a variable's own name is.
TEST_P(OutputTables, RenamedColumnsKeepTheNamesAsWritten)
{
    ASSERT_EQ(compile("data " + table + "(rename=(a=TotalSum b=\"Mixed Case\" c=\"it\"\"s\" d=\"UPPER\")); "
                      "dcl int a b c d MixedVar; method run(); end; enddata;"),
              0u);
    const std::string names = declaredNames(conn, GetParam(), table);
    if (GetParam() == Backend::Pg) {
        EXPECT_EQ(names, "totalsum,Mixed Case,it\"s,UPPER,mixedvar");
    } else {
        EXPECT_NE(names.find("(\"TotalSum\" INT, \"Mixed Case\" INT, \"it\"\"s\" INT, \"UPPER\" INT, \"MixedVar\" INT"),
                  std::string::npos)
            << names;
    }
}

TEST_P(OutputTables, AReplacingRunThatEndsWellGivesTheTableAFreshRunMakes)
{
    ASSERT_EQ(compile(tenRows(table)), 0u);
    ASSERT_EQ(run(), (QVStatus)VEXA_DONE);
    const std::string fresh = declaredTypes(conn, GetParam(), table);
    conn->exec("DROP TABLE " + table);
    conn->exec("CREATE TABLE " + table + " (other INTEGER)");
    conn->exec("INSERT INTO " + table + " VALUES (5)");
    ASSERT_EQ(compile(tenRows(table + "(overwrite=yes)")), 0u);
    EXPECT_EQ(rows(), 1) << "the table replaced stays until the run ends well";
    EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
    EXPECT_EQ(rows(), 10);
    EXPECT_EQ(declaredTypes(conn, GetParam(), table), fresh);
    EXPECT_EQ(runTablesLeft(), 0);
    EXPECT_FALSE(recorder.reported(VEXA_MSG_OUT_LEFT));
}

// A run that fails writing, or reports an error and goes on to its end,
// leaves a table it would replace whole and makes no new one; nothing the
// run wrote is left.
TEST_P(OutputTables, ARunThatDoesNotEndWellLeavesEachTableAsItFoundIt)
{
    struct Case {
        const char *what;
        bool overwrite;
        bool failWrite; // else an error the run goes on after
    } cases[] = {
        {"replacing, a failed write", true, true},
        {"replacing, an error reported", true, false},
        {"new, an error reported", false, false},
    };
    const std::string reportsAnError =
        " dcl double a[2]; dcl int j;\n method run();\n  k = 1; wide = 'row'; output; j = 3; k = a[j];\n end;\nenddata;\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string state;
        conn->exec("DROP TABLE " + table, &state);
        if (c.overwrite) {
            conn->exec("CREATE TABLE " + table + " (other INTEGER)");
            conn->exec("INSERT INTO " + table + " VALUES (5)");
        }
        const std::string name = table + (c.overwrite ? "(overwrite=yes)" : "");
        const std::string text =
            c.failWrite ? tenRows(name) : "data " + name + ";\n dcl int k; dcl nvarchar(8) wide;" + reportsAnError;
        recorder.clear();
        ASSERT_EQ(compile(text), 0u);
        if (c.failWrite)
            setenv("QVTS_TEST_FAIL_BULK_ROW", "7", 1);
        run();
        unsetenv("QVTS_TEST_FAIL_BULK_ROW");
        EXPECT_EQ(rows(), c.overwrite ? 1 : -1);
        EXPECT_EQ(runTablesLeft(), 0);
        EXPECT_TRUE(recorder.reported(c.overwrite || !c.failWrite ? VEXA_MSG_OUT_LEFT : VEXA_MSG_OUT_DISCARDED));
    }
}

// Two outputs whose names differ only in case, one written in quotes: one
// table where the database compares quoted names without regard to case
// (SQLite), which the compile refuses before it makes either, so that the
// rows of one never replace the other's at the end of the run; two tables
// where it keeps case.
TEST_P(OutputTables, TwoSpellingsOfOneTableAreOneOutputWhereTheDatabaseSaysSo)
{
    std::string upper = table;
    for (char &ch : upper)
        ch = char(std::toupper((unsigned char)ch));
    const std::string quoted = "\"" + upper + "\"";
    struct Case {
        std::string header;
        bool exists; // the bare name's table is there with one row
    } cases[] = {
        {table + "(overwrite=yes) " + quoted, true},
        {table + "(overwrite=yes) " + quoted + "(overwrite=yes)", true},
        {quoted + " " + table + "(overwrite=yes)", false},
    };
    const bool oneTable = GetParam() == Backend::SQLite;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        std::string state;
        conn->exec("DROP TABLE " + table, &state);
        conn->exec("DROP TABLE " + quoted, &state);
        if (c.exists) {
            conn->exec("CREATE TABLE " + table + " (other INTEGER)");
            conn->exec("INSERT INTO " + table + " VALUES (5)");
        }
        recorder.clear();
        const QVStatus compiled = compile(tenRows(c.header));
        if (oneTable) {
            EXPECT_NE(compiled, 0u);
            EXPECT_TRUE(recorder.reported(VEXA_MSG_OUTPUT_TWICE));
            EXPECT_EQ(rows(), c.exists ? 1 : -1) << "the table is as the program found it";
            EXPECT_EQ(runTablesLeft(), 0);
            continue;
        }
        ASSERT_EQ(compiled, 0u);
        EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
        EXPECT_EQ(rows(), 10);
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + quoted), 10);
        EXPECT_EQ(runTablesLeft(), 0);
    }
    std::string state;
    conn->exec("DROP TABLE " + quoted, &state);
}

// A name written with the schema tables are made in and one without are
// one table (PostgreSQL: catalog.public.t and t); a name of another schema
// is a table of its own.
TEST_P(OutputTables, AQualifiedAndABareNameOfOneTableAreOneOutput)
{
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "three-part names of the server's catalog";
    const std::string catalog = pgCatalog();
    ASSERT_FALSE(catalog.empty());
    std::string state;
    conn->exec("CREATE SCHEMA yald_other_schema", &state);
    struct Case {
        std::string header;
        bool oneTable;
    } cases[] = {
        {catalog + ".public." + table + "(overwrite=yes) " + table + "(overwrite=yes)", true},
        {table + "(overwrite=yes) " + catalog + ".public." + table, true},
        {catalog + ".yald_other_schema." + table + "(overwrite=yes) " + table + "(overwrite=yes)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        conn->exec("DROP TABLE IF EXISTS yald_other_schema." + table, &state);
        conn->exec("DROP TABLE IF EXISTS " + table, &state);
        conn->exec("CREATE TABLE " + table + " (other INTEGER)");
        conn->exec("INSERT INTO " + table + " VALUES (5)");
        recorder.clear();
        const QVStatus compiled = compile(tenRows(c.header));
        if (c.oneTable) {
            EXPECT_NE(compiled, 0u);
            EXPECT_TRUE(recorder.reported(VEXA_MSG_OUTPUT_TWICE));
            EXPECT_EQ(rows(), 1) << "the table is as the program found it";
            EXPECT_EQ(runTablesLeft(), 0);
            continue;
        }
        ASSERT_EQ(compiled, 0u);
        EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
        EXPECT_EQ(rows(), 10);
        EXPECT_EQ(count("SELECT COUNT(*) FROM yald_other_schema." + table), 10);
        EXPECT_EQ(runTablesLeft(), 0);
    }
    conn->exec("DROP SCHEMA yald_other_schema CASCADE", &state);
}

// Two schemas' tables of one name, both outputs of a run that fails: each
// note names its table with its schema (both read "the output table t").
TEST_P(OutputTables, TwoSchemasTablesOfOneNameAreNamedWithTheirSchemas)
{
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "three-part names of the server's catalog";
    const std::string catalog = pgCatalog();
    ASSERT_FALSE(catalog.empty());
    std::string state;
    const std::string schemas[] = {"yald_first_schema", "yald_second_schema"};
    for (const std::string &s : schemas) {
        conn->exec("DROP SCHEMA IF EXISTS " + s + " CASCADE", &state);
        conn->exec("CREATE SCHEMA " + s);
        conn->exec("CREATE TABLE " + s + "." + table + " (other INTEGER)");
    }
    const std::string text = "data " + catalog + "." + schemas[0] + "." + table + "(overwrite=yes) " + catalog + "." +
                             schemas[1] + "." + table + "(overwrite=yes);\n dcl int k;\n method run();\n"
                             "  k = 1; output; k = 3000000000;\n end;\nenddata;\n";
    ASSERT_EQ(compile(text), 0u);
    recorder.clear();
    run();
    std::vector<std::string> notes;
    for (const drivertest::Message &m : recorder.messages())
        if (m.code == VEXA_MSG_OUT_LEFT)
            notes.push_back(m.text);
    ASSERT_EQ(notes.size(), 2u);
    for (const std::string &s : schemas) {
        const std::string shown = " " + s + "." + table + " ";
        EXPECT_TRUE(notes[0].find(shown) != std::string::npos || notes[1].find(shown) != std::string::npos)
            << shown << " in " << notes[0] << " / " << notes[1];
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + s + "." + table), 0) << "the table is as the program found it";
    }
    EXPECT_EQ(runTablesLeft(), 0);
    for (const std::string &s : schemas)
        conn->exec("DROP SCHEMA " + s + " CASCADE", &state);
}

// Programs compiled one after another on one instance, each reading a
// table by SET: every compile lays out and reads only its own statements,
// never those of the compile before it, whose variables are gone.
TEST_P(OutputTables, EachCompileOnOneInstanceReadsOnlyItsOwnSet)
{
    const std::string source = tstest::uniqueTable("set_src");
    conn->exec("CREATE TABLE " + source + " (x INTEGER, y VARCHAR(10), z DOUBLE PRECISION)");
    conn->exec("INSERT INTO " + source + " VALUES (5, 'a', 1.5)");
    conn->exec("INSERT INTO " + source + " VALUES (6, 'b', 2.5)");
    const char *const programs[] = {
        "data _null_; method run(); set SRC; put x; end; enddata;",
        "data _null_; method run(); set SRC; put x y z; end; enddata;",
        "data _null_; dcl int x; method run(); set SRC; end; enddata;",
        "data OUT; method run(); set SRC; end; enddata;",
    };
    for (const char *p : programs) {
        std::string text = p;
        text.replace(text.find("SRC"), 3, source);
        if (text.find("OUT") != std::string::npos)
            text.replace(text.find("OUT"), 3, table);
        SCOPED_TRACE(text);
        ASSERT_EQ(compile(text), 0u);
        EXPECT_EQ(run(), (QVStatus)VEXA_DONE);
    }
    EXPECT_EQ(rows(), 2);
    conn->exec("DROP TABLE " + source);
}

INSTANTIATE_TEST_SUITE_P(Backends, OutputTables, ::testing::Values(Backend::SQLite, Backend::Pg),
                         [](const auto &info) { return info.param == Backend::Pg ? "Pg" : "SQLite"; });

} // namespace

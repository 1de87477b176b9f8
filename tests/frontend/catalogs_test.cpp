// Qualified names and table symbols of one, two and three levels, resolved
// against an SQLite connection supplied by the caller's callback.
#include <gtest/gtest.h>

#include <string>

#include "comp_env.h"
#include "sqlite_connection.h"
#include "core/vexa_int.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/qualified_names.h"
#include "host/names/names.h"

#include <qvkernel/tables/ts.h>

using namespace yaldtest;

namespace {

// Views the UTF-32 text as QVChar without copying it, so the pointer is good only while the string
// lives. A temporary such as q("lib") lasts until the end of the full expression that makes the
// call.
const QVChar *qt(const std::u32string &s) { return reinterpret_cast<const QVChar *>(s.c_str()); }

// Fixture for tests that look up tables. SetUp installs the string factory for each test, while
// attaching the connection is left to connect(), since some tests need a compile context that has
// none. sqlite is declared after env and so is destroyed before it.
struct TableEnv : ::testing::Test {
    void SetUp() override
    {
        env.vexa()->qvstring = stringFactory();
    }
    void connect() { sqlite.attach(env.vexa()); }
    // The converted text is local and gone on return, so callers rely on the name not pointing
    // into it.
    QualifiedName *name(const std::string &dotted)
    {
        std::u32string t = q(dotted);
        return nameCreateFromString(env.c, qt(t));
    }

    CompEnv env;
    SqliteConnection sqlite;
};

// A null name becomes "(null)", so a refused name shows up as a failed comparison instead of a
// null dereference.
std::string full(const QualifiedName *n) { return n ? u8(n->cmp) : "(null)"; }
// An absent part becomes "-", which keeps it apart from a part that is present but empty.
std::string part(const QVChar *t) { return t ? u8(t) : "-"; }

} // namespace

TEST(QualifiedNames, SplitAtTheDots)
{
    CompEnv env;
    // A one-level name has num 1 and leaves all three parts null: its text is found in cmp alone.
    // With two levels the first part is the catalog and the second the table, so a.b has no
    // schema.
    struct Case {
        const char *text;
        uint32_t levels;
        const char *catalog, *schema, *table, *full;
    } cases[] = {
        {"t", 1, "-", "-", "-", "t"},
        {"a.b", 2, "a", "-", "b", "a.b"},
        {"a.b.c", 3, "a", "b", "c", "a.b.c"},
    };
    for (const Case &k : cases) {
        std::u32string t = q(k.text);
        QualifiedName *n = nameCreateFromString(env.c, reinterpret_cast<const QVChar *>(t.c_str()));
        ASSERT_NE(n, nullptr) << k.text;
        EXPECT_EQ(n->num, k.levels) << k.text;
        EXPECT_EQ(part(n->s1), k.catalog) << k.text;
        EXPECT_EQ(part(n->s2), k.schema) << k.text;
        EXPECT_EQ(part(n->s3), k.table) << k.text;
        EXPECT_EQ(full(n), k.full) << k.text;
        FreeName(env.c, n);
    }
}

// Pins both sides of the limit: 257 characters give null, and after pop_back the same string with
// 256 is accepted.
TEST(QualifiedNames, PartsLongerThan256AreRefused)
{
    CompEnv env;
    std::u32string longPart(257, U'x');
    std::u32string ok = q("cat");
    EXPECT_EQ(nameCreate(env.c, reinterpret_cast<const QVChar *>(ok.c_str()), nullptr,
                         reinterpret_cast<const QVChar *>(longPart.c_str())),
              nullptr);
    longPart.pop_back();
    EXPECT_NE(nameCreate(env.c, nullptr, nullptr, reinterpret_cast<const QVChar *>(longPart.c_str())),
              nullptr);
}

TEST(QualifiedNames, TypeNamesNormaliseTheLastPartOnly)
{
    CompEnv env;
    std::u32string cat = q("Lib"), tab = q("MyPkg");
    QualifiedName *n = NormalizeNameAsType(
        env.c, nameCreate(env.c, reinterpret_cast<const QVChar *>(cat.c_str()), nullptr,
                          reinterpret_cast<const QVChar *>(tab.c_str())));
    // The catalog keeps its capital L while MyPkg is lowered. A name with a single part has that
    // part as its last, so it is lowered too.
    EXPECT_EQ(full(n), "Lib.mypkg");
    QualifiedName *one = NormalizeNameAsType(
        env.c, nameCreate(env.c, nullptr, nullptr, reinterpret_cast<const QVChar *>(tab.c_str())));
    EXPECT_EQ(full(one), "mypkg");
}

TEST(QualifiedNames, EqualNamesTakeTheDefaultCatalogForAMissingOne)
{
    CompEnv env;
    std::u32string main = q("main"), a = q("main.t"), b = q("t"), c = q("other.t");
    QualifiedName *na = nameCreateFromString(env.c, reinterpret_cast<const QVChar *>(a.c_str()));
    QualifiedName *nb = nameCreate(env.c, nullptr, nullptr, reinterpret_cast<const QVChar *>(b.c_str()));
    QualifiedName *nc = nameCreateFromString(env.c, reinterpret_cast<const QVChar *>(c.c_str()));
    // The default catalog is an argument here, so no connection is needed: t is read as main.t and
    // matches, while other.t names its own catalog and differs.
    EXPECT_TRUE(qved_equalName(reinterpret_cast<const QVChar *>(main.c_str()), na, nb));
    EXPECT_FALSE(qved_equalName(reinterpret_cast<const QVChar *>(main.c_str()), na, nc));
}

TEST_F(TableEnv, OneLevelNameGoesIntoTheConnectionsCurrentCatalog)
{
    connect();
    std::u32string t = q("Customers");
    Sym *s = OneLevelName(env.c, qt(t), (int64_t)t.size());
    ASSERT_NE(s, nullptr);
    // The current catalog was not set by the test: it comes from the attached connection.
    EXPECT_EQ(u8(env.c->defaultCatalog), "main");
    VexaTableInfo *info = qved_tableInfo(s);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(symName(info->catalog), "main");
    EXPECT_EQ(info->schema, nullptr);
    EXPECT_TRUE(info->flags & VEXA_TINFO_ONELEVEL);
    // The output record keeps the name in the case it was written, and its text is read by length.
    EXPECT_EQ(u8(info->out->name, info->out->namelen), "Customers");
    EXPECT_EQ(s->type, (uint32_t)VEXA_TypeTable);
    EXPECT_TRUE(s->flags & VEXA_SYMF_DECLARED);
    // The same name again is the same symbol.
    EXPECT_EQ(OneLevelName(env.c, qt(t), (int64_t)t.size()), s);
}

TEST_F(TableEnv, TwoAndThreeLevelNamesResolveTheirCatalog)
{
    connect();
    Sym *two = CompoundName(env.c, name("main.orders"));
    Sym *three = CompoundName(env.c, name("main.sales.orders"));
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    // Both names share catalog main and table orders, so the schema alone must make them different
    // symbols.
    EXPECT_NE(two, three);
    EXPECT_EQ(symName(qved_tableInfo(two)->catalog), "main");
    EXPECT_EQ(qved_tableInfo(two)->schema, nullptr);
    EXPECT_EQ(symName(qved_tableInfo(three)->schema), "sales");
    EXPECT_FALSE(qved_tableInfo(three)->flags & VEXA_TINFO_ONELEVEL);
    EXPECT_TRUE(env.inst.errors().empty());
}

TEST_F(TableEnv, TableKeysNeverCollide)
{
    connect();
    // Schema a + table b_c, schema a_b + table c and table a_b_c are three
    // tables of the connection's catalog.
    Sym *x = CompoundName(env.c, name("main.a.b_c"));
    Sym *y = CompoundName(env.c, name("main.a_b.c"));
    Sym *z = CompoundName(env.c, name("main.a_b_c"));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(z, nullptr);
    EXPECT_NE(x, y);
    EXPECT_NE(x, z);
    EXPECT_NE(y, z);
}

// The connection reads its own catalog only: another catalog is no table
// at all, reported with its name and failing the compile, in whatever case
// the connection's own is written.
TEST_F(TableEnv, ACatalogTheConnectionCannotReachIsRefused)
{
    connect();
    EXPECT_EQ(CompoundName(env.c, name("nosuch.people")), nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_CATALOG_UNREACHABLE));
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
    // A third level does not change the outcome, as the catalog alone decides. The last lookup
    // also shows that an error already flagged in the context does not stop a reachable name from
    // resolving.
    EXPECT_EQ(CompoundName(env.c, name("other.lib.people")), nullptr);
    EXPECT_NE(CompoundName(env.c, name("MAIN.people")), nullptr);
}

TEST_F(TableEnv, WithoutAnyConnectionNoTableAndOneMessage)
{
    std::u32string t = q("t");
    EXPECT_EQ(OneLevelName(env.c, qt(t), 1), nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_NO_DEFAULT_CAT));
    // The failed lookup leaves the default catalog null rather than half set.
    EXPECT_EQ(env.c->defaultCatalog, nullptr);
    EXPECT_EQ(CatalogSym(env.c, qt(q("lib"))), nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_CATALOG_NOCONN));
}

// connect() is left out on purpose: neither predefined table may ask for a connection.
TEST_F(TableEnv, RowsetAndNullNeedNoDatabase)
{
    Sym *rows = qved_predefinedTable(env.c, VEXA_ROWSET_TABLE);
    Sym *discard = qved_predefinedTable(env.c, VEXA_NULL_TABLE);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(discard, nullptr);
    // Output tables are chained through their info records, not their symbols, so the one
    // AddOutputTables call below handles both.
    qved_tableInfo(rows)->next = qved_tableInfo(discard);
    AddOutputTables(env.c, rows);
    EXPECT_TRUE(env.inst.errors().empty());
    EXPECT_EQ(qved_tableInfo(rows)->out->role, VEXA_TROLE_ROWSET);
    EXPECT_EQ(qved_tableInfo(discard)->out->role, VEXA_TROLE_NULL);
    EXPECT_EQ(env.vexa()->rowsetTable, qved_tableInfo(rows)->out);
    EXPECT_TRUE(env.vexa()->ioFlags & VEXA_IO_RETURNS_ROWS);
    // Returning rows and discarding them both leave the table-writing flag clear; the next test
    // shows a real table setting it.
    EXPECT_FALSE(env.vexa()->ioFlags & VEXA_IO_WRITES_TABLES);
}

TEST_F(TableEnv, ATableListedTwiceAsOutputIsRefused)
{
    connect();
    Sym *t = CompoundName(env.c, name("main.out1"));
    AddOutputTables(env.c, t);
    EXPECT_TRUE(env.vexa()->ioFlags & VEXA_IO_WRITES_TABLES);
    // Passing the same symbol again is enough to count as listed twice, even though it comes in a
    // separate call.
    AddOutputTables(env.c, t);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_OUTPUT_TWICE));
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

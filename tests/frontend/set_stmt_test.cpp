// SET, MERGE and OUTPUT statements: their objects, the inputs handed to the
// statement objects, the checks of MERGE and OUTPUT, and raw SQL inputs.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "comp_env.h"
#include "sqlite_connection.h"
#include "core/vexa_int.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_calls.h"
#include "frontend/build/build_stmt.h"
#include "core/parm_flags.h"
#include "frontend/refs/packages.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/refs/set_stmt.h"
#include "host/names/names.h"
#include "runtime/qvedset.h"

#include <qvkernel/runtime/qvedp.h>
#include <qvkernel/tables/ts.h>

using namespace yaldtest;

namespace {

// The result points into s, so it is valid only while that string lives unchanged, and the cast
// relies on QVChar being as wide as char32_t.
const QVChar *qt(const std::u32string &s) { return reinterpret_cast<const QVChar *>(s.c_str()); }

struct SetEnv : ::testing::Test {
    void SetUp() override
    {
        env.vexa()->qvstring = stringFactory();
        sqlite.attach(env.vexa());
        // OneSetIsNativelyBoundAndHandsItsInputsOver reads the last statement of this method to
        // find the "_destroy" call, so the epilogue has to be in place before a statement is
        // started.
        env.c->epilogue = env.addMethod("_epilogue");
        // The parse alone: the statements keep their inputs as given.
        qvedsetCompileStandIn = [](QVEDSET *, comp *, htbl *) -> QVStatus { return 0; };
    }
    // The hook is a global pointer that outlives the fixture; left set, it would still replace the
    // compile step in tests that run later in the same process.
    void TearDown() override { qvedsetCompileStandIn = nullptr; }
    // Stores the converted string in keep and returns a pointer into that copy, so the pointer
    // stays good until the fixture goes away. A pointer into the temporary from q() would dangle
    // at once.
    const QVChar *text(const std::string &s)
    {
        keep.push_back(q(s));
        return qt(keep.back());
    }
    Sym *table(const std::string &dotted)
    {
        QualifiedName *n = nameCreateFromString(env.c, text(dotted));
        return qved_resolveTableName(env.c, n);
    }
    // Builds the argument list in the order of the names. tail holds the address of the link to
    // fill next, so the first element needs no special case, and an empty list of names gives
    // null.
    ArgNode *sources(std::initializer_list<const char *> names)
    {
        ArgNode *first = nullptr, **tail = &first;
        for (const char *n : names) {
            *tail = qved_tableArg(env.c, table(n));
            tail = &(*tail)->next;
        }
        return first;
    }
    // Makes a BY list of one name. The zeroed allocation leaves the fields not set here null or 0,
    // including any link to a further name.
    VarnameNode *by(const char *name)
    {
        auto *v = static_cast<VarnameNode *>(env.compPool->ops->Alloc(env.compPool, sizeof(VarnameNode), QVM_ZERO));
        v->text = const_cast<QVChar *>(text(name));
        // keep.back() is the name only because text() has just pushed it; another text() call in
        // between would give the length of the wrong string.
        v->len = (uint32_t)keep.back().size();
        return v;
    }
    // Goes from the call to its object symbol, then to the ObjInfo behind it and the QVEDSET held
    // there. The casts check nothing, so pass only a statement that StartInputStmt returned.
    QVEDSET *setOf(Stmt *s) { return static_cast<QVEDSET *>(static_cast<ObjInfo *>(s->u.call.object->info)->setStmt); }

    CompEnv env;
    SqliteConnection sqlite;
    // A deque, because push_back leaves its existing elements where they are. A vector would move
    // them when it grows, and short strings keep their characters inside the object, so pointers
    // from text() would break.
    std::deque<std::u32string> keep;
};

} // namespace

// Follows one SET through both steps: the start creates the object with its "_create", "_getrow"
// and "_destroy" calls, and the completion hands over tables, BY names and the WHERE text.
TEST_F(SetEnv, OneSetIsNativelyBoundAndHandsItsInputsOver)
{
    Stmt *s = StartInputStmt(env.c, QVEDSET_TOKEN_SET);
    ASSERT_EQ(s->kind, (uint32_t)VEXAC_StmtCall);
    EXPECT_EQ(symName(s->u.call.object), "_set_1");
    EXPECT_EQ(symName(s->u.call.method), "_getrow");
    // Taken before the completion, so that the check of its arguments further down looks at this
    // same "_create" call after the inputs are known.
    Stmt *create = env.c->prologue->u.method.last;
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(symName(create->u.call.method), "_create");
    EXPECT_EQ(symName(env.c->epilogue->u.method.last->u.call.method), "_destroy");

    VexaSetOptions o = {};
    o.by = by("id");
    o.where = text("x > 1");
    CompleteInputStmt(env.c, s, sources({"main.a", "b"}), &o);
    EXPECT_FALSE(env.c->flags & (VEXAC_SEMERR | VEXAC_DATAERR)) << env.inst.errors().size();
    EXPECT_TRUE(env.c->flags & VEXAC_NATIVEBIND);
    QVEDSET *set = setOf(s);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->tables, nullptr);
    ASSERT_NE(set->tables->next, nullptr);
    EXPECT_EQ(set->tables->next->next, nullptr);
    EXPECT_EQ(set->tables->conn, sqlite.dbc);
    // The source was written "main.a"; the output name holds only the last part, without the
    // qualifier.
    EXPECT_EQ(u8(set->tables->table->out->name, set->tables->table->out->namelen), "a");
    ASSERT_NE(set->byKeys, nullptr);
    EXPECT_EQ(u8(set->byKeys->name, set->byKeys->namelen), "id");
    EXPECT_EQ(u8(set->where, set->whereLen), "x > 1");
    // With native binding the inputs sit in the QVEDSET itself, so "_create" carries no arguments
    // for them.
    EXPECT_EQ(create->u.call.args, nullptr);
    ASSERT_NE(env.vexa()->setObjects, nullptr);
    EXPECT_EQ(env.vexa()->setObjects->set, set);
}

// Native binding holds for a lone SET. Once the second is complete the flag is gone, the object
// counter has reached "_set_2", and firstSetStmt still names the first statement.
TEST_F(SetEnv, ASecondSetEndsNativeBinding)
{
    Stmt *a = StartInputStmt(env.c, QVEDSET_TOKEN_SET);
    CompleteInputStmt(env.c, a, sources({"t1"}), nullptr);
    Stmt *b = StartInputStmt(env.c, QVEDSET_TOKEN_SET);
    CompleteInputStmt(env.c, b, sources({"t2"}), nullptr);
    EXPECT_EQ(symName(b->u.call.object), "_set_2");
    EXPECT_FALSE(env.c->flags & VEXAC_NATIVEBIND);
    EXPECT_EQ(env.c->firstSetStmt, a);
}

// The options have an indicator name and no BY, which breaks two rules at once. Both messages must
// come from the one completion, so the first error must not end the checks.
TEST_F(SetEnv, MergeNeedsByAndRefusesIndicatorNames)
{
    Stmt *m = StartInputStmt(env.c, QVEDSET_TOKEN_MERGE);
    EXPECT_EQ(symName(m->u.call.object), "_merge_1");
    VexaSetOptions o = {};
    o.indsName = text("which");
    CompleteInputStmt(env.c, m, sources({"t1", "t2"}), &o);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_MERGE_OPTION));
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_MERGE_NO_BY));
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

TEST_F(SetEnv, IndicatorNameVariables)
{
    Stmt *s = StartInputStmt(env.c, QVEDSET_TOKEN_SET);
    VexaSetOptions o = {};
    o.indsName = text("src");
    CompleteInputStmt(env.c, s, sources({"t1"}), &o);
    // "src" was not declared beforehand, so the completion has to create it as a string variable
    // of length 41 and mark it as implicitly defined.
    Sym *src = setOf(s)->indsName;
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->type, (uint32_t)VEXA_TypeString);
    EXPECT_EQ(src->length, 41);
    EXPECT_TRUE(src->flags & VEXA_SYMF_IMPLDEF);

    // Declaring "dsrc" as a DOUBLE first makes it unfit to receive a table name, so the second SET
    // must report its type.
    Sym *d = qved_symlkp(env.global(), text("dsrc"), 4, VEXA_SymVar, VEXA_TypeDouble, 8, 0);
    d->flags |= VEXA_SYMF_DECLARED;
    Stmt *s2 = StartInputStmt(env.c, QVEDSET_TOKEN_SET);
    o.indsName = text("dsrc");
    CompleteInputStmt(env.c, s2, sources({"t1"}), &o);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_INDSNAME_TYPE));
}

TEST_F(SetEnv, OutputOnlyToTheProgramsOutputs)
{
    Sym *out = table("results");
    Sym *discard = qved_predefinedTable(env.c, VEXA_NULL_TABLE);
    // The outputs form a list through the next link of their table infos. AddOutputTables gets
    // only the head, "results", and has to reach the null table through this link.
    qved_tableInfo(out)->next = qved_tableInfo(discard);
    AddOutputTables(env.c, out);

    Stmt *ok = AllocStmt(env.c, VEXAC_StmtOutput);
    // The targets are given in the reverse of the declared order, so acceptance must not depend on
    // position.
    ArgNode *args = qved_tableArg(env.c, discard);
    args->next = qved_tableArg(env.c, out);
    CompleteOutputStmt(env.c, ok, args);
    EXPECT_EQ(ok->u.output.tables, args);
    // Checked before the bad statement is completed, because reports pile up in env.inst for the
    // whole test.
    EXPECT_TRUE(env.inst.errors().empty());

    Stmt *bad = AllocStmt(env.c, VEXAC_StmtOutput);
    CompleteOutputStmt(env.c, bad, qved_tableArg(env.c, table("elsewhere")));
    // A refused target leaves the statement with no tables at all, not with the unknown one
    // attached.
    EXPECT_EQ(bad->u.output.tables, nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_NOT_AN_OUTPUT));
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

// Raw SQL becomes a table symbol with a generated name. The query text takes the place of the
// table name, and the SQL flag and the "_raw_sql_" catalog tell it from a real table.
TEST_F(SetEnv, RawSqlInputs)
{
    ArgNode *a = qved_rawSqlInput(env.c, text("select * from t"));
    Sym *t = qved_GetTable(a);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(symName(t), "_sql1");
    VexaTableInfo *info = qved_tableInfo(t);
    EXPECT_TRUE(info->flags & VEXA_TINFO_SQL);
    EXPECT_EQ(u8(info->out->name, info->out->namelen), "select * from t");
    EXPECT_EQ(symName(info->catalog), "_raw_sql_");

    // Two characters must be refused as too short; the test does not fix where the limit lies.
    qved_rawSqlInput(env.c, text("ab"));
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_SHORT_SQL));
}

TEST_F(SetEnv, OneSetFromPerProgram)
{
    qved_setFromStart(env.c);
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);
    // The error flag was still clear after the first start, so the report has to come from this
    // second one.
    qved_setFromStart(env.c);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_SECOND_SETFROM));
}

TEST_F(SetEnv, SetFromAVariableThatIsNoThread)
{
    Stmt *s = qved_setFromStart(env.c);
    qved_setFromComplete(env.c, s, text("notathread"), 0, nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_NOT_A_THREAD));
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

namespace {

// A thread variable of the thread class `name`, as a declaration makes it.
Sym *threadVar(CompEnv &env, const QVChar *var, int64_t vlen, const QVChar *cls, int64_t clen)
{
    // The class symbol goes into a hash table of its own and not into the global scope, so it is
    // reached through the variable's info->cls and cannot clash with a program variable.
    htbl *threads = qved_allocHash(env.c, env.compPool, 16);
    Sym *type = qved_symlkp(threads, cls, clen, VEXA_SymThread, VEXA_TypeNone, 0, 0);
    Sym *v = qved_symlkp(env.global(), var, vlen, VEXA_SymVar, VEXA_TypeThread, 0, 0);
    auto *info = static_cast<ThreadObjInfo *>(env.compPool->ops->Alloc(env.compPool, sizeof(ThreadObjInfo), QVM_ZERO));
    info->cls = type;
    v->info = info;
    v->flags |= VEXA_SYMF_DECLARED;
    return v;
}

} // namespace

TEST_F(SetEnv, ThreadColumnsMeetTheProgramsVariables)
{
    qved_pfSet(env.vexa(), VEXA_PF_STANDALONE);
    static const std::u32string x = U"x", y = U"y", name = U"lib.rows";
    VexaThreadColumn cols[2] = {{reinterpret_cast<const QVChar *>(x.c_str()), 1, QVTS_DOUBLE, 8, 0, nullptr, 0, 0, 0, 0},
                                {reinterpret_cast<const QVChar *>(y.c_str()), 1, QVTS_DOUBLE, 8, 0, nullptr, 0, 0, 0, 0}};
    VexaLoadedProgram prog = {0, nullptr, nullptr, nullptr, 2, cols, 1, nullptr, 0, nullptr, nullptr, nullptr, 0};
    auto *reg = static_cast<QVEDPRegistry *>(qved_qvedp(env.vexa()));
    ASSERT_NE(reg, nullptr);
    // The program is registered under the same name that the class of w carries below; that match
    // is what leads from the variable to the columns.
    ASSERT_EQ(reg->ops->Register(reg, QVEDP_THREAD, reinterpret_cast<const QVChar *>(name.c_str()),
                                 (int64_t)name.size(), &prog, nullptr),
              0u);
    // x is declared CHAR: it cannot take the DOUBLE column; y is new.
    Sym *declared = qved_symlkp(env.global(), text("x"), 1, VEXA_SymVar, VEXA_TypeCharString, 8, 0);
    declared->flags |= VEXA_SYMF_DECLARED;
    threadVar(env, text("w"), 1, reinterpret_cast<const QVChar *>(name.c_str()), (int64_t)name.size());

    Stmt *s = qved_setFromStart(env.c);
    // The 3 is the number of threads asked for; it comes back as ts->n and as nthreads in the
    // statement.
    qved_setFromComplete(env.c, s, text("w"), 3, nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_COLUMN_TYPE));
    Sym *ys = qved_symfnd(env.global(), text("y"), 1, 0);
    ASSERT_NE(ys, nullptr);
    EXPECT_EQ(ys->type, (uint32_t)VEXA_TypeDouble);
    EXPECT_TRUE(ys->flags & VEXA_SYMF_RETAIN);
    EXPECT_TRUE(ys->flags & VEXA_SYMF_INBOUND);
    auto *ts = static_cast<VEXA_THREADSET *>(s->u.thread.threadSet);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->n, 3);
    // Thread ids count from 0, so the last of the three records has id 2, and each record checked
    // must point back to its set.
    EXPECT_EQ(ts->records[2].threadId, 2);
    EXPECT_EQ(ts->records[2].set, ts);
    ASSERT_NE(ts->columns, nullptr);
    EXPECT_EQ(ts->columns->var, ys); // only y binds: x was refused
    EXPECT_EQ(s->u.thread.nthreads, 3u);
    EXPECT_TRUE(env.vexa()->ioFlags & VEXA_IO_USES_THREADS);
}

TEST_F(SetEnv, AMissingThreadProgramIsReported)
{
    qved_pfSet(env.vexa(), VEXA_PF_STANDALONE);
    static const std::u32string name = U"lib.nothere";
    // The variable itself is a proper thread, but nothing is registered under its class name. That
    // is why the message differs from the one for "notathread".
    threadVar(env, text("w"), 1, reinterpret_cast<const QVChar *>(name.c_str()), (int64_t)name.size());
    Stmt *s = qved_setFromStart(env.c);
    qved_setFromComplete(env.c, s, text("w"), 0, nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_THREAD_NOT_FOUND));
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

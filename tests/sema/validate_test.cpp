// Final validation on small programs: labels, the variables that reach the
// extern variable and output tables, the C names of methods and overloads,
// and the return checks.
#include <gtest/gtest.h>

#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveavl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "semantics_env.h"
#include "test_extensions.h"

#include "core/vexa_int.h"
#include "frontend/options/options.h"
#include "frontend/refs/catalogs.h"
#include "host/run/rtpool.h"
#include "sema/validate/columns.h"
#include "sema/validate/validate.h"

namespace {

using namespace yaldtest;

struct Validated {
    // 99 is neither status the tests expect (0 to go on, 4 for a refusal), so a validation that
    // never stores its status cannot pass.
    QVStatus result = 99;
    std::vector<uint64_t> codes;
};

// Compiles the program, then runs final validation alone and returns its status and messages.
// Every source must therefore get through the compile itself, even one that validation is to
// refuse. The caller owns s, because some tests read the compile context afterwards.
Validated validate(Semantics &s, const std::string &program)
{
    Validated v;
    EXPECT_TRUE(s.compile(program)) << program;
    EXPECT_NE(s.result, nullptr) << program;
    // Drops what the compile reported, so that codes holds only messages from final validation.
    s.p.clear();
    // The lambda stores the validation status because runCompArmed returns a value of its own.
    // That value must be 0 even for a refused program: a refusal shows only in v.result.
    EXPECT_EQ(runCompArmed(s.c, [&] { v.result = qved_finishValidation(s.c); }), 0u);
    v.codes = s.p.codes();
    return v;
}

// decls lands before the run method, so it can hold whole methods as well as declarations. For
// example, "dcl double d;" with "d = 1;" gives "data _null_; dcl double d; method run(); d = 1;
// end; enddata;". A program that needs another form of run must be written out in full.
std::string program(const std::string &decls, const std::string &body = "")
{
    return "data _null_; " + decls + " method run(); " + body + " end; enddata;";
}

TEST(FinalValidation, RefusalsStopTheCompile)
{
    // Two cases jump into a group: one from outside any group, the other from a sibling group. In
    // both, the group that holds the label does not enclose the goto. The codes are compared as a
    // whole list, so an additional message fails the case too.
    struct Case {
        std::string source;
        std::vector<uint64_t> codes;
    } cases[] = {
        {program("dcl double d;", "goto nowhere; d = 1;"), {VEXA_MSG_LABEL_UNDEFINED}},
        {program("dcl double d;", "_DoNe: d = 1;"), {VEXA_MSG_LABEL_DONE}},
        {program("dcl double d;", "goto in; do; in: d = 1; end;"), {VEXA_MSG_GOTO_INTO_DO}},
        {program("dcl double d;", "do; goto in; end; do; in: d = 1; end;"), {VEXA_MSG_GOTO_INTO_DO}},
        {program("dcl double a b; keep a b; drop b;"), {VEXA_MSG_KEEP_AND_DROP}},
        {program("dcl double d; method h() returns double; d = 1; end;"), {VEXA_MSG_NO_RETURN_VALUE}},
        {"data _null_; method init(); end; method init(int a); end; method run(); end; enddata;",
         {VEXA_MSG_RESERVED_TWICE}},
        {"data _null_; method run(int a); end; enddata;", {VEXA_MSG_RESERVED_SIGNATURE}},
    };
    for (const Case &k : cases) {
        // A new context for each case keeps the flags and messages of one refused program away
        // from the next.
        Semantics s;
        Validated v = validate(s, k.source);
        EXPECT_EQ(v.result, 4u) << k.source;
        EXPECT_EQ(v.codes, k.codes) << k.source;
    }
}

TEST(FinalValidation, AGoodProgramGoesOn)
{
    Semantics s;
    // Both jumps go outwards, which is allowed: "goto m" leaves the inner group for its enclosing
    // group, and "goto l" leaves that one for the top level of the method.
    Validated v = validate(s, program("dcl double d;", "l: d = 1; do; m: d = 2; do; goto m; end; goto l; end;"));
    EXPECT_EQ(v.result, 0u);
    EXPECT_TRUE(v.codes.empty());
    EXPECT_NE(s.c->flags & VEXAC_HTBL_FIXED, 0u);
}

TEST(FinalValidation, AVariableNamedLikeAMethodsCNameIsTheProgramsOwn)
{
    // The variable's name is encoded apart from the method's C name "_m_1".
    Semantics s;
    Validated v = validate(s, program("dcl double _m_1; method m(); _m_1 = 1; end;"));
    EXPECT_EQ(v.result, 0u);
    EXPECT_TRUE(v.codes.empty());
}

TEST(FinalValidation, EarlierErrorsStopAtOnce)
{
    Semantics s;
    // The undefined label would give VEXA_MSG_LABEL_UNDEFINED in a normal run, so an empty message
    // list shows that the label check was not reached.
    ASSERT_TRUE(s.compile(program("dcl double d;", "goto nowhere;")));
    s.p.clear();
    // Set by hand after a successful compile, to stand for an error found before final validation.
    s.c->flags |= VEXAC_SEMERR;
    EXPECT_EQ(qved_finishValidation(s.c), 4u);
    EXPECT_TRUE(s.p.codes().empty()) << "nothing more is checked";
}

// The C names of all definitions: distinct even where a name and an
// overload number could run together.
TEST(FinalValidation, EveryDefinitionHasItsOwnCName)
{
    Semantics s;
    Validated v = validate(s, "data _null_; dcl double d;"
                              " method m(int a) returns double; return a; end;"
                              " method m(double a) returns double; return a; end;"
                              " method m1() returns double; return 1; end;"
                              " method m_1(); end;"
                              " method run(); d = m(1) + m(1.5) + m1(); end; enddata;");
    ASSERT_EQ(v.result, 0u);
    std::map<std::string, std::vector<std::string>> names;
    std::set<std::string> all;
    size_t count = 0;
    // The set drops repeated names while count does not, so two definitions with one C name would
    // leave all.size() below count.
    for (const MethodRec *m = s.c->methods; m; m = m->nextMethod) {
        // symName turns a null symbol into "(null)", so without this check a missing C name would
        // enter the set as if it were a name.
        ASSERT_NE(m->sym2, nullptr) << symName(m->sym);
        names[symName(m->sym)].push_back(symName(m->sym2));
        all.insert(symName(m->sym2));
        count++;
    }
    EXPECT_EQ(all.size(), count) << "no two definitions share a C name";
    // The overload chain runs from the latest definition.
    EXPECT_EQ(names["m"].size(), 2u);
    EXPECT_TRUE(std::count(names["m"].begin(), names["m"].end(), "_m_1") == 1);
    EXPECT_TRUE(std::count(names["m"].begin(), names["m"].end(), "_m_2") == 1);
    EXPECT_EQ(names["m1"], std::vector<std::string>{"_m1_1"});
    EXPECT_EQ(names["m_1"], std::vector<std::string>{"_m_1_1"});
    // The reserved method keeps its plain name, with neither the leading underscore nor an
    // overload number.
    EXPECT_EQ(names["run"], std::vector<std::string>{"run"});
    // The symbol's info points at the overload defined last, m(double), and numbering starts
    // there: it gets "_m_1" and the earlier m(int) gets "_m_2".
    const MethodRec *latest = static_cast<const MethodRec *>(s.p.method("m")->sym->info);
    EXPECT_EQ(symName(latest->sym2), "_m_1");
}

// What goes to the extern variable and output tables.
TEST(FinalValidation, ExternVariableAndOutputTables)
{
    // The factory and all tables made from it belong to this extension, so it is loaded outside
    // the loop and outlives them.
    LoadedExtension eaa{QVEAA_EXT_NAME};
    auto *f = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
    ASSERT_NE(f, nullptr);
    struct Case {
        const char *decls;
        // The names stand in the order in which the lambda below probes them, since the vectors
        // are compared element by element. Keep and drop narrow only the outputs: a variable left
        // out there is still expected in vars.
        std::vector<std::string> vars, outputs;
        const char *keepList;
    } cases[] = {
        {"dcl double x y; dcl int i;", {"i", "x", "y"}, {"i", "x", "y"}, nullptr},
        {"dcl double x y; keep x;", {"x", "y"}, {"x"}, nullptr},
        {"dcl double x y; drop y;", {"x", "y"}, {"x"}, nullptr},
        // The caller's keep list is applied before the output tables are read.
        {"dcl double x y; dcl int i;", {"i", "x", "y"}, {"i", "y"}, "y, i nosuch"},
    };
    for (const Case &k : cases) {
        Semantics s;
        auto *vars = static_cast<QVEAA *>(qved_createExternSymtab(f));
        auto *outs = static_cast<QVEAA *>(qved_createExternSymtab(f));
        s.c->vexa->externVarTable = vars;
        s.c->vexa->externOutTable = outs;
        // keeplist points into this string, so it has to live until validation has run. The length
        // is passed in characters.
        std::u32string keep = k.keepList ? q(k.keepList) : std::u32string();
        s.c->vexa->keeplist = k.keepList ? (const QVChar *)keep.c_str() : nullptr;
        s.c->vexa->keeplistLen = (int64_t)keep.size();
        Validated v = validate(s, program(k.decls));
        EXPECT_EQ(v.result, 0u) << k.decls;
        // Finds table entries by the symbol's serial number, not by its name. The stored value is
        // the address of a slot that holds the Sym pointer, hence the dereference before the
        // comparison. A missing symbol gives key 0 and is skipped.
        auto names = [&](QVEAA *t) {
            std::vector<std::string> r;
            for (const char *n : {"i", "x", "y", "_N_"}) {
                Sym *sym = s.p.global(n);
                uint32_t key = sym ? qved_symSerial(s.c, sym) : 0;
                void *stored = nullptr;
                if (key && t->ops->Find(t, &key, sizeof key, &stored) == 0 && stored &&
                    *static_cast<Sym **>(stored) == sym)
                    r.push_back(n);
            }
            return r;
        };
        EXPECT_EQ(names(vars), k.vars) << k.decls;
        EXPECT_EQ(names(outs), k.outputs) << k.decls;
        // The probes cover four names only; the counts catch an entry under any other key.
        EXPECT_EQ(vars->ops->Count(vars), (int64_t)k.vars.size()) << k.decls;
        EXPECT_EQ(outs->ops->Count(outs), (int64_t)k.outputs.size()) << k.decls;
        // s outlives both the tables and the keep text, so its pointers to them are cleared first.
        s.c->vexa->externVarTable = s.c->vexa->externOutTable = nullptr;
        s.c->vexa->keeplist = nullptr;
        s.c->vexa->keeplistLen = 0;
        vars->ops->Destroy(vars);
        outs->ops->Destroy(outs);
    }
}

} // namespace

namespace {

// Joins the column names with blanks in the order of the set. A table without a set gives "none",
// which stays distinct from the empty string of an empty set.
std::string columnsOf(const VEXAC_TABLE_INT *t)
{
    std::string r;
    auto *set = static_cast<QVEAVL *>(t ? t->columns : nullptr);
    if (!set)
        return "none";
    for (auto *n = static_cast<VexaColumnNode *>(set->ops->First(set)); n;
         n = static_cast<VexaColumnNode *>(n->next))
        r += (r.empty() ? "" : " ") + symName(n->sym);
    return r;
}

// Each output table's options choose its columns; what the rows-to-caller
// table drops leaves the extern output table once all sets are built.
TEST(FinalValidation, ColumnSetsOfTheOutputTables)
{
    LoadedExtension eaa{QVEAA_EXT_NAME}, avl{QVEAVL_EXT_NAME};
    auto *f = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
    auto *tf = static_cast<QVEAVLFactory *>(avl.interface(QVEAVL_INTERFACE));
    ASSERT_TRUE(f && tf);
    Semantics s;
    auto *outs = static_cast<QVEAA *>(qved_createExternSymtab(f));
    s.c->vexa->externOutTable = outs;
    s.c->vexa->qveavl = tf;
    // validate() cannot serve here, because the output tables are attached between the compile and
    // the validation.
    ASSERT_TRUE(s.compile("data _null_; dcl double x y z; method run(); end; enddata;"));
    // Two output tables: t keeps x and y, the rows-to-caller table drops y.
    auto table = [&](const char *name, const char *keep, const char *drop) {
        // Zeroed memory leaves keep, drop and next null unless they are set below, and a null list
        // means that the option was not given.
        auto *out = static_cast<VEXAC_TABLE_INT *>(qved_alloc(s.c, s.c->pool, sizeof(VEXAC_TABLE_INT), QVM_ZERO));
        auto *opts = static_cast<VexaTableOptions *>(qved_alloc(s.c, s.c->pool, sizeof(VexaTableOptions), QVM_ZERO));
        auto names = [&](const char *list) {
            htbl *h = qved_allocHash(s.c, s.c->pool, 4);
            // Each character other than a blank is a variable name of its own, so "x y" enters two
            // symbols.
            for (const char *n = list; *n; n++)
                if (*n != ' ')
                    symIn(h, std::string(1, *n), VEXA_SymVar, VEXA_TypeDouble);
            return h;
        };
        if (keep)
            opts->keep = names(keep);
        if (drop)
            opts->drop = names(drop);
        auto *info = static_cast<VexaTableInfo *>(qved_alloc(s.c, s.c->pool, sizeof(VexaTableInfo), QVM_ZERO));
        info->out = out;
        info->options = opts;
        // The name is copied into the pool because q(name) is gone after this statement. strlen
        // counts bytes, which equals the number of characters for the ASCII names used here.
        out->name = s.p.env.poolText(q(name));
        out->namelen = (int64_t)std::strlen(name);
        return info;
    };
    VexaTableInfo *t = table("t", "x y", nullptr), *rows = table("_ROWSET_", nullptr, "y");
    t->next = rows;
    Sym *head = symIn(s.p.env.global(), "t", VEXA_SymVar, VEXA_TypeTable);
    head->info = t;
    s.c->outputList = head;
    // Must be the same record as in the chain above, so that the table can be recognised as the
    // one whose drops affect outs.
    s.c->vexa->rowsetTable = rows->out;
    s.p.clear();
    QVStatus result = 99;
    ASSERT_EQ(runCompArmed(s.c, [&] { result = qved_finishValidation(s.c); }), 0u);
    head->info = nullptr;
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(s.p.codes().empty());
    EXPECT_EQ(columnsOf(t->out), "x y");
    EXPECT_EQ(t->out->ncolumns, 2u);
    EXPECT_EQ(columnsOf(rows->out), "x z");
    EXPECT_EQ(rows->out->ncolumns, 2u);
    // Of x, y and z, only y leaves, although table t still keeps it.
    EXPECT_EQ(outs->ops->Count(outs), 2);
    uint32_t key = qved_symSerial(s.c, s.p.global("y"));
    void *stored = nullptr;
    EXPECT_NE(outs->ops->Find(outs, &key, sizeof key, &stored), 0u) << "y left the output table";
    s.c->vexa->externOutTable = nullptr;
    s.c->vexa->qveavl = nullptr;
    s.c->vexa->rowsetTable = nullptr;
    // The column sets were made through the factory in avl, so they are destroyed here while that
    // extension is still loaded.
    for (VexaTableInfo *i = t; i; i = i->next)
        if (auto *set = static_cast<QVEAVL *>(i->out->columns))
            set->ops->Destroy(set);
    outs->ops->Destroy(outs);
}

} // namespace

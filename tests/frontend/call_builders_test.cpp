// Calls: function lookup in the built-in table and the host library, IN
// tests, PUT items, formats and method calls.
#include <cstring>

#include <gtest/gtest.h>

#include <map>

#include "builder_env.h"

#include "frontend/build/build_calls.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/refs/formats.h"
#include "frontend/build/varlists.h"
#include "host/fnclib_lookup.h"
#include "frontend/compile_services.h"
#include "values/builtin_table.h"
#include "test_extensions.h"

#include <qvkernel/containers/qveaa.h>

using namespace yaldtest;

namespace {

// Names passed to the host library double, in call order and with repeats, so a test can check
// both which names were asked and how often.
std::vector<std::string> g_hostAsked;
QVFncStr_S g_hostHandle; // a record without a descriptor
// The QVFNC_NONDETERM bit is what sets rfunc apart: g_hostHandle has no descriptor to carry it.
const QVFncDescriptor g_randomDescriptor = {1, 1, QVFNC_ALT_ENTRY | QVFNC_NONDETERM, 0, nullptr};
QVFncStr_S g_randomHandle = {nullptr, &g_randomDescriptor, nullptr, 0, nullptr, {}, nullptr, {}};

// The map outlives the single test, and Calls::SetUp writes its four entries afresh. Pointers into
// it stay good while entries are added, because std::map does not move its nodes.
std::map<std::string, VexaHostFormat> &formats()
{
    static std::map<std::string, VexaHostFormat> f;
    return f;
}
// The nl argument of each format lookup, in call order.
std::vector<int> g_formatLocale;

std::string lower(const QVChar *t, int64_t n)
{
    std::string s = narrow(t, n);
    // The cast keeps a negative char out of tolower, which is undefined for such values.
    for (char &ch : s)
        ch = (char)std::tolower((unsigned char)ch);
    return s;
}

} // namespace

// Stands in for the host library. The match is exact and "hfunc" itself is unknown, so the
// function is found only when the caller asks again with "#" added.
extern "C" struct QVFncStr_S *qved_fnclibLookup(VEXA_INT *, const QVChar *name, int64_t len)
{
    std::string n = narrow(name, len);
    g_hostAsked.push_back(n);
    if (n == "hfunc#")
        return &g_hostHandle;
    if (n == "rfunc")
        return &g_randomHandle;
    return nullptr;
}

// Notes the locale argument even when the lookup fails. Names are lowered first, so "BEST12." and
// "best12." would reach the same record.
extern "C" const VexaHostFormat *qved_formatServiceFind(VEXA_INT *, const QVChar *name,
                                                        int64_t len, int nl, QVJournal *)
{
    g_formatLocale.push_back(nl);
    auto it = formats().find(lower(name, len));
    return it == formats().end() ? nullptr : &it->second;
}

// A package record double: the names of its methods.
struct FakePackage {
    std::map<std::string, Sym *> methods;
};
// pkg is whatever the class symbol's info points to, which MethodCalls::object sets to its
// FakePackage. The match is exact in case, and a missing method gives null.
extern "C" Sym *packageFindFunctionSym(void *pkg, comp *, const QVChar *name, int64_t len)
{
    auto *p = static_cast<FakePackage *>(pkg);
    auto it = p->methods.find(narrow(name, len));
    return it == p->methods.end() ? nullptr : it->second;
}

namespace {

struct Calls : ::testing::Test {
    BuilderEnv b;
    void SetUp() override
    {
        // These lists are globals, so entries from an earlier test would spoil the exact
        // comparisons.
        g_hostAsked.clear();
        g_formatLocale.clear();
        // The error cases rest on these limits: with a width of 1 to 32 and at most 10 decimals,
        // best40. is too wide and best12.11 has too many decimals.
        VexaHostFormat best{};
        best.minWidth = 1;
        best.maxWidth = 32;
        best.defWidth = 12;
        best.maxDec = 10;
        formats()["best"] = best;
        VexaHostFormat ch{};
        ch.maxWidth = 100;
        ch.defWidth = 8;
        formats()["$char"] = ch;
        // Differs from best in class2 and userDefined alone, so what PutExpression does
        // differently for binfmt comes from those two fields.
        VexaHostFormat bin = best;
        bin.class2 = 4;
        bin.userDefined = 1;
        formats()["binfmt"] = bin;
        // The same limits as best. Just the name differs, which is enough to show that the locale
        // argument depends on the name.
        formats()["nlnum"] = best;
    }
    Expr *call(const char *name, ArgNode *args = nullptr)
    {
        std::u32string n = qv(name);
        return FunctionExpression(&b.c, (const QVChar *)n.c_str(), args);
    }
    Expr *format(const char *text)
    {
        std::u32string n = qv(text);
        return FormatExpression(&b.c, (const QVChar *)n.c_str());
    }
};

// Gives an empty string when no function or signature was found, so a failed lookup shows as a
// mismatch and not as a crash.
std::string rowName(const Expr *e)
{
    const FuncSig *r = e->u.func ? e->u.func->sig : nullptr;
    return r ? narrow(r->name, r->namelen) : "";
}

TEST_F(Calls, FunctionNamesByLengthAndTable)
{
    Expr *e = call("Trim");
    EXPECT_EQ(rowName(e), "trim");
    EXPECT_FALSE(e->u.func->sig->flags & VEXA_FSIG_CSOURCE);
    EXPECT_TRUE(b.codes().empty());

    // A 22-character name is looked up (in the host library too), a
    // 23-character one is not.
    Expr *unknown = call("a_name_of_22_letters_x");
    EXPECT_EQ(unknown->u.func, nullptr);
    // Two requests for one unknown name: as written, and then with "#" added, as the hfunc test
    // spells out.
    EXPECT_EQ(g_hostAsked.size(), 2u);
    g_hostAsked.clear();
    b.env.inst.clearErrors();
    Expr *tooLong = call("a_name_of_23_letters_xy");
    // The caller still gets a function node, with a null func, so code that walks the tree must
    // allow for that.
    EXPECT_EQ(tooLong->kind, (uint32_t)VEXAC_ExprFunc);
    EXPECT_EQ(tooLong->u.func, nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff390u});
    EXPECT_TRUE(g_hostAsked.empty());

    b.env.inst.clearErrors();
    EXPECT_EQ(rowName(call("\"IN\"")), "in") << "looked up without its quotes";
    EXPECT_EQ(call("sin")->u.func, nullptr) << "a C-source row is passed over";

    b.env.vexa()->parmFlags[VEXA_PF_CSOURCE_BYTE] |= VEXA_PF_CSOURCE_BIT;
    b.env.inst.clearErrors();
    EXPECT_EQ(rowName(call("sin")), "sin");
    // The flag belongs to the compile context. Checking it before dmran shows that none of the
    // calls above, sin included, had set it.
    EXPECT_FALSE(b.c.flags & VEXAC_NONDETERM);
    call("dmran");
    EXPECT_TRUE(b.c.flags & VEXAC_NONDETERM);
}

TEST_F(Calls, InternalFunctionsOnlyFromPut)
{
    ArgNode *args = AllocArg(&b.c);
    Expr *e = call("qved_putarray", args);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff390u});
    ASSERT_NE(e->u.func, nullptr) << "built all the same";
    EXPECT_EQ(e->u.func->args, args);

    b.env.inst.clearErrors();
    // The internal entry finds the same name in upper case and reports nothing, where the public
    // one above gives an error.
    std::u32string n = qv("QVED_PUTARRAY");
    Expr *ok = FunctionExpressionInternal(&b.c, (const QVChar *)n.c_str(), nullptr);
    EXPECT_TRUE(b.codes().empty());
    EXPECT_NE(ok->u.func->sig, nullptr);
}

TEST_F(Calls, HostFunctionsAreAskedOncePerName)
{
    Expr *e = call("hfunc");
    ASSERT_NE(e->u.func, nullptr);
    ASSERT_NE(e->u.func->host, nullptr);
    EXPECT_EQ(narrow(e->u.func->host->rec->name, e->u.func->host->rec->nlen), "hfunc#");
    EXPECT_EQ(g_hostAsked, (std::vector<std::string>{"hfunc", "hfunc#"}));

    // The record is filed under the name as last asked: "hfunc" is asked
    // again at its next use, and the "#" name then finds the same record,
    // which every call of the function shares (its number and its error
    // count with it).
    VEXAC_FUNC_H *first = e->u.func->host->rec;
    Expr *again = call("hfunc");
    EXPECT_EQ(g_hostAsked, (std::vector<std::string>{"hfunc", "hfunc#", "hfunc"}));
    ASSERT_NE(again->u.func, nullptr);
    EXPECT_EQ(again->u.func->host->rec, first);

    Expr *none = call("nosuch");
    EXPECT_EQ(none->u.func, nullptr);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff390u});
    // The message carries the name as the program wrote it, without the "#" of the second request.
    EXPECT_EQ(b.errors()[0].args[0], "nosuch");

    b.env.inst.clearErrors();
    g_hostAsked.clear();
    b.env.vexa()->parmFlags[VEXA_PF_CSOURCE_BYTE] |= VEXA_PF_CSOURCE_BIT;
    call("hfunc");
    EXPECT_TRUE(g_hostAsked.empty()) << "no host lookup in C-source mode";
}

TEST_F(Calls, ARandomLibraryFunctionMakesTheProgramNotDeterministic)
{
    // hfunc has to come first: nothing in this test clears the flag once rfunc has set it.
    call("hfunc");
    EXPECT_FALSE(b.c.flags & VEXAC_NONDETERM);
    Expr *e = call("rfunc");
    ASSERT_NE(e->u.func, nullptr);
    ASSERT_NE(e->u.func->host, nullptr);
    EXPECT_TRUE(b.c.flags & VEXAC_NONDETERM);
}

TEST_F(Calls, InPassesTheTestedValueAndTheExpandedList)
{
    // x IN (1, 2*(3, 4))
    auto lit = [&](const char *t) { return qved_cexpr(&b.c, b.literal(t)); };
    ConsItem *inner = AllocConsList(&b.c, 1, lit("3"));
    inner->next = AllocConsList(&b.c, 1, lit("4"));
    ConsItem *list = AllocConsList(&b.c, 1, lit("1"));
    // The nested list has a repeat count of 2, so 3 and 4 come out twice, in order. With the
    // tested value in front, the arguments are x, 1, 3, 4, 3, 4.
    list->next = AllocConsListNested(&b.c, 2, inner);
    Expr *e = InExpression(&b.c, qved_cexpr(&b.c, b.var("x")), list);
    ASSERT_NE(e->u.func, nullptr);
    std::string args;
    for (ArgNode *a = e->u.func->args; a; a = a->next)
        args += exprText(a->expr) + " ";
    EXPECT_EQ(args, "x 1 3 4 3 4 ");
}

TEST_F(Calls, PutItemsWithColonAndBinaryFormats)
{
    Expr *fmt = format("best12.");
    Expr *plain = PutExpression(&b.c, qved_cexpr(&b.c, b.var("x")), fmt);
    EXPECT_EQ(plain->u.func->args->next->expr, fmt);
    EXPECT_FALSE(plain->flags & VEXAC_EXPR_FMT_COLON);

    // The colon turns the item into trim(left(put(x, best.))). The colon and delimiter flags are
    // checked on the outermost call, since that is the node the caller gets back.
    Expr *colon = format("best.");
    colon->flags |= VEXAC_EXPR_FMT_COLON;
    Expr *trim = PutExpression(&b.c, qved_cexpr(&b.c, b.var("x")), colon);
    EXPECT_EQ(rowName(trim), "trim");
    Expr *left = trim->u.func->args->expr;
    EXPECT_EQ(rowName(left), "left");
    EXPECT_EQ(rowName(left->u.func->args->expr), "put");
    EXPECT_EQ(trim->flags & (VEXAC_EXPR_FMT_COLON | VEXAC_EXPR_FMT_DELIM),
              VEXAC_EXPR_FMT_COLON | VEXAC_EXPR_FMT_DELIM);

    Expr *bin = PutExpression(&b.c, qved_cexpr(&b.c, b.var("x")), format("binfmt8."));
    EXPECT_TRUE(bin->flags & VEXAC_EXPR_FMT_BINOUT);
    EXPECT_TRUE(b.env.vexa()->parmFlags[6] & 0x04) << "a user-defined format";
    EXPECT_TRUE(b.codes().empty());
}

TEST_F(Calls, FormatsWidthsAndDecimals)
{
    Expr *e = format("best12.3");
    ASSERT_NE(e->u.fmt, nullptr);
    EXPECT_EQ(e->type, (uint32_t)VEXA_TypeFormat);
    EXPECT_EQ(e->u.fmt->w, 12);
    EXPECT_EQ(e->u.fmt->d, 3);
    EXPECT_EQ(e->u.fmt->vtype, 8);
    // The number counts uses and not names: best12.3 gets 0 and best. gets 1, though both name the
    // same format.
    EXPECT_EQ(e->u.fmt->number, 0);
    Expr *d = format("best.");
    // No width is written, so the record's default of 12 applies. The width alone could not tell
    // this from an explicit 12, which is why the flag is checked too.
    EXPECT_EQ(d->u.fmt->w, 12);
    EXPECT_TRUE(d->u.fmt->flags & VEXA_FMTF_DEFWIDTH);
    EXPECT_EQ(d->u.fmt->number, 1);
    EXPECT_EQ(format("$char10.")->u.fmt->vtype, 12);
    format("nlnum8.");
    // One entry for each of the four format calls above. The last one, nlnum, is the one looked up
    // with 1.
    EXPECT_EQ(g_formatLocale, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_TRUE(b.codes().empty());

    // best12.20 breaks two limits, 20 decimals against a width of 12 and against the maximum of
    // 10, and the width error is the one reported. best12.11 fits the width and so reaches the
    // maximum check. Trailing text, as in best8.x, gives the same code as an unknown name.
    struct Bad {
        const char *text;
        uint64_t code;
        std::vector<std::string> args;
    } bad[] = {
        {"best12.20", 0x817ff268u, {"20", "12"}},
        {"best40.", 0x817ff26au, {"best40."}},
        {"best12.11", 0x817ff267u, {"best12.11"}},
        {"nosuch8.", 0x817ff269u, {"nosuch8."}},
        {"best8.x", 0x817ff269u, {"best8.x"}},
    };
    for (const Bad &k : bad) {
        b.env.inst.clearErrors();
        // Clears the semantic error flag, so that semerr() below speaks for this row alone.
        b.c.flags = 0;
        format(k.text);
        auto errs = b.errors();
        ASSERT_EQ(errs.size(), 1u) << k.text;
        EXPECT_EQ(errs[0].code, k.code) << k.text;
        EXPECT_EQ(errs[0].args, k.args) << k.text;
        EXPECT_TRUE(b.semerr()) << k.text;
    }
}

TEST_F(Calls, FormatsAreRecordedForTheProgram)
{
    LoadedExtension eaa{QVEAA_EXT_NAME};
    auto *f = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
    ASSERT_NE(f, nullptr);
    QVEAAParms p{};
    p.valueSize = 8;
    // Room for one name, so that the second distinct format overflows the table.
    p.maxEntries = 1;
    QVEAA *names = f->ops->Create(f, &p, nullptr, "format names");
    ASSERT_NE(names, nullptr);
    VEXA_INT *v = b.env.vexa();
    // Makes the instance its own data program, with the table attached as the place where format
    // names are recorded.
    v->dataProgram = v;
    v->programHash = names;
    // The service names its formats in 32 blank-padded QVChars.
    auto name = [](VexaHostFormat &rec, const char *text) {
        size_t n = std::strlen(text);
        for (size_t i = 0; i < 32; i++)
            rec.name[i] = i < n ? (QVChar)(unsigned char)text[i] : ' ';
    };
    name(formats()["best"], "BEST");
    name(formats()["$char"], "$CHAR");
    format("best12.");
    format("best8.");
    EXPECT_TRUE(b.codes().empty()) << "a name already recorded";
    // best12. and best8. differ in width but share one entry, because the key is the format's
    // name.
    EXPECT_EQ(names->ops->Count(names), 1);
    format("$char5.");
    auto errs = b.errors();
    ASSERT_EQ(errs.size(), 1u) << "the table is full";
    EXPECT_EQ(errs[0].code, 0x817ff26bu);
    EXPECT_EQ(errs[0].args[0], "$char5.");
    // Both pointers are taken off the instance before the table is destroyed, so the fixture's
    // teardown cannot meet a dangling one.
    v->dataProgram = nullptr;
    v->programHash = nullptr;
    names->ops->Destroy(names);
}

TEST_F(Calls, UnknownFormatInCsourceGetsAPlaceholder)
{
    b.env.vexa()->parmFlags[VEXA_PF_CSOURCE_BYTE] |= VEXA_PF_CSOURCE_BIT;
    Expr *e = format("myfmt5.");
    EXPECT_TRUE(b.codes().empty());
    // The unknown name sets a flag in place of the 0x817ff269 error it gives outside C-source
    // mode.
    EXPECT_TRUE(b.c.flags & VEXAC_UFMT);
    ASSERT_NE(e->u.fmt, nullptr);
    EXPECT_EQ(e->u.fmt->fh->maxWidth, 256);
    // Six characters are compared to show that the placeholder's name is padded with blanks.
    EXPECT_EQ(narrow(e->u.fmt->fh->name, 6), "myfmt ");
    EXPECT_EQ(e->u.fmt->w, 5);
    // The same kind of format has vtype 12 outside C-source mode.
    EXPECT_EQ(format("$char4.")->u.fmt->vtype, 10);
    VexaFormatName *unknown = b.env.vexa()->unknownFormats;
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(narrow(unknown->name->text, unknown->name->length), "myfmt");
    // $char4. was built after myfmt5. but is not on the list of unknown formats.
    EXPECT_EQ(unknown->next, nullptr);
    b.env.vexa()->unknownFormats = nullptr;
}

// Builds objects whose class is backed by a FakePackage, so a test decides which methods exist by
// filling pkg.methods.
struct MethodCalls : ::testing::Test {
    BuilderEnv b;
    FakePackage pkg;
    Sym *cls = nullptr;
    Sym *object(const char *name)
    {
        // The class symbol is made on first use and shared by later objects. Its info is the
        // pointer that packageFindFunctionSym receives.
        if (!cls) {
            cls = b.var("shape", VEXA_SymClass);
            cls->info = &pkg;
        }
        Sym *o = b.var(name);
        o->type = VEXA_TypeObj;
        o->flags |= VEXA_SYMF_DECLARED;
        // Allocated from the compile context's pool and zeroed, so the fields not set here are
        // null or zero.
        auto *info = static_cast<ObjInfo *>(qved_alloc(&b.c, b.c.pool, sizeof(ObjInfo), QVM_ZERO));
        info->cls = cls;
        o->info = info;
        return o;
    }
    Expr *mcall(const char *obj, const char *method, int attr = 0)
    {
        std::u32string o = qv(obj), m = qv(method);
        return MethodCall(&b.c, (const QVChar *)o.c_str(), (const QVChar *)m.c_str(), nullptr, attr);
    }
};

TEST_F(MethodCalls, OnObjects)
{
    Sym *o = object("o");
    Sym *area = b.var("area", VEXA_SymMethod);
    pkg.methods["area"] = area;
    Expr *e = mcall("o", "area");
    EXPECT_EQ(e->kind, (uint32_t)VEXAC_ExprMeth);
    // The node keeps the method in u.sym and the object it is called on in left.sym.
    EXPECT_EQ(e->u.sym, area);
    EXPECT_EQ(e->left.sym, o);
    EXPECT_TRUE(b.codes().empty());

    // The package has no method called delete, yet the call becomes a delete node with a null
    // symbol.
    Expr *del = mcall("o", "delete");
    EXPECT_EQ(del->kind, (uint32_t)VEXAC_ExprDelete);
    EXPECT_EQ(del->u.sym, nullptr);
    EXPECT_TRUE(b.codes().empty()) << "delete without a method is no error";

    // Each failure has its own code. An attribute call reports the name without its "get_" prefix,
    // a method named like the class is caught whatever its case, and an unknown object reports
    // "7", the line number BuilderEnv sets.
    struct Bad {
        const char *obj, *method;
        int attr;
        uint64_t code;
        std::string arg;
    } bad[] = {
        {"o", "perimeter", 0, 0x817ff2d0u, "perimeter"},
        {"o", "get_colour", 1, 0x817ff2cfu, "colour"},
        {"o", "SHAPE", 0, 0x817ff332u, "SHAPE"},
        {"nobody", "area", 0, 0x817ff2cdu, "7"},
    };
    for (const Bad &k : bad) {
        b.env.inst.clearErrors();
        Expr *x = mcall(k.obj, k.method, k.attr);
        // A failed call still yields a method node, with a null symbol, so building can go on
        // after the error.
        EXPECT_EQ(x->kind, (uint32_t)VEXAC_ExprMeth) << k.method;
        EXPECT_EQ(x->u.sym, nullptr) << k.method;
        auto errs = b.errors();
        ASSERT_EQ(errs.size(), 1u) << k.method;
        EXPECT_EQ(errs[0].code, k.code) << k.method;
        EXPECT_EQ(errs[0].args[0], k.arg) << k.method;
    }
}

TEST_F(MethodCalls, OnThreads)
{
    Sym *t = b.var("t");
    t->type = VEXA_TypeThread;
    auto *info = static_cast<ThreadObjInfo *>(qved_alloc(&b.c, b.c.pool, sizeof(ThreadObjInfo), QVM_ZERO));
    // A thread's methods are looked up in this scope and not through a package, so setparms has to
    // be created in it before the call.
    info->scope = qved_allocHash(&b.c, b.c.pool, 256);
    std::u32string sp = qv("setparms");
    Sym *setparms = qved_createmeth(info->scope, (const QVChar *)sp.c_str(), 8);
    t->info = info;
    Expr *e = mcall("t", "setparms");
    EXPECT_EQ(e->kind, (uint32_t)VEXAC_ExprThread);
    EXPECT_EQ(e->u.sym, setparms);
    Expr *none = mcall("t", "other");
    // An unknown method on a thread keeps the thread node kind and adds one error. The list holds
    // one code in all, so the setparms call reported nothing.
    EXPECT_EQ(none->kind, (uint32_t)VEXAC_ExprThread);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff2d1u});
}

} // namespace

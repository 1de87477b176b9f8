// Small programs parsed whole: the trees their declarations, methods and
// expressions make, compared as dumped text, and the symbols declared.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builder_env.h"

#include "core/parm_flags.h"
#include "frontend/build/arrays.h"
#include "core/having.h"
#include "frontend/build/varlists.h"
#include <qvkernel/kernel/nls.h>
#include "frontend/parse/parse_engine.h"
#include "frontend/tree_dump.h"

using namespace yaldtest;

namespace {

// Output callback for the tree dumper. ctx is the std::string that gathers the dump; text arrives
// in pieces, and append takes len characters, so a piece needs no terminator.
void collect(void *ctx, const char *text, size_t len)
{
    static_cast<std::string *>(ctx)->append(text, len);
}

// One compile of one source text, with the scopes the compile driver gives.
struct Compile {
    BuilderEnv b;
    int rc = -1;

    // Sets up what the parser expects before its first token: pools, flags, scope tables, a
    // current scope and a line number. A Compile serves one source text, since symbols, flags and
    // messages from one parse stay in it.
    Compile()
    {
        VEXA_INT *v = b.env.vexa();
        // Both pool pointers name the same pool, so program and package data share one lifetime
        // here.
        v->programPool = b.env.programPool.pool;
        v->packagePool = b.env.programPool.pool;
        qved_pfSet(v, VEXA_PF_STANDALONE);
        qved_pfSet(v, VEXA_PF_IPOFF);
        // Fills only the null entries, so a scope table that BuilderEnv already made is kept.
        // Without this step the lookups in global() and method() could meet a null table.
        for (htbl *&scope : b.c.scopes)
            if (!scope)
                scope = qved_allocHash(&b.c, b.c.pool, 64);
        // Declarations outside a method go into the current scope. Pointing it at the global one
        // is what lets global() find them after the parse.
        VEXAC_CURSCOPE(&b.c) = VEXAC_GLOBALSCOPE(&b.c);
        b.c.line = 1;
    }

    // Parses the text; the dump of the program's statements.
    std::string parse(const std::string &source)
    {
        std::u32string t = qv(source.c_str());
        // The text is copied into the compile's own pool because t dies when this function
        // returns, while the trees and symbols are read afterwards. One extra character is
        // allocated for the terminator, and the length given to the parser leaves it out.
        auto *text = static_cast<QVChar *>(
            qved_alloc(&b.c, b.c.pool, sizeof(QVChar) * (t.size() + 1), 0));
        // Copies UTF-32 units byte for byte, which relies on QVChar being as wide as char32_t.
        std::memcpy(text, t.data(), sizeof(QVChar) * t.size());
        text[t.size()] = 0;
        // Language errors do not show up in this status: tests with broken sources also pass
        // through here and expect zero. They are read from the message codes and the error flags
        // instead.
        QVStatus st = runCompArmed(&b.c, [&] { rc = ::parse(&b.c, text, (int64_t)t.size(), nullptr); });
        EXPECT_EQ(st, 0u) << source;
        std::string out;
        qved_dumpStmtList(b.c.head, 0, collect, &out);
        return out;
    }
    // Looks a name up in the global scope; callers check for null where the name may not have been
    // declared.
    Sym *global(const char *name)
    {
        std::u32string n = qv(name);
        return qved_symfnd(VEXAC_GLOBALSCOPE(&b.c), (const QVChar *)n.c_str(), (int64_t)n.size(), 0);
    }
    // Returns the record at the head of the name's overload chain, or null when no such method was
    // declared. Older overloads are reached through its overload pointer.
    MethodRec *method(const char *name)
    {
        std::u32string n = qv(name);
        Sym *m = qved_symfnd(b.c.scopes[VEXAC_SCOPE_METHOD], (const QVChar *)n.c_str(),
                             (int64_t)n.size(), 0);
        return m ? static_cast<MethodRec *>(m->info) : nullptr;
    }
};

// The messages of a data program with these declarations and methods, and
// whether the compile failed semantically.
std::vector<uint64_t> codesOf(const std::string &body, bool *semerr = nullptr)
{
    Compile c;
    // The body goes ahead of an empty run method, so it can hold either declarations or whole
    // methods, and the surrounding program is otherwise complete.
    c.parse("data _null_; " + body + " method run(); end; enddata;");
    if (semerr)
        *semerr = c.b.semerr();
    // The codes are handed back by value, because the Compile that produced them ends here.
    return c.b.codes();
}

// The body of method run of a data program.
std::string runBody(const std::string &stmts, std::vector<uint64_t> *codes = nullptr)
{
    Compile c;
    c.parse("data _null_; method run(); " + stmts + " end; enddata;");
    if (codes)
        *codes = c.b.codes();
    // If run was not declared, the result stays an empty string, so a tree comparison fails with a
    // readable message instead of following a null pointer.
    MethodRec *m = c.method("run");
    std::string out;
    if (m)
        qved_dumpStmtList(m->first, 0, collect, &out);
    return out;
}

struct TreeCase {
    // Statements placed inside method run. Their variables are undeclared, which is why plain
    // names appear as Double in the trees.
    const char *stmts;
    // The exact dump expected, with two spaces of indent per level; any change in the dumper's
    // format breaks these strings too.
    const char *tree;
};

// The cases pin precedence and rewriting. A chain b < c < d becomes (b < c) and (c < d), with c in
// both halves. Small powers unfold: x**0 is 1, x**1 is x, x**3 is x * (x * x), while x**7 stays a
// Pow. Pow groups to the right and binds tighter than minus; not binds tighter than =. In a list,
// 2*(3,4) repeats as 3, 4, 3, 4. 2147483647 is the last literal typed Int; one more gives BigInt.
// An elif nests as a Cond in the else branch.
const TreeCase kTrees[] = {
    {"a = b < c < d;",
     "Assign line 1 a\n"
     "  BinOp And\n"
     "    BinOp Lt\n"
     "      Scalar b: Double\n"
     "      Scalar c: Double\n"
     "    BinOp Lt\n"
     "      Scalar c: Double\n"
     "      Scalar d: Double\n"},
    {"y = a < b and c < d;",
     "Assign line 1 y\n"
     "  BinOp And\n"
     "    BinOp Lt\n"
     "      Scalar a: Double\n"
     "      Scalar b: Double\n"
     "    BinOp Lt\n"
     "      Scalar c: Double\n"
     "      Scalar d: Double\n"},
    {"y = x**2;",
     "Assign line 1 y\n"
     "  BinOp Mult\n"
     "    Paren\n"
     "      Scalar x: Double\n"
     "    Paren\n"
     "      Scalar x: Double\n"},
    {"y = x**3;",
     "Assign line 1 y\n"
     "  BinOp Mult\n"
     "    Paren\n"
     "      Scalar x: Double\n"
     "    BinOp Mult\n"
     "      Paren\n"
     "        Scalar x: Double\n"
     "      Paren\n"
     "        Scalar x: Double\n"},
    {"y = x**0;", "Assign line 1 y\n  Scalar 1 literal: Int\n"},
    {"y = x**1;", "Assign line 1 y\n  Scalar x: Double\n"},
    {"y = x**7;",
     "Assign line 1 y\n"
     "  BinOp Pow\n"
     "    Scalar x: Double\n"
     "    Scalar 7 literal: Int\n"},
    {"y = -a**b;",
     "Assign line 1 y\n"
     "  UnOp Minus\n"
     "    BinOp Pow\n"
     "      Scalar a: Double\n"
     "      Scalar b: Double\n"},
    {"y = a**b**c;",
     "Assign line 1 y\n"
     "  BinOp Pow\n"
     "    Scalar a: Double\n"
     "    BinOp Pow\n"
     "      Scalar b: Double\n"
     "      Scalar c: Double\n"},
    {"y = not a = b;",
     "Assign line 1 y\n"
     "  BinOp EqEq\n"
     "    UnOp Not\n"
     "      Scalar a: Double\n"
     "    Scalar b: Double\n"},
    {"y = x in (1, 2*(3,4));",
     "Assign line 1 y\n"
     "  Func\n"
     "    args:\n"
     "      Scalar x: Double\n"
     "      Scalar 1 literal: Int\n"
     "      Scalar 3 literal: Int\n"
     "      Scalar 4 literal: Int\n"
     "      Scalar 3 literal: Int\n"
     "      Scalar 4 literal: Int\n"},
    {"y = x not in (1,2);",
     "Assign line 1 y\n"
     "  UnOp Not\n"
     "    Func\n"
     "      args:\n"
     "        Scalar x: Double\n"
     "        Scalar 1 literal: Int\n"
     "        Scalar 2 literal: Int\n"},
    {"y = if a then 1 else 2;",
     "Assign line 1 y\n"
     "  Cond\n"
     "    cond:\n"
     "      Scalar a: Double\n"
     "    then:\n"
     "      Scalar 1 literal: Int\n"
     "    else:\n"
     "      Scalar 2 literal: Int\n"},
    {"y = 2147483647 + 2147483648;",
     "Assign line 1 y\n"
     "  BinOp Add\n"
     "    Scalar 2147483647 literal: Int\n"
     "    Scalar 2147483648 literal: BigInt\n"},
    {"y = a + b - c * d / e;",
     "Assign line 1 y\n"
     "  BinOp Sub\n"
     "    BinOp Add\n"
     "      Scalar a: Double\n"
     "      Scalar b: Double\n"
     "    BinOp Div\n"
     "      BinOp Mult\n"
     "        Scalar c: Double\n"
     "        Scalar d: Double\n"
     "      Scalar e: Double\n"},
    {"y = x not like 'a%' escape '!';",
     "Assign line 1 y\n"
     "  UnOp Not\n"
     "    Func\n"
     "      args:\n"
     "        Scalar x: Double\n"
     "        Scalar 'a%' literal: CharString\n"
     "        Scalar '!' literal: CharString\n"},
    {"y = select when (a) when (b) 1 otherwise 2 end;",
     "Assign line 1 y\n"
     "  Sel\n"
     "    when:\n"
     "      Paren\n"
     "        Scalar a: Double\n"
     "    when:\n"
     "      Paren\n"
     "        Scalar b: Double\n"
     "      result:\n"
     "        Scalar 1 literal: Int\n"
     "    otherwise:\n"
     "      Scalar 2 literal: Int\n"},
    {"y = if a then 1 elif b then 2 else 3;",
     "Assign line 1 y\n"
     "  Cond\n"
     "    cond:\n"
     "      Scalar a: Double\n"
     "    then:\n"
     "      Scalar 1 literal: Int\n"
     "    else:\n"
     "      Cond\n"
     "        cond:\n"
     "          Scalar b: Double\n"
     "        then:\n"
     "          Scalar 2 literal: Int\n"
     "        else:\n"
     "          Scalar 3 literal: Int\n"},
    {"y = first.k + date '2020-01-02';",
     "Assign line 1 y\n"
     "  BinOp Add\n"
     "    Scalar first.k: TinyInt\n"
     "    Scalar 2020-01-02 literal: Date\n"},
    {"y = ^x || 'a';",
     "Assign line 1 y\n"
     "  BinOp Concat\n"
     "    UnOp Not\n"
     "      Scalar x: Double\n"
     "    Scalar 'a' literal: CharString\n"},
    {"y = 1.5e3 + .;",
     "Assign line 1 y\n"
     "  BinOp Add\n"
     "    Scalar 1.5e3 literal: Double\n"
     "    Scalar . literal: Double\n"},
};

TEST(Program, ExpressionTrees)
{
    // runBody makes a new Compile per case, so names such as x and y that one case introduces are
    // not known to the next.
    for (const TreeCase &k : kTrees) {
        std::vector<uint64_t> codes;
        EXPECT_EQ(runBody(k.stmts, &codes), k.tree) << k.stmts;
        // Using an undeclared variable must raise no message here, not even a warning.
        EXPECT_TRUE(codes.empty()) << k.stmts;
    }
}

// x**n for a small whole n multiplies one base node: a call in it runs once.
TEST(Program, SmallPowerEvaluatesItsBaseOnce)
{
    Compile c;
    c.parse("data _null_; method run(); y = abs(x)**3; end; enddata;");
    MethodRec *m = c.method("run");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->first, nullptr);
    // u.assign can be read because the only source statement in run is the assignment. Its value
    // is the outer product of abs(x) * (abs(x) * abs(x)).
    Expr *product = m->first->u.assign.value;
    ASSERT_EQ(product->kind, (uint32_t)VEXAC_ExprBinOp);
    // The left operand is a Paren, so u.expr steps through it to the call. The right operand is
    // the inner product, whose two operands are Parens as well.
    Expr *first = product->left.expr->u.expr;
    Expr *inner = product->right.expr;
    EXPECT_EQ(first->kind, (uint32_t)VEXAC_ExprFunc);
    // Compares pointers, not shapes: all three Parens must wrap the very same Func node. Equal
    // copies would print the same dump yet call abs three times.
    EXPECT_EQ(inner->left.expr->u.expr, first);
    EXPECT_EQ(inner->right.expr->u.expr, first);
    // The shared node must also carry the flag, since sharing alone does not tell later stages
    // that its value is to be kept in a temporary.
    EXPECT_TRUE(first->flags & VEXAC_EXPR_USETEMP);
}

TEST(Program, DeclarationsOfEveryForm)
{
    Compile c;
    // Covers the long and short keyword, a size on the type, array bounds on the name, two names
    // in one declaration, and a vararray that declares numbered variables of its own.
    c.parse("data _null_; dcl char s; declare varchar(20) v; dcl nchar(4) n; dcl double a[2,3];"
            " dcl decimal(10,2) d; dcl timestamp(3) ts; dcl int i j; vararray double w[3];"
            " method run(); end; enddata;");
    EXPECT_TRUE(c.b.codes().empty());
    struct Want {
        const char *name;
        uint32_t type;
        // For character types this is the declared size, with 8 when none is given. For
        // decimal(10,2) it is the precision 10; the scale 2 is kept apart and checked below.
        int64_t length;
    } wants[] = {
        {"s", VEXA_TypeCharString, 8}, {"v", VEXA_TypeCharString, 20},
        {"n", VEXA_TypeString, 4},     {"a", VEXA_TypeDouble, 15},
        {"d", VEXA_TypeDec, 10},       {"ts", VEXA_TypeTimeStamp, 23},
        {"i", VEXA_TypeInt, 10},       {"j", VEXA_TypeInt, 10},
        {"w1", VEXA_TypeDouble, 15},   {"w3", VEXA_TypeDouble, 15},
    };
    for (const Want &w : wants) {
        Sym *s = c.global(w.name);
        // Stops the whole test on a missing symbol, so the later checks may dereference a, v, s, d
        // and ts without testing again.
        ASSERT_NE(s, nullptr) << w.name;
        EXPECT_TRUE(s->flags & VEXA_SYMF_DECLARED) << w.name;
        EXPECT_EQ(s->type, w.type) << w.name;
        EXPECT_EQ(s->length, w.length) << w.name;
    }
    auto *arr = static_cast<ArrayRec *>(c.global("a")->info);
    ASSERT_NE(arr, nullptr);
    // Bounds [2,3] give 2 * 3 = 6 elements. The first dimension's stride is 3, so raising the
    // first subscript by one skips a full row of three.
    EXPECT_EQ(arr->count, 6u);
    EXPECT_EQ(arr->bounds->stride, 3u);
    // char and varchar share the type CharString; this flag is what tells them apart.
    EXPECT_TRUE(c.global("v")->flags & VEXA_SYMF_VARYING);
    EXPECT_FALSE(c.global("s")->flags & VEXA_SYMF_VARYING);
    EXPECT_EQ(c.global("d")->scale, 2);
    EXPECT_EQ(c.global("ts")->scale, 3);
}

TEST(Program, DeclarationErrors)
{
    struct Bad {
        const char *dcls;
        uint64_t code;
    } bad[] = {
        {"dcl double a[3:1];", 0x817ff203u},
        {"dcl double a[2] a;", 0x817ff338u},
        {"dcl double x; dcl char x;", 0x817ff255u},
        {"dcl char(0) z;", 0x817ff38bu},
        {"dcl decimal(60,70) d;", 0x817ff0d0u},
        {"vararray double w[*];", 0x817ff204u},
        {"retain (1);", 0x817ff2dcu},
    };
    // Only the first code is compared, so follow-up messages after it do not matter. The emptiness
    // check must come first, because front() on an empty vector is undefined.
    for (const Bad &k : bad) {
        auto codes = codesOf(k.dcls);
        ASSERT_FALSE(codes.empty()) << k.dcls;
        EXPECT_EQ(codes.front(), k.code) << k.dcls;
    }
}

TEST(Program, RetainRangesKeepTheirWidth)
{
    Compile c;
    // The range has to keep the leading zero of its ends: x01-x03 yields x01, x02 and x03, not x1,
    // x2 and x3, and pairs them in order with 1, 2 and 3.
    c.parse("data _null_; retain x01-x03 (1 2 3); method run(); end; enddata;");
    EXPECT_TRUE(c.b.codes().empty());
    std::string got;
    // Initial values turn into assignments in the prologue method's statement list, one per
    // variable. Statements of other kinds there are passed over, so the test does not depend on
    // them.
    for (Stmt *s = c.b.c.prologue->u.method.first; s; s = s->next)
        if (s->kind == VEXAC_StmtAssign)
            got += narrow(s->u.assign.target->name, s->u.assign.target->namelen) + "=" +
                   exprText(s->u.assign.value) + " ";
    EXPECT_EQ(got, "x01=1 x02=2 x03=3 ");
}

TEST(Program, MethodHeaders)
{
    Compile c;
    // Two overloads of m that differ in their parameters. The first mixes a scalar, an array and
    // an in_out parameter; the second returns a value.
    c.parse("data _null_; method m(int a, double b[3], in_out char(5) s); end;"
            " method m(double a) returns double; end; method run(); end; enddata;");
    EXPECT_EQ(c.b.codes(), std::vector<uint64_t>{0x817ff19eu}) << "a warning only";
    MethodRec *m = c.method("m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nparms, 1u) << "the newest overload heads the chain";
    EXPECT_EQ(m->retval->type, (uint32_t)VEXA_TypeDouble);
    EXPECT_TRUE(m->retval->flags & VEXA_SYMF_RETIND);
    ASSERT_NE(m->overload, nullptr);
    // New overloads go in front, so the three-parameter method declared first is now second in the
    // chain.
    MethodRec *first = m->overload;
    EXPECT_EQ(first->nparms, 3u);
    EXPECT_EQ(first->parms->u.sym->kind, (uint32_t)VEXA_SymParm);
    EXPECT_TRUE(first->parms->u.sym->flags & VEXA_SYMF_RETIND);
    // Parameters are linked in source order. An array parameter gets a symbol kind of its own, and
    // the in_out one is marked as passed by reference.
    EXPECT_EQ(first->parms->next->u.sym->kind, (uint32_t)VEXA_SymParmArr);
    EXPECT_TRUE(first->parms->next->next->u.sym->flags & VEXA_SYMF_BYREF);
    EXPECT_TRUE(first->state & VEXAC_METH_DONE);
    // This method has no statements in the source, yet its list ends in a label, which the
    // compiler itself adds.
    ASSERT_NE(first->last, nullptr);
    EXPECT_EQ(first->last->kind, (uint32_t)VEXAC_StmtLabel);
}

TEST(Program, MethodHeaderErrors)
{
    struct Bad {
        const char *methods;
        uint64_t code;
    } bad[] = {
        {"method m(in_out double x) returns double; end;", 0x817ff2fbu},
        {"method m(int a); end; method m(int b); end;", 0x817ff253u},
        {"method m(int a, int a); end;", 0x817ff251u},
        {"method init() returns int; end;", 0x817ff2b6u},
    };
    // The last code is compared here, so earlier messages may come before it. Overloads are told
    // apart by parameter types, not names: m(int a) and m(int b) clash, while two parameters both
    // named a clash within one header.
    for (const Bad &k : bad) {
        bool semerr = false;
        auto codes = codesOf(k.methods, &semerr);
        ASSERT_FALSE(codes.empty()) << k.methods;
        EXPECT_EQ(codes.back(), k.code) << k.methods;
        // Shows these are real errors; a warning, as in MethodHeaders, also leaves a code behind.
        EXPECT_TRUE(semerr) << k.methods;
    }
}

TEST(Program, MethodWithoutEnd)
{
    Compile c;
    c.parse("data _null_; method m(); enddata;");
    auto codes = c.b.codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 0x817ff300u);
    // A missing end is recorded as a syntax error in the compile's flags, apart from the semantic
    // error that codesOf reports. The parse call itself still returns a zero status.
    EXPECT_TRUE(c.b.c.flags & VEXAC_SYNERR);
}



TEST(Program, VariableListsHavingAndCharacterSets)
{
    Compile c;
    // The bound [*] takes its size from the list that follows, so v spans x1, x2 and x3. The
    // having clause gives label twice on purpose, to see which one is kept.
    c.parse("data _null_; vararray double v[*] x1-x3; varlist vl [a b c];"
            " dcl double q having label 'first' label 'second';"
            " dcl char(5) character set 'UTF-8' cs; drop a b; keep x1;"
            " method run(); end; enddata;");
    EXPECT_TRUE(c.b.codes().empty());
    // Naming x1-x3 in the vararray also declares the three variables, with the element type of the
    // array.
    for (const char *name : {"x1", "x2", "x3"}) {
        Sym *x = c.global(name);
        ASSERT_NE(x, nullptr) << name;
        EXPECT_EQ(x->type, (uint32_t)VEXA_TypeDouble) << name;
        EXPECT_TRUE(x->flags & VEXA_SYMF_DECLARED) << name;
    }
    auto *v = static_cast<ArrayRec *>(c.global("v")->info);
    ASSERT_NE(v, nullptr);
    // v is an alias over existing variables and was given no explicit bounds; its size, 3, comes
    // from its variable list.
    EXPECT_TRUE(v->flags & VEXA_ARRF_ALIAS);
    EXPECT_TRUE(v->flags & VEXA_ARRF_NOBNDS);
    EXPECT_EQ(qved_LengthVarlist(v->vars), 3u);
    Sym *vl = c.global("vl");
    EXPECT_EQ(vl->type, (uint32_t)VEXA_TypeVarinfo);
    // A varlist also keeps its members in an ArrayRec, so the same length function works on both
    // kinds of list.
    EXPECT_EQ(qved_LengthVarlist(static_cast<ArrayRec *>(vl->info)->vars), 3u);
    auto *have = static_cast<HaveItem *>(c.global("q")->have);
    ASSERT_NE(have, nullptr);
    EXPECT_EQ(have->kind, (uint32_t)VEXA_HAVE_LABEL);
    // The later label wins, and its text still includes the quotes from the source.
    EXPECT_EQ(narrow(have->text->text, have->text->length), "'second'");
    Sym *cs = c.global("cs");
    EXPECT_EQ(cs->cei, QVNLS_CEI_UTF8);
    EXPECT_TRUE(cs->flags & VEXA_SYMF_CHARSET);
    // drop and keep each set a flag; the two names after drop are also gathered in a list on the
    // compile.
    EXPECT_EQ(qved_LengthVarlist(c.b.c.dropList), 2u);
    EXPECT_TRUE(c.b.c.flags & VEXAC_DROP);
    EXPECT_TRUE(c.b.c.flags & VEXAC_KEEP);
}

// Character sets are named by their converter names or the usual aliases.
TEST(Program, CharacterSetNamesAndAliases)
{
    // Quoted and bare names are both accepted, letter case is ignored, and an underscore can stand
    // for a hyphen, as in iso_8859_1. The names that contain a hyphen are written in quotes.
    struct Case {
        const char *name;
        int32_t cei;
    } cases[] = {
        {"latin1", QVNLS_CEI_LATIN1},   {"'ISO-8859-1'", QVNLS_CEI_LATIN1},
        {"iso_8859_1", QVNLS_CEI_LATIN1}, {"utf8", QVNLS_CEI_UTF8},
        {"'UTF-8'", QVNLS_CEI_UTF8},    {"Utf8", QVNLS_CEI_UTF8},
        {"ascii", QVNLS_CEI_ASCII},     {"'windows-1252'", QVNLS_CEI_WLATIN1},
        {"cp1252", QVNLS_CEI_WLATIN1},
    };
    for (const Case &k : cases) {
        // A new Compile per case is needed because they all declare the same symbol, cs.
        Compile c;
        c.parse(std::string("data _null_; dcl char(5) character set ") + k.name +
                " cs; method run(); end; enddata;");
        EXPECT_TRUE(c.b.codes().empty()) << k.name;
        Sym *cs = c.global("cs");
        ASSERT_NE(cs, nullptr) << k.name;
        EXPECT_EQ(cs->cei, k.cei) << k.name;
    }
    // A well-formed but unknown name in quotes gives one code, the same as the bare unknown name
    // in MoreDeclarationErrors.
    EXPECT_EQ(codesOf("dcl char(5) character set 'latin-one' cs;"), std::vector<uint64_t>{0x817ff2bfu});
}

TEST(Program, MoreDeclarationErrors)
{
    struct Bad {
        const char *dcls;
        // The full list in order, unlike DeclarationErrors, which looks at the first code alone.
        // The bound dim(b), for example, must give exactly two messages in this sequence, so an
        // extra follow-up message fails the test.
        std::vector<uint64_t> codes;
    } bad[] = {
        {"dcl char(5) character set nosuch cs;", {0x817ff2bfu}},
        {"dcl double a[dim(b)];", {0x817ff202u, 0x817ff242u}},
        {"dcl double x; dcl double x[2];", {0x817ff33au}},
    };
    for (const Bad &k : bad)
        EXPECT_EQ(codesOf(k.dcls), k.codes) << k.dcls;
}

} // namespace

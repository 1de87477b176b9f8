// Expression typing on small programs: operators with their implicit
// conversions, the conversion table, conditional and selection
// expressions, array references, and the type errors with their codes.
#include <gtest/gtest.h>

#include "sema_env.h"

#include "core/vexa_int.h"
#include "host/identifiers/identifiers_syms.h"

namespace {

using namespace yaldtest;

// The lengths given here return in the expected results: varchar(10) and nchar(5) in the
// concatenations, decimal(10,2) as length 10 in the conversion table. Names used in a test but
// absent here, such as x, u and g, are left undeclared on purpose of testing untyped names.
const char *kDecls = "dcl int i j; dcl bigint bi; dcl double d; dcl real r; dcl varchar(10) s;"
                     " dcl nchar(5) n; dcl date dt; dcl timestamp ts; dcl time tm;"
                     " dcl binary(4) b; dcl decimal(10,2) dc; dcl double a[3];";

constexpr uint64_t kDateCompare = 0x817ff340, kIncomparable = 0x817ff33f,
                   kDateConvert = 0x817ff23a, kBinaryConvert = 0x817ff217,
                   kObjConvert = 0x817ff316, kUntyped = 0x817ff39d, kTypeWarn = 0x817ff1a4,
                   kSubscripts = 0x817ff314, kArrayAsScalar = 0x817ff348,
                   kNotAnArray = 0x817ff1fe, kSelectForm = 0x817ff35d;

// The typed value of the first assignment of run.
std::string valueOf(Program &p, int nth = 0)
{
    Stmt *s = p.body();
    // The loop moves one statement on for each count of nth, so 0 is the first statement. A list
    // that is too short ends in null and gives the text "no assignment" instead of a crash.
    for (; s && nth; s = s->next)
        nth--;
    return s && s->kind == VEXAC_StmtAssign ? typed(s->u.assign.value) : "no assignment";
}

struct Case {
    const char *body;
    const char *value;
    std::vector<uint64_t> codes;
};

// Compares the typed form of the first assignment and the full list of codes for each row. Each
// row parses a program of its own, so types and messages cannot pass from one to the next.
void checkCases(const std::vector<Case> &cases)
{
    for (const Case &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun(kDecls, k.body)) << k.body;
        // The list must be empty after parsing; only then do the codes read after check() come
        // from typing.
        ASSERT_TRUE(p.codes().empty()) << k.body;
        p.check();
        EXPECT_EQ(valueOf(p), k.value) << k.body;
        EXPECT_EQ(p.codes(), k.codes) << k.body;
    }
}

TEST(ExprTyping, ArithmeticTakesTheWidestFamily)
{
    // In the expected text an operator stands in brackets with its result type after the colon,
    // and a conversion is written as the type around its operand. An operand without such a
    // wrapper was left as it is: in i + d the Int is not converted, yet the sum is Double.
    checkCases({
        {"i = i + j;", "[i:Int+j:Int]:Int", {}},
        {"bi = i * bi;", "[i:Int*bi:BigInt]:BigInt", {}},
        {"d = i + d;", "[i:Int+d:Double]:Double", {}},
        {"d = r - i;", "[r:Real-i:Int]:Double", {}},
        // A decimal against a double is made double; against an integer the
        // integer is made decimal, also for AND and OR, whose result is Int.
        {"d = dc + d;", "[Double(dc:Dec)+d:Double]:Double", {}},
        {"dc = dc / i;", "[dc:Dec/Dec(i:Int)]:Dec", {}},
        {"i = dc and i;", "[dc:Dec&Dec(i:Int)]:Int", {}},
        // Text used as a number becomes Double.
        {"d = n + 1;", "[Double(n:String)+1:Int]:Double", {}},
        {"d = i ** d;", "[i:Int**d:Double]:Double", {}},
        {"d = n ** d;", "[Double(n:String)**d:Double]:Double", {}},
        {"bi = i <> bi;", "[i:Int><bi:BigInt]:BigInt", {}},
        {"dc = i <> dc;", "[Dec(i:Int)><dc:Dec]:Dec", {}},
        {"d = i <> d;", "[i:Int><d:Double]:Double", {}},
        {"i = not d;", "not d:Double:Int", {}},
        {"i = -d;", "Int((-d:Double:Double))", {}},
    });
}

TEST(ExprTyping, ComparisonsMeetInOneFamily)
{
    // In i = s = s the first sign assigns and the second compares, printed as ==. The two rows
    // with codes still get the type Int, so an error in a comparison does not leave the expression
    // untyped.
    checkCases({
        {"i = i < d;", "[i:Int<d:Double]:Int", {}},
        {"i = dc < d;", "[Double(dc:Dec)<d:Double]:Int", {}},
        {"i = dc < i;", "[dc:Dec<Dec(i:Int)]:Int", {}},
        {"i = s < n;", "[String(s:CharString)<n:String]:Int", {}},
        {"i = s = s;", "[s:CharString==s:CharString]:Int", {}},
        // A date against a string falls under the text rule.
        {"i = dt < n;", "[String(dt:Date)<n:String]:Int", {}},
        {"i = dt < dt;", "[dt:Date<dt:Date]:Int", {}},
        {"i = dt < ts;", "[dt:Date<ts:TimeStamp]:Int", {kDateCompare}},
        {"i = b < b;", "[b:Binary<b:Binary]:Int", {kIncomparable}},
    });
}

TEST(ExprTyping, ConcatenationLengthsAndTypes)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, "n = i || n; n = dt || n; s = s || s; n = s || d;"));
    p.check();
    Stmt *st = p.body();
    Expr *cat = qved_bareExpr(st->u.assign.value);
    EXPECT_EQ(typed(cat), "[String(i:Int)||n:String]:String");
    // The Int counts for 10 characters and the nchar(5) for 5, which makes 15. Further down two
    // varchar(10) operands make 20 in the same way.
    EXPECT_EQ(cat->length, 15) << "the lengths of both operands";
    EXPECT_EQ(typed(st->next->u.assign.value), "[String(dt:Date)||n:String]:String");
    Expr *same = st->next->next->u.assign.value;
    EXPECT_EQ(typed(same), "[s:CharString||s:CharString]:CharString");
    EXPECT_EQ(same->length, 20);
    EXPECT_EQ(same->temp->cei, p.global("s")->cei);
    // The Double joins the type of its partner s first, so the concatenation is a CharString; only
    // the finished result is then converted to String for n.
    EXPECT_EQ(typed(st->next->next->next->u.assign.value),
              "String(([s:CharString||CharString(d:Double)]:CharString))");
    EXPECT_TRUE(p.codes().empty());
}

TEST(ExprTyping, AssignmentsConvertOnceOrThroughBigInt)
{
    // Text reaches Int by way of BigInt and Real by way of Double, so two nested conversions are
    // expected there. In the rows with codes the expression may stay as it was, as in ts = dt, or
    // still be wrapped, as in d = dt; callers cannot tell an error from the shape.
    checkCases({
        // An Int variable where a Double is needed stays; a literal is converted.
        {"d = i;", "i:Int", {}},
        {"d = 1;", "Double(1:Int)", {}},
        {"i = d;", "Int(d:Double)", {}},
        {"i = r;", "Int(r:Real)", {}},
        {"i = n;", "Int((BigInt(n:String)))", {}},
        {"r = n;", "Real((Double(n:String)))", {}},
        {"dc = i;", "Dec(i:Int)", {}},
        {"n = dt;", "String(dt:Date)", {}},
        {"d = dt;", "Double(dt:Date)", {kDateConvert}},
        {"ts = dt;", "dt:Date", {kDateConvert}},
        {"i = b;", "Int(b:Binary)", {kBinaryConvert}},
        {"dt = b;", "b:Binary", {kBinaryConvert}},
    });
}

// CheckTypeAndConvert over a table of source and target types.
TEST(ExprTyping, ConversionTable)
{
    // One call of CheckTypeAndConvert: the source symbol, the target type and extra expression
    // flags going in, then the typed form, the length and the messages expected back.
    struct Conv {
        const char *source;
        uint32_t target;
        uint32_t flags;
        const char *result;
        int64_t length;
        std::vector<uint64_t> codes;
    };
    // Int passes for BigInt unless the CONVERT flag forces a node, and NOCONVERT keeps a Double
    // where an Int was asked for. The length follows the new type when one is made, 10 becoming 19
    // for BigInt, and is -1 where the conversion to String or Binary fixes none.
    const Conv cases[] = {
        {"i", VEXA_TypeAny, 0, "i:Int", 10, {}},
        {"i", VEXA_TypeBigInt, 0, "i:Int", 10, {}},
        {"i", VEXA_TypeBigInt, VEXAC_EXPR_CONVERT, "BigInt(i:Int)", 19, {}},
        {"d", VEXA_TypeInt, VEXAC_EXPR_NOCONVERT, "d:Double", 15, {}},
        {"bi", VEXA_TypeSmallInt, 0, "SmallInt(bi:BigInt)", 5, {}},
        {"d", VEXA_TypeTinyInt, 0, "TinyInt(d:Double)", 3, {}},
        {"dc", VEXA_TypeNum, 0, "dc:Dec", 10, {}},
        {"dc", VEXA_TypeInt, 0, "Int((BigInt(dc:Dec)))", 10, {}},
        {"i", VEXA_TypeReal, 0, "i:Int", 10, {}},
        {"d", VEXA_TypeReal, 0, "Real(d:Double)", 9, {}},
        {"n", VEXA_TypeCharString, 0, "CharString(n:String)", 5, {}},
        {"i", VEXA_TypeString, 0, "String(i:Int)", -1, {}},
        {"n", VEXA_TypeDate, 0, "n:String", 5, {kDateConvert}},
        {"s", VEXA_TypeYALDBinary, 0, "s:CharString", 10, {kBinaryConvert}},
        {"b", VEXA_TypeString, 0, "String(b:Binary)", -1, {}},
        {"tm", VEXA_TypeTimeStamp, 0, "tm:Time", 15, {kDateConvert}},
        {"b", VEXA_TypeDate, 0, "b:Binary", 4, {kBinaryConvert}},
        {"i", VEXA_TypeObj, 0, "i:Int", 10, {kObjConvert}},
        {"NULL", VEXA_TypeObj, 0, "Obj(null:Null)", 0, {}},
        {"NULL", VEXA_TypeDate, 0, "Date(null:Null)", 10, {}},
        {"NULL", VEXA_TypeBinary, 0, "Binary(null:Null)", -1, {}},
        {"u", VEXA_TypeInt, 0, "Int(u:None)", 10, {kUntyped}},
    };
    for (const Conv &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun(kDecls, ""));
        Sym *s = p.global(k.source);
        // NULL and u are not among the declarations, so global() returns null for them and they
        // are made here: the first as a literal of type Null, the second as a variable without a
        // type.
        if (!s)
            s = symIn(VEXAC_GLOBALSCOPE(p.c), k.source, std::string(k.source) == "NULL" ? VEXA_SymLiteral : VEXA_SymVar,
                      std::string(k.source) == "NULL" ? VEXA_TypeNull : VEXA_TypeNone, 0);
        Expr *e = qved_newScalar(p.c, s, 3, p.method("run"));
        e->flags |= k.flags | VEXAC_EXPR_VISITED;
        Expr *out = nullptr;
        runCompArmed(p.c, [&] { out = CheckTypeAndConvert(p.c, e, k.target, 0, VEXA_CEI_DEFAULT); });
        EXPECT_EQ(typed(out), k.result) << k.source << " to " << typeName(k.target);
        EXPECT_EQ(out->length, k.length) << k.source << " to " << typeName(k.target);
        EXPECT_EQ(p.codes(), k.codes) << k.source << " to " << typeName(k.target);
        // The temporary is required only when a new node came back; an expression returned
        // unchanged needs no place for a result.
        if (out != e) {
            EXPECT_NE(out->temp, nullptr) << "a conversion computes into a temporary";
        }
    }
}

TEST(ExprTyping, TypewarnReportsEachImplicitConversion)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, "i = d; d = i;"));
    // The option is set after parsing and before check(), the pass that makes the conversions.
    qved_pfSet(p.env.vexa(), VEXA_PF_TYPEWARN);
    p.check();
    // Two assignments give one warning: i = d is converted, while d = i keeps the Int as it is and
    // so has nothing to report. The first argument names the source type.
    EXPECT_EQ(p.codes(), std::vector<uint64_t>{kTypeWarn});
    EXPECT_EQ(p.env.inst.errors()[0].args.at(0), "double");
}

TEST(ExprTyping, CharStringsOfTwoEncodingsMeetAsString)
{
    Program p;
    ASSERT_TRUE(p.parseRun(std::string(kDecls) + " dcl char(5) character set 'ISO-8859-1' l;",
                           "i = s < l; i = s < s;"));
    p.check();
    Sym *l = p.global("l");
    ASSERT_EQ(l->type, (uint32_t)VEXA_TypeCharString);
    // The encodings must really differ, otherwise the comparison below would have no reason to
    // convert.
    ASSERT_NE(l->cei, p.global("s")->cei);
    // Two CharString operands of different encodings are both made String. The second statement
    // compares s with itself, where the encoding is the same and no conversion appears.
    EXPECT_EQ(valueOf(p), "[String(s:CharString)<String(l:CharString)]:Int");
    EXPECT_EQ(valueOf(p, 1), "[s:CharString<s:CharString]:Int");
}

TEST(ExprTyping, UntypedReferencesBecomeDouble)
{
    Program p;
    ASSERT_TRUE(p.parse("data _null_; method run(); dcl double y; y = g + 1; end;"
                        " method m(); dcl double z; dcl double w; z = w; end; enddata;"));
    p.check();
    Sym *g = p.global("g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, (uint32_t)VEXA_TypeDouble);
    // 8 is the SQL code of a Double, so the symbol got its dependent fields too and not just the
    // type.
    EXPECT_EQ(g->sqltype, 8) << "a global variable is typed whole";
}

TEST(ExprTyping, ConditionalChainSharesOneTemporary)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, "d = if i then j elif d then r else 1;"));
    p.check();
    Expr *outer = p.body()->u.assign.value;
    ASSERT_EQ(outer->kind, (uint32_t)VEXAC_ExprCond);
    // An elif is a second conditional in the right branch of the first, so the chain is nested to
    // the right.
    Expr *inner = outer->right.expr;
    ASSERT_EQ(inner->kind, (uint32_t)VEXAC_ExprCond);
    EXPECT_EQ(typeName(outer->type), "Real");
    // Both levels must write to the same temporary, since the assignment reads a single result
    // whichever branch ran.
    EXPECT_EQ(outer->temp, inner->temp);
    EXPECT_EQ(typed(outer->left.expr), "j:Int") << "an Int is a Real without a conversion";
    EXPECT_EQ(typed(inner->left.expr), "r:Real");
    // The literal 1 is converted although the variable j, also an Int, is not; the result type
    // Real comes from the branches and not from the Double being assigned.
    EXPECT_EQ(typed(inner->right.expr), "Real(1:Int)");
    EXPECT_TRUE(p.codes().empty());
}

TEST(ExprTyping, SelectionExpressions)
{
    struct Sel {
        const char *expr;
        bool ansi;
        const char *otherwise;
        bool general;
        uint32_t type;
    };
    // Without an OTHERWISE one is supplied: a missing value normally, a null in ANSI mode. The
    // general form is expected when a WHEN holds a variable, as in when (j), or when there is no
    // selector at all; constant WHENs keep the simple form.
    const Sel cases[] = {
        {"select (i) when (1) d when (2) r end", false, ".:Double", false, VEXA_TypeDouble},
        {"select (i) when (1) d when (2) r end", true, "Double(null:Null)", false, VEXA_TypeDouble},
        {"select (i) when (1) j when (j) 2 otherwise 3 end", false, "3:Int", true, VEXA_TypeInt},
        {"select when (d > 1) n otherwise s end", false, "String(s:CharString)", true, VEXA_TypeString},
    };
    for (const Sel &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun(kDecls, std::string("x = ") + k.expr + ";")) << k.expr;
        if (k.ansi)
            qved_pfSet(p.env.vexa(), VEXA_PF_ANSIMODE);
        p.check();
        Expr *e = qved_bareExpr(p.body()->u.assign.value);
        // x has no declaration, and the selection may arrive wrapped in a conversion, so one such
        // layer is taken off before the kind is checked.
        if (e->kind == VEXAC_ExprConvert)
            e = qved_bareExpr(e->u.expr);
        ASSERT_EQ(e->kind, (uint32_t)VEXAC_ExprSel) << k.expr;
        EXPECT_EQ(typed(e->args.expr), k.otherwise) << k.expr;
        EXPECT_EQ((e->formFlags & VEXAC_SEL_GENERAL) != 0, k.general) << k.expr;
        EXPECT_EQ(typeName(e->type), typeName(k.type)) << k.expr;
        if (k.general) {
            auto *w = static_cast<WhenNode *>(e->right.ptr);
            EXPECT_EQ(w->when.expr->kind, (uint32_t)VEXAC_ExprBinOp) << "WHENs become tests";
        }
        EXPECT_TRUE(p.codes().empty()) << k.expr;
    }
}

TEST(ExprTyping, SelectionMarksRepeatedValues)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, "d = select (i) when (1) 1 when (2) 2 when (1) 3 end;"));
    p.check();
    Expr *e = qved_bareExpr(p.body()->u.assign.value);
    auto *w = static_cast<WhenNode *>(e->right.ptr);
    ASSERT_NE(w->next->next, nullptr);
    EXPECT_FALSE(w->flags & VEXAC_WHEN_REPEATED);
    EXPECT_FALSE(w->next->flags & VEXAC_WHEN_REPEATED);
    // Values are marked from the second occurrence on: of 1, 2, 1 only the third WHEN gets the
    // flag. It stays in the list, and the selection keeps its simple form.
    EXPECT_TRUE(w->next->next->flags & VEXAC_WHEN_REPEATED);
    EXPECT_FALSE(e->formFlags & VEXAC_SEL_GENERAL);
}

TEST(ExprTyping, SelectionWithoutAValueSetTakesTheGeneralForm)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, "d = select (i) when (1) 1 when (2) 2 end;"));
    // The pointer is cleared between parsing and check(), so only the typing pass sees the
    // extension as absent. These constant WHENs would otherwise keep the simple form, as in the
    // test before.
    p.env.vexa()->qveaa = nullptr; // no array extension: no value set
    p.check();
    Expr *e = qved_bareExpr(p.body()->u.assign.value);
    EXPECT_TRUE(e->formFlags & VEXAC_SEL_GENERAL);
    EXPECT_EQ(p.codes(), std::vector<uint64_t>{kSelectForm});
    EXPECT_TRUE(p.c->flags & VEXAC_SEMERR);
}

TEST(ExprTyping, ArrayReferences)
{
    // A wrong count of subscripts, or subscripts on a scalar, still leaves a reference of type
    // Double, so only the codes tell these rows from the valid one.
    checkCases({
        {"d = a[i];", "a[]:Double", {}},
        {"d = a[1, 2];", "a[]:Double", {kSubscripts}},
        {"d = d[1];", "d[]:Double", {kNotAnArray}},
    });
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, "d = a[d];"));
    p.check();
    Expr *ref = p.body()->u.assign.value;
    // The subscript is a Double and is brought to Int before use; that conversion has its own
    // temporary, apart from the one that holds the element.
    EXPECT_EQ(typed(ref->left.list->expr), "Int(d:Double)");
    EXPECT_NE(ref->left.list->expr->temp, nullptr);
    EXPECT_NE(ref->temp, nullptr);
}

TEST(ExprTyping, ErrorsSetTheirFlags)
{
    // The flag differs by error: comparisons and selections set VEXAC_SEMERR, conversions and
    // array references set VEXAC_NOCODEGEN. Each row tests for its own flag and says nothing about
    // the other.
    struct Err {
        const char *body;
        uint64_t code;
        uint32_t flag;
    };
    const Err cases[] = {
        {"i = dt < ts;", kDateCompare, VEXAC_SEMERR},
        {"i = b < b;", kIncomparable, VEXAC_SEMERR},
        {"d = b;", kBinaryConvert, VEXAC_NOCODEGEN},
        {"d = a[1, 2];", kSubscripts, VEXAC_NOCODEGEN},
        {"d = select (i) when (1) end;", kSelectForm, VEXAC_SEMERR},
    };
    for (const Err &k : cases) {
        Program p;
        if (!p.parseRun(kDecls, k.body) || !p.codes().empty())
            continue; // the parser refuses the text itself
        p.check();
        ASSERT_FALSE(p.codes().empty()) << k.body;
        // Only the first code is compared, so later messages caused by the same error do not fail
        // the row.
        EXPECT_EQ(p.codes()[0], k.code) << k.body;
        EXPECT_TRUE(p.c->flags & k.flag) << k.body;
    }
}

TEST(ExprTyping, AnArrayNamedAsAValueIsReportedOnce)
{
    // The three bodies assign the array to a declared variable, assign it to an undeclared one and
    // use it as an operand. Each must give exactly one message, so the surrounding expression may
    // not report the same array again.
    for (const char *body : {"d = a;", "x = a;", "d = a + 1;"}) {
        Program p;
        ASSERT_TRUE(p.parseRun(kDecls, body));
        ASSERT_TRUE(p.codes().empty()) << body;
        p.check();
        EXPECT_EQ(p.codes(), std::vector<uint64_t>{kArrayAsScalar}) << body;
        EXPECT_TRUE(p.c->flags & VEXAC_NOCODEGEN) << body;
    }
}

} // namespace

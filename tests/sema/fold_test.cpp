// Constant folding on small typed programs: every folded operator and type,
// integer overflow at both ends, division by zero with and without
// DBZ_IGNORE, what is left for run time, conversions of literals to text,
// and folded doubles that read back to the value the run time computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sema_env.h"

#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "sema/fold/fold.h"
#include "sema/walk/walk.h"

namespace {

using namespace yaldtest;

const char *kDecls = "dcl int i; dcl bigint bi; dcl double d; dcl char(10) s;";

constexpr uint64_t kOverflow = VEXA_MSG_FOLD_OVERFLOW, kFailed = VEXA_MSG_FOLD_FAILED,
                   kDbzInt = VEXA_MSG_FOLD_DBZ_INT, kDbzDouble = VEXA_MSG_FOLD_DBZ_DOUBLE;

struct Folded {
    std::string value;
    std::vector<uint64_t> codes;
    bool semerr = false;
    const Expr *expr = nullptr;
};

// Types the body, folds it and gives the first assignment's value.
Folded fold(Program &p, const std::string &body, bool dbzIgnore = false)
{
    Folded f;
    EXPECT_TRUE(p.parseRun(kDecls, body)) << body;
    EXPECT_TRUE(p.codes().empty()) << body;
    p.check();
    p.clear();
    if (dbzIgnore)
        p.c->vexa->parmFlags[6] |= 0x80;
    p.c->flags &= ~VEXAC_SEMERR;
    EXPECT_EQ(runCompArmed(p.c, [&] { qved_ConsFold(p.body(), p.c); }), 0u);
    Stmt *s = p.body();
    if (s && s->kind == VEXAC_StmtAssign) {
        f.expr = s->u.assign.value;
        f.value = typed(f.expr);
    }
    f.codes = p.codes();
    f.semerr = (p.c->flags & VEXAC_SEMERR) != 0;
    return f;
}

struct Case {
    const char *body;
    const char *value;
    std::vector<uint64_t> codes;
    bool semerr;
};

void checkCases(const std::vector<Case> &cases, bool dbzIgnore = false)
{
    for (const Case &k : cases) {
        Program p;
        Folded f = fold(p, k.body, dbzIgnore);
        EXPECT_EQ(f.value, k.value) << k.body;
        EXPECT_EQ(f.codes, k.codes) << k.body;
        EXPECT_EQ(f.semerr, k.semerr) << k.body;
    }
}

TEST(ConstantFolding, OperatorsOverTheThreeArithmeticTypes)
{
    checkCases({
        {"i = 2 * 3 + 1;", "7:Int", {}, false},
        {"i = 7 - 9;", "-2:Int", {}, false},
        {"i = 7 / 2;", "3:Int", {}, false},
        {"i = -7 / 2;", "-3:Int", {}, false},
        {"d = 1.5 * 2;", "3.0:Double", {}, false},
        {"d = 1 + 0.25;", "1.25:Double", {}, false},
        {"d = 1 / 4.0;", "0.25:Double", {}, false},
        {"bi = 1 + 3000000000;", "3000000001:BigInt", {}, false},
        {"bi = 3000000000 - 1;", "2999999999:BigInt", {}, false},
        {"bi = 9000000000 / -2;", "-4500000000:BigInt", {}, false},
        // Comparisons give INT in every family.
        {"i = 3 < 5;", "1:Int", {}, false},
        {"i = 3 >= 5;", "0:Int", {}, false},
        {"i = 2.5 = 2.5;", "1:Int", {}, false},
        {"i = 2.5 ne 2.5;", "0:Int", {}, false},
        {"i = 3000000000 > 1;", "1:Int", {}, false},
        {"i = 4 <= 4;", "1:Int", {}, false},
        {"i = 1 and 0;", "0:Int", {}, false},
        {"i = 0 or 7;", "1:Int", {}, false},
        {"d = 0.5 and 2;", "1.0:Double", {}, false},
        {"i = not 0;", "1:Int", {}, false},
        {"i = not 2.5;", "0:Int", {}, false},
        {"d = -1.5;", "-1.5:Double", {}, false},
        {"bi = -3000000000;", "-3000000000:BigInt", {}, false},
    });
}

TEST(ConstantFolding, IntegerOverflowIsFoundInTheOperation)
{
    // Overflow at both ends, and products whose wrapped value looks harmless.
    checkCases({
        {"i = 2147483647 + 1;", "-2147483648:Int", {kOverflow}, true},
        {"i = -2147483647 - 2;", "2147483647:Int", {kOverflow}, true},
        {"i = 65536 * 65536;", "0:Int", {kOverflow}, true},
        {"i = (-2147483647 - 1) / -1;", "-2147483648:Int", {kOverflow}, true},
        {"i = -2147483647 - 1;", "-2147483648:Int", {}, false},
        {"bi = 9223372036854775807 + 1;", "-9223372036854775808:BigInt", {kOverflow}, true},
        {"bi = -9223372036854775807 - 2;", "9223372036854775807:BigInt", {kOverflow}, true},
        {"bi = 4294967296 * 4294967296;", "0:BigInt", {kOverflow}, true},
        {"d = 1e308 * 10;", "inf:Double", {kOverflow}, true},
    });
}

TEST(ConstantFolding, DivisionByZeroInBothModes)
{
    checkCases({
        // Reported, and the compile goes on with the missing value.
        {"i = 1 / 0;", "Int(.:Double)", {kDbzInt, kFailed}, false},
        {"bi = 3000000000 / 0;", "BigInt(.:Double)", {kDbzInt, kFailed}, false},
        {"d = 1.5 / 0;", ".:Double", {kDbzDouble, kFailed}, false},
    });
    checkCases({
        {"i = 1 / 0;", "[1:Int/0:Int]:Int", {}, false},
        {"d = 1.5 / 0.0;", "[1.5:Double/0.0:Double]:Double", {}, false},
    }, true);
}

TEST(ConstantFolding, WhatIsLeftForRunTime)
{
    checkCases({
        {"s = 'a' || 'b';", "['a':CharString||'b':CharString]:CharString", {}, false},
        {"d = . + 1;", "[.:Double+1:Int]:Double", {}, false},
        {"i = i + 1;", "[i:Int+1:Int]:Int", {}, false},
    });
}

TEST(ConstantFolding, FoldedNodeKeepsItsTemporary)
{
    Program p;
    ASSERT_TRUE(p.parseRun(kDecls, "i = 2 * 3 + 1;"));
    p.check();
    Expr *value = p.body()->u.assign.value;
    Sym *temp = value->temp;
    ASSERT_EQ(runCompArmed(p.c, [&] { qved_ConsFold(p.body(), p.c); }), 0u);
    EXPECT_EQ(p.body()->u.assign.value, value);
    EXPECT_EQ(value->temp, temp);
    ASSERT_EQ(value->kind, (uint32_t)VEXAC_ExprScalar);
    const auto *lv = static_cast<const LiteralValue *>(value->u.sym->litval);
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->type, (uint32_t)VEXA_TypeInt);
    EXPECT_EQ(lv->v.i, 7);
    EXPECT_NE(value->u.sym->flags & VEXA_SYMF_CONS, 0u);
}

TEST(ConstantFolding, ConversionsOfLiteralsToText)
{
    checkCases({
        {"s = 12;", "'12':CharString", {}, false},
        {"s = 1.5;", "'1.5':CharString", {}, false},
        {"d = 12;", "Double(12:Int)", {}, false},
    });
}

// The temporaries an expression tree names.
void tempsOf(const Expr *e, std::vector<const Sym *> &out)
{
    if (!e)
        return;
    if (e->temp && std::find(out.begin(), out.end(), e->temp) == out.end())
        out.push_back(e->temp);
    if (e->kind == VEXAC_ExprConvert || e->kind == VEXAC_ExprParen) {
        tempsOf(e->u.expr, out);
    } else if (e->kind == VEXAC_ExprBinOp) {
        tempsOf(e->left.expr, out);
        tempsOf(e->right.expr, out);
    }
}

// A conversion of a literal that folding turns into a character literal
// takes no temporary when typed: a concatenation of many numbers names the
// one temporary of the chain.  A conversion folding leaves keeps its own.
TEST(ConstantFolding, ConversionsThatFoldTakeNoTemporary)
{
    struct Temps {
        const char *body;
        size_t typed;   // temporaries the typed tree names
        const char *folded;
    };
    // The chain's value is a String converted to the variable's type: the
    // chain and that conversion have a temporary each.
    const Temps cases[] = {
        {"s = 1 || 2 || 3 || 4.5;", 2,
         "CharString(([[['1':String||'2':String]:String||'3':String]:String||'4.5':String]:String))"},
        {"s = 12;", 0, "'12':CharString"},
        {"d = 12;", 1, "Double(12:Int)"},
        {"s = i || 7;", 3, "CharString(([String(i:Int)||'7':String]:String))"},
    };
    for (const Temps &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun(kDecls, k.body)) << k.body;
        p.check();
        Expr *value = p.body()->u.assign.value;
        std::vector<const Sym *> temps;
        tempsOf(value, temps);
        EXPECT_EQ(temps.size(), k.typed) << k.body << " " << typed(value);
        ASSERT_EQ(runCompArmed(p.c, [&] { qved_ConsFold(p.body(), p.c); }), 0u);
        EXPECT_EQ(typed(p.body()->u.assign.value), k.folded) << k.body;
    }
}

// A character literal converted to another character type becomes a
// literal that shares the text of the one it came from.
TEST(ConstantFolding, ConvertedCharacterLiteralSharesItsText)
{
    Program p;
    ASSERT_TRUE(p.parseRun("dcl nchar(10) n;", "n = 'abc';"));
    p.check();
    Expr *value = p.body()->u.assign.value;
    ASSERT_EQ(value->kind, (uint32_t)VEXAC_ExprConvert) << typed(value);
    EXPECT_EQ(value->temp, nullptr);
    const Sym *from = qved_bareExpr(value->u.expr)->u.sym;
    ASSERT_EQ(runCompArmed(p.c, [&] { qved_ConsFold(p.body(), p.c); }), 0u);
    const Expr *folded = p.body()->u.assign.value;
    ASSERT_EQ(folded->kind, (uint32_t)VEXAC_ExprScalar) << typed(folded);
    const Sym *made = folded->u.sym;
    EXPECT_NE(made, from);
    EXPECT_NE(made->type, from->type);
    EXPECT_EQ(symName(made), "'abc'");
    EXPECT_EQ(made->wname, from->wname);
}

// The folded double is the double the run time computes, and its text reads
// back to exactly that value.
TEST(ConstantFolding, FoldedDoublesReadBackExactly)
{
    struct Dbl {
        const char *body;
        double runTime;
    };
    volatile double a = 0.1, b = 0.2, third = 1.0, three = 3.0, big = 1e300, tiny = 1e-300;
    const Dbl cases[] = {
        {"d = 0.1 + 0.2;", a + b},
        {"d = 1 / 3.0;", third / three},
        {"d = 1e300 * 1e5;", big * 1e5},
        {"d = 1e-300 / 1e10;", tiny / 1e10},
        {"d = 0.1 * 3;", a * 3},
    };
    for (const Dbl &k : cases) {
        Program p;
        Folded f = fold(p, k.body);
        ASSERT_TRUE(f.expr && f.expr->kind == VEXAC_ExprScalar) << k.body << " " << f.value;
        std::string text = symName(f.expr->u.sym);
        double back = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&back, &k.runTime, sizeof back), 0) << k.body << " " << text;
    }
}

} // namespace

namespace {

using namespace yaldtest;

// Array subscripts get INT temporaries once folded.
TEST(ConstantFolding, SubscriptsGetTemporaries)
{
    Program p;
    ASSERT_TRUE(p.parseRun("dcl double a[3]; dcl double d;", "d = a[1 + 1];"));
    p.check();
    ASSERT_TRUE(p.codes().empty());
    ASSERT_EQ(runCompArmed(p.c, [&] { qved_ConsFold(p.body(), p.c); }), 0u);
    Expr *e = p.body()->u.assign.value;
    while (e->kind == VEXAC_ExprConvert || e->kind == VEXAC_ExprParen)
        e = e->u.expr;
    ASSERT_EQ(e->kind, (uint32_t)VEXAC_ExprArr) << typed(e);
    ASSERT_NE(e->left.list, nullptr);
    Expr *sub = e->left.list->expr;
    while (sub->kind == VEXAC_ExprConvert || sub->kind == VEXAC_ExprParen)
        sub = sub->u.expr;
    EXPECT_EQ(typed(sub).rfind("2:", 0), 0u) << typed(sub);
    ASSERT_NE(e->left.list->expr->temp, nullptr);
    EXPECT_EQ(e->left.list->expr->temp->kind, (uint32_t)VEXA_SymTemp);
}

} // namespace

namespace {

using namespace yaldtest;

// A numeric literal argument of a library function is assigned to the
// argument's temporary, which the call then reads.
TEST(ConstantFolding, LibraryCallLiteralsGoThroughTheirTemporaries)
{
    Program p;
    ASSERT_TRUE(p.parseRun("dcl double d;", "d = 1;"));
    p.check();
    Expr *lit = p.body()->u.assign.value;
    while (lit->kind != VEXAC_ExprScalar)
        lit = lit->u.expr;
    Sym *temp = symIn(p.env.global(), "_argtemp", VEXA_SymTemp, lit->type);
    lit->temp = temp;
    VEXAC_FUNC_H found{};
    found.h = reinterpret_cast<QVFncStr_S *>(&found); // any found function
    HostFuncNode host{};
    host.rec = &found;
    ArgNode arg{};
    arg.expr = lit;
    FuncRef ref{};
    ref.args = &arg;
    ref.host = &host;
    Expr call{};
    call.kind = VEXAC_ExprFunc;
    call.u.func = &ref;
    visitor v{};
    v.payload = p.c;
    ASSERT_EQ(runCompArmed(p.c, [&] { FoldExprPost(&call, &v); }), 0u);
    Expr *a = arg.expr;
    ASSERT_EQ(a->kind, (uint32_t)VEXAC_ExprBinOp);
    EXPECT_EQ(a->u.op, (uint32_t)VEXAC_ExprAsgn);
    EXPECT_EQ(a->temp, temp);
    EXPECT_EQ(a->left.expr->u.sym, temp);
    EXPECT_EQ(a->right.expr, lit);
    EXPECT_EQ(lit->temp, nullptr);
    EXPECT_EQ(a->type, lit->type);
}

// An arithmetic trap inside a guarded folding operation ends that operation
// and nothing else; interrupts pass on to whoever else handles them.
TEST(ConstantFolding, ArithmeticTrapEndsOnlyTheGuardedOperation)
{
    Program p;
    struct Run {
        int32_t kind;
        int reached;
        QVStatus passed;
    };
    auto raise = [](void *parm) {
        auto *r = static_cast<Run *>(parm);
        r->passed = Exported_QVHandle->RaiseException(r->kind);
        r->reached = 1;
    };
    Run trap{QVEXC_ARITH, 0, 0};
    EXPECT_EQ(qved_foldGuarded(p.c, raise, &trap), 0);
    EXPECT_EQ(trap.reached, 0);
    Run interrupt{QVEXC_INTERRUPT, 0, 0};
    EXPECT_EQ(qved_foldGuarded(p.c, raise, &interrupt), 1);
    EXPECT_EQ(interrupt.reached, 1);
    EXPECT_EQ(interrupt.passed, (QVStatus)QVEXC_PASS);
    // The guard is gone afterwards: a later trap is nobody's.
    EXPECT_EQ(Exported_QVHandle->RaiseException(QVEXC_ARITH), (QVStatus)QVEXC_PASS);
}

} // namespace

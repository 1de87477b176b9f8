// The debugger's stop point before a statement: each debug variable's text
// handed to `_debvar` under the variable's name, then `_debug` with the
// statement's debugger line; no hook without a line or for a wrapped DO.
#include <gtest/gtest.h>

#include <string>

#include "codegen/codegen.h"
#include "codegen_env.h"
#include "core/comp.h"
#include "core/vexa_int.h"
#include "host/names/names.h"
#include "sema/checks/checks.h"

using namespace yaldtest;

namespace {

size_t occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(DebuggerHooks, VariablesThenTheStopPointWithTheLine)
{
    CodegenEnv g;
    comp *c = g.c();
    Sym *text = g.sym("label", VEXA_SymVar, VEXA_TypeCharString);
    Expr scalar{};
    scalar.kind = VEXAC_ExprScalar;
    scalar.type = VEXA_TypeCharString;
    scalar.u.sym = text;
    DebugVar node{nullptr, &scalar};

    Stmt hooked{}, noLine{}, wrapped{};
    for (Stmt *s : {&hooked, &noLine, &wrapped}) {
        s->kind = VEXAC_StmtNull;
        s->flags = VEXAC_STMT_DEBUG;
        s->debugVars = &node;
        s->line = 3;
    }
    hooked.debugLine = 7;
    wrapped.debugLine = 9;
    wrapped.flags |= VEXAC_STMT_DOWRAP;
    hooked.next = &noLine;
    noLine.next = &wrapped;

    g.vexa()->debugLastLine = 0;
    ASSERT_EQ(g.gen([&] { qved_genStmt(c, &hooked); }), 0u);
    const std::string unit = g.takeText();
    EXPECT_EQ(occurrences(unit, "_debvar("), 1u) << unit;
    EXPECT_EQ(occurrences(unit, "_debug(_gcb, "), 1u) << unit;
    EXPECT_NE(unit.find(", 7);"), std::string::npos) << unit;
    EXPECT_LT(unit.find("_debvar("), unit.find("_debug(_gcb, ")) << "the values first";
    EXPECT_NE(unit.find(", 5, "), std::string::npos) << "the name's length: " << unit;
    EXPECT_EQ(g.vexa()->debugLastLine, 7) << "the highest line with a stop point";
}

} // namespace

// Expressions at and over the depth and length the compiler takes, on both
// back ends: over the limit the compile stops with one message at the
// expression's line before any recursive pass or C compiler sees it (no
// stack overflow); at the limit, inside the deepest statement nesting, the
// program compiles and runs.
#include "driver_env.h"

#include <cstdlib>
#include <string>

#include <qvkernel/runtime/qvcg.h>

#include "sema/checks/checks.h"

namespace {

using drivertest::BackendFactory;

std::string repeat(const std::string &s, int n)
{
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// n operands joined by op: a left-leaning chain n deep.
std::string chain(const std::string &operand, const std::string &op, int n)
{
    std::string out = operand;
    for (int i = 1; i < n; i++) out += op + operand;
    return out;
}

std::string nested(const std::string &open, const std::string &inner, int n)
{
    return repeat(open, n) + inner + repeat(")", n);
}

// The assignment of `value` on line 5, inside `levels` IF ... THEN DO
// blocks of three nesting levels each.
std::string program(const std::string &value, int levels = 0)
{
    return "data _null_;\n  dcl double x y;\n  dcl varchar(100000) s;\n  method run();\n" +
           repeat("if 1 then do; ", levels) + "x = " + value + ";\n" + repeat("end; ", levels) +
           "\n  end;\nenddata;\n";
}

class ExpressionLimits : public BackendFactory {};

const int kDepth = VEXA_MAX_EXPR_DEPTH;

TEST_P(ExpressionLimits, TooDeepOrTooLongIsReportedAtItsLine)
{
    struct Case {
        const char *what;
        std::string value;
        uint64_t code;
    } cases[] = {
        {"parentheses", nested("(", "1", kDepth), VEXA_MSG_EXPR_TOO_DEEP},
        {"nested calls", nested("abs(", "y", kDepth), VEXA_MSG_EXPR_TOO_DEEP},
        {"a chain of +", chain("y", "+", kDepth + 1), VEXA_MSG_EXPR_TOO_DEEP},
        {"200,000 + terms", chain("1", "+", 200000), VEXA_MSG_EXPR_TOO_DEEP},
        {"a chain of ||", "length(" + chain("y", "||", kDepth) + ")", VEXA_MSG_EXPR_TOO_DEEP},
        {"unary minus", repeat("-", kDepth) + "y", VEXA_MSG_EXPR_TOO_DEEP},
        // Shallow but long: sums of 1000 terms added up 51 times (102,050 nodes).
        {"too many nodes", chain("(" + chain("y", "+", 1000) + ")", "+", 51), VEXA_MSG_EXPR_TOO_LONG},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        recorder.clear();
        VEXA_INT *v = create();
        ASSERT_NE(v, nullptr);
        const std::string text = program(k.value);
        EXPECT_NE(v->iface.compileString(v, text.data(), (int32_t)text.size()), 0u);
        const auto messages = recorder.messages();
        ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages[0].text);
        EXPECT_EQ(messages[0].code, k.code);
        const std::string limit = std::to_string(k.code == VEXA_MSG_EXPR_TOO_DEEP ? VEXA_MAX_EXPR_DEPTH
                                                                                : VEXA_MAX_EXPR_NODES);
        EXPECT_EQ(messages[0].text.rfind("Line 5: ", 0), 0u) << messages[0].text;
        EXPECT_NE(messages[0].text.find(limit), std::string::npos) << messages[0].text;
        vexaDestroy(v);
    }
}

TEST_P(ExpressionLimits, AtTheLimitInsideTheDeepestStatementsItRuns)
{
    // 333 IF ... THEN DO blocks nest 999 levels, the most a statement takes.
    const std::string cases[] = {
        nested("(", "1", kDepth - 1),
        nested("abs(", "y", kDepth - 1),
        chain("y", "+", kDepth),
        "length(" + chain("'a'", "||", kDepth - 1) + ")",
        chain("(" + chain("y", "+", 1000) + ")", "+", 49),
    };
    for (const std::string &value : cases) {
        SCOPED_TRACE(value.substr(0, 40));
        recorder.clear();
        VEXA_INT *v = create();
        ASSERT_NE(v, nullptr);
        const std::string text = program(value, 333);
        EXPECT_EQ(v->iface.compileString(v, text.data(), (int32_t)text.size()), 0u);
        for (const auto &m : recorder.messages()) ADD_FAILURE() << m.text;
        EXPECT_EQ(drivertest::runProgram(v, nullptr), (QVStatus)VEXA_DONE);
        vexaDestroy(v);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ExpressionLimits, ::testing::Values(QVCG_BACKEND_TCC, QVCG_BACKEND_CC),
                         [](const ::testing::TestParamInfo<int32_t> &i) {
                             return std::string(i.param == QVCG_BACKEND_CC ? "cc" : "tcc");
                         });

} // namespace

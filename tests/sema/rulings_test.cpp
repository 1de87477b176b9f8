// Symbols as typing meets them: temporaries never take a program variable
// of their name, literals keep their case, RETAIN values are checked where
// they are placed, and the assignment check's errors.
#include <gtest/gtest.h>

#include "sema_env.h"

namespace {

using namespace yaldtest;

// The sum i + j needs a temporary, and the first name in the series is taken by the program's own
// double. The temporary must become _temp2, and the variable must keep its kind and type.
TEST(Temporaries, AVariableNamedLikeATemporaryIsPassedOver)
{
    Program p;
    ASSERT_TRUE(p.parse("data _null_; method run(); dcl double _temp1 d; dcl int i j;"
                        " _temp1 = d; x = i + j; end; enddata;"));
    ASSERT_TRUE(p.codes().empty());
    MethodRec *run = p.method("run");
    // Looked up before the check, so the pointer can be compared with the temporary made later.
    // The 6 is the length of the name in characters.
    Sym *user = qved_symfnd(run->scope, (const QVChar *)U"_temp1", 6, 0);
    ASSERT_NE(user, nullptr);
    p.check();
    // The body starts with the assignment to _temp1; its successor is x = i + j, the one that
    // needs a temporary.
    Expr *sum = p.body()->next->u.assign.value;
    // Typing may wrap the sum in other nodes, so the loop goes inward to the operation itself. It
    // stops at nothing else, so the value must contain a binary operation.
    while (sum->kind != VEXAC_ExprBinOp)
        sum = sum->u.expr;
    ASSERT_NE(sum->temp, nullptr);
    EXPECT_NE(sum->temp, user);
    EXPECT_EQ(symName(sum->temp), "_temp2");
    EXPECT_EQ(sum->temp->kind, (uint32_t)VEXA_SymTemp);
    EXPECT_EQ(user->kind, (uint32_t)VEXA_SymVar);
    EXPECT_EQ(user->type, (uint32_t)VEXA_TypeDouble);
}

// Each pair assigns ABC and abc in one spelling: national, plain and double-quoted. If literals
// were looked up without regard to case, both assignments would share one symbol and the second
// would yield the first one's text.
TEST(Literals, LiteralsDifferingOnlyInCaseStayApart)
{
    for (const char *pair : {"n = N'ABC'; m = N'abc';", "n = 'ABC'; m = 'abc';", "n = N\"ABC\"; m = N\"abc\";"}) {
        Program p;
        ASSERT_TRUE(p.parseRun("dcl nchar(3) n m;", pair)) << pair;
        p.check();
        Stmt *a = p.body(), *b = a->next;
        Expr *va = a->u.assign.value, *vb = b->u.assign.value;
        // The targets are nchar, so a literal may sit under a conversion; conversions and
        // parentheses are peeled off to reach the scalar.
        while (va->kind == VEXAC_ExprConvert || va->kind == VEXAC_ExprParen)
            va = va->u.expr;
        while (vb->kind == VEXAC_ExprConvert || vb->kind == VEXAC_ExprParen)
            vb = vb->u.expr;
        ASSERT_EQ(va->kind, (uint32_t)VEXAC_ExprScalar) << pair;
        ASSERT_EQ(vb->kind, (uint32_t)VEXAC_ExprScalar) << pair;
        EXPECT_NE(va->u.sym, vb->u.sym) << pair;
        // Two symbols are not enough: their names must differ as well, since the name carries the
        // literal's text.
        EXPECT_NE(symName(va->u.sym), symName(vb->u.sym)) << pair;
    }
}

// k is an int, so its value 2.5 stays a Double literal under a conversion to Int. t is not
// declared and gets a character type from 'abc'. Both are checked straight after the parse, with
// no call to check, because typing happens when the value is placed.
TEST(Retain, InitialValuesAreCheckedInThePrologue)
{
    Program p;
    ASSERT_TRUE(p.parse("data _null_; dcl int k; retain k 2.5; retain t 'abc'; method run(); end; enddata;"));
    EXPECT_TRUE(p.codes().empty());
    MethodRec &pro = p.c->prologue->u.method;
    Stmt *first = pro.first;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->kind, (uint32_t)VEXAC_StmtAssign);
    EXPECT_EQ(typed(first->u.assign.value), "Int(2.5:Double)");
    Stmt *second = first->next;
    ASSERT_NE(second, nullptr);
    Sym *t = p.global("t");
    EXPECT_EQ(typeName(t->type), typeName(second->u.assign.value->type))
        << "an untyped variable takes the type of its initial value";
    EXPECT_TRUE(qved_typeIsChar(t->type));
}

// A code of 0 stands for a statement that must pass without a message. A whole array as target
// gives an error and sets the flag that stops code generation; a plain assignment between scalars
// gives neither, even though y is undeclared.
TEST(AssignmentCheck, TargetsThatCannotTakeTheValue)
{
    struct Case {
        const char *decls;
        const char *body;
        uint64_t code;
        uint32_t flag;
    };
    const Case cases[] = {
        {"dcl double a[2];", "a = 1;", 0x817ff348, VEXAC_NOCODEGEN},
        {"dcl double x;", "x = y;", 0, 0},
    };
    for (const Case &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun(k.decls, k.body)) << k.body;
        if (!p.codes().empty())
            continue; // the parser refuses the text itself
        p.check();
        if (k.code == 0) {
            EXPECT_TRUE(p.codes().empty()) << k.body;
            continue;
        }
        ASSERT_FALSE(p.codes().empty()) << k.body;
        EXPECT_EQ(p.codes()[0], k.code) << k.body;
        EXPECT_TRUE(p.c->flags & k.flag) << k.body;
    }
}

// x is left out of the declarations, so the check has to fill in its type, length and scale from
// the value. An int source makes x a Double of length 15, and joining two strings of length 7
// gives 7 + 7 = 14.
TEST(AssignmentCheck, UntypedTargetsTakeTheValuesType)
{
    struct Case {
        const char *decls;
        const char *body;
        const char *type;
        int64_t length;
        int32_t scale;
    };
    const Case cases[] = {
        {"dcl int i;", "x = i;", "Double", 15, 0},
        {"dcl nchar(7) n;", "x = n;", "String", 7, 0},
        {"dcl time tm;", "x = tm;", "Time", 15, 6},
        {"dcl timestamp ts;", "x = ts;", "TimeStamp", 26, 6},
        {"dcl nchar(7) n;", "x = n || n;", "String", 14, 0},
    };
    for (const Case &k : cases) {
        Program p;
        ASSERT_TRUE(p.parseRun(k.decls, k.body)) << k.body;
        p.check();
        Sym *x = p.global("x");
        ASSERT_NE(x, nullptr) << k.body;
        EXPECT_EQ(typeName(x->type), k.type) << k.body;
        EXPECT_EQ(x->length, k.length) << k.body;
        EXPECT_EQ(x->scale, k.scale) << k.body;
        EXPECT_TRUE(p.codes().empty()) << k.body;
    }
}

// Each part alters the parsed program by hand before the check, to reach a state the source text
// does not express. A new Program for each keeps messages and flags from carrying over.
TEST(AssignmentCheck, ConstantsIdentityAndVariableInformation)
{
    Program p;
    ASSERT_TRUE(p.parseRun("dcl double d;", "d = 1;"));
    Stmt *s = p.body();
    // The target d is swapped for the literal 7 after parsing, so the assignment tries to store
    // into a constant.
    Sym *lit = symIn(VEXAC_GLOBALSCOPE(p.c), "7", VEXA_SymLiteral, VEXA_TypeDouble, 15);
    s->u.assign.target = lit;
    p.check();
    EXPECT_EQ(p.codes(), std::vector<uint64_t>{0x817ff3a3});
    EXPECT_TRUE(p.c->flags & VEXAC_NOCODEGEN);

    Program q2;
    ASSERT_TRUE(q2.parseRun("dcl double d;", "d = 1;"));
    q2.global("d")->flags |= VEXA_SYMF_IDENTITY;
    q2.check();
    EXPECT_EQ(q2.codes(), std::vector<uint64_t>{0x817ff19c});
    EXPECT_FALSE(q2.c->flags & (VEXAC_NOCODEGEN | VEXAC_SEMERR)) << "a warning only";

    Program q3;
    ASSERT_TRUE(q3.parseRun("dcl double d;", "d = 1;"));
    q3.global("d")->type = VEXA_TypeVarinfo;
    q3.check();
    ASSERT_FALSE(q3.codes().empty());
    // Only the first message is compared; others may follow it.
    EXPECT_EQ(q3.codes()[0], 0x817ff398u);
    EXPECT_TRUE(q3.c->flags & VEXAC_SEMERR);
}

} // namespace

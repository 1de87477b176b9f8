// The semantic pass on whole programs: the messages each gives, whether it
// goes on to the tree passes, and the statements it leaves (the init and
// run prologues, loop labels and targets, SELECT forms, typed values).
#include <gtest/gtest.h>

#include "semantics_env.h"

#include "core/vexa_int.h"
#include "sema/checks/checks.h"
#include "sema/driver/semantics.h"

namespace {

using namespace yaldtest;

constexpr uint64_t kUnreachable = 0x817ff0ce, kWiderPart = 0x817ff1a1, kNoLoop = 0x817ff22e,
                   kLeaveNoLoop = 0x817ff2f5, kLeaveLabel = 0x817ff392, kLabelTwice = 0x817ff2f3,
                   kIfaceTwice = 0x817ff2b5, kIfaceParms = 0x817ff2b6, kDoIndex = 0x817ffe11,
                   kReturnValue = 0x817ff39e, kReturnNoValue = 0x817ff39f, kNotInput = 0x817ff2b0,
                   kUsedUndeclared = 0x817ff0ca, kSetUndeclared = 0x817ff0cb,
                   kArrayAsScalar = 0x817ff348, kPutType = 0x817ff2c6;

// The counter statements that begin run; the sum's temporary is the
// method's next one after the checked statements.
std::string runPrologue(const char *temp = "_temp1")
{
    // Temporaries are numbered in the order they are needed, and the body is checked before this
    // sum is made. A body with two comparisons uses _temp1 and _temp2, which leaves _temp3 for the
    // counter.
    return std::string("Assign _n = [_n:BigInt+:1:Int]:BigInt @") + temp + " (generated)\n"
           "Assign _n_ = _n:BigInt (generated)\n";
}
// Here both counters get constants, so no temporary appears. _n starts at 0 and run adds 1 before
// copying it, so a first run after init gives 1 in both.
const char *const kInitPrologue = "Assign _n = 0:Int (generated)\n"
                                  "Assign _n_ = 1:Int (generated)\n";

// One program and what the pass must make of it. A null run skips the dump, which also serves
// compiling cases where only the messages matter.
struct Golden {
    const char *name;
    const char *body;           // of method run, after "dcl int i j; dcl double d;"
    // Compared in full and in order, so an additional or swapped message fails the case.
    std::vector<uint64_t> codes;
    bool compiles;
    const char *run;            // the dump of run after the pass (compiling cases)
    // The default fits bodies whose checked statements need no temporary.
    const char *counterTemp = "_temp1";
};

// Some cases show where the pass changes the list. A loop that is left gets a generated label and
// a null statement behind it, which all its leaves share. A single statement after THEN appears
// inside a block DO. One WHEN that is not constant turns the constant ones into comparisons as
// well. In the unreachable case only the first statement after RETURN is reported, and the label
// ends the unreachable stretch.
const Golden kGolden[] = {
    {"continue targets the iterative loop around a plain block",
     "do i = 1 to 3; do; continue; end; continue; end;", {}, true,
     "Do i 1:Int to 3:Int continue=_CONTINUE_1_\n"
     "  Do\n"
     "    Continue _CONTINUE_1_\n"
     "  Continue _CONTINUE_1_\n"},
    {"the first leave of a loop adds its label, later ones share it",
     "do i = 1 to 3; if d then leave; leave; end; j = 2;", {}, true,
     "Do i 1:Int to 3:Int left\n"
     "  If d:Double\n"
     "    Do block\n"
     "      Leave _LEAVE_1_\n"
     "  Leave _LEAVE_1_\n"
     "Label _LEAVE_1_ (generated)\n"
     "Null (generated)\n"
     "Assign j = 2:Int\n"},
    {"a labelled leave targets the loop the label stands before",
     "outer: do i = 1 to 3; do j = 1 to 2; leave outer; end; end;", {}, true,
     "Label outer\n"
     "Null\n"
     "Do i 1:Int to 3:Int left\n"
     "  Do j 1:Int to 2:Int\n"
     "    Leave _LEAVE_1_\n"
     "Label _LEAVE_1_ (generated)\n"
     "Null (generated)\n"},
    {"an integer SELECT keeps its values and marks a repeated one",
     "select (i); when (1) j = 2; when (2) ; when (1) ; end;", {}, true,
     "Select (i:Int)\n"
     " When (1:Int)\n"
     "  Assign j = 2:Int\n"
     " When (2:Int)\n"
     "  Null\n"
     " When (1:Int) repeated\n"
     "  Null\n"},
    {"a WHEN that is no constant makes every WHEN a comparison",
     "select (i); when (1) ; when (j) ; end;", {}, true,
     "Select (i:Int)\n"
     " When [(1:Int)==(i:Int)]:Int @_temp1\n"
     "  Null\n"
     " When [(j:Int)==(i:Int)]:Int @_temp2\n"
     "  Null\n",
     "_temp3"},
    {"a loop part wider than the index is reported with its word",
     "do i = 1 to d; end;", {kWiderPart}, true, "Do i 1:Int to d:Double\n"},
    {"a statement after RETURN is reported, a label after it is not",
     "return; i = 3; return; l: i = 4;", {kUnreachable}, true,
     "Return null\nAssign i = 3:Int\nReturn null\nLabel l\nNull\nAssign i = 4:Int\n"},
    {"a condition is made numeric", "if 'abc' then i = 1;", {}, true,
     "If Double('abc':CharString) @_temp1\n  Do block\n    Assign i = 1:Int\n", "_temp2"},
    {"continue outside an iterative loop", "continue;", {kNoLoop}, false, nullptr},
    {"leave in DO blocks only", "if d then leave;", {kLeaveNoLoop}, false, nullptr},
    {"leave naming no enclosing loop", "l: i = 1; do i = 1 to 2; leave l; end;", {kLeaveLabel}, false,
     nullptr},
    {"a label defined twice", "l: i = 1; l: i = 2;", {kLabelTwice}, false, nullptr},
    {"a character DO index stops before the body", "do s = 1 to 2; d = a; end;", {kDoIndex}, false,
     nullptr},
    {"RETURN with a value from run", "return 1;", {kReturnValue}, false, nullptr},
    {"PUT items of I/O types", "put i d;", {}, true, "Put\n"},
    {"a whole array where one value is needed", "d = a;", {kArrayAsScalar}, false, nullptr},
    {"undeclared variables are reported once each",
     "d = z; z = 1; x = 2; x = 3;", {kUsedUndeclared, kSetUndeclared}, true, nullptr},
};

TEST(SemanticPass, GoldenPrograms)
{
    for (const Golden &k : kGolden) {
        // A new compile for each case, so the numbers in labels and temporaries start at 1 again.
        Semantics s;
        // Besides i, j and d, all cases see the character variable s and the array a, which the DO
        // index and whole-array cases use.
        std::string src = std::string("data _null_; dcl int i j; dcl double d; dcl char(3) s;"
                                      " dcl double a[2]; method run(); ") +
                          k.body + " end; enddata;";
        // Holds for the failing programs too: they report messages and leave a null result, but do
        // not unwind.
        ASSERT_TRUE(s.compile(src)) << k.name;
        EXPECT_EQ(s.p.codes(), k.codes) << k.name;
        EXPECT_EQ(s.result != nullptr, k.compiles) << k.name;
        if (k.run) {
            // The generated counter statements stand before the body, so they are put in front of
            // the expected text.
            EXPECT_EQ(s.dump("run"), runPrologue(k.counterTemp) + k.run) << k.name;
        }
    }
}

// With no methods in the source, the pass makes all three itself, and init and run hold just their
// prologues.
TEST(SemanticPass, ProgramWithoutMethodsGetsInitRunAndTerm)
{
    Semantics s;
    ASSERT_TRUE(s.compile("data _null_; enddata;"));
    EXPECT_TRUE(s.p.codes().empty());
    ASSERT_NE(s.result, nullptr);
    EXPECT_EQ(s.dump("init"), kInitPrologue);
    EXPECT_EQ(s.dump("run"), runPrologue());
    // An empty text shows that term exists with no statements; if it were missing, dump would say
    // so in words.
    EXPECT_EQ(s.dump("term"), "");
    EXPECT_TRUE(s.p.method("run")->state & VEXAC_METH_RUN);
    // The made methods are on the program list, in the order init, run, term.
    std::string order;
    // The list can hold other statements as well, so only the method ones are collected.
    for (Stmt *st = s.result; st; st = st->next)
        if (st->kind == VEXAC_StmtMethod)
            order += symName(st->u.method.sym) + " ";
    EXPECT_EQ(order, "init run term ");
    // Statements the compiler made are never reported but still marked.
    Sym *n = s.p.global("_n");
    // The generated statements both set and read _n, so it carries the mark for each use.
    EXPECT_TRUE(n->flags & VEXA_SYMF_LVAL);
    EXPECT_TRUE(n->flags & VEXA_SYMF_REFD);
}

// Both faults belong to the second init, yet they are two separate messages, and compile still
// succeeds because neither unwinds.
TEST(SemanticPass, InterfaceMethodsTwiceOrWithParameters)
{
    Semantics s;
    ASSERT_TRUE(s.compile("data _null_; method init(); end; method init(double x); end; enddata;"));
    // The later declared is met first: its parameter is reported, then the
    // earlier one as a second init.
    EXPECT_EQ(s.p.codes(), (std::vector<uint64_t>{kIfaceParms, kIfaceTwice}));
    EXPECT_TRUE(s.c->flags & VEXAC_SEMERR);
}

TEST(SemanticPass, StopsWhereTheErrorFlagsAreSet)
{
    Semantics s;
    ASSERT_TRUE(s.compile("data _null_; method run(); continue; end; enddata;"));
    EXPECT_EQ(s.result, nullptr);
    // The pass stopped after the statement checks: no init was made.
    EXPECT_EQ(s.p.method("init"), nullptr);
}

// In f the returned int is stored in the method's result variable by an assignment expression,
// which becomes the value of the RETURN. g returns nothing although it declares a type, and that
// is the single message.
TEST(SemanticPass, ReturnValuesAreAssignedToTheResult)
{
    Semantics s;
    ASSERT_TRUE(s.compile("data _null_; dcl int i; method f() returns double; return i; end;"
                          " method g() returns double; return; end; enddata;"));
    EXPECT_EQ(s.p.codes(), std::vector<uint64_t>{kReturnNoValue});
    MethodRec *f = s.p.method("f");
    EXPECT_TRUE(f->state & VEXAC_METH_RETVALUE);
    // f gets no counter statements in front, so its RETURN is the first in the list.
    Stmt *ret = f->first;
    ASSERT_EQ(ret->kind, (uint32_t)VEXAC_StmtReturn);
    // The target is Double, while the assignment expression as a whole has the type Int of its
    // right side.
    EXPECT_EQ(typed(ret->u.ret.value), "[_methretval_1:Double=i:Int]:Int");
}

} // namespace

namespace {

// Uses Program rather than Semantics, so _N_ and _N are never entered. The pass still returns
// normally and shows the failure through its messages and the flag.
TEST(SemanticPass, WithoutThePredefinedCountersTheCompileFails)
{
    yaldtest::Program p;
    ASSERT_TRUE(p.parse("data _null_; enddata;"));
    Stmt *result = nullptr;
    ASSERT_EQ(yaldtest::runCompArmed(p.c, [&] { result = qved_Semantics(nullptr, p.c); }), 0u);
    // The parentheses matter: they ask for four copies of the code, where braces would make a list
    // of two values.
    EXPECT_EQ(p.codes(), (std::vector<uint64_t>(4, 0x817ffe10u)));
    EXPECT_TRUE(p.c->flags & VEXAC_NOCODEGEN);
}

} // namespace

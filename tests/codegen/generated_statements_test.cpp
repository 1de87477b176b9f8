// Statements and expressions of whole programs generated, compiled on both
// back ends and run: sums, operators over null and missing operands,
// assignments across types, PUT, labels and gotos, selections, arrays and
// library calls.
#include "generation_env.h"

#include <cstring>
#include <regex>
#include <string>
#include <vector>

using namespace yaldtest;

namespace {

class Statements : public ::testing::TestWithParam<int32_t> {
protected:
    const char *backend() const { return GetParam() == QVCG_BACKEND_CC ? "cc" : "tcc"; }
};

TEST_P(Statements, ASumIsAssignedAndPutWithItsName)
{
    std::string unit;
    std::vector<std::string> lines =
        runForLines(backend(), "data _null_; method run(); x = 1 + 2; put x=; end; enddata;", false, &unit);
    ASSERT_EQ(lines.size(), 1u) << functionText(unit, "void run(");
    EXPECT_EQ(lines[0], "x=3");
    // The statement's line is kept for the messages of its run.
    EXPECT_NE(unit.find("/* VEXAC_StmtPut (line 1) */\n_gcb->line = 1;\n_put("), std::string::npos);
    EXPECT_NE(unit.find("_put("), std::string::npos);
}

YALD_BOTH_BACKENDS(Gen, Statements);

} // namespace

namespace {

// Every arithmetic, comparison and logical operator over doubles and ints
// with present, null and missing operands, in both null modes: each case
// assigns r (a double) or n (an int) and puts it.
struct OperatorCase {
    const char *assignment;
    const char *missingMode; // the PUT line outside ANSI mode
    const char *ansiMode;    // and in ANSI mode
};

const OperatorCase kOperatorCases[] = {
    {"r = a + b", "r=9", "r=9"},
    {"r = a - b", "r=5", "r=5"},
    {"r = a * b", "r=14", "r=14"},
    {"r = a / b", "r=3.5", "r=3.5"},
    {"r = -a", "r=-7", "r=-7"},
    {"r = a * (b + 1) - b / 4", "r=20.5", "r=20.5"},
    {"r = a - (b - 1) - -b * (a - b)", "r=16", "r=16"},
    {"r = a + m", "r=.", "r="},
    {"r = m * 2", "r=.", "r="},
    {"r = a + .", "r=.", "r="},
    {"r = a + .b", "r=.", "r="}, // arithmetic gives the plain missing value
    {"r = .b", "r=B", "r="},
    {"n = .", "n=", "n="},
    {"r = i + k", "r=9", "r=9"},
    {"n = i * k", "n=14", "n=14"},
    {"n = i - k", "n=5", "n=5"},
    {"n = i / j", "n=", "n="},
    {"r = i / j", "r=.", "r="},
    {"r = a > b", "r=1", "r=1"},
    {"r = a < b", "r=0", "r=0"},
    {"r = a = b", "r=0", "r=0"},
    {"r = a ne b", "r=1", "r=1"},
    {"r = a >= 7", "r=1", "r=1"},
    {"r = a and j", "r=0", "r=0"},
    {"r = a or j", "r=1", "r=1"},
    {"r = not j", "r=1", "r=1"},
    {"r = m < a", "r=1", "r="},
    {"r = if a > b then a else b", "r=7", "r=7"},
    {"r = if m > 0 then 1 else 2", "r=2", "r=2"},
    {"r = if a < b then 1 elif a = 7 then m else 3", "r=.", "r="},
    {"n = if j then 1 elif k > 1 then i * k else 0", "n=14", "n=14"},
};

std::string operatorProgram()
{
    std::string text = "data _null_; dcl double a b m r; dcl int i j k n;"
                       " method run(); a = 7; b = 2; i = 7; j = 0; k = 2;";
    for (const OperatorCase &k : kOperatorCases) text += std::string(" ") + k.assignment + "; put " +
                                                       (k.assignment[0] == 'r' ? "r=" : "n=") + ";";
    return text + " end; enddata;";
}

TEST_P(Statements, OperatorsOverNumbersWithNullAndMissingOperands)
{
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI mode" : "missing values");
        std::string unit;
        std::vector<std::string> lines = runForLines(backend(), operatorProgram(), ansi, &unit);
        ASSERT_EQ(lines.size(), std::size(kOperatorCases)) << functionText(unit, "void run(");
        for (size_t i = 0; i < lines.size(); i++)
            EXPECT_EQ(lines[i], ansi ? kOperatorCases[i].ansiMode : kOperatorCases[i].missingMode)
                << kOperatorCases[i].assignment;
    }
}

} // namespace

namespace {

// Values of every kind assigned across types and put: text padded and cut
// to its declared length, numbers converted to and from text and between
// widths, a value that does not fit becoming null.
struct ProgramCase {
    const char *body;
    std::vector<std::string> lines;
};

TEST_P(Statements, AssignmentsAndConversionsAcrossTypes)
{
    const ProgramCase cases[] = {
        {"dcl char(5) s; s = 'ab'; put s=; s = 'abcdefgh'; put s=;", {"s=ab   ", "s=abcde"}},
        {"dcl varchar(5) v; v = 'ab'; put v=; v = 'abcdefgh'; put v=;", {"v=ab", "v=abcde"}},
        {"dcl nchar(3) n; n = 'abcdef'; put n=; n = 'x'; put n=;", {"n=abc", "n=x  "}},
        {"dcl nchar(8) n; dcl char(8) s; s = 'cd'; n = s; put n=;", {"n=cd      "}},
        {"dcl int i; dcl double d; d = 2.75; i = d; put i=; d = -2.75; i = d; put i=;", {"i=2", "i=-2"}},
        {"dcl int i; dcl double d; d = 3e9; i = d; put i=;", {"i="}},
        {"dcl tinyint t; dcl int i; i = 300; t = i; put t=; i = -5; t = i; put t=;", {"t=", "t=-5"}},
        // Integer arithmetic that overflows its type is null, never a wrap.
        {"dcl bigint b; dcl int i; i = 2147483646; b = i + 1; put b=; b = i * 4; put b=; b = -i - 3; put b=;",
         {"b=2147483647", "b=", "b="}},
        {"dcl bigint b c; b = 9223372036854775806; c = b + 1; put c=; c = b * 2; put c=; c = -b - 2; put c=;",
         {"c=9223372036854775807", "c=", "c="}},
        {"dcl varchar(10) v; dcl int i; i = 42; v = i; put v=;", {"v=42"}},
        {"dcl double d; dcl varchar(10) v; v = '12.5'; d = v; put d=;", {"d=12.5"}},
        {"dcl double d; dcl int i; i = 5; d = i; put d=; put i= d=;", {"d=5", "i=5 d=5"}},
        // A literal that does not fit its target is reported at run time and gives null.
        {"dcl tinyint t; t = 127; put t=; t = 128; put t=; t = -128; put t=;", {"t=127", "t=", "t="}},
        {"dcl decimal(8,2) p q; dcl double d; p = 1.25; q = p * 2 + p; put q=; d = q; put d=; q = p - d; put q=;",
         {"q=3.75", "d=3.75", "q=-2.50"}},
        {"dcl decimal(8,2) p; dcl double d; p = 2.5; d = p > 1; put d=; d = p = 2.5; put d=;", {"d=1", "d=1"}},
    };
    for (const ProgramCase &k : cases) {
        std::string unit;
        std::string text = std::string("data _null_; method run(); ") + k.body + " end; enddata;";
        std::vector<std::string> lines = runForLines(backend(), text, false, &unit);
        EXPECT_EQ(lines, k.lines) << k.body << "\n" << functionText(unit, "void run(");
    }
}

} // namespace

namespace {

// PUT: values of each kind, with and without names, literal text, the
// blank between items and none after the last.
TEST_P(Statements, PutWritesEveryKindOfValue)
{
    const ProgramCase cases[] = {
        {"dcl double a b; a = 1.5; b = -2; put a b;", {"1.5 -2"}},
        {"dcl int i; dcl bigint g; dcl tinyint t; i = 12; g = 9000000000; t = -3; put i= g= t=;",
         {"i=12 g=9000000000 t=-3"}},
        {"dcl char(3) c; dcl nchar(4) n; dcl varchar(6) v; c = 'ab'; n = 'xy'; v = 'pq'; put c= n= v=;",
         {"c=ab  n=xy   v=pq"}},
        {"dcl double d; dcl int i; put d= i=; d = .c; put d=;", {"d=. i=", "d=C"}},
        {"put 'text' 'more';", {"text more"}},
        {"dcl decimal(8,2) p; p = 12.5; put p=;", {"p=12.50"}},
    };
    for (const ProgramCase &k : cases) {
        std::string unit;
        std::string text = std::string("data _null_; method run(); ") + k.body + " end; enddata;";
        std::vector<std::string> lines = runForLines(backend(), text, false, &unit);
        EXPECT_EQ(lines, k.lines) << k.body << "\n" << functionText(unit, "void run(");
        if (k.body == cases[0].body) {
            // A blank after every item but the last.
            EXPECT_NE(unit.find("QVTEXT(\"%f \"), 3, a,a_ind,"), std::string::npos);
            EXPECT_NE(unit.find("QVTEXT(\"%f\"), 2, b,b_ind,\n  NULL);"), std::string::npos);
        }
    }
}

// A whole array put on one line: each element is appended to the line in
// place, so that 65,540 elements (each "m[i]=d") make one line in time
// linear in its length.
TEST_P(Statements, AWholeArrayOfManyElementsIsPutInOnePass)
{
    std::string unit;
    const int n = 65540;
    std::vector<std::string> lines = runForLines(
        backend(),
        "data _null_; dcl int m[" + std::to_string(n) +
            "]; dcl int i; method run(); do i = 1 to " + std::to_string(n) +
            "; m[i] = i - (i / 10) * 10; end; put m[*]=; put 'end'; end; enddata;",
        false, &unit);
    ASSERT_EQ(lines.size(), 2u);
    std::string expected;
    for (int i = 1; i <= n; i++) expected += (i > 1 ? " m[" : "m[") + std::to_string(i) + "]=" + std::to_string(i % 10);
    EXPECT_EQ(lines[0].size(), expected.size());
    EXPECT_TRUE(lines[0] == expected) << lines[0].substr(0, 80);
    EXPECT_EQ(lines[1], "end");
    // The separator and the element are appended to the line itself.
    const std::regex inPlace(R"(_strcat\(([^,]+), &__blankStr, \1\);\n *_strcat\(\1, [^,]+, \1\);)");
    EXPECT_TRUE(std::regex_search(unit, inPlace)) << functionText(unit, "void run(");
}

} // namespace

namespace {

// The statement writer's own text: a label at every 32nd finished C
// statement of a method, labels at column 0 and their gotos, RETURN as the
// jump to the method's end.
TEST(Statements, LabelsGotosAndUniqLabels)
{
    std::string body;
    for (int i = 0; i < 40; i++) body += " x = x * 2;";
    std::string unit;
    std::vector<std::string> lines = runForLines(
        "tcc", "data _null_; method run(); x = 1; goto skip; x = 5; skip: put x=;" + body + " goto fin; x = 0; fin: end; enddata;",
        false, &unit);
    EXPECT_EQ(lines, std::vector<std::string>{"x=1"});
    // Only run has more than 32 finished statements.
    EXPECT_NE(unit.find("\ngoto LAB_skip;\n"), std::string::npos);
    EXPECT_NE(unit.find("\nLAB_skip:\n"), std::string::npos);
    EXPECT_NE(unit.find("\n__lab_0: ;\n"), std::string::npos);
    EXPECT_NE(unit.find("__lab_32: ;\n"), std::string::npos);
    EXPECT_EQ(unit.find("__lab_1: ;"), std::string::npos);
    EXPECT_EQ(unit.find("__lab_31: ;"), std::string::npos);
}

} // namespace

namespace {

// Selection expressions: a switch over an integer selector with the null
// sentinel as its value when the selector is null, and an if-chain whose
// WHENs without a result share the next result in one test.
TEST(Expressions, SelectionsAsSwitchAndAsIfChain)
{
    std::string unit;
    std::vector<std::string> lines = runForLines(
        "tcc",
        "data _null_; dcl int k; dcl double x; method run(); k = .;"
        " x = select (k) when (1) 10 otherwise 30 end; put x=;"
        " x = select when (k = 1) when (k = 2) 12 otherwise 40 end; put x=; end; enddata;",
        false, &unit);
    EXPECT_EQ(lines, (std::vector<std::string>{"x=30", "x=40"}));
    std::string run = functionText(unit, "void run(");
    EXPECT_NE(run.find("switch(_IND(32) < 0 ?  -2147483643 : (_gpdv->k))"), std::string::npos) << run;
    EXPECT_NE(run.find("default:\n"), std::string::npos) << run;
    EXPECT_NE(run.find("\n   || ("), std::string::npos) << run;
}

// A parameter array of the caller's size bounds its subscripts and answers
// hbound and dim with its element-count parameter.
TEST(Expressions, ArraysOfTheCallersSize)
{
    std::string unit;
    std::vector<std::string> lines = runForLines(
        "tcc",
        "data _null_; dcl double v[3]; dcl double r; method last(double a[*]) returns double;"
        " return a[hbound(a)] + dim(a); end;"
        " method run(); v[3] = 5; r = last(v); put r=; end; enddata;",
        false, &unit);
    EXPECT_EQ(lines, (std::vector<std::string>{"r=8"}));
    EXPECT_NE(unit.find("_temp1>=(__n__a - 1 + 1)"), std::string::npos) << unit;
    EXPECT_NE(unit.find("=(__n__a);"), std::string::npos) << unit;
}

// C source for an outside build names no array; a bad subscript gives a
// null index, as in a unit compiled here.
TEST(Expressions, ArrayBoundsInCSource)
{
    Generation g("tcc");
    CSourceFile file(g, "array_source.c");
    ASSERT_EQ(g.compileChecked("data _null_; dcl double a[2]; dcl int i; dcl double x; method run(); x = a[i]; end; enddata;"),
              0);
    std::string unit = readOutputFile("array_source.c");
    EXPECT_NE(unit.find(",_gcb,0,NULL,_temp1+1,1,1,2);"), std::string::npos) << unit;
}

// Calls of the host function library: the entry form each descriptor
// gives, the index and call-site numbers, and after streaminit one copy of
// its seed state to every random function of the program.
TEST(Expressions, LibraryCallsAndTheSeedState)
{
    Generation g("tcc");
    LoadedExtension fnc{QVEFNC_EXT_NAME};
    VEXA_INT *v = g.p.env.vexa();
    v->qvefnc = static_cast<QVEFNCLibrary *>(fnc.interface(QVEFNC_INTERFACE));
    qved_pfSet(v, VEXA_PF_CDUMP);
    qved_pfSet(v, VEXA_PF_ZQ_CODE);
    EXPECT_EQ(g.compileChecked("data _null_; dcl double r; method run(); r = sqrt(4); r = ranuni(1);"
                               " r = streaminit(3); r = rand('uniform'); r = mod(5, 3); end; enddata;"),
              0);
    std::string unit = readOutputFile("zq_code");
    std::string run = unit.substr(unit.find("\nvoid run("));
    EXPECT_TRUE(g.p.env.c->flags & VEXAC_NONDETERM);
    EXPECT_EQ(v->hostCallCounter, 5u);
    ASSERT_EQ(v->fnclibSiteCount, 5u);
    for (uint32_t i = 0; i < 5; i++) {
        ASSERT_NE(v->fnclibSites[i], nullptr) << i;
        EXPECT_EQ(v->fnclibSites[i]->access, 1);
        EXPECT_EQ(v->fnclibSites[i]->par[0].type, char(FNCARG_COUNT));
    }
    EXPECT_EQ(v->fnclibSites[3]->par[1].type, char(FNCARG_TEXT | FNCARG_CONST)) << "rand's name";
    ASSERT_NE(v->staticExec.vexa_fnch, nullptr);
    for (const char *line : {"=qvfncFunction_1NA(__QVFNC_H(0),", "=qvfncFunction_zun(__QVFNC_H(1),__QVFNC_PAR(1),",
                             "=qvfncFunction_qv(__QVFNC_H(4),__QVFNC_PAR(4),", "__QVFNC_ARG_TLOC(3,1)->data = "})
        EXPECT_NE(run.find(line), std::string::npos) << line << "\n" << run;
    size_t init = run.find("=qvfncFunction_zun(__QVFNC_H(2),__QVFNC_PAR(2),");
    ASSERT_NE(init, std::string::npos) << run;
    size_t copies = 0;
    for (size_t at = run.find("__QVFNC_COPY_PERS("); at != std::string::npos; at = run.find("__QVFNC_COPY_PERS(", at + 1)) {
        EXPECT_GT(at, init) << "after streaminit";
        copies++;
    }
    EXPECT_EQ(copies, 2u) << run;
    EXPECT_NE(run.find("__QVFNC_COPY_PERS(1, 2);"), std::string::npos);
    EXPECT_NE(run.find("__QVFNC_COPY_PERS(3, 2);"), std::string::npos);
    EXPECT_EQ(run.find("__QVFNC_ARG_FLOC(0,"), std::string::npos) << "sqrt takes its number by value";
    qved_fnclibRelease(v);
    v->qvefnc = nullptr;
}

} // namespace

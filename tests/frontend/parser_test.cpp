// The parser engine and the source-structure rules: the generated
// automaton, syntax-error reports by code with their expected symbols,
// error recovery in option lists, stack growth and multi-program sources.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "parse_env.h"
#include "test_extensions.h"

#include <qvkernel/containers/qveaa.h>

#include "driver/store/program_repo.h"
#include "core/parm_flags.h"
#include "frontend/build/methods.h"
#include "frontend/build/varlists.h"
#include "frontend/refs/catalogs.h"
#include "frontend/options/options.h"
#include "frontend/parse/parse_engine.h"
#include "frontend/parse/parse_value.h"
#include "frontend/parse/syntax_errors.h"

namespace {

using namespace yaldtest;

const ZqTables *const T = zq_parserTables();

constexpr uint64_t kNotAvailable = 0x817ffe01u;

bool syntaxCode(uint64_t code)
{
    return code == 0x817ff32d || code == 0x817ff32e || code == 0x817ff32c || code == 0x817ff32b ||
           code == 0x817ff329 || code == 0x817ff331;
}

struct Parsed {
    int rc = -1;
    uint32_t flags = 0;
    std::vector<ErrorRecord> errors;

    std::vector<ErrorRecord> syntax() const
    {
        std::vector<ErrorRecord> out;
        for (const ErrorRecord &e : errors)
            if (syntaxCode(e.code))
                out.push_back(e);
        return out;
    }
    std::vector<uint64_t> syntaxCodes() const
    {
        std::vector<uint64_t> out;
        for (const ErrorRecord &e : syntax())
            out.push_back(e.code);
        return out;
    }
    // Services named by "not available" reports, in order.
    std::vector<std::string> pending() const
    {
        std::vector<std::string> out;
        for (const ErrorRecord &e : errors)
            if (e.code == kNotAvailable && !e.args.empty())
                out.push_back(e.args[0]);
        return out;
    }
};

struct Parser : ParseEnv {
    using ParseEnv::ParseEnv;

    Parsed run(const std::string &utf8text)
    {
        ParseOutcome o = parseText(utf8text);
        EXPECT_EQ(o.unwound, 0u) << utf8text;
        Parsed p;
        p.rc = o.rc;
        p.flags = o.flags;
        p.errors = std::move(o.errors);
        return p;
    }
};

std::string dump(const Parsed &p)
{
    std::ostringstream os;
    os << "rc=" << p.rc << " flags=0x" << std::hex << p.flags << std::dec << "\n";
    for (const ErrorRecord &e : p.errors) {
        os << std::hex << "0x" << e.code << std::dec << ":";
        for (const std::string &a : e.args)
            os << " [" << a << "]";
        os << " {" << e.text << "}";
        os << "\n";
    }
    return os.str();
}

std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a);
}

// ---- the automaton ------------------------------------------------------------

TEST(ParserTables, AutomatonHasTheGrammarsSize)
{
    EXPECT_EQ(ZQ_NTOKENS, 184);
    // The generator counts its own start symbol among the nonterminals.
    EXPECT_EQ(ZQ_NNONTERMINALS, 340 + 1);
    // Rule 0 is the generator's start rule; the grammar's are 1 to 702.
    EXPECT_EQ(ZQ_NRULES, 702 + 1);
    // 1044 states: the generator accepts on entering the state after the
    // end of input, so the never-entered final state of a two-shift accept
    // is not made.
    EXPECT_EQ(ZQ_NSTATES, 1044);
    EXPECT_EQ(ZQ_MAXCODE, 420);
    EXPECT_EQ(T->translate[258], 3);   // IDENT
    EXPECT_EQ(T->translate[419], 164); // T_RC
    EXPECT_EQ(T->translate['='], 165);
    EXPECT_EQ(T->translate['.'], 183);
    EXPECT_STREQ(zq_symbolName(0), "$");
    EXPECT_STREQ(zq_symbolName(2), "$undefined.");
    EXPECT_STREQ(zq_symbolName(T->r1[2]), "program");
    EXPECT_EQ(T->r2[96 + 1], 0);        // drop_options: empty
    EXPECT_EQ(T->r2[102 + 1], 1);       // package_options: sc
}

// Six states shift the error token: the starts of the table-, drop- and
// package-option lists, the value after "=", the inside of a parenthesised
// option and the global option value after "/".
TEST(ParserTables, SixStatesShiftTheErrorToken)
{
    int n = 0;
    for (int32_t s = 0; s < ZQ_NSTATES; s++) {
        int32_t base = T->pact[s];
        if (base == ZQ_PACT_NINF)
            continue;
        int32_t i = base + 1;
        if (i >= 0 && i <= ZQ_LAST && T->check[i] == 1 && T->table[i] > 0)
            n++;
    }
    EXPECT_EQ(n, 6);
}

TEST(ParserTables, OnlyTheDanglingElseConflicts)
{
    std::ifstream in(std::string(YALD_BINARY_DIR) + "/vexa/generated/frontend/zq_gram.output");
    ASSERT_TRUE(in) << "the generator's report";
    std::string line, state;
    std::vector<std::string> conflicts;
    std::string conflictState;
    while (std::getline(in, line)) {
        if (line.find("conflicts:") != std::string::npos)
            conflicts.push_back(line);
        if (line.rfind("State ", 0) == 0)
            state = line;
        if (line.find("[reduce using rule") != std::string::npos)
            conflictState += state + "|" + trimmed(line) + "\n";
    }
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_NE(conflicts[0].find("1 shift/reduce"), std::string::npos) << conflicts[0];
    // The shift wins: ELSE belongs to the nearest IF.
    EXPECT_NE(conflictState.find("T_ELSE    [reduce using rule 454 (iftail)]"), std::string::npos)
        << conflictState;
    EXPECT_EQ(std::count(conflictState.begin(), conflictState.end(), '\n'), 1);
}

// ---- syntax errors -----------------------------------------------------------------

struct SyntaxCase {
    const char *text;
    int rc;
    std::vector<uint64_t> codes;
    const char *found;     // found text of the first report
    const char *expected;  // expected text of the first report
};

const char *const kBody = " method run(); x = 1; end; enddata;";

// The text parses with the status, the syntax codes and the first report's
// found and (when given) expected texts of the case.
void checkSyntaxCase(const SyntaxCase &k)
{
    Parser ps;
    Parsed p = ps.run(k.text);
    EXPECT_EQ(p.rc, k.rc) << k.text << "\n" << dump(p);
    EXPECT_TRUE(p.flags & VEXAC_SYNERR) << k.text;
    EXPECT_EQ(p.syntaxCodes(), k.codes) << k.text << "\n" << dump(p);
    auto syn = p.syntax();
    ASSERT_FALSE(syn.empty()) << k.text;
    ASSERT_EQ(syn[0].args.size(), 2u) << k.text;
    EXPECT_EQ(syn[0].args[0], k.found) << k.text;
    if (k.expected) {
        EXPECT_EQ(syn[0].args[1], k.expected) << k.text;
    }
}

TEST(SyntaxErrors, ReportedByCodeWithTheExpectedSymbols)
{
    const SyntaxCase cases[] = {
        // An empty text: every source needs a program header.
        {"", 1, {0x817ff32d, 0x817ff32b}, "the end of the source text", " DATA TABLE"},
        {"\n\n\n", 1, {0x817ff32d, 0x817ff32b}, "the end of the source text", " DATA TABLE"},
        {"x", 1, {0x817ff32d, 0x817ff32c}, "a name", " DATA TABLE"},
        // Expressions expected: only the group codes.
        {"data _null_; method run(); x = 1 +; end; enddata;", 1, {0x817ff32d, 0x817ff32c}, "';'",
         " a name a constant an expression"},
        // Only the terminator after a whole data program's end.
        {"data _null_; method run(); end; enddata; data _null_;", 1, {0x817ff32e, 0x817ff32c},
         "DATA", " the end of the source text"},
        // One item: a single text.
        {"data _null_; method run(); x = 1 2; end; enddata;", 1, {0x817ff32e, 0x817ff32c},
         "a constant", " ';'"},
        // A malformed name adds its own report.
        // (Default reductions close the method and the program before a
        // token that cannot begin a statement is found to be wrong.)
        {"data _null_; method run(); caf\xc3\xa9 = 1; end; enddata;", 1,
         {0x817ff32e, 0x817ff32c, 0x817ff329}, "a malformed name", " the end of the source text"},
        // A keyword no rule uses.
        {"data _null_; method run(); update; end; enddata;", 1, {0x817ff32e, 0x817ff32c},
         "UPDATE", " the end of the source text"},
    };
    for (const SyntaxCase &k : cases)
        checkSyntaxCase(k);
}

TEST(SyntaxErrors, AConstantWhereOnlyConstantsFitIsNamedByItsKind)
{
    // THREADS= takes an integer: another constant is named by its kind on
    // both sides (the group's one text read "found a constant where this
    // was expected: a constant").
    const char *const head = "thread t / ; method run(); end; endthread; data _null_; dcl thread t w; "
                             "method run(); set from w threads=";
    const struct {
        const char *value;
        const char *found;
    } values[] = {{"2.5", "a number"}, {"1e3", "a number"}, {"2.5n", "a number"}, {"'two'", "a string"}};
    for (const auto &v : values) {
        const std::string text = std::string(head) + v.value + "; end; enddata;";
        checkSyntaxCase({text.c_str(), 1, {0x817ff32e, 0x817ff32c}, v.found, " an integer"});
    }
    // Where other symbols fit too, the groups stay.
    checkSyntaxCase({"data _null_; method run(); x = 1 2; end; enddata;", 1, {0x817ff32e, 0x817ff32c},
                     "a constant", " ';'"});
}

TEST(SyntaxErrors, AnOperatorIsNeverAName)
{
    // The comparison symbols share their tokens with the word operators,
    // which may name things; the symbols never do.  The parse reads on
    // (status 0) and the compile stops on the syntax error.
    const SyntaxCase cases[] = {
        {"data _null_; method run(); x = >=; end; enddata;", 0, {0x817ff32e, 0x817ff32c}, "'>='", " a name"},
        {"data _null_; method run(); x = <=; end; enddata;", 0, {0x817ff32e, 0x817ff32c}, "'<='", " a name"},
        {"data _null_; retain ~=; method run(); end; enddata;", 0, {0x817ff32e, 0x817ff32c}, "'~='", " a name"},
        {"data _null_; dcl double ^=; method run(); end; enddata;", 0, {0x817ff32e, 0x817ff32c}, "'^='",
         " a name"},
        {"data _null_; method a(double >=); end; method run(); end; enddata;", 0, {0x817ff32e, 0x817ff32c},
         "'>='", " a name"},
        {"data _null_; method run(); put <= =; end; enddata;", 0, {0x817ff32e, 0x817ff32c}, "'<='", " a name"},
    };
    for (const SyntaxCase &k : cases)
        checkSyntaxCase(k);
    // The word operators still name variables.
    Parser ps;
    Parsed p = ps.run("data _null_; dcl double ge ne; method run(); ge = 1; ne = ge >= 2; end; enddata;");
    EXPECT_FALSE(p.flags & VEXAC_SYNERR) << dump(p);
    EXPECT_TRUE(p.syntax().empty()) << dump(p);
}

int32_t symbolNamed(const char *name)
{
    for (int32_t i = 0; i < ZQ_NTOKENS; i++)
        if (std::strcmp(zq_symbolName(i), name) == 0)
            return i;
    return -1;
}

bool hasAction(int32_t state, int32_t sym)
{
    int32_t base = T->pact[state];
    int32_t i = base + sym;
    return base != ZQ_PACT_NINF && i >= 0 && i <= ZQ_LAST && T->check[i] == sym;
}

TEST(SyntaxErrors, MoreThanTenItemsEndWithDots)
{
    // The state after the ";" of a package-option list acts on twenty
    // tokens that can follow a program header; reported as an error there,
    // the list stops at ten items.
    int32_t state = -1;
    for (int32_t s = 0; s < ZQ_NSTATES && state < 0; s++)
        if (hasAction(s, 0) && hasAction(s, symbolNamed("T_ENDTHREAD")) &&
            hasAction(s, symbolNamed("T_METHOD")))
            state = s;
    ASSERT_GE(state, 0);
    Parser ps;
    ps.run("data;");
    ps.env.inst.clearErrors();
    ps.env.c->flags = 0;
    vexa_yyerror2(ps.env.c, T->pact[state], '+', symbolNamed("'+'"));
    auto errs = ps.env.inst.errors();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].code, 0x817ff32du);
    ASSERT_EQ(errs[0].args.size(), 2u);
    EXPECT_EQ(errs[0].args[0], "'+'");
    const std::string &exp = errs[0].args[1];
    EXPECT_EQ(exp.substr(exp.size() - 3), "...") << exp;
    EXPECT_EQ(exp.find(" the end of the source text DATA"), 0u) << exp;
    EXPECT_TRUE(ps.env.c->flags & VEXAC_SYNERR);

    // Silent inside an option list.
    ps.env.inst.clearErrors();
    ps.env.c->flags = VEXAC_NOSYNERR;
    vexa_yyerror2(ps.env.c, T->pact[state], '+', symbolNamed("'+'"));
    EXPECT_TRUE(ps.env.inst.errors().empty());
    EXPECT_FALSE(ps.env.c->flags & VEXAC_SYNERR);
}

TEST(SyntaxErrors, LocationShowsContextTokenAndRest)
{
    Parser ps;
    Parsed p = ps.run("data _null_; method run(); x = 1 +; end; enddata;");
    auto syn = p.syntax();
    ASSERT_EQ(syn.size(), 2u) << dump(p);
    EXPECT_EQ(syn[1].text,
              "The syntax error is on line 1: data _null_; method run(); x = 1 +>>;<< end; enddata;");

    // A long line: 31 to 40 characters before the token, cut at a blank.
    Parser ps2;
    Parsed p2 = ps2.run("data _null_; method run(); aaaa = bbbb + cccc + dddd + eeee + ; end;");
    auto syn2 = p2.syntax();
    ASSERT_EQ(syn2.size(), 2u) << dump(p2);
    ASSERT_GE(syn2[1].args.size(), 3u);
    const std::string &context = syn2[1].args[1];
    EXPECT_GE(context.size(), 31u) << context;
    EXPECT_LE(context.size(), 40u) << context;
    EXPECT_EQ(context[0], ' ') << context;
    EXPECT_EQ(syn2[1].args[2], ";");
}

TEST(SyntaxErrors, AfterASemanticErrorStillReported)
{
    // A reserved name prefix is a semantic error; the syntax error later in
    // the text is still reported, and no action runs after the first error.
    Parser ps;
    Parsed p = ps.run("data __lib.t; method run(); x = ; end; enddata;");
    EXPECT_TRUE(p.flags & VEXAC_SEMERR) << dump(p);
    EXPECT_TRUE(p.flags & VEXAC_SYNERR) << dump(p);
    ASSERT_FALSE(p.errors.empty());
    EXPECT_EQ(p.errors[0].code, 0x817ff2a6u);
    EXPECT_EQ(p.syntaxCodes(), (std::vector<uint64_t>{0x817ff32d, 0x817ff32c})) << dump(p);
    EXPECT_EQ(p.rc, 1);
}

TEST(SyntaxErrors, EngineTextsGoToTheJournal)
{
    Parser ps;
    ps.run("data;");
    ps.env.c->flags = 0;
    yyerror(ps.env.c, "parse error");
    EXPECT_TRUE(ps.env.c->flags & VEXAC_SYNERR);
}

// ---- option lists ---------------------------------------------------------------

std::string rowsetOptions(Parser &ps)
{
    Sym *t = qved_predefinedTable(ps.env.c, VEXA_ROWSET_TABLE);
    VexaTableOptions *o = qved_tableOptions(t);
    return o && o->dsOptions ? u8(o->dsOptions->text, o->dsOptions->length) : "(none)";
}

TEST(OptionLists, UnknownTokensBecomeOptionTextSilently)
{
    struct Case {
        const char *options;
        const char *text; // the table's data-source options
    };
    const Case cases[] = {
        {"(+ 1 x=(2 *) y)", "+ 1 x='( 2 * )' y"},
        {"(1)", "1"},
        {"(x = +)", "x='+'"},
        {"((+))", "( + )"},
        {"(a b=c)", "a b=c"},
    };
    for (const Case &k : cases) {
        std::string t = std::string("data _rowset_") + k.options + "; method run(); end; enddata;";
        Parser ps;
        Parsed p = ps.run(t);
        EXPECT_EQ(p.rc, 0) << t << "\n" << dump(p);
        EXPECT_EQ(p.flags, 0u) << t << "\n" << dump(p);
        EXPECT_TRUE(p.errors.empty()) << t << "\n" << dump(p);
        EXPECT_EQ(rowsetOptions(ps), k.text) << t;
    }
}

TEST(OptionLists, ErrorsAfterTheListAreReportedAfterASemanticError)
{
    // The option builder refuses a value inside the list; the list still
    // ends the quiet part, so the error in the body is reported.
    Parser ps;
    Parsed p = ps.run("data _rowset_(overwrite=maybe); method run(); x = ; end; enddata;");
    EXPECT_TRUE(p.flags & VEXAC_SEMERR) << dump(p);
    ASSERT_FALSE(p.errors.empty());
    EXPECT_EQ(p.errors[0].code, 0x817ff319u);
    EXPECT_EQ(p.syntaxCodes(), (std::vector<uint64_t>{0x817ff32d, 0x817ff32c})) << dump(p);
}

// After a semantic error the actions that steer the parse still run: a
// later option list stays quiet, a ";" in it and a method without its END
// are reported, and only real syntax errors are.
TEST(OptionLists, ParseSteeringOutlivesASemanticError)
{
    struct Case {
        const char *text;
        std::vector<uint64_t> codes;
    };
    constexpr uint64_t kReservedPrefix = 0x817ff2a6;
    const Case cases[] = {
        {"data __lib.t _rowset_(+ 1 x=(2 *) y); method run(); end; enddata;", {kReservedPrefix}},
        {"data __lib.t _rowset_(+ 1 2 3) ; method run(); x = ; end; enddata;",
         {kReservedPrefix, 0x817ff32d, 0x817ff32c}},
        {"data __lib.t _rowset_(a; b); method run(); end; enddata;", {kReservedPrefix, 0x817ff331}},
        {"data __lib.t; method run(); x = 1; enddata;", {kReservedPrefix, 0x817ff300}},
        {"data __lib.t; method run(); x = 1; end; enddata;", {kReservedPrefix}},
    };
    for (const Case &k : cases) {
        Parser ps;
        Parsed p = ps.run(k.text);
        std::vector<uint64_t> got;
        for (const ErrorRecord &e : p.errors)
            got.push_back(e.code);
        EXPECT_EQ(got, k.codes) << k.text << "\n" << dump(p);
    }
}

TEST(OptionLists, SemicolonInsideIsReported)
{
    for (const char *t : {"data _rowset_(;); method run(); end; enddata;",
                          "data _rowset_(x=;); method run(); end; enddata;"}) {
        Parser ps;
        Parsed p = ps.run(t);
        EXPECT_EQ(p.syntaxCodes(), std::vector<uint64_t>{0x817ff331}) << t << "\n" << dump(p);
        EXPECT_TRUE(p.flags & VEXAC_SEMERR) << t;
        EXPECT_FALSE(p.flags & VEXAC_SYNERR) << t;
        EXPECT_EQ(p.rc, 0) << t;
    }
}

TEST(OptionLists, ErrorsAfterADropListAreReported)
{
    Parser ps;
    Parsed p = ps.run("data _rowset_(drop=(a b) 1 2); method run(); end; enddata;");
    EXPECT_EQ(p.syntaxCodes(), (std::vector<uint64_t>{0x817ff32d, 0x817ff32c})) << dump(p);
    EXPECT_TRUE(p.flags & VEXAC_SYNERR);
    // Recovery through the error token reaches the end of the text.
    EXPECT_EQ(p.rc, 0) << dump(p);
}

TEST(OptionLists, GlobalOptionValueIsNotOptionText)
{
    Parser ps;
    Parsed p = ps.run("data _null_ / opt = 1; method run(); end; enddata;");
    EXPECT_TRUE(p.flags & VEXAC_SYNERR);
    auto syn = p.syntax();
    ASSERT_EQ(syn.size(), 2u) << dump(p);
    EXPECT_EQ(syn[0].args[0], "a constant");
}

// The end of the text inside an option list ends the parse with a
// reported syntax error.
TEST(OptionLists, EndOfTextInsideEndsTheParse)
{
    for (const char *t : {"data t(x", "data _rowset_(x", "data _rowset_(x=", "data _rowset_(+",
                          "data _rowset_((", "data _null_ / x=", "drop package p(x"}) {
        Parser ps;
        Parsed p = ps.run(t);
        EXPECT_EQ(p.rc, 1) << t << "\n" << dump(p);
        EXPECT_TRUE(p.flags & VEXAC_SYNERR) << t;
        auto codes = p.syntaxCodes();
        ASSERT_EQ(codes.size(), 2u) << t << "\n" << dump(p);
        EXPECT_EQ(codes[1], 0x817ff32bu) << t;
    }
}

// ---- yald_options settings ------------------------------------------------------------

TEST(YaldOptions, SettingsByTable)
{
    struct Case {
        const char *text;
        uint32_t mode;
        bool dbz;
        bool refused;
    };
    const Case cases[] = {
        {"yald_options strict=WARNING; data;", 3, false, false},
        {"yald_options scond = none; data;", 1, false, false},
        {"yald_options scond=Err, strict=note; data;", 2, false, false},
        {"yald_options divbyzero=ignore; data;", 0, true, false},
        {"yald_options strict=loud; data;", 0, false, true},
        {"yald_options colour=red; data;", 0, false, true},
    };
    for (const Case &k : cases) {
        Parser ps;
        Parsed p = ps.run(k.text);
        VEXA_INT *v = ps.env.vexa();
        EXPECT_EQ(v->errorMode, k.mode) << k.text;
        EXPECT_EQ(qved_pfTest(v, VEXA_PF_DBZ_IGNORE) != 0, k.dbz) << k.text;
        bool refused = false;
        for (const ErrorRecord &e : p.errors)
            refused |= e.code == VEXA_MSG_OPTION_SETTING;
        EXPECT_EQ(refused, k.refused) << k.text;
        EXPECT_EQ(p.flags, 0u) << k.text << dump(p);
    }
}

// ---- program boundaries ----------------------------------------------------------------

TEST(Programs, DataProgramGetsItsProgramRepository)
{
    LoadedExtension eaa{QVEAA_EXT_NAME};
    Parser ps(true);
    ps.env.vexa()->qveaa = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
    Parsed p = ps.run("data _null_; method run(); end; enddata;");
    EXPECT_EQ(p.flags, 0u) << dump(p);
    VEXA_INT *v = ps.env.vexa();
    EXPECT_NE(v->programRepo, nullptr);
    EXPECT_NE(v->programHash, nullptr);
    qvedDestroyProgramRepo(v->programRepo);
    static_cast<QVEAA *>(v->programHash)->ops->Destroy(static_cast<QVEAA *>(v->programHash));
}

// A package knows its own constructor whatever the levels of its name.
TEST(Programs, PackageConstructorUnderAnyNameLevel)
{
    for (const char *name : {"counter", "work.counter", "lib.work.counter"}) {
        std::string t = std::string("package ") + name +
                        "; dcl double n; method counter(); n = 0; end; method up(); n = n + 1; end; "
                        "endpackage;";
        Parser ps;
        Parsed p = ps.run(t);
        EXPECT_EQ(p.rc, 0) << t << "\n" << dump(p);
        EXPECT_TRUE(p.errors.empty()) << t << "\n" << dump(p);
        int ctors = 0;
        for (const MethodRec *m = ps.env.c->methods; m; m = m->nextMethod)
            if (m->kindFlags & VEXAC_MKIND_CTOR)
                ctors++;
        EXPECT_EQ(ctors, 1) << t;
    }
}

TEST(Programs, WithoutTablesADataProgramReportsMemory)
{
    Parser ps(true);
    Parsed p = ps.run("data _null_; method run(); end; enddata;");
    EXPECT_EQ(ps.env.vexa()->programRepo, nullptr);
    bool nomem = false;
    for (const ErrorRecord &e : p.errors)
        nomem |= e.code == 0x817ff30au;
    EXPECT_TRUE(nomem) << dump(p);
}

// A SET on an instance without the reader library cannot be compiled: the
// statement says so and the program fails.
TEST(Programs, ASetWithoutTheReaderLibrarySaysSo)
{
    Parser ps;
    ps.attachConnection();
    Parsed p = ps.run("data _null_; method run(); set t; end; enddata;");
    EXPECT_TRUE(p.pending().empty()) << dump(p);
    bool said = false;
    for (const ErrorRecord &e : p.errors)
        said |= e.code == 0x817ff360u;
    EXPECT_TRUE(said) << dump(p);
}

TEST(Programs, DefaultOutputTableIsTheRowset)
{
    Parser ps;
    Parsed p = ps.run("data; method run(); end;");
    EXPECT_EQ(p.flags, 0u) << dump(p);
    EXPECT_EQ(ps.env.c->outputTable, qved_predefinedTable(ps.env.c, VEXA_ROWSET_TABLE));
    EXPECT_TRUE(ps.env.vexa()->stateWord & VEXA_STATE_NO_END);
}

TEST(Programs, MissingEndStatementsAreAccepted)
{
    for (const char *t : {"data _null_; method run(); end;", "package p;", "thread t;"}) {
        Parser ps;
        Parsed p = ps.run(t);
        EXPECT_EQ(p.rc, 0) << t << "\n" << dump(p);
        EXPECT_FALSE(p.flags & VEXAC_SYNERR) << t;
    }
}

// ---- the engine --------------------------------------------------------------------------

std::string nested(int depth)
{
    std::string t = "data _null_; method run(); x = ";
    t.append((size_t)depth, '(');
    t += "1";
    t.append((size_t)depth, ')');
    t += "; end; enddata;";
    return t;
}

TEST(ParserEngine, DeepNestingGrowsTheStacks)
{
    setLogLevels("App.Nubrel.vexa.parse.bison=2");
    LogCapture capture;
    Parser ps;
    Parsed p = ps.run(nested(300));
    std::vector<std::string> lines = capture.takeTexts();
    setLogLevels("App.Nubrel.vexa.parse.bison=0");
    EXPECT_EQ(p.rc, 0) << dump(p);
    EXPECT_FALSE(p.flags & VEXAC_SYNERR);
    bool started = false, grown = false;
    for (const std::string &l : lines) {
        started |= l == "Starting parse";
        grown |= l.find("Stack size increased to 400") != std::string::npos;
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(grown);
}

// With its trace off the parser takes chains of unit rules at once; the
// reports of syntax errors, recovery in option lists included, and the
// flags are those of the traced parse that takes every step.
TEST(ParserEngine, TraceChangesNoReport)
{
    const char *texts[] = {
        "data _null_; method run(); x = 1 +; end; enddata;",
        "data __lib.t; method run(); x = ; end; enddata;",
        "data _rowset_(overwrite=maybe); method run(); x = (a + ; end; enddata;",
        "data _rowset_(drop=(a b) 1 2); method run(); y = -(b * ) c; end; enddata;",
        "data _null_; method run(); if x then ; else do; z = ; end; end; enddata;",
    };
    for (const char *t : texts) {
        Parser quiet;
        std::string untraced = dump(quiet.run(t));
        setLogLevels("App.Nubrel.vexa.parse.bison=2");
        LogCapture capture;
        Parser traced;
        std::string withTrace = dump(traced.run(t));
        bool lines = !capture.take().empty();
        setLogLevels("App.Nubrel.vexa.parse.bison=0");
        EXPECT_TRUE(lines) << t;
        EXPECT_EQ(untraced, withTrace) << t;
    }
}

TEST(ParserEngine, SourceListingCountsBlankLines)
{
    setLogLevels("App.Nubrel.YALD.Config.Source=3");
    LogCapture capture;
    Parser ps;
    Parsed p = ps.run("\ndata;\n\n\nmethod run();\nend;\n");
    std::vector<std::string> lines = capture.takeTexts();
    setLogLevels("App.Nubrel.YALD.Config.Source=0");
    EXPECT_EQ(p.rc, 0) << dump(p);
    std::vector<std::string> listed;
    for (const std::string &l : lines)
        if (l == "parse begins" || l.find("| ") != std::string::npos)
            listed.push_back(l);
    EXPECT_EQ(listed, (std::vector<std::string>{"parse begins", "     2| data;",
                                                 "     5| method run();", "     6| end;"}));
}

TEST(ParserEngine, StackOverflowBeyondTheLargestSize)
{
    Parser ps;
    // Each open parenthesis holds one stack entry.
    Parsed p = ps.run(nested(500100));
    EXPECT_EQ(p.rc, 1);
    EXPECT_TRUE(p.flags & VEXAC_SYNERR);
}

TEST(ParserEngine, ActionsRunOnlyWithoutErrorFlags)
{
    Parser ps;
    ps.env.c->flags = VEXAC_DATAERR;
    Parsed p = ps.run("yald_options strict=warning; data _null_; method run(); end; enddata;");
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(ps.env.vexa()->errorMode, 0u);
    EXPECT_TRUE(p.pending().empty());
    EXPECT_EQ(yyparseContinue(ps.env.c), 0);
    ps.env.c->flags = 0;
    EXPECT_EQ(yyparseContinue(ps.env.c), 1);
}

TEST(ListNodes, MergeListsAppendsAtTheEnd)
{
    struct N {
        N *next;
        int v;
    };
    N a{nullptr, 1}, b{nullptr, 2}, c{nullptr, 3};
    a.next = &b;
    EXPECT_EQ(mergeLists(nullptr, &c), &c);
    EXPECT_EQ(mergeLists(&a, nullptr), &a);
    EXPECT_EQ(mergeLists(&a, &c), &a);
    EXPECT_EQ(b.next, &c);
}

// A list growing one option at a time appends at the tail it keeps, never
// walking the list again: the given tail is where the new part goes.
TEST(ListNodes, AppendToListGrowsAtTheKeptTail)
{
    struct N {
        N *next;
        int v;
    };
    N a{nullptr, 1}, b{nullptr, 2}, c{nullptr, 3}, d{nullptr, 4}, e{nullptr, 5};
    void *tail = nullptr;
    void *list = appendToList(nullptr, &tail, &a);
    EXPECT_EQ(list, &a);
    EXPECT_EQ(tail, &a);
    b.next = &c;
    EXPECT_EQ(appendToList(list, &tail, &b), &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(tail, &c);
    EXPECT_EQ(appendToList(list, &tail, nullptr), &a);
    EXPECT_EQ(tail, &c);
    // The kept tail is used as it is.
    tail = &b;
    c.next = nullptr;
    EXPECT_EQ(appendToList(list, &tail, &d), &a);
    EXPECT_EQ(b.next, &d);
    EXPECT_EQ(tail, &d);
    // Without a known tail the list is walked once.
    tail = nullptr;
    EXPECT_EQ(appendToList(list, &tail, &e), &a);
    EXPECT_EQ(d.next, &e);
    EXPECT_EQ(tail, &e);
}

// Tokens absorbed into one option list by the thousand parse into one list.
TEST(OptionLists, ManyAbsorbedTokensMakeOneList)
{
    std::string t = "data _rowset_(a";
    for (int i = 0; i < 4000; i++)
        t += " b=c";
    t += "); method run(); end; enddata;";
    Parser ps;
    Parsed p = ps.run(t);
    EXPECT_EQ(p.rc, 0) << dump(p);
    EXPECT_TRUE(p.errors.empty()) << dump(p);
    std::string opts = rowsetOptions(ps);
    EXPECT_EQ(opts.size(), 1 + 4000 * 4u) << opts.substr(0, 80);
}

} // namespace

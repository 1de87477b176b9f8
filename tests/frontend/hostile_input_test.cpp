// Texts that once crashed, hung or exhausted memory in the front end (found
// by fuzzing the parser): each is parsed whole over an SQLite connection and
// must end with the reports named here, or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_env.h"

namespace {

using namespace yaldtest;

constexpr uint64_t kLexAtToken = 0x817ff330;
constexpr uint64_t kArrayAgain = 0x817ff338;
constexpr uint64_t kOutputTwice = 0x817ff303;
constexpr uint64_t kConsTooLong = 0x817ff3d1;
constexpr uint64_t kBoundRange = 0x817ff3d3;
constexpr uint64_t kTooManyElements = 0x817ff3d6;
constexpr uint64_t kArrayRejected = 0x817ff242;
constexpr uint64_t kEndLabel = 0x817ff257;
constexpr uint64_t kSyntaxFound = 0x817ff32e;
constexpr uint64_t kSyntaxAt = 0x817ff32c;

std::string dump(const ParseOutcome &o)
{
    std::string out = "rc=" + std::to_string(o.rc) + " unwound=" + std::to_string(o.unwound) + "\n";
    for (const ErrorRecord &e : o.errors)
        out += std::to_string(e.code) + ": " + e.text.substr(0, 160) + "\n";
    return out;
}

std::vector<uint64_t> codes(const ParseOutcome &o)
{
    std::vector<uint64_t> out;
    for (const ErrorRecord &e : o.errors)
        out.push_back(e.code);
    return out;
}

ParseOutcome parseWithConnection(const std::string &text)
{
    ParseEnv ps;
    ps.attachConnection();
    return ps.parseText(text);
}

struct Case {
    const char *what;
    std::string text;
    std::vector<uint64_t> codes;
};

TEST(HostileInput, EndsWithItsReports)
{
    const std::string p257(257, 'p'), w257(257, 'w');
    std::string manyLabels;
    for (int i = 0; i < 100000; i++)
        manyLabels += "l" + std::to_string(i) + ": ";
    const Case cases[] = {
        // A comparison operator where a name may stand is a syntax error.
        {"operator as a value", "data; method run(); x = >=; end; enddata;", {kSyntaxFound, kSyntaxAt}},
        {"operator as a parameter", "package o; method a(double >=); end; endpackage;",
         {kSyntaxFound, kSyntaxAt}},
        {"operator as a retained name", "data; retain ~=; method run(); end; enddata;",
         {kSyntaxFound, kSyntaxAt}},
        // A second VARARRAY of a name keeps the first one's array record.
        {"vararray twice",
         "data; vararray char(8) codes[3]; vararray char codes[3]; method run(); end; enddata;",
         {kArrayAgain}},
        // A table listed twice is not linked into a cycle.
        {"output table twice", "data a a / x=y; enddata;", {kOutputTwice}},
        {"output table twice, apart", "data a b a / x=y; method run(); end; enddata;", {kOutputTwice}},
        // Long prefixes are reported as long names, whatever part they are.
        {"long prefix in a value", "data; method run(); x = " + p257 + ".y; end; enddata;", {kLexAtToken}},
        {"long prefix assigned", "data; method run(); " + p257 + ".a = 1; end; enddata;", {kLexAtToken}},
        {"long table prefix", "data " + w257 + ".t; method run(); end; enddata;", {kLexAtToken}},
        {"long quoted table prefix", "data \"" + w257 + "\".t; method run(); end; enddata;", {kLexAtToken}},
        // A repeat count expands only as far as it can fill, or to a limit.
        {"retain repeat", "data; retain a (1000000000*1); method run(); end; enddata;", {}},
        {"in-list repeat", "data; method run(); if x in (1000000000*1) then y=1; end; enddata;",
         {kConsTooLong}},
        // An array bound past 32 bits is reported, not wrapped round.
        {"huge vararray bound", "data; vararray char(8) codes[99999999999999]; method run(); end; enddata;",
         {kBoundRange}},
        {"huge low bound", "data; dcl double a[-99999999999:2]; method run(); end; enddata;", {kBoundRange}},
        // An element count past 32 bits, and one of more named elements
        // than the limit, are reported.
        {"element count past 32 bits", "data; dcl double a[100000, 100000]; method run(); end; enddata;",
         {kTooManyElements, kArrayRejected}},
        {"too many named elements", "data; vararray char(8) codes[999999999]; method run(); end; enddata;",
         {kTooManyElements, kArrayRejected}},
        // A label written twice before a block is on its chain once.
        {"label twice", "data; method run(); a: b: a: do; end c; end; enddata;", {kEndLabel}},
        {"label twice, matched", "data; method run(); a: b: a: do; end b; end; enddata;", {}},
        // A statement ends its labels' chain: a label may stand before a
        // later block again, and that block's END names it.
        {"label again after a statement", "data; method run(); a: b: x = 1; b: do; end b; end; enddata;", {}},
        {"label again after a statement, unmatched", "data; method run(); a: b: x = 1; b: do; end a; end; enddata;",
         {kEndLabel}},
        // Every one of many labels before one block is on its chain once.
        {"many labels before a block", "data; method run(); " + manyLabels + "do; end l0; end; enddata;", {}},
        {"nested array repeat",
         "data; dcl double arr[3]; method run(); arr := (1000*(1000*(1000*1))); end; enddata;",
         {kConsTooLong}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ParseOutcome o = parseWithConnection(k.text);
        EXPECT_EQ(o.unwound, 0u) << dump(o);
        EXPECT_EQ(o.rc, 0) << dump(o);
        EXPECT_EQ(codes(o), k.codes) << dump(o);
    }
}

TEST(HostileInput, LongNamePartsAreReportedAsLongNames)
{
    const std::string p257(257, 'p');
    ParseOutcome o = parseWithConnection("data; method run(); x = " + p257 + ".y; end; enddata;");
    ASSERT_EQ(codes(o), std::vector<uint64_t>{kLexAtToken}) << dump(o);
    ASSERT_GE(o.errors[0].args.size(), 2u);
    EXPECT_EQ(o.errors[0].args[1].rfind("An identifier is 256 characters or longer", 0), 0u)
        << o.errors[0].args[1];
}

} // namespace

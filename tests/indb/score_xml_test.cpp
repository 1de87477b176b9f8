// The score XML reader over small documents of each format.
#include <gtest/gtest.h>

#include "score_env.h"

using namespace scoretest;

namespace {

using ScoreXml = ScoreEnv;

// Name comes before Version on purpose: once the version has been read, a producer name is no
// longer recognised, and the producer checks would see 0.
std::string v6(const std::string &version, const std::string &body, const std::string &producer = "ORV Delvix")
{
    return "<Score><Producer><Name>" + producer + "</Name><Version>" + version + "</Version></Producer>" + body +
           "</Score>";
}

const std::string kVars61 = "<Input count=\"2\">"
                            "<Variable index=\"0\"><Name>age</Name><Type length=\"8\">double</Type></Variable>"
                            "<Variable keep=\"false\" index=\"1\"><Name>region</Name><Type length=\"12\">char</Type></Variable>"
                            "</Input><Output count=\"1\">"
                            "<Variable index=\"0\" keep=\"FALSE\"><Name> p_bad </Name><Type>double</Type></Variable>"
                            "</Output>";

} // namespace

TEST_F(ScoreXml, Format61WithBlanksAroundTheVersion)
{
    xml(v6(" 6.1 ", kVars61));
    ASSERT_EQ(parse(), 0u);
    // The mask takes all three format bits, so the comparison also fails if a second format were
    // set beside 6.1.
    EXPECT_EQ(ctx.state & (SX_V10 | SX_V61 | SX_V62), uint32_t(SX_V61));
    EXPECT_EQ(ctx.producer, uint32_t(SX_DELVIX));
    // The counts are asserted, not just expected, because the lines below index the arrays and
    // must not run past them.
    ASSERT_EQ(ctx.inIndex, 2);
    ASSERT_EQ(ctx.outIndex, 1);
    EXPECT_EQ(text(ctx.inVars[0].name), "age");
    EXPECT_EQ(ctx.inVars[0].type, 1u);
    EXPECT_EQ(ctx.inVars[0].keep, 1u);
    EXPECT_EQ(text(ctx.inVars[1].name), "region");
    EXPECT_EQ(ctx.inVars[1].type, 2u);
    EXPECT_EQ(ctx.inVars[1].length, 12);
    EXPECT_EQ(ctx.inVars[1].index, 1);
    EXPECT_EQ(ctx.inVars[1].keep, 0u) << "keep=\"false\" in any position";
    EXPECT_EQ(text(ctx.outVars[0].name), "p_bad") << "trimmed";
    EXPECT_EQ(ctx.outVars[0].keep, 1u) << "FALSE in capitals keeps";
    EXPECT_EQ(ctx.outVars[0].length, 8) << "Type without a length";
    EXPECT_EQ(ctx.state & (SX_INPUT | SX_OUTPUT | SX_VARIABLE | SX_TYPE), 0u) << "ends clear their bits";
}

TEST_F(ScoreXml, VersionTextsAndProducers)
{
    // The version is compared as a whole text, not by its beginning: 6.10 is not 6.1 but falls
    // back to the 1.0 format with the unknown-version bit set. An unlisted producer gives 0 and is
    // no error. The blank after ORV Delvix is trimmed before the comparison.
    struct Case {
        const char *version, *producer;
        uint32_t format, word;
    } cases[] = {
        {"6.10", "ORV Tabrix", SX_V10, SX_TABRIX | SX_UNKNOWN_VERSION},
        {"1.0", "ORV Tabrix", SX_V10, SX_TABRIX},
        {"6.2", "Someone", SX_V62, 0},
        {"6.1", "ORV Delvix ", SX_V61, SX_DELVIX},
    };
    for (const Case &c : cases) {
        xml(v6(c.version, ""));
        v->scorexml = str(v6(c.version, "", c.producer));
        ASSERT_EQ(parse(), 0u) << c.version;
        EXPECT_EQ(ctx.state & (SX_V10 | SX_V61 | SX_V62), c.format) << c.version;
        EXPECT_EQ(ctx.producer, c.word) << c.version;
    }
    // Once a version bit is set, Name inside Producer is not recognised.
    xml("<Score><Producer><Version>6.1</Version><Name>ORV Delvix</Name></Producer></Score>");
    ASSERT_EQ(parse(), 0u);
    EXPECT_EQ(ctx.producer, 0u);
}

// In format 1.0 the position decides the direction: the first Parameter holds the inputs, the
// second the outputs. An Array directly under Parameter announces the number of elements, while
// one inside an Element gives the text length plus one, so 9 is stored as 8. The index attribute
// is kept as written, so x1 sits in slot 0 with index 3.
TEST_F(ScoreXml, Format10ParameterListsAndArrayLengths)
{
    xml("<Score><Producer><Name>ORV Delvix</Name><Version>1.0</Version></Producer><ParameterList>"
        "<Parameter><Array length=\"2\">"
        "<Element index=\"3\"><Origin>x1</Origin><Type>double</Type></Element>"
        "<Element index=\"4\"><Origin>name</Origin><Type>string</Type><Array length=\"9\"/></Element>"
        "</Array></Parameter>"
        "<Parameter><Array length=\"1\"><Element index=\"0\"><Origin>score</Origin><Type>double</Type></Element>"
        "</Array></Parameter></ParameterList></Score>");
    ASSERT_EQ(parse(), 0u);
    EXPECT_TRUE(ctx.state & SX_V10);
    ASSERT_EQ(ctx.inIndex, 2);
    ASSERT_EQ(ctx.outIndex, 1);
    EXPECT_EQ(text(ctx.inVars[0].name), "x1");
    EXPECT_EQ(ctx.inVars[0].index, 3);
    EXPECT_EQ(ctx.inVars[0].type, 1u);
    EXPECT_EQ(ctx.inVars[0].length, 8);
    EXPECT_EQ(text(ctx.inVars[1].name), "name");
    EXPECT_EQ(ctx.inVars[1].type, 2u);
    EXPECT_EQ(ctx.inVars[1].length, 8) << "an Array of length 9 inside an Element";
    EXPECT_EQ(text(ctx.outVars[0].name), "score");
}

// Vname takes the place of Name and is stored ready for use as a quoted identifier, with its inner
// quotes doubled. The type words differ from 6.1: N gives type 1, and double, numeric there, gives
// type 2 here.
TEST_F(ScoreXml, Format62EncodingLocaleAndQuotedNames)
{
    xml("<Score><Producer><Name>ORV Delvix</Name><Version>6.2</Version><Encoding>utf-8</Encoding>"
        "<Locale>en_US</Locale></Producer><Input count=\"2\">"
        "<Variable index=\"0\"><Name>a</Name><Vname>my \"odd\" name</Vname><Type length=\"8\">N</Type></Variable>"
        "<Variable index=\"1\"><Name>b</Name><Type length=\"8\">double</Type></Variable></Input></Score>");
    ASSERT_EQ(parse(), 0u);
    EXPECT_TRUE(ctx.state & SX_V62);
    EXPECT_EQ(text(ctx.encoding), "utf-8");
    EXPECT_EQ(text(ctx.locale), "en_US");
    ASSERT_EQ(ctx.inIndex, 2);
    EXPECT_EQ(text(ctx.inVars[0].name), "\"my \"\"odd\"\" name\"");
    EXPECT_EQ(ctx.inVars[0].type, 1u);
    EXPECT_EQ(ctx.inVars[1].type, 2u) << "only N is numeric in 6.2";
}

// The announced count fixes the size of the array, so later entries have no slot. Their values
// must not land in the last one either: kept still has length 8 and type 1 after an extra entry
// with length 99 and type char. Two extra inputs give one report, not two.
TEST_F(ScoreXml, EntriesBeyondTheAnnouncedCountAreReportedAndIgnored)
{
    xml(v6("6.1", "<Input count=\"1\"><Variable index=\"0\"><Name>kept</Name><Type>double</Type></Variable>"
                  "<Variable index=\"1\"><Name>extra</Name><Type length=\"99\">char</Type></Variable>"
                  "<Variable index=\"2\"><Name>more</Name></Variable></Input>"
                  "<Output><Variable><Name>unannounced</Name></Variable></Output>"));
    ASSERT_EQ(parse(), 0u);
    ASSERT_EQ(ctx.inIndex, 1);
    EXPECT_EQ(text(ctx.inVars[0].name), "kept");
    EXPECT_EQ(ctx.inVars[0].length, 8);
    EXPECT_EQ(ctx.inVars[0].type, 1u);
    EXPECT_EQ(ctx.outIndex, 0) << "no count: no array, nothing recorded";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint64_t(VEXA_MSG_SCORE_EXTRA_VARS)), 1);
    // A count past what is read is refused before anything is made.
    codes.clear();
    // Such a count would mean a huge allocation for a single entry. It is reported, yet the parse
    // itself returns 0 with no inputs, so the status alone does not show it.
    xml(v6("6.1", "<Input count=\"2000000000\"><Variable><Name>a</Name></Variable></Input>"));
    ASSERT_EQ(parse(), 0u);
    EXPECT_EQ(ctx.inIndex, 0);
    EXPECT_TRUE(reported(VEXA_MSG_SCORE_COUNT_LARGE));
}

TEST_F(ScoreXml, DocumentTypesAndEntitiesAreRefused)
{
    // A document type is refused whether its entity is declared inside or it points to a file, so
    // neither is expanded or opened. An undeclared entity, an unclosed element and an empty
    // document give the same status 8.
    for (const char *doc : {"<!DOCTYPE Score [<!ENTITY e \"boom\">]><Score>&e;</Score>",
                            "<!DOCTYPE Score SYSTEM \"file:///etc/passwd\"><Score/>", "<Score>&undeclared;</Score>",
                            "<Score><Producer>", ""}) {
        xml(doc);
        EXPECT_EQ(parse(), 8u) << doc;
    }
    xml("<Score><Producer><Name>ORV &amp; Delvix</Name><Version>6.1</Version></Producer></Score>");
    EXPECT_EQ(parse(), 0u) << "the predefined entities are text";
    v->scorexml = nullptr;
    EXPECT_EQ(parse(), 8u);
}

// The lookup goes by the index attribute, not by the position: 7 finds b in the second slot. No
// entry has index 0, so the first one, a, comes back in its place. A caller therefore gets null
// just when there are no inputs, and cannot tell a match from the fallback.
TEST_F(ScoreXml, InputLookupByIndexFallsBackToTheFirst)
{
    xml(v6("6.1", "<Input count=\"2\"><Variable index=\"5\"><Name>a</Name></Variable>"
                  "<Variable index=\"7\"><Name>b</Name></Variable></Input>"));
    ASSERT_EQ(parse(), 0u);
    EXPECT_EQ(text(GetXMLInParm(&ctx, 7)->name), "b");
    EXPECT_EQ(text(GetXMLInParm(&ctx, 0)->name), "a");
    xml(v6("6.1", ""));
    ASSERT_EQ(parse(), 0u);
    EXPECT_EQ(GetXMLInParm(&ctx, 0), nullptr);
}

// Documents from outside that would give a length the language does not
// accept or a name no generated file can hold as it is: the reader reports
// its error and the parse fails (8), so no translation goes on from them.
TEST_F(ScoreXml, HostileLengthsAndNamesStopTheParse)
{
    const std::string v10 = "<Score><Producer><Name>ORV Delvix</Name><Version>1.0</Version></Producer><ParameterList>"
                            "<Parameter><Array length=\"1\">";
    const std::string v10End = "</Array></Parameter></ParameterList></Score>";
    auto element = [&](const std::string &inner) {
        return v10 + "<Element index=\"0\">" + inner + "</Element>" + v10End;
    };
    auto variable = [](const std::string &version, const std::string &inner) {
        return v6(version, "<Input count=\"1\"><Variable index=\"0\">" + inner + "</Variable></Input>");
    };
    // The stored length has to lie between 1 and 32767. Format 1.0 stores the given value less
    // one, so 1 would give 0 and 32769 would give 32768; for the least int the subtraction itself
    // would not fit. Formats 6.1 and 6.2 take the value as written. Names may hold no control
    // character and no Unicode line break: &#133; and &#8232; end a line for some readers just as
    // a line feed does.
    struct Case {
        const char *what;
        std::string doc;
        uint64_t code;
    } cases[] = {
        {"1.0 array length of the least int", element("<Origin>a</Origin><Array length=\"-2147483648\"/>"),
         VEXA_MSG_SCORE_LENGTH},
        {"1.0 array length 1 (a length of 0)", element("<Origin>a</Origin><Array length=\"1\"/>"), VEXA_MSG_SCORE_LENGTH},
        {"1.0 array length one past the longest", element("<Origin>a</Origin><Array length=\"32769\"/>"),
         VEXA_MSG_SCORE_LENGTH},
        {"6.1 negative type length", variable("6.1", "<Name>zip</Name><Type length=\"-5\">char</Type>"),
         VEXA_MSG_SCORE_LENGTH},
        {"6.1 type length of the largest int", variable("6.1", "<Name>big</Name><Type length=\"2147483647\">char</Type>"),
         VEXA_MSG_SCORE_LENGTH},
        {"6.2 type length 0", variable("6.2", "<Name>z</Name><Type length=\"0\">C</Type>"), VEXA_MSG_SCORE_LENGTH},
        {"6.1 name with a line feed", variable("6.1", "<Name>zip&#10;forged 2 8 I</Name>"), VEXA_MSG_SCORE_BAD_NAME},
        {"6.1 name with a carriage return", variable("6.1", "<Name>a&#13;b</Name>"), VEXA_MSG_SCORE_BAD_NAME},
        {"6.1 name with a tab", variable("6.1", "<Name>a&#9;b</Name>"), VEXA_MSG_SCORE_BAD_NAME},
        {"6.1 name with a delete", variable("6.1", "<Name>a&#127;b</Name>"), VEXA_MSG_SCORE_BAD_NAME},
        {"6.1 name with a next-line", variable("6.1", "<Name>a&#133;b</Name>"), VEXA_MSG_SCORE_BAD_NAME},
        {"6.1 name with a line separator", variable("6.1", "<Name>a&#8232;b</Name>"), VEXA_MSG_SCORE_BAD_NAME},
        {"6.1 name of blanks only", variable("6.1", "<Name>   </Name>"), VEXA_MSG_SCORE_BAD_NAME},
        {"6.2 quoted name with a line feed", variable("6.2", "<Name>a</Name><Vname>x&#10;y</Vname>"),
         VEXA_MSG_SCORE_BAD_NAME},
        {"1.0 origin with a line feed", element("<Origin>a&#10;b</Origin>"), VEXA_MSG_SCORE_BAD_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a report from the case before could satisfy the check, as many cases expect
        // the same code.
        codes.clear();
        xml(c.doc);
        EXPECT_EQ(parse(), 8u);
        EXPECT_TRUE(reported(c.code));
    }
    // The edges the language accepts pass.
    xml(element("<Origin>a</Origin><Array length=\"32768\"/>"));
    // In format 1.0 the limits are 32768, stored as 32767, and 2, stored as 1. In 6.1 the value
    // 32767 is stored unchanged.
    ASSERT_EQ(parse(), 0u);
    EXPECT_EQ(ctx.inVars[0].length, 32767);
    xml(element("<Origin>a</Origin><Array length=\"2\"/>"));
    ASSERT_EQ(parse(), 0u);
    EXPECT_EQ(ctx.inVars[0].length, 1);
    xml(variable("6.1", "<Name>a b</Name><Type length=\"32767\">char</Type>"));
    ASSERT_EQ(parse(), 0u);
    EXPECT_EQ(ctx.inVars[0].length, 32767);
    EXPECT_EQ(text(ctx.inVars[0].name), "a b") << "a blank is no control character";
}

// A negative count gets the same report as one that is too large and is stopped before an array is
// made, hence the null inVars. The parse goes on and returns 0, so such a document reads as one
// without inputs. The least int is tried because negating it overflows.
TEST_F(ScoreXml, NegativeCountsAreReportedAndReadNothing)
{
    for (const char *count : {"-1", "-2147483648"}) {
        SCOPED_TRACE(count);
        codes.clear();
        xml(v6("6.1", std::string("<Input count=\"") + count + "\"><Variable><Name>a</Name></Variable></Input>"));
        ASSERT_EQ(parse(), 0u);
        EXPECT_EQ(ctx.inIndex, 0);
        EXPECT_EQ(ctx.inVars, nullptr);
        EXPECT_TRUE(reported(VEXA_MSG_SCORE_COUNT_LARGE));
    }
}

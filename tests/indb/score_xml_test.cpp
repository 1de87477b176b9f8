// The score XML reader over small documents of each format.
#include <gtest/gtest.h>

#include "score_env.h"

using namespace scoretest;

namespace {

using ScoreXml = ScoreEnv;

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
    EXPECT_EQ(ctx.state & (SX_V10 | SX_V61 | SX_V62), uint32_t(SX_V61));
    EXPECT_EQ(ctx.producer, uint32_t(SX_DELVIX));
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
    xml(v6("6.1", "<Input count=\"2000000000\"><Variable><Name>a</Name></Variable></Input>"));
    ASSERT_EQ(parse(), 0u);
    EXPECT_EQ(ctx.inIndex, 0);
    EXPECT_TRUE(reported(VEXA_MSG_SCORE_COUNT_LARGE));
}

TEST_F(ScoreXml, DocumentTypesAndEntitiesAreRefused)
{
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

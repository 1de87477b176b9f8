// The translation of score input records into yald programs: the texts of
// the forms the flags choose, the declaration analysis, the hash-object
// wrappers, the package headings from the score XML and their refusals.
#include <gtest/gtest.h>

#include <qvkernel/kernel/qvkboot.h>

#include "score_env.h"
#include "vexa_test_env.h"

using namespace scoretest;

namespace {

using ScoreTranslate = ScoreEnv;

// The inputs differ in keep, which is the last column of a #scoreparm line: age has no keep
// attribute and ends in 1, region says false and ends in 0. The Type of p_bad has no length and
// comes out as 8.
const std::string kScoreXml = "<Score><Producer><Name>ORV Delvix</Name><Version>6.1</Version></Producer>"
                              "<Input count=\"2\">"
                              "<Variable index=\"0\"><Name>age</Name><Type length=\"8\">double</Type></Variable>"
                              "<Variable index=\"1\" keep=\"false\"><Name>region</Name><Type length=\"8\">char</Type></Variable>"
                              "</Input><Output count=\"1\">"
                              "<Variable index=\"0\"><Name>p_bad</Name><Type>double</Type></Variable></Output></Score>";

} // namespace

TEST_F(ScoreTranslate, TheDataProgramOfTheExample)
{
    flags({VEXA_PF_EP, VEXA_PF_PLODE_TO_C});
    declare(1, 8, {"x"});
    x.runText = str("R;");
    std::string p;
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(p, "yald_options orv qvgmac; data ORVEP.out; dcl double x; method run(); set ORVEP.in;R;_return: ;"
                 "end; enddata;");
}

// Names match without regard to case, so S counts as s and LOC as loc. A declared name that is
// also local moves inside the method, once, however often it was declared. Local names without a
// declaration go out as #_local lines, in the reverse of the order in which they were added.
TEST_F(ScoreTranslate, DeclarationsSplitBetweenProgramAndMethod)
{
    flags({VEXA_PF_TEST, VEXA_PF_PLODE_TO_C});
    // In source order: a and loc, s as char(10), char(30), char(20), s as
    // double, loc again; the local names loc, u1 and u2.
    declare(1, 8, {"a", "loc"});
    // The lengths given for s are 10, 30 and 20 and the text has char(20): the last one counts,
    // not the longest. The later double declaration does not replace it but adds a second dcl.
    declare(2, 10, {"s"});
    declare(2, 30, {"s"});
    declare(2, 20, {"S"});
    declare(1, 8, {"s", "LOC"});
    local("loc");
    local("u1");
    local("u2");
    uint32_t *s = typeEntry("s"), *a = typeEntry("a");
    std::string p;
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(s[0], 2u) << "a character declaration is noted";
    EXPECT_EQ(s[1], 20u);
    EXPECT_EQ(a[0], 1u) << "numeric ones are not";
    EXPECT_EQ(p, "data _null_; #_local u2; #_local u1; dcl double a; dcl char(20) s; dcl double s; method run(); "
                 "dcl double loc; _return: ;end; enddata;");
    // The first local name is loc, which has a declaration. The next has none, which is why it
    // still needs its #_local line.
    EXPECT_EQ(x.localNames->flags & PLODE_LN_COVERED, uint32_t(PLODE_LN_COVERED));
    EXPECT_EQ(x.localNames->next->flags & PLODE_LN_COVERED, 0u);
}

// A link count of 3 brings a stack of return numbers and a jump table at _return. With _lnktop_ =
// 1 and _lnk_[1] = 2 the counter drops to 0, the select reads _lnk_[0+1] and control goes to
// _lnk2_. With _lnktop_ = 0 the block is skipped and the method ends.
TEST_F(ScoreTranslate, LinkDispatchArraysAndHashWrappers)
{
    flags({VEXA_PF_TEST, VEXA_PF_PLODE_TO_C});
    x.linkCount = 3;
    array("w", "[3]", "(1,2,3)", nullptr);
    array("t", "[2]", nullptr, type(2, 4));
    // The wrapper runs find() with k set to the argument k_val and then gives k its old value
    // back. With k = 5 and k_val = 9, _k keeps 5, find() sees 9, and k is 5 again on return.
    hashCall("h", "find", {{"k", type(1, 8)}});
    packageHash("h");
    std::string p;
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(p, "data _null_; declare package hash h();"
                 "_rc method _h_find(package hash h, in_out double k, double k_val) returns double; dcl double rc; "
                 "_k = k; k = k_val; rc = h.find(); k = _k; return rc;end;"
                 "method run(); dcl int _lnktop_;dcl int _lnk_[200];dcl double w[3]; dcl char(4) t[2]; w:=(1,2,3);"
                 "_return: if _lnktop_ > 0 then do;_lnktop_-1;select(_lnk_[_lnktop_+1]);"
                 "when(1) goto _lnk1_;when(2) goto _lnk2_;when(3) goto _lnk3_;end; end;end; enddata;");
}

// A name that is no plain identifier is put in double quotes with its inner quotes doubled, so a
// blank or semicolon in it cannot end the name. One that is already well quoted is kept. The third
// also begins and ends with a quote, but the one after broken is unpaired, so the whole counts as
// raw text and its three quotes are doubled.
TEST_F(ScoreTranslate, NamesFromOutsideStayOneName)
{
    flags({VEXA_PF_TEST, VEXA_PF_PLODE_TO_C});
    declare(1, 8, {"x; put 'owned'; y", "\"ok name\"", "\"broken\" z\""});
    local("a b");
    hashCall("h h", "f", {{"k k", type(2, 3)}});
    std::string p;
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(p, "data _null_; #_local \"a b\"; dcl double \"x; put 'owned'; y\"; dcl double \"ok name\"; "
                 "dcl double \"\"\"broken\"\" z\"\"\"; "
                 "_rc method \"_h h_f\"(package hash \"h h\", in_out char \"k k\", char(3) \"k k_val\") returns double; "
                 "dcl double rc; dcl char(3) \"_k k\"; \"_k k\" = \"k k\"; \"k k\" = \"k k_val\"; rc = \"h h\".f(); "
                 "\"k k\" = \"_k k\"; return rc;end;method run(); _return: ;end; enddata;");
}

// An unquoted set would be read as the statement, so that input is declared as "SET", while zip
// needs no quotes. The document names no producer, which gives the second line of XML.txt,
// unknown.
TEST_F(ScoreTranslate, ScoreInputsOfADataProgramAreDeclared)
{
    flags({VEXA_PF_SCTHR, VEXA_PF_PLODE_TO_C});
    xml("<Score><Producer><Version>6.1</Version></Producer><Input count=\"2\">"
        "<Variable><Name>set</Name><Type length=\"8\">double</Type></Variable>"
        "<Variable><Name>zip</Name><Type length=\"5\">char</Type></Variable></Input></Score>");
    std::string p;
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(p, "yald_options orv qvgmac; thread &SCORE_THREAD; dcl double \"SET\";dcl char(5) zip;method run(); "
                 "set &SCORE_INPUT;_return: ;end; endthread;");
    EXPECT_EQ(file("Generic.txt"), "SET 1 8 I\nzip 2 5 I\n") << "the keyword is upper-cased in place";
    EXPECT_EQ(file("XML.txt"), "6.1\nunknown\n");
    EXPECT_FALSE(exists("score_code")) << "PLODE_TO_C stores nothing";

    xml("<Score><Producer><Version>6.1</Version></Producer><Input count=\"1\"><Variable/></Input></Score>");
    codes.clear();
    EXPECT_EQ(translate(&p), 8u);
    EXPECT_TRUE(reported(VEXA_MSG_SCORE_NO_NAME));
}

TEST_F(ScoreTranslate, AHostileScoreXmlGivesNoProgramAndNoGenericFile)
{
    flags({VEXA_PF_SCTHR, VEXA_PF_PLODE_TO_C});
    // The first two lengths are out of range. In the third, &#10; is a line feed: written out as
    // it is, the name would split its Generic.txt line, and the second half would read as an input
    // called forged.
    for (const char *inner : {"<Name>zip</Name><Type length=\"-5\">char</Type>",
                              "<Name>big</Name><Type length=\"2147483647\">char</Type>",
                              "<Name>zip&#10;forged 2 8 I</Name><Type length=\"5\">char</Type>"}) {
        SCOPED_TRACE(inner);
        xml(std::string("<Score><Producer><Version>6.1</Version></Producer><Input count=\"1\"><Variable>") + inner +
            "</Variable></Input></Score>");
        std::string p;
        EXPECT_EQ(translate(&p), 8u);
        EXPECT_EQ(p.find("dcl char("), std::string::npos) << p;
        EXPECT_FALSE(exists("Generic.txt"));
    }
}

// One document and run text go through both package forms. The first lists the variables as
// #scoreparm lines with type, length, direction, index and keep; the second makes them typed
// arguments, the output as in_out. region appears in both although its keep is false.
TEST_F(ScoreTranslate, PackageHeadingsFromTheScoreXml)
{
    flags({VEXA_PF_PACKAGE, VEXA_PF_DB2, VEXA_PF_TEST, VEXA_PF_PLODE_TO_C});
    xml(kScoreXml);
    x.runText = str("p_bad = age * 2;");
    std::string p;
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(p, "package scorepack; t_udf method score(#scoredata _indata, #scoredata _outdata); "
                 "#scoreparm age 1 8 I 0 1; #scoreparm region 2 8 I 1 0; #scoreparm p_bad 1 8 O 0 1; "
                 "p_bad = age * 2;_return: ;end; endpackage;");
    EXPECT_EQ(text(v->modelEncoding), "wlatin1");
    EXPECT_EQ(text(v->modelLocale), "en_US");
    EXPECT_EQ(file("XML.txt"), "6.1\nORV Delvix\n");
    EXPECT_FALSE(exists("Generic.txt")) << "a package without PKGARGS writes none";

    qved_pfClear(v, VEXA_PF_TEST);
    qved_pfClear(v, VEXA_PF_DB2);
    qved_pfSet(v, VEXA_PF_PKGARGS);
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(p, "yald_options orv qvgmac; package &SCOREPACK/overwrite=yes; method score(double age, char(8) region, "
                 "in_out double p_bad); p_bad = age * 2;_return: ;end; endpackage;");
    EXPECT_EQ(file("Generic.txt"), "age 1 8 I\nregion 2 8 I\np_bad 1 8 O\n");
}

TEST_F(ScoreTranslate, PackageRefusals)
{
    flags({VEXA_PF_PACKAGE, VEXA_PF_PLODE_TO_C});
    std::string p;
    // The heading is put out before the document is needed, so the caller gets this text along
    // with status 8 and has to go by the status.
    EXPECT_EQ(translate(&p), 8u) << "no score XML";
    EXPECT_EQ(p, "package scorepack; method score(#scoredata _indata, #scoredata _outdata); ");

    auto inputs = [](int n) {
        std::string d = "<Score><Producer><Version>6.1</Version></Producer><Input count=\"" + std::to_string(n) + "\">";
        for (int i = 0; i < n; i++)
            d += "<Variable index=\"" + std::to_string(i) + "\"><Name>v" + std::to_string(i) + "</Name></Variable>";
        return d + "</Input></Score>";
    };
    qved_pfSet(v, VEXA_PF_TERA);
    xml(inputs(128));
    EXPECT_EQ(translate(&p), 0u);
    xml(inputs(129));
    codes.clear();
    EXPECT_EQ(translate(&p), 8u);
    EXPECT_TRUE(reported(VEXA_MSG_SCORE_TOO_MANY_IN));

    qved_pfClear(v, VEXA_PF_TERA);
    // Same and sAME differ in case alone and count as one name, which an input and an output may
    // not share.
    xml("<Score><Producer><Version>6.1</Version></Producer><Input count=\"1\"><Variable><Name>Same</Name></Variable>"
        "</Input><Output count=\"1\"><Variable><Name>sAME</Name></Variable></Output></Score>");
    codes.clear();
    EXPECT_EQ(translate(&p), 8u);
    EXPECT_TRUE(reported(VEXA_MSG_SCORE_IN_OUT_SAME));

    for (const char *bad : {"<Encoding>no-such-set\"; x</Encoding>", "<Locale>xx_NOPE</Locale>"}) {
        xml(std::string("<Score><Producer><Version>6.2</Version>") + bad + "</Producer></Score>");
        codes.clear();
        EXPECT_EQ(translate(&p), 8u) << bad;
        EXPECT_TRUE(reported(VEXA_MSG_SCORE_ENCODING) || reported(VEXA_MSG_SCORE_LOCALE)) << bad;
    }
    xml("<Score><Producer><Version>6.2</Version><Encoding>latin1</Encoding><Locale>en_us</Locale></Producer></Score>");
    EXPECT_EQ(translate(&p), 0u);
    EXPECT_EQ(text(v->modelEncoding), "latin1");
    EXPECT_EQ(text(v->modelLocale), "en_us");
}

TEST_F(ScoreTranslate, NullOutPointerDoesNothing)
{
    // With nowhere to put the program the call still returns 0, so the status does not tell a
    // caller that nothing was translated.
    EXPECT_EQ(vexa1b(&x, nullptr), 0u);
    EXPECT_FALSE(exists("XML.txt"));
}

// Memory that runs out at any allocation of the instance pool ends the
// read or the translation with 0x817ff30a, never with a crash.
TEST_F(ScoreTranslate, MemoryRunningOutEndsTheTranslation)
{
    flags({VEXA_PF_PACKAGE, VEXA_PF_PKGARGS, VEXA_PF_PLODE_TO_C});
    xml(kScoreXml);
    declare(2, 4, {"a"});
    local("b");
    x.runText = str("p_bad = age;");
    QVPool *own = v->pool;
    bool succeeded = false;
    int ranOut = 0;
    // Round n lets the n-th allocation fail, until a round gets through without a failure. If none
    // does within the bound, succeeded stays false and the test fails.
    for (uint64_t n = 1; n < 400 && !succeeded; n++) {
        SCOPED_TRACE(n);
        // The failure is armed by name before a pool of that name exists and disarmed right after
        // PoolCreate. The pool takes the setting when it is created, so it still fails later, and
        // pools made afterwards are not affected.
        qvkPoolFailNamed("score nomem", 0, n);
        QVPoolParms pp = {};
        pp.name = "score nomem";
        QVPool *failing = yaldtest::kernel()->PoolCreate(&pp);
        qvkPoolFailNamed(nullptr, 0, 0);
        ASSERT_NE(failing, nullptr);
        // Groups from the round before lived in a pool that is now destroyed, so the pointer must
        // not be carried over.
        x.localGroups = nullptr;
        v->pool = failing;
        QVStatus xmlSt = parse();
        QVString *out = nullptr;
        QVStatus st = vexa1b(&x, &out);
        v->pool = own;
        EXPECT_TRUE(xmlSt == 0 || xmlSt == VEXA_MSG_NOMEM) << xmlSt;
        EXPECT_TRUE(st == 0 || st == VEXA_MSG_NOMEM || st == 2) << st;
        succeeded = st == 0 && xmlSt == 0;
        ranOut += st == VEXA_MSG_NOMEM || xmlSt == VEXA_MSG_NOMEM;
        failing->ops->Destroy(failing);
        // The groups AnalyzeDecs made went with the pool; the host's list is
        // reversed back for the next round.
        PlodeDeclGroup *rev = nullptr;
        for (PlodeDeclGroup *g = x.declGroups, *next; g; g = next) {
            next = g->next;
            g->next = rev;
            rev = g;
        }
        x.declGroups = rev;
        v->modelEncoding = v->modelLocale = nullptr;
    }
    EXPECT_TRUE(succeeded);
    // Guards against an armed failure that has no effect: the first round would then succeed with
    // ranOut at 0, and the checks above would all hold.
    EXPECT_GT(ranOut, 10);
}

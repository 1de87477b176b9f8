// The XML parser extension and the format objects that read user-defined
// formats with it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <qvkernel/runtime/qvefmt.h>
#include <qvkernel/runtime/qvexml.h>

#include "test_extensions.h"
#include "vexa_test_env.h"

namespace {

using yaldtest::LoadedExtension;

// Borrows the string's buffer without copying, so the result must not outlive the string or a
// change to it.
const QVChar *Q(const std::u32string &s) { return reinterpret_cast<const QVChar *>(s.data()); }

// What the handlers saw, one line per call.
struct Trace {
    // A start is recorded as "<name key=value", an end as "</name" and text with a leading quote.
    // Each handler call adds exactly one entry, so both order and number of calls are compared.
    std::vector<std::string> events;
    QVStatus stopAt = 0; // answered by the start handler of "stop"
};

std::string utf8(const QVChar *s, int64_t n) { return yaldtest::utf8(s, (size_t)n); }

// Handlers reach the test's trace through ctx. The event is recorded before the answer is given,
// so the element that stops the parse still shows in the trace.
QVStatus onStart(void *ctx, const QVChar *name, int64_t len, const QVEXMLAttr *attrs, int32_t n)
{
    auto *t = static_cast<Trace *>(ctx);
    std::string e = "<" + utf8(name, len);
    for (int32_t i = 0; i < n; i++)
        e += " " + utf8(attrs[i].name, attrs[i].namelen) + "=" + utf8(attrs[i].value, attrs[i].valuelen);
    t->events.push_back(e);
    // Any answer other than 0 ends the parse. stopAt is 0 unless a test sets it, so "stop" is
    // otherwise an ordinary element.
    return utf8(name, len) == "stop" ? t->stopAt : 0;
}
QVStatus onEnd(void *ctx, const QVChar *name, int64_t len)
{
    static_cast<Trace *>(ctx)->events.push_back("</" + utf8(name, len));
    return 0;
}
QVStatus onChars(void *ctx, const QVChar *s, int64_t n)
{
    static_cast<Trace *>(ctx)->events.push_back("'" + utf8(s, n));
    return 0;
}
const QVEXMLHandlers kHandlers = {onStart, onEnd, onChars};

// ext is declared before f because f is fetched from it. Each test gets a fresh fixture, so the
// trace needs clearing just between parses within one test.
class Xml : public ::testing::Test {
protected:
    LoadedExtension ext{"qvexml"};
    QVEXMLFactory *f = static_cast<QVEXMLFactory *>(ext.interface(QVEXML_INTERFACE));
    Trace trace;
    // Varies the encoding of the input alone: the tests pass 27 with QVChar text and 20 with UTF-8
    // bytes. The parser is given the address of trace, so it must be destroyed before the fixture
    // goes.
    QVEXMLParser *make(uint32_t textEncoding)
    {
        QVEXMLParms p{};
        p.encoding = 27;
        p.textEncoding = textEncoding;
        p.handlers = &kHandlers;
        p.ctx = &trace;
        return f->ops->Create(f, &p, "xml test");
    }
};

TEST_F(Xml, QVCharAndUtf8TextReachTheHandlersAlike)
{
    ASSERT_NE(f, nullptr);
    // The handlers receive QVChars and the trace turns them into UTF-8, so one list serves both
    // inputs. The empty element b yields a start and an end.
    const std::vector<std::string> expected = {"<a k=v\xc3\xa9", "'x\xc3\xa9", "<b", "</b", "</a"};
    QVEXMLParser *p = make(27);
    const std::u32string text = U"<a k='v\u00e9'>x\u00e9<b/></a>";
    // The length is in bytes, hence four per character. A completed document answers QVEXML_DONE
    // and not 0, which is the answer for an accepted piece with more to come.
    EXPECT_EQ(p->ops->Parse(p, Q(text), text.size() * 4, QVEXML_FINAL), QVEXML_DONE);
    EXPECT_EQ(trace.events, expected);
    p->ops->Destroy(p);

    trace.events.clear();
    p = make(20);
    // The first nine bytes end just after the two-byte character in the attribute value, before
    // its closing quote. The parser has to carry the unfinished tag over to the second call.
    const std::string bytes = "<a k='v\xc3\xa9'>x\xc3\xa9<b/></a>";
    // In two pieces, cut inside the document.
    EXPECT_EQ(p->ops->Parse(p, bytes.data(), 9, 0), 0u);
    EXPECT_EQ(p->ops->Parse(p, bytes.data() + 9, bytes.size() - 9, QVEXML_FINAL), QVEXML_DONE);
    EXPECT_EQ(trace.events, expected);
    p->ops->Destroy(p);
}

TEST_F(Xml, BadTextAndStoppingHandlersEndTheParse)
{
    QVEXMLParser *p = make(20);
    const std::string bad = "<a>\n<b></a>";
    EXPECT_EQ(p->ops->Parse(p, bad.data(), bad.size(), QVEXML_FINAL), QVEXML_BADXML);
    int64_t line = 0;
    EXPECT_STRNE(p->ops->Error(p, &line), "");
    EXPECT_EQ(line, 2);
    p->ops->Destroy(p);

    trace.events.clear();
    trace.stopAt = 0x803fc099u;
    p = make(20);
    const std::string text = "<a><stop/><after/></a>";
    EXPECT_EQ(p->ops->Parse(p, text.data(), text.size(), QVEXML_FINAL), 0x803fc099u);
    // Nothing follows the stopping start: no end of "stop" and no "after". Parse returns the
    // handler's status unchanged.
    EXPECT_EQ(trace.events, (std::vector<std::string>{"<a", "<stop"}));
    p->ops->Destroy(p);

    QVEXMLParms utf8Names{};
    utf8Names.encoding = 20;
    EXPECT_EQ(f->ops->Create(f, &utf8Names, "x"), nullptr) << "handlers always get QVChar text";
}

// ---- format objects -------------------------------------------------------------

class Formats : public ::testing::Test {
protected:
    LoadedExtension ext{"qvefmt"};
    QVEFMTFactory *factory = static_cast<QVEFMTFactory *>(ext.interface(QVEFMT_INTERFACE));
    QVEFMT *f = nullptr;
    void SetUp() override
    {
        ASSERT_NE(factory, nullptr);
        // Each test has its own format object, so formats read by one test are not seen by
        // another.
        f = factory->ops->Create(factory);
        ASSERT_NE(f, nullptr);
    }
    void TearDown() override { f->ops->Destroy(f); }
    // Returns null for an unknown name. Otherwise the pointer refers to a record held by f and
    // must not be used after TearDown.
    const QVEFMTInfo *find(const std::u32string &name)
    {
        return f->ops->Find(f, Q(name), (int64_t)name.size(), nullptr, 5, nullptr);
    }
    QVStatus apply(const std::u32string &xml)
    {
        return f->ops->ApplyXML(f, Q(xml), (int64_t)xml.size(), "test", nullptr);
    }
    // A width of 0 means the format's own width. The capacity of 64 counts QVChars, and a refusal
    // comes back as "<failed>" so that a comparison shows it.
    std::string number(const QVEFMTInfo *fmt, int32_t w, int32_t d, double v)
    {
        QVChar out[64];
        size_t n = 0;
        if (f->ops->RenderNumber(f, fmt, w, d, v, out, 64, &n) != 0)
            return "<failed>";
        return yaldtest::utf8(out, n);
    }
    std::string text(const QVEFMTInfo *fmt, int32_t w, const std::u32string &t)
    {
        QVChar out[64];
        size_t n = 0;
        if (f->ops->RenderText(f, fmt, w, Q(t), (int64_t)t.size(), out, 64, &n) != 0)
            return "<failed>";
        return yaldtest::utf8(out, n);
    }
};

// yesno names no type and is taken as numeric; the character format has a name starting with a
// dollar sign.
const std::u32string kUserFormats = U"<formats>"
                                    U"<format name='yesno' width='3'><value match='1'>Yes</value>"
                                    U"<value match='0'>No</value></format>"
                                    U"<format name='$gender' type='character' width='6'>"
                                    U"<value match='F'>Female</value></format>"
                                    U"</formats>";

TEST_F(Formats, BuiltInFormatsAreFoundWithoutCaseAndRender)
{
    const QVEFMTInfo *best = find(U"best");
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(yaldtest::utf8(best->name), "BEST");
    EXPECT_EQ(best->class1, QVEFMT_NUMERIC);
    EXPECT_EQ(best->defWidth, 12);
    EXPECT_EQ(best->userDefined, 0);
    // Numbers are right-aligned in the width: 1,234,567.0 takes 11 places, so one blank leads it
    // in 12. Five digits in a width of 3 become three asterisks, zero filling goes after the minus
    // sign, and a missing value shows as a dot.
    struct Case {
        const char32_t *name;
        int32_t w, d;
        double v;
        const char *out;
    } const cases[] = {
        {U"F", 8, 2, 3.14159, "    3.14"},   {U"COMMA", 12, 1, 1234567.0, " 1,234,567.0"},
        {U"DOLLAR", 10, 0, -1234.0, "   -$1,234"}, {U"Z", 6, 1, -3.5, "-003.5"},
        {U"BEST", 6, 0, 1.0 / 3, "0.3333"},  {U"F", 3, 0, 12345, "***"},
        {U"F", 4, 0, NAN, "   ."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(number(find(c.name), c.w, c.d, c.v), c.out)
            << yaldtest::utf8(reinterpret_cast<const QVChar *>(c.name));
    // Text is left-aligned and filled with blanks, unlike numbers.
    EXPECT_EQ(text(find(U"$"), 5, U"ab"), "ab   ");
    EXPECT_EQ(find(U"nosuch"), nullptr);
}

TEST_F(Formats, UserFormatsFromXmlMapValues)
{
    ASSERT_EQ(apply(kUserFormats), 0u);
    const QVEFMTInfo *yesno = find(U"YESNO");
    ASSERT_NE(yesno, nullptr);
    EXPECT_EQ(yesno->userDefined, 1);
    EXPECT_EQ(yesno->defWidth, 3);
    EXPECT_EQ(number(yesno, 0, 0, 1), "Yes");
    // A matched label is filled on the right to the width of 3, while the unmatched 7 below is
    // written as a number and filled on the left.
    EXPECT_EQ(number(yesno, 0, 0, 0), "No ");
    EXPECT_EQ(number(yesno, 0, 0, 7), "  7");
    const QVEFMTInfo *gender = find(U"$Gender");
    ASSERT_NE(gender, nullptr);
    EXPECT_EQ(gender->class1, QVEFMT_CHARACTER);
    // Trailing blanks are ignored in matching, so "F  " finds the entry for "F". An unmatched text
    // such as "M" comes back as it was, without filling to the width of 6.
    EXPECT_EQ(text(gender, 0, U"F  "), "Female");
    EXPECT_EQ(text(gender, 0, U"M"), "M");
}

TEST_F(Formats, ABadTextKeepsNothingOfIt)
{
    // Two of the texts define a valid "good" before the error, so they show that formats already
    // read are dropped along with the bad one.
    const std::u32string cases[] = {
        U"<formats><format name='good'/><format name='1bad'/></formats>",
        U"<formats><format name='n' width='0'/></formats>",
        U"<formats><format name='$c' type='character' decimals='2'/></formats>",
        U"<formats><format name='num'><value match='abc'>x</value></format></formats>",
        U"<formats><format name='good'/>",
        U"<other/>",
    };
    for (const std::u32string &xml : cases) {
        QVStatus st = apply(xml);
        // Either status may come: text that is not well-formed fails in the parser, while
        // well-formed XML with an unusable format fails in reading the formats.
        EXPECT_TRUE(st == QVEFMT_BADFORMAT || st == QVEXML_BADXML) << yaldtest::utf8(Q(xml), xml.size());
        EXPECT_EQ(find(U"good"), nullptr);
    }
}

TEST_F(Formats, AReplacedFormatStaysReadable)
{
    ASSERT_EQ(apply(kUserFormats), 0u);
    // Held across the second apply on purpose: replacing must add a new record and leave this one
    // unchanged, because callers keep such pointers.
    const QVEFMTInfo *old = find(U"yesno");
    // The name differs from the first in case alone and still replaces it.
    const std::u32string again = U"\uFEFF<formats><format name='YESNO' width='5'/></formats>";
    ASSERT_EQ(apply(again), 0u) << "a leading byte-order mark is passed over";
    const QVEFMTInfo *now = find(U"yesno");
    EXPECT_NE(old, now);
    EXPECT_EQ(now->defWidth, 5);
    EXPECT_EQ(old->defWidth, 3) << "the old record is still there for whoever holds it";
}

} // namespace

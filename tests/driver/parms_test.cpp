// The parameter log, the forced-ORV mode read from the environment, the
// user-defined formats a parent connection gives, and the message sink.
#include "driver_env.h"

#include <cstdlib>
#include <cstring>

#include <qvkernel/runtime/qvefmt.h>
#include <qvkernel/tables/ts.h>

#include "core/parm_flags.h"
#include "host/log/log.h"
#include "sqlite_connection.h"

namespace {

using drivertest::Factory;

// Fills some fields and leaves the rest zeroed, so the expected list covers both set values and
// empty ones: an unset string prints NULL and an unset pointer 0x00000000. Lines are compared by
// position, so a parameter that is added, dropped or moved in the log has to be changed here too.
TEST_F(Factory, EveryLoggedParameterHasItsLineInOrder)
{
    VEXA_INT *probe = create();
    ASSERT_NE(probe, nullptr);
    QVStringFactory *sf = probe->qvstring;
    // The strings come from the probe's own factory and pool, which is why the probe is destroyed
    // only after the log call has read them.
    auto str = [&](const char32_t *t) {
        std::u32string s = t;
        return sf->ops->Create(sf, probe->noreset->pool, reinterpret_cast<const QVChar *>(s.data()), (int64_t)s.size(), 0);
    };
    VexaDebugBlock debug = {};
    const std::u32string keep = U"a b";
    VEXA_PARMS p = {};
    p.flags = VEXA_PFB_MASK(VEXA_PFB_ANSIMODE) | VEXA_PFB_MASK(VEXA_PFB_XMLDUMP);
    p.attrMemlimit = -5;
    p.cei = 29;
    p.outcei = 20;
    p.childDriverFlags = 7;
    p.csource = str(U"job.c");
    p.debug = &debug;
    // The list is a bare pointer with its length beside it: the 3 counts the characters of "a b",
    // and keep has to stay alive until the log call is over.
    p.keeplist = reinterpret_cast<const QVChar *>(keep.data());
    p.keeplistLen = 3;
    p.lineoffset = 12;
    p.sqlSpecial = 0xab;
    p.vosktname = str(U"pre");
    p.encryptMethod = str(U"aes"); // never logged
    p.decryptInput = str(U"secret");
    yaldtest::setLogLevels("App.Nubrel.YALD.Config.Options=3");
    yaldtest::LogCapture cap;
    qved_Options2Log(ext->loggers[VEXA_LOG_OPTIONS], QVLOG_DEBUG, &p);
    std::vector<std::string> lines = cap.takeTexts();
    yaldtest::setLogLevels("App.Nubrel.YALD.Config.Options=0");
    // The two set flag bits print as names, each with a blank before it, and 0xab prints padded to
    // eight digits as 0x000000ab. The bare "debug=" entry is a marker that the loop below treats
    // apart.
    const std::vector<std::string> expected = {
        "attrMemlimit=-5", "cancelTrack=0x00000000", "cancelled=0x00000000", "cei=29", "childDriverFlags=7",
        "csource=job.c", "debug=", "debug->suspend=0", "debug->start=0", "debug->step=0",
        "errorMsgFP=0x00000000", "errorMsgH=0x00000000", "flags= ANSIMODE XMLDUMP", "getConHandleFP=0x00000000",
        "getConHandleH=0x00000000", "keeplist=a b", "lineoffset=12", "locale=0x00000000", "modelEncoding=NULL",
        "modelLocale=NULL", "outcei=20", "parentCon=0x00000000", "scorecode=NULL", "scorexml=NULL",
        "sqlSpecial=0x000000ab", "storeBufferFP=0x00000000", "storeBufferH=0x00000000", "vosktdir=NULL",
        "vosktgdir=NULL", "vosktname=pre"};
    // The sizes have to agree before the loop, which uses an index into lines to read expected as
    // well.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); i++) {
        // The address of the debug block changes from run to run, so just the start of that line
        // is compared.
        if (expected[i] == "debug=")
            EXPECT_EQ(lines[i].rfind("debug=0x", 0), 0u) << lines[i];
        else
            EXPECT_EQ(lines[i], expected[i]);
    }
    for (const std::string &l : lines) {
        EXPECT_EQ(l.find("secret"), std::string::npos) << "the text to decrypt is never logged";
        EXPECT_EQ(l.find("aes"), std::string::npos);
    }
    vexaDestroy(probe);
}

// Blanks around the value are ignored but the rest must match whole: "  TrUe  " forces the mode,
// while "11", "TRUE1" and "T RUE" do not.
TEST(OrvMissing, OneOrTrueInAnyCaseForcesTheMode)
{
    struct Case {
        const char32_t *value;
        bool forces;
    } const cases[] = {{U"1", true},     {U"TRUE", true}, {U"true", true}, {U"  TrUe  ", true}, {U" 1", true},
                       {U"11", false},   {U"yes", false}, {U"0", false},   {U"", false},        {U"TRUE1", false},
                       {U"T RUE", false}};
    for (const Case &c : cases) {
        std::u32string v = c.value;
        // The copy is grown to at least one blank, so the empty case still points at a real
        // character. The length passed is measured on the original value and stays 0 there.
        v.resize(std::max<size_t>(v.size(), 1), U' ');
        EXPECT_EQ(qved_orvMissingForces(reinterpret_cast<QVChar *>(v.data()), (int64_t)std::u32string(c.value).size(), nullptr) != 0,
                  c.forces)
            << yaldtest::utf8(reinterpret_cast<const QVChar *>(c.value));
    }
}

// The variable is set before vexa() makes the factory, and each case makes a fresh one, because
// the outcome is checked on the factory itself and then on an instance created from it.
TEST(OrvMissing, AForcingFactoryTurnsAnsiModeIntoOrvMode)
{
    yaldtest::kernel();
    yaldtest::setLogLevels("App.Nubrel.YALD.Config.Options=3");
    struct Case {
        const char *env; // null: unset
        bool forced;
        // The logged value is trimmed but keeps its case, so " True " appears as True; an unset
        // variable appears as <not set>.
        const char *line;
    } const cases[] = {
        {" True ", true, "YALD forced into ORV mode by YALD_ORVMISSING environment variable.  YALD_ORVMISSING = True"},
        {"yes", false, "YALD not forced into ORV mode by YALD_ORVMISSING environment variable.  YALD_ORVMISSING = yes"},
        {nullptr, false,
         "YALD not forced into ORV mode by YALD_ORVMISSING environment variable.  YALD_ORVMISSING = <not set>"},
    };
    for (const Case &c : cases) {
        if (c.env != nullptr)
            setenv("YALD_ORVMISSING", c.env, 1);
        else
            unsetenv("YALD_ORVMISSING");
        // A new capture for each case keeps a line logged by an earlier factory from satisfying
        // this one.
        yaldtest::LogCapture cap;
        VEXA_EXT *ext = vexa(nullptr, nullptr);
        ASSERT_NE(ext, nullptr);
        std::vector<std::string> lines = cap.takeTexts();
        EXPECT_EQ(ext->forcedOrvMode, c.forced ? 1 : 0) << (c.env ? c.env : "unset");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line << " among " << ::testing::PrintToString(lines);
        // Every case asks for ANSI mode, so the two flags must come out as opposites: a forcing
        // factory clears ANSIMODE and sets FORCEDORVMODE, any other leaves the request as it was.
        VEXA_PARMS p = {};
        p.flags = VEXA_PFB_MASK(VEXA_PFB_ANSIMODE);
        VEXA_INT *v = vexaCreate(ext, &p, nullptr, nullptr);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(qved_pfTest(v, VEXA_PF_ANSIMODE) != 0, !c.forced);
        EXPECT_EQ(qved_pfTest(v, VEXA_PF_FORCEDORVMODE) != 0, c.forced);
        vexaDestroy(v);
        VEXARealDestroy(ext);
    }
    // The environment belongs to the whole process, so the variable is cleared for the tests that
    // run later.
    unsetenv("YALD_ORVMISSING");
    yaldtest::setLogLevels("App.Nubrel.YALD.Config.Options=0");
}

// ---- user-defined formats -------------------------------------------------------------

const QVEFMTInfo *findFormat(VEXA_INT *v, const std::u32string &name)
{
    return v->formatObject->ops->Find(v->formatObject, reinterpret_cast<const QVChar *>(name.data()),
                                      (int64_t)name.size(), nullptr, 5, nullptr);
}

class UserFormats : public Factory {
protected:
    // These are members because parms.parentCon and pc.userFormats go on pointing at them after
    // createWith returns.
    VexaParentCon pc = {};
    std::u32string text;
    VEXA_INT *createWith(const std::u32string &formats)
    {
        // The text is copied before its address is taken, since the assignment can move the
        // characters.
        text = formats;
        pc.userFormats = reinterpret_cast<const QVChar *>(text.data());
        pc.userFormatsLen = (int64_t)text.size();
        parms.parentCon = &pc;
        return create();
    }
    void exec(QVTSHandle *dbc, const std::u32string &sql)
    {
        auto *ts = static_cast<const QVTSService *>(yaldtest::kernel()->Service(QVTS_SERVICE_NAME));
        QVTSHandle *s = nullptr;
        // A failed ASSERT in this helper returns from the helper alone; the calling test is marked
        // as failed but carries on.
        ASSERT_EQ(ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &s), 0u);
        ASSERT_TRUE(QVTS_PASSED(ts->ExecDirect(s, reinterpret_cast<const QVChar *>(sql.data()), (int64_t)sql.size())))
            << yaldtest::utf8(reinterpret_cast<const QVChar *>(sql.data()), sql.size());
        ts->FreeHandle(s);
    }
};

// The same XML is given bare, after U+FEFF and after U+FFFE. The format is defined as sizes and
// looked up as SIZES, so the match must not depend on case.
TEST_F(UserFormats, XmlTextIsAppliedWholeMarkIncluded)
{
    for (const char32_t *mark : {U"", U"\uFEFF", U"\uFFFE"}) {
        VEXA_INT *v = createWith(std::u32string(mark) + U"<formats><format name='sizes'><value match='1'>S</value>"
                                                        U"</format></formats>");
        ASSERT_NE(v, nullptr);
        const QVEFMTInfo *f = findFormat(v, U"SIZES");
        ASSERT_NE(f, nullptr) << "mark of " << std::u32string(mark).size();
        EXPECT_EQ(f->userDefined, 1);
        vexaDestroy(v);
    }
    // After three rounds of create and destroy the count must be back at the fixture's baseline,
    // so a format kept past its instance would show here.
    EXPECT_EQ(blocks(), baseline);
}

TEST_F(UserFormats, BadXmlIsReportedAndDoesNotFailTheInstance)
{
    VEXA_INT *v = createWith(U"<formats><format name='x'>");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(findFormat(v, U"X"), nullptr);
    vexaDestroy(v); // the journal's lines reach the error callback at teardown
    // The word may stand in any of the recorded messages, so their number and order do not matter.
    bool reported = false;
    for (const drivertest::Message &m : recorder.messages())
        reported = reported || m.text.find("INMEMORY") != std::string::npos;
    EXPECT_TRUE(reported);
}

// The XML is split over two rows in the middle of the format element. Neither row parses alone, so
// the format is found only if the rows are joined in order.
TEST_F(UserFormats, ATableNameIsReadThroughTheDataSource)
{
    yaldtest::SqliteConnection db;
    exec(db.dbc, U"CREATE TABLE fmts (xml TEXT)");
    exec(db.dbc, U"INSERT INTO fmts VALUES ('<formats><format name=''colour''>')");
    exec(db.dbc, U"INSERT INTO fmts VALUES ('<value match=''1''>red</value></format></formats>')");
    pc.dataSource = db.dbc;
    // The text begins with a byte order mark but holds a table name; the mark has to be passed
    // over for fmts to be found.
    VEXA_INT *v = createWith(U"\uFEFFfmts");
    ASSERT_NE(v, nullptr);
    const QVEFMTInfo *f = findFormat(v, U"colour");
    ASSERT_NE(f, nullptr);
    QVChar out[16];
    size_t n = 0;
    // The value 1 matches the entry that came from the second row, so three characters are written
    // to out.
    ASSERT_EQ(v->formatObject->ops->RenderNumber(v->formatObject, f, 3, 0, 1, out, 16, &n), 0u);
    EXPECT_EQ(yaldtest::utf8(out, n), "red");
    vexaDestroy(v);
}

TEST_F(UserFormats, ATableNameCannotChangeTheStatement)
{
    yaldtest::SqliteConnection db;
    exec(db.dbc, U"CREATE TABLE keepme (a INTEGER)");
    pc.dataSource = db.dbc;
    // The first name would end a quoted identifier and add a DROP statement if it were pasted in
    // as it is; the second names no table, and the third has three parts.
    const std::u32string names[] = {U"x\"; DROP TABLE keepme; --", U"nosuch", U"a.b.c"};
    for (const std::u32string &name : names) {
        VEXA_INT *v = createWith(name);
        ASSERT_NE(v, nullptr) << "a table that cannot be read does not fail the instance";
        // The read is repeated directly to see its status, which creation does not pass on. A
        // table that cannot be read and a null connection give different codes.
        EXPECT_EQ(readXMLFromTable(v, db.dbc, reinterpret_cast<const QVChar *>(name.data()), (int64_t)name.size()),
                  QVTS_ERROR);
        EXPECT_EQ(readXMLFromTable(v, nullptr, reinterpret_cast<const QVChar *>(name.data()), (int64_t)name.size()),
                  QVTS_INVALID_HANDLE);
        vexaDestroy(v);
    }
    exec(db.dbc, U"INSERT INTO keepme VALUES (1)"); // still there
}

// ---- the message sink ---------------------------------------------------------------------

void post(QVJournal *j, int32_t level, const QVChar *fmt, ...)
{
    // The journal takes its arguments as a va_list, so this wrapper turns a variadic call into
    // one.
    va_list ap;
    va_start(ap, fmt);
    j->ops->MessageToJnl(j, level, 0, fmt, ap);
    va_end(ap);
}

// Classes 0 to 3 have a code each; the values just outside, 4 and -1, share 0x817ff2f1.
TEST(MessageSink, EachClassHasItsCode)
{
    const struct {
        int32_t cls;
        QVStatus code;
    } cases[] = {{0, 0x817ff12eu}, {1, 0x817ff12fu}, {2, 0x817ff130u}, {3, 0x817ff194u}, {4, 0x817ff2f1u}, {-1, 0x817ff2f1u}};
    for (const auto &c : cases)
        EXPECT_EQ(qved_messageClassCode(c.cls), c.code) << c.cls;
}

TEST_F(Factory, JournalLinesReachTheErrorCallbackByClass)
{
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    post(v->diagJnl, QVLOG_WARN, VEXA_QV("careful"));
    post(v->diagJnl, QVLOG_ERROR, VEXA_QV("broken"));
    // The lines are flushed so that the callback has them while the instance is alive, and the
    // messages are copied before teardown can add more.
    v->diagJnl->ops->Flush(v->diagJnl);
    std::vector<drivertest::Message> got = recorder.messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, 0x817ff12fu);
    EXPECT_EQ(got[0].text, "WARNING: careful");
    EXPECT_EQ(got[0].sqlstate, "02000");
    EXPECT_EQ(got[1].code, 0x817ff130u);
    EXPECT_EQ(got[1].text, "ERROR: broken");
    vexaDestroy(v);
}

} // namespace

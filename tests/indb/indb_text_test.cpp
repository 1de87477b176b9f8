// The program texts sent to the database: the statement scanner and the
// text builder, as golden texts.
#include <gtest/gtest.h>

#include <string>

#include "core/parm_flags.h"
#include "driver/store/program_repo.h"
#include "indb/indb.h"
#include "run_env.h"
#include "vexa_test_env.h"

using namespace yaldtest;

namespace {

struct TextEnv {
    TestInstance prog, thread;
    TestPool pool{"text pool"};
    TextEnv()
    {
        prog.vexa()->pool = pool.pool;
        prog.vexa()->qvstring = stringFactory();
    }
    QVString *str(const std::string &t)
    {
        std::u32string u = qv(t);
        return stringFactory()->ops->Create(stringFactory(), pool.pool, reinterpret_cast<const QVChar *>(u.data()),
                                            int64_t(u.size()), 0);
    }
    // The built text, or "<null>".
    std::string build(const std::string &text, int isThread, VEXA_INT *repoOwner = nullptr)
    {
        QVString *in = str(text);
        QVString *out = CreateINDBYALDStr(prog.vexa(), repoOwner ? repoOwner : thread.vexa(), in, isThread);
        std::string r = out ? utf8(out->text, size_t(out->length)) : "<null>";
        if (out)
            out->ops->Destroy(out);
        in->ops->Destroy(in);
        return r;
    }
};

// The statements the scanner finds in a text, each as written up to the next.
std::vector<std::string> statements(const std::string &text)
{
    std::u32string u = qv(text);
    auto *b = reinterpret_cast<const QVChar *>(u.data()), *e = b + u.size();
    std::vector<std::string> out;
    for (const QVChar *p = FirstStmt(b, e); p < e;) {
        const QVChar *n = NextStmt(p, e);
        out.push_back(utf8(p, size_t(n - p)));
        p = n;
    }
    return out;
}

} // namespace

TEST(StatementScanner, SemicolonsInQuotesCommentsAndBracketsDoNotEndAStatement)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(statements("  /* c; */ a; b;"), (V{"a; ", "b;"}));
    EXPECT_EQ(statements("x = 'a;b'; y = \"c;\"; z;"), (V{"x = 'a;b'; ", "y = \"c;\"; ", "z;"}));
    EXPECT_EQ(statements("m(1; 2) /* ; */ ; n{a;[b;]c}; o;"), (V{"m(1; 2) /* ; */ ; ", "n{a;[b;]c}; ", "o;"}));
    EXPECT_EQ(statements("p(')'; ) q;"), (V{"p(')'; ) q;"}));
    EXPECT_EQ(statements("r('open; s;"), (V{"r('open; s;"}));  // an unclosed quote runs to the end
    EXPECT_EQ(statements("t(; u;"), (V{"t(; u;"}));            // so does an unclosed group
    // A long string is text whatever quotes and semicolons it holds.
    EXPECT_EQ(statements("s = [[it's; ok]]; t = [=[a]]'b]=]; u;"), (V{"s = [[it's; ok]]; ", "t = [=[a]]'b]=]; ", "u;"}));
    EXPECT_EQ(statements("v([[x'y]]; 1); w;"), (V{"v([[x'y]]; 1); ", "w;"}));
    EXPECT_EQ(statements("x = [[never closed; y;"), (V{"x = [[never closed; y;"}));
    EXPECT_EQ(statements("/* never closed ; a;"), (V{}));
    EXPECT_EQ(statements(""), (V{}));
    const QVChar *none = nullptr;
    EXPECT_EQ(FirstStmt(nullptr, none), none);
}

TEST(ProgramTextForTheDatabase, GoldenTexts)
{
    TextEnv e;
    // The body goes whole, a long string with a quote and all.
    EXPECT_EQ(e.build("thread t / ; dcl char(9) s; method run(); set in.t; s = [[it's]]; end; endthread; x;", 1),
              "yald_options iuo_in_ep;data ORVEP.out; dcl char(9) s; method run(); set in.t; s = [[it's]]; end; "
              "enddata;");
    EXPECT_EQ(e.build("/* head */ thread t / overwrite=yes; method run(); set in.t; x = 1; end; endthread;", 1),
              "yald_options iuo_in_ep;data ORVEP.out; method run(); set in.t; x = 1; end; enddata;");
    EXPECT_EQ(e.build("data out.x; dcl double y; method run(); set from t th; end; endtable; z;", 0),
              "yald_options iuo_in_ep;data ORVEP.out; dcl double y; method run(); set from t th; end; enddata;");
    EXPECT_EQ(e.build("table out.x; a = ';'; b", 0), "yald_options iuo_in_ep;data ORVEP.out; a = ';'; benddata;");
    // The leading word is a run of letters: an underscore ends it.
    EXPECT_EQ(e.build("DATA_X; Data out.y; EndData;", 0),
              "yald_options iuo_in_ep;data ORVEP.out; Data out.y; enddata;");
    EXPECT_EQ(e.build("datax; Data out.y; q; EndData;", 0), "yald_options iuo_in_ep;data ORVEP.out; q; enddata;");
    // A body on another line than the one it is counted on in the text sent
    // says its source line, the thread text's first line included.
    EXPECT_EQ(e.build("thread t / ;\r\n\n  x;\n  y;\nendthread;", 1),
              "yald_options iuo_in_ep;data ORVEP.out; #line 3 x;\n  y;\nenddata;");
    e.thread.vexa()->lineoffset = 40;
    EXPECT_EQ(e.build("thread t; x; endthread;", 1), "yald_options iuo_in_ep;data ORVEP.out; #line 41 x; enddata;");
    e.thread.vexa()->lineoffset = 0;
    qved_pfSet(e.prog.vexa(), VEXA_PF_DBZ_IGNORE);
    EXPECT_EQ(e.build("thread t; x; endthread;", 1),
              "yald_options iuo_in_ep DIVBYZERO=IGNORE;data ORVEP.out; x; enddata;");
}

TEST(ProgramTextForTheDatabase, SavedPackagesComeFirstInRepositoryOrder)
{
    TextEnv e;
    VexaRepoEntry p1{}, t1{}, p2{};
    p1.kind = 1;
    p1.text = e.str("package a; endpackage;");
    t1.kind = 2;
    t1.text = e.str("thread x; endthread;");
    p2.kind = 1;
    p2.text = e.str("package b; endpackage;");
    p1.next = &t1;
    t1.next = &p2;
    VexaProgramRepo repo{};
    repo.first = &p1;
    repo.last = &p2;
    e.thread.vexa()->programRepo = &repo;
    EXPECT_EQ(e.build("thread t; y; endthread;", 1),
              "yald_options NOPERSIST;  package a; endpackage; yald_options NOPERSIST;  package b; endpackage; "
              "yald_options iuo_in_ep;data ORVEP.out; y; enddata;");
    e.thread.vexa()->programRepo = nullptr;
    for (VexaRepoEntry *r : {&p1, &t1, &p2})
        r->text->ops->Destroy(r->text);
}

TEST(ProgramTextForTheDatabase, ATextWithoutItsHeaderIsReported)
{
    TextEnv e;
    EXPECT_EQ(e.build("data out.x; y;", 1), "<null>");
    EXPECT_TRUE(e.prog.reported(VEXA_MSG_INDB_NO_THREAD_HDR));
    EXPECT_EQ(e.build("thread t; y; endthread;", 0), "<null>");
    EXPECT_TRUE(e.prog.reported(VEXA_MSG_INDB_NO_DATA_HDR));
    EXPECT_EQ(e.build("/* only a comment */", 0), "<null>");
}

// Translated score programs compiled and run: the stored-program file in
// its plain and enciphered forms, the compile slot, and a table of flag
// sets whose programs run through the command-line host on SQLite.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver/store/program_cipher.h"
#include "score_env.h"

using namespace scoretest;

namespace {

using ScoreProgram = ScoreEnv;

// Drops the line breaks, turning a stored file into the single string that decryptInput is given.
std::string joined(const std::string &t)
{
    std::string out;
    for (char c : t)
        if (c != '\n')
            out += c;
    return out;
}

void replaceAll(std::string &s, const std::string &from, const std::string &to)
{
    // Moves past the inserted text, so a replacement that contains the search text is not replaced
    // again. The search text must not be empty, or the loop would not end.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// Describes one input x and one output p, both double, to match the package program "p = x * 2;"
// below.
const std::string kScoreXml = "<Score><Producer><Name>ORV Delvix</Name><Version>6.1</Version></Producer>"
                              "<Input count=\"1\"><Variable index=\"0\"><Name>x</Name><Type length=\"8\">double"
                              "</Type></Variable></Input><Output count=\"1\"><Variable index=\"0\"><Name>p</Name>"
                              "<Type>double</Type></Variable></Output></Score>";

} // namespace

// The stages share one instance: scorecode and encryptMethod stay set until they are replaced, so
// their order matters.
TEST_F(ScoreProgram, StoredPlainAndEnciphered)
{
    flags({VEXA_PF_TEST});
    // The semicolon inside the quotes must not end a line, while the two outside must.
    x.runText = str("put 'a;b' ; y = 1;");
    std::string p;
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(file("score_code"), "data _null_;\n method run();\n put 'a;b' ;\n y = 1;\n_return: ;\nend;\n enddata;\n");
    EXPECT_EQ(file("XML.txt"), "unknown\nunknown\n");
    EXPECT_FALSE(exists("Generic.txt"));

    v->scorecode = str("stored.txt");
    for (const char *method : {"AES", "orv"}) {
        SCOPED_TRACE(method);
        v->encryptMethod = str(method);
        ASSERT_EQ(translate(&p), 0u);
        const std::string stored = file("stored.txt");
        // The second header line depends on the method: 1.1 for AES and 1.0 for orv.
        const std::string head = std::string("YALD_STORED_PROGRAM\n") + (method[0] == 'A' ? "1.1" : "1.0") + "\n";
        EXPECT_EQ(stored.substr(0, head.size()), head);
        EXPECT_EQ(stored.find(p), std::string::npos) << "no plain text";
        // The round trip feeds the whole file back, header included, and must return exactly the
        // text that translate gave.
        v->decryptInput = str(joined(stored));
        QVString *out = str("");
        ASSERT_EQ(vexaDecrypt(v, out), 0u);
        EXPECT_EQ(text(out), p);
    }
    // A long program's base32 text goes in pieces of 200 characters.
    v->encryptMethod = str("aes");
    // The padding makes the text long enough for several pieces. More than 400 characters, checked
    // at the end, means at least three, so full lines are tested as well as the last one.
    x.runText = str(std::string(600, ' ') + "y = 2;");
    ASSERT_EQ(translate(&p), 0u);
    {
        std::vector<std::string> ls;
        std::string l;
        for (std::istringstream in(file("stored.txt")); std::getline(in, l);)
            ls.push_back(l);
        ASSERT_GT(ls.size(), 10u);
        // The line at index 4 holds the total number of characters, and the pieces start at index
        // 8.
        const size_t chars = std::stoul(ls[4]);
        size_t sum = 0;
        for (size_t i = 8; i < ls.size(); i++) {
            // Each piece but the last must be exactly 200 long, and the last holds what is left.
            // With 960 characters that is four lines of 200 and one of 960 - 800 = 160.
            EXPECT_EQ(ls[i].size(), i + 1 < ls.size() ? 200u : chars - sum) << i;
            sum += ls[i].size();
        }
        EXPECT_EQ(sum, chars);
        EXPECT_GT(chars, 400u);
    }
    v->encryptMethod = str("rot");
    ASSERT_EQ(translate(&p), 0u);
    EXPECT_EQ(file("stored.txt").substr(0, 13), "data _null_;\n") << "another method stores plain lines";
    v->scorecode = str("../escape");
    EXPECT_EQ(translate(&p), 2u) << "scorecode names a file of vosktdir";
}

// Takes the slot through its outcomes on one instance: a good compile, a failed one, compiling
// switched off, and text kept instead of compiled.
TEST_F(ScoreProgram, TheCompileSlotCompilesKeepsOrLeavesTheText)
{
    flags({VEXA_PF_TEST});
    x.runText = str("put 'compiled';");
    EXPECT_EQ(v->iface.compilePLODEB(v, &x), 0u);
    EXPECT_NE(v->compiledModule, nullptr);
    x.runText = str("this is no statement;");
    EXPECT_NE(v->iface.compilePLODEB(v, &x), 0u) << "the compile's result";
    // The same bad text now returns 0, which shows that it was never compiled.
    qved_pfSet(v, VEXA_PF_NOCOMP);
    EXPECT_EQ(v->iface.compilePLODEB(v, &x), 0u) << "nothing compiled";
    // Cleared first, so the next 0 can only come from the VEXA_PF_PLODE_TO_C path.
    qved_pfClear(v, VEXA_PF_NOCOMP);
    qved_pfSet(v, VEXA_PF_PLODE_TO_C);
    // Removes any copy left by the calls above, so the check below speaks for this call alone.
    std::remove(path("score_code").c_str());
    EXPECT_EQ(v->iface.compilePLODEB(v, &x), 0u);
    EXPECT_FALSE(exists("score_code"));
    ASSERT_NE(v->storedProgName, nullptr);
    EXPECT_NE(text(v->storedProgName).find("this is no statement;"), std::string::npos);
}

// Each flag set's program, with the names a host gives the in-database
// tables and macro texts (ORVEP -> the connection's own catalog), runs
// through the command-line host; table readers double x into y.  The
// command-line host finds a thread program only when it persists, so the
// thread form runs without the in-database host's "nopersist".
TEST_F(ScoreProgram, FlagSetsCompileAndRun)
{
    // xml chooses whether kScoreXml is supplied. expect is the host's exact output; the table
    // readers print nothing and are checked through their rows instead.
    struct Case {
        const char *name;
        std::vector<unsigned> flags;
        bool xml, readsTable;
        const char *after; // a program the host runs it with
        const char *expect;
    } cases[] = {
        {"plain", {}, false, false, "", "ran\n"},
        {"test", {VEXA_PF_TEST}, false, false, "", "ran\n"},
        {"ep", {VEXA_PF_EP}, true, true, "", ""},
        {"aster", {VEXA_PF_ASTER}, false, true, "", ""},
        {"tera", {VEXA_PF_TERA}, true, true, "", ""},
        {"macro", {VEXA_PF_MACRO}, false, true, "", ""},
        {"epthread", {VEXA_PF_EP, VEXA_PF_EPTHREAD}, false, true, "", ""},
        {"scthr", {VEXA_PF_SCTHR}, true, true,
         "data main.out; dcl thread score_thread t; method run(); set from t; end; enddata;", ""},
        {"package_db2", {VEXA_PF_PACKAGE, VEXA_PF_DB2}, true, false,
         "data _null_; method run(); put 'ran'; end; enddata;", "ran\n"},
        {"package_args", {VEXA_PF_PACKAGE, VEXA_PF_PKGARGS}, true, false,
         "data _null_; method run(); put 'ran'; end; enddata;", "ran\n"},
    };
    const std::string yald = std::string(YALD_BINARY_DIR) + "/bin/yald";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one instance, so flags left from the previous case would change this
        // one's program.
        for (auto &b : v->parmFlags)
            b = 0;
        flags({VEXA_PF_PLODE_TO_C});
        for (unsigned f : c.flags)
            qved_pfSet(v, f);
        v->scorexml = c.xml ? str(kScoreXml) : nullptr;
        // Drops the declarations of the previous case, which also means the instance and pool must
        // be set again.
        x = {};
        x.instance = v;
        x.pool = v->pool;
        const bool package = std::find(c.flags.begin(), c.flags.end(), unsigned(VEXA_PF_PACKAGE)) != c.flags.end();
        // A package gets its output p from the XML; the other programs assign y and need it
        // declared.
        if (!package)
            declare(1, 8, {"y"});
        x.runText = str(package ? "p = x * 2;" : c.readsTable ? "y = x * 2;" : "put 'ran';");
        std::string p;
        ASSERT_EQ(translate(&p), 0u);
        for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"ORVEP.", "main."}, {" nopersist", ""}, {"&SCORE_INPUT", "main.in"}, {"&SCORE_THREAD", "score_thread"},
                 {"&ORVEP_IN", "main.in"}, {"&ORVEP_OUT", "main.out"}, {"&SCOREPACK/overwrite=yes", "scorepack"}})
            replaceAll(p, from, to);
        // The temporary stream closes at the end of this statement, so the program is fully on
        // disk before the host reads it.
        std::ofstream(path("prog.yald")) << p << "\n" << c.after << "\n";
        const std::string db = path("t.db");
        // Each case starts with a new database; create table would fail on one that already holds
        // the table. The name in is an SQL keyword, hence the quotes around it, escaped once more
        // for the shell.
        std::remove(db.c_str());
        ASSERT_EQ(run("sqlite3 '" + db + "' \"create table \\\"in\\\"(x double, c varchar(4)); insert into \\\"in\\\" "
                      "values (1, 'a'), (2, 'b');\""),
                  0);
        std::string out;
        // Runs inside the test's folder because the database and program are given as relative
        // names.
        EXPECT_EQ(run("cd '" + absolute + "' && '" + yald + "' --db t.db prog.yald", &out), 0) << p << "\n" << out;
        // run also captures standard error, so a stray warning fails the case even when the exit
        // status is 0.
        EXPECT_EQ(out, c.expect) << p;
        if (c.readsTable) {
            std::string rows;
            EXPECT_EQ(run("sqlite3 '" + db + "' 'select y, c from out order by x'", &rows), 0);
            // Inputs 1 and 2 double to 2.0 and 4.0. c must come through unchanged, and x must
            // reach the output as well, since the query sorts by it.
            EXPECT_EQ(rows, "2.0|a\n4.0|b\n") << p;
        }
    }
}

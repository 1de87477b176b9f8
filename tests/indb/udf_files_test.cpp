// The SQL text files, Generic.txt, the Netezza C++ file and the wrapper
// writer's refusals, read back line by line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <fstream>

#include "core/comp.h"
#include "indb/udf/udf.h"
#include "udf_env.h"

using namespace yaldtest;

namespace {

// The parameter lines go between the method's header and its end, so an empty argument makes a
// published method without parameters and without statements.
std::string program(const std::string &parms)
{
    return "data _null_;\nt_udf method score(#scoredata _indata, #scoredata _outdata);\n" + parms + "end;\nenddata;\n";
}

// age (DOUBLE, 0) and region (CHAR 8, 1) in; p_bad (DOUBLE, 0) kept out.
const std::string kExample = "#scoreparm age 1 8 I 0 1;\n#scoreparm region 2 8 I 1 1;\n#scoreparm p_bad 1 8 O 0 1;\n";

using Lines = std::vector<std::string>;

TEST(UdfFiles, Db2CreateFileIsTheDocumentedStatement)
{
    UdfCompile u("udf_files_db2");
    u.flag(VEXA_PF_DB2);
    // The prefix is joined to the output's name with an underscore, and it also names the shared
    // object: SC_p_bad in SC.so.
    u.prefix("SC");
    u.objectDir("/opt/udf/");
    ASSERT_EQ(u.compile(program(kExample)), 0);
    EXPECT_EQ(lines(u.file("CreateFunction.txt")),
              (Lines{"CREATE FUNCTION \"SC_p_bad\"", "(", " double,", " varchar(8)", ")", "RETURNS double", "LANGUAGE C",
                     "NO SQL", "PARAMETER STYLE SQL", "DETERMINISTIC", "FENCED THREADSAFE", "NO EXTERNAL ACTION",
                     "ALLOW PARALLEL", "NULL CALL", "EXTERNAL NAME '/opt/udf/SC.so!SC_p_bad'", " "}));
    EXPECT_FALSE(u.exists("ReplaceFunction.txt"));
    EXPECT_EQ(lines(u.file("DropFunction.txt")), (Lines{"DROP FUNCTION \"SC_p_bad\";", " "}));
    // The closing bracket sits on the last type's line here, followed by a blank, unlike the
    // create statement, where it has a line of its own.
    Lines alter = {"ALTER FUNCTION \"SC_p_bad\"", "(", " double,", " varchar(8)) ", "FENCED THREADSAFE",
                   "EXTERNAL NAME '/opt/udf/SC.so!SC_p_bad'", " "};
    EXPECT_EQ(lines(u.file("AlterFenced.txt")), alter);
    // Index 4 is the fencing line, the one line in which the two alter files differ.
    alter[4] = "NOT FENCED THREADSAFE";
    EXPECT_EQ(lines(u.file("AlterNotFenced.txt")), alter);
    // The generic list shows name, type, length and direction. It leaves out the position and the
    // kept flag, and its names carry no prefix.
    EXPECT_EQ(lines(u.file("Generic.txt")), (Lines{"age 1 8 I", "region 2 8 I", "p_bad 1 8 O"}));
}

TEST(UdfFiles, PostgresNondeterministicWithALongerResult)
{
    UdfCompile u("udf_files_pg");
    u.flag(VEXA_PF_PG);
    // This flag is what turns up as VOLATILE in the statement below.
    u.c()->flags |= VEXAC_NONDETERM;
    ASSERT_EQ(u.compile(program("#scoreparm age 1 8 I 0 1;\n#scoreparm descr 2 32 O 0 1;\n")), 0);
    // The result is one longer than the declared length, 32 giving varchar(33). Without a prefix
    // the function keeps its bare name and the object is called xxx.so.
    Lines create = {"CREATE FUNCTION \"descr\"", "(", " float8", ")", "RETURNS varchar(33)", "AS ",
                    "'xxx.so', 'descr'", "LANGUAGE C", "VOLATILE", "CALLED ON NULL INPUT", ";", " "};
    EXPECT_EQ(lines(u.file("CreateFunction.txt")), create);
    // The replace file differs from the create file in its first line alone, so the same list is
    // reused.
    create[0] = "CREATE OR REPLACE FUNCTION \"descr\"";
    EXPECT_EQ(lines(u.file("ReplaceFunction.txt")), create);
    // The drop statement repeats the argument types for this target, where the DB2 one gives just
    // the name.
    EXPECT_EQ(lines(u.file("DropFunction.txt")), (Lines{"DROP FUNCTION \"descr\"", "(", " float8", ");", " "}));
    EXPECT_FALSE(u.exists("AlterFenced.txt"));
    EXPECT_FALSE(u.exists("AlterProtected.txt"));
}

TEST(UdfFiles, TeradataStatementsNameTheirSourcesAndHeaders)
{
    UdfCompile u("udf_files_td");
    u.flag(VEXA_PF_TERA);
    u.flag(VEXA_PF_TERAMULTI);
    u.flag(VEXA_PF_INDB_NLS);
    u.prefix("SC");
    ASSERT_EQ(u.compile(program(kExample + "#scoreparm grade 2 4 O 1 1;\n")), 0);
    // Source and header paths in the clauses start with the compile's folder, relative to the
    // output folder.
    const std::string d = "udf_files_td/";
    Lines clause = {"EXTERNAL NAME 'SL!\"zolxfbrs\"'", "'!CI!qvcsparm!" + d + "qvcsparm.h'"};
    // The stub's statement lists seven headers, while a wrapper's statement needs just the
    // qvcsparm.h clause above.
    Lines stub = {"CREATE FUNCTION \"SC_scorestub\"()", "RETURNS INTEGER", "LANGUAGE C", "NO SQL", "PARAMETER STYLE SQL",
                  "EXTERNAL NAME 'SL!\"zolxfbrs\"'", "'!CI!zolt!" + d + "zolt.h'", "'!CI!ufmt!" + d + "ufmt.h'",
                  "'!CI!yaldw!" + d + "yaldw.h'", "'!CI!zoltnlsp!" + d + "zoltnlsp.h'",
                  "'!CI!zoltencodings!" + d + "zoltencodings.h'", "'!CI!zoltlocales!" + d + "zoltlocales.h'",
                  "'!CI!qvcsparm!" + d + "qvcsparm.h'", "'!CS!SC_scorestub!" + d + "udf.c';", " "};
    Lines create = stub;
    // Both functions take the same inputs and differ in name and result; grade has length 4 and so
    // returns varchar(5).
    for (Lines f : {Lines{"CREATE FUNCTION \"SC_p_bad\"", "(", "\"AGE\" float,",
                          "\"REGION\" varchar(8) CHARACTER SET UNICODE", ")", "RETURNS float"},
                    Lines{"CREATE FUNCTION \"SC_grade\"", "(", "\"AGE\" float,",
                          "\"REGION\" varchar(8) CHARACTER SET UNICODE", ")",
                          "RETURNS varchar(5) CHARACTER SET UNICODE"}}) {
        // Cuts the bare output name out of the first line: what follows SC_ is p_bad with its
        // closing quote, which pop_back then drops.
        std::string out = f[0].substr(std::string("CREATE FUNCTION \"SC_").size());
        out.pop_back();
        for (const char *l : {"LANGUAGE C", "NO SQL", "PARAMETER STYLE SQL", "CALLED ON NULL INPUT"}) f.push_back(l);
        for (const std::string &l : clause) f.push_back(l);
        // The symbol carries the prefix but the file does not: SC_p_bad comes from p_bad.c.
        f.push_back("'!CS!SC_" + out + "!" + d + out + ".c';");
        f.push_back(" ");
        create.insert(create.end(), f.begin(), f.end());
    }
    EXPECT_EQ(lines(u.file("CreateFunction.txt")), create);
    EXPECT_EQ(lines(u.file("ReplaceFunction.txt"))[0], "REPLACE FUNCTION \"SC_scorestub\"()");
    // The stub is created first but dropped last, after the functions that follow it in the create
    // file.
    EXPECT_EQ(lines(u.file("DropFunction.txt")),
              (Lines{"DROP FUNCTION \"SC_p_bad\";", " ", "DROP FUNCTION \"SC_grade\";", " ",
                     "DROP FUNCTION \"SC_scorestub\";", " "}));
    EXPECT_EQ(lines(u.file("AlterProtected.txt")),
              (Lines{"ALTER FUNCTION \"SC_p_bad\" EXECUTE PROTECTED;", " ", "ALTER FUNCTION \"SC_grade\" EXECUTE PROTECTED;",
                     " ", "ALTER FUNCTION \"SC_scorestub\" EXECUTE PROTECTED;", " "}));
    EXPECT_EQ(lines(u.file("AlterUnprotected.txt"))[0], "ALTER FUNCTION \"SC_p_bad\" EXECUTE NOT PROTECTED;");
    // The unit holds the stub and the data size; the wrappers have files
    // of their own.
    std::string unit = u.file("udf.c");
    EXPECT_NE(unit.find("int SC_scorestub()"), std::string::npos);
    EXPECT_NE(unit.find("int SC_pdvsize()"), std::string::npos);
    EXPECT_NE(u.file("grade.c").find("void SC_grade("), std::string::npos);
    // The helper belongs to the character output: grade.c has it, and p_bad.c, whose result is a
    // double, must not. An unused static function would also be a warning under -Wall.
    EXPECT_NE(u.file("grade.c").find("static int _missres("), std::string::npos);
    EXPECT_EQ(u.file("p_bad.c").find("_missres"), std::string::npos);
}

TEST(UdfFiles, NetezzaWithoutPrefixNamesOneClassEverywhere)
{
    UdfCompile u("udf_files_nz");
    u.flag(VEXA_PF_NETEZZA);
    ASSERT_EQ(u.compile(program(kExample)), 0);
    // With no prefix the SQL name is plain p_bad, while the class is C_p_bad and the C wrapper is
    // _p_bad. The checks below follow these names through the C++ file and the unit.
    EXPECT_EQ(lines(u.file("CreateFunction.txt")),
              (Lines{"CREATE FUNCTION \"p_bad\"", "(", " double,", " varchar(8)", ")", "RETURNS double", "LANGUAGE CPP",
                     "PARAMETER STYLE npsgeneric", "CALLED ON NULL INPUT", "EXTERNAL CLASS NAME 'C_p_bad'",
                     "EXTERNAL HOST OBJECT 'xxx.o_x86'", "EXTERNAL NSPU OBJECT 'xxx.o_diab_ppc';", " "}));
    std::string cpp = u.file("udf.cpp");
    EXPECT_NE(cpp.find("class C_p_bad : public Udf"), std::string::npos);
    EXPECT_NE(cpp.find("    _p_bad\n"), std::string::npos);
    EXPECT_NE(u.file("udf.c").find("void _p_bad(\n"), std::string::npos);
    EXPECT_FALSE(u.exists("AlterFenced.txt"));
}

TEST(UdfFiles, PositionsStopAtTheFirstGapAndOnlyKeptOutputsCount)
{
    UdfCompile u("udf_files_gap");
    u.flag(VEXA_PF_DB2);
    // Input d sits at position 3 with nothing at 2, so the argument list ends after a and b.
    // Output x is not kept and does not appear either, although y comes after it at position 1.
    ASSERT_EQ(u.compile(program("#scoreparm a 1 8 I 0 1;\n#scoreparm b 1 8 I 1 1;\n#scoreparm d 1 8 I 3 1;\n"
                                "#scoreparm x 1 8 O 0 0;\n#scoreparm y 1 8 O 1 1;\n")),
              0);
    Lines create = lines(u.file("CreateFunction.txt"));
    // Guards the range taken below, since stepping an iterator beyond the end of the vector is
    // undefined.
    ASSERT_GE(create.size(), 5u);
    EXPECT_EQ((Lines{create.begin(), create.begin() + 5}), (Lines{"CREATE FUNCTION \"y\"", "(", " double,", " double", ")"}));
    EXPECT_EQ(lines(u.file("Generic.txt")), (Lines{"a 1 8 I", "b 1 8 I", "y 1 8 O"}));
    EXPECT_EQ(lines(u.file("DropFunction.txt")), (Lines{"DROP FUNCTION \"y\";", " "}));
}

TEST(UdfFiles, NoKeptOutputLeavesTheStatementFilesEmpty)
{
    UdfCompile u("udf_files_none");
    u.flag(VEXA_PF_DB2);
    ASSERT_EQ(u.compile(program("#scoreparm a 1 8 I 0 1;\n#scoreparm x 1 8 O 0 0;\n")), 0);
    EXPECT_EQ(u.file("CreateFunction.txt"), "");
    EXPECT_EQ(u.file("DropFunction.txt"), "");
    // The generic file is still written and lists the input; the output that is not kept is
    // missing from it.
    EXPECT_EQ(lines(u.file("Generic.txt")), (Lines{"a 1 8 I"}));
}

TEST(UdfFiles, QuotesInNamesAndFoldersCannotEndTheirSqlText)
{
    UdfCompile u("udf_files_quote");
    u.flag(VEXA_PF_DB2);
    // A double quote would end an SQL identifier, and the single quote in the folder below would
    // end a string literal. Both are expected doubled where they would do so.
    u.prefix("S\"C");
    u.objectDir("/opt/it's/");
    ASSERT_EQ(u.compile(program(kExample)), 0);
    Lines create = lines(u.file("CreateFunction.txt"));
    // The statement has the same 16 lines as in the plain DB2 case, which puts the EXTERNAL NAME
    // line at index 14.
    ASSERT_EQ(create.size(), 16u);
    EXPECT_EQ(create[0], "CREATE FUNCTION \"S\"\"C_p_bad\"");
    // The shared object keeps the prefix as given, the symbol is the C
    // identifier the wrapper defines.
    std::string unit = u.file("udf.c");
    // Inside single quotes just the single quote is doubled, so the prefix's double quote appears
    // once here and twice in the function's name above.
    size_t at = create[14].find("'/opt/it''s/S\"C.so!");
    ASSERT_NE(at, std::string::npos) << create[14];
    // What follows the exclamation mark is the symbol and the closing quote, and the quote is
    // removed next. The database looks the function up by this symbol, so the unit must define
    // exactly that name.
    std::string symbol = create[14].substr(create[14].find('!') + 1);
    symbol.pop_back();
    EXPECT_EQ(symbol.find('"'), std::string::npos);
    EXPECT_NE(unit.find("void " + symbol + "(\n"), std::string::npos) << symbol;
}

TEST(UdfFiles, AFileIsMadeNewAndNeverWrittenThroughALink)
{
    UdfCompile u("udf_files_link");
    u.flag(VEXA_PF_DB2);
    std::string outside = u.absolute + "/outside.txt";
    { std::ofstream(outside) << "keep\n"; }
    // One output name is a symbolic link and the other a hard link to the same file. Opening
    // either for writing in place would overwrite outside.txt, so the names have to be replaced by
    // new files.
    ASSERT_EQ(symlink(outside.c_str(), u.path("CreateFunction.txt").c_str()), 0);
    ASSERT_EQ(link(outside.c_str(), u.path("DropFunction.txt").c_str()), 0);
    ASSERT_EQ(u.compile(program(kExample)), 0);
    EXPECT_EQ(u.file("outside.txt"), "keep\n");
    // Reading through the same names now gives the generated statements, which shows that the
    // links themselves were replaced.
    EXPECT_EQ(lines(u.file("CreateFunction.txt"))[0], "CREATE FUNCTION \"p_bad\"");
    EXPECT_EQ(lines(u.file("DropFunction.txt"))[0], "DROP FUNCTION \"p_bad\";");
}

TEST(UdfFiles, AFileThatCannotBeMadeFailsTheGeneration)
{
    UdfCompile u("udf_files_nofile");
    u.flag(VEXA_PF_DB2);
    // A folder under the output's name blocks the file, as it cannot be opened for writing.
    ASSERT_EQ(mkdir(u.path("DropFunction.txt").c_str(), 0755), 0);
    // The result 2 comes from the generation step; a failure in parsing or checking would give -1.
    EXPECT_EQ(u.compile(program(kExample)), 2);
    // The files before it stay; those after it are not written.
    EXPECT_FALSE(lines(u.file("CreateFunction.txt")).empty());
    EXPECT_FALSE(u.exists("AlterFenced.txt"));
}

TEST(UdfFiles, NeoWritesTheScoreTableAndGenericOnly)
{
    UdfCompile u("udf_files_neo");
    u.flag(VEXA_PF_NEO);
    u.prefix("SC");
    ASSERT_EQ(u.compile(program(kExample + "#scoreparm grade 2 4 O 1 1;\n")), 0);
    std::string unit = u.file("udf.c");
    EXPECT_NE(unit.find("struct VEXA_SCORE_PARAM SC_score_out_parm[] = {"), std::string::npos);
    EXPECT_NE(unit.find("{\"_p_bad\",2,8,"), std::string::npos);
    // Both outputs are counted here, and the character count below covers just grade.
    EXPECT_NE(unit.find("int SC_score_nout_parm = 2;"), std::string::npos);
    EXPECT_NE(unit.find("int SC_score_nout_char = 1;"), std::string::npos);
    EXPECT_FALSE(u.exists("CreateFunction.txt"));
    EXPECT_EQ(lines(u.file("Generic.txt")), (Lines{"age 1 8 I", "region 2 8 I", "p_bad 1 8 O", "grade 2 4 O"}));
}

TEST(UdfFiles, NoPublishedMethodWritesNothing)
{
    UdfCompile u("udf_files_nomethod");
    u.flag(VEXA_PF_DB2);
    // The program is valid and compiles with 0, yet its run method is not published, so even the
    // generic file is left out.
    ASSERT_EQ(u.compile("data _null_;\nmethod run();\nend;\nenddata;\n"), 0);
    EXPECT_FALSE(u.exists("CreateFunction.txt"));
    EXPECT_FALSE(u.exists("Generic.txt"));
}

TEST(UdfFiles, APublishedMethodWithoutParametersIsRefused)
{
    UdfCompile u("udf_files_noparms");
    u.flag(VEXA_PF_DB2);
    // Generation refuses the program, and the message check below shows that the missing
    // parameters were the reason.
    EXPECT_EQ(u.compile(program("")), 2);
    EXPECT_TRUE(u.p.env.inst.reported(VEXA_MSG_UDF_NO_PARMS));
}

struct LimitCase {
    const char *label;
    std::vector<unsigned> flags;
    std::string prefix;
    // The full length of the name, first letters included. It must not be smaller than the length
    // of first, or the padding count would wrap.
    size_t nameLength;
    const char *first; // the name's first letters
    bool accepted;
};

class UdfNameLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(UdfNameLimit, OverlongNamesAreRefused)
{
    const LimitCase &k = GetParam();
    // The label becomes part of the folder's name, so labels must differ for the cases to keep
    // separate files.
    UdfCompile u(std::string("udf_limit_") + k.label);
    for (unsigned f : k.flags) u.flag(f);
    if (!k.prefix.empty()) u.prefix(k.prefix);
    // Pads the first letters with n up to the wanted length: "qj_" with 129 gives 126 of them.
    std::string name = k.first + std::string(k.nameLength - std::strlen(k.first), 'n');
    int32_t rc = u.compile(program("#scoreparm a 1 8 I 0 1;\n#scoreparm " + name + " 1 8 O 0 1;\n"));
    EXPECT_EQ(rc, k.accepted ? 0 : 2);
    // The message must appear exactly when the name is refused, so a refusal for another reason
    // fails the test.
    EXPECT_EQ(u.p.env.inst.reported(VEXA_MSG_UDF_NAME_LONG), !k.accepted);
}

// Each limit is tested on both sides. For Teradata the prefix counts: 20 letters, an underscore
// and 9 make 30, which passes, and 10 make 31, which does not. DB2 takes 128 and PostgreSQL 63.
// With VEXA_PF_RF a name of 129 passes unless it starts with qj_. The labels also name the cases,
// so they hold just letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Targets, UdfNameLimit,
    ::testing::Values(LimitCase{"td9", {VEXA_PF_TERA}, std::string(20, 'p'), 9, "o", true},
                      LimitCase{"td10", {VEXA_PF_TERA}, std::string(20, 'p'), 10, "o", false},
                      LimitCase{"db128", {VEXA_PF_DB2}, "", 128, "o", true},
                      LimitCase{"db129", {VEXA_PF_DB2}, "", 129, "o", false},
                      LimitCase{"pg63", {VEXA_PF_PG}, "", 63, "o", true},
                      LimitCase{"pg64", {VEXA_PF_PG}, "", 64, "o", false},
                      LimitCase{"rf", {VEXA_PF_DB2, VEXA_PF_RF}, "", 129, "o", true},
                      LimitCase{"rfqj", {VEXA_PF_DB2, VEXA_PF_RF}, "", 129, "qj_", false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(UdfFiles, TeradataStubNameMustLeaveRoom)
{
    UdfCompile u("udf_files_stub");
    u.flag(VEXA_PF_TERA);
    u.flag(VEXA_PF_TERAMULTI);
    u.prefix(std::string(20, 'p')); // 21 with "_", and "score": 26
    // The wrapper's own name, p_bad after the prefix, is just 26 long and would fit by the limit
    // tested above. The refusal therefore concerns the stub, as the message below confirms.
    EXPECT_EQ(u.compile(program(kExample)), 2);
    EXPECT_TRUE(u.p.env.inst.reported(VEXA_MSG_UDF_STUB_LONG));
}

TEST(UdfFiles, NetezzaFileWithoutKeptOutputHoldsItsHeaderOnly)
{
    UdfCompile u("udf_files_nzhead");
    u.flag(VEXA_PF_NETEZZA);
    ASSERT_EQ(u.compile(program("#scoreparm a 1 8 I 0 1;\n#scoreparm x 1 8 O 0 0;\n")), 0);
    Lines cpp = lines(u.file("udf.cpp"));
    // With no kept output the file has no class to define, so its length is fixed and the first
    // and last lines mark its ends. The last line is a single blank, as in the SQL files.
    ASSERT_EQ(cpp.size(), 21u);
    EXPECT_EQ(cpp.front(), "#ifdef LINUX");
    EXPECT_EQ(cpp.back(), " ");
}

} // namespace

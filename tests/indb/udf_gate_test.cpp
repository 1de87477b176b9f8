#include <gtest/gtest.h>
#include "udf_env.h"
using namespace yaldtest;
namespace {
const char *kProgram = "data _null_;\n"
                       "t_udf method score(#scoredata _indata, #scoredata _outdata);\n"
                       "#scoreparm age 1 8 I 0 1;\n#scoreparm rgn 2 8 I 1 1;\n"
                       "#scoreparm p_bad 1 8 O 0 1;\n#scoreparm grade 2 4 O 1 1;\n"
                       "p_bad = age * 2; grade = rgn;\nend;\nenddata;\n";
TEST(UdfGate, Explore)
{
    UdfCompile u("udf_explore");
    u.flag(VEXA_PF_PG);
    u.prefix("SC");
    EXPECT_EQ(u.compile(kProgram), 0);
    std::printf("%s\n", u.file("udf.c").c_str());
}
}

// Wrapper methods made from a host-extension package's method descriptions.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "comp_env.h"
#include "frontend/refs/packages.h"
#include "host/names/names.h"

using namespace yaldtest;

namespace {

// Feeds createMethods4Ext hand-made descriptions of extension methods and checks the method
// statements and reports that come out. A test makes parameter descriptions with parm, chains them
// through next, and hangs them on a method description that the compile context points to. The
// descriptions hold bare pointers to the names and to each other, so both are kept in deques,
// where adding at the end never moves earlier elements. parmOf gives null past the end of a
// parameter list, which shows where the list stops.
struct ExtEnv : ::testing::Test {
    void SetUp() override
    {
        env.vexa()->qvstring = stringFactory();
    }
    const QVChar *text(const std::string &s)
    {
        keep.push_back(q(s));
        return reinterpret_cast<const QVChar *>(keep.back().c_str());
    }
    VexaExtParm *parm(const std::string &name, int32_t sqltype, int64_t length, uint32_t flags)
    {
        parms.push_back(VexaExtParm{nullptr, text(name), (int64_t)name.size(), sqltype, length, flags});
        return &parms.back();
    }
    Sym *parmOf(Stmt *m, int i)
    {
        SList *p = m->u.method.parms;
        while (p && i--)
            p = p->next;
        return p ? p->u.sym : nullptr;
    }
    CompEnv env;
    std::deque<std::u32string> keep;
    std::deque<VexaExtParm> parms;
};

} // namespace

TEST_F(ExtEnv, NoDescriptionsNoMethods)
{
    EXPECT_EQ(createMethods4Ext(env.c), nullptr);
}

TEST_F(ExtEnv, AVarcharWithoutLengthTakesTheLongestLength)
{
    VexaExtParm *s = parm("s", QVTS_VARCHAR, 0, 0);
    s->next = parm("n", QVTS_INTEGER, 0, 0);
    VexaExtMethod m = {nullptr, text("echo"), 4, QVTS_DOUBLE, nullptr, s};
    env.c->extMethods = &m;
    Stmt *st = createMethods4Ext(env.c);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->kind, (uint32_t)VEXAC_StmtMethod);
    EXPECT_TRUE(st->u.method.kindFlags & 0x4u);
    Sym *p = parmOf(st, 0);
    ASSERT_NE(p, nullptr);
    // A length of 0 means none was given; the parameter then gets the largest signed 32-bit value.
    EXPECT_EQ(p->length, 2147483647);
    EXPECT_EQ(parmOf(st, 1)->type, (uint32_t)VEXA_TypeInt);
    ASSERT_NE(st->u.method.first, nullptr);
    EXPECT_EQ(st->u.method.first->kind, (uint32_t)VEXAC_StmtReturn);
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);
    // Building the methods must leave the global scope current again.
    EXPECT_EQ(VEXAC_CURSCOPE(env.c), env.global());
}

TEST_F(ExtEnv, AnInOutWithALengthIsWarnedAbout)
{
    VexaExtParm *s = parm("buf", QVTS_CHAR, 20, VEXA_XPARM_INOUT);
    VexaExtMethod m = {nullptr, text("fill"), 4, QVTS_TYPE_NULL, nullptr, s};
    env.c->extMethods = &m;
    Stmt *st = createMethods4Ext(env.c);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_EXT_INOUT_LEN));
    EXPECT_TRUE(parmOf(st, 0)->flags & VEXA_SYMF_BYREF);
    // With no return type the body starts with a void statement, where echo, which returns a
    // double, starts with a return.
    EXPECT_EQ(st->u.method.first->kind, (uint32_t)VEXAC_StmtVoid);
    // The length on the INOUT parameter brings only a warning; the compile is not marked as
    // failed.
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);
}

TEST_F(ExtEnv, AnInOutOnAMethodThatReturnsEndsTheParameters)
{
    VexaExtParm *a = parm("a", QVTS_DOUBLE, 0, 0);
    a->next = parm("b", QVTS_DOUBLE, 0, VEXA_XPARM_INOUT);
    a->next->next = parm("c", QVTS_DOUBLE, 0, 0);
    VexaExtMethod m = {nullptr, text("calc"), 4, QVTS_DOUBLE, nullptr, a};
    env.c->extMethods = &m;
    Stmt *st = createMethods4Ext(env.c);
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_EXT_INOUT_RET));
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
    ASSERT_NE(parmOf(st, 0), nullptr);
    // The list stops at b, the offending parameter, so c is left out too although nothing is wrong
    // with it.
    EXPECT_EQ(parmOf(st, 1), nullptr);
}

TEST_F(ExtEnv, AReturnTypeWithoutAYaldFormIsReported)
{
    VexaExtMethod m = {nullptr, text("odd"), 3, QVTS_FLOAT, nullptr, nullptr};
    env.c->extMethods = &m;
    createMethods4Ext(env.c);
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_EXT_RETURN_TYPE));
}

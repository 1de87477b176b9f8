// The statement object's helpers: which names a {DROP, KEEP} pair leaves
// out, when generated code may use the getter without BY, and the run-time
// entries on a statement that never started reading.
#include <gtest/gtest.h>

#include <string>

#include "comp_env.h"
#include "core/vexa_int.h"
#include "host/names/names.h"
#include "runtime/qvedset.h"
#include "sema/symtab.h"

using namespace yaldtest;

namespace {

// Only a view of s: the pointer is good as long as the string is, so dropped keeps its string in a
// variable.
const QVChar *qt(const std::u32string &s) { return reinterpret_cast<const QVChar *>(s.c_str()); }

htbl *names(CompEnv &env, std::initializer_list<const char *> list)
{
    // The table comes from env's compile pool and must not be used after env is gone.
    htbl *t = qved_allocHash(env.c, env.compPool, 8);
    for (const char *n : list)
        symIn(t, n, VEXA_SymVar, VEXA_TypeNone);
    return t;
}

bool dropped(const htbl *drop, const htbl *keep, const char *name)
{
    // Widens the name char by char, which is right for ASCII names only.
    std::u32string n(name, name + std::char_traits<char>::length(name));
    return qvedIsDropped(drop, keep, qt(n), int32_t(n.size())) != 0;
}

} // namespace

TEST(QvedsetHelpers, DropWinsOverKeepAndNeitherDropsNothing)
{
    CompEnv env;
    // The name c is in neither table and so tells the two rules apart: it stays under DROP {a} and
    // goes under KEEP {b} alone.
    htbl *drop = names(env, {"a"}), *keep = names(env, {"b"});
    EXPECT_TRUE(dropped(drop, keep, "a"));
    EXPECT_FALSE(dropped(drop, keep, "c")) << "with a DROP table the KEEP table is not asked";
    EXPECT_FALSE(dropped(nullptr, keep, "b"));
    EXPECT_TRUE(dropped(nullptr, keep, "c"));
    EXPECT_FALSE(dropped(nullptr, nullptr, "anything"));
}

TEST(QvedsetHelpers, TheSlimGetterNeedsNoByKeysOutsideThreadPrograms)
{
    CompEnv env;
    QVEDSET set{};
    EXPECT_EQ(qvedsetUseSlim(&set, env.c), 1);
    QVEDSET_BYKEY key{};
    // One zeroed key is enough to turn the answer, so it is the presence of a BY list that counts
    // here.
    set.byKeys = &key;
    EXPECT_EQ(qvedsetUseSlim(&set, env.c), 0);
}

TEST(QvedsetHelpers, AStatementThatNeverReadHasNoRowsAndEndsQuietly)
{
    QVEDSET set{};
    // The control block is null as well, so both getters have to answer from the zeroed statement
    // alone.
    EXPECT_EQ(qvedsetNBGetRow(nullptr, &set), (QVStatus)VEXA_DONE);
    EXPECT_EQ(qvedsetNBGetRowSlim(nullptr, &set), (QVStatus)VEXA_DONE);
    EXPECT_EQ(qvedsetNBDestroy(nullptr, &set), 0u);
    EXPECT_EQ(qvedsetDestroy(&set, 1), 0u) << "a statement that is not live is left alone";
}

// RETAIN initial values, variable-list prefixes of alias arrays and the
// extern tables of an instance.
#include <string>

#include <gtest/gtest.h>

#include <qvkernel/containers/qveaa.h>

#include "comp_env.h"
#include "frontend/scan/literals.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "test_extensions.h"

namespace {

using namespace yaldtest;

// Enters a symbol of type double under the given name in scope h. The kind is open so that the
// alias test can make array symbols with the same helper; the type stays double for those too.
Sym *var(htbl *h, const std::string &name, uint32_t kind = VEXA_SymVar)
{
    return symIn(h, name, kind, VEXA_TypeDouble);
}

// Gives x two initial values in turn. The second replaces the first without unlinking it: the old
// statement stays in the prologue's list as a null statement that makes no code, and the new one
// is appended behind it, so the links on both sides stay valid.
TEST(Retain, InitialValueGoesIntoThePrologue)
{
    CompEnv env;
    Sym *x = var(env.global(), "x");
    std::u32string one = q("1"), two = q("2");
    MethodRec *pro = &env.c->prologue->u.method;
    // An ordinary method is made current so that the checks can tell the two lists apart: the
    // assignment must land in the prologue while curMethod comes back unchanged.
    MethodRec *current = &env.addMethod("m")->u.method;
    env.c->curMethod = current;
    // A line number set by hand, so that first->line shows the statement took the compile's
    // current line.
    env.c->line = 4;
    qved_iretain(env.c, x, LiteralExpression(env.c, reinterpret_cast<const QVChar *>(one.c_str()),
                                              VEXA_TypeDouble, 0));
    EXPECT_EQ(env.c->curMethod, current);
    EXPECT_TRUE(env.c->flags & VEXAC_RETAIN);
    EXPECT_TRUE(x->flags & VEXA_SYMF_IRETAIN);
    ASSERT_NE(pro->first, nullptr);
    Stmt *first = pro->first;
    EXPECT_EQ(first->kind, (uint32_t)VEXAC_StmtAssign);
    EXPECT_EQ(first->line, 4);
    EXPECT_EQ(first->u.assign.target, x);
    EXPECT_EQ(x->initstmt, first);

    qved_iretain(env.c, x, LiteralExpression(env.c, reinterpret_cast<const QVChar *>(two.c_str()),
                                              VEXA_TypeDouble, 0));
    // first still points to the statement of the value 1, now emptied. x->initstmt has moved on to
    // the statement of the value 2, which is the last in the list.
    EXPECT_EQ(first->kind, (uint32_t)VEXAC_StmtNull);
    EXPECT_TRUE(first->flags & VEXAC_STMT_NOCODE);
    EXPECT_EQ(pro->last, x->initstmt);
    EXPECT_EQ(first->next, pro->last);
    EXPECT_EQ(pro->last->prev, first);
}

// Builds one entry in zeroed pool memory, so fields not set here are zero. Because next is given
// at creation, a chain is built from its tail to its head.
PrefixEntry *prefix(CompEnv &env, const char *text, uint32_t flags, PrefixEntry *next = nullptr)
{
    auto *e = static_cast<PrefixEntry *>(
        env.compPool->ops->Alloc(env.compPool, sizeof(PrefixEntry), QVM_ZERO));
    std::u32string t = q(text);
    e->text = env.poolText(t);
    e->flags = flags;
    e->next = next;
    return e;
}

// The chain is zz (not active), then ab (active), and the search passes over zz to return ab.
// Closing the head hides the active entry behind it. An empty chain and one without an active
// entry both give null.
TEST(Prefixes, FirstActiveEntryOfAnOpenChain)
{
    CompEnv env;
    PrefixEntry *active = prefix(env, "ab", VEXA_PREFIX_ACTIVE);
    PrefixEntry *chain = prefix(env, "zz", 0, active);
    EXPECT_EQ(qved_FirstPrefix(chain), active);
    EXPECT_EQ(qved_FirstPrefix(nullptr), nullptr);
    chain->flags |= VEXA_PREFIX_CLOSED;
    EXPECT_EQ(qved_FirstPrefix(chain), nullptr);
    EXPECT_EQ(qved_FirstPrefix(prefix(env, "q", 0)), nullptr);
}

// A prefix covers a name that begins with it, the full name included, but not a shorter one: abc
// covers abc, abcd does not. For quoted names the closing quote of the prefix cannot count, since
// "Ab" has a quote where "Abc" has its c and still covers it.
TEST(Prefixes, CoverNamesCaseInsensitivelyUnlessQuoted)
{
    CompEnv env;
    struct { const char *prefix; const char *name; bool covered; } cases[] = {
        {"AB", "abc", true},   {"abc", "abc", true},     {"abcd", "abc", false},
        {"x", "abc", false},   {"\"Ab\"", "\"Abc\"", true}, {"\"ab\"", "\"Abc\"", false},
    };
    for (const auto &pc : cases) {
        // Names repeat among the cases, so each gets a table of its own. The flag is set before
        // the name is entered.
        htbl *h = qved_allocHash(env.c, env.compPool, 256);
        h->flags |= VEXA_HTBL_QUOTED_CASE;
        Sym *s = var(h, pc.name);
        EXPECT_EQ(qved_PrefixCoversSymName(prefix(env, pc.prefix, VEXA_PREFIX_ACTIVE), s) != 0,
                  pc.covered)
            << pc.prefix << " " << pc.name;
    }
    Sym *s = var(env.global(), "abc");
    EXPECT_FALSE(qved_PrefixCoversSymName(prefix(env, "a", 0), s)); // not active
}

// Of three symbols only a is listed: b has the same active prefix but its array lacks the alias
// flag, and c is no array at all.
TEST(Prefixes, ActivePrefixVarsListsAliasArraysWithAnActivePrefix)
{
    CompEnv env;
    auto *alias = static_cast<ArrayRec *>(
        env.compPool->ops->Alloc(env.compPool, sizeof(ArrayRec), QVM_ZERO));
    alias->flags = VEXA_ARRF_ALIAS;
    alias->prefixes = prefix(env, "p", VEXA_PREFIX_ACTIVE);
    auto *plain = static_cast<ArrayRec *>(
        env.compPool->ops->Alloc(env.compPool, sizeof(ArrayRec), QVM_ZERO));
    plain->prefixes = prefix(env, "p", VEXA_PREFIX_ACTIVE);
    Sym *a = var(env.global(), "a", VEXA_SymArr);
    a->info = alias;
    Sym *b = var(env.global(), "b", VEXA_SymArr);
    b->info = plain;
    var(env.global(), "c");
    SymList *l = qvedActivePrefixVars(env.global());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->sym, a);
    EXPECT_EQ(l->next, nullptr);
    // Building the list must not leave the table marked as fixed.
    EXPECT_EQ(env.c->flags & VEXAC_HTBL_FIXED, 0u);
    EXPECT_EQ(qved_SymFirstPrefix(b), nullptr);
    EXPECT_EQ(qvedActivePrefixVars(nullptr), nullptr);
}

// The calls pass 0 as the key length, so the key width does not come from the caller; the value's
// size is given with each Add.
TEST(ExternSymtab, FourByteKeysAndEightByteValues)
{
    LoadedExtension eaa{QVEAA_EXT_NAME};
    auto *f = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
    ASSERT_NE(f, nullptr);
    auto *a = static_cast<QVEAA *>(qved_createExternSymtab(f));
    ASSERT_NE(a, nullptr);
    uint32_t key = 7;
    uint64_t value = 0x1122334455667788ull;
    EXPECT_EQ(a->ops->Add(a, &key, 0, &value, sizeof value), 0u);
    void *stored = nullptr;
    EXPECT_EQ(a->ops->Find(a, &key, 0, &stored), 0u);
    // Find hands back the address of the stored value, hence the cast and the extra dereference.
    EXPECT_EQ(*static_cast<uint64_t *>(stored), value);
    // A program has as many variables as it declares: the table takes them all.
    for (uint32_t k = 100; k < 1100; k++) EXPECT_EQ(a->ops->Add(a, &k, 0, &value, sizeof value), 0u) << k;
    // Key 7 and the 1000 keys from 100 to 1099 make 1001; 7 lies outside that range, so no key is
    // added twice.
    EXPECT_EQ(a->ops->Count(a), 1001);
    // The table goes while eaa, whose factory made it, is still in scope.
    a->ops->Destroy(a);
    EXPECT_EQ(qved_createExternSymtab(nullptr), nullptr);
}

} // namespace

// The scope stack of an execution block: push, growth, pop, pop-all, and
// the debugger variables of a scope.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/vexac_exec.h"
#include "host/names/names.h"
#include "host/run/scope.h"
#include "run_env.h"
#include "sema/symtab.h"

namespace {

using namespace yaldtest;

// Pushes and pops scopes on an execution block and watches three things: the stack's array, which
// grows by five entries at a time in the execution pool, the pointers into that array, and the
// debugger variables built from a scope's symbol table. qved_debvars works on a scope that has
// already been pushed, and qved_debvar then fills values into the records it made. Several tests
// compare a pool's block count before and after, so that anything a pop or a free leaves behind
// shows up as a difference.
const QVChar *Q(const char32_t *s) { return reinterpret_cast<const QVChar *>(s); }

std::string nameOf(const QVString *s)
{
    return utf8(s->text, size_t(s->length));
}

// The eleven pushes cross two growth steps: the capacity is 5 for the first five, 10 from the
// sixth and 15 at the eleventh. The flags serve as markers that show the older entries were
// carried over.
TEST(ScopeStack, PushGrowsByFiveInTheBlocksPool)
{
    RunEnv env;
    VEXAC_EXEC *gcb = env.gcb();
    std::vector<TestPool *> pools;
    for (int i = 0; i < 6; i++) {
        pools.push_back(new TestPool("program data"));
        qved_allocscope(env.vexa(), gcb, pools.back()->pool, nullptr, Q(U"m"), 1, i);
        EXPECT_EQ(gcb->nscopes, i + 1);
        EXPECT_EQ(gcb->scopecap, i < 5 ? 5 : 10);
        EXPECT_EQ(pools.back()->blocks(), 0u) << "nothing comes from the pushed pool";
    }
    // The pools handed to the pushes may go while the stack lives on.
    for (TestPool *p : pools)
        delete p;
    // A null pool is accepted, as a push only records the pool in its entry.
    for (int i = 0; i < 5; i++)
        qved_allocscope(env.vexa(), gcb, nullptr, nullptr, Q(U"n"), 1, 10 + i);
    EXPECT_EQ(gcb->nscopes, 11);
    EXPECT_EQ(gcb->scopecap, 15);
    EXPECT_EQ(gcb->scopes[5].flags, 5u);
    // The eleventh entry was pushed with i = 4, so its flags are 10 + 4 = 14.
    EXPECT_EQ(gcb->scopes[10].flags, 14u);
    qved_freescope(env.vexa(), gcb, 1);
}

TEST(ScopeStack, FreeingTheStackGivesItsArrayBackToTheBlocksPool)
{
    RunEnv env;
    VEXAC_EXEC *gcb = env.gcb();
    const uint64_t before = env.execPool.blocks();
    // Seven pushes need two arrays, of five and then ten entries, so the count returns to its
    // start only if the outgrown array was given back too.
    for (int i = 0; i < 7; i++)
        qved_allocscope(env.vexa(), gcb, nullptr, nullptr, Q(U"m"), 1, i);
    EXPECT_GT(env.execPool.blocks(), before);
    qved_freeScopeStack(env.vexa(), gcb);
    EXPECT_EQ(env.execPool.blocks(), before);
    EXPECT_EQ(gcb->scopes, nullptr);
    EXPECT_EQ(gcb->nscopes, 0);
    EXPECT_EQ(gcb->scopecap, 0);
    qved_freeScopeStack(env.vexa(), gcb); // a stack already freed: nothing to do
    qved_allocscope(env.vexa(), gcb, nullptr, nullptr, Q(U"again"), 5, 0);
    EXPECT_EQ(gcb->scopecap, 5) << "a freed stack grows again from nothing";
    qved_freeScopeStack(env.vexa(), gcb);
}

TEST(ScopeStack, TheDebuggersStepScopeMovesWithTheStack)
{
    RunEnv env;
    VEXAC_EXEC *gcb = env.gcb();
    VexaDebugBlock debug{};
    // The debug block is a local of this test, so it must be detached again before the test ends.
    env.vexa()->debug = &debug;
    for (int i = 0; i < 5; i++)
        qved_allocscope(env.vexa(), gcb, nullptr, nullptr, Q(U"m"), 1, i);
    // The five entries are all in use, so the next push has to replace the array while the
    // debugger still points at entry 2 of the old one.
    debug.stepScope = &gcb->scopes[2];
    qved_allocscope(env.vexa(), gcb, nullptr, nullptr, Q(U"m"), 1, 5); // the stack moves
    EXPECT_EQ(debug.stepScope, static_cast<void *>(&gcb->scopes[2]));
    int outside = 0;
    debug.stepScope = &outside; // not an entry of this stack: left alone
    // These pushes bring the stack from six entries to eleven, past the capacity of 10, so the
    // array is replaced a second time while the pointer lies outside it.
    for (int i = 0; i < 5; i++)
        qved_allocscope(env.vexa(), gcb, nullptr, nullptr, Q(U"m"), 1, 6 + i);
    EXPECT_EQ(debug.stepScope, static_cast<void *>(&outside));
    env.vexa()->debug = nullptr;
    qved_freescope(env.vexa(), gcb, 1);
}

TEST(ScopeStack, EntryFieldsAndNameLength)
{
    RunEnv env;
    VEXAC_EXEC *gcb = env.gcb();
    htbl table = {};
    EXPECT_EQ(qved_curscope(gcb), nullptr);
    EXPECT_EQ(qved_globalscope(gcb), nullptr);
    // The length 0 asks for counting, which gives 6 for "global". The next push passes 4 for a
    // longer name, and that length is taken as given.
    qved_allocscope(env.vexa(), gcb, env.instancePool.pool, &table, Q(U"global"), 0, 3);
    qved_allocscope(env.vexa(), gcb, env.instancePool.pool, nullptr, Q(U"method"), 4, 0);
    VEXA_SCOPE *g = qved_globalscope(gcb);
    VEXA_SCOPE *cur = qved_curscope(gcb);
    EXPECT_EQ(g, &gcb->scopes[0]);
    EXPECT_EQ(cur, &gcb->scopes[1]);
    EXPECT_EQ(g->namelen, 6) << "a length below 1 counts up to the terminator";
    EXPECT_EQ(g->table, &table);
    EXPECT_EQ(g->flags, 3u);
    EXPECT_EQ(g->vexa, env.vexa());
    EXPECT_EQ(g->pool, env.instancePool.pool);
    EXPECT_EQ(cur->namelen, 4);
    EXPECT_EQ(cur->step, 0);
    EXPECT_EQ(cur->ndebvars, 0);
    qved_freescope(env.vexa(), gcb, 1);
}

TEST(ScopeStack, PopOneAndPopAll)
{
    RunEnv env;
    VEXAC_EXEC *gcb = env.gcb();
    for (int i = 0; i < 3; i++)
        qved_allocscope(env.vexa(), gcb, nullptr, nullptr, Q(U"s"), 1, 0);
    // Marks the entry, so that the check after the pop shows the slot was wiped and not merely
    // dropped from the count.
    gcb->scopes[2].step = 1;
    qved_freescope(env.vexa(), gcb, 0);
    EXPECT_EQ(gcb->nscopes, 2) << "all = 0 pops exactly one";
    // Reading past nscopes is fine here, because a pop lowers the count but keeps the array.
    EXPECT_EQ(gcb->scopes[2].name, nullptr);
    EXPECT_EQ(gcb->scopes[2].step, 0);
    qved_freescope(env.vexa(), gcb, 1);
    EXPECT_EQ(gcb->nscopes, 0);
    qved_freescope(env.vexa(), gcb, 0);
    qved_freescope(env.vexa(), gcb, 1);
    EXPECT_EQ(gcb->nscopes, 0) << "an empty stack stays empty";
    EXPECT_EQ(qved_curscope(gcb), nullptr);
}

// A scope table of a few symbols in two buckets.
struct TableFixture {
    struct Def {
        const char32_t *name;
        uint32_t kind, type;
        uint64_t flags;
    };
    // Sized once and never grown afterwards: the buckets and the next pointers refer to elements
    // of this vector, and a reallocation would leave them dangling.
    std::vector<Sym> syms;
    Sym *buckets[2] = {};
    htbl table = {};
    explicit TableFixture(std::initializer_list<Def> defs) : syms(defs.size())
    {
        size_t i = 0;
        for (const Def &d : defs) {
            Sym &s = syms[i];
            s.name = const_cast<QVChar *>(Q(d.name));
            s.namelen = int32_t(std::char_traits<char32_t>::length(d.name));
            s.kind = d.kind;
            s.type = d.type;
            s.flags = d.flags;
            // Symbols alternate between the buckets and go in at the head, so ten definitions
            // leave bucket 0 holding numbers 8, 6, 4, 2, 0 in that order.
            s.next = buckets[i % 2];
            buckets[i % 2] = &s;
            i++;
        }
        // The table points into this object, so a copied fixture would still refer to the
        // original's buckets.
        table.buckets = buckets;
        table.nbuckets = 2;
    }
};

// Sorted, so that a test does not depend on the order in which the symbol table is walked.
std::vector<std::string> debvarNames(const VEXA_SCOPE *sc)
{
    std::vector<std::string> names;
    for (const VEXA_DEBVAR *v = sc->debvars; v; v = v->next)
        names.push_back(nameOf(v->name));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DebuggerVariables, WhichSymbolsAreShown)
{
    RunEnv env;
    TableFixture t({
        {U"i", VEXA_SymVar, VEXA_TypeInt, 0},
        {U"d", VEXA_SymParm, VEXA_TypeDouble, 0},
        {U"t", VEXA_SymTemp, VEXA_TypeDouble, 0},
        {U"c", VEXA_SymVar, VEXA_TypeCharString, 0},
        {U"cesa", VEXA_SymVar, VEXA_TypeCharString, VEXA_SYMF_ESA},
        {U"dt", VEXA_SymVar, VEXA_TypeDate, 0},
        {U"dtcons", VEXA_SymVar, VEXA_TypeDate, VEXA_SYMF_CONS},
        {U"ncons", VEXA_SymVar, VEXA_TypeBigInt, VEXA_SYMF_CONS},
        {U"dec", VEXA_SymVar, VEXA_TypeDec, 0},
        {U"b", VEXA_SymVar, VEXA_TypeBinary, 0},
    });
    uint64_t before = env.instancePool.blocks();
    qved_allocscope(env.vexa(), env.gcb(), nullptr, &t.table, Q(U"g"), 1, 0);
    qved_debvars(env.vexa(), env.gcb());
    VEXA_SCOPE *sc = qved_curscope(env.gcb());
    // Variables and parameters are shown; the temporary, the decimal and the character string with
    // the ESA flag are not. The CONS flag hides a date but not a big integer, which is why "dt"
    // and "ncons" stay and "dtcons" goes.
    std::vector<std::string> want = {"b", "c", "d", "dt", "i", "ncons"};
    EXPECT_EQ(debvarNames(sc), want);
    EXPECT_EQ(sc->ndebvars, 6);
    for (const VEXA_DEBVAR *v = sc->debvars; v; v = v->next) {
        EXPECT_EQ(v->type, v->sym->type);
        EXPECT_EQ(v->value.maxlen, VEXA_DEBVAR_MAXLEN);
        EXPECT_EQ(v->value.pool, env.instancePool.pool);
        EXPECT_EQ(v->value.vexa, env.vexa());
    }
    qved_freescope(env.vexa(), env.gcb(), 0);
    EXPECT_EQ(env.instancePool.blocks(), before) << "a pop frees the records and their names";
}

TEST(DebuggerVariables, ValueGoesToEveryVariableOfThatName)
{
    RunEnv env;
    // The two symbols named x land in different buckets, so a search that stopped at the first
    // match would miss one of them.
    TableFixture t({
        {U"x", VEXA_SymVar, VEXA_TypeInt, 0},
        {U"x", VEXA_SymParm, VEXA_TypeInt, 0},
        {U"y", VEXA_SymVar, VEXA_TypeInt, 0},
    });
    uint64_t before = env.instancePool.blocks();
    qved_allocscope(env.vexa(), env.gcb(), nullptr, &t.table, Q(U"g"), 1, 0);
    qved_debvars(env.vexa(), env.gcb());
    char text[] = "42";
    VEXAC_CHARSTRING value = {};
    // The value is passed by length, two bytes, and not by its terminator.
    value.curlen = 2;
    value.maxlen = 2;
    value.alloclen = 2;
    value.s = text;
    value.cei = NLS_CEI_UTF8;
    qved_debvar(env.vexa(), env.gcb(), Q(U"x"), 1, &value);
    int set = 0;
    for (const VEXA_DEBVAR *v = qved_curscope(env.gcb())->debvars; v; v = v->next) {
        std::string shown = v->value.curlen > 0 ? std::string(v->value.s, size_t(v->value.curlen)) : "";
        if (nameOf(v->name) == "x") {
            EXPECT_EQ(shown, "42");
            set++;
        } else {
            EXPECT_EQ(shown, "");
        }
    }
    // Guards against a list without any x, for which the loop above would pass without checking
    // the value.
    EXPECT_EQ(set, 2);
    qved_freescope(env.vexa(), env.gcb(), 1);
    EXPECT_EQ(env.instancePool.blocks(), before) << "value buffers are freed with their scope";
}

} // namespace

// Finding and calling the methods of a package through the native call
// entries, from a C caller: a package module of five methods compiled
// through qvcg, its method table, and the wrappers the lookups build.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/kernel/qvkboot.h>

#include "host/cg_link.h"
#include "core/parm_flags.h"
#include "core/qualified_name.h"
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "dni_client.h"
#include "frontend/refs/qualified_names.h"
#include "host/run/pkgobj.h"
#include "run_env.h"

namespace {

using namespace yaldtest;

// The methods in the calling form of generated package methods: the
// execution block, the result place, then per parameter its value and
// indicator (and an array's count).
const char kModule[] =
    "double scale(void *g, int8_t *ri, double x, int8_t *xi, int32_t *a, int8_t *ai, int n)\n"
    "{ double s = x; int k; for (k = 0; k < n; k++) s += a[k]; a[0] = 99; ai[0] = 8;\n"
    "  *ri = *xi < 0 ? *xi : 8; return s; }\n"
    "int32_t twice(void *g, int8_t *ri, int32_t v, int8_t *vi) { *ri = *vi; return v * 2; }\n"
    "int64_t wide(void *g, int8_t *ri, int64_t v, int8_t *vi) { *ri = 8; return v + 1; }\n"
    "void bump(void *g, double *x, int8_t *xi) { *x = *x + 1; *xi = 8; }\n"
    "int32_t same(void *g, int8_t *ri, void *o) { *ri = 8; return o != 0; }\n";

// Widens each char to one 32-bit unit, so it suits ASCII text. A terminator is not counted in
// size(); a caller that wants a counted zero adds it itself.
std::u32string q(const char *s) { return std::u32string(s, s + std::strlen(s)); }

// The plain form of one table entry, turned into a VEXA_DNI_METHOD by describe(). A slot pairs a
// type number with its form flags. The type numbers go with the signature letters: 8 with F, 3
// with I, 4 with J, 14 with V and 15 with P.
struct Method {
    const char *name, *cname, *sig;
    uint32_t rettype;
    std::vector<std::pair<uint32_t, uint32_t>> slots; // type, flags
};

// A method's place here is the index its lookup returns, and the tests rely on it: twice is 1 and
// bump is 3. The cname must be the function's name in kModule. The signature of bump says plain F
// although its argument is in/out; that difference stands in the slot flags alone.
const Method kMethods[] = {
    {"scale", "scale", "(F[I)F", 8, {{8, 0}, {3, VEXA_DNI_ARRAY}}},
    {"twice", "twice", "(I)I", 3, {{3, 0}}},
    {"wide", "wide", "(J)J", 4, {{4, 0}}},
    {"bump", "bump", "(F)V", 14, {{8, VEXA_DNI_INOUT}}},
    {"same", "same", "(P)I", 3, {{15, 0}}},
};

// A run environment whose execution block carries a hand-built method table over a freshly
// compiled module. The table holds bare pointers into entries, slotStore, pkgName and node, so
// these members have to stay in place for as long as the table is attached.
struct DniLookupEnv : RunEnv {
    DniLookupEnv()
    {
        qved_allocscope(vexa(), gcb(), scopePool.pool, nullptr, kName, 1, 0);
        std::u32string n = U"qvcg";
        qvcg = Exported_QVHandle->ExtLoad(reinterpret_cast<const QVChar *>(n.c_str()), n.size(), nullptr);
        vexa()->qvcgExt = qvcg;
        QVCGSession *s = qved_cgSessionCreate(qvcg);
        s->ops->AddText(s, QVCG_TEXT_LINE, kModule, -1);
        module = s->ops->Compile(s, nullptr, "package");
        // The module is used long after this, so it outlives the session that compiled it.
        s->ops->Destroy(s);
        pkgName.num = 1;
        pkgName.cmp = const_cast<QVChar *>(kPkg);
        table.module = module;
        table.vexa = vexa();
        table.name = &pkgName;
        table.nmethods = int32_t(sizeof kMethods / sizeof kMethods[0]);
        // Sized once, before its address goes into the table; growing the vector later would leave
        // table.entries dangling.
        entries.resize(size_t(table.nmethods));
        table.entries = entries.data();
        for (size_t i = 0; i < entries.size(); i++) describe(entries[i], kMethods[i]);
        // Attached last, when the entries are complete: the lookups are given just the execution
        // block and reach the table through it.
        gcb()->pkgprog = &table;
    }
    // Takes down in reverse. The wrapper list is linked through the entries themselves, so the
    // wrappers are released while entries is still alive. The module goes before the qvcg
    // extension that made it, and the scope opened first in the constructor is closed last.
    ~DniLookupEnv()
    {
        gcb()->pkgprog = nullptr;
        qved_dniReleaseWrappers(vexa());
        if (module) module->ops->Destroy(module);
        // The entries are plain records without destructors of their own for these strings, so the
        // two strings describe() created for each are destroyed by hand.
        for (auto &e : entries) {
            e.name->ops->Destroy(e.name);
            e.sig.text->ops->Destroy(e.sig.text);
        }
        vexa()->qvcgExt = nullptr;
        if (qvcg) qvcg->ops->Destroy(qvcg);
        qved_freescope(vexa(), gcb(), 1);
    }
    // Fills one entry from its plain form. The strings come from the instance pool and are given
    // back by the destructor; the C name is not copied and points at the literal in kMethods.
    void describe(VEXA_DNI_METHOD &e, const Method &m)
    {
        QVStringFactory *f = stringFactory();
        std::u32string n = q(m.name), s = q(m.sig);
        e.name = f->ops->Create(f, instancePool.pool, reinterpret_cast<const QVChar *>(n.c_str()), int64_t(n.size()), 1);
        e.sig.text = f->ops->Create(f, instancePool.pool, reinterpret_cast<const QVChar *>(s.c_str()), int64_t(s.size()), 1);
        // Looks at the first parameter letter alone, which is enough for "(P)I". There is a single
        // node member, so a second method with a package parameter would need a node of its own.
        if (m.sig[1] == 'P') {
            node.name = &pkgName;
            e.sig.first = e.sig.last = &node;
        }
        e.cname = m.cname;
        e.rettype = m.rettype;
        e.nparms = int32_t(m.slots.size());
        // The reference is to the vector just added. When slotStore grows later, its inner vectors
        // are moved and keep their buffers, so the slots pointer stored in an earlier entry stays
        // valid.
        auto &slots = slotStore.emplace_back(m.slots.size());
        for (size_t k = 0; k < m.slots.size(); k++) {
            slots[k].type = m.slots[k].first;
            slots[k].flags = m.slots[k].second;
        }
        e.slots = slots.data();
    }
    // Counts the entries linked into the instance's wrapper list. The cast is needed because
    // vexa() is called on a non-const object.
    int wrappers() const
    {
        int n = 0;
        for (VEXA_DNI_METHOD *e = const_cast<DniLookupEnv *>(this)->vexa()->methodWrappers; e; e = e->next) n++;
        return n;
    }
    // Has no terminator and is passed with the length 1, while kPkg below is handed on without a
    // length and therefore ends in a zero.
    static constexpr QVChar kName[] = {'p'};
    static constexpr QVChar kPkg[] = {'c', 'a', 'l', 'c', 0};
    TestPool scopePool{"scope pool"};
    QVExtension *qvcg = nullptr;
    QVCGModule *module = nullptr;
    QualifiedName pkgName{};
    VEXA_DNI_PKGNAME node{};
    VEXA_DNI_TABLE table{};
    std::vector<VEXA_DNI_METHOD> entries;
    std::vector<std::vector<VEXA_DNI_ARG>> slotStore;
};

TEST(DniLookup, CallsTheMethodWithValueIndicatorAndArray)
{
    DniLookupEnv env;
    ASSERT_NE(env.module, nullptr);
    int32_t values[3] = {1, 2, 3};
    int8_t inds[3] = {0, 0, 0};
    double result = 0;
    int8_t retind = 0;
    EXPECT_EQ(dni_client_scale(env.gcb(), 0.5, 0, values, inds, 3, &result, &retind), 0);
    // 0.5 + 1 + 2 + 3: the method adds up the array before it overwrites the first element with
    // 99.
    EXPECT_EQ(result, 6.5);
    EXPECT_EQ(retind, 8);
    EXPECT_EQ(values[0], 99) << "the array is the caller's own";
    EXPECT_EQ(inds[0], 8);
    // A null indicator reaches the method.
    EXPECT_EQ(dni_client_scale(env.gcb(), 0.5, -1, values, inds, 0, &result, &retind), 0);
    // scale hands a negative indicator of x back as its result indicator. The count is 0 here, so
    // the 99 left in values[0] is not added and the result is x itself.
    EXPECT_EQ(retind, -1);
    EXPECT_EQ(result, 0.5);
}

TEST(DniLookup, NamesMatchWithoutCaseSignaturesAndFormsExactly)
{
    DniLookupEnv env;
    // Here want is the index in kMethods, or -1 for no match. BUMP with form 0 builds the same
    // text "(F)V" as the entry and fails on the slot's in/out flag; wide with an INT builds "(I)J"
    // where the entry has "(J)J".
    struct Case {
        const char *name;
        int form;
        char result;
        int want;
    } cases[] = {
        {"TWICE", 3, 'I', 1},  {"Twice", 3, 'I', 1},  {"twice", 0, 'I', -1}, // a double is no INT
        {"twice", 3, 'J', -1},                                             // another return letter
        {"twicex", 3, 'I', -1}, {"bump", 1, 'V', 3},  {"BUMP", 0, 'V', -1}, // by value for in/out
        {"bump", 2, 'V', -1},                                              // an array is another signature
        {"wide", 3, 'J', -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The lookup takes no length, so the name has to end in a zero.
        std::u32string n = q(k.name) + U'\0';
        EXPECT_EQ(dni_client_lookup(env.gcb(), reinterpret_cast<const QVChar *>(n.c_str()), k.form, k.result), k.want);
    }
}

TEST(DniLookup, ASecondLookupReusesTheWrapper)
{
    DniLookupEnv env;
    int32_t result = 0;
    int8_t retind = 0;
    int index = -1;
    EXPECT_EQ(dni_client_twice(env.gcb(), 20, 8, &result, &retind, &index), 0);
    // The place of twice in kMethods.
    EXPECT_EQ(index, 1);
    // The method doubles its argument, so 42 comes from 21, one more than the 20 passed in; the
    // first call's result would have been 40.
    EXPECT_EQ(result, 42) << "the second call on the reset record";
    EXPECT_EQ(retind, 8);
    // Kept to compare after the second round: the same pointer means that the entry still has the
    // wrapper built by the first lookup.
    void *wrapper = env.entries[1].wrapper;
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(env.wrappers(), 1);
    EXPECT_EQ(dni_client_twice(env.gcb(), 1, 8, &result, &retind, &index), 0);
    EXPECT_EQ(env.entries[1].wrapper, wrapper) << "not compiled again";
    EXPECT_EQ(env.wrappers(), 1) << "the list holds the entry once";
}

TEST(DniLookup, EachReturnTypeHasItsCall)
{
    DniLookupEnv env;
    int64_t wide = 0;
    int8_t ind = 0;
    // A value above 32 bits, so a call that went through an INT on the way in or out would lose
    // it.
    EXPECT_EQ(dni_client_wide(env.gcb(), int64_t(1) << 40, 8, &wide, &ind), 0);
    EXPECT_EQ(wide, (int64_t(1) << 40) + 1);
    EXPECT_EQ(ind, 8);
    double x = 1.5;
    // bump does not test the indicator it is given: it adds 1 even to a null argument and sets the
    // indicator to 8, so both written values can be checked.
    int8_t xi = -1;
    EXPECT_EQ(dni_client_bump(env.gcb(), &x, &xi), 0);
    EXPECT_EQ(x, 2.5) << "the in/out argument is written back";
    EXPECT_EQ(xi, 8);
}

TEST(DniLookup, PackageArgumentsMatchByTheirPackageName)
{
    DniLookupEnv env;
    static const QVChar other[] = {'o', 't', 'h', 'e', 'r', 0};
    QualifiedName otherName{};
    otherName.num = 1;
    otherName.cmp = const_cast<QVChar *>(other);
    // Just the name is filled in, which is enough for matching a package argument; no method is
    // looked up in these tables.
    VEXA_DNI_TABLE sameTable{}, otherTable{};
    sameTable.name = &env.pkgName;
    otherTable.name = &otherName;
    VEXAC_OBJ_EXEC *mine = qved_allocpkg(env.vexa(), env.gcb());
    mine->e->pkgprog = &sameTable;
    VEXAC_OBJ_EXEC *theirs = qved_allocpkg(env.vexa(), env.gcb());
    theirs->e->pkgprog = &otherTable;
    // Gets no table, so there is no name to compare.
    VEXAC_OBJ_EXEC *bare = qved_allocpkg(env.vexa(), env.gcb());
    int32_t result = 0;
    EXPECT_EQ(dni_client_same(env.gcb(), mine, &result), 0);
    // The method returns whether its object pointer is non-null, so 1 shows that the object itself
    // arrived.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dni_client_same(env.gcb(), theirs, &result), -1) << "another package";
    EXPECT_EQ(dni_client_same(env.gcb(), bare, &result), -1) << "an object without a package name";
    EXPECT_EQ(dni_client_same(env.gcb(), nullptr, &result), -1);
    for (VEXAC_OBJ_EXEC *o : {mine, theirs, bare}) {
        // The tables are locals of this test, so they are detached before the instances are
        // released.
        o->e->pkgprog = nullptr;
        qved_freepkg(env.vexa(), o, 0, 1);
    }
}

TEST(DniLookup, EmptyTableAndBadIndexesGiveMinusOne)
{
    DniLookupEnv env;
    VEXA_DNI_CALL *call = qved_dnicall(env.gcb());
    // The record holds a fitting INT argument, so the refusals below are due to the index or the
    // missing wrapper and not to the arguments.
    qved_dni_int_arg(call, 1, 8);
    int32_t r = 0;
    int8_t ind = 0;
    EXPECT_EQ(qved_dni_call_int_method(call, 1, &r, &ind), -1) << "no lookup built the wrapper";
    EXPECT_EQ(qved_dni_call_int_method(call, -1, &r, &ind), -1);
    EXPECT_EQ(qved_dni_call_int_method(call, 99, &r, &ind), -1);
    int32_t saved = env.table.nmethods;
    // Hides the entries without touching them; the count is put back for the last lookup.
    env.table.nmethods = 0;
    static const QVChar twice[] = {'t', 'w', 'i', 'c', 'e', 0};
    EXPECT_EQ(qved_dni_get_int_method(call, twice), -1);
    env.table.nmethods = saved;
    // Both lookups run on one record with no reset between them. The refused one must leave a
    // signature that still reads "(I)I", or this one would not find index 1.
    EXPECT_EQ(qved_dni_get_int_method(call, twice), 1) << "the signature was closed once";
    qved_dnifree(call);
}

TEST(DniLookup, QualifiedNamesCompareExactlyWithTheDefaultCatalog)
{
    static const QVChar cat[] = {'m', 'a', 'i', 'n', 0}, sch[] = {'s', 0}, tab[] = {'t', 0}, up[] = {'T', 0},
                        full[] = {'s', '.', 't', 0};
    QualifiedName a{}, b{}, c{};
    a.num = 2;
    a.s2 = const_cast<QVChar *>(sch);
    a.s3 = const_cast<QVChar *>(tab);
    a.cmp = const_cast<QVChar *>(full);
    // The copies keep the joined text "s.t" in cmp, also where s1 or s3 is changed afterwards. A
    // comparison of cmp alone would call a and c equal, so the 0 below needs the parts to be
    // compared.
    b = a;
    b.num = 3;
    b.s1 = const_cast<QVChar *>(cat);
    c = a;
    c.s3 = const_cast<QVChar *>(up);
    EXPECT_EQ(qved_equalName(cat, &a, &b), 1) << "the default catalog stands for a missing one";
    // Without a default catalog nothing fills the part that a lacks, so it cannot equal "main".
    EXPECT_EQ(qved_equalName(nullptr, &a, &b), 0);
    EXPECT_EQ(qved_equalName(cat, &a, &c), 0) << "no case folding";
}

// Gives an empty string when the file cannot be opened, so a missing dump shows up as a failed
// search for its text.
std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The wrapper's text is written only under the dump option, to a new file
// in place of whatever had the name: a link there is replaced, not followed.
TEST(DniLookup, WrapperTextIsDumpedOnlyWhenAskedNeverThroughALink)
{
    // mkdtemp writes the final name into this array, which is why it is not a pointer to a
    // literal; from then on tmpl is the directory's path.
    char tmpl[] = "/tmp/yald_mw_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl, dump = dir + "/mw_code", target = dir + "/target";
    { std::ofstream(target) << "keep"; }
    // The link lies at the dump's name before any wrapper is built, pointing at a file whose
    // content can be checked afterwards.
    ASSERT_EQ(symlink(target.c_str(), dump.c_str()), 0);
    {
        DniLookupEnv env;
        // Copied into a string before the directory is changed, with "." standing in when none was
        // set.
        std::string saved = qvkOutputDir() ? qvkOutputDir() : ".";
        qvkSetOutputDir(tmpl);
        double x = 1;
        int8_t xi = 8;
        EXPECT_EQ(dni_client_bump(env.gcb(), &x, &xi), 0);
        // lstat describes the link itself; stat would follow it and report the regular file behind
        // it.
        struct stat st{};
        ASSERT_EQ(lstat(dump.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "no dump without the option";
        qved_pfSet(env.vexa(), VEXA_PF_CDUMP);
        int32_t r = 0;
        int8_t ri = 0;
        int index = -1;
        // A method not called before: the wrapper of bump exists already and would be reused, so
        // no text would be written for it.
        EXPECT_EQ(dni_client_twice(env.gcb(), 2, 8, &r, &ri, &index), 0);
        ASSERT_EQ(lstat(dump.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "a new file in place of the link";
        std::string text = readAll(dump);
        EXPECT_NE(text.find("int32_t __mw(void *__gcb, __f __ff, int8_t * __retind)"), std::string::npos) << text;
        EXPECT_NE(text.find("*(int32_t *)((void *)0x"), std::string::npos) << "the slot addresses built in";
        EXPECT_EQ(readAll(target), "keep") << "the link's target is untouched";
        qvkSetOutputDir(saved.c_str());
    }
    // The directory has to be empty before rmdir can remove it.
    unlink(dump.c_str());
    unlink(target.c_str());
    rmdir(tmpl);
}

} // namespace

// The code generator through its loaded interface, on both back ends:
// compile, load and run units; struct descriptors; the allow-list; a
// module outliving its session; concurrent compiles; formatted text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <qvkernel/runtime/qvcg.h>

#include "kernel_test_util.h"

namespace {

// The extension, loaded once for the whole test program.
struct Loaded {
    QVExtension *ext = nullptr;
    const QVCGOps *ops = nullptr;
    Loaded()
    {
        // The kernel takes names as QVChar with a length in characters. The cast from char32_t
        // works only while QVChar is 32 bits wide.
        std::u32string name = U"qvcg", iface = U"QVCG";
        ext = kt::kernel()->ExtLoad((const QVChar *)name.c_str(), name.size(), nullptr);
        // A failed load leaves both pointers null. The first test asserts on cgOps() so that this
        // shows as a failure.
        if (ext)
            ops = static_cast<const QVCGOps *>(
                ext->ops->Interface(ext, (const QVChar *)iface.c_str(), iface.size(), nullptr));
    }
    ~Loaded()
    {
        if (ext) ext->ops->Destroy(ext);
    }
};

const QVCGOps *cgOps()
{
    // Loaded at the first call and destroyed at program exit. C++ makes this initialisation safe
    // when several threads arrive together.
    static Loaded loaded;
    return loaded.ops;
}

// Owns one code-generation session on the chosen back end. The constructor uses cgOps() and the
// new session at once, so the extension must have loaded.
struct Session {
    QVCGSession *s;
    explicit Session(int32_t backend)
    {
        s = cgOps()->CreateSession(nullptr, 0);
        s->ops->SetOption(s, QVCG_OPT_BACKEND, backend, 0.0);
    }
    ~Session()
    {
        if (s) s->ops->Destroy(s);
    }
    // The length -1 takes the text up to its terminating zero.
    QVStatus line(const std::string &t) { return s->ops->AddText(s, QVCG_TEXT_LINE, t.c_str(), -1); }
    // Returns null on failure, with the reason left in kind(). The caller owns the module and
    // normally hands it to a ModuleGuard.
    QVCGModule *compile(const char *name = "yalddata") { return s->ops->Compile(s, nullptr, name); }
    int32_t kind() { return s->ops->ErrorKind(s); }
};

// Owns a module, null included. Use the pointers that fn returns only while the guard lives, and
// call fn only on a module that is not null.
struct ModuleGuard {
    QVCGModule *m;
    ~ModuleGuard()
    {
        if (m) m->ops->Destroy(m);
    }
    // F must repeat the signature written in the unit's text, because the lookup yields a bare
    // address and nothing checks the type.
    template <class F> F fn(const char *name) { return reinterpret_cast<F>(m->ops->FindFunction(m, name)); }
};

// What the code-generation logger takes (at trace level) while fn runs.
template <class Fn> std::string codegenLog(Fn &&fn)
{
    qvkConfigureLogging("App.Nubrel.YALD.Runtime.Codegen=2");
    qvkLogCaptureStart();
    fn();
    // The text is taken before the capture stops, and then the logger goes back to level 0, so
    // later tests run without the trace.
    std::string log = kt::owned_text(qvkLogCaptureTake());
    qvkLogCaptureStop();
    qvkConfigureLogging("App.Nubrel.YALD.Runtime.Codegen=0");
    return log;
}

extern "C" int64_t hostTwice(int64_t v) { return 2 * v; }

class BothBackends : public ::testing::TestWithParam<int32_t> {};

// A unit that reaches the runtime twice: through a bound symbol and, as
// generated programs do, through a static pointer set from a vector.
TEST_P(BothBackends, CompilesLoadsAndCallsTheRuntime)
{
    ASSERT_NE(cgOps(), nullptr);
    Session s(GetParam());
    // The unit only declares hostTwice, so its address has to be bound before compile() links the
    // unit.
    ASSERT_EQ(s.s->ops->BindSymbol(s.s, "hostTwice", (void *)hostTwice), QV_OK);
    s.line("int64_t hostTwice(int64_t);");
    s.line("static void **rtl_vector;");
    s.line("static int64_t (*_twice)(int64_t);");
    s.line("void _prologue(void **v) { rtl_vector = v; _twice = (int64_t (*)(int64_t))rtl_vector[0]; }");
    // For x = 5 the two calls give 10 each and the last byte of the filled buffer gives 7. 0.0/0.0
    // is a NaN, which ZMISS must report as missing, adding 1000. The unit does not define ZMISS,
    // so the session has to supply it.
    s.line("int64_t run(int64_t x) { char b[16]; __builtin_memset(b, 7, sizeof b); ");
    s.line("  return hostTwice(x) + _twice(x) + b[15] + (ZMISS(0.0/0.0) ? 1000 : 0); }");
    ModuleGuard m{s.compile()};
    ASSERT_NE(m.m, nullptr) << "error kind " << s.kind();
    void *vector[] = {(void *)hostTwice};
    // _prologue has to run before run(): until then the static pointer _twice is null.
    m.fn<void (*)(void **)>("_prologue")(vector);
    EXPECT_EQ(m.fn<int64_t (*)(int64_t)>("run")(5), 10 + 10 + 7 + 1000);
    EXPECT_EQ(m.m->ops->FindFunction(m.m, "nosuch"), nullptr);
}

// Rows out of offset order with private gaps between and after them.
TEST_P(BothBackends, StructDescriptorPlacesEveryFieldAtItsOffset)
{
    // With 8-byte pointers the named fields lie at 0 (curlen), 12 (cei) and 24 (s). The private
    // ones leave gaps at 8, 16 and from 32 to the end at 48.
    struct Runtime {
        int64_t curlen;
        int32_t privateA;
        int32_t cei;
        void *privateB;
        char *s;
        int64_t privateTail[2];
    };
    // Only the fields the unit may name are listed. The row with a null name ends the table.
    static const QVCGFieldDef rows[] = {
        {"s", 8, offsetof(Runtime, s), "char *%s"},
        {"curlen", 8, offsetof(Runtime, curlen), "int64_t %s"},
        {"cei", 4, offsetof(Runtime, cei), "int32_t %s"},
        {nullptr, 0, 0, nullptr},
    };
    static const QVCGStructDef def = {"RTS", sizeof(Runtime), rows};
    Session s(GetParam());
    ASSERT_EQ(s.s->ops->DefineStruct(s.s, &def, 1), QV_OK);
    // curlen goes from 41 to 42, cei is 3 and s[1] is '4', so the result is 42000 + 30 + 4 =
    // 42034. A field at a wrong offset would change a digit group or overwrite a private field.
    s.line("int64_t probe(struct RTS *r) { r->curlen += 1; return r->curlen * 1000 + r->cei * 10 + r->s[1] - '0'; }");
    ModuleGuard m{s.compile()};
    ASSERT_NE(m.m, nullptr) << "error kind " << s.kind();
    char text[] = "x4";
    Runtime r{41, -1, 3, nullptr, text, {-1, -1}};
    EXPECT_EQ(m.fn<int64_t (*)(Runtime *)>("probe")(&r), 42 * 1000 + 30 + 4);
    EXPECT_EQ(r.privateA, -1);
    EXPECT_EQ(r.privateTail[1], -1);
}

// Whatever the unit names outside the allow-list, it does not link.
TEST_P(BothBackends, SymbolOutsideTheAllowListFailsToCompile)
{
    Session s(GetParam());
    // system exists in the test process itself, so the failure shows that the process's own
    // symbols are not offered to the unit.
    std::string log = codegenLog([&] {
        s.line("int system(const char *);");
        s.line("int run(void) { return system(\"true\"); }");
        EXPECT_EQ(s.compile(), nullptr);
    });
    EXPECT_EQ(s.kind(), QVCG_ERR_COMPILE);
    EXPECT_NE(log.find("system"), std::string::npos) << log;
    EXPECT_NE(log.find("App.Nubrel.YALD.Runtime.Codegen"), std::string::npos) << log;
}

TEST_P(BothBackends, SyntaxErrorIsACompileError)
{
    Session s(GetParam());
    s.line("int run(void) { return 1 +; }");
    EXPECT_EQ(s.compile(), nullptr);
    EXPECT_EQ(s.kind(), QVCG_ERR_COMPILE);
}

// A unit that fails inside a function with labels leaves the back end fit
// for the next unit: errors at several places of a function body, each
// followed by a unit whose functions use labels and goto.
TEST_P(BothBackends, UnitAfterAFailedOneCompiles)
{
    // The first unit fails on a missing argument while the jump to done is still open, the second
    // inside a block with a local label, the third on an undeclared name inside a switch with a
    // jump to out pending.
    static const char *const kBroken[] = {
        "int f(int, int); int run(int x) { if (x) goto done; f(x); done: return x; }",
        "int run(int x) { again: if (x--) goto again; { __label__ in; in: return 1 +; } }",
        "int run(int x) { switch (x) { case 1: goto out; default: return nosuch; } out: return 0; }",
    };
    for (const char *broken : kBroken) {
        {
            // The failed session is gone before the next one starts, so anything that still
            // disturbs the good unit is state of the back end, not of a session.
            Session bad(GetParam());
            bad.line(broken);
            EXPECT_EQ(bad.compile(), nullptr) << broken;
            EXPECT_EQ(bad.kind(), QVCG_ERR_COMPILE) << broken;
        }
        Session good(GetParam());
        // Covers a backward jump (top) and a forward one (__done). run(3) goes round three times
        // and returns 3.
        good.line("int run(int x) { int n = 0; top: if (x > 0) { x--; n++; goto top; } goto __done; __done: return n; }");
        // The label is local to its block, a GNU extension. k stops at 2, so twice(5) returns 10.
        good.line("int twice(int x) { { __label__ back; int k = 0; back: if (k < 2) { k++; goto back; } return x * k; } }");
        ModuleGuard m{good.compile()};
        ASSERT_NE(m.m, nullptr) << "after: " << broken << "; error kind " << good.kind();
        EXPECT_EQ(m.fn<int (*)(int)>("run")(3), 3);
        EXPECT_EQ(m.fn<int (*)(int)>("twice")(5), 10);
    }
}

// Native-call wrappers destroy their session right after compiling.
TEST_P(BothBackends, ModuleRunsAfterItsSessionIsDestroyed)
{
    // Declared outside the block, so that the module survives the session, which is destroyed at
    // the closing brace.
    QVCGModule *m;
    {
        Session s(GetParam());
        s.line("static int calls;");
        s.line("int next(void) { return ++calls; }");
        m = s.compile("yaldthread");
        ASSERT_NE(m, nullptr);
    }
    ModuleGuard g{m};
    auto next = g.fn<int (*)(void)>("next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next(), 1);
    // The second call must see the counter left by the first: the module's static data has to stay
    // alive as well as its code.
    EXPECT_EQ(next(), 2);
}

INSTANTIATE_TEST_SUITE_P(Qvcg, BothBackends, ::testing::Values(QVCG_BACKEND_TCC, QVCG_BACKEND_CC),
                         [](const auto &info) { return info.param == QVCG_BACKEND_TCC ? "Tcc" : "Cc"; });

TEST(Qvcg, RefusesBadStructDescriptors)
{
    // The field pointer in def is null in the table and is set to rows in the loop. A case fills
    // at most two of the three rows, so a zeroed row is left to end the list.
    struct Case {
        const char *what;
        QVCGStructDef def;
        QVCGFieldDef rows[3];
    };
    // The first two cases are arithmetic: a covers bytes 0 to 7 while b starts at 4, and a field
    // of 8 bytes at offset 4 ends at 12 in a struct of 8. The others try names and declarators
    // that would produce different C from the one field described.
    const Case cases[] = {
        {"overlap", {"S", 16, nullptr}, {{"a", 8, 0, "int64_t %s"}, {"b", 4, 4, "int32_t %s"}, {}}},
        {"beyond the size", {"S", 8, nullptr}, {{"a", 8, 4, "int64_t %s"}, {}, {}}},
        {"duplicate name", {"S", 16, nullptr}, {{"a", 8, 0, "int64_t %s"}, {"a", 8, 8, "int64_t %s"}, {}}},
        {"declarator without a hole", {"S", 8, nullptr}, {{"a", 8, 0, "int64_t a"}, {}, {}}},
        {"declarator that ends the struct", {"S", 8, nullptr}, {{"a", 8, 0, "int64_t %s; }; int x"}, {}, {}}},
        {"declarator with a comment", {"S", 8, nullptr}, {{"a", 8, 0, "int64_t /* %s"}, {}, {}}},
        {"union that ends the struct", {"S", 8, nullptr}, {{"a", 8, 0, "union { long x; }}; int %s"}, {}, {}}},
        {"union left open", {"S", 8, nullptr}, {{"a", 8, 0, "union { long x; %s"}, {}, {}}},
        {"name inside the union", {"S", 8, nullptr}, {{"a", 8, 0, "union { long %s; } y"}, {}, {}}},
        {"statement outside a union", {"S", 8, nullptr}, {{"a", 8, 0, "long x; long %s"}, {}, {}}},
        {"field name", {"S", 8, nullptr}, {{"a b", 8, 0, "int64_t %s"}, {}, {}}},
        {"struct name", {"S;", 8, nullptr}, {{"a", 8, 0, "int64_t %s"}, {}, {}}},
    };
    for (const Case &c : cases) {
        Session s(QVCG_BACKEND_TCC);
        QVCGStructDef def = c.def;
        def.fields = c.rows;
        EXPECT_EQ(s.s->ops->DefineStruct(s.s, &def, 1), QV_INVALID) << c.what;
        EXPECT_EQ(s.kind(), QVCG_ERR_REFUSED) << c.what;
        // A refusal sticks to the session: correct text added afterwards still does not compile,
        // and the error kind stays QVCG_ERR_REFUSED.
        s.line("int f(void) { return 1; }");
        EXPECT_EQ(s.compile(), nullptr) << c.what;
        EXPECT_EQ(s.kind(), QVCG_ERR_REFUSED) << c.what;
    }
}

// A member may be an inline union whose members span lines.
TEST(Qvcg, UnionMembersAreAccepted)
{
    // k ends at 4 and u starts at 8, which leaves a gap of 4 bytes. Inside n the double is aligned
    // to 8, so u.n.d lies at 8 + 8 = 16.
    static const QVCGFieldDef rows[] = {{"k", 4, 0, "int %s"},
                                        {"u", 16, 8, "union {\n  double *p;\n  struct { int i; double d; } n;\n} %s"},
                                        {}};
    static const QVCGStructDef def = {"U", 24, rows};
    Session s(QVCG_BACKEND_TCC);
    ASSERT_EQ(s.s->ops->DefineStruct(s.s, &def, 1), QV_OK);
    s.line("long at(void) { return __offsetof(struct U, u.n.d); }");
    ModuleGuard g{s.compile()};
    ASSERT_NE(g.m, nullptr);
    EXPECT_EQ(g.fn<long (*)(void)>("at")(), 16);
}

// The static checks refuse a descriptor whose declared sizes are wrong.
TEST(Qvcg, DescriptorThatDisagreesWithItsDeclaratorDoesNotCompile)
{
    // The row claims 8 bytes for an int32_t. The numbers agree with each other, so DefineStruct
    // accepts them, and only the compiler can see that the type has 4.
    static const QVCGFieldDef rows[] = {{"a", 8, 0, "int32_t %s"}, {}};
    static const QVCGStructDef def = {"S", 8, rows};
    Session s(QVCG_BACKEND_TCC);
    ASSERT_EQ(s.s->ops->DefineStruct(s.s, &def, 1), QV_OK);
    EXPECT_EQ(s.compile(), nullptr);
    EXPECT_EQ(s.kind(), QVCG_ERR_COMPILE);
}

TEST(Qvcg, FormattedTextAndFragments)
{
    Session s(QVCG_BACKEND_TCC);
    static int target = 77;
    // A fragment ends without a line break, so the next text continues it. The length 4 keeps
    // "LEN;" and drops the rest, giving "typedef int64_t LEN;".
    ASSERT_EQ(s.s->ops->AddText(s.s, QVCG_TEXT_FRAGMENT, "typedef int64_t ", -1), QV_OK);
    ASSERT_EQ(s.s->ops->AddText(s.s, QVCG_TEXT_LINE, "LEN; trailing", 4), QV_OK);
    // Parentheses, stars and the # inside the arguments and the format must arrive in the unit
    // unchanged. The macro is only defined, never used.
    ASSERT_EQ(s.s->ops->AddFormattedText(s.s, QVCG_TEXT_LINE, "#define %s%s (*(%s (**)())(((char *)(h))+%d))%s",
                                         "poolOp", "(h)", "int", 16, "(h)"),
              QV_OK);
    // %P writes the address of target as a constant, and %.*s with length 1 takes only the 9. The
    // function returns 77 - 3 + 9 = 83.
    ASSERT_EQ(s.s->ops->AddFormattedText(s.s, QVCG_TEXT_LINE, "LEN get(void) { return *(int *)%P + %lld + %.*s; }",
                                         (void *)&target, (long long)-3, 1, "9xyz"),
              QV_OK);
    ModuleGuard m{s.compile()};
    ASSERT_NE(m.m, nullptr);
    EXPECT_EQ(m.fn<int64_t (*)(void)>("get")(), 77 - 3 + 9);
}

TEST(Qvcg, RefusesBadNames)
{
    Session s(QVCG_BACKEND_TCC);
    EXPECT_EQ(s.s->ops->BindSymbol(s.s, "x=0;y", (void *)hostTwice), QV_INVALID);
    s.line("int f(void) { return 1; }");
    // The module name contains a path, and the unit's text is correct, so the text is not what
    // fails.
    EXPECT_EQ(s.compile("../evil"), nullptr);
    EXPECT_EQ(s.kind(), QVCG_ERR_REFUSED);
}

// One lock serialises libtcc; every thread gets its own working module.
TEST(Qvcg, ConcurrentCompilesFromSeveralThreads)
{
    constexpr int kThreads = 6, kRounds = 5;
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([t, &good] {
            for (int r = 0; r < kRounds; r++) {
                // In the first round two threads use the C compiler while the others use libtcc,
                // so both back ends can be at work together.
                Session s(r == 0 && t < 2 ? QVCG_BACKEND_CC : QVCG_BACKEND_TCC);
                // Different for each thread and round, for example 302 for thread 3 in round 2, so
                // a module mixed up with another thread's gives a wrong value.
                int want = t * 100 + r;
                s.line("int value(void) { return " + std::to_string(want) + "; }");
                ModuleGuard m{s.compile()};
                // Each thread writes only its own element, so the counters need no lock. They are
                // read after the joins.
                if (m.m && m.fn<int (*)(void)>("value")() == want) good[t]++;
            }
        });
    for (auto &th : threads) th.join();
    for (int t = 0; t < kThreads; t++) EXPECT_EQ(good[t], kRounds) << "thread " << t;
}

TEST(Qvcg, QuietSessionsWithholdCompilerMessages)
{
    Session s(QVCG_BACKEND_TCC);
    s.s->ops->SetOption(s.s, QVCG_OPT_QUIET, 1, 0.0);
    std::string log = codegenLog([&] {
        s.line("int secret_name(void) { return undefined_thing; }");
        EXPECT_EQ(s.compile(), nullptr);
    });
    // The name from the unit must not reach the log, but the log must still say that messages were
    // withheld.
    EXPECT_EQ(log.find("undefined_thing"), std::string::npos) << log;
    EXPECT_NE(log.find("withheld"), std::string::npos) << log;
}

// The unit's own text goes to the file through the file provider.
TEST(Qvcg, CompileWritesTheSourceToTheFile)
{
    kt::kernel();
    char tmpl[] = "/tmp/yald_qvcg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The output folder is global to the process, so it is put back before the checks that follow.
    std::string saved = qvkOutputDir() ? qvkOutputDir() : "";
    qvkSetOutputDir(tmpl);
    QVFileAttrs a{"unit.c", 6, 1, 0, 0};
    QVFile *f = kt::kernel()->FileOpen("qvfileio", 8, &a);
    ASSERT_NE(f, nullptr);
    Session s(QVCG_BACKEND_TCC);
    s.line("int one(void) { return 1; }");
    ModuleGuard m{s.s->ops->Compile(s.s, f, "yalddata")};
    // Closed before the file is read back, so that all of its text is on disk.
    f->ops->Close(f);
    f->ops->Destroy(f);
    qvkSetOutputDir(saved.c_str());
    EXPECT_NE(m.m, nullptr);
    std::ifstream in(std::string(tmpl) + "/unit.c");
    std::stringstream ss;
    ss << in.rdbuf();
    // Only the text the test added is expected, with its line break, and nothing the session
    // supplies itself.
    EXPECT_EQ(ss.str(), "int one(void) { return 1; }\n");
    std::string cmd = std::string("rm -rf ") + tmpl;
    EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(Qvcg, SourceOnlyMakesNoModule)
{
    Session s(QVCG_BACKEND_TCC);
    s.s->ops->SetOption(s.s, QVCG_OPT_SOURCE_ONLY, 1, 0.0);
    s.line("int f(void) { return 1; }");
    EXPECT_EQ(s.compile(), nullptr);
    // Null is no failure here. A caller has to look at the error kind to tell this from a failed
    // compile.
    EXPECT_EQ(s.kind(), QVCG_ERR_NONE);
}

} // namespace

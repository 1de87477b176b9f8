// The host function library: its table, the lookup by name (the "#" form
// included), the three calling forms and the random functions' shared
// state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <qvkernel/runtime/qvefnc.h>

#include "test_extensions.h"

namespace {

using yaldtest::LoadedExtension;

// A record from the lookup, given back at the end of the scope.
struct Fn {
    // rec is null when the lookup finds nothing, so a test checks it before use. The name goes in
    // as a pointer and a length, without relying on a terminator.
    QVEFNCLibrary *lib;
    QVFncStr_S *rec;
    Fn(QVEFNCLibrary *l, const std::u32string &name)
        : lib(l), rec(l->ops->Lookup(l, reinterpret_cast<const QVChar *>(name.data()), int64_t(name.size()), 0,
                                     nullptr, nullptr))
    {
    }
    // Runs for a null rec too, which Release has to accept; EachLookupGivesItsOwnRecord calls it
    // that way on purpose.
    ~Fn() { lib->ops->Release(lib, rec); }
    // A copy would release the same record a second time.
    Fn(const Fn &) = delete;
    Fn &operator=(const Fn &) = delete;
};

// A parameter block of numbers and texts, as generated code fills one.
struct Call {
    // The block's arguments point into this vector, so it must not grow or be replaced once the
    // pointers are set.
    std::vector<double> numbers;
    std::vector<X_STRING> texts;
    std::vector<unsigned char> raw;
    FNCPAR *p = nullptr;
    std::u32string text0;

    // Lays the block out by hand: par[0] carries the argument count and argument i sits in par[i],
    // counted from 1. A copied Call would keep p aimed at the first one's bytes, so each call
    // builds its own.
    Call(std::initializer_list<double> nums, const void *thread = nullptr) : numbers(nums)
    {
        size_t n = numbers.size();
        // The zero fill clears the flag byte of each argument, so a mark found after the call was
        // set by the called function.
        raw.assign(sizeof(FNCPAR) + sizeof(FNCARG) * n, 0);
        p = reinterpret_cast<FNCPAR *>(raw.data());
        p->access = 1;
        // The address serves only as the key of a thread's random stream. Null is the key of
        // callers that don't care about threads.
        p->persist = const_cast<void *>(thread);
        p->par[0].type = char(FNCARG_COUNT);
        p->par[0].loc.argc = long(n);
        for (size_t i = 0; i < n; i++) {
            p->par[i + 1].type = FNCARG_NUMBER;
            p->par[i + 1].loc.floc = &numbers[i];
        }
    }
    // i counts from 1, as the arguments do; par[0] is the count.
    char flags(int i) const { return p->par[i].flags; }
};

// A quiet NaN is the missing value. It is unequal to itself, so the tests look for it with isnan
// and not with EXPECT_EQ.
double missing() { return std::numeric_limits<double>::quiet_NaN(); }

// Picks between the two block-taking forms. With QVFNC_ALT_ENTRY the record comes first, then the
// block and the result; without it the block comes first and the record last. The wrong cast would
// hand the function a record where it reads a parameter block. Functions with QVFNC_ONE_NUMERIC
// have a third form and are called directly in their own test.
int32_t callNumbers(const Fn &f, FNCPAR *p, double *r)
{
    if (f.rec->descriptor->flags & QVFNC_ALT_ENTRY)
        return reinterpret_cast<int32_t (*)(QVFncStr_S *, FNCPAR *, char *)>(f.rec->func)(f.rec, p, reinterpret_cast<char *>(r));
    return reinterpret_cast<int32_t (*)(FNCPAR *, char *, QVFncStr_S *)>(f.rec->func)(p, reinterpret_cast<char *>(r), f.rec);
}

class FunctionLibrary : public ::testing::Test {
protected:
    // Declared before lib, because members are initialised in this order and lib is fetched from
    // ext. It also keeps the extension loaded until the test's own records are released.
    LoadedExtension ext{"qvefnc"};
    QVEFNCLibrary *lib = static_cast<QVEFNCLibrary *>(ext.interface(QVEFNC_INTERFACE));
};

TEST_F(FunctionLibrary, TheTableHoldsEveryFunctionProgramsCallOnce)
{
    ASSERT_NE(lib, nullptr);
    std::set<std::string> names;
    const char *name = nullptr;
    // The walk has no count to go by: it stops at the first index for which Entry gives null, and
    // that same call must set name back to null.
    for (int32_t i = 0; const QVFncDescriptor *d = lib->ops->Entry(lib, i, &name); i++) {
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(names.insert(name).second) << name << " is in the table twice";
        EXPECT_GE(d->nparms, 1u) << name;
        // This form takes a single number by value, so it has no way to be called with fewer or
        // more.
        if (d->flags & QVFNC_ONE_NUMERIC) {
            EXPECT_EQ(d->minArgs, 1) << name;
        }
    }
    EXPECT_EQ(name, nullptr) << "past the end";
    // The set gives 0 or 1 here, so this finds absent names; doubled names were caught by the
    // insert above.
    for (const char *n : {"sin", "sinh", "arsin", "cos", "cosh", "arcos", "tan", "tanh", "atan", "atan2", "exp",
                          "log", "log10", "sqrt", "ceil", "floor", "sign", "mod", "int", "probnorm", "index",
                          "kindex#", "strip", "n", "nmax", "dmran", "dmint", "dmnorm", "streaminit", "rand",
                          "uniform", "ranbin", "rancau", "ranexp", "rangam", "rannor", "ranpoi", "rantbl",
                          "rantri", "ranuni"})
        EXPECT_EQ(names.count(n), 1u) << n;
}

TEST_F(FunctionLibrary, LooksNamesUpWithoutRegardToCase)
{
    // The near misses matter most: "sqr" and "sqrtx" show that the whole length is compared.
    // "kindex" without its "#" and "strip" with one show that the sign is part of a name and not a
    // suffix any function accepts.
    struct Case {
        std::u32string name;
        bool found;
    } const cases[] = {
        {U"sqrt", true},     {U"SQRT", true},   {U"Sqrt", true},    {U"sqr", false},  {U"sqrtx", false},
        {U"soundex", false}, {U"", false},      {U"kindex", false}, {U"kindex#", true}, {U"KINDEX#", true},
        {U"strip#", false},  {U"index", true},  {U"ranuni", true},  {U"ran", false},
    };
    for (const Case &c : cases) {
        Fn f(lib, c.name);
        EXPECT_EQ(f.rec != nullptr, c.found) << std::string(c.name.begin(), c.name.end());
    }
}

TEST_F(FunctionLibrary, EachLookupGivesItsOwnRecord)
{
    // Both records are held at the same time. Had the first been released, the second could reuse
    // its address and the comparison would mean nothing.
    Fn a(lib, U"ranuni"), b(lib, U"ranuni");
    ASSERT_NE(a.rec, nullptr);
    ASSERT_NE(b.rec, nullptr);
    EXPECT_NE(a.rec, b.rec);
    EXPECT_NE(a.rec->persistent, nullptr);
    EXPECT_NE(a.rec->persistent, b.rec->persistent) << "each record starts with its own seed state";
    // A function that draws no random numbers keeps no state between calls.
    Fn s(lib, U"sqrt");
    EXPECT_EQ(s.rec->persistent, nullptr);
    lib->ops->Release(lib, nullptr);
}

TEST_F(FunctionLibrary, OneNumericArgumentFunctionsAndTheirDomains)
{
    // The results are exact in a double, so plain equality works. "int" cuts toward zero (-3.7
    // gives -3), whereas "floor" goes down (-2.5 gives -3) and "ceil" goes up (-2.5 gives -2).
    // exp(1000) is past the range of a double and counts as an invalid argument.
    struct Case {
        const char32_t *name;
        double x;
        int32_t status;
        double result;
    } const cases[] = {
        {U"sqrt", 16, QVEFNC_OK, 4},        {U"sqrt", -1, QVEFNC_INVALID_ARG1, 0},
        {U"log", 0, QVEFNC_INVALID_ARG1, 0}, {U"log", 1, QVEFNC_OK, 0},
        {U"arsin", 2, QVEFNC_INVALID_ARG1, 0}, {U"arcos", 1, QVEFNC_OK, 0},
        {U"exp", 1000, QVEFNC_INVALID_ARG1, 0}, {U"int", -3.7, QVEFNC_OK, -3},
        {U"ceil", -2.5, QVEFNC_OK, -2},      {U"floor", -2.5, QVEFNC_OK, -3},
        {U"sign", -0.1, QVEFNC_OK, -1},      {U"probnorm", 0, QVEFNC_OK, 0.5},
    };
    for (const Case &c : cases) {
        Fn f(lib, c.name);
        ASSERT_NE(f.rec, nullptr);
        ASSERT_TRUE(f.rec->descriptor->flags & QVFNC_ONE_NUMERIC);
        // The third calling form: the number by value and a place for the result, with no block
        // and no record.
        auto entry = reinterpret_cast<int32_t (*)(double, double *)>(f.rec->func);
        // A start value that none of the cases expects, so a function that leaves the result alone
        // is noticed.
        double r = 123;
        EXPECT_EQ(entry(c.x, &r), c.status) << std::u32string(c.name).size();
        if (c.status == QVEFNC_OK) {
            EXPECT_EQ(r, c.result);
        }
        // A missing argument comes back as it went in.
        const double m = missing();
        // NaN isn't outside a domain: even "sqrt" and "log" must answer OK for it and pass it
        // through.
        EXPECT_EQ(entry(m, &r), QVEFNC_OK);
        EXPECT_TRUE(std::isnan(r));
    }
}

TEST_F(FunctionLibrary, ParameterBlockFunctionsMarkTheInvalidArgument)
{
    Fn mod(lib, U"mod");
    double r = 0;
    // -7 is -2 * 3 - 1, so the remainder is -1 and not 2.
    Call ok({-7, 3});
    EXPECT_EQ(callNumbers(mod, ok.p, &r), QVEFNC_OK);
    EXPECT_EQ(r, -1) << "the sign of the first argument";
    // The status says only that some argument is wrong; the flag in the block says which, here the
    // divisor in par[2].
    Call zero({5, 0});
    EXPECT_EQ(callNumbers(mod, zero.p, &r), QVEFNC_INVALID_ARGS);
    EXPECT_EQ(zero.flags(1) & FNCARG_INVALID, 0);
    EXPECT_NE(zero.flags(2) & FNCARG_INVALID, 0);
    // The divisor is zero here as well, so the missing first argument has to win over the check
    // that failed just above.
    Call gone({missing(), 0});
    EXPECT_EQ(callNumbers(mod, gone.p, &r), QVEFNC_OK) << "a missing argument is not checked";
    EXPECT_TRUE(std::isnan(r));

    Fn n(lib, U"n");
    // "n" counts the arguments that aren't missing, so three arguments with one NaN give 2.
    Call three({1, missing(), 3});
    EXPECT_EQ(callNumbers(n, three.p, &r), QVEFNC_OK);
    EXPECT_EQ(r, 2);
}

TEST_F(FunctionLibrary, TextFunctionsTakeAndGiveXStrings)
{
    Fn strip(lib, U"strip");
    std::u32string in = U"  a b  ";
    X_STRING arg{(unsigned short)in.size(), (unsigned short)in.size(), in.data()};
    // Exactly as long as the stripped text "a b", so there is no room for a terminator; the length
    // travels in curlen alone.
    QVChar out[3] = {0, 0, 0};
    X_STRING res{3, 0, out};
    // Built by hand because Call fills in numbers only. The result is an X_STRING too, passed
    // through the same char pointer as a number's result.
    std::vector<unsigned char> raw(sizeof(FNCPAR) + sizeof(FNCARG), 0);
    auto *p = reinterpret_cast<FNCPAR *>(raw.data());
    p->par[0].loc.argc = 1;
    p->par[1].type = FNCARG_TEXT;
    p->par[1].loc.tloc = &arg;
    auto entry = reinterpret_cast<int32_t (*)(FNCPAR *, char *, QVFncStr_S *)>(strip.rec->func);
    EXPECT_EQ(entry(p, reinterpret_cast<char *>(&res), strip.rec), QVEFNC_OK);
    EXPECT_EQ(res.curlen, 3);
    EXPECT_EQ(std::u32string(reinterpret_cast<char32_t *>(out), 3), U"a b");
    // curlen still holds 3 from the first call and has to be written again. Cutting the text is
    // not an error, so the status stays OK.
    res.maxlen = 1;
    EXPECT_EQ(entry(p, reinterpret_cast<char *>(&res), strip.rec), QVEFNC_OK);
    EXPECT_EQ(res.curlen, 1) << "cut to the result's room";

    // The "#" form reads bytes.
    Fn kindex(lib, U"kindex#");
    // Lengths count bytes here, 10 and 3. In "peppercorn" the text "per" begins at the fourth
    // letter, and positions count from 1, so 4 is expected.
    char hay[] = "peppercorn", needle[] = "per";
    X_STRING h{10, 10, hay}, t{3, 3, needle};
    std::vector<unsigned char> raw2(sizeof(FNCPAR) + 2 * sizeof(FNCARG), 0);
    auto *q = reinterpret_cast<FNCPAR *>(raw2.data());
    q->par[0].loc.argc = 2;
    q->par[1].type = q->par[2].type = FNCARG_TEXT;
    q->par[1].loc.tloc = &h;
    q->par[2].loc.tloc = &t;
    double pos = 0;
    auto kentry = reinterpret_cast<int32_t (*)(FNCPAR *, char *, QVFncStr_S *)>(kindex.rec->func);
    EXPECT_EQ(kentry(q, reinterpret_cast<char *>(&pos), kindex.rec), QVEFNC_OK);
    EXPECT_EQ(pos, 4);
}

TEST_F(FunctionLibrary, RandomFunctionsShareTheStateStreaminitSets)
{
    Fn init(lib, U"streaminit"), uni(lib, U"ranuni");
    ASSERT_TRUE(uni.rec->descriptor->flags & QVFNC_ALT_ENTRY);
    ASSERT_TRUE(uni.rec->descriptor->flags & QVFNC_NONDETERM);
    // Kept so that the record goes back to Release with the state it was given, and the borrowed
    // one is returned through init alone.
    char *own = uni.rec->persistent;
    uni.rec->persistent = init.rec->persistent; // what the program's copy line does
    // Seeds the stream of the given key with 42, then draws four numbers with seed argument 0,
    // which leaves the seeded stream running. Each draw builds a new block.
    auto draws = [&](const void *thread) {
        double seed = 0, r = 0;
        Call s({42}, thread);
        EXPECT_EQ(callNumbers(init, s.p, &seed), QVEFNC_OK);
        EXPECT_EQ(seed, 42);
        std::vector<double> out;
        for (int i = 0; i < 4; i++) {
            Call u({0}, thread);
            EXPECT_EQ(callNumbers(uni, u.p, &r), QVEFNC_OK);
            EXPECT_GE(r, 0);
            EXPECT_LT(r, 1);
            out.push_back(r);
        }
        return out;
    };
    // Only the addresses are used, as two stream keys.
    int threadA = 0, threadB = 0;
    std::vector<double> first = draws(&threadA);
    // Seeding again must restart the stream; if it merely went on, the next four numbers would
    // differ.
    EXPECT_EQ(draws(&threadA), first) << "the same seed gives the same sequence";
    // All of this runs in one real thread, so it is the key in the block that selects the stream.
    EXPECT_EQ(draws(&threadB), first) << "in another thread as well";
    // Without this a generator that repeats one number would pass the comparisons above.
    EXPECT_NE(first[0], first[1]);
    uni.rec->persistent = own;

    // A seed argument seeds a stream nothing has seeded yet.
    Fn a(lib, U"ranuni"), b(lib, U"ranuni");
    double ra = 0, rb = 0;
    // Each record has its own state and nothing has called streaminit on it, so equal results can
    // come only from the equal seed 99.
    Call ca({99}), cb({99});
    callNumbers(a, ca.p, &ra);
    callNumbers(b, cb.p, &rb);
    EXPECT_EQ(ra, rb);
}

TEST_F(FunctionLibrary, ThreadsDrawTheirOwnStreamsAtOnce)
{
    Fn init(lib, U"streaminit"), uni(lib, U"ranuni");
    char *own = uni.rec->persistent;
    // Both records now use one state, and the threads below all call through it at the same time.
    uni.rec->persistent = init.rec->persistent;
    constexpr int kThreads = 4, kDraws = 200;
    // Sized before the threads start, so the elements stay in place: each thread writes only its
    // own, and its address is the thread's stream key.
    std::vector<std::vector<double>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            const void *me = &got[t];
            double seed = 0, r = 0;
            Call s({42}, me);
            callNumbers(init, s.p, &seed);
            for (int i = 0; i < kDraws; i++) {
                Call u({0}, me);
                callNumbers(uni, u.p, &r);
                got[t].push_back(r);
            }
        });
    }
    // The results may be read, and the records released, only after the threads have ended.
    for (std::thread &t : threads) t.join();
    // One stream shared by all threads would be split among them and the sequences would differ.
    // Equal sequences show a stream for each key, undisturbed by the others.
    for (int t = 1; t < kThreads; t++) EXPECT_EQ(got[t], got[0]) << "thread " << t;
    uni.rec->persistent = own;
}

TEST_F(FunctionLibrary, RandomParametersOutsideTheirDomain)
{
    // "ranbin" refuses 2.5 trials and a probability of 1.5. "rantbl" adds its probabilities up:
    // 0.7 + 0.6 passes 1 at argument 3, which is the one marked, while 0.5 + 0.5 reaches exactly 1
    // and is accepted.
    struct Case {
        const char32_t *name;
        std::vector<double> args;
        int bad; // the argument marked, 0 for none
    } const cases[] = {
        {U"ranbin", {0, 10, 0.5}, 0}, {U"ranbin", {0, 2.5, 0.5}, 2}, {U"ranbin", {0, 10, 1.5}, 3},
        {U"rangam", {0, 0}, 2},       {U"ranpoi", {0, -1}, 2},        {U"rantri", {0, 2}, 2},
        {U"rantbl", {0, 0.7, 0.6}, 3}, {U"rantbl", {0, 0.5, 0.5}, 0},
    };
    for (const Case &c : cases) {
        Fn f(lib, c.name);
        ASSERT_NE(f.rec, nullptr);
        // The constructor takes a braced list only, so the block is made empty and then rebuilt
        // from the case's vector.
        Call call({});
        // Copied before the loop below takes the addresses of the elements.
        call.numbers = c.args;
        call.raw.assign(sizeof(FNCPAR) + sizeof(FNCARG) * c.args.size(), 0);
        call.p = reinterpret_cast<FNCPAR *>(call.raw.data());
        call.p->par[0].loc.argc = long(c.args.size());
        for (size_t i = 0; i < c.args.size(); i++) {
            call.p->par[i + 1].type = FNCARG_NUMBER;
            call.p->par[i + 1].loc.floc = &call.numbers[i];
        }
        double r = 0;
        int32_t st = callNumbers(f, call.p, &r);
        EXPECT_EQ(st, c.bad ? QVEFNC_INVALID_ARGS : QVEFNC_OK) << c.bad;
        // Checks the unmarked arguments too. With bad at 0 no index matches, as i starts at 1, so
        // no argument may carry the mark.
        for (size_t i = 1; i <= c.args.size(); i++)
            EXPECT_EQ((call.flags(int(i)) & FNCARG_INVALID) != 0, int(i) == c.bad) << i;
    }
}

} // namespace

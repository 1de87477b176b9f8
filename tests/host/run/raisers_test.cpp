// Run-time conditions: each raiser turns its arguments into one message.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/vexac_exec.h"
#include "host/run/raisers.h"
#include "run_env.h"
#include "sema/symtab.h"

namespace {

using namespace yaldtest;
using Args = std::vector<std::string>;

// The cast only reinterprets the literal, so it relies on QVChar having the width of char32_t.
const QVChar *Q(const char32_t *s) { return reinterpret_cast<const QVChar *>(s); }

struct Msg {
    QVStatus code;
    Args args;
};

// Reading also clears the instance's messages, so each check within a test sees only what was
// raised since the one before.
std::vector<Msg> taken(TestInstance &t)
{
    std::vector<Msg> out;
    for (const ErrorRecord &r : t.errors())
        out.push_back({QVStatus(r.code), r.args});
    t.clearErrors();
    return out;
}

// Number, order, codes and arguments must all match, and an empty list asserts silence.
void expectMessages(TestInstance &t, const std::vector<Msg> &want)
{
    std::vector<Msg> got = taken(t);
    // A fatal failure leaves this helper before the loop can index past a shorter list; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].code, want[i].code) << "message " << i;
        EXPECT_EQ(got[i].args, want[i].args) << "message " << i;
    }
}

TEST(Raisers, OverflowsAndSubscripts)
{
    TestInstance t;
    TestExec e;
    qved_iovflow(t.vexa(), e.gcb, intmax_t(-9876543210LL));
    qved_iovflow2(t.vexa(), e.gcb, 1e20);
    // The sign of a NaN is dropped: this call and the next give the same text.
    qved_iovflow2(t.vexa(), e.gcb, -std::nan(""));
    qved_iovflow2(t.vexa(), e.gcb, std::nan(""));
    // The message puts the values in another order than the call: subscript 11, dimension 2, the
    // name, then the bounds 1 and 10. The number before the name is its length, and a null name or
    // a length of 0 both give an empty name.
    qved_arrbound(t.vexa(), e.gcb, 3, Q(U"arr"), 11, 2, 1, 10);
    qved_arrbound(t.vexa(), e.gcb, 5, nullptr, 0, 1, 1, 3);
    qved_arrbound(t.vexa(), e.gcb, 0, Q(U"arr"), 0, 1, 1, 3);
    qved_arrdim(t.vexa(), e.gcb, 3, Q(U"arr"), -1);
    expectMessages(t, {
                          {VEXA_MSG_INT_OVERFLOW, {"-9876543210"}},
                          {VEXA_MSG_DBL_OVERFLOW, {"1E+20"}},
                          {VEXA_MSG_DBL_OVERFLOW, {"NAN"}},
                          {VEXA_MSG_DBL_OVERFLOW, {"NAN"}},
                          {VEXA_MSG_ARR_BOUND, {"11", "2", "arr", "1", "10"}},
                          {VEXA_MSG_ARR_BOUND, {"0", "1", "", "1", "3"}},
                          {VEXA_MSG_ARR_BOUND, {"0", "1", "", "1", "3"}},
                          {VEXA_MSG_ARR_DIM, {"-1", "arr"}},
                      });
}

// The first argument, 7, comes back as the first argument of each message. The function returns 0
// in every case, whether or not it raised something.
TEST(Raisers, DoLoopChecks)
{
    struct Case {
        const char *what;
        double from, to, by;
        // Indicators for from, to and by: 0 means a value is present, while -1 and -88 both count
        // as null here. They are looked at before the value, so a missing by whose value is 0
        // raises the null message and not the zero one.
        int8_t fi, ti, bi;
        std::vector<Msg> want;
    } cases[] = {
        {"step goes the wrong way", 1, 10, -1, 0, 0, 0,
         {{VEXA_MSG_DO_BADRANGE, {"7", "1", "10", "-1"}}}},
        {"equal bounds say nothing", 10, 10, -1, 0, 0, 0, {}},
        {"a fitting loop says nothing", 1, 10, 2, 0, 0, 0, {}},
        {"downward loop", 10, 1, -0.5, 0, 0, 0, {}},
        {"all null, in order", 1, 2, 1, -1, -1, -1,
         {{VEXA_MSG_DO_NULLFROM, {"7"}}, {VEXA_MSG_DO_NULLTO, {"7"}}, {VEXA_MSG_DO_NULLBY, {"7"}}}},
        {"missing by only", 1, 2, 0, 0, 0, -88, {{VEXA_MSG_DO_NULLBY, {"7"}}}},
        {"zero by", 1, 2, 0, 0, 0, 0, {{VEXA_MSG_DO_ZEROBY, {"7"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestInstance t;
        EXPECT_EQ(qved_doloopmsg(t.vexa(), 7, c.from, c.fi, c.to, c.ti, c.by, c.bi), 0);
        expectMessages(t, c.want);
    }
}

// The step is cut toward zero and held within the 32-bit range: 2.5 becomes 2, -1.75 becomes -1
// and 1e12 becomes 2147483647. A step that already fits, the two limits included, raises nothing.
TEST(Raisers, DoLoopRounding)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double by;
        // The result is 2 when the rounded step is 0, as for 0.5 and for NaN, and a second message
        // then reports the zero step; otherwise it is 0.
        int rc;
        std::vector<Msg> want;
    } cases[] = {
        {3, 0, {}},
        {-4, 0, {}},
        {0.5, 2, {{VEXA_MSG_DO_ROUNDED, {"9", "i", "0.5", "0"}}, {VEXA_MSG_DO_ZEROBY, {"9"}}}},
        {2.5, 0, {{VEXA_MSG_DO_ROUNDED, {"9", "i", "2.5", "2"}}}},
        {-1.75, 0, {{VEXA_MSG_DO_ROUNDED, {"9", "i", "-1.75", "-1"}}}},
        {nan, 2, {{VEXA_MSG_DO_ROUNDED, {"9", "i", "NAN", "0"}}, {VEXA_MSG_DO_ZEROBY, {"9"}}}},
        {1e12, 0, {{VEXA_MSG_DO_ROUNDED, {"9", "i", "1000000000000", "2147483647"}}}},
        {-1e12, 0, {{VEXA_MSG_DO_ROUNDED, {"9", "i", "-1000000000000", "-2147483648"}}}},
        {2147483647.0, 0, {}},
        {-2147483648.0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.by);
        TestInstance t;
        EXPECT_EQ(qved_dolooprounding(t.vexa(), 9, c.by, Q(U"i")), c.rc);
        expectMessages(t, c.want);
    }
    TestInstance t;
    EXPECT_EQ(qved_doloopiter(t.vexa(), Q(U"k")), 2);
    expectMessages(t, {{VEXA_MSG_DO_ITER, {"k"}}});
}

TEST(Raisers, StatementNotes)
{
    TestInstance t;
    qved_commit(t.vexa());
    qved_rollback(t.vexa());
    // The second argument chooses the form: with 0 the trailing 3 is left out of the message, with
    // 1 it is added and the code changes.
    qved_stopmsg(t.vexa(), 0, 12, 3);
    qved_stopmsg(t.vexa(), 1, 13, 3);
    expectMessages(t, {{VEXA_MSG_COMMIT, {}},
                       {VEXA_MSG_ROLLBACK, {}},
                       {VEXA_MSG_STOP, {"12"}},
                       {VEXA_MSG_STOP_THREAD, {"13", "3"}}});
}

TEST(Raisers, NullReferenceUnwindsWithTwo)
{
    RunEnv env;
    // The raiser records its message before it unwinds, so both the landing status and the message
    // can be checked.
    QVStatus landed = runArmed(env.gcb(), [&] { qved_nullref(env.vexa(), env.gcb()); });
    EXPECT_EQ(landed, VEXA_GENERIC);
    expectMessages(env.inst, {{VEXA_MSG_NULLREF, {}}});
}

// A function handle and a parameter block with room for three arguments.
struct CallFixture {
    // The name ends in '#', but the messages expected below say "func": the raisers drop that last
    // character.
    QVChar name[5] = {'f', 'u', 'n', 'c', '#'};
    VEXAC_FUNC_H fn = {};
    // A plain byte array may start at any address, so it is aligned for the FNCPAR read through
    // it. Entry par[0] holds the count, and the three extra entries serve arguments 1 to 3.
    alignas(FNCPAR) unsigned char block[sizeof(FNCPAR) + 3 * sizeof(FNCARG)] = {};
    FNCPAR *parms = reinterpret_cast<FNCPAR *>(block);
    CallFixture()
    {
        fn.name = name;
        fn.nlen = 5;
        parms->par[0].loc.argc = 3;
    }
    // Arguments count from 1, since par[0] is the entry with the argument count.
    void markInvalid(int i) { parms->par[i].flags |= FNCARG_INVALID; }
    bool marked(int i) const { return parms->par[i].flags & FNCARG_INVALID; }
};

// Each row passes one library status to the check and names all its effects: return value, block
// status, error count and messages. Most statuses come back unchanged, but 0x8001d84a is turned
// into 0 without a message.
TEST(Raisers, FunctionLibraryStatuses)
{
    struct Case {
        QVStatus status;
        // With counting on, argument errors raise no message and add 1 to the handle's errcount
        // instead.
        bool counting;
        // Arguments marked invalid before the call. Status 1 with 1 and 3 marked gives one message
        // for each, while 0x1d804 with no mark gives a single message that names no argument. For
        // 0x1d80b the number 7 must come from the status itself, as the block has only three
        // arguments.
        std::vector<int> invalid;
        int rc;
        // Becomes 2 for the function not found and for the failed call; the other statuses leave
        // it at 0.
        int gcbStatus;
        int errcount;
        std::vector<Msg> want;
    } cases[] = {
        {0x8001d80f, false, {}, int(0x8001d80f), 2, 0, {{VEXA_MSG_FNC_NOTFOUND, {"func"}}}},
        {0x8001d811, false, {}, int(0x8001d811), 2, 0, {{VEXA_MSG_FNC_NOTFOUND, {"func"}}}},
        {2, false, {}, 2, 0, 0, {}},
        {0x1d801, false, {}, 0x1d801, 0, 0, {}},
        {0x8001d803, false, {}, int(0x8001d803), 0, 0, {}},
        {0x8001d802, false, {}, int(0x8001d802), 2, 0, {{VEXA_MSG_FNC_FAILED, {"func"}}}},
        {0x8001d84a, false, {}, 0, 0, 0, {}},
        {1, false, {1, 3}, 1, 0, 0,
         {{VEXA_MSG_FNC_BADARG, {"1", "func"}}, {VEXA_MSG_FNC_BADARG, {"3", "func"}}}},
        {0x1d804, false, {}, 0x1d804, 0, 0, {{VEXA_MSG_FNC_BADARGS, {"func"}}}},
        {1, true, {2}, 1, 0, 1, {}},
        {0x1d804, true, {}, 0x1d804, 0, 1, {}},
        {0x1d80b, false, {}, 0x1d80b, 0, 0, {{VEXA_MSG_FNC_BADARG, {"7", "func"}}}},
        {0x1d805, true, {}, 0x1d805, 0, 1, {}},
        {0x1d812, false, {}, 0x1d812, 0, 0, {{VEXA_MSG_FNC_WARNING, {"func"}}}},
        {0x8001d813, false, {}, int(0x8001d813), 0, 0, {{VEXA_MSG_FNC_NOTSUP, {"func"}}}},
        {0x8001d855, false, {}, int(0x8001d855), 0, 0, {{VEXA_MSG_FNC_NOTLOADED, {"func"}}}},
        {0x8001d812, false, {}, int(0x8001d812), 0, 0, {{VEXA_MSG_FNC_OTHER, {"func"}}}},
        {0x1d80f, false, {}, 0x1d80f, 0, 0, {{VEXA_MSG_FNC_OTHER, {"func"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status << (c.counting ? " counting" : ""));
        TestInstance t;
        TestExec e;
        CallFixture call;
        t.vexa()->noteFuncErrors = c.counting ? VEXA_NOTE_FUNC_ERRORS : 0;
        for (int i : c.invalid)
            call.markInvalid(i);
        EXPECT_EQ(qved_errorchk_qvfnc(t.vexa(), e.gcb, c.status, &call.fn, call.parms), c.rc);
        EXPECT_EQ(e.gcb->status, c.gcbStatus);
        EXPECT_EQ(call.fn.errcount, c.errcount);
        // The marks have to be gone after the check in every case, or the next call through the
        // same block would report them again.
        for (int i = 1; i <= 3; i++)
            EXPECT_FALSE(call.marked(i)) << "argument " << i << " is cleared";
        expectMessages(t, c.want);
    }
}

TEST(Raisers, CountedErrorsAtTheEnd)
{
    TestInstance t;
    CallFixture a, b;
    a.fn.errcount = 4;
    b.name[0] = 'g';
    b.fn.nlen = 4;
    b.fn.errcount = 0;
    // Both symbols hang in one bucket, sa first and sb through its next pointer, so the messages
    // must come in that order and the walk must follow the chain.
    Sym sa = {}, sb = {};
    sa.info = &a.fn;
    sb.info = &b.fn;
    sa.next = &sb;
    Sym *buckets[1] = {&sa};
    htbl funcs = {};
    funcs.buckets = buckets;
    funcs.nbuckets = 1;
    t.vexa()->hostFuncs = &funcs;

    qved_func_err(t.vexa());
    expectMessages(t, {}); // the switch is off

    t.vexa()->noteFuncErrors = VEXA_NOTE_FUNC_ERRORS;
    qved_func_err(t.vexa());
    // Once the switch is on, a function with no errors is reported too, with a count of 0.
    expectMessages(t, {{VEXA_MSG_FNC_COUNT, {"4", "func"}}, {VEXA_MSG_FNC_COUNT, {"0", "gunc"}}});

    QVString thread = {};
    char32_t tname[] = U"th1";
    thread.text = reinterpret_cast<QVChar *>(tname);
    thread.length = 3;
    // A thread name changes the message code and adds two arguments, the word "thread" and the
    // name.
    t.vexa()->threadName = &thread;
    qved_func_err(t.vexa());
    std::vector<Msg> got = taken(t);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, VEXA_MSG_FNC_COUNT_IN);
    EXPECT_EQ(got[0].args, (Args{"4", "func", "thread", "th1"}));

    QVString pkg = thread;
    char32_t pname[] = U"pk";
    pkg.text = reinterpret_cast<QVChar *>(pname);
    pkg.length = 2;
    // The thread name is still set here, so the expected "package" shows that the package name
    // takes precedence.
    t.vexa()->packageName = &pkg;
    qved_func_err(t.vexa());
    got = taken(t);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].args, (Args{"0", "gunc", "package", "pk"}));
}

TEST(Raisers, DivisionByZero)
{
    TestInstance t;
    EXPECT_EQ(qved_divzero(t.vexa()), 0u) << "the callback's answer";
    expectMessages(t, {{VEXA_MSG_DIVZERO, {}}});
}

} // namespace

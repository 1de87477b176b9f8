// A synchronous exception on a thread of a thread set: the thread's
// exception handler records a message of the exception's own kind and
// returns to the thread's recovery point.  No kind borrows the text of
// another (a crash once read "an integer overflow").
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <set>
#include <string>

#include "core/vexa_threads.h"
#include "runtime/threads/thread_set.h"
#include "vexa_test_env.h"

namespace {

// The status the handler leaves in the record for an exception of kind.
QVStatus statusAfter(int32_t kind)
{
    QVHandle *h = yaldtest::kernel();
    static VEXA_THREAD record;
    std::memset(&record, 0, sizeof record);
    h->SetExceptionHandler(qved_threadException, &record);
    if (sigsetjmp(record.recovery, 1) == 0)
        h->RaiseException(kind);
    h->SetExceptionHandler(nullptr, nullptr);
    return QVStatus(record.status);
}

TEST(ThreadException, EachKindReportsItsOwnText)
{
    const struct {
        int32_t kind;
        const char *text;
    } cases[] = {
        {QVEXC_ACCESS, "memory access violation"},
        {QVEXC_ILLEGAL, "illegal instruction"},
        {QVEXC_ARITH, "arithmetic trap"},
        {7, "unknown kind"},
    };
    std::set<QVStatus> seen;
    for (const auto &c : cases) {
        QVStatus code = statusAfter(c.kind);
        const char *text = yaldtest::kernel()->MessageText(code);
        ASSERT_NE(text, nullptr) << c.kind;
        EXPECT_NE(std::string(text).find(c.text), std::string::npos) << c.kind << ": " << text;
        EXPECT_EQ(std::string(text).find("integer overflow"), std::string::npos) << c.kind << ": " << text;
        EXPECT_TRUE(seen.insert(code).second) << c.kind;
    }
}

TEST(ThreadException, InterruptAndTerminateArePassedOn)
{
    VEXA_THREAD record{};
    for (int32_t kind : {QVEXC_INTERRUPT, QVEXC_TERMINATE})
        EXPECT_EQ(qved_threadException(nullptr, &record, kind), QVStatus(QVEXC_PASS)) << kind;
    EXPECT_EQ(record.status, 0);
}

} // namespace

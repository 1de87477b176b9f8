// Locks, tasks, events, waits and threads.
#include "kernel_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Drives the kernel's synchronisation objects and its resource tracker through their ops tables,
// the way client code would. Most tests let a second thread run against an object the test thread
// holds or controls, then check what got through before and after a release, a post or a stop
// request. Results travel between threads in small structs on the test's stack, so a thread has to
// be joined or destroyed before its struct goes away.
QVHandle *h() { return kt::kernel(); }

// With flags 0 the lock starts free; QVLOCK_HELD makes the creating thread its first holder. The
// caller destroys the lock.
QVLock *make_lock(QVFlags flags = 0)
{
    QVLockParms p{flags};
    return h()->LockCreate(&p, nullptr, "test lock");
}

TEST(Lock, ExclusiveIsRecursive)
{
    QVLock *l = make_lock();
    ASSERT_EQ(l->ops->Acquire(l, QVLOCK_EXCLUSIVE), QV_OK);
    ASSERT_EQ(l->ops->Acquire(l, QVLOCK_EXCLUSIVE), QV_OK);
    std::atomic<bool> got{false};
    std::thread other([&] {
        l->ops->Acquire(l, QVLOCK_EXCLUSIVE);
        got = true;
        l->ops->Release(l);
    });
    EXPECT_EQ(l->ops->Release(l), QV_OK);
    // The pause gives the other thread time to reach Acquire, so that a lock granted too early
    // shows in got. A slow start of that thread cannot make the check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got) << "one release of two must keep the lock";
    EXPECT_EQ(l->ops->Release(l), QV_OK);
    other.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(l->ops->Release(l), QV_INVALID); // nothing held any more
    l->ops->Destroy(l);
}

TEST(Lock, SharedHoldersCoexistAndExcludeWriters)
{
    QVLock *l = make_lock();
    ASSERT_EQ(l->ops->Acquire(l, QVLOCK_SHARED), QV_OK);
    std::atomic<int> stage{0};
    std::thread reader([&] {
        l->ops->Acquire(l, QVLOCK_SHARED); // does not wait for the first reader
        stage = 1;
        l->ops->Release(l);
    });
    // The first shared hold is still in place here. If readers excluded one another, this join
    // would never return.
    reader.join();
    EXPECT_EQ(stage, 1);
    std::thread writer([&] {
        l->ops->Acquire(l, QVLOCK_EXCLUSIVE);
        stage = 2;
        l->ops->Release(l);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stage, 1) << "a writer waits for the shared holder";
    // The release must come before the join, because the writer cannot finish while this hold
    // lasts.
    l->ops->Release(l);
    writer.join();
    EXPECT_EQ(stage, 2);
    l->ops->Destroy(l);
}

TEST(Lock, CreatedHeld)
{
    QVLock *l = make_lock(QVLOCK_HELD);
    std::atomic<bool> got{false};
    std::thread other([&] {
        l->ops->Acquire(l, QVLOCK_EXCLUSIVE);
        got = true;
        l->ops->Release(l);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got);
    // One Release is enough although this thread never called Acquire: creation counted as the
    // first hold.
    EXPECT_EQ(l->ops->Release(l), QV_OK);
    other.join();
    EXPECT_TRUE(got);
    l->ops->Destroy(l);
}

TEST(Task, EveryThreadHasItsOwnStableTask)
{
    QVTask *mine = h()->CurrentTask();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(h()->CurrentTask(), mine);
    EXPECT_EQ(mine->state, 0);
    QVTask *theirs = nullptr;
    // The thread has ended once join returns, so theirs is only compared afterwards and never
    // dereferenced.
    std::thread([&] { theirs = h()->CurrentTask(); }).join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_NE(h()->DefaultWait(), nullptr);
}

TEST(Wait, AnyAllAndTimeout)
{
    // The two events differ on purpose: a, at index 0, is auto reset and b, at index 1, is manual
    // reset. The checks below depend on which of them a finished wait consumes.
    QVEvent *a = h()->EventCreate(0, "a");
    QVEvent *b = h()->EventCreate(QVEVENT_MANUAL_RESET, "b");
    QVEvent *evs[2] = {a, b};
    QVTask *t = h()->CurrentTask();
    int32_t which = -1;
    // Nothing is posted yet, so both the 20 ms wait and the plain poll with 0 must time out.
    EXPECT_EQ(t->ops->Wait(t, 2, evs, &which, QVWAIT_ANY, 20), QV_TIMEOUT);
    EXPECT_EQ(t->ops->Wait(t, 2, evs, &which, QVWAIT_ANY, 0), QV_TIMEOUT);

    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b->ops->Post(b);
    });
    EXPECT_EQ(t->ops->Wait(t, 2, evs, &which, QVWAIT_ANY, QVWAIT_INFINITE), QV_OK);
    poster.join();
    EXPECT_EQ(which, 1);
    EXPECT_TRUE(b->ops->IsPosted(b)); // manual reset: stays posted

    // b is still posted from before but a is not, so waiting for all of them times out until a is
    // posted too.
    EXPECT_EQ(t->ops->Wait(t, 2, evs, &which, QVWAIT_ALL, 10), QV_TIMEOUT);
    a->ops->Post(a);
    EXPECT_EQ(t->ops->Wait(t, 2, evs, &which, QVWAIT_ALL, 1000), QV_OK);
    EXPECT_FALSE(a->ops->IsPosted(a)); // auto reset: consumed by the wait
    EXPECT_TRUE(b->ops->IsPosted(b));
    b->ops->Reset(b);
    EXPECT_FALSE(b->ops->IsPosted(b));

    QVTask *dw = h()->DefaultWait();
    // The wait for all consumed a's earlier post, so it needs a new one. The count of 1 limits
    // this wait to evs[0], which is a.
    a->ops->Post(a);
    EXPECT_EQ(dw->ops->Wait(dw, 1, evs, &which, QVWAIT_ANY, 1000), QV_OK);
    a->ops->Destroy(a);
    b->ops->Destroy(b);
}

struct WaitParm {
    QVEvent *never;
    std::atomic<bool> waiting{false};
};

// The event is never posted, so only a stop request can end this wait. The status Wait gives back
// becomes the thread's exit status, which the test reads through Join.
QVStatus wait_forever(void *p)
{
    WaitParm *w = (WaitParm *)p;
    QVTask *t = qvkHandle()->CurrentTask();
    w->waiting = true;
    int32_t which;
    return t->ops->Wait(t, 1, &w->never, &which, QVWAIT_ANY, QVWAIT_INFINITE);
}

TEST(Wait, StopRequestWakesAnInfiniteWait)
{
    WaitParm parm;
    parm.never = h()->EventCreate(0, "never");
    QVThread *thr = h()->ThreadCreate(wait_forever, &parm, "waiter");
    ASSERT_NE(thr, nullptr);
    while (!parm.waiting)
        std::this_thread::yield();
    // waiting is set just before the call to Wait, so the pause lets the thread get into the wait
    // itself before it is asked to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(thr->task->state, 0);
    EXPECT_EQ(thr->ops->RequestStop(thr), QV_OK);
    EXPECT_EQ(thr->task->state, QVTASK_STOP_REQUESTED);
    QVStatus status = 0;
    EXPECT_EQ(thr->ops->Join(thr, &status), QV_OK);
    EXPECT_EQ(status, QV_CANCELLED);
    thr->ops->Destroy(thr);
    // The event may go only after the join, since the waiting thread uses it until then.
    parm.never->ops->Destroy(parm.never);
}

struct EntryParm {
    QVTask *seen;
    int value;
};

QVStatus entry_returns(void *p)
{
    EntryParm *e = (EntryParm *)p;
    e->seen = qvkHandle()->CurrentTask();
    return (QVStatus)e->value;
}

TEST(Thread, ExitStatusAndOwnTask)
{
    EntryParm parm{nullptr, 1234};
    QVThread *thr = h()->ThreadCreate(entry_returns, &parm, "worker");
    ASSERT_NE(thr, nullptr);
    QVStatus status = 0;
    ASSERT_EQ(thr->ops->Join(thr, &status), QV_OK);
    EXPECT_EQ(status, 1234u);
    EXPECT_EQ(parm.seen, thr->task); // the thread's current task is its own
    // Joining again gives the same status.
    ASSERT_EQ(thr->ops->Join(thr, &status), QV_OK);
    EXPECT_EQ(status, 1234u);
    thr->ops->Destroy(thr);

    // Destroy without Join waits for the entry.
    EntryParm parm2{nullptr, 7};
    thr = h()->ThreadCreate(entry_returns, &parm2, "worker2");
    thr->ops->Destroy(thr);
    // seen can be read without a Join because Destroy returned only after the entry had finished
    // writing to parm2.
    EXPECT_NE(parm2.seen, nullptr);
}

// A joined thread's id may be given to the next thread made, which may
// then join and destroy the first one's record: that is not a thread
// waiting for or destroying itself.
QVStatus destroysAnother(void *parm)
{
    QVThread *other = static_cast<QVThread *>(parm);
    // The test has already joined this thread, so this is a second join made from a different
    // thread. Its result, not the first thread's exit status, is what the test checks.
    QVStatus st = other->ops->Join(other, nullptr);
    other->ops->Destroy(other);
    return st;
}

TEST(Thread, AJoinedThreadsRecordIsAnotherThreadsToDestroy)
{
    // Reuse of a thread id is up to the platform, so the sequence is repeated to give it a chance
    // to happen.
    for (int i = 0; i < 20; i++) {
        EntryParm parm{nullptr, 1};
        QVThread *first = h()->ThreadCreate(entry_returns, &parm, "first");
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->ops->Join(first, nullptr), QV_OK);
        QVThread *second = h()->ThreadCreate(destroysAnother, first, "second");
        ASSERT_NE(second, nullptr);
        QVStatus status = 1;
        ASSERT_EQ(second->ops->Join(second, &status), QV_OK);
        EXPECT_EQ(status, QV_OK);
        second->ops->Destroy(second);
    }
}

// ---- end events, cleanup and exception handlers ------------------------------

struct Handlers {
    QVHandle *k = nullptr; // taken on the test's thread
    QVEvent *end = nullptr;
    std::atomic<int> cleanups{0};
    // Starts as true so that only a cleanup handler that really ran, and found the end event not
    // yet posted, can turn it false.
    std::atomic<bool> endPostedAtCleanup{true};
    int32_t kindSeen = 0;
    QVStatus raised = 0;
    QVStatus value = 0;
    sigjmp_buf recovery;
};

QVStatus onCleanup(QVTask *, void *p)
{
    auto *x = static_cast<Handlers *>(p);
    x->cleanups++;
    x->endPostedAtCleanup = x->end && x->end->ops->IsPosted(x->end);
    return 0;
}

// An interrupt is passed on by returning; any other kind leaves by the jump and never returns to
// the raiser. The jump needs recovery to be filled in first, which is why withHandlers raises the
// interrupt before sigsetjmp and the arithmetic exception after it.
QVStatus onException(QVTask *, void *p, int32_t kind)
{
    auto *x = static_cast<Handlers *>(p);
    x->kindSeen = kind;
    if (kind == QVEXC_INTERRUPT)
        return QVEXC_PASS;
    siglongjmp(x->recovery, 1);
}

QVStatus withHandlers(void *p)
{
    auto *x = static_cast<Handlers *>(p);
    QVHandle *k = x->k;
    if (k->SetCleanupHandler(onCleanup, x) != QV_OK)
        return 99;
    k->SetExceptionHandler(onException, x);
    x->raised = k->RaiseException(QVEXC_INTERRUPT); // passed on: the thread goes on
    // sigsetjmp gives 0 when called directly and 1 when siglongjmp comes back to it. The second
    // argument saves the signal mask, so the jump restores that as well.
    if (sigsetjmp(x->recovery, 1) != 0) {
        k->SetExceptionHandler(nullptr, nullptr);
        return x->value + 1; // back at the recovery point
    }
    k->RaiseException(QVEXC_ARITH);
    return x->value; // not reached
}

TEST(Thread, TheEndEventCarriesTheExitStatusAfterTheCleanupHandler)
{
    Handlers x;
    x.k = h();
    // The two ways out of withHandlers differ by one: 0x80fff801 would be the plain return,
    // 0x80fff802 the return from the recovery point.
    x.value = 0x80fff801u;
    x.end = h()->EventCreate(QVEVENT_MANUAL_RESET, "end");
    QVThread *thr = h()->ThreadCreateEx(withHandlers, &x, QVTHREAD_JOINED, x.end, "handlers");
    ASSERT_NE(thr, nullptr);
    QVTask *wait = h()->DefaultWait();
    int32_t which = -1;
    // The wait is on the end event instead of a Join, with a limit of five seconds so that a
    // missing post fails the test and does not hang it.
    ASSERT_EQ(wait->ops->Wait(wait, 1, &x.end, &which, QVWAIT_ANY, 5000), QV_OK);
    QVStatus st = 0;
    ASSERT_EQ(x.end->ops->ExitStatus(x.end, &st), QV_OK);
    EXPECT_EQ(st, 0x80fff802u) << "the exception jumped to the recovery point";
    EXPECT_EQ(x.raised, (QVStatus)QVEXC_PASS);
    EXPECT_EQ(x.kindSeen, QVEXC_ARITH);
    EXPECT_EQ(x.cleanups.load(), 1);
    EXPECT_FALSE(x.endPostedAtCleanup.load()) << "the cleanup handler runs before the end event";
    thr->ops->Destroy(thr);
    x.end->ops->Destroy(x.end);
}

TEST(Thread, AnEventNoThreadEndedHasNoExitStatus)
{
    QVEvent *ev = h()->EventCreate(0, "plain");
    QVStatus st = 5;
    // Posting by hand shows that being posted is not enough: an exit status has to come from a
    // thread that ended. st keeps its 5 because a refused call leaves it alone.
    ev->ops->Post(ev);
    EXPECT_EQ(ev->ops->ExitStatus(ev, &st), QV_TIMEOUT);
    EXPECT_EQ(st, 5u);
    ev->ops->Destroy(ev);
    // Threads the kernel did not start take no cleanup handler; without an
    // exception handler an exception is passed on.
    EXPECT_EQ(h()->SetCleanupHandler(onCleanup, nullptr), QV_INVALID);
    EXPECT_EQ(h()->RaiseException(QVEXC_ARITH), (QVStatus)QVEXC_PASS);
}

// ---- resource tracker ---------------------------------------------------------

QVStatus countCancel(QVTrackRecord *rec)
{
    ++*static_cast<int *>(rec->data);
    return 0;
}

TEST(Tracker, CancelsTheWorkThatHasNotEnded)
{
    QVTracker *t = h()->TrackerCreate("test tracker");
    ASSERT_NE(t, nullptr);
    int cancelledA = 0, cancelledB = 0;
    QVTrackRecord a{{'n', 'e', 'v', 'o'}, 0, "a", countCancel, &cancelledA};
    QVTrackRecord b{{'n', 'e', 'v', 'o'}, 0, "b", countCancel, &cancelledB};
    void *ha = t->ops->Register(t, &a);
    void *hb = t->ops->Register(t, &b);
    ASSERT_TRUE(ha && hb);
    // Update finds the entry by its record and answers with the same handle Register gave for it.
    EXPECT_EQ(t->ops->Update(t, QVTRACK_DONE, &b), hb);
    EXPECT_EQ(t->ops->CancelAll(t), 1) << "b's work has ended";
    EXPECT_EQ(cancelledA, 1);
    EXPECT_EQ(cancelledB, 0);
    EXPECT_EQ(t->ops->Remove(t, ha, QVTRACK_REMOVE), QV_OK);
    EXPECT_EQ(t->ops->Remove(t, ha, QVTRACK_REMOVE), QV_INVALID);
    // Nothing is left to cancel: a has been removed and b is marked done.
    EXPECT_EQ(t->ops->CancelAll(t), 0);
    EXPECT_EQ(t->ops->Update(t, QVTRACK_DONE, &a), nullptr) << "a is no longer tracked";
    t->ops->Destroy(t); // b's entry goes with it
}

} // namespace

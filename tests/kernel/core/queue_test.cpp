/*
 * Passes pointers through bounded queues and checks order, blocking, closing and cancellation. A
 * queue is made for a fixed number of writers, and each must close it once before readers can see
 * it as closed. Items still queued at that point are delivered first. Helper threads supply the
 * other side wherever a call is meant to block.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

QVQueue *make_queue(int32_t writers, int32_t depth)
{
    return kt::kernel()->QueueCreate(writers, depth, QVQUEUE_FIFO, "test queue");
}

TEST(Queue, FifoOrderAndBoundedPut)
{
    QVQueue *q = make_queue(1, 2);
    // Only the addresses travel through the queue, so the values are never set.
    int items[3];
    ASSERT_EQ(q->ops->Put(q, &items[0], 0), QV_OK);
    ASSERT_EQ(q->ops->Put(q, &items[1], 0), QV_OK);
    EXPECT_EQ(q->ops->Put(q, &items[2], 0), QV_TIMEOUT);  // full
    EXPECT_EQ(q->ops->Put(q, &items[2], 20), QV_TIMEOUT); // still full after waiting
    std::thread reader([&] {
        // The pause gives the main thread time to block in Put on the full queue before a slot is
        // freed.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        void *got;
        q->ops->Get(q, &got, QVWAIT_INFINITE);
        EXPECT_EQ(got, &items[0]);
    });
    EXPECT_EQ(q->ops->Put(q, &items[2], QVWAIT_INFINITE), QV_OK); // blocks until room
    reader.join();
    void *got;
    ASSERT_EQ(q->ops->Get(q, &got, 0), QV_OK);
    EXPECT_EQ(got, &items[1]);
    ASSERT_EQ(q->ops->Get(q, &got, 0), QV_OK);
    EXPECT_EQ(got, &items[2]);
    EXPECT_EQ(q->ops->Get(q, &got, 10), QV_TIMEOUT);
    q->ops->Destroy(q);
}

TEST(Queue, ClosedOnlyWhenEveryWriterClosedAndDrained)
{
    QVQueue *q = make_queue(2, 4);
    int x;
    void *got;
    ASSERT_EQ(q->ops->Put(q, &x, 0), QV_OK);
    ASSERT_EQ(q->ops->Close(q), QV_OK);
    EXPECT_EQ(q->ops->Get(q, &got, 0), QV_OK);
    EXPECT_EQ(q->ops->Get(q, &got, 0), QV_TIMEOUT); // one writer still open
    ASSERT_EQ(q->ops->Put(q, &x, 0), QV_OK);
    ASSERT_EQ(q->ops->Close(q), QV_OK);
    EXPECT_EQ(q->ops->Put(q, &x, 0), QV_CLOSED);
    EXPECT_EQ(q->ops->Get(q, &got, 0), QV_OK); // what is left is still delivered
    EXPECT_EQ(q->ops->Get(q, &got, QVWAIT_INFINITE), QV_CLOSED);
    // Both writers have closed already, so a third close is refused.
    EXPECT_EQ(q->ops->Close(q), QV_CLOSED);
    q->ops->Destroy(q);
}

TEST(Queue, ManyWritersOneReader)
{
    constexpr int kWriters = 4, kEach = 500;
    // With room for 3 of the 2000 items, the writers are forced to block and take turns.
    QVQueue *q = make_queue(kWriters, 3);
    std::vector<std::thread> writers;
    // Sized in advance, so pointers into it stay valid, and each writer fills only its own range.
    std::vector<int> values(kWriters * kEach);
    for (int w = 0; w < kWriters; w++)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; i++) {
                values[w * kEach + i] = w * kEach + i;
                ASSERT_EQ(q->ops->Put(q, &values[w * kEach + i], QVWAIT_INFINITE), QV_OK);
            }
            q->ops->Close(q);
        });
    std::vector<int> seen(kWriters * kEach, 0);
    // Starting at -1 lets writer 0's first value, 0, count as an increase. Value 1203 belongs to
    // writer 1203 / 500 = 2.
    std::vector<int> last(kWriters, -1);
    void *got;
    int count = 0;
    while (q->ops->Get(q, &got, QVWAIT_INFINITE) == QV_OK) {
        int v = *(int *)got;
        seen[v]++;
        EXPECT_GT(v, last[v / kEach]) << "one writer's items arrive in order";
        last[v / kEach] = v;
        count++;
    }
    for (auto &t : writers)
        t.join();
    EXPECT_EQ(count, kWriters * kEach);
    for (int s : seen)
        ASSERT_EQ(s, 1);
    q->ops->Destroy(q);
}

QVStatus blocked_get(void *p)
{
    QVQueue *q = (QVQueue *)p;
    void *got;
    return q->ops->Get(q, &got, QVWAIT_INFINITE);
}

TEST(Queue, StopRequestEndsABlockedGet)
{
    // Nothing is ever put and the single writer never closes, so only the stop request can end the
    // wait.
    QVQueue *q = make_queue(1, 1);
    QVThread *t = kt::kernel()->ThreadCreate(blocked_get, q, "reader");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t->ops->RequestStop(t);
    QVStatus status = 0;
    t->ops->Join(t, &status);
    // Join hands back what blocked_get returned, which is the status of the interrupted Get.
    EXPECT_EQ(status, QV_CANCELLED);
    t->ops->Destroy(t);
    q->ops->Destroy(q);
}

TEST(Queue, RefusesBadParameters)
{
    EXPECT_EQ(make_queue(0, 1), nullptr);
    EXPECT_EQ(make_queue(1, 0), nullptr);
    EXPECT_EQ(kt::kernel()->QueueCreate(1, 1, 9, "q"), nullptr);
}

} // namespace

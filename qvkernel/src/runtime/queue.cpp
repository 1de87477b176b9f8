// Queues of item pointers with a fixed depth.  Put blocks while the queue is
// full, Get while it is empty; once every writer has closed, Get drains what
// is left and then reports QV_CLOSED.  Blocked calls also end when the
// calling thread's task is asked to stop.
#include "runtime/task.h"

#include <errno.h>
#include <stdlib.h>

namespace {

constexpr int32_t kStopPollMs = 50; // how often a blocked call looks at the stop request

struct Queue {
    QVQueue base;
    pthread_mutex_t m;
    pthread_cond_t not_full, not_empty;
    void **items;
    int32_t depth, head, count;
    int32_t open_writers;
};

// Waits on cv until ready() or the deadline; QV_OK, QV_TIMEOUT or QV_CANCELLED.
template <typename Ready>
QVStatus wait_until(Queue *q, pthread_cond_t *cv, int32_t timeout, Ready ready)
{
    struct timespec deadline = qvk_Deadline(timeout);
    while (!ready()) {
        if (qvk_StopRequested())
            return QV_CANCELLED;
        if (timeout == 0)
            return QV_TIMEOUT;
        struct timespec slice = qvk_Deadline(kStopPollMs);
        bool last = false;
        if (timeout > 0 && (slice.tv_sec > deadline.tv_sec ||
                            (slice.tv_sec == deadline.tv_sec && slice.tv_nsec >= deadline.tv_nsec))) {
            slice = deadline;
            last = true;
        }
        if (pthread_cond_timedwait(cv, &q->m, &slice) == ETIMEDOUT && last)
            timeout = 0; // one last look
    }
    return QV_OK;
}

QVStatus queue_put(QVQueue *queue, void *item, int32_t timeout)
{
    Queue *q = (Queue *)queue;
    pthread_mutex_lock(&q->m);
    QVStatus rc = q->open_writers == 0 ? QV_CLOSED : QV_OK;
    if (rc == QV_OK)
        rc = wait_until(q, &q->not_full, timeout, [q] { return q->count < q->depth; });
    if (rc == QV_OK) {
        q->items[(q->head + q->count) % q->depth] = item;
        q->count++;
        pthread_cond_signal(&q->not_empty);
    }
    pthread_mutex_unlock(&q->m);
    return rc;
}

QVStatus queue_get(QVQueue *queue, void **item, int32_t timeout)
{
    Queue *q = (Queue *)queue;
    pthread_mutex_lock(&q->m);
    QVStatus rc = wait_until(q, &q->not_empty, timeout,
                             [q] { return q->count > 0 || q->open_writers == 0; });
    if (rc == QV_OK && q->count == 0)
        rc = QV_CLOSED;
    if (rc == QV_OK) {
        *item = q->items[q->head];
        q->head = (q->head + 1) % q->depth;
        q->count--;
        pthread_cond_signal(&q->not_full);
    }
    pthread_mutex_unlock(&q->m);
    return rc;
}

QVStatus queue_close(QVQueue *queue)
{
    Queue *q = (Queue *)queue;
    pthread_mutex_lock(&q->m);
    QVStatus rc = QV_OK;
    if (q->open_writers == 0)
        rc = QV_CLOSED;
    else if (--q->open_writers == 0)
        pthread_cond_broadcast(&q->not_empty);
    pthread_mutex_unlock(&q->m);
    return rc;
}

void queue_destroy(QVQueue *queue)
{
    if (!queue)
        return;
    Queue *q = (Queue *)queue;
    pthread_mutex_destroy(&q->m);
    pthread_cond_destroy(&q->not_full);
    pthread_cond_destroy(&q->not_empty);
    free(q->items);
    free(q);
}

const QVQueueOps kQueueOps = {queue_put, queue_get, queue_close, queue_destroy};

void init_cond(pthread_cond_t *cv)
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(cv, &attr);
    pthread_condattr_destroy(&attr);
}

} // namespace

// Only first-in first-out queues exist; writers and depth must be positive.
QVQueue *qvk_QueueCreate(int32_t writers, int32_t depth, int32_t kind, const char *name)
{
    if (writers <= 0 || depth <= 0 || kind != QVQUEUE_FIFO)
        return nullptr;
    Queue *q = (Queue *)calloc(1, sizeof(Queue));
    if (!q)
        return nullptr;
    q->items = (void **)calloc((size_t)depth, sizeof(void *));
    if (!q->items) {
        free(q);
        return nullptr;
    }
    q->base.ops = &kQueueOps;
    pthread_mutex_init(&q->m, nullptr);
    init_cond(&q->not_full);
    init_cond(&q->not_empty);
    q->depth = depth;
    q->open_writers = writers;
    return &q->base;
}

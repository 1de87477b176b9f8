// Threads: an entry with its parameter block, run with a task of its own.
#include "runtime/task.h"

#include <stdlib.h>

namespace {

struct Thread {
    QVThread base;
    QVTask task;
    QVThreadEntry entry;
    void *parm;
    pthread_t tid;
    pthread_mutex_t lock;
    bool joined;
    QVStatus exit_status;
};

void *thread_main(void *arg)
{
    Thread *t = (Thread *)arg;
    qvk_TaskBindThread(&t->task);
    t->exit_status = t->entry(t->parm);
    return nullptr;
}

QVStatus thread_join(QVThread *thr, QVStatus *exit_status)
{
    Thread *t = (Thread *)thr;
    if (pthread_equal(t->tid, pthread_self()))
        return QV_INVALID; // a thread cannot wait for itself
    pthread_mutex_lock(&t->lock);
    if (!t->joined) {
        pthread_join(t->tid, nullptr);
        t->joined = true;
    }
    pthread_mutex_unlock(&t->lock);
    if (exit_status)
        *exit_status = t->exit_status;
    return QV_OK;
}

QVStatus thread_request_stop(QVThread *thr)
{
    qvk_TaskRequestStop(&((Thread *)thr)->task);
    return QV_OK;
}

void thread_destroy(QVThread *thr)
{
    if (!thr)
        return;
    Thread *t = (Thread *)thr;
    if (pthread_equal(t->tid, pthread_self()))
        abort(); // destroying the running thread's own record
    thread_join(thr, nullptr);
    pthread_mutex_destroy(&t->lock);
    free(t);
}

const QVThreadOps kThreadOps = {thread_join, thread_request_stop, thread_destroy};

} // namespace

QVThread *qvk_ThreadCreate(QVThreadEntry entry, void *parm, const char *name)
{
    if (!entry)
        return nullptr;
    Thread *t = (Thread *)calloc(1, sizeof(Thread));
    if (!t)
        return nullptr;
    t->base.ops = &kThreadOps;
    t->base.task = &t->task;
    qvk_TaskInit(&t->task);
    t->entry = entry;
    t->parm = parm;
    pthread_mutex_init(&t->lock, nullptr);
    if (pthread_create(&t->tid, nullptr, thread_main, t) != 0) {
        pthread_mutex_destroy(&t->lock);
        free(t);
        return nullptr;
    }
    return &t->base;
}

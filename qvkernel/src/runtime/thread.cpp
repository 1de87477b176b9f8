// Threads: an entry with its parameter block, run with a task of its own.
// A thread may have an end event (posted with the entry's result when the
// thread ends), a cleanup handler (run on the thread after its entry) and
// an exception handler (run on the thread when a synchronous exception
// arises there).
#include "runtime/task.h"

#include <signal.h>
#include <stdlib.h>

namespace {

struct Thread {
    QVThread base;
    QVTask task;
    QVThreadEntry entry;
    void *parm;
    QVEvent *exitEvent;
    pthread_t tid;
    pthread_mutex_t lock;
    bool joined;
    QVStatus exit_status;
    QVCleanupHandler cleanup;
    void *cleanupParm;
};

// The handlers of the calling thread.
thread_local Thread *t_self;
thread_local QVExceptionHandler t_exception;
thread_local void *t_exceptionParm;

void *thread_main(void *arg)
{
    Thread *t = (Thread *)arg;
    t_self = t;
    qvk_TaskBindThread(&t->task);
    QVStatus st = t->entry(t->parm);
    if (t->cleanup)
        t->cleanup(&t->task, t->cleanupParm);
    t_exception = nullptr;
    t_self = nullptr;
    t->exit_status = st;
    if (t->exitEvent)
        qvk_EventPostExit(t->exitEvent, st);
    return nullptr;
}

QVStatus thread_join(QVThread *thr, QVStatus *exit_status)
{
    Thread *t = (Thread *)thr;
    // The record's own thread (once it has been joined its thread id may
    // belong to another thread: only the record tells).
    if (t_self == t)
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
    if (t_self == t)
        abort(); // destroying the running thread's own record
    thread_join(thr, nullptr);
    pthread_mutex_destroy(&t->lock);
    free(t);
}

const QVThreadOps kThreadOps = {thread_join, thread_request_stop, thread_destroy};

// Synchronous signals become exceptions of the thread that has a handler;
// any other thread (or a handler that passes) gets what was there before.
struct sigaction g_previous[4];
const int kSignals[4] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
pthread_once_t g_signals_once = PTHREAD_ONCE_INIT;

int32_t kindOf(int sig)
{
    switch (sig) {
    case SIGILL: return QVEXC_ILLEGAL;
    case SIGFPE: return QVEXC_ARITH;
    default: return QVEXC_ACCESS;
    }
}

void on_signal(int sig, siginfo_t *info, void *uctx)
{
    if (t_exception) {
        QVExceptionHandler fn = t_exception;
        if (fn(t_self ? &t_self->task : nullptr, t_exceptionParm, kindOf(sig)) != QVEXC_PASS)
            return;
    }
    for (int i = 0; i < 4; i++) {
        if (kSignals[i] != sig)
            continue;
        const struct sigaction &p = g_previous[i];
        if (p.sa_flags & SA_SIGINFO) {
            if (p.sa_sigaction) {
                p.sa_sigaction(sig, info, uctx);
                return;
            }
        } else if (p.sa_handler != SIG_IGN && p.sa_handler != SIG_DFL) {
            p.sa_handler(sig);
            return;
        }
        // The default action: put it back and let the signal happen again.
        sigaction(sig, &p, nullptr);
        return;
    }
}

void install_signals()
{
    struct sigaction sa {};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 4; i++)
        sigaction(kSignals[i], &sa, &g_previous[i]);
}

} // namespace

QVThread *qvk_ThreadCreateEx(QVThreadEntry entry, void *parm, uint32_t, QVEvent *exitEvent, const char *)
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
    t->exitEvent = exitEvent;
    pthread_mutex_init(&t->lock, nullptr);
    if (pthread_create(&t->tid, nullptr, thread_main, t) != 0) {
        pthread_mutex_destroy(&t->lock);
        free(t);
        return nullptr;
    }
    return &t->base;
}

QVThread *qvk_ThreadCreate(QVThreadEntry entry, void *parm, const char *name)
{
    return qvk_ThreadCreateEx(entry, parm, QVTHREAD_JOINED, nullptr, name);
}

QVStatus qvk_SetCleanupHandler(QVCleanupHandler fn, void *parm)
{
    Thread *t = t_self;
    if (!t)
        return QV_INVALID;
    t->cleanup = fn;
    t->cleanupParm = parm;
    return QV_OK;
}

QVStatus qvk_SetExceptionHandler(QVExceptionHandler fn, void *parm)
{
    if (fn)
        pthread_once(&g_signals_once, install_signals);
    t_exception = fn;
    t_exceptionParm = parm;
    return QV_OK;
}

QVStatus qvk_RaiseException(int32_t kind)
{
    QVExceptionHandler fn = t_exception;
    if (!fn)
        return QVEXC_PASS;
    return fn(t_self ? &t_self->task : nullptr, t_exceptionParm, kind);
}

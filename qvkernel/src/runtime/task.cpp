// Tasks, events and waits.  Every thread has a task: threads the kernel
// starts own one in their thread record; any other thread gets one on its
// first CurrentTask call, released when the thread ends.
#include "runtime/task.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// Waiters sleep on one shared condition and look at their own events again, under one lock,
// whenever a post, a thread's end or a stop request broadcasts. Events are heap records reached
// through an ops table, and once created their flags change only under that lock. The condition
// has no static initialiser because it needs the monotonic clock, so waits and posts first set it
// up through a once-guard. A thread-local pointer ties a thread to its task, which is how code
// without a task argument learns of a stop request.
pthread_mutex_t qvk_wait_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t qvk_wait_cond;

namespace {

struct Event {
    QVEvent base;
    bool posted;
    // A manual event stays posted until event_reset; any other is cleared by the wait it
    // satisfies.
    bool manual;
    bool ended;             // a thread's end posted it
    // Meaningful only while ended is true.
    QVStatus exitStatus;    // that thread's exit status
};

QVStatus task_wait(QVTask *task, int32_t count, QVEvent **events, int32_t *result, uint8_t flag,
                   int32_t timeout);

const QVTaskOps kTaskOps = {task_wait};

thread_local QVTask *t_current;

// A task made for a thread the kernel did not start; freed with the thread.
struct ForeignTask {
    QVTask *task = nullptr;
    ~ForeignTask() { free(task); }
};
thread_local ForeignTask t_foreign;

QVTask g_default_wait = {&kTaskOps, 0};

pthread_once_t g_cond_once = PTHREAD_ONCE_INIT;

void init_cond()
{
    // Waits measure their deadlines on the monotonic clock.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&qvk_wait_cond, &attr);
    pthread_condattr_destroy(&attr);
}

bool is_posted(const Event *e) { return e->posted; }

QVStatus task_wait(QVTask *task, int32_t count, QVEvent **events, int32_t *result, uint8_t flag,
                   int32_t timeout)
{
    if (count < 0 || (count > 0 && !events))
        return QV_INVALID;
    for (int32_t i = 0; i < count; i++)
        if (!events[i])
            return QV_INVALID;
    pthread_once(&g_cond_once, init_cond);
    // Fixed once before the loop, so wakeups meant for other events don't stretch the timeout.
    struct timespec deadline = qvk_Deadline(timeout);
    QVStatus rc = QV_OK;
    pthread_mutex_lock(&qvk_wait_lock);
    for (;;) {
        // Tested before the events, so a stop request wins over events already posted and leaves
        // them unconsumed.
        if (task && __atomic_load_n(&task->state, __ATOMIC_ACQUIRE) == QVTASK_STOP_REQUESTED) {
            rc = QV_CANCELLED;
            break;
        }
        int32_t ready = -1;
        if (flag == QVWAIT_ALL) {
            bool all = true;
            for (int32_t i = 0; i < count && all; i++)
                all = is_posted((Event *)events[i]);
            // With count 0 nothing ever becomes ready, so the call acts as a sleep that ends by
            // timeout or stop request.
            if (all && count > 0)
                ready = 0;
        } else {
            // The lowest posted index wins: with events 1 and 2 of three posted, result is 1 and
            // event 2 stays posted.
            for (int32_t i = 0; i < count && ready < 0; i++)
                if (is_posted((Event *)events[i]))
                    ready = i;
        }
        if (ready >= 0) {
            // Auto-reset events are consumed by the wait they end.
            if (flag == QVWAIT_ALL) {
                // Events are taken only once all are posted, within the same lock hold, so an
                // incomplete wait consumes none.
                for (int32_t i = 0; i < count; i++)
                    if (!((Event *)events[i])->manual)
                        ((Event *)events[i])->posted = false;
            } else if (!((Event *)events[ready])->manual) {
                ((Event *)events[ready])->posted = false;
            }
            if (result)
                *result = ready;
            break;
        }
        if (timeout == 0) {
            rc = QV_TIMEOUT;
            break;
        }
        if (timeout < 0) {
            pthread_cond_wait(&qvk_wait_cond, &qvk_wait_lock);
        } else if (pthread_cond_timedwait(&qvk_wait_cond, &qvk_wait_lock, &deadline) == ETIMEDOUT) {
            timeout = 0; // one last look before giving up
        }
    }
    pthread_mutex_unlock(&qvk_wait_lock);
    return rc;
}

QVStatus event_post(QVEvent *ev)
{
    pthread_once(&g_cond_once, init_cond);
    pthread_mutex_lock(&qvk_wait_lock);
    ((Event *)ev)->posted = true;
    // Waiters on different events share the condition; waking just one could pick a thread that
    // doesn't want this event.
    pthread_cond_broadcast(&qvk_wait_cond);
    pthread_mutex_unlock(&qvk_wait_lock);
    return QV_OK;
}

QVStatus event_reset(QVEvent *ev)
{
    pthread_mutex_lock(&qvk_wait_lock);
    ((Event *)ev)->posted = false;
    pthread_mutex_unlock(&qvk_wait_lock);
    return QV_OK;
}

int event_is_posted(QVEvent *ev)
{
    pthread_mutex_lock(&qvk_wait_lock);
    int posted = ((Event *)ev)->posted;
    pthread_mutex_unlock(&qvk_wait_lock);
    return posted;
}

void event_destroy(QVEvent *ev) { free(ev); }

QVStatus event_exit_status(QVEvent *ev, QVStatus *status)
{
    pthread_mutex_lock(&qvk_wait_lock);
    Event *e = (Event *)ev;
    // event_reset leaves ended alone, so the status can still be read after the event is reset or
    // consumed.
    QVStatus rc = e->ended ? QV_OK : QV_TIMEOUT;
    if (e->ended && status)
        *status = e->exitStatus;
    pthread_mutex_unlock(&qvk_wait_lock);
    return rc;
}

const QVEventOps kEventOps = {event_post, event_reset, event_is_posted, event_destroy, event_exit_status};

} // namespace

void qvk_EventPostExit(QVEvent *ev, QVStatus status)
{
    pthread_once(&g_cond_once, init_cond);
    pthread_mutex_lock(&qvk_wait_lock);
    Event *e = (Event *)ev;
    // Set in one lock hold with posted, so a waiter released by this event also finds the exit
    // status.
    e->exitStatus = status;
    e->ended = true;
    e->posted = true;
    pthread_cond_broadcast(&qvk_wait_cond);
    pthread_mutex_unlock(&qvk_wait_lock);
}

struct timespec qvk_Deadline(int32_t timeout_ms)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (timeout_ms > 0) {
        ts.tv_sec += timeout_ms / 1000;
        // The remainder is under a second, so one carry is enough: 1500 ms from 10.7 s gives 11 s
        // and 1200000000 ns, carried to 12.2 s. Zero or negative timeouts yield the current time,
        // so callers must test the sign themselves.
        ts.tv_nsec += (long)(timeout_ms % 1000) * 1000000L;
        if (ts.tv_nsec >= 1000000000L) {
            ts.tv_sec++;
            ts.tv_nsec -= 1000000000L;
        }
    }
    return ts;
}

void qvk_TaskInit(QVTask *task)
{
    task->ops = &kTaskOps;
    task->state = 0;
}

void qvk_TaskBindThread(QVTask *task) { t_current = task; }

void qvk_TaskRequestStop(QVTask *task)
{
    pthread_once(&g_cond_once, init_cond);
    pthread_mutex_lock(&qvk_wait_lock);
    // Storing under the lock keeps a waiter from checking the state, missing the broadcast and
    // then sleeping. The store is atomic because qvk_StopRequested reads without the lock.
    __atomic_store_n(&task->state, QVTASK_STOP_REQUESTED, __ATOMIC_RELEASE);
    pthread_cond_broadcast(&qvk_wait_cond);
    pthread_mutex_unlock(&qvk_wait_lock);
}

int qvk_StopRequested(void)
{
    // Reads the pointer directly, so asking never creates a task; a thread without one gets 0.
    QVTask *t = t_current;
    return t && __atomic_load_n(&t->state, __ATOMIC_ACQUIRE) == QVTASK_STOP_REQUESTED;
}

QVTask *qvk_CurrentTask(void)
{
    if (t_current)
        return t_current;
    QVTask *t = (QVTask *)calloc(1, sizeof(QVTask));
    if (!t)
        abort(); // the contract is "never null"; without memory nothing can go on
    qvk_TaskInit(t);
    // Only tasks made here are handed to t_foreign for freeing; one bound by qvk_TaskBindThread
    // stays with its owner.
    t_foreign.task = t;
    t_current = t;
    return t;
}

// A wait object not bound to any thread; it is never asked to stop.
QVTask *qvk_DefaultWait(void) { return &g_default_wait; }

QVEvent *qvk_EventCreate(QVFlags flags, const char *name)
{
    Event *e = (Event *)calloc(1, sizeof(Event));
    if (!e)
        return nullptr;
    e->base.ops = &kEventOps;
    e->manual = (flags & QVEVENT_MANUAL_RESET) != 0;
    e->posted = (flags & QVEVENT_POSTED) != 0;
    return &e->base;
}

/*
 * task.h - the kernel's task record, shared by tasks, waits and threads.
 */
#ifndef QVKERNEL_SRC_TASK_H
#define QVKERNEL_SRC_TASK_H

#include "kernel.h"

#include <pthread.h>

/* Events, waits and stop requests share one lock and one condition: a post
 * or a stop request wakes every waiter, which then checks its own events.
 * Simple and cheap enough for the number of waiters a run has. */
extern pthread_mutex_t qvk_wait_lock;
extern pthread_cond_t qvk_wait_cond;

/* Sets a task's state to stop-requested and wakes its waits. */
void qvk_TaskRequestStop(QVTask *task);
/* Makes task the calling thread's current task (threads the kernel starts). */
void qvk_TaskBindThread(QVTask *task);
/* Initialises a task record owned by someone else (a thread). */
void qvk_TaskInit(QVTask *task);
/* Whether the calling thread's task was asked to stop. */
int qvk_StopRequested(void);
/* Posts an event as the end of a thread with its exit status. */
void qvk_EventPostExit(QVEvent *ev, QVStatus status);
/* The calling thread's handlers (threads the kernel starts; thread.cpp). */
QVStatus qvk_SetCleanupHandler(QVCleanupHandler fn, void *parm);
QVStatus qvk_SetExceptionHandler(QVExceptionHandler fn, void *parm);
QVStatus qvk_RaiseException(int32_t kind);
QVThread *qvk_ThreadCreateEx(QVThreadEntry entry, void *parm, uint32_t flags, QVEvent *exitEvent, const char *name);
QVTracker *qvk_TrackerCreate(const char *name);
/* Absolute deadline for a timeout in milliseconds (negative = none). */
struct timespec qvk_Deadline(int32_t timeout_ms);

#endif

/*
 * fail_thread_create.c - a preloaded stand-in for pthread_create that
 * fails one call on purpose: with YALD_FAIL_THREAD_CREATE=N in the
 * environment the Nth call of the process returns EAGAIN and starts no
 * thread; every other call starts its thread as the system's does.  The
 * tests load it with LD_PRELOAD to see how a run ends when a thread cannot
 * be started.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

typedef int (*CreateFn)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

static unsigned long g_calls;
static CreateFn g_next;

static unsigned long failingCall(void)
{
    const char *n = getenv("YALD_FAIL_THREAD_CREATE");
    return n != NULL ? strtoul(n, NULL, 10) : 0;
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    CreateFn next = __atomic_load_n(&g_next, __ATOMIC_ACQUIRE);
    if (next == NULL) {
        next = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
        __atomic_store_n(&g_next, next, __ATOMIC_RELEASE);
    }
    unsigned long call = __atomic_add_fetch(&g_calls, 1, __ATOMIC_SEQ_CST);
    if (call == failingCall() || next == NULL)
        return EAGAIN;
    return next(thread, attr, start, arg);
}

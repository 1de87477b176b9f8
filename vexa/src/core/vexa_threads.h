/*
 * vexa_threads.h - the thread set of a SET FROM a thread program and the
 * record of each of its threads.
 */
#ifndef VEXA_RUNTIME_VEXA_THREADS_H
#define VEXA_RUNTIME_VEXA_THREADS_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VEXA_THREADSET VEXA_THREADSET;
typedef struct VEXA_THREAD VEXA_THREAD;

/* The fields the execution start reads; the thread layer adds the rest. */
struct VEXA_THREADSET {
    QVLock *lock;         /* "YALD SHMEM LOCK" */
    int32_t n;            /* number of threads */
};

struct VEXA_THREAD {
    VEXA_THREADSET *set;  /* the owning thread set */
    int32_t threadId;     /* 0..n-1; the field generated code reads */
};

#ifdef __cplusplus
}
#endif
#endif

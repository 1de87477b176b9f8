/*
 * vexac_static_exec.h - VEXAC_STATIC_EXEC, the block one instance shares
 * among all execution blocks of a run: the thread count of the run and the
 * per-thread-kind function-library handles, bound formats and prepared
 * function calls (index 0 the main program, 1 threads).
 */
#ifndef VEXA_DRIVER_VEXAC_STATIC_EXEC_H
#define VEXA_DRIVER_VEXAC_STATIC_EXEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VEXAC_FUNC_H;
struct VEXAC_FORMAT;
struct VEXAC_QVFNC;

typedef struct VEXAC_STATIC_EXEC {
    uint32_t nthreads;                 /* private: threads of the running thread set */
    struct VEXAC_FUNC_H **vexa_fnch;
    struct VEXAC_FORMAT **fmtarr[2];
    struct VEXAC_QVFNC *qvfncarr[2];
} VEXAC_STATIC_EXEC;

#ifdef __cplusplus
}
#endif
#endif

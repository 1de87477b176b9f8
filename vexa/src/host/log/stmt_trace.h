/*
 * stmt_trace.h - the statement trace of the TRACE option: per-statement
 * execution counts and times, reported in the file "zq_trace".
 *
 * Threads that run one compiled program share its records: the start of a
 * timed statement is kept per call on the calling thread, and counts and
 * totals are added atomically.
 */
#ifndef VEXA_HOST_STMT_TRACE_H
#define VEXA_HOST_STMT_TRACE_H

#include "host/host.h"
#include "core/stmt_record.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_TRACE_FILE "zq_trace"

/* `_btrace`, `_etrace`: bracket one execution of the statement. */
void qved_btrace(VEXA_INT *vexa, VEXAC_ESTMT *rec);
void qved_etrace(VEXA_INT *vexa, VEXAC_ESTMT *rec);
/* `_ptrace`: writes the report; 0 when written, else 1. */
int qved_ptrace(VEXA_INT *vexa, VEXAC_ESTMT *first);

/* Seconds from a start to an end time of day; a run across midnight adds a
 * day. */
double qved_traceElapsed(int32_t h0, int32_t m0, double s0, int32_t h, int32_t m, double s);

#ifdef __cplusplus
}
#endif
#endif

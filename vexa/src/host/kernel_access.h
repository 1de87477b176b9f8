/*
 * kernel_access.h - small helpers over the kernel's handle table: handle and
 * atomic-word access for generated code, atomic operations, waits, journal
 * forwarders and clocks.
 */
#ifndef VEXA_HOST_KERNEL_ACCESS_H
#define VEXA_HOST_KERNEL_ACCESS_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handle and words for generated code. */
QVHandle *qved_qvGetHandle(void);
int64_t qved_qvAtomicGet(volatile int64_t *word);                 /* a plain read */
/* 1 when the task (a QVTask) asked to stop (state 1) or the 64-bit cancel
 * word is non-zero; either may be null. */
int qved_iscancel(void *task, void *cancelWord);

/* Full-barrier read-modify-write on 64-bit words. */
int qvAtomicSet(volatile int64_t *word, int64_t expected, int64_t desired); /* 1 when swapped */
int64_t qvAtomicAdd(volatile int64_t *word, int64_t delta);                 /* the new value */

/* Waits on a task; a null task or the handle table itself means the current
 * task, else the kernel's default wait object; 0x803fc009 without either. */
QVStatus qvWait(void *task, int32_t count, QVEvent **events, int32_t *result, uint8_t flag,
                int32_t timeout);

/* Journal forwarders: a message by code (fmt null) or by QVChar format
 * (code 0), with its arguments. */
QVStatus qvlMessageToJnl(QVJournal *j, int32_t level, QVStatus code, const QVChar *fmt, ...);
QVStatus qvedMessageToJnl(QVJournal *j, int32_t level, QVStatus code, const QVChar *fmt, ...); /* null journal: 0 */
QVStatus qvlStatusToBuf(QVJournal *j, QVStatus status, QVChar *buf, size_t cap, size_t *len, ...);
QVStatus qvlStatusToJnl(QVJournal *j, int32_t level, QVStatus status, ...);

/* Clocks.  Kernel times count seconds since 1960-01-01; the zone offset is
 * in seconds west of UTC. */
double qvzdttme(void);              /* local time: kernel time minus the zone offset */
double qvzdtgmt(double *offset);    /* kernel time; *offset = the negated zone offset */
void qvztime(int32_t *hour, int32_t *minute, double *seconds); /* local time of day (OS) */
void qvzdate(int32_t *month, int32_t *day, int32_t *year);     /* local date (OS) */

#ifdef __cplusplus
}
#endif
#endif

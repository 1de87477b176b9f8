/*
 * diag_internal.h - what the sources of the diagnostics manager share.
 */
#ifndef VEXA_HOST_DIAG_INTERNAL_H
#define VEXA_HOST_DIAG_INTERNAL_H

#include "diag.h"
#include "vjnl.h"

/* Callback block of the virtual journal in front of a manager. */
struct TSDVJnlCB {
    VJnlCallbacks cb;
    TSDiagMgr *mgr;
    QVPool *pool;
    QVJournal *backing;
    uint8_t flushAfter; /* flush the backing journal after every forwarded record */
    QVChar *text;       /* TSD_VJNL_TEXT_CAP QVChars while a backing journal is registered */
};

#define TSD_VJNL_TEXT_CAP 1024

/* Locking. */
QVStatus tsd_lockExclusive(TSDiagMgr *m);
QVStatus tsd_lockShared(TSDiagMgr *m);
void tsd_unlock(TSDiagMgr *m);

/* Takes the lock shared with the rank order built (under the exclusive
 * lock when it had to be rebuilt). */
QVStatus tsd_lockSharedRanked(TSDiagMgr *m);

/* Record helpers. */
size_t tsd_recordSize(int32_t textLen);
int32_t tsd_textLength(const DiagRec *r);
size_t tsd_qvlen(const QVChar *s);
void tsd_invalidateRank(TSDiagMgr *m);
void tsd_noteOutOfMemory(TSDiagMgr *m);
void tsd_unlinkBuiltin(TSDiagMgr *m);
void tsd_freeRecords(TSDiagMgr *m);
void tsd_resetCounters(TSDiagMgr *m);
void tsd_resetArea(TSDiagMgr *m);

QVStatus addRecNoLock(TSDiagMgr *m, const QVChar *sqlstate, uint32_t native, uint32_t *number,
                     QVStatus code, va_list args);
QVStatus addRecNoLockL(TSDiagMgr *m, const QVChar *sqlstate, uint32_t native, uint32_t *number,
                      QVStatus code, ...);
QVStatus tsd_clearNoLock(TSDiagMgr *m, int32_t keep);
QVStatus tsd_setFieldNoLock(TSDiagMgr *m, uint32_t number, int32_t field, intptr_t value,
                            int32_t length);
void tsd_buildRank(TSDiagMgr *m);
QVStatus copyNoLock(TSDiagMgr *dst, TSDiagMgr *src);

/* Journal calls with variable arguments. */
QVStatus tsd_statusToBuf(QVJournal *j, QVStatus status, QVChar *buf, size_t cap, size_t *len, ...);
QVStatus tsd_statusToJnl(QVJournal *j, int32_t level, QVStatus status, ...);
QVJournal *tsd_defaultJournal(void);

/* Operations of the slot table that live in the other sources. */
QVStatus tsd_getDiagRec(TSDiagMgr *m, int32_t position, QVChar *sqlstate, uint32_t *native,
                        QVChar *text, int32_t buflen, int32_t *textlen);
QVStatus tsd_getDiagField(TSDiagMgr *m, int32_t position, int32_t field, void *buf,
                          int32_t buflen, int32_t *lenout);
QVStatus tsd_push(TSDiagMgr *m, uint32_t flags);
QVStatus tsd_pop(TSDiagMgr *m, uint32_t flags);
QVStatus tsd_copy(TSDiagMgr *m, TSDiagMgr *source, uint32_t flags);
QVStatus tsd_toJournal(TSDiagMgr *m, QVJournal *jnl);
QVStatus tsd_setOption(TSDiagMgr *m, int32_t option, const void *value, int32_t length);
QVStatus tsd_getOption(TSDiagMgr *m, int32_t option, void *buf, int32_t buflen, int64_t *lenout);
TSDVJnlCB *tsd_createVJnlCB(TSDiagMgr *m, QVPool *pool);
QVJournal *tsd_getVJnlHandle(TSDiagMgr *m);
const QVChar *tsd_getSqlStateText(TSDiagMgr *m, QVStatus status);
const QVChar *tsd_sqlStateOfStatus(QVStatus status);
int tsd_isTableServicesStatus(QVStatus status);

#endif

/*
 * diag_vjnl.cpp - the virtual journal in front of a diagnostics manager:
 * journal messages and statuses written to it become records.
 */
#include "diag_internal.h"

#include <string.h>

// These states are five QVChars without a NUL, so they may go only to code that reads exactly
// five.
static const QVChar kHY000[5] = {'H', 'Y', '0', '0', '0'};
static const QVChar kHY001[5] = {'H', 'Y', '0', '0', '1'};
static const QVChar k01000[5] = {'0', '1', '0', '0', '0'};
static const QVChar k00000[5] = {'0', '0', '0', '0', '0'};

static const char kVJnlName[] = "MQXzyqOpn-LEpj-EEhkjCyG";

// Attaches or, with null, detaches the backing journal. The text buffer exists only while one is
// attached and is kept when one backing journal replaces another. If its allocation fails, backing
// is left unchanged.
static QVStatus tsdRegisterVJnlBk(VJnlCallbacks *cbt, QVJournal *backing)
{
    // The cast works because cb is the first member of TSDVJnlCB, so both pointers have the same
    // address.
    TSDVJnlCB *cb = (TSDVJnlCB *)cbt;
    if (backing == nullptr) {
        if (cb->text != nullptr)
            cb->pool->ops->Free(cb->pool, cb->text);
        cb->text = nullptr;
    } else if (cb->text == nullptr) {
        cb->text = (QVChar *)cb->pool->ops->Alloc(cb->pool, TSD_VJNL_TEXT_CAP * sizeof(QVChar), 0);
        if (cb->text == nullptr)
            return TSD_NOMEM;
    }
    cb->backing = backing;
    return 0;
}

static void flushAfterForward(TSDVJnlCB *cb)
{
    // Both the backing journal and its Flush operation are optional, and the result of the flush
    // is ignored.
    if (cb->flushAfter && cb->backing != nullptr && cb->backing->ops->Flush != nullptr)
        cb->backing->ops->Flush(cb->backing);
}

// Turns a status into a record, with the SQLSTATE chosen from level: 4 is an error, 3 a warning,
// and the rest success. Unlike a message, it needs no backing journal.
static QVStatus tsdStatusToVJnl(VJnlCallbacks *cbt, int32_t level, QVStatus status, va_list args)
{
    TSDVJnlCB *cb = (TSDVJnlCB *)cbt;
    TSDiagMgr *m = cb->mgr;
    const QVChar *state = kHY000;
    uint32_t native = status;
    // Tested before level, so running out of memory is recorded as HY001 whatever level the writer
    // gave.
    if (status == TSD_NOMEM) {
        native = TSD_MSG_OOM;
        state = kHY001;
    } else if (level == 4) {
        // The comparison requires bits 14 to 21 to be all set, as in 0x80fff80a, where the masked
        // value is 0x3ff800. Statuses failing either test keep HY000.
        if ((status & 0x3ff800u) >= 0x3fc000u && tsd_isTableServicesStatus(status))
            state = tsd_getSqlStateText(m, status);
    } else if (level == 3) {
        state = k01000;
    } else {
        state = k00000;
    }
    QVStatus st = m->ops.addRecV(m, state, native, nullptr, status, args);
    flushAfterForward(cb);
    return st;
}

/* A message by format (or by code) is rendered through the backing journal
 * and kept as the text of message 0x80fffa0c. */
static QVStatus tsdMessageToVJnl(VJnlCallbacks *cbt, int32_t level, QVStatus code,
                                 const QVChar *fmt, va_list args)
{
    TSDVJnlCB *cb = (TSDVJnlCB *)cbt;
    TSDiagMgr *m = cb->mgr;
    if (cb->backing == nullptr || cb->text == nullptr)
        return QV_NOWAITOBJ;
    QVJournal *b = cb->backing;
    size_t len = 0;
    QVStatus st;
    if (fmt != nullptr)
        st = b->ops->MessageToBuf(b, fmt, 0, cb->text, TSD_VJNL_TEXT_CAP, &len, args);
    else
        st = b->ops->StatusToBuf(b, code, cb->text, TSD_VJNL_TEXT_CAP, &len, args);
    // A truncated text is still recorded with what fitted; other failures leave no record.
    if (st != 0 && st != QV_TRUNCATED)
        return st;
    // Keeps the count passed to addRec within the buffer, should the reported length exceed its
    // capacity.
    if (len > TSD_VJNL_TEXT_CAP)
        len = TSD_VJNL_TEXT_CAP;
    const QVChar *state = k00000;
    uint32_t native = TSD_MSG_SUCCESS;
    if (level == 4) {
        state = kHY000;
        native = TSD_MSG_GENERAL;
    } else if (level == 3) {
        state = k01000;
        native = TSD_MSG_WARNING;
    }
    st = m->ops.addRec(m, state, native, nullptr, TSD_MSG_TEXT, (int)len, (const QVChar *)cb->text);
    flushAfterForward(cb);
    return st;
}

TSDVJnlCB *tsd_createVJnlCB(TSDiagMgr *m, QVPool *pool)
{
    TSDVJnlCB *cb = (TSDVJnlCB *)pool->ops->Alloc(pool, sizeof(TSDVJnlCB), QVM_ZERO);
    if (cb == nullptr)
        return nullptr;
    cb->cb.Register = tsdRegisterVJnlBk;
    cb->cb.MessageToJnl = tsdMessageToVJnl;
    cb->cb.StatusToJnl = tsdStatusToVJnl;
    cb->mgr = m;
    cb->pool = pool;
    cb->backing = nullptr;
    // Flushing after each record is on from the start; the backing journal and the text buffer
    // come later, through tsdRegisterVJnlBk.
    cb->flushAfter = 1;
    cb->text = nullptr;
    return cb;
}

// Creates the virtual journal on first use and returns the same handle afterwards. The acquire
// load lets later calls skip the lock, and it pairs with the release in the exchange below, so a
// thread that sees the pointer also sees the finished journal.
QVJournal *tsd_getVJnlHandle(TSDiagMgr *m)
{
    QVJournal *v = __atomic_load_n(&m->vjnl, __ATOMIC_ACQUIRE);
    if (v != nullptr)
        return v;
    if (tsd_lockExclusive(m) != 0)
        return nullptr;
    // Looked at again under the lock, because another thread may have created the journal while
    // this one waited.
    v = m->vjnl;
    if (v != nullptr) {
        tsd_unlock(m);
        return v;
    }
    QVJournal *report = tsd_defaultJournal();
    TSDVJnlCB *cb = tsd_createVJnlCB(m, m->pool);
    if (cb == nullptr) {
        tsd_statusToJnl(report, 4, TSD_NOMEM);
        tsd_unlock(m);
        return nullptr;
    }
    VJnlCreateBlock block;
    memset(&block, 0, sizeof block);
    block.jnlParms.flags = 0x10000;
    block.jnlParms.size = 2048;
    // The journal calls back through this address inside cb, so cb must live as long as the
    // journal does.
    block.cb = &cb->cb;
    block.pool = m->pool;
    block.flags = VJNL_LAZY_BACKING;
    VJnl *made = vjnl_Create(Exported_QVHandle, &block, report, kVJnlName);
    QVJournal *expected = nullptr;
    // made is tested first because the exchange takes the address of its base. On failure the
    // journal is destroyed before cb is freed, since it still points to the callbacks, and the
    // caller gets null.
    if (made == nullptr ||
        !__atomic_compare_exchange_n(&m->vjnl, &expected, &made->base, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        if (made != nullptr)
            made->base.ops->Destroy(&made->base);
        m->pool->ops->Free(m->pool, cb);
        tsd_statusToJnl(report, 4, TSD_MSG_NO_VJNL);
        tsd_unlock(m);
        return nullptr;
    }
    m->vjnlcb = cb;
    tsd_unlock(m);
    return &made->base;
}

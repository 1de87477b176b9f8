/*
 * diag.cpp - creating and destroying a diagnostics manager, adding,
 * finding, changing and clearing records, and the locale.
 */
#include "diag_internal.h"

#include <string.h>

// There must be no tail padding: text[0] has to be the last thing in the struct, so that text[1]
// falls on the first QVChar of oomRoom.
static_assert(offsetof(DiagRec, text) + sizeof(QVChar) == sizeof(DiagRec),
              "the built-in record's text runs on into its room");
static_assert(offsetof(TSDiagMgr, oomRoom) == offsetof(TSDiagMgr, oom) + sizeof(DiagRec),
              "the built-in record's room follows it directly");

static const QVChar kHY000[5] = {'H', 'Y', '0', '0', '0'};
static const QVChar kHY001[5] = {'H', 'Y', '0', '0', '1'};
static const QVChar kHY024[5] = {'H', 'Y', '0', '2', '4'};

/* ---- locking ---------------------------------------------------------- */

QVStatus tsd_lockExclusive(TSDiagMgr *m)
{
    return m->lock->ops->Acquire(m->lock, QVLOCK_EXCLUSIVE);
}

QVStatus tsd_lockShared(TSDiagMgr *m)
{
    return m->lock->ops->Acquire(m->lock, QVLOCK_SHARED);
}

// Ends a shared or an exclusive hold alike. The lock is recursive, so every successful acquire
// needs its own release.
void tsd_unlock(TSDiagMgr *m)
{
    m->lock->ops->Release(m->lock);
}

// On 0 the caller holds the shared lock and, unless the list is empty, a built rank order; on any
// other status it holds nothing.
QVStatus tsd_lockSharedRanked(TSDiagMgr *m)
{
    for (;;) {
        QVStatus st = tsd_lockShared(m);
        if (st != 0)
            return st;
        // Tested again after each rebuild, because another thread may change the records between
        // the exclusive unlock and the next shared lock. An empty list leaves rankHead null for
        // good, so it must end the loop too.
        if (m->rankHead != nullptr || m->recs == nullptr)
            return 0;
        /* The rank order is built only under the exclusive lock. */
        tsd_unlock(m);
        st = tsd_lockExclusive(m);
        if (st != 0)
            return st;
        tsd_buildRank(m);
        tsd_unlock(m);
    }
}

/* ---- journal calls ---------------------------------------------------- */

QVStatus tsd_statusToBuf(QVJournal *j, QVStatus status, QVChar *buf, size_t cap, size_t *len, ...)
{
    va_list ap;
    va_start(ap, len);
    QVStatus st = j->ops->StatusToBuf(j, status, buf, cap, len, ap);
    va_end(ap);
    return st;
}

// A null journal counts as success, so the result of tsd_defaultJournal can be passed on without a
// test.
QVStatus tsd_statusToJnl(QVJournal *j, int32_t level, QVStatus status, ...)
{
    if (j == nullptr)
        return 0;
    va_list ap;
    va_start(ap, status);
    QVStatus st = j->ops->StatusToJnl(j, level, status, ap);
    va_end(ap);
    return st;
}

QVJournal *tsd_defaultJournal(void)
{
    QVHandle *h = Exported_QVHandle;
    return h != nullptr && h->DefaultJournal != nullptr ? h->DefaultJournal() : nullptr;
}

/* ---- records ---------------------------------------------------------- */

size_t tsd_qvlen(const QVChar *s)
{
    size_t n = 0;
    while (s[n] != 0)
        n++;
    return n;
}

// Resolves TSD_TEXT_NUL by counting, so callers get a real length for either way of storing the
// text.
int32_t tsd_textLength(const DiagRec *r)
{
    return r->textLen == TSD_TEXT_NUL ? (int32_t)tsd_qvlen(r->text) : r->textLen;
}

// Counts from the offset of text and adds one QVChar for the terminator. With 8-byte pointers and
// 4-byte QVChars, text starts at 60, so 10 QVChars take 60 + 44 = 104 bytes.
size_t tsd_recordSize(int32_t textLen)
{
    return offsetof(DiagRec, text) + ((size_t)textLen + 1) * sizeof(QVChar);
}

void tsd_invalidateRank(TSDiagMgr *m)
{
    m->rankHead = nullptr;
}

// Takes the built-in record out of the list without freeing it. Clearing oomNumber makes the next
// out-of-memory event count as a new record with a new number; lastNumber is not turned back.
void tsd_unlinkBuiltin(TSDiagMgr *m)
{
    for (DiagRec **p = &m->recs; *p != nullptr; p = &(*p)->next) {
        if (*p == &m->oom) {
            *p = m->oom.next;
            m->oom.next = nullptr;
            m->count--;
            break;
        }
    }
    m->oomNumber = 0;
    tsd_invalidateRank(m);
}

/* Out of memory is recorded without allocating: the built-in record stands
 * once in the list, at the head, under the number it got first. */
void tsd_noteOutOfMemory(TSDiagMgr *m)
{
    if (m->oomNumber == 0) {
        // Numbers start at 1, which leaves oomNumber 0 free to mean that the record is not in the
        // list.
        m->oom.number = ++m->lastNumber;
        m->oomNumber = m->oom.number;
        m->count++;
    } else {
        // The record must leave its old place before it is linked at the head, or the list would
        // run in a circle. For example 3, built-in 2, 1 becomes built-in 2, 3, 1, with the count
        // unchanged.
        for (DiagRec **p = &m->recs; *p != nullptr; p = &(*p)->next) {
            if (*p == &m->oom) {
                *p = m->oom.next;
                break;
            }
        }
    }
    m->oom.next = m->recs;
    m->recs = &m->oom;
    tsd_invalidateRank(m);
}

// Leaves count, rankHead and oomNumber as they were, so an area that lives on needs
// tsd_resetCounters afterwards.
void tsd_freeRecords(TSDiagMgr *m)
{
    DiagRec *r = m->recs;
    while (r != nullptr) {
        DiagRec *next = r->next;
        // The built-in record is part of the manager's own block and must not go back to the pool.
        if (r != &m->oom)
            m->pool->ops->Free(m->pool, r);
        r = next;
    }
    m->oom.next = nullptr;
    m->recs = nullptr;
}

/* The counters of an area that holds no records any more. */
void tsd_resetCounters(TSDiagMgr *m)
{
    m->count = 0;
    m->lastNumber = 0;
    m->rankHead = nullptr;
    m->oomNumber = 0;
}

// Drops the list head without freeing anything, so the records must already be gone.
void tsd_resetArea(TSDiagMgr *m)
{
    m->recs = nullptr;
    m->returnCode = 0;
    tsd_resetCounters(m);
    m->oom.next = nullptr;
}

// The caller holds the exclusive lock. The args list is consumed by rendering and can't be used
// again after this call.
QVStatus addRecNoLock(TSDiagMgr *m, const QVChar *sqlstate, uint32_t native, uint32_t *number,
                     QVStatus code, va_list args)
{
    if (m->count >= TSD_MAX_RECORDS)
        return TSD_ERROR;
    // These two codes need neither the journal nor the pool. The caller's sqlstate and native are
    // ignored, as the built-in record has its own.
    if (code == TSD_MSG_OOM || code == TSD_NOMEM) {
        tsd_noteOutOfMemory(m);
        if (number != nullptr)
            *number = m->oom.number;
        return 0;
    }
    if (m->jnl == nullptr)
        return TSD_ERROR;

    QVChar buf[TSD_RENDER_CAP];
    size_t len = 0;
    QVStatus st = m->jnl->ops->StatusToBuf(m->jnl, code, buf, TSD_RENDER_CAP, &len, args);
    bool overlong = len > TSD_RENDER_CAP || st == QV_TRUNCATED; /* QV_TRUNCATED: what fits was written */
    if (st != 0 && st != QV_TRUNCATED)
        return overlong ? TSD_TEXT_CUT : st;
    if (overlong)
        len = TSD_RENDER_CAP;

    if (sqlstate == nullptr || sqlstate[0] == 0)
        sqlstate = kHY000;

    // Trailing blanks go, and with option bit 0 the full stop takes the place of the first one, so
    // it needs no extra room: "abc" and two blanks becomes "abc." with length 4. A text without
    // trailing blanks gets no full stop.
    size_t kept = len;
    while (kept > 0 && buf[kept - 1] == 0x20)
        kept--;
    if ((m->options & 1u) != 0 && kept < len)
        buf[kept++] = '.';

    QVStatus answer = 0;
    // A text of 600 QVChars is stored as its first 512. The record is still added, and
    // TSD_TEXT_CUT only tells the caller that it was shortened.
    if (kept > TSD_TEXT_MAX) {
        kept = TSD_TEXT_MAX;
        answer = TSD_TEXT_CUT;
    }

    // The zeroed block supplies the terminator after the copied text, as well as null links.
    DiagRec *r = (DiagRec *)m->pool->ops->Alloc(m->pool, tsd_recordSize((int32_t)kept), QVM_ZERO);
    if (r == nullptr) {
        // The failed allocation is itself recorded, and the caller gets the built-in record's
        // number.
        tsd_noteOutOfMemory(m);
        if (number != nullptr)
            *number = m->oom.number;
        return overlong ? TSD_TEXT_CUT : TSD_NOMEM;
    }
    QVChar *text = r->text;
    memcpy(text, buf, kept * sizeof(QVChar));
    r->textLen = (int32_t)kept;
    r->native = native;
    r->column = -1;
    r->row = 0;
    memcpy(r->sqlstate, sqlstate, sizeof r->sqlstate);
    r->number = ++m->lastNumber;
    m->count++;
    r->next = m->recs;
    m->recs = r;
    tsd_invalidateRank(m);
    if (number != nullptr)
        *number = r->number;
    return overlong ? TSD_TEXT_CUT : answer;
}

QVStatus addRecNoLockL(TSDiagMgr *m, const QVChar *sqlstate, uint32_t native, uint32_t *number,
                      QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    QVStatus st = addRecNoLock(m, sqlstate, native, number, code, ap);
    va_end(ap);
    return st;
}

static QVStatus tsdAddRecV(TSDiagMgr *m, const QVChar *sqlstate, uint32_t native,
                           uint32_t *number, QVStatus code, va_list args)
{
    // These statuses report an absence of data rather than a condition to record, so they succeed
    // before the lock is taken.
    if (code == TSD_NO_DATA || code == TSD_NO_DATA_ALT)
        return 0;
    QVStatus st = tsd_lockExclusive(m);
    if (st != 0)
        return st;
    st = addRecNoLock(m, sqlstate, native, number, code, args);
    tsd_unlock(m);
    return st;
}

static QVStatus tsdAddRec(TSDiagMgr *m, const QVChar *sqlstate, uint32_t native, uint32_t *number,
                          QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    QVStatus st = tsdAddRecV(m, sqlstate, native, number, code, ap);
    va_end(ap);
    return st;
}

/* ---- clearing and finding --------------------------------------------- */

QVStatus tsd_clearNoLock(TSDiagMgr *m, int32_t keep)
{
    // With an empty list, -1 turns into 0 and so takes the full reset below.
    if (keep == -1)
        keep = m->recs != nullptr ? (int32_t)m->recs->number : 0;
    DiagRec **p = &m->recs;
    // Walks the whole list, since the built-in record can stand at the head with a lower number
    // than those behind it. With records 4, 3, 2, 1 and keep 2, 4 and 3 go; lastNumber stays 4, so
    // the next record gets 5.
    while (*p != nullptr) {
        DiagRec *r = *p;
        if ((int32_t)r->number > keep) {
            *p = r->next;
            if (r == &m->oom) {
                m->oom.next = nullptr;
                m->oomNumber = 0;
            } else {
                m->pool->ops->Free(m->pool, r);
            }
            m->count--;
            tsd_invalidateRank(m);
        } else {
            p = &r->next;
        }
    }
    // Only a full clear resets the return code and lets numbering start at 1 again.
    if (keep == 0)
        tsd_resetArea(m);
    return 0;
}

static QVStatus tsdClear(TSDiagMgr *m, int32_t keep)
{
    QVStatus st = tsd_lockExclusive(m);
    if (st != 0)
        return st;
    st = tsd_clearNoLock(m, keep);
    tsd_unlock(m);
    return st;
}

static DiagRec *tsdGetRec(TSDiagMgr *m, uint32_t number)
{
    if (tsd_lockShared(m) != 0)
        return nullptr;
    DiagRec *r = m->recs;
    while (r != nullptr && r->number != number)
        r = r->next;
    tsd_unlock(m);
    return r;
}

/* ---- fields ------------------------------------------------------------ */

QVStatus tsd_setFieldNoLock(TSDiagMgr *m, uint32_t number, int32_t field, intptr_t value,
                            int32_t length)
{
    // p holds the address of the link that leads to the record, so the message text case can
    // replace a moved block with one store.
    DiagRec **p = &m->recs;
    while (*p != nullptr && (*p)->number != number)
        p = &(*p)->next;
    DiagRec *r = *p;
    if (r == nullptr)
        return TSD_NO_DATA;
    // Changes to the built-in record are accepted and ignored, whatever the field: it is no pool
    // block, so its text could not be reallocated.
    if (r == &m->oom)
        return 0;
    switch (field) {
    case TSD_DIAG_SQLSTATE:
        memcpy(r->sqlstate, (const QVChar *)value, sizeof r->sqlstate);
        tsd_invalidateRank(m); /* the rank comes from the SQLSTATE */
        return 0;
    case TSD_DIAG_NATIVE:
        r->native = (uint32_t)value;
        return 0;
    case TSD_DIAG_COLUMN_NUMBER:
        r->column = (int32_t)value;
        return 0;
    case TSD_DIAG_ROW_NUMBER:
        // Zero means not set and must stay zero; otherwise the offset is added, so row 3 with
        // rowOffset 100 is stored as 103.
        r->row = value != 0 ? (int32_t)value + m->rowOffset : 0;
        return 0;
    case TSD_DIAG_MESSAGE_TEXT: {
        const QVChar *src = (const QVChar *)value;
        // The length is in bytes, while textLen counts QVChars. With 4-byte QVChars a length of 42
        // gives 10, the odd bytes being dropped. TSD_TEXT_NUL is itself negative, so it is
        // resolved before the test below.
        int32_t bytes = length == TSD_TEXT_NUL ? (int32_t)(tsd_qvlen(src) * sizeof(QVChar)) : length;
        if (bytes < 0)
            return TSD_ERROR;
        int32_t n = bytes / (int32_t)sizeof(QVChar);
        DiagRec *nr = (DiagRec *)m->pool->ops->Realloc(m->pool, r, tsd_recordSize(n), 0);
        if (nr == nullptr)
            return TSD_NOMEM;
        *p = nr;
        QVChar *text = nr->text;
        memmove(text, src, (size_t)n * sizeof(QVChar));
        text[n] = 0;
        nr->textLen = n;
        tsd_invalidateRank(m); /* the record may have moved */
        return 0;
    }
    default:
        return TSD_BAD_FIELD;
    }
}

static QVStatus tsdSetField(TSDiagMgr *m, uint32_t number, int32_t field, intptr_t value,
                            int32_t length)
{
    // Both belong to the area's header, not to a record, so they are refused before the lock is
    // taken.
    if (field == TSD_DIAG_RETURNCODE || field == TSD_DIAG_NUMBER)
        return TSD_BAD_FIELD;
    QVStatus st = tsd_lockExclusive(m);
    if (st != 0)
        return st;
    st = tsd_setFieldNoLock(m, number, field, value, length);
    tsd_unlock(m);
    return st;
}

/* ---- journal and locale ------------------------------------------------ */

static QVJournal *createJournal(const char *locale)
{
    QVJournalParms parms;
    memset(&parms, 0, sizeof parms);
    parms.locale = locale;
    return Exported_QVHandle->JournalCreate(&parms, 0, "TSDiagMgr");
}

/* Renders the built-in record's text; the old text stays on failure. */
static QVStatus renderBuiltin(TSDiagMgr *m)
{
    QVChar buf[TSD_OOM_TEXT_CAP];
    size_t len = 0;
    QVStatus st = tsd_statusToBuf(m->jnl, TSD_MSG_OOM, buf, TSD_OOM_TEXT_CAP, &len);
    if (st != 0 && st != QV_TRUNCATED)
        return st;
    if (len > TSD_OOM_TEXT_CAP)
        len = TSD_OOM_TEXT_CAP;
    // The text array and oomRoom together hold 129 QVChars, so the longest text of 128 still
    // leaves room for its terminator. The assertions at the top guard this layout.
    QVChar *text = m->oom.text;
    memcpy(text, buf, len * sizeof(QVChar));
    text[len] = 0;
    m->oom.textLen = (int32_t)len;
    return 0;
}

static QVStatus addLocaleRecord(TSDiagMgr *m)
{
    return addRecNoLockL(m, kHY024, TSD_BAD_LOCALE, nullptr, TSD_BAD_LOCALE);
}

static QVStatus tsdSetLocale(TSDiagMgr *m, const char *locale)
{
    QVStatus st = tsd_lockExclusive(m);
    if (st != 0)
        return st;
    // An existing journal is switched to the new locale in place; one is created only when there
    // is none.
    if (m->jnl != nullptr) {
        if (m->jnl->ops->Config == nullptr ||
            m->jnl->ops->Config(m->jnl, 0x10000, (void *)locale, nullptr) != 0) {
            addLocaleRecord(m);
            tsd_unlock(m);
            return TSD_BAD_LOCALE;
        }
    } else {
        m->jnl = createJournal(locale);
        // Without a journal no message can be rendered, so this failure is answered by the status
        // alone.
        if (m->jnl == nullptr) {
            tsd_unlock(m);
            return TSD_BAD_LOCALE;
        }
    }
    // Rendered now, while memory is available, so that the out-of-memory text follows the new
    // locale.
    if (renderBuiltin(m) != 0) {
        addLocaleRecord(m);
        tsd_unlock(m);
        return TSD_BAD_LOCALE;
    }
    // Set only after every step has succeeded. The pointer is kept, not the string, so the
    // caller's string must outlive its use here.
    m->locale = locale;
    tsd_unlock(m);
    return 0;
}

static const QVChar *tsdGetSqlStateText(TSDiagMgr *m, QVStatus status)
{
    return tsd_getSqlStateText(m, status);
}

/* ---- creation and destruction ------------------------------------------ */

static void destroyParts(TSDiagMgr *m)
{
    // The caller must hold the lock, which is released once below, and must have popped the saved
    // areas, which are not freed here. Null members are skipped, so a partly built manager can be
    // passed.
    tsd_freeRecords(m);
    if (m->jnl != nullptr)
        m->jnl->ops->Destroy(m->jnl);
    m->jnl = nullptr;
    // The virtual journal goes before its callback block, which it may still refer to while being
    // destroyed.
    if (m->vjnl != nullptr) {
        m->vjnl->ops->Destroy(m->vjnl);
        m->vjnl = nullptr;
    }
    if (m->vjnlcb != nullptr) {
        m->pool->ops->Free(m->pool, m->vjnlcb);
        m->vjnlcb = nullptr;
    }
    if (m->lock != nullptr) {
        m->lock->ops->Release(m->lock);
        m->lock->ops->Destroy(m->lock);
    }
    if (m->filter != nullptr)
        m->pool->ops->Free(m->pool, m->filter);
    // Freed last, because the pool pointer and the other members are read from this block.
    m->pool->ops->Free(m->pool, m);
}

extern "C" QVStatus tsdAlloc(TSDiagMgr **out, QVPool *pool, const char *locale, uint32_t flags)
{
    *out = nullptr;
    // Zeroing leaves every part not yet made null, which destroyParts relies on when a later step
    // fails.
    TSDiagMgr *m = (TSDiagMgr *)pool->ops->Alloc(pool, sizeof(TSDiagMgr), QVM_ZERO);
    if (m == nullptr)
        return TSD_NOMEM;
    m->pool = pool;
    m->ops.setLocale = tsdSetLocale;
    m->ops.clear = tsdClear;
    m->ops.getRec = tsdGetRec;
    m->ops.addRec = tsdAddRec;
    m->ops.addRecV = tsdAddRecV;
    m->ops.setField = tsdSetField;
    m->ops.getDiagRec = tsd_getDiagRec;
    m->ops.getDiagField = tsd_getDiagField;
    m->ops.push = tsd_push;
    m->ops.pop = tsd_pop;
    m->ops.toJournal = tsd_toJournal;
    m->ops.copy = tsd_copy;
    m->ops.tsdCreateVJnlCB = tsd_createVJnlCB;
    m->ops.getVJnlHandle = tsd_getVJnlHandle;
    m->ops.getSqlStateText = tsdGetSqlStateText;
    m->optionOps.setOption = tsd_setOption;
    m->optionOps.getOption = tsd_getOption;

    /* Recursive, and held by the creator until the manager stands. */
    QVLockParms lp;
    memset(&lp, 0, sizeof lp);
    lp.flags = QVLOCK_HELD;
    m->lock = Exported_QVHandle->LockCreate(&lp, nullptr, "TSDiagMgr");
    // Nothing but the block exists yet, so it is freed directly.
    if (m->lock == nullptr) {
        pool->ops->Free(pool, m);
        return TSD_NOMEM;
    }
    if ((flags & TSD_ALLOC_VJNL) != 0 && tsd_getVJnlHandle(m) == nullptr) {
        destroyParts(m);
        return TSD_NOMEM;
    }
    m->jnl = createJournal(locale);
    if (m->jnl == nullptr) {
        destroyParts(m);
        return TSD_BAD_LOCALE;
    }
    if (renderBuiltin(m) != 0) {
        addLocaleRecord(m);
        destroyParts(m);
        return TSD_BAD_LOCALE;
    }
    m->locale = locale;
    // Set once here, since renderBuiltin replaces only the text and its length when the locale
    // changes.
    memcpy(m->oom.sqlstate, kHY001, sizeof m->oom.sqlstate);
    m->oom.native = TSD_MSG_OOM;
    m->oom.column = -1;
    // Gives up the creator's hold; the manager is handed out only after this.
    tsd_unlock(m);
    *out = m;
    return 0;
}

extern "C" void tsdDestroy(TSDiagMgr *m)
{
    if (m == nullptr)
        return;
    // Pairs with the release in destroyParts. The lock is recursive, so tsd_pop can take it again
    // inside this hold.
    tsd_lockExclusive(m);
    // Each pop empties both areas, moves the saved one's fields into the manager and frees its
    // block. Two saved areas take two passes, and the last filter list is left to destroyParts.
    while (m->pushed != nullptr)
        tsd_pop(m, TSD_POP_EMPTY);
    destroyParts(m);
}

/*
 * diag_read.cpp - the rank order and the reading operations of the
 * diagnostics manager (records by position, header and record fields).
 */
#include "diag_internal.h"

#include <string.h>

/* ---- rank order --------------------------------------------------------- */

static bool isClass(const QVChar *s, char a, char b)
{
    return s[0] == (QVChar)a && s[1] == (QVChar)b;
}

// Compares exactly five QVChars, so s needs no terminating NUL.
static bool isState(const QVChar *s, const char *state)
{
    for (int i = 0; i < 5; i++)
        if (s[i] != (QVChar)state[i])
            return false;
    return true;
}

/* Ordering class of an SQLSTATE: 0 transaction failed or may have failed,
 * 1 the standard classes, 2 classes above HZ, 3 class 02, 4 class 01,
 * 5 class 00. */
static int32_t rankOf(const QVChar *s)
{
    // The rank 0 states must be picked out first, since the later tests would place them
    // elsewhere: HY012, for example, would fall through to rank 1.
    if (isClass(s, '2', '5') || isClass(s, '2', 'D') || isClass(s, '4', '0') ||
        isState(s, "08007") || isState(s, "HY012"))
        return 0;
    if (isClass(s, '0', '0'))
        return 5;
    if (isClass(s, '0', '1'))
        return 4;
    if (isClass(s, '0', '2'))
        return 3;
    // Reached only by states not ranked above. IM001 gets 2 because 'I' is above 'H', while HY000
    // and 42S02 get 1.
    int32_t c0 = (int32_t)s[0], c1 = (int32_t)s[1];
    if (c0 > 'H' || (c0 == 'H' && c1 > 'Z'))
        return 2;
    return 1;
}

/* Records of rank 0 first and 5 last; within a rank the list's order. */
void tsd_buildRank(TSDiagMgr *m)
{
    // One queue per rank. tail[i] is the address of the pointer to fill next, at first the head
    // itself, so appending needs no special case for an empty queue and keeps the list's order.
    // The function writes to the records and therefore needs the exclusive lock.
    DiagRec *head[6] = {};
    DiagRec **tail[6];
    for (int i = 0; i < 6; i++)
        tail[i] = &head[i];
    for (DiagRec *r = m->recs; r != nullptr; r = r->next) {
        r->rank = rankOf(r->sqlstate);
        r->rankNext = nullptr;
        *tail[r->rank] = r;
        tail[r->rank] = &r->rankNext;
    }
    DiagRec *order = nullptr;
    // Joins the queues by hanging each non-empty one on the last rankNext of the one before. That
    // pointer was cleared in the first loop, so the chain ends in null. Records 01000, 40001,
    // 01004, HY000 come out as 40001, HY000, 01000, 01004.
    DiagRec **link = &order;
    for (int i = 0; i < 6; i++) {
        if (head[i] == nullptr)
            continue;
        *link = head[i];
        link = tail[i];
    }
    // Null for an empty list, which looks the same as an order not yet built.
    m->rankHead = order;
}

// Positions count from 1 along the rank order, which the caller must have built and must hold
// locked. A position past the end gives null, and one below 1 gives the first record.
static DiagRec *atPosition(TSDiagMgr *m, int32_t position)
{
    DiagRec *r = m->rankHead;
    for (int32_t i = 1; r != nullptr && i < position; i++)
        r = r->rankNext;
    return r;
}

/* ---- getDiagRec ---------------------------------------------------------- */

QVStatus tsd_getDiagRec(TSDiagMgr *m, int32_t position, QVChar *sqlstate, uint32_t *native,
                        QVChar *text, int32_t buflen, int32_t *textlen)
{
    if (position < 1 || buflen < 0)
        return TSD_ERROR;
    // A quick answer without the lock. The count may change before the lock is taken, so the null
    // test after atPosition is still needed.
    if (position > __atomic_load_n(&m->count, __ATOMIC_RELAXED))
        return TSD_NO_DATA;
    if (tsd_lockSharedRanked(m) != 0)
        return TSD_ERROR;
    DiagRec *r = atPosition(m, position);
    if (r == nullptr) {
        tsd_unlock(m);
        return TSD_NO_DATA;
    }
    QVStatus st = 0;
    // Copies the whole array of the record, so the caller's buffer must be at least that large.
    if (sqlstate != nullptr)
        memcpy(sqlstate, r->sqlstate, sizeof r->sqlstate);
    if (native != nullptr)
        *native = r->native;
    // Lengths here are in QVChars, unlike the bytes of tsd_getDiagField. A text of 10 with buflen
    // 10 gives 9 QVChars, a NUL and TSD_SUCCESS_INFO; buflen 11 holds it whole. textlen receives
    // the full 10 either way.
    int32_t len = tsd_textLength(r);
    if (text != nullptr && buflen > 0) {
        int32_t n = len;
        if (buflen <= len) {
            n = buflen - 1;
            st = TSD_SUCCESS_INFO;
        }
        memcpy(text, r->text, (size_t)n * sizeof(QVChar));
        text[n] = 0;
    }
    if (textlen != nullptr)
        *textlen = len;
    tsd_unlock(m);
    return st;
}

/* ---- getDiagField -------------------------------------------------------- */

static const char *const kOdbcSubclasses[] = {
    "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01", "21S02", "25S01",
    "25S02", "25S03", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22", "HY095", "HY097",
    "HY098", "HY099", "HY100", "HY101", "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00",
    "HYT01",
};

static const char *classOrigin(const QVChar *s)
{
    return isClass(s, 'I', 'M') ? "ODBC 3.0" : "ISO 9075";
}

static const char *subclassOrigin(const QVChar *s)
{
    // The class IM belongs to ODBC as a whole, which is why the list of subclasses has no IM
    // states.
    if (isClass(s, 'I', 'M'))
        return "ODBC 3.0";
    for (const char *state : kOdbcSubclasses)
        if (isState(s, state))
            return "ODBC 3.0";
    return "ISO 9075";
}

/* Copies a text by the field rule: the length out is the full length in
 * bytes; a buffer of no more QVChars than the text gets capacity - 1 QVChars
 * and the answer 0x80fff801; a NUL follows what was copied. */
static QVStatus putText(const QVChar *src, int32_t len, void *buf, int32_t buflen, int32_t *lenout)
{
    if (lenout != nullptr)
        *lenout = len * (int32_t)sizeof(QVChar);
    // Division in C rounds toward zero, so -1 / 4 would be 0 and pass as an empty buffer. Negative
    // lengths are rounded away from zero instead: -1 gives -1 and is refused below.
    int32_t cap = buflen >= 0 ? buflen / 4 : -((-buflen + 3) / 4);
    if (cap < 0)
        return TSD_ERROR;
    if (cap == 0 || buf == nullptr)
        return 0;
    QVChar *out = (QVChar *)buf;
    int32_t n = len;
    QVStatus st = 0;
    // The NUL needs a place too: 10 QVChars in a buffer of 40 bytes have cap 10, so 9 are copied.
    // The length out has already been set to 40.
    if (cap <= len) {
        n = cap - 1;
        st = TSD_SUCCESS_INFO;
    }
    memcpy(out, src, (size_t)n * sizeof(QVChar));
    out[n] = 0;
    return st;
}

static QVStatus putText8(const char *src, void *buf, int32_t buflen, int32_t *lenout)
{
    // Room for 16 QVChars; the longest text passed here, "ISO 9075", has 8. No NUL is added
    // because putText goes by the length and writes its own.
    QVChar wide[16];
    int32_t len = (int32_t)strlen(src);
    for (int32_t i = 0; i < len; i++)
        wide[i] = (unsigned char)src[i];
    return putText(wide, len, buf, buflen, lenout);
}

// Takes no buffer length, so a non-null buf must have room for four bytes. memcpy lets it be
// unaligned.
static QVStatus putInt(int32_t value, void *buf, int32_t *lenout)
{
    if (buf != nullptr)
        memcpy(buf, &value, sizeof value);
    if (lenout != nullptr)
        *lenout = (int32_t)sizeof value;
    return 0;
}

static QVStatus fieldOf(TSDiagMgr *m, int32_t position, int32_t field, void *buf, int32_t buflen,
                        int32_t *lenout)
{
    // Header fields are answered here and so work without any records. Unknown fields are refused
    // at this point too, which makes the answer for them TSD_ERROR even when the area is empty.
    switch (field) {
    case TSD_DIAG_RETURNCODE:
        return putInt(m->returnCode, buf, lenout);
    case TSD_DIAG_NUMBER:
        return putInt(m->count, buf, lenout);
    case TSD_DIAG_SQLSTATE:
    case TSD_DIAG_NATIVE:
    case TSD_DIAG_MESSAGE_TEXT:
    case TSD_DIAG_CLASS_ORIGIN:
    case TSD_DIAG_SUBCLASS_ORIGIN:
    case TSD_DIAG_CONNECTION_NAME:
    case TSD_DIAG_SERVER_NAME:
    case TSD_DIAG_COLUMN_NUMBER:
    case TSD_DIAG_ROW_NUMBER:
        break;
    default:
        return TSD_ERROR;
    }
    if (m->recs == nullptr)
        return TSD_NO_DATA;
    // Position 0 and negative positions read the first record, where tsd_getDiagRec would refuse
    // them.
    DiagRec *r = atPosition(m, position <= 1 ? 1 : position);
    if (r == nullptr)
        return TSD_NO_DATA;
    switch (field) {
    case TSD_DIAG_SQLSTATE:
        return putText(r->sqlstate, 5, buf, buflen, lenout);
    case TSD_DIAG_NATIVE:
        return putInt((int32_t)r->native, buf, lenout);
    case TSD_DIAG_MESSAGE_TEXT:
        return putText(r->text, tsd_textLength(r), buf, buflen, lenout);
    case TSD_DIAG_CLASS_ORIGIN:
        return putText8(classOrigin(r->sqlstate), buf, buflen, lenout);
    case TSD_DIAG_SUBCLASS_ORIGIN:
        return putText8(subclassOrigin(r->sqlstate), buf, buflen, lenout);
    case TSD_DIAG_CONNECTION_NAME:
    case TSD_DIAG_SERVER_NAME:
        return putText8("", buf, buflen, lenout);
    case TSD_DIAG_COLUMN_NUMBER:
        return putInt(r->column, buf, lenout);
    // Only TSD_DIAG_ROW_NUMBER gets here, as the first switch let no other field through. A record
    // field added there needs its own case here.
    default:
        return putInt(r->row, buf, lenout);
    }
}

QVStatus tsd_getDiagField(TSDiagMgr *m, int32_t position, int32_t field, void *buf,
                          int32_t buflen, int32_t *lenout)
{
    // The lock stays held across fieldOf, which walks the rank order and copies straight out of
    // the records.
    if (tsd_lockSharedRanked(m) != 0)
        return TSD_ERROR;
    QVStatus st = fieldOf(m, position, field, buf, buflen, lenout);
    tsd_unlock(m);
    return st;
}

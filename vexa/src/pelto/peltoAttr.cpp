// The reader as one statement: statement attributes it keeps or passes on,
// the attributes it answers itself (VORN text, unique catalog, fully
// offloaded), information requests and the number of result columns.
#include "pelto/pelto.h"

#include <string.h>

extern "C" {

// The attributes the reader sets on its statements itself.
static bool readerSetAttr(int32_t attr)
{
    // Both peltoSetStmtAttr and peltoGetStmtAttr ask this first for attributes outside the
    // reader's own, and answer PELTO_ST_NOTSUP on true. An attribute added here is therefore
    // closed to the caller in both directions.
    switch (attr) {
    case QVTS_ATTR_OUTPUT_NTS:
    case QVTS_ATTR_QVSQL_SPECIAL_FLAGS:
    case QVTS_ATTR_QVSQL_CHILD_FLAGS:
    case QVTS_ATTR_QVSQL_STMT_MEM_LIMIT:
    case QVTS_ATTR_NULL_BEHAVIOR:
    case QVTS_ATTR_BUF_WRITE_VOIDS:
    case QVTS_ATTR_XCODE_WARN: return true;
    default: return false;
    }
}

static const QVChar *orEmpty(const QVChar *t) { return t != nullptr ? t : VEXA_QV(""); }

// Handles an attribute in one of three ways: the PELTO_ATTR_ ones act on the reader and are not
// passed on, those the reader sets itself are refused, and the rest go to the statement of each
// input that has one.
QVStatus peltoSetStmtAttr(PELTO_INT *r, int32_t attr, uint64_t value, int32_t len)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(%s,%lld,%d)", "peltoSetStmtAttr", orEmpty(NameStmtAttr(attr)), (long long)value, len);
    QVStatus st = 0;
    if (attr == PELTO_ATTR_READING_THREADS) {
        // Only the value 1 turns packGroups on; 0, 2 or any higher number turns it off.
        r->packGroups = value == 1;
    } else if (attr == PELTO_ATTR_UNREAD_COLUMN) {
        st = peltoLeaveUnread(r, value);
    } else if (attr == PELTO_ATTR_COLUMNS_CHOSEN) {
        st = peltoColumnsChosen(r);
    } else if (readerSetAttr(attr)) {
        st = PELTO_ST_NOTSUP;
    } else {
        // These two values are recorded before they are passed on, so the reader keeps the new
        // value even if an input's statement then refuses it.
        if (attr == QVTS_ATTR_ROW_BIND_TYPE)
            r->recordLength = value;
        else if (attr == QVTS_ATTR_VORN_REQUESTED)
            r->vornRequested = (uint32_t)value;
        QVLogger *lp = peltoGetLogger(r, PELTO_LOG_PRIVATE);
        const QVTSService *ts = peltoTS();
        for (PeltoTab *t = FirstTableWithStmt(r->firstTab); t != nullptr; t = NextTableWithStmt(t)) {
            QVStatus one = ts->SetStmtAttr(t->stmt, attr, value, len);
            PELTO_LOG(lp, 2, "QVTSSetStmtAttr(0x%p,%d,...) returned 0x%08xU", (void *)t->stmt, attr, (unsigned)one);
            // Any nonzero status ends the loop and nothing is rolled back. With three inputs and a
            // refusal by the second, the first has the new value and the third still has its old
            // one.
            if (one != 0) {
                st = one;
                break;
            }
        }
        // Switching VORN off also withdraws the unified setting. This happens even if the loop
        // above stopped early, and the withdrawal's status replaces st only when it is a failure.
        if (attr == QVTS_ATTR_VORN_REQUESTED && r->vornRequested == 0 && r->unifiedSet) {
            QVStatus back = peltoWithdrawUnified(r);
            st = PELTO_PASSED(back) ? st : back;
        }
    }
    PELTO_RETURNS(l, "peltoSetStmtAttr", st);
    return st;
}

// A text answer: as much of the text as the buffer holds, terminated, and
// the bytes the whole text needs.
static QVStatus textAnswer(const QVChar *text, int64_t n, void *value, int32_t buflen, int32_t *outlen)
{
    // No text gives length 0 and leaves the buffer untouched. A real text reports at least 8
    // bytes, since its terminator is counted, so 0 tells the two apart.
    if (text == nullptr || n == 0) {
        if (outlen != nullptr)
            *outlen = 0;
        return 0;
    }
    QVStatus st = 0;
    if (value != nullptr) {
        // buflen counts bytes and cap counts characters of four bytes. With fewer than four bytes
        // there is no room even for the terminator, so nothing is written.
        int64_t cap = buflen / 4;
        if (cap >= 1) {
            // One place is kept for the terminator. For a text of 5 characters, a buffer of 16
            // bytes gives cap 4 and k 3, so three characters and the terminator are stored; 24
            // bytes give cap 6 and k 5, the whole text.
            int64_t k = cap - 1 < n ? cap - 1 : n;
            memcpy(value, text, (size_t)k * sizeof(QVChar));
            ((QVChar *)value)[k] = 0;
        }
        // cap equal to n is still too small because of the terminator: 5 characters in 20 bytes
        // lose the last one and return QVTS_SUCCESS_WITH_INFO.
        if (cap <= n)
            st = QVTS_SUCCESS_WITH_INFO;
    }
    // This is the size of the whole text, not of the part stored, so a caller can pass a null
    // value first to learn the size. The 5 characters above give 24.
    if (outlen != nullptr)
        *outlen = (int32_t)((n + 1) * 4);
    return st;
}

// Finds the catalog that all inputs with a statement share. One differing length or character,
// letter case included, gives null and length 0, as does a first input without a catalog.
static void computeUniqueCatalog(PELTO_INT *r)
{
    PeltoTab *t = FirstTableWithStmt(r->firstTab);
    const QVChar *cat = t != nullptr ? t->catalog : nullptr;
    int32_t len = t != nullptr ? t->catalogLen : 0;
    // The test on len ends the walk after a mismatch, and it also keeps memcmp away from the null
    // cat set there.
    for (t = t != nullptr ? NextTableWithStmt(t) : nullptr; t != nullptr && len > 0; t = NextTableWithStmt(t))
        if (t->catalogLen != len || memcmp(t->catalog, cat, (size_t)len * sizeof(QVChar)) != 0) {
            cat = nullptr;
            len = 0;
        }
    // The pointer is borrowed from the first input's entry, not copied, so it must not be freed
    // through the reader and is good only as long as that entry's catalog.
    r->uniqueCatalog = len > 0 ? (QVChar *)cat : nullptr;
    r->uniqueCatalogLen = len;
}

static uint32_t computeFullyOffloaded(PELTO_INT *r)
{
    // A MERGE that is not local answers 1 without looking at the inputs' own flags.
    if (!peltoIsaLocal(r) && peltoIsaMerge(r))
        return 1;
    uint32_t all = 1;
    PeltoTab *t = FirstTableWithStmt(r->firstTab);
    if (t == nullptr)
        return 0;
    // The flags are joined bit by bit, so a single 0 makes the answer 0: flags 1, 1 and 0 give 0.
    // A reader with no statement has already answered 0 above.
    for (; t != nullptr; t = NextTableWithStmt(t))
        all &= t->fullyOffloaded;
    return all;
}

// There is no buffer length here, so a value that is not null must have room for four bytes.
// memcpy lets it have any alignment.
static void u32Answer(uint32_t v, void *value, int32_t *outlen)
{
    if (value != nullptr)
        memcpy(value, &v, sizeof v);
    if (outlen != nullptr)
        *outlen = 4;
}

// Asks the first input alone, although peltoSetStmtAttr sends a value to all of them. It takes
// firstTab as it is and does not search on for an input with a statement, so a first input without
// one gives QVTS_INVALID_HANDLE.
static QVStatus forwardGetStmtAttr(PELTO_INT *r, int32_t attr, void *value, int32_t buflen, int32_t *outlen)
{
    PeltoTab *first = r->firstTab;
    QVStatus st = QVTS_INVALID_HANDLE;
    if (first != nullptr && first->stmt != nullptr) {
        // The service reports a 64-bit length and the caller has a 32-bit one, so it goes through
        // len. On failure the caller's length is left as it was.
        int64_t len = 0;
        st = peltoTS()->GetStmtAttr(first->stmt, attr, value, buflen, outlen != nullptr ? &len : nullptr);
        if (outlen != nullptr && PELTO_PASSED(st))
            *outlen = (int32_t)len;
    }
    if (st != 0)
        PELTO_LOG(peltoGetLogger(r, PELTO_LOG_PRIVATE), 2, "QVTSGetStmtAttr failed (attr=%d)", attr);
    return st;
}

QVStatus peltoGetStmtAttr(PELTO_INT *r, int32_t attr, void *value, int32_t buflen, int32_t *outlen)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(%s, 0x%p, %s, 0x%p)", "peltoGetStmtAttr", orEmpty(NameStmtAttr(attr)), value,
                orEmpty(NameBlen(buflen)), (void *)outlen);
    QVStatus st = 0;
    if (readerSetAttr(attr)) {
        st = PELTO_ST_NOTSUP;
    } else {
        switch (attr) {
        case QVTS_ATTR_VORN_REQUESTED:
            // The recorded value is written first, then the first input's statement is asked with
            // the same buffer. The status returned is the one from that statement.
            u32Answer(r->vornRequested, value, outlen);
            st = forwardGetStmtAttr(r, attr, value, buflen, outlen);
            break;
        case QVTS_ATTR_VORN_LEN:
            // This length is in characters with the terminator, while QVTS_ATTR_VORN_TEXT reports
            // bytes. A text of 10 characters gives 11 here and 44 there; no text gives 0 in both.
            u32Answer(r->vornText != nullptr ? (uint32_t)r->vornText->length + 1 : 0, value, outlen);
            break;
        case QVTS_ATTR_VORN_TEXT:
            st = r->vornText != nullptr ? textAnswer(r->vornText->text, r->vornText->length, value, buflen, outlen)
                                        : textAnswer(nullptr, 0, value, buflen, outlen);
            break;
        case QVTS_ATTR_QVSQL_UNIQUE_CATALOG:
            // Worked out again for each request, so the answer follows the inputs as they are now.
            // The same holds for the offloaded flag below.
            computeUniqueCatalog(r);
            st = textAnswer(r->uniqueCatalog, r->uniqueCatalogLen, value, buflen, outlen);
            break;
        case PELTO_ATTR_MISSING_KEY:
            st = r->missingKey != nullptr ? textAnswer(r->missingKey->text, r->missingKey->len, value, buflen, outlen)
                                          : textAnswer(nullptr, 0, value, buflen, outlen);
            break;
        case QVTS_ATTR_QVSQL_FULLY_OFFLOADED:
            r->fullyOffloaded = computeFullyOffloaded(r);
            u32Answer(r->fullyOffloaded, value, outlen);
            break;
        default: st = forwardGetStmtAttr(r, attr, value, buflen, outlen); break;
        }
    }
    PELTO_RETURNS(l, "peltoGetStmtAttr", st);
    return st;
}

QVStatus peltoGetInfo(PELTO_INT *r, int32_t info, void *value, int32_t buflen, int64_t *outlen)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(%s, 0x%p, %s, 0x%p)", "peltoGetInfo", orEmpty(NameStmtInfo(info)), value,
                orEmpty(NameBlen(buflen)), (void *)outlen);
    // The request goes to the connection of the first input's statement; the other inputs'
    // connections are not asked. Without that statement the status stays QVTS_INVALID_HANDLE and
    // value and outlen are not written.
    QVTSHandle *stmt = r->firstTab != nullptr ? r->firstTab->stmt : nullptr;
    PELTO_LOG(l, 2, "statement: 0x%p", (void *)stmt);
    QVStatus st = QVTS_INVALID_HANDLE;
    if (stmt != nullptr)
        st = peltoTS()->GetInfo(stmt->conn, info, value, buflen, outlen);
    if (st != 0)
        PELTO_LOG(l, 2, "QVTSGetInfo failed");
    PELTO_RETURNS(l, "peltoGetInfo", st);
    return st;
}

// Answers from the reader's own column count, so no statement is needed.
QVStatus peltoNumResultCols(PELTO_INT *r, int32_t *count)
{
    QVLogger *l = peltoGetLogger(r, PELTO_LOG_PUBLIC);
    PELTO_ENTER(l, "%hs(0x%p)", "peltoNumResultCols", (void *)count);
    QVStatus st = 0;
    if (count == nullptr) {
        PELTO_LOG(l, 2, "null pointer argument");
        st = PELTO_ST_BADARG;
    } else {
        *count = r->outColCount;
        PELTO_LOG(l, 2, "numcols=%d", *count);
    }
    PELTO_RETURNS(l, "peltoNumResultCols", st);
    return st;
}

} // extern "C"

/*
 * diag_journal.cpp - writing an area's records to a journal, the journal
 * filter list and the period option, and the SQLSTATE of a table-services
 * status.
 */
#include "diag_internal.h"

#include <array>
#include <string.h>

/* ---- SQLSTATE of a table-services status --------------------------------- */

/* The ODBC 3 SQLSTATEs of the statuses 0x80fff80a and on, in order; the
 * status 0x80fff867 has none. */
static constexpr const char *kStatusStates[] = {
    "00000", "01000", "01001", "01002", "01003", "01004", "01005", "01006", "01007", "01008",
    "01009", "0100A", "01100", "01101", "01102", "01S00", "01S01", "01S02", "01S06", "01S07",
    "01S08", "01S09", "02000", "07000", "07001", "07002", "07003", "07004", "07005", "07006",
    "07007", "07008", "07009", "07S01", "08001", "08002", "08003", "08004", "08007", "08100",
    "08101", "08102", "08103", "08104", "08105", "08S01", "21000", "21S01", "21S02", "22000",
    "22001", "22002", "22003", "22004", "22005", "22007", "22008", "22009", "22011", "22012",
    "22015", "22018", "22019", "22021", "22022", "22024", "22025", "22026", "22027", "23000",
    "24000", "24504", "25000", "25S01", "25S02", "25S03", "26000", "27000", "28000", "2A000",
    "2B000", "2C000", "2D000", "2E000", "33000", "34000", "35000", "37000", "37001", "3C000",
    "3D000", "3D001", "3F000", nullptr, "40001", "40002", "40003", "42000", "42S01", "42S02",
    "42S11", "42S12", "42S21", "42S22", "42818", "44000", "80001", "HY000", "HY001", "HY003",
    "HY004", "HY007", "HY008", "HY009", "HY010", "HY011", "HY012", "HY013", "HY014", "HY015",
    "HY016", "HY017", "HY018", "HY019", "HY020", "HY021", "HY024", "HY090", "HY091", "HY092",
    "HY095", "HY096", "HY097", "HY098", "HY099", "HY100", "HY101", "HY103", "HY104", "HY105",
    "HY106", "HY107", "HY109", "HY110", "HY111", "HYC00", "HYT00", "HYT01", "IM001", "IM002",
    "IM003", "IM004", "IM005", "IM006", "IM007", "IM008", "IM009", "IM010", "IM011", "IM012",
    "IM013", "IM014", "IM015", "IM016", "IM098", "IM099",
};
// The table is positional: entry i belongs to status TSD_MSG_SUCCESS + i, so inserting or removing
// an entry shifts the state of every later status. A status without a state keeps its place as
// nullptr, as entry 93 does. The assertion below catches a changed length, but not a changed
// order.
constexpr size_t kStateCount = sizeof kStatusStates / sizeof kStatusStates[0];
static_assert(kStateCount == 166);

using WideState = std::array<QVChar, 6>;

// Gives five QVChars and a closing NUL, which comes from the zero initialisation of the sixth
// element. A null s yields six zeros, so the gap in the table widens without being dereferenced.
static constexpr WideState widen(const char *s)
{
    WideState w{};
    for (int i = 0; s != nullptr && i < 5; i++)
        w[i] = (QVChar)s[i];
    return w;
}

// Runs at compile time, so the pointers handed out by the lookups below refer to static storage:
// they stay valid for the whole run and must not be freed.
static constexpr auto makeWideStates()
{
    std::array<WideState, kStateCount> t{};
    for (size_t i = 0; i < kStateCount; i++)
        t[i] = widen(kStatusStates[i]);
    return t;
}

static constexpr auto kWideStates = makeWideStates();
static constexpr WideState kState42000 = widen("42000");
static constexpr WideState kStateHY000 = widen("HY000");

/* Facility 31 is the table services. */
int tsd_isTableServicesStatus(QVStatus status)
{
    // The facility is split in the status: bits 22 to 29 supply its upper part and bits 11 to 13
    // its lower three bits. For 0x80fff80a the first term is 0xc00000 >> 19 = 24 and the second
    // 0x3800 >> 11 = 7, together 31.
    return (((status & 0x3fc00000u) >> 19) | ((status & 0x3800u) >> 11)) == 31;
}

/* The listed SQLSTATE of a status, or null. */
const QVChar *tsd_sqlStateOfStatus(QVStatus status)
{
    // The gap is tested in the narrow table because its widened row is an array of zeros, which
    // would reach the caller as an empty state instead of null.
    if (status >= TSD_MSG_SUCCESS && status - TSD_MSG_SUCCESS < kStateCount &&
        kStatusStates[status - TSD_MSG_SUCCESS] != nullptr)
        return kWideStates[status - TSD_MSG_SUCCESS].data();
    return nullptr;
}

// Never returns null: a status without a listed state falls back to a general one. The manager
// argument plays no part in the choice.
const QVChar *tsd_getSqlStateText(TSDiagMgr *, QVStatus status)
{
    const QVChar *listed = tsd_sqlStateOfStatus(status);
    if (listed != nullptr)
        return listed;
    // The low 11 bits are the code within the facility. Codes 253 to 339 of the table services
    // become 42000; a gap such as 0x80fff867 has code 103 and so ends at HY000.
    uint32_t low = status & 0x7ffu;
    if (tsd_isTableServicesStatus(status) && low >= 253 && low <= 339)
        return kState42000.data();
    return kStateHY000.data();
}

/* ---- filter list ------------------------------------------------------------ */

/* Whether the filter list holds an entry equal to the first n QVChars of s. */
static bool filterHolds(const TSDiagMgr *m, const QVChar *s, int64_t n)
{
    // The list is a run of entries, each closed by a blank, as in "01 HY000 ". Two blanks in a row
    // make an entry of length 0, which cannot match because the caller asks for lengths from 2 up.
    const QVChar *f = m->filter;
    int64_t i = 0;
    while (i < m->filterLen) {
        int64_t start = i;
        while (i < m->filterLen && f[i] != 0x20)
            i++;
        if (i - start == n && memcmp(f + start, s, (size_t)n * sizeof(QVChar)) == 0)
            return true;
        i++;
    }
    return false;
}

// An entry can name a whole class or a full state: the record's SQLSTATE is tried by its first 2,
// 3, 4 and 5 QVChars. The entry "01" matches 01004 at n = 2, and "01004" matches it at n = 5.
// Entries of other lengths match nothing.
static bool filtered(const TSDiagMgr *m, const DiagRec *r)
{
    if (m->filter == nullptr || m->filterLen == 0)
        return false;
    for (int64_t n = 2; n <= 5; n++)
        if (filterHolds(m, r->sqlstate, n))
            return true;
    return false;
}

static int64_t strippedLength(const QVChar *s, int64_t n)
{
    while (n > 0 && s[n - 1] == 0x20)
        n--;
    return n;
}

// Keeps the allocated buffer and its capacity, so a later list can reuse them.
static void emptyFilter(TSDiagMgr *m)
{
    m->filterLen = 0;
    if (m->filter != nullptr)
        m->filter[0] = 0;
}

/* Puts text after the first `keep` QVChars of the list, then a blank and a NUL. */
static QVStatus storeFilter(TSDiagMgr *m, int64_t keep, const QVChar *text, int64_t n)
{
    if (n == 0) {
        emptyFilter(m);
        return 0;
    }
    // The blank that closes the kept part separates it from the new text: "01 " with keep 3 and
    // the text "HY000" gives "01 HY000 ", where len is 9. len counts the final blank but not the
    // NUL.
    int64_t len = keep + n + 1;
    if (n < 2 || len > 600)
        return TSD_BAD_OPTION;
    // The rounding leaves at least 24 QVChars beyond len, so small additions need no new
    // allocation: len 9 gives 96 & ~63 = 64. The limit of 602 still holds the longest list, which
    // needs 600 QVChars and the NUL. Pointer and capacity change only once Realloc has succeeded.
    if (len + 1 > m->filterCap) {
        int64_t cap = (len + 87) & ~(int64_t)63;
        if (cap > 602)
            cap = 602;
        QVChar *f = (QVChar *)m->pool->ops->Realloc(m->pool, m->filter, (size_t)cap * sizeof(QVChar), 0);
        if (f == nullptr)
            return TSD_NOMEM;
        m->filter = f;
        m->filterCap = cap;
    }
    memmove(m->filter + keep, text, (size_t)n * sizeof(QVChar));
    m->filter[keep + n] = 0x20;
    m->filter[len] = 0;
    m->filterLen = len;
    return 0;
}

/* Removes the last entry: everything after the last blank before the
 * list's final blank. */
static void dropLastEntry(TSDiagMgr *m)
{
    // For "01 HY000 " the scan starts at index 8 and stops at 3, just after the blank that closes
    // "01", so the remaining list "01 " still ends in a blank and can be extended. With a single
    // entry it stops at 0 and the list becomes empty.
    int64_t i = m->filterLen - 1; /* the final blank */
    while (i > 0 && m->filter[i - 1] != 0x20)
        i--;
    m->filterLen = i;
    m->filter[i] = 0;
}

// Takes a length in bytes, four to a QVChar, and runs under the exclusive lock held by
// tsd_setOption. A plain value replaces the list, a leading '+' appends to it, and a lone '-'
// removes the last entry.
static QVStatus setFilter(TSDiagMgr *m, const void *value, int32_t length)
{
    if (((uintptr_t)value % 4) != 0 || length < 0 || length % 4 != 0)
        return TSD_BAD_OPTION;
    // Tested before the null check, so a null value with length 0 is a valid way to empty the
    // list.
    if (length == 0) {
        emptyFilter(m);
        return 0;
    }
    if (value == nullptr)
        return TSD_BAD_OPTION;
    const QVChar *v = (const QVChar *)value;
    // Trailing blanks are dropped because storeFilter adds its own. A value of blanks alone has n
    // = 0 and empties the list, and "-" followed by blanks still counts as a lone '-'.
    int64_t n = strippedLength(v, length / 4);
    if (n > 0 && v[0] == '+')
        return storeFilter(m, m->filterLen, v + 1, n - 1);
    if (n == 1 && v[0] == '-') {
        if (m->filterLen > 0)
            dropLastEntry(m);
        return 0;
    }
    if (n > 0 && v[0] == '-')
        return TSD_BAD_OPTION;
    return storeFilter(m, 0, v, n);
}

static QVStatus getFilter(TSDiagMgr *m, void *buf, int32_t buflen, int64_t *lenout)
{
    if (((uintptr_t)buf % 4) != 0)
        return TSD_BAD_OPTION;
    // Set before the buffer is examined, so a caller can pass a null buffer to learn the size. The
    // length is in bytes without the NUL: "01 " reports 12 but needs a buffer of 16.
    if (lenout != nullptr)
        *lenout = m->filterLen * 4;
    if (buf == nullptr)
        return 0;
    if (m->filterLen >= buflen / 4)
        return TSD_BAD_OPTION;
    if (m->filterLen == 0)
        return 0;
    memcpy(buf, m->filter, (size_t)(m->filterLen + 1) * sizeof(QVChar));
    return 0;
}

QVStatus tsd_setOption(TSDiagMgr *m, int32_t option, const void *value, int32_t length)
{
    // Options other than these two are accepted and ignored, without taking the lock.
    if (option != TSD_OPT_FILTER && option != TSD_OPT_PERIOD)
        return 0;
    if (option == TSD_OPT_PERIOD && (length != 1 || value == nullptr))
        return TSD_BAD_OPTION;
    QVStatus st = tsd_lockExclusive(m);
    if (st != 0)
        return st;
    if (option == TSD_OPT_FILTER) {
        st = setFilter(m, value, length);
    } else if (*(const uint8_t *)value != 0) {
        // Bit 0 of options holds the period setting; the other bits must be left as they are.
        m->options |= 1u;
    } else {
        m->options &= ~1u;
    }
    tsd_unlock(m);
    return st;
}

QVStatus tsd_getOption(TSDiagMgr *m, int32_t option, void *buf, int32_t buflen, int64_t *lenout)
{
    if (option != TSD_OPT_FILTER && option != TSD_OPT_PERIOD)
        return 0;
    if (option == TSD_OPT_PERIOD && buflen < 1)
        return TSD_BAD_OPTION;
    QVStatus st = tsd_lockShared(m);
    if (st != 0)
        return st;
    if (option == TSD_OPT_FILTER) {
        st = getFilter(m, buf, buflen, lenout);
    } else {
        if (lenout != nullptr)
            *lenout = 1;
        if (buf != nullptr)
            *(uint8_t *)buf = (uint8_t)(m->options & 1u);
    }
    tsd_unlock(m);
    return st;
}

/* ---- writing to a journal ------------------------------------------------ */

static int32_t levelOf(const QVChar *s)
{
    if (s[0] == '0' && s[1] == '2')
        return 2;
    if (s[0] == '0' && s[1] == '1')
        return 3;
    return 4;
}

QVStatus tsd_toJournal(TSDiagMgr *m, QVJournal *jnl)
{
    if (m->recs == nullptr || jnl == nullptr)
        return 0;
    if (tsd_lockExclusive(m) == 0) {
        if (m->rankHead == nullptr)
            tsd_buildRank(m);
        tsd_unlock(m);
    }
    QVStatus st = tsd_lockShared(m);
    if (st != 0)
        return st;
    QVStatus answer = 0;
    // Follows next, so records go out in the order of the list and not in rank order. A failed
    // write does not stop the loop; the answer is the last failure, or 0.
    for (DiagRec *r = m->recs; r != nullptr; r = r->next) {
        if (filtered(m, r))
            break;
        // The casts matter because the arguments are variable: each must have exactly the type the
        // message reads. Widening native to long long also keeps values above 0x7fffffff positive.
        QVStatus ws = tsd_statusToJnl(jnl, levelOf(r->sqlstate), TSD_MSG_RECORD, (int)5,
                                      (const QVChar *)r->sqlstate, (const QVChar *)r->text,
                                      (long long)r->native);
        if (ws != 0)
            answer = ws;
    }
    tsd_unlock(m);
    return answer;
}

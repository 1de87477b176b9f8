// The input of a thread program that might run inside the database: the
// connect string behind its SET statement's catalog and the database
// driver that the connect string names.
#include "indb/indb.h"
#include "indb/check/catalog_lookup.h"
#include "core/vexa_threads.h"

#include <qvkernel/tables/qvcatlib.h>
#include <qvkernel/tables/ts.h>

#include "host/host.h"
#include "host/kernel_access.h"
#include "host/log/log.h"
#include "host/text/qvtext.h"

// Follows a chain from an instance's first SET statement to a connect string, and from such a
// string to a numeric driver code. The statement's reader yields a catalog name, the catalog
// library service turns that name into a connect string, and a separate scan compares the string's
// DRIVER= value with a table of names. Connect strings pass through the masking helper on their
// way to the logger. The chain starts at the last node of setObjects, so the statements must be
// compiled before it is asked.
#define QV(s) VEXA_QV(s)

extern "C" {

// The search takes the first entry that is a prefix of the value, so a name that begins with
// another must stand before it: with KIV ahead of KIVE, DRIVER=KIVE would answer 9 instead of 8.
// The lengths are needed because GREENPLUM fills all nine characters and leaves no terminator.
const VexaDriverName driverLUT[] = {
    {1, 5, {'A', 'S', 'T', 'E', 'R'}},
    {2, 3, {'D', 'B', '2'}},
    {3, 9, {'G', 'R', 'E', 'E', 'N', 'P', 'L', 'U', 'M'}},
    {4, 6, {'H', 'A', 'D', 'O', 'O', 'P'}},
    {5, 4, {'H', 'D', 'M', 'D'}},
    {6, 4, {'H', 'I', 'V', 'E'}},
    {7, 6, {'O', 'R', 'A', 'C', 'L', 'E'}},
    {8, 4, {'K', 'I', 'V', 'E'}},
    {9, 3, {'K', 'I', 'V'}},
    {10, 8, {'T', 'E', 'R', 'A', 'D', 'A', 'T', 'A'}},
    {0, 0, {0}},
};

// A missing service, a null name and an unknown catalog answer null without a message. A failing
// ConnectString is treated as out of memory and unwinds to unwindTo when that is given.
QVChar *qved_catalogConnStr(VEXA_INT *v, comp *unwindTo, QVPool *pool, const QVChar *cat, int64_t len)
{
    auto *svc = static_cast<const QVCatLibService *>(Exported_QVHandle->Service(QVCATLIB_SERVICE));
    QVCatLibrary *lib = svc && cat ? svc->Find(cat, size_t(len)) : nullptr;
    if (!lib)
        return nullptr;
    QVChar *out = nullptr;
    size_t n = 0;
    if (svc->ConnectString(lib, pool, QVCATLIB_KIND_GATEWAY, &out, &n) != 0) {
        (void)v;
        if (unwindTo)
            qved_ljmp_comp(unwindTo, VEXA_MSG_NOMEM);
        return nullptr;
    }
    return out;
}

void qved_logConnStr(QVLogger *l, int32_t level, const QVChar *fmt, const QVChar *text, int64_t len)
{
    // Tested first, so that a line the logger would drop costs no masking.
    if (!qved_loggerTakes(l, level))
        return;
    QVChar buf[1024];
    int64_t n = qved_maskConnStr(text, len, buf, 1024);
    VEXA_LOGF(l, level, fmt, int(n), buf);
}

QVChar *qved_inputConnStr(VEXA_INT *v, comp *unwindTo)
{
    QVLogger *l = qved_getLogger(v, VEXA_LOG_YALDIP_ANY);
    QVEDSET *set = GetInputFrom(v);
    auto *r = set ? static_cast<PELTO_INT_HEAD *>(set->reader) : nullptr;
    QVChar buf[1028 / sizeof(QVChar)] = {0};
    // The attribute call takes its size in bytes, while buf is counted in QVChars; hence the
    // division in the array bound.
    int32_t n = 1028;
    if (!r || r->m.GetStmtAttr(reinterpret_cast<PELTO_INT *>(r), QVTS_ATTR_QVSQL_UNIQUE_CATALOG, buf, 1028, &n) != 0)
        n = 0;
    if (n == 0) {
        VEXA_LOGF(l, 4, QV("No unique catalog"));
        qvedOutputErr(v, VEXA_MSG_INDB_NO_CATALOG);
        qvedOutputErr(v, VEXA_MSG_INDB_REFUSED);
        qvedOutputErr(v, VEXA_MSG_INDB_RUNS_HERE);
        return nullptr;
    }
    // Keeps the length count below inside the buffer even when the name fills it.
    buf[1028 / sizeof(QVChar) - 1] = 0;
    int64_t len = zwStrTLen(buf);
    VEXA_LOGF(l, 4, QV("cat: %.*s"), int(len), buf);
    QVChar *constr = qved_catalogConnStr(v, unwindTo, v->pool, buf, len);
    if (constr)
        qved_logConnStr(l, 4, QV("conn: %.*s"), constr, zwStrTLen(constr));
    else
        VEXA_LOGF(l, 4, QV("conn: %hs"), "<NULL>");
    return constr;
}

QVChar *GetInputConStr(VEXA_INT *v) { return v ? qved_inputConnStr(v, v->firstComp) : nullptr; }

static QVChar upper(QVChar c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Text behind the prefix is not looked at, so a value such as oracle;UID=u matches ORACLE.
static bool startsWith(const QVChar *t, int64_t n, const QVChar *p, int64_t pn)
{
    if (n < pn)
        return false;
    for (int64_t i = 0; i < pn; i++)
        if (upper(t[i]) != upper(p[i]))
            return false;
    return true;
}

// In (DRIVER=oracle;UID=u) the parenthesis opens an item, DRIVER= matches at index 1, the value
// starts at index 8 and the answer is 7. A null text or an unlisted driver answers 0.
int32_t InputDriverKind(VEXA_INT *v, const QVChar *text, int64_t len)
{
    static const QVChar kDriver[] = {'D', 'R', 'I', 'V', 'E', 'R', '='};
    QVLogger *l = qved_getLogger(v, VEXA_LOG_YALDIP_ANY);
    qved_logConnStr(l, 4, QV("CONNECT: %.*s"), text, len);
    bool itemStart = true;
    for (int64_t i = 0; text && i < len; i++) {
        QVChar c = text[i];
        if (c == '(' || c == ';') {
            itemStart = true;
            continue;
        }
        if (!itemStart)
            continue;
        // Cleared at an item's first character, so that DRIVER= inside an item, as in
        // MYDRIVER=DB2, is not taken.
        itemStart = false;
        if (!startsWith(text + i, len - i, kDriver, 7))
            continue;
        const QVChar *value = text + i + 7;
        int64_t rest = len - i - 7;
        for (const VexaDriverName *d = driverLUT; d->code; d++) {
            if (startsWith(value, rest, d->name, d->len)) {
                VEXA_LOGF(l, 4, QV("driver name: %.*s"), int(d->len), d->name);
                VEXA_LOGF(l, 4, QV("driver code: %d"), int(d->code));
                return int32_t(d->code);
            }
        }
        // No driver of the table: go on behind the value's first character.
        i += 7;
    }
    VEXA_LOGF(l, 4, QV("no DRIVER=<name> found; driver code: %d"), 0);
    return 0;
}

QVEDSET *GetInputFrom(VEXA_INT *v)
{
    // The list holds the statements last compiled first: the first
    // statement is the list's last node.
    VexaSetList *n = v ? v->setObjects : nullptr;
    while (n && n->next)
        n = n->next;
    return n ? n->set : nullptr;
}

QVEDSET *qved_setFromStatement(VEXA_INT *v)
{
    // Without a thread set (a publish driven on its own) the one SET there is.
    if (v && !v->threadSets)
        return GetInputFrom(v);
    // A thread set without a statement answers null here and does not fall back to the first SET.
    return v ? v->threadSets->statement : nullptr;
}

} // extern "C"

// Message output by code: every subsystem reports a problem here.  A
// message is a code plus its arguments; the kernel renders the text.  The
// call logs the message on the messages logger at the level its SQLSTATE's
// severity gives, hands it to the instance's error callback and returns
// the callback's answer.  It takes no lock: loggers and the callback are
// entered concurrently from every thread that runs system code.
#include <qvkernel/tables/ts.h>

#include "core/vexa_int.h"
#include "diag.h"
#include "host/log/log.h"
#include "host/messages.h"

namespace {

constexpr QVChar stateNoData[] = {'0', '2', '0', '0', '0', 0};
constexpr QVChar stateWarning[] = {'0', '1', '0', '0', '0', 0};
constexpr QVChar stateGeneral[] = {'H', 'Y', '0', '0', '0', 0};
constexpr QVChar stateNoMemory[] = {'H', 'Y', '0', '0', '1', 0};
constexpr QVChar stateNoCatalog[] = {'3', 'D', '0', '0', '0', 0};
constexpr QVChar stateNoTable[] = {'4', '2', 'S', '0', '2', 0};
constexpr QVChar stateSuccess[] = {'0', '0', '0', '0', '0', 0};
constexpr QVChar stateUntranslatable[] = {'2', '2', '0', '2', '1', 0};

constexpr QVStatus codeTranscodeFailed = 0x817ff1a7u;

struct SeverityRow {
    int length;
    QVChar prefix[6];
    int32_t severity;
};

// Searched in order; the first prefix that matches decides.
constexpr SeverityRow severityTable[] = {
    {5, {'0', '1', '9', '9', '8'}, 2},
    {2, {'0', '1'}, 3},
    {2, {'0', '2'}, 2},
    {2, {'0', '0'}, 0},
};

bool hasPrefix(const QVChar *s, const QVChar *prefix, int length)
{
    for (int i = 0; i < length; ++i)
        if (s[i] != prefix[i])
            return false;
    return true;
}

const QVChar *orSuccess(const QVChar *sqlstate)
{
    return sqlstate == nullptr || sqlstate[0] == 0 ? stateSuccess : sqlstate;
}

bool inRange(QVStatus code, QVStatus low, QVStatus high) // both inclusive, signed
{
    int32_t c = static_cast<int32_t>(code);
    return c >= static_cast<int32_t>(low) && c <= static_cast<int32_t>(high);
}

// The two kinds match when they name the same kind of handle.
int32_t plainKind(int32_t kind)
{
    return kind > 30 ? kind - 30 : kind;
}

// An operation of a handle: its own table's entry, else the fallback's.
template <class Entry>
const Entry *entryOf(const QVTSHandle *h, Entry QVTSOps::*op)
{
    if (h->own != nullptr && (h->own->*op).fn != nullptr)
        return &(h->own->*op);
    if (h->fallback != nullptr && (h->fallback->*op).fn != nullptr)
        return &(h->fallback->*op);
    return nullptr;
}

// Number of records in the handle's diagnostics area; 0 when unreadable.
int32_t diagCount(const QVTSHandle *h)
{
    const auto *e = entryOf(h, &QVTSOps::GetDiagField);
    int32_t n = 0;
    int32_t len = 0;
    if (e == nullptr || !QVTS_PASSED(e->fn(e->ctx, 0, TSD_DIAG_NUMBER, &n, sizeof n, &len)))
        return 0;
    return n;
}

constexpr int32_t diagTextCap = 512;

} // namespace

extern "C" {

const QVChar *qved_sqlstate4code(VEXA_INT *vexa, QVStatus code)
{
    if (code == 0)
        return nullptr;
    if (inRange(code, 0x817ff0cau, 0x817ff12bu)) {
        switch (vexa != nullptr ? vexa->errorMode : 0) {
        case 1: return nullptr;
        case 2: return stateNoData;
        case 4: return stateGeneral;
        default: return stateWarning;
        }
    }
    if (inRange(code, 0x817ff12eu, 0x817ff18fu))
        return stateNoData;
    if (inRange(code, 0x817ff192u, 0x817ff1f3u))
        return stateWarning;
    switch (code) {
    case QV_NOMEM: return stateNoMemory;
    case 0x817ff225u:
    case 0x817ff252u:
    case 0x817ff38fu: return stateNoCatalog;
    case 0x817ff24eu:
    case 0x817ff24fu: return stateNoTable;
    case 0x83ffd01au: return stateNoData;
    default: return stateGeneral;
    }
}

int32_t qved_severity4sqlstate(VEXA_INT *vexa, const QVChar *sqlstate, QVStatus code)
{
    const QVChar *s = orSuccess(sqlstate);
    if (hasPrefix(s, stateUntranslatable, 5) &&
        (code == codeTranscodeFailed || (vexa != nullptr && vexa->transcodeErrorMode == 1)))
        return 3;
    for (const SeverityRow &row : severityTable)
        if (hasPrefix(s, row.prefix, row.length))
            return row.severity;
    return 4;
}

int32_t qved_level4severity(int32_t severity)
{
    if (severity <= 2)
        return QVLOG_INFO;
    if (severity == 3)
        return QVLOG_WARN;
    return QVLOG_ERROR;
}

int32_t qved_sev4sqlstate(const QVChar *sqlstate)
{
    const QVChar *s = orSuccess(sqlstate);
    if (hasPrefix(s, stateSuccess, 2))
        return 0;
    if (hasPrefix(s, stateWarning, 2))
        return 3;
    if (hasPrefix(s, stateNoData, 2))
        return 2;
    return 4;
}

void DiagRecsToLog4ORV(VEXA_INT *vexa, QVLogger *l, void *handle, int32_t kind)
{
    const QVTSHandle *h = static_cast<const QVTSHandle *>(handle);
    if (h == nullptr || plainKind(h->kind) != plainKind(kind))
        return;
    const auto *getRec = entryOf(h, &QVTSOps::GetDiagRec);
    if (getRec == nullptr)
        return;
    int32_t n = diagCount(h);
    for (int32_t rec = 1; rec <= n; ++rec) {
        QVChar sqlstate[6] = {};
        QVChar text[diagTextCap + 1]; // the text and its terminator
        int32_t native = 0;
        int32_t textlen = 0;
        if (!QVTS_PASSED(getRec->fn(getRec->ctx, rec, sqlstate, &native, text, diagTextCap + 1, &textlen)))
            continue;
        // The length is the record's whole text, which may be longer than the buffer.
        if (textlen < 0)
            textlen = 0;
        if (textlen > diagTextCap)
            textlen = diagTextCap;
        int32_t severity = qved_severity4sqlstate(vexa, sqlstate, static_cast<QVStatus>(native));
        int32_t level = qved_level4severity(severity);
        QVStatus msg = severity <= 2   ? VEXA_MSG_DIAG_INFO
                       : severity == 3 ? VEXA_MSG_DIAG_WARN
                                       : VEXA_MSG_DIAG_ERROR;
        if (!qved_loggerTakes(l, level))
            continue;
        qved_logCodeMsg(l, level, VEXA_LINE_TEXT, VEXA_FILE_TEXT,
                        LoggerCapture(l, msg, sqlstate, textlen, text, native));
    }
}

namespace {
thread_local const int32_t *t_threadRunLine;
thread_local const int32_t *t_packageRunLine;
thread_local const QVString *t_threadRunSource;
thread_local const QVString *t_packageRunSource;
thread_local const QVString *t_compileSource;
} // namespace

void qved_setCompileSource(const QVString *source) { t_compileSource = source; }

const QVString *qved_compileSource(void) { return t_compileSource; }

void qved_setThreadRunSource(const QVString *source) { t_threadRunSource = source; }

void qved_setPackageRunSource(const QVString *source) { t_packageRunSource = source; }

const QVString *qved_packageRunSource(void) { return t_packageRunSource; }

const QVString *qved_runSource(void)
{
    if (t_compileSource)
        return t_compileSource;
    return t_packageRunLine ? t_packageRunSource : t_threadRunSource;
}

void qved_setThreadRunLine(const int32_t *line) { t_threadRunLine = line; }

int32_t qved_threadRunLine(void)
{
    if (t_packageRunLine && *t_packageRunLine > 0)
        return *t_packageRunLine;
    return t_threadRunLine ? *t_threadRunLine : 0;
}

void qved_setPackageRunLine(const int32_t *line) { t_packageRunLine = line; }

const int32_t *qved_packageRunLine(void) { return t_packageRunLine; }

QVStatus qvedOutputErrDiagV(VEXA_INT *vexa, void *handle, int32_t kind, QVStatus code,
                            va_list args)
{
    const QVChar *sqlstate = qved_sqlstate4code(vexa, code);

    QVLogger *l = qved_getLogger(vexa, VEXA_LOG_MESSAGES);
    if (l != nullptr) {
        if (handle != nullptr)
            DiagRecsToLog4ORV(vexa, l, handle, kind);
        // Code 0 only passes on the handle's own records: no line of its own.
        int32_t level = qved_level4severity(qved_severity4sqlstate(vexa, sqlstate, code));
        if (code != 0 && qved_loggerTakes(l, level)) {
            va_list copy;
            va_copy(copy, args);
            QVLogMsg *m = l->ops->RenderCode(l, code, copy, level);
            va_end(copy);
            qved_logCodeMsg(l, level, nullptr, nullptr, m);
        }
    }

    // A run that reported an error did not end well: its output tables
    // do not take the place of the tables it found.
    if (vexa != nullptr && code != 0 && qved_severity4sqlstate(vexa, sqlstate, code) >= 4)
        __atomic_add_fetch(&vexa->runErrors, 1u, __ATOMIC_RELAXED);
    if (vexa == nullptr || vexa->errorMsgFP == nullptr)
        return 1;
    va_list copy;
    va_copy(copy, args);
    QVStatus rc = vexa->errorMsgFP(vexa->errorMsgH, sqlstate, static_cast<uint64_t>(code), handle,
                                   kind, copy);
    va_end(copy);

    if (rc == QV_OK && handle != nullptr) {
        const QVTSHandle *h = static_cast<const QVTSHandle *>(handle);
        if (h->diag != nullptr && diagCount(h) > 0)
            h->diag->ops.clear(h->diag, 0);
    }
    return rc;
}

int32_t qvedDiagCount(const void *handle)
{
    return handle != nullptr ? diagCount(static_cast<const QVTSHandle *>(handle)) : 0;
}

QVStatus qvedOutputErrV(VEXA_INT *vexa, QVStatus code, va_list args)
{
    return qvedOutputErrDiagV(vexa, nullptr, 0, code, args);
}

QVStatus qvedOutputErr(VEXA_INT *vexa, QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    QVStatus rc = qvedOutputErrDiagV(vexa, nullptr, 0, code, ap);
    va_end(ap);
    return rc;
}

QVStatus qvedOutputErrDiag(VEXA_INT *vexa, void *handle, int32_t kind, QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    QVStatus rc = qvedOutputErrDiagV(vexa, handle, kind, code, ap);
    va_end(ap);
    return rc;
}

} // extern "C"

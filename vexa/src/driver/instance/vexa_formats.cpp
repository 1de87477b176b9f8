// The instance's format object and the user-defined formats a caller's
// parent connection gives: as XML, or as the name of a table that holds it.
#include "driver/instance/vexa.h"

#include <string.h>

#include <qvkernel/runtime/qvefmt.h>
#include <qvkernel/tables/ts.h>

#include "host/extload.h"
#include "host/log/log.h"

namespace {

constexpr QVStatus kTsError = QVTS_ERROR;            // nothing was read
constexpr QVStatus kTsNoHandle = QVTS_INVALID_HANDLE;
constexpr int64_t kRowChars = 1 << 18;               // the longest row read, in QVChars

const QVTSService *tableServices()
{
    return static_cast<const QVTSService *>(Exported_QVHandle->Service(QVTS_SERVICE_NAME));
}

// SELECT * FROM the table, each part of a dotted name quoted as an
// identifier, so that the name can never change what the statement does.
int64_t selectText(const QVChar *table, int64_t len, QVChar *out)
{
    static const char kHead[] = "SELECT * FROM ";
    int64_t n = 0;
    for (const char *p = kHead; *p; p++)
        out[n++] = (unsigned char)*p;
    out[n++] = '"';
    for (int64_t i = 0; i < len; i++) {
        if (table[i] == '.') {
            out[n++] = '"';
            out[n++] = '.';
            out[n++] = '"';
        } else {
            if (table[i] == '"')
                out[n++] = '"';
            out[n++] = table[i];
        }
    }
    out[n++] = '"';
    return n;
}

// Reads the first column of every row into one text; kTsError when no row
// was read or a row did not fit.
QVStatus readRows(const QVTSService *ts, QVTSHandle *stmt, QVPool *pool, QVChar **text, int64_t *textLen)
{
    QVChar *row = static_cast<QVChar *>(pool->ops->Alloc(pool, sizeof(QVChar) * kRowChars, 0));
    if (row == nullptr)
        return QV_NOMEM;
    int64_t ind = 0;
    QVTSBindInfo b;
    memset(&b, 0, sizeof b);
    b.ordinal = 1;
    b.ctype = QVTS_C_QVCHAR;
    b.bindtype = QVTS_COL_OUTPUT;
    b.target = reinterpret_cast<uint64_t>(row);
    b.tlen = (int64_t)sizeof(QVChar) * kRowChars;
    b.len_ind = reinterpret_cast<uint64_t>(&ind);
    b.cei = QV_CEI_UTF32;
    QVStatus st = ts->BindArray(stmt, 1, &b, nullptr, 0);
    QVChar *all = nullptr;
    int64_t total = 0;
    bool any = false;
    while (QVTS_PASSED(st)) {
        st = ts->Fetch(stmt);
        if (st == QVTS_NO_DATA) {
            st = any ? 0 : kTsError;
            break;
        }
        if (!QVTS_PASSED(st))
            break;
        if (ind < 0)
            continue; // a null row adds nothing
        if (ind > b.tlen) {
            st = kTsError;
            break;
        }
        int64_t n = ind / (int64_t)sizeof(QVChar);
        auto *grown = static_cast<QVChar *>(pool->ops->Realloc(pool, all, sizeof(QVChar) * (size_t)(total + n + 1), 0));
        if (grown == nullptr) {
            st = QV_NOMEM;
            break;
        }
        all = grown;
        memcpy(all + total, row, sizeof(QVChar) * (size_t)n);
        total += n;
        any = true;
    }
    pool->ops->Free(pool, row);
    if (st != 0) {
        pool->ops->Free(pool, all);
        return st;
    }
    *text = all;
    *textLen = total;
    return 0;
}

bool startsWithMark(const QVChar *text, int64_t len)
{
    return len >= 2 && (text[0] == 0xfeff || text[0] == 0xfffe);
}

} // namespace

extern "C" {

QVStatus readXMLFromTable(VEXA_INT *v, void *dataSource, const QVChar *table, int64_t len)
{
    const QVTSService *ts = tableServices();
    if (dataSource == nullptr || ts == nullptr)
        return kTsNoHandle;
    if (table == nullptr || len <= 0)
        return kTsError;
    QVPool *pool = v->pool;
    auto *sql = static_cast<QVChar *>(pool->ops->Alloc(pool, sizeof(QVChar) * (size_t)(2 * len + 59), 0));
    if (sql == nullptr)
        return QV_NOMEM;
    int64_t sqlLen = selectText(table, len, sql);
    QVTSHandle *stmt = nullptr;
    QVStatus st = ts->AllocHandle(QVTS_HANDLE_STMT, static_cast<QVTSHandle *>(dataSource), &stmt);
    if (QVTS_PASSED(st))
        st = ts->ExecDirect(stmt, sql, sqlLen);
    QVChar *xml = nullptr;
    int64_t xmlLen = 0;
    if (QVTS_PASSED(st))
        st = readRows(ts, stmt, pool, &xml, &xmlLen);
    if (st == 0)
        st = v->formatObject->ops->ApplyXML(v->formatObject, xml, xmlLen, "TABLE", v->diagJnl);
    if (stmt != nullptr)
        ts->FreeHandle(stmt);
    pool->ops->Free(pool, xml);
    pool->ops->Free(pool, sql);
    return st;
}

QVStatus qved_initFormats(VEXA_INT *v, VEXA_PARMS *parms)
{
    VexaParentCon *pc = v->parentCon;
    if (pc != nullptr && pc->formatObject != nullptr) {
        v->formatObject = static_cast<QVEFMT *>(pc->formatObject);
        v->stateWord |= VEXA_STATE_CALLER_FORMATS;
        return 0;
    }
    if (parms->formatService != nullptr) {
        v->formatObject = static_cast<QVEFMT *>(parms->formatService);
        v->stateWord |= VEXA_STATE_CALLER_FORMATS;
        return 0;
    }
    static const QVChar kName[] = {'q', 'v', 'e', 'f', 'm', 't'};
    v->qvefmtExt = qved_qvExtLoad(kName, 6, nullptr, QVEFMT_MAJOR, QVEFMT_MINOR, QVEFMT_REVISION,
                                  v->ext->loggers[VEXA_LOG_VERSION]);
    static const QVChar kIface[] = {'Q', 'V', 'E', 'F', 'M', 'T'};
    auto *factory = v->qvefmtExt != nullptr
                        ? static_cast<QVEFMTFactory *>(v->qvefmtExt->ops->Interface(v->qvefmtExt, kIface, 6, nullptr))
                        : nullptr;
    v->formatObject = factory != nullptr ? factory->ops->Create(factory) : nullptr;
    if (v->formatObject == nullptr)
        return VEXA_INIT_FAILED;
    QVEFMT *f = v->formatObject;
    f->ops->SetLocale(f, static_cast<QVNlsLocale *>(v->locale));
    if (pc == nullptr)
        return 0;
    if (pc->formatSetting != nullptr)
        f->ops->ApplySetting(f, static_cast<const QVEFMTSetting *>(pc->formatSetting));
    const QVChar *text = pc->userFormats;
    int64_t len = pc->userFormatsLen;
    if (text == nullptr || len <= 0)
        return 0;
    int64_t skip = startsWithMark(text, len) ? 1 : 0;
    if (text[skip] == '<') {
        // The whole text is XML, a mark included.
        f->ops->ApplyXML(f, text, len, "INMEMORY", v->diagJnl);
    } else {
        // A table of that name holds the XML; a failure to read it does not
        // fail the instance.
        readXMLFromTable(v, pc->dataSource, text + skip, len - skip);
    }
    return 0;
}

} // extern "C"

/*
 * Table-services handles: allocation and release, the common (fallback)
 * operations every handle has, the attributes the stand-in keeps itself, and
 * the choice of back end when a connection is opened.
 */
#include "ts/ts_backends.h"
#include "ts/ts_connstr.h"
#include "ts/ts_convert.h"
#include "ts/ts_diag.h"
#include "ts/ts_internal.h"
#include "kernel.h"
#include "ts/ts_text.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

namespace {

// Builds a zeroed handle of the given kind. The own and fallback pointers refer to tables inside
// the handle itself, so a handle must stay at its address and cannot be copied. Connections and
// statements need a parent; a null one is usable just for a kind that takes nothing from it.
TSHandle *newHandle(int32_t kind, TSHandle *parent) {
    TSHandle *h = static_cast<TSHandle *>(std::calloc(1, sizeof(TSHandle)));
    if (!h) return nullptr;
    h->pub.eye = QVTS_HANDLE_EYE;
    h->pub.kind = kind;
    h->pub.own = &h->own;
    h->pub.fallback = &h->fb;
    if (kind == QVTS_HANDLE_DBC) {
        h->pub.env = &parent->pub;
        h->pub.conn = &h->pub;
    } else if (kind == QVTS_HANDLE_STMT) {
        h->pub.env = parent->pub.env;
        h->pub.conn = &parent->pub;
    }
    // Kind and env are set above because tsDiagCreate uses them to find the pool.
    if (tsDiagCreate(h) != 0) {
        std::free(h);
        return nullptr;
    }
    h->st.rowArraySize = 1;
    h->st.paramsetSize = 1;
    h->st.outputNts = 1;
    tsFillCommonOps(h);
    // Linking comes last, so a handle that failed to get its diagnostics area is never seen in a
    // parent's child list.
    if (parent) tsLinkChild(parent, h);
    return h;
}

void freeBindSet(TSBindSet *s) {
    std::free(s->v);
    *s = TSBindSet{};
}

// The byte copies belong to the list, having been allocated by tsKeepAttr, so they are freed
// before the array that points to them.
void freeKept(TSKept *k) {
    for (int32_t i = 0; i < k->n; i++) std::free(k->v[i].bytes);
    std::free(k->v);
    *k = TSKept{};
}

// Releases a handle with everything below it. Children go before the parent's back end and
// diagnostics, since a statement works through its connection and each manager lives in the
// environment's pool. The loop ends because every released child takes itself off the list through
// tsUnlinkChild.
void releaseHandle(TSHandle *h) {
    tsBulkRelease(h);
    tsBulkEnd(h);
    while (TSHandle *c = tsFirstChild(h)) releaseHandle(c);
    if (h->hooks && h->hooks->release) h->hooks->release(h);
    // By now the environment's connections are gone, so the ODBC side is let go after its last
    // user.
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_ENV) tsOdbcReleaseEnv(h);
    tsUnlinkChild(h);
    tsDiagDestroy(h);
    freeKept(&h->kept);
    freeBindSet(&h->st.cols);
    freeBindSet(&h->st.params);
    h->pub.eye = 0;
    std::free(h);
}

// The handle to free is the argument, not the context, and its eye mark is checked before anything
// else in it is used.
QVStatus commonFreeHandle(void *, QVTSHandle *h) {
    if (!h || h->eye != QVTS_HANDLE_EYE) return QVTS_INVALID_HANDLE;
    releaseHandle(tsH(h));
    return 0;
}

QVStatus commonAllocStmt(void *ctx, QVTSHandle **out, int32_t) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (!out) return QVTS_ERROR;
    *out = nullptr;
    // A statement may be asked for another statement: the new one then becomes its sibling on the
    // same connection.
    TSHandle *conn = tsBaseKind(h->pub.kind) == QVTS_HANDLE_STMT ? tsH(h->pub.conn) : h;
    if (!conn || tsBaseKind(conn->pub.kind) != QVTS_HANDLE_DBC) return QVTS_INVALID_HANDLE;
    // The hooks pointer doubles as the open flag: commonConnect refuses a connection that has it,
    // and commonDisconnect sets it back to null.
    if (!conn->hooks) {
        tsDiagAddf(h, "08003", 0, "The connection is not open.");
        return QVTS_ERROR;
    }
    return tsNewStmt(conn, out);
}

QVStatus commonFreeStmt(void *ctx, int32_t option) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_STMT) return QVTS_INVALID_HANDLE;
    switch (option) {
    // A back end without this hook has nothing to close, which counts as success.
    case QVTS_CLOSE: return h->hooks && h->hooks->closeCursor ? h->hooks->closeCursor(h) : 0;
    // The handle is freed here, so nothing after this may touch it.
    case QVTS_DROP: releaseHandle(h); return 0;
    // Unbinding sets the count to zero and keeps the array for the next bindings. The epoch goes
    // up whenever bindings may have changed, here and in the bind calls, so a comparison with an
    // earlier value reveals it.
    case QVTS_UNBIND: h->st.cols.n = 0; h->st.bindEpoch++; return 0;
    case QVTS_RESET_PARAMS: h->st.params.n = 0; h->st.bindEpoch++; return 0;
    case QVTS_UNPREPARE: return h->hooks && h->hooks->unprepare ? h->hooks->unprepare(h) : 0;
    default:
        tsDiagAddf(h, "HY092", 0, "Free-statement option %d is not known.", option);
        return QVTS_ERROR;
    }
}

// Opens a connection by choosing a back end from the string. "DRIVER=SQLite3;Database=a.db" goes
// to SQLite with the path "a.db", a bare "a.db" does the same with the whole string as path, and a
// string with another driver is passed on whole to tsOdbcConnect.
QVStatus commonConnect(void *ctx, const QVChar *s, int64_t n) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_DBC) return QVTS_INVALID_HANDLE;
    if (h->hooks) {
        tsDiagAddf(h, "08002", 0, "The connection is already open.");
        return QVTS_ERROR;
    }
    if (!s) {
        tsDiagAddf(h, "HY009", 0, "No connection string was given.");
        return QVTS_ERROR;
    }
    // The length must be known before the parsing helpers and the trimming below, which work on a
    // counted string.
    if (n == QVTS_NTS) n = tsQVLen(s);
    // A bare file name (or ":memory:") and DRIVER=SQLite3 open the embedded
    // back end; every other driver goes to the ODBC driver manager.
    const QVChar *path = s;
    // The path starts as the whole string, which is already right for a bare name; a Database
    // value replaces it further down.
    int64_t pathlen = n;
    const QVChar *driver;
    int64_t driverlen;
    bool sqlite = tsConnStrIsBare(s, n);
    if (!sqlite && tsConnStrValue(s, n, "DRIVER", &driver, &driverlen) &&
        tsQVEqualsAscii(driver, driverlen, "SQLite3")) {
        sqlite = true;
        if (!tsConnStrValue(s, n, "Database", &path, &pathlen)) {
            tsDiagAddf(h, "HY000", 0, "The SQLite3 connection string names no Database.");
            return QVTS_ERROR;
        }
    }
    if (!sqlite) return tsOdbcConnect(h, s, n);
    while (pathlen > 0 && (path[0] == ' ')) path++, pathlen--;
    while (pathlen > 0 && path[pathlen - 1] == ' ') pathlen--;
    // Checked after trimming, so a name made of spaces alone is refused here as well as an empty
    // one.
    if (pathlen == 0) {
        tsDiagAddf(h, "HY000", 0, "The connection string names no database file.");
        return QVTS_ERROR;
    }
    char *p = qvk_QVToUtf8(path, static_cast<size_t>(pathlen), nullptr);
    if (!p) return QV_NOMEM;
    QVStatus st = tsSqliteConnect(h, p);
    // The UTF-8 path is freed whether or not the connection opened, so tsSqliteConnect must not
    // hold on to the pointer.
    std::free(p);
    return st;
}

// Closes the connection but keeps the handle, which can then be connected again. Attributes in the
// kept list stay as they were.
QVStatus commonDisconnect(void *ctx) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_DBC) return QVTS_INVALID_HANDLE;
    if (!h->hooks) {
        tsDiagAddf(h, "08003", 0, "The connection is not open.");
        return QVTS_ERROR;
    }
    while (TSHandle *c = tsFirstChild(h)) releaseHandle(c);
    // The back end's release runs after the statements are gone and before hooks is cleared, since
    // it is reached through hooks.
    if (h->hooks->release) h->hooks->release(h);
    h->hooks = nullptr;
    h->be = nullptr;
    // Wiping the own table removes the entries of the closed back end, so calls no longer reach
    // it. Connect lives in that table too and has to be put back, or the handle could not be
    // opened again.
    std::memset(&h->own, 0, sizeof h->own);
    h->own.Connect = {commonConnect, h};
    return 0;
}

// Vendor attributes skip both the row layout and the back end: they are simply stored in and read
// from the kept list.
bool isVendorAttr(int32_t attr) { return attr >= QVTS_ATTR_VENDOR_FIRST; }

/* Statement attributes the stand-in keeps instead of the back end: the
 * cursor concurrency (7) serves bulk addition, which is the stand-in's own. */
bool keptByStandIn(const TSHandle *h, int32_t attr) {
    return attr == 7 && tsBaseKind(h->pub.kind) == QVTS_HANDLE_STMT;
}

/* Statement attributes of the row layout, which the stand-in itself serves. */
bool setLayoutAttr(TSStmtCommon &st, int32_t attr, uint64_t value) {
    // Pointer attributes arrive as integers and are stored as addresses without a copy, so the
    // caller's memory must stay valid while the statement uses it. A false result means the
    // attribute belongs elsewhere.
    switch (attr) {
    case QVTS_ATTR_ROW_BIND_TYPE: st.rowBindType = value; break;
    case QVTS_ATTR_ROW_BIND_OFFSET_PTR: st.rowBindOffsetPtr = reinterpret_cast<uint64_t *>(value); break;
    case QVTS_ATTR_ROW_STATUS_PTR: st.rowStatus = reinterpret_cast<uint32_t *>(value); break;
    case QVTS_ATTR_ROWS_FETCHED_PTR: st.rowsFetched = reinterpret_cast<uint32_t *>(value); break;
    case QVTS_ATTR_ROW_ARRAY_SIZE: st.rowArraySize = value; break;
    case QVTS_ATTR_PARAM_BIND_TYPE: st.paramBindType = value; break;
    case QVTS_ATTR_PARAM_BIND_OFFSET_PTR: st.paramBindOffsetPtr = reinterpret_cast<uint64_t *>(value); break;
    case QVTS_ATTR_PARAM_STATUS_PTR: st.paramStatus = reinterpret_cast<uint32_t *>(value); break;
    case QVTS_ATTR_PARAMS_PROCESSED_PTR: st.paramsProcessed = reinterpret_cast<uint32_t *>(value); break;
    case QVTS_ATTR_PARAMSET_SIZE: st.paramsetSize = value; break;
    case QVTS_ATTR_MAX_ROWS: st.maxRows = value; break;
    default: return false;
    }
    return true;
}

// The counterpart of setLayoutAttr: both switches must list the same attributes. One present just
// in the setter would be stored there, yet commonGetAttr would go on to look for it in the back
// end and the kept list.
bool getLayoutAttr(const TSStmtCommon &st, int32_t attr, uint64_t *v) {
    switch (attr) {
    case QVTS_ATTR_ROW_BIND_TYPE: *v = st.rowBindType; break;
    case QVTS_ATTR_ROW_BIND_OFFSET_PTR: *v = reinterpret_cast<uint64_t>(st.rowBindOffsetPtr); break;
    case QVTS_ATTR_ROW_STATUS_PTR: *v = reinterpret_cast<uint64_t>(st.rowStatus); break;
    case QVTS_ATTR_ROWS_FETCHED_PTR: *v = reinterpret_cast<uint64_t>(st.rowsFetched); break;
    case QVTS_ATTR_ROW_ARRAY_SIZE: *v = st.rowArraySize; break;
    case QVTS_ATTR_PARAM_BIND_TYPE: *v = st.paramBindType; break;
    case QVTS_ATTR_PARAM_BIND_OFFSET_PTR: *v = reinterpret_cast<uint64_t>(st.paramBindOffsetPtr); break;
    case QVTS_ATTR_PARAM_STATUS_PTR: *v = reinterpret_cast<uint64_t>(st.paramStatus); break;
    case QVTS_ATTR_PARAMS_PROCESSED_PTR: *v = reinterpret_cast<uint64_t>(st.paramsProcessed); break;
    case QVTS_ATTR_PARAMSET_SIZE: *v = st.paramsetSize; break;
    case QVTS_ATTR_MAX_ROWS: *v = st.maxRows; break;
    default: return false;
    }
    return true;
}

// Tries the row layout first, then the back end, then the kept list. A layout attribute ends at
// the first step, so the back end is not told of it.
QVStatus commonSetAttr(void *ctx, int32_t attr, uint64_t value, int32_t len) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_STMT && !isVendorAttr(attr)) {
        // A rowset of zero is refused before setLayoutAttr, which stores whatever it is given.
        if (attr == QVTS_ATTR_ROW_ARRAY_SIZE && value == 0) {
            tsDiagAddf(h, "HY024", 0, "The rowset size must be at least 1.");
            return QVTS_ERROR;
        }
        if (setLayoutAttr(h->st, attr, value)) return 0;
    }
    // The flag is copied for quick use but the attribute still goes on to the back end and the
    // kept list, as getLayoutAttr does not know it.
    if (attr == QVTS_ATTR_OUTPUT_NTS) h->st.outputNts = value != 0;
    if (!isVendorAttr(attr) && !keptByStandIn(h, attr) && h->hooks && h->hooks->setAttr) {
        QVStatus st = h->hooks->setAttr(h, attr, value, len);
        // A value the back end refuses is not kept, so a later read does not report a setting that
        // was never in force.
        if (!QVTS_PASSED(st)) return st;
    }
    return tsKeepAttr(h, attr, value, len);
}

/* The catalog every table a statement reads lies in: its connection's
 * current catalog as text, or an empty text when the back end names none. */
QVStatus uniqueCatalog(TSHandle *h, void *value, int32_t buflen, int64_t *outlen) {
    // The catalog is asked of the connection, not the statement. The hook answers false for an
    // attribute it does not serve, and then, as on an error, the length is zero and the answer an
    // empty text.
    TSHandle *c = tsH(h->pub.conn);
    QVChar name[257];
    int64_t len = 0;
    QVStatus st = 0;
    if (!c || !c->hooks || !c->hooks->getAttr ||
        !c->hooks->getAttr(c, QVTS_ATTR_CURRENT_CATALOG, name, static_cast<int32_t>(sizeof name), &len, &st) ||
        !QVTS_PASSED(st))
        len = 0;
    // This lookup is internal, so any record it left on the connection is dropped.
    tsDiagClear(c);
    // The hook reports bytes and a QVChar has four, so 20 bytes are 5 characters. The cap holds
    // the later copy inside name even if the reported length is larger than the buffer.
    int64_t n = len / 4;
    if (n > 256) n = 256;
    return tsPutText(h, name, n, value, buflen, outlen);
}

// Looks in the same order as commonSetAttr stores: row layout, back end, kept list. What is found
// in none of them gets a computed answer, zero for a vendor attribute, or HY092.
QVStatus commonGetAttr(void *ctx, int32_t attr, void *value, int32_t buflen, int64_t *outlen) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    uint64_t v;
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_STMT && !isVendorAttr(attr) && getLayoutAttr(h->st, attr, &v)) {
        // Layout values include addresses, so these length codes get all eight bytes. Another
        // length goes to tsPutInteger, which picks the width from it.
        if (buflen == QVTS_IS_POINTER || buflen == QVTS_IS_UBIGINT || buflen == QVTS_IS_BIGINT ||
            buflen == QVTS_IS_VALUE || buflen == 8) {
            if (value) std::memcpy(value, &v, 8);
            if (outlen) *outlen = 8;
            return 0;
        }
        return tsPutInteger(static_cast<int64_t>(v), value, buflen, outlen);
    }
    QVStatus st;
    if (!isVendorAttr(attr) && !keptByStandIn(h, attr) && h->hooks && h->hooks->getAttr &&
        h->hooks->getAttr(h, attr, value, buflen, outlen, &st))
        return st;
    // A kept value comes before the computed answers below, so a caller who has set one of those
    // attributes reads back that setting.
    const TSKeptAttr *k = tsKeptAttr(h, attr);
    if (!k && attr == QVTS_ATTR_QVSQL_UNIQUE_CATALOG && tsBaseKind(h->pub.kind) == QVTS_HANDLE_STMT)
        return uniqueCatalog(h, value, buflen, outlen);
    // A PostgreSQL database runs every query it is given whole; the
    // other back ends are not offered whole statements.
    if (!k && attr == QVTS_ATTR_QVSQL_FULLY_OFFLOADED && tsBaseKind(h->pub.kind) == QVTS_HANDLE_STMT) {
        const TSHandle *c = tsH(h->pub.conn);
        return tsPutInteger(c && c->dialect == TS_DIALECT_POSTGRES ? 1 : 0, value, buflen, outlen);
    }
    if (!k) {
        // A vendor attribute that was never set reads as zero instead of failing.
        if (isVendorAttr(attr)) return tsPutInteger(0, value, buflen, outlen);
        tsDiagAddf(h, "HY092", 0, "Attribute %d is not known.", attr);
        return QVTS_ERROR;
    }
    if (k->bytes) {
        // The full length is reported before any cutting. With 40 bytes kept and a buffer of 16,
        // the caller gets 16 bytes, a length of 40 and a warning. No terminator is added.
        if (outlen) *outlen = k->len;
        if (!value || buflen <= 0) return 0;
        int32_t n = k->len < buflen ? k->len : buflen;
        std::memcpy(value, k->bytes, static_cast<size_t>(n));
        if (k->len > buflen) {
            tsDiagAddf(h, "01004", 0, "The attribute value was cut to the buffer.");
            return QVTS_SUCCESS_WITH_INFO;
        }
        return 0;
    }
    if (buflen == QVTS_IS_POINTER) {
        if (value) std::memcpy(value, &k->value, 8);
        if (outlen) *outlen = 8;
        return 0;
    }
    return tsPutInteger(static_cast<int64_t>(k->value), value, buflen, outlen);
}

// Answers a batch of column attributes through the single-attribute call. The return value covers
// just the array itself: failures of single requests show in statuses, and the remaining requests
// still run.
QVStatus commonColAttrArray(void *ctx, int32_t count, QVTSColAttrReq *reqs, int32_t *statuses, uint32_t) {
    TSHandle *h = tsCtx(ctx);
    if (count < 0 || (count > 0 && !reqs)) return QVTS_ERROR;
    const QVTSOps *own = h->pub.own, *fb = h->pub.fallback;
    // The back end's entry is preferred. tsFillCommonOps sets no ColAttribute fallback, so with
    // neither in place each request ends as QVTS_NOFUNC.
    auto e = own->ColAttribute.fn ? own->ColAttribute : fb->ColAttribute;
    for (int32_t i = 0; i < count; i++) {
        QVTSColAttrReq &r = reqs[i];
        QVStatus st = QVTS_NOFUNC;
        if (e.fn) {
            if (r.value) st = e.fn(e.ctx, r.column, r.field, r.value, r.buflen, r.outlen);
            else st = e.fn(e.ctx, r.column, r.field, &r.inline_value, QVTS_IS_BIGINT, r.outlen);
        }
        if (statuses) statuses[i] = static_cast<int32_t>(st);
    }
    return 0;
}

// Flags of 1, 2 or 4 are the indicator's width in bytes; other values, zero included, mean eight.
int32_t indicatorSize(uint32_t flags) { return flags == 1 || flags == 2 || flags == 4 ? static_cast<int32_t>(flags) : 8; }

// Keeps the set sorted by ordinal with one entry per ordinal, so binding an ordinal again replaces
// its entry in place. Growth may move the array, which makes earlier pointers into it stale.
QVStatus putBound(TSBindSet *set, const TSBound &b) {
    for (int32_t i = 0; i < set->n; i++)
        if (set->v[i].ordinal == b.ordinal) {
            set->v[i] = b;
            return 0;
        }
    if (set->n == set->cap) {
        // Capacity runs 8, 16, 32 and so on. If realloc fails, the old array and its bindings
        // remain as they were.
        int32_t cap = set->cap ? set->cap * 2 : 8;
        TSBound *v = static_cast<TSBound *>(std::realloc(set->v, sizeof(TSBound) * static_cast<size_t>(cap)));
        if (!v) return QV_NOMEM;
        set->v = v;
        set->cap = cap;
    }
    int32_t i = set->n++;
    // Larger ordinals move up one place to open a gap: adding 2 to 1, 3, 5 shifts 5 and then 3,
    // giving 1, 2, 3, 5.
    while (i > 0 && set->v[i - 1].ordinal > b.ordinal) {
        set->v[i] = set->v[i - 1];
        i--;
    }
    set->v[i] = b;
    return 0;
}

bool knownCType(uint32_t c) {
    switch (c) {
    case QVTS_C_CHAR: case QVTS_C_BINARY: case QVTS_C_QVCHAR: case QVTS_C_FLOAT: case QVTS_C_DOUBLE:
    case QVTS_C_SBIGINT: case QVTS_C_SINTEGER: case QVTS_C_SSMALLINT: case QVTS_C_STINYINT:
    case QVTS_C_TYPE_DATE: case QVTS_C_TYPE_TIMESTAMP: return true;
    default: return false;
    }
}

// Takes each element on its own: a bad one is reported and skipped, while good ones before and
// after it stay bound. The return value reflects the last failure, so statuses is where a caller
// learns which elements failed.
QVStatus commonBindArray(void *ctx, int64_t count, const QVTSBindInfo *elems, int32_t *statuses, uint32_t) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_STMT) return QVTS_INVALID_HANDLE;
    if (count < 0 || (count > 0 && !elems)) {
        tsDiagAddf(h, "HY009", 0, "The binding array is missing.");
        return QVTS_ERROR;
    }
    QVStatus result = 0;
    for (int64_t i = 0; i < count; i++) {
        const QVTSBindInfo &e = elems[i];
        QVStatus st = 0;
        if (e.ordinal < 1) {
            tsDiagAddf(h, "07009", 0, "Binding %lld has ordinal 0.", static_cast<long long>(i));
            st = QVTS_ERROR;
        } else if (!knownCType(e.ctype)) {
            tsDiagAddf(h, "HY003", 0, "Binding %lld has the unknown C type %u.", static_cast<long long>(i), e.ctype);
            st = QVTS_ERROR;
        } else if (e.bindtype != QVTS_COL_OUTPUT && e.bindtype != QVTS_PARAM_INPUT) {
            tsDiagAddf(h, "HY092", 0, "Binding %lld has the unknown binding kind %u.", static_cast<long long>(i),
                       e.bindtype);
            st = QVTS_ERROR;
        } else {
            TSBound b{};
            b.ordinal = e.ordinal;
            b.ctype = e.ctype;
            b.target = e.target;
            b.tlen = e.tlen;
            b.ind = e.len_ind;
            b.indsize = indicatorSize(e.flags);
            b.cei = e.cei;
            // A zero SQL type means the caller left it open, and one is derived from the C type.
            b.sqltype = e.sqltype ? e.sqltype : tsDefaultSqlType(e.ctype);
            b.digits = e.digits;
            b.colsize = e.colsize;
            st = putBound(e.bindtype == QVTS_COL_OUTPUT ? &h->st.cols : &h->st.params, b);
        }
        if (statuses) statuses[i] = static_cast<int32_t>(st);
        if (st) result = st == QV_NOMEM ? st : QVTS_ERROR;
    }
    // Raised even when some elements failed, since others may have been bound.
    h->st.bindEpoch++;
    return result;
}

// Binds one parameter into the same set that commonBindArray fills, so both calls can be mixed and
// the later one wins for a given number.
QVStatus commonBindParameter(void *ctx, int32_t num, int32_t io, int32_t ctype, int32_t sqltype, uint64_t colsize,
                             int32_t digits, void *value, int64_t buflen, int64_t *lenind) {
    TSHandle *h = tsCtx(ctx);
    tsDiagClear(h);
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_STMT) return QVTS_INVALID_HANDLE;
    if (num < 1) {
        tsDiagAddf(h, "07009", 0, "Parameter number %d is out of range.", num);
        return QVTS_ERROR;
    }
    if (io != 1 || !knownCType(static_cast<uint32_t>(ctype))) {
        tsDiagAddf(h, "HY105", 0, "Only input parameters of the known C types are supported.");
        return QVTS_ERROR;
    }
    // A bound parameter is a binding element with absolute addresses.
    TSBound b{};
    b.ordinal = static_cast<uint32_t>(num);
    b.ctype = static_cast<uint32_t>(ctype);
    // A null pointer is stored as the marker QVTS_NO_OFFSET rather than as zero, and the same
    // holds for the indicator below.
    b.target = value ? reinterpret_cast<uint64_t>(value) : QVTS_NO_OFFSET;
    b.tlen = buflen;
    b.ind = lenind ? reinterpret_cast<uint64_t>(lenind) : QVTS_NO_OFFSET;
    // The indicator is an int64_t in this call, hence eight bytes.
    b.indsize = 8;
    b.sqltype = sqltype ? sqltype : tsDefaultSqlType(static_cast<uint32_t>(ctype));
    b.digits = digits;
    b.colsize = colsize;
    QVStatus st = putBound(&h->st.params, b);
    h->st.bindEpoch++;
    return st;
}

// Just raises a flag, so it can be called from another thread while the statement is busy. Unlike
// the other calls it leaves the diagnostics alone, because the running call may be writing them.
QVStatus commonCancel(void *ctx) {
    TSHandle *h = tsCtx(ctx);
    if (tsBaseKind(h->pub.kind) != QVTS_HANDLE_STMT) return QVTS_INVALID_HANDLE;
    __atomic_store_n(&h->st.cancel, 1, __ATOMIC_RELEASE);
    return 0;
}

} // namespace

// A thread that holds such a lock may take it again, and must unlock it as many times as it locked
// it. The attribute object is needed just for the initialisation.
void tsInitRecursiveLock(pthread_mutex_t *mu) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mu, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Pairs each common function with this handle as its context, which tsCtx turns back into the
// handle.
void tsFillCommonOps(TSHandle *h) {
    QVTSOps &f = h->fb;
    f.AllocStmt = {commonAllocStmt, h};
    f.FreeHandle = {commonFreeHandle, h};
    f.FreeStmt = {commonFreeStmt, h};
    f.Disconnect = {commonDisconnect, h};
    f.SetAttr = {commonSetAttr, h};
    f.GetAttr = {commonGetAttr, h};
    f.ColAttrArray = {commonColAttrArray, h};
    f.BindArray = {commonBindArray, h};
    f.BindParameter = {commonBindParameter, h};
    f.Cancel = {commonCancel, h};
    f.GetDiagRec = {tsDiagGetRec, h};
    f.GetDiagField = {tsDiagGetField, h};
    f.BulkOperations = {tsBulkOperations, h};
    // Connect goes into the own table, not the fallback one, and commonDisconnect has to restore
    // it after clearing that table.
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_DBC) h->own.Connect = {commonConnect, h};
}

// Makes a statement on an open connection; conn->hooks must not be null, which commonAllocStmt
// checks. The output is written on success alone.
QVStatus tsNewStmt(TSHandle *conn, QVTSHandle **out) {
    TSHandle *s = newHandle(QVTS_HANDLE_STMT, conn);
    if (!s) return QV_NOMEM;
    // Set before newStmt, so after a failure releaseHandle also calls the back end's release hook,
    // which must therefore cope with a statement that is half set up.
    s->hooks = conn->hooks;
    QVStatus st = conn->hooks->newStmt(conn, s);
    if (st) {
        releaseHandle(s);
        return st;
    }
    *out = &s->pub;
    return 0;
}

QVStatus tsAllocRoot(int32_t kind, TSHandle *parent, QVTSHandle **out) {
    TSHandle *h = newHandle(kind, parent);
    if (!h) return QV_NOMEM;
    *out = &h->pub;
    return 0;
}

// Stores an attribute, replacing an earlier value. The length decides its form: zero or more means
// that many bytes, QVTS_NTS a terminated QVChar text, and another negative code a plain number.
// Bytes and text are copied, so the caller's buffer may go away afterwards.
QVStatus tsKeepAttr(TSHandle *h, int32_t attr, uint64_t value, int32_t len) {
    TSKeptAttr *slot = nullptr;
    for (int32_t i = 0; i < h->kept.n; i++)
        if (h->kept.v[i].attr == attr) slot = &h->kept.v[i];
    if (!slot) {
        if (h->kept.n == h->kept.cap) {
            int32_t cap = h->kept.cap ? h->kept.cap * 2 : 8;
            auto *v = static_cast<TSKeptAttr *>(std::realloc(h->kept.v, sizeof(TSKeptAttr) * static_cast<size_t>(cap)));
            if (!v) return QV_NOMEM;
            h->kept.v = v;
            h->kept.cap = cap;
        }
        slot = &h->kept.v[h->kept.n++];
        *slot = TSKeptAttr{attr, 0, 0, nullptr};
    }
    std::free(slot->bytes);
    slot->bytes = nullptr;
    slot->value = value;
    slot->len = len;
    // A non-negative length is a byte length: the value points at the bytes.
    if (len >= 0 && value) {
        // At least one byte is asked for because commonGetAttr takes null bytes as the sign of a
        // number; an empty value must still have a non-null pointer.
        slot->bytes = std::malloc(len ? static_cast<size_t>(len) : 1);
        if (!slot->bytes) return QV_NOMEM;
        std::memcpy(slot->bytes, reinterpret_cast<const void *>(value), static_cast<size_t>(len));
    } else if (len == QVTS_NTS && value) {
        const QVChar *t = reinterpret_cast<const QVChar *>(value);
        // A text of 5 characters gets 24 bytes with its terminator, but the recorded length is 20,
        // leaving the terminator out.
        int32_t bytes = static_cast<int32_t>(tsQVLen(t) * 4);
        slot->bytes = std::malloc(static_cast<size_t>(bytes) + 4);
        if (!slot->bytes) return QV_NOMEM;
        std::memcpy(slot->bytes, t, static_cast<size_t>(bytes) + 4);
        slot->len = bytes;
    }
    return 0;
}

// The result points into the kept array, so it holds until the next tsKeepAttr on this handle,
// which may move the array or free the bytes.
const TSKeptAttr *tsKeptAttr(const TSHandle *h, int32_t attr) {
    for (int32_t i = 0; i < h->kept.n; i++)
        if (h->kept.v[i].attr == attr) return &h->kept.v[i];
    return nullptr;
}

// Writes a number in the width that buflen names, either by a type code or by 1, 2 or 8; other
// values, zero included, give four bytes. Larger numbers lose their upper bits without a warning:
// 300 written in one byte arrives as 44.
QVStatus tsPutInteger(int64_t v, void *value, int32_t buflen, int64_t *outlen) {
    int size;
    switch (buflen) {
    case QVTS_IS_SMALLINT: case QVTS_IS_USMALLINT: case 2: size = 2; break;
    case QVTS_IS_BIGINT: case QVTS_IS_UBIGINT: case QVTS_IS_VALUE: case QVTS_IS_POINTER: case 8: size = 8; break;
    case 1: size = 1; break;
    default: size = 4; break;
    }
    // Copying with memcpy lets the caller's buffer have any alignment. Without a buffer the size
    // is still reported.
    if (value) {
        if (size == 1) { int8_t t = static_cast<int8_t>(v); std::memcpy(value, &t, 1); }
        else if (size == 2) { int16_t t = static_cast<int16_t>(v); std::memcpy(value, &t, 2); }
        else if (size == 4) { int32_t t = static_cast<int32_t>(v); std::memcpy(value, &t, 4); }
        else std::memcpy(value, &v, 8);
    }
    if (outlen) *outlen = size;
    return 0;
}

// The length counts characters, while buflen and outlen count bytes. With 10 characters and a
// 24-byte buffer there is room for 6, so 5 and a terminator are written, outlen is 40 and the
// result is a warning.
QVStatus tsPutText(TSHandle *h, const QVChar *text, int64_t len, void *value, int64_t buflen, int64_t *outlen) {
    if (outlen) *outlen = len * 4;
    int64_t cap = buflen / 4;
    // With no room for even one character the call just reports the length and succeeds, which
    // lets a caller ask for the size first.
    if (!value || cap <= 0) return 0;
    QVChar *out = static_cast<QVChar *>(value);
    int64_t n = len;
    QVStatus st = 0;
    // Equal counts as too long, because the terminator needs a place of its own.
    if (n >= cap) {
        n = cap - 1;
        tsDiagAddf(h, "01004", 0, "The text was cut to the buffer.");
        st = QVTS_SUCCESS_WITH_INFO;
    }
    if (n > 0) std::memcpy(out, text, sizeof(QVChar) * static_cast<size_t>(n));
    out[n] = 0;
    return st;
}

QVStatus tsPutTextC(TSHandle *h, const char *utf8, void *value, int64_t buflen, int64_t *outlen) {
    int64_t n = static_cast<int64_t>(std::strlen(utf8));
    QVChar stackbuf[256];
    // UTF-8 uses at least one byte per character, so the byte count is enough units for the
    // converted text. Short strings avoid the heap.
    QVChar *t = n <= 256 ? stackbuf : static_cast<QVChar *>(std::malloc(sizeof(QVChar) * static_cast<size_t>(n)));
    if (!t) return QV_NOMEM;
    int64_t units = tsUtf8ToQV(reinterpret_cast<const unsigned char *>(utf8), n, t, n);
    QVStatus st = tsPutText(h, t, units, value, buflen, outlen);
    if (t != stackbuf) std::free(t);
    return st;
}

// Reading and clearing happen in one atomic step, so one request is taken by one caller and a
// cancel that arrives just afterwards is not lost.
bool tsTakeCancel(TSHandle *stmt) { return __atomic_exchange_n(&stmt->st.cancel, 0, __ATOMIC_ACQ_REL) != 0; }
void tsClearCancel(TSHandle *stmt) { __atomic_store_n(&stmt->st.cancel, 0, __ATOMIC_RELEASE); }

namespace {
// Statements come and go on one connection from several threads (thread
// programs each running SQL): the child lists have one lock.
pthread_mutex_t g_links = PTHREAD_MUTEX_INITIALIZER;
} // namespace

// New children go to the front, so releasing through tsFirstChild runs from newest to oldest. The
// lock is not recursive: nothing may call these list functions or releaseHandle while holding it.
void tsLinkChild(TSHandle *parent, TSHandle *child) {
    pthread_mutex_lock(&g_links);
    child->parent = parent;
    child->nextSibling = parent->firstChild;
    parent->firstChild = child;
    pthread_mutex_unlock(&g_links);
}

void tsUnlinkChild(TSHandle *child) {
    pthread_mutex_lock(&g_links);
    // A handle with no parent, such as an environment or one already unlinked, is left alone.
    if (TSHandle *p = child->parent) {
        // Walking the links rather than the nodes lets the first child be removed in the same way
        // as a later one.
        for (TSHandle **q = &p->firstChild; *q; q = &(*q)->nextSibling)
            if (*q == child) {
                *q = child->nextSibling;
                break;
            }
        child->parent = nullptr;
    }
    pthread_mutex_unlock(&g_links);
}

// The lock covers just the read. The returned handle is not held in any way, so the caller must
// see to it that no other thread releases it meanwhile.
TSHandle *tsFirstChild(TSHandle *parent) {
    pthread_mutex_lock(&g_links);
    TSHandle *c = parent->firstChild;
    pthread_mutex_unlock(&g_links);
    return c;
}

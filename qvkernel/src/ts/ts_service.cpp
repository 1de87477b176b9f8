/*
 * The table-services service table: every entry finds the operation in the
 * handle's own table, else in its fallback table, and calls it with its
 * context.  Registered under the name "ts".
 */
#include "ts/ts_connstr.h"
#include "ts/ts_dialect.h"
#include "ts/ts_diag.h"
#include "ts/ts_internal.h"
#include "ts/ts_text.h"

#include "registry.h"

#include <cstddef>

// Makes environment and connection handles only. A statement is made by its parent handle's own
// AllocStmt operation instead, see allocHandle.
QVStatus tsAllocRoot(int32_t kind, TSHandle *parent, QVTSHandle **out);

namespace {

// The null test comes first because the eye is read through the pointer. A non-null pointer must
// still point at readable memory.
bool valid(QVTSHandle *h) { return h && h->eye == QVTS_HANDLE_EYE; }

// Compares base kinds, so a handle whose exact kind differs from the one asked still passes when
// tsBaseKind maps it there. The kind is read only once valid has accepted the handle.
bool ofKind(QVTSHandle *h, int32_t kind) { return valid(h) && tsBaseKind(h->kind) == kind; }

// The operation is named by a pointer to a member of QVTSOps, not by a function, so qvtsCall can
// look the same member up in whichever table applies to the handle.
template <typename Entry, typename... A> QVStatus call(QVTSHandle *h, Entry QVTSOps::*m, A... a) {
    return qvtsCall(h, m, a...);
}

// *out is set to null before the kind and the parent are checked, so a refused kind or parent
// leaves the caller a null handle and not an old value.
QVStatus allocHandle(int32_t kind, QVTSHandle *parent, QVTSHandle **out) {
    if (!out) return QVTS_ERROR;
    *out = nullptr;
    switch (tsBaseKind(kind)) {
    // A parent passed for an environment is ignored.
    case QVTS_HANDLE_ENV: return tsAllocRoot(QVTS_HANDLE_ENV, nullptr, out);
    case QVTS_HANDLE_DBC:
        if (!ofKind(parent, QVTS_HANDLE_ENV)) return QVTS_INVALID_HANDLE;
        return tsAllocRoot(QVTS_HANDLE_DBC, tsH(parent), out);
    case QVTS_HANDLE_STMT:
        // A statement may hang under a connection or under another statement. Either way the
        // parent's table supplies AllocStmt.
        if (!ofKind(parent, QVTS_HANDLE_DBC) && !ofKind(parent, QVTS_HANDLE_STMT)) return QVTS_INVALID_HANDLE;
        return call(parent, &QVTSOps::AllocStmt, out, 0);
    default: return QVTS_ERROR;
    }
}

// h is passed twice: the first finds the operation, the second is the operation's own argument.
QVStatus freeHandle(QVTSHandle *h) { return call(h, &QVTSOps::FreeHandle, h); }

QVStatus freeStmt(QVTSHandle *h, int32_t option) {
    if (!ofKind(h, QVTS_HANDLE_STMT)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::FreeStmt, option);
}

QVStatus connect(QVTSHandle *h, const QVChar *s, int64_t n) {
    if (!ofKind(h, QVTS_HANDLE_DBC)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::Connect, s, n);
}

QVStatus disconnect(QVTSHandle *h) {
    if (!ofKind(h, QVTS_HANDLE_DBC)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::Disconnect);
}

// The environment, connection and statement setters all end in the same SetAttr member. The kind
// check in each is what keeps, for example, a statement handle out of the connection entry.
QVStatus setEnvAttr(QVTSHandle *h, int32_t attr, uint64_t value, int32_t len) {
    if (!ofKind(h, QVTS_HANDLE_ENV)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::SetAttr, attr, value, len);
}

QVStatus setConnectAttr(QVTSHandle *h, int32_t attr, uint64_t value, int32_t len) {
    if (!ofKind(h, QVTS_HANDLE_DBC)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::SetAttr, attr, value, len);
}

QVStatus getConnectAttr(QVTSHandle *h, int32_t attr, void *value, int32_t buflen, int64_t *outlen) {
    if (!ofKind(h, QVTS_HANDLE_DBC)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::GetAttr, attr, value, buflen, outlen);
}

QVStatus setStmtAttr(QVTSHandle *h, int32_t attr, uint64_t value, int32_t len) {
    if (!ofKind(h, QVTS_HANDLE_STMT)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::SetAttr, attr, value, len);
}

QVStatus getStmtAttr(QVTSHandle *h, int32_t attr, void *value, int32_t buflen, int64_t *outlen) {
    if (!ofKind(h, QVTS_HANDLE_STMT)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::GetAttr, attr, value, buflen, outlen);
}

QVStatus getInfo(QVTSHandle *h, int32_t info, void *value, int32_t buflen, int64_t *outlen) {
    if (!ofKind(h, QVTS_HANDLE_DBC) && !ofKind(h, QVTS_HANDLE_STMT)) return QVTS_INVALID_HANDLE;
    // A connection without hooks counts as not open. Its earlier diagnostics are cleared first, so
    // 08003 is the record the caller finds. Statement handles skip this test.
    if (ofKind(h, QVTS_HANDLE_DBC) && !tsH(h)->hooks) {
        tsDiagClear(tsH(h));
        tsDiagAddf(tsH(h), "08003", 0, "The connection is not open.");
        return QVTS_ERROR;
    }
    return call(h, &QVTSOps::GetInfo, info, value, buflen, outlen);
}

// Defines an entry that accepts statement handles only. params and args are each a whole
// parenthesized list, which keeps their commas inside one macro argument: for rowCount the last
// line becomes return call(h, &QVTSOps::RowCount, c). The body uses h, so the first parameter must
// have that name.
#define QVTS_STMT_ENTRY(name, params, args)                                                           \
    QVStatus name params {                                                                                    \
        if (!ofKind(h, QVTS_HANDLE_STMT)) return QVTS_INVALID_HANDLE;                                         \
        return call args;                                                                                     \
    }

QVTS_STMT_ENTRY(prepare, (QVTSHandle * h, const QVChar *t, int64_t n), (h, &QVTSOps::Prepare, t, n))
QVTS_STMT_ENTRY(execute, (QVTSHandle * h), (h, &QVTSOps::Execute))
QVTS_STMT_ENTRY(execDirect, (QVTSHandle * h, const QVChar *t, int64_t n), (h, &QVTSOps::ExecDirect, t, n))
QVTS_STMT_ENTRY(rowCount, (QVTSHandle * h, int64_t *c), (h, &QVTSOps::RowCount, c))
QVTS_STMT_ENTRY(numResultCols, (QVTSHandle * h, int32_t *c), (h, &QVTSOps::NumResultCols, c))
QVTS_STMT_ENTRY(describeCol,
                (QVTSHandle * h, int32_t col, QVChar *name, int32_t cap, int32_t *namelen, int32_t *t, uint64_t *size,
                 int32_t *d, int32_t *nul),
                (h, &QVTSOps::DescribeCol, col, name, cap, namelen, t, size, d, nul))
QVTS_STMT_ENTRY(colAttribute,
                (QVTSHandle * h, int32_t col, uint32_t field, void *value, int64_t buflen, int32_t *outlen),
                (h, &QVTSOps::ColAttribute, col, field, value, buflen, outlen))
QVTS_STMT_ENTRY(colAttrArray,
                (QVTSHandle * h, int32_t n, QVTSColAttrReq *reqs, int32_t *st, uint32_t flags),
                (h, &QVTSOps::ColAttrArray, n, reqs, st, flags))
QVTS_STMT_ENTRY(bindArray,
                (QVTSHandle * h, int64_t n, const QVTSBindInfo *elems, int32_t *st, uint32_t flags),
                (h, &QVTSOps::BindArray, n, elems, st, flags))
QVTS_STMT_ENTRY(bindParameter,
                (QVTSHandle * h, int32_t num, int32_t io, int32_t ctype, int32_t sqltype, uint64_t colsize,
                 int32_t digits, void *value, int64_t buflen, int64_t *lenind),
                (h, &QVTSOps::BindParameter, num, io, ctype, sqltype, colsize, digits, value, buflen, lenind))
QVTS_STMT_ENTRY(fetch, (QVTSHandle * h), (h, &QVTSOps::Fetch))
QVTS_STMT_ENTRY(cancel, (QVTSHandle * h), (h, &QVTSOps::Cancel))

QVStatus endTran(QVTSHandle *h, int32_t completion) {
    if (!ofKind(h, QVTS_HANDLE_DBC)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::EndTran, completion);
}

// Diagnostics can be asked of a handle of any kind, so no kind is checked here or in getDiagField.
QVStatus getDiagRec(QVTSHandle *h, int32_t pos, QVChar *state, int32_t *native, QVChar *text, int32_t cap,
                    int32_t *len) {
    return call(h, &QVTSOps::GetDiagRec, pos, state, native, text, cap, len);
}

QVStatus getDiagField(QVTSHandle *h, int32_t rec, int32_t field, void *buf, int32_t buflen, int32_t *outlen) {
    return call(h, &QVTSOps::GetDiagField, rec, field, buf, buflen, outlen);
}

QVStatus maskSecrets(const QVChar *text, int64_t len, QVChar *out, int64_t cap, int64_t *outlen) {
    // A null text is accepted only with length 0.
    if (!text && len) return QVTS_ERROR;
    if (len == QVTS_NTS) len = tsQVLen(text);
    int64_t n = tsMaskSecrets(text, len, out, out ? cap : 0);
    // *outlen is the length cut to cap, not the full length. With cap 10 and a masked text of 25,
    // it gets 10 and the call returns QVTS_SUCCESS_WITH_INFO; a text of exactly 10 returns 0.
    if (outlen) *outlen = n < cap ? n : cap;
    return n > cap ? QVTS_SUCCESS_WITH_INFO : 0;
}

// The handle is optional: without a valid one, or with one that has no connection, the name is
// given in the ANSI dialect and no invalid-handle error is returned.
QVStatus typeName(QVTSHandle *h, int32_t sqltype, uint64_t colsize, int32_t digits, QVChar *out, int32_t cap,
                  int32_t *outlen) {
    int32_t dialect = TS_DIALECT_ANSI;
    if (valid(h) && h->conn) dialect = tsH(h->conn)->dialect;
    char buf[64];
    // On failure out and outlen are left untouched.
    if (!tsDialectTypeName(dialect, sqltype, colsize, digits, buf, sizeof buf)) return QVTS_ERROR;
    int64_t n = tsCToQV(buf, out, cap);
    // Same cut as in maskSecrets: NUMERIC(10,2) has 13 characters, so with cap 8 *outlen is 8 and
    // the result is QVTS_SUCCESS_WITH_INFO.
    if (outlen) *outlen = static_cast<int32_t>(n < cap ? n : cap);
    return n > cap ? QVTS_SUCCESS_WITH_INFO : 0;
}

QVStatus bulkOperations(QVTSHandle *h, int32_t operation) {
    if (!ofKind(h, QVTS_HANDLE_STMT)) return QVTS_INVALID_HANDLE;
    return call(h, &QVTSOps::BulkOperations, operation);
}

// Filled by position, so the order must follow the members of QVTSService. Entries with the same
// signature, such as prepare and execDirect or setConnectAttr and setStmtAttr, could be swapped
// without a compile error and would then run the wrong operation.
const QVTSService kService = {
    QVTS_SERVICE_VERSION, allocHandle,  freeHandle,    freeStmt,     connect,      disconnect,  setEnvAttr,
    setConnectAttr,       getConnectAttr, setStmtAttr, getStmtAttr,  getInfo,      prepare,     execute,
    execDirect,           rowCount,     numResultCols, describeCol,  colAttribute, colAttrArray, bindArray,
    bindParameter,        fetch,        cancel,        endTran,      getDiagRec,   getDiagField, maskSecrets,
    typeName,             bulkOperations,
};

// The record layouts are shared with code that fills them field by field.
static_assert(sizeof(QVTSBindInfo) == 80, "binding element");
// Moving or inserting a member stops the build here instead of letting values land at the wrong
// offset. flags at 76 in a record of 80 leaves four bytes from its start to the end.
static_assert(offsetof(QVTSBindInfo, target) == 16 && offsetof(QVTSBindInfo, tlen) == 24 &&
                  offsetof(QVTSBindInfo, len_ind) == 32 && offsetof(QVTSBindInfo, cei) == 52 &&
                  offsetof(QVTSBindInfo, flags) == 76,
              "binding element fields");
static_assert(sizeof(QVTSColAttrReq) == 48 && offsetof(QVTSColAttrReq, outlen) == 24 &&
                  offsetof(QVTSColAttrReq, inline_value) == 32,
              "column attribute request");
// With the head at offset 0, a QVTSHandle pointer and the TSHandle around it share one address.
static_assert(offsetof(TSHandle, pub) == 0, "the public head comes first");

} // namespace

// kService has static storage, so the registered pointer stays good after registration.
QVK_REGISTER_SERVICE(QVTS_SERVICE_NAME, &kService)

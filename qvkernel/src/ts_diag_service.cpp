/*
 * The diagnostics of table-services handles as message output reads them
 * (the "qvts.diag" service): integer fields, records and clearing of the
 * area a handle carries for its kind.
 */
#include "ts_internal.h"

#include "host/diag.h"
#include "registry.h"

#include <qvkernel/qvtsdiag.h>

#include <cstring>

namespace {

/* The handle's diagnostics manager when the kind given is the handle's own. */
TSDiagMgr *areaOf(void *handle, int32_t kind) {
    auto *h = static_cast<QVTSHandle *>(handle);
    if (!h || h->eye != QVTS_HANDLE_EYE || tsBaseKind(h->kind) != tsBaseKind(kind)) return nullptr;
    return h->diag;
}

int32_t handleKind(void *handle) {
    auto *h = static_cast<QVTSHandle *>(handle);
    return h && h->eye == QVTS_HANDLE_EYE ? h->kind : 0;
}

QVStatus getDiagField(void *handle, int32_t kind, int32_t record, int32_t field, int64_t *value) {
    TSDiagMgr *m = areaOf(handle, kind);
    if (!m) return QVTS_INVALID_HANDLE;
    int32_t v = 0, len = 0;
    QVStatus st = m->ops.getDiagField(m, record, field, &v, sizeof v, &len);
    if (value && QVTS_PASSED(st)) *value = v;
    return st;
}

QVStatus getDiagRec(void *handle, int32_t kind, int32_t record, QVChar *sqlstate, int32_t *native, QVChar *text,
                    int32_t cap, int32_t *textlen) {
    TSDiagMgr *m = areaOf(handle, kind);
    if (!m) return QVTS_INVALID_HANDLE;
    QVChar buf[TSD_TEXT_MAX + 1];
    uint32_t nat = 0;
    int32_t len = 0;
    QVStatus st = m->ops.getDiagRec(m, record, sqlstate, &nat, buf, TSD_TEXT_MAX + 1, &len);
    if (!QVTS_PASSED(st)) return st;
    if (sqlstate) sqlstate[5] = 0;
    if (native) *native = static_cast<int32_t>(nat);
    if (textlen) *textlen = len;
    if (text && cap > 0) std::memcpy(text, buf, sizeof(QVChar) * static_cast<size_t>(len < cap ? len : cap));
    return st;
}

QVStatus clearDiag(void *handle, int32_t kind) {
    TSDiagMgr *m = areaOf(handle, kind);
    if (!m) return QVTS_INVALID_HANDLE;
    return m->ops.clear(m, 0);
}

const QVTSDiagService kDiagService = {handleKind, getDiagField, getDiagRec, clearDiag};

} // namespace

QVK_REGISTER_SERVICE(QVTS_DIAG_SERVICE, &kDiagService)

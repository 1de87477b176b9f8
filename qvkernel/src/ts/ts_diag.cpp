/*
 * Diagnostics areas of the table-services handles: every handle carries a
 * diagnostics manager (the one vexa uses, built into the kernel as well),
 * made in its environment's pool.  Records of the stand-in and of the
 * drivers are added with their finished text, through the manager's
 * pass-on message.
 */
#include "ts/ts_diag.h"

#include "ts/ts_internal.h"
#include "ts/ts_text.h"

#include "diag.h"

#include <qvkernel/kernel/qvkboot.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kLocale = "en_US";

TSDiagMgr *mgr(TSHandle *h) { return h->pub.diag; }

// Environments come back as themselves because newHandle leaves their env pointer null; a
// connection or statement must have env set before this runs.
TSHandle *environmentOf(TSHandle *h) {
    return tsBaseKind(h->pub.kind) == QVTS_HANDLE_ENV ? h : tsH(h->pub.env);
}

} // namespace

// Needs the handle's kind and env already filled in. An environment first makes the pool, and
// later handles draw their managers from that same pool, so the environment has to outlive them.
QVStatus tsDiagCreate(TSHandle *h) {
    TSHandle *env = environmentOf(h);
    if (env == h) {
        QVPoolParms parms{};
        parms.name = "QVTS environment";
        h->pool = qvkHandle()->PoolCreate(&parms);
        if (!h->pool) return QV_NOMEM;
    }
    TSDiagMgr *m = nullptr;
    QVStatus st = tsdAlloc(&m, env->pool, kLocale, 0);
    if (st) {
        // A pool made just above has no manager to serve, so it goes too; a pool shared with an
        // existing environment stays.
        if (env == h) h->pool->ops->Destroy(h->pool);
        return st;
    }
    h->pub.diag = m;
    return 0;
}

void tsDiagDestroy(TSHandle *h) {
    // The manager was allocated from the environment's pool, so it has to be destroyed before that
    // pool is.
    tsdDestroy(mgr(h));
    h->pub.diag = nullptr;
    // The environment goes last: its pool held every area of its handles.
    if (tsBaseKind(h->pub.kind) == QVTS_HANDLE_ENV && h->pool) {
        h->pool->ops->Destroy(h->pool);
        h->pool = nullptr;
    }
}

void tsDiagClear(TSHandle *h) {
    TSDiagMgr *m = mgr(h);
    if (m && m->count) m->ops.clear(m, 0);
}

int32_t tsDiagCount(TSHandle *h) {
    TSDiagMgr *m = mgr(h);
    return m ? m->count : 0;
}

void tsDiagAdd(TSHandle *h, const char *sqlstate, uint32_t native, const QVChar *text, int64_t len) {
    TSDiagMgr *m = mgr(h);
    if (!m) return;
    QVChar state[5];
    const char *s = sqlstate && sqlstate[0] ? sqlstate : "HY000";
    // The manager takes a state of exactly five characters without a terminator, so a non-empty
    // sqlstate must supply at least five.
    for (int k = 0; k < 5; k++) state[k] = static_cast<unsigned char>(s[k]);
    if (len > TSD_TEXT_MAX) len = TSD_TEXT_MAX;
    m->ops.addRec(m, state, native, nullptr, TSD_MSG_TEXT, static_cast<int>(len), text);
}

// Formats into 1024 bytes, where a longer message is cut, then widens the result to QVChar and
// hands it to tsDiagAdd.
void tsDiagAddf(TSHandle *h, const char *sqlstate, uint32_t native, const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    QVChar text[TSD_TEXT_MAX];
    int64_t n = tsCToQV(buf, text, TSD_TEXT_MAX);
    // The length is capped at the array's size, so a larger result from the conversion does not
    // make tsDiagAdd read past text.
    tsDiagAdd(h, sqlstate, native, text, n < TSD_TEXT_MAX ? n : TSD_TEXT_MAX);
}

// For example, state 42P07 with the text "table exists" is recorded as 01000 with "table exists
// (42P07)", while 01004 goes through unchanged and 00000 becomes 01000 with its text alone.
void tsDiagNote(TSHandle *h, const char *sqlstate, uint32_t native, const QVChar *text, int64_t len) {
    const bool success = sqlstate[0] == '0' && sqlstate[1] == '0';
    const bool kept = sqlstate[0] == '0' && (sqlstate[1] == '1' || sqlstate[1] == '2');
    if (kept) {
        tsDiagAdd(h, sqlstate, native, text, len);
        return;
    }
    // The eight extra units are exactly what the suffix takes: two for " (", five for the state
    // and one for ")".
    QVChar full[TSD_TEXT_MAX + 8];
    if (len > TSD_TEXT_MAX) len = TSD_TEXT_MAX;
    std::memcpy(full, text, static_cast<size_t>(len) * sizeof(QVChar));
    if (!success) {
        static const char kOpen[] = " (";
        for (const char *p = kOpen; *p; p++) full[len++] = static_cast<QVChar>(*p);
        for (int k = 0; k < 5; k++) full[len++] = static_cast<QVChar>(static_cast<unsigned char>(sqlstate[k]));
        full[len++] = ')';
    }
    tsDiagAdd(h, "01000", native, full, len);
}

void tsDiagNoteUtf8(TSHandle *h, const char *sqlstate, const char *text) {
    QVChar qv[TSD_TEXT_MAX];
    const int64_t n = tsCToQV(text, qv, TSD_TEXT_MAX);
    tsDiagNote(h, sqlstate, 0, qv, n < TSD_TEXT_MAX ? n : TSD_TEXT_MAX);
}

QVStatus tsDiagGetRec(void *ctx, int32_t pos, QVChar *sqlstate, int32_t *native, QVChar *text, int32_t cap,
                      int32_t *textlen) {
    TSDiagMgr *m = mgr(tsCtx(ctx));
    if (!m) return QVTS_NO_DATA;
    uint32_t nat = 0;
    QVStatus st = m->ops.getDiagRec(m, pos, sqlstate, &nat, text, cap, textlen);
    if (QVTS_PASSED(st)) {
        // The terminator lands at index 5, so a caller that passes sqlstate must give room for six
        // QVChars.
        if (sqlstate) sqlstate[5] = 0;
        if (native) *native = static_cast<int32_t>(nat);
    }
    return st;
}

QVStatus tsDiagGetField(void *ctx, int32_t rec, int32_t field, void *buf, int32_t buflen, int32_t *outlen) {
    TSDiagMgr *m = mgr(tsCtx(ctx));
    if (!m) return QVTS_NO_DATA;
    return m->ops.getDiagField(m, rec, field, buf, buflen, outlen);
}

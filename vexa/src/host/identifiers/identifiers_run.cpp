// Run-time entries of the identifier helpers: varying-string buffers, the
// base address of a symbol's value, hash-table iterators and the
// case rule of a data source.
#include "host/identifiers/identifiers_run.h"

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "core/sym.h"

#include <qvkernel/containers/qveai.h>
#include <qvkernel/tables/ts.h>

namespace {

// Serves running programs with separate entries: a buffer for a varying string that has none yet,
// the base address of a symbol's value, an iterator over a hash table, and a yes or no on how a
// data source treats the case of names. The entries share no state and need no order among
// themselves. Each works on the block, string, instance or handle it is given.
bool nativeNumberOrDate(uint32_t t) {
    return (t >= VEXA_TypeTinyInt && t <= VEXA_TypeDouble) || t == VEXA_TypeDate ||
           t == VEXA_TypeTime || t == VEXA_TypeTimeStamp;
}

QVChar lower(QVChar c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool equalsNoCase(const QVChar *a, const char *b, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (lower(a[i]) != static_cast<QVChar>(b[i])) return false;
    return true;
}

}  // namespace

extern "C" {

void qved_vstralloc(VEXAC_EXEC *gcb, VEXAC_STRING *s) {
    // A string that already has a buffer is left alone, so repeated calls allocate once.
    if (s == nullptr || s->pool == nullptr || s->s != nullptr || s->maxlen <= 0) return;
    VEXA_INT *vexa = static_cast<VEXA_INT *>(s->vexa);
    // Widened before multiplying, so the check sees the true size: with 4-byte QVChars, a maxlen
    // of 1073741824 gives 4294967296, one above UINT32_MAX.
    uint64_t bytes = static_cast<uint64_t>(s->maxlen) * sizeof(QVChar);
    if (bytes > UINT32_MAX) {
        // Larger than one run-time allocation can be: reported as exhausted.
        qvedOutputErr(vexa, VEXA_RC_NOMEM);
        qved_ljmp_gcb(gcb, VEXA_RC_NOMEM);
        // Reached when the calling thread may not unwind this block; the string then stays without
        // a buffer.
        return;
    }
    s->s = static_cast<QVChar *>(qved_allocg(vexa, gcb, static_cast<QVPool *>(s->pool), static_cast<unsigned>(bytes), 0));
    // Set only on success, so alloclen does not promise room that is missing.
    if (s->s != nullptr) s->alloclen = s->maxlen;
}

void *vexa_sym_pdv_ptr(VEXAC_EXEC *gcb, const Sym *sym, int valueFlag) {
    void *pdv = gcb->pdv;
    if ((sym->flags & VEXA_SYMF_NATIVEBIND) && nativeNumberOrDate(sym->type) &&
        !(valueFlag && (sym->flags & VEXA_SYMF_ALLORV)))
        return *static_cast<void **>(pdv);  // natively bound rows: the row pointer leads the vector
    return pdv;
}

void *qved_getIterator(VEXA_INT *vexa, void *table) {
    auto *f = static_cast<QVEAIFactory *>(vexa != nullptr ? vexa->qveai : nullptr);
    if (f == nullptr || table == nullptr) return nullptr;
    return f->ops->Create(f, static_cast<QVEAA *>(table), "hash table iterator");
}

int qved_isConCaseInsensitive(void *handle) {
    auto *h = static_cast<QVTSHandle *>(handle);
    if (h == nullptr || h->eye != QVTS_HANDLE_EYE) return 0;
    int32_t kind = h->kind;
    bool conn = kind == 2 || kind == 32, stmt = kind == 3 || kind == 33;
    if (!conn && !stmt) return 0;
    QVChar name[1024 / sizeof(QVChar)];
    int64_t outlen = 0;
    QVStatus st = qvtsCall(h, &QVTSOps::GetInfo, static_cast<int32_t>(QVTS_DBMS_NAME),
                           static_cast<void *>(name), static_cast<int32_t>(sizeof name), &outlen);
    if (st != 0 && st != QVTS_SUCCESS_WITH_INFO) return 0;
    // The length comes back in bytes: 16 bytes of 4-byte QVChars make 4 characters.
    int64_t n = outlen / static_cast<int64_t>(sizeof(QVChar));
    return n == 4 && (equalsNoCase(name, "base", 4) || equalsNoCase(name, "kive", 4));
}

}  // extern "C"

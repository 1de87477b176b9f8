// Case mapping of QVChar text: the built-in tables for code points below
// U+10000, or the bound NLS object for everything beyond ASCII.
#include "host/host.h"
#include "qvtext.h"
#include "qvtext_tables.h"

#include <atomic>

namespace {

// The NLS object in use: looked up once through the kernel's handle table
// when the binding has one, or set by qvtextBindNls.
std::atomic<QVNls *> bound_nls{nullptr};
std::atomic<bool> nls_known{false};

// Offset of the code point's deltas in the shift tables, or -1.
int block_offset(QVChar c) { return c < 0x10000 ? zwz_metatable[c >> 7] : -1; }

// Follows every pair of the list whose from value equals the current value.
QVChar walk_pairs(const QVCasePair *pairs, QVChar c) {
    for (const QVCasePair *p = pairs; p->from != 0; p++)
        if (p->from == c) c = p->to;
    return c;
}

QVChar map_builtin(QVChar c, const int8_t *shift, const QVCasePair *pairs) {
    int m = block_offset(c);
    if (m < 0) return c;
    int d = shift[m + (c & 127)];
    return d == QVTEXT_DELTA_FAR ? walk_pairs(pairs, c) : QVChar(int32_t(c) + d);
}

template <bool upper>
void map_text(QVChar *s, int64_t len) {
    QVNls *nls = qvtextNls();
    for (int64_t i = 0; i < len; i++) {
        QVChar c = s[i];
        if (nls && c >= 128)
            s[i] = upper ? nls->ops->ToUpper(nls, c, 1) : nls->ops->ToLower(nls, c, 1);
        else
            s[i] = upper ? qvtextUpperBuiltin(c) : qvtextLowerBuiltin(c);
    }
}

// Each QVChar becomes the smaller (smallest) or larger of itself and its
// case forms; far mappings are looked up in the upper-case (smallest) or
// lower-case pair list.
template <bool smallest>
void extreme_forms(QVChar *s, int64_t len) {
    const QVCasePair *pairs = smallest ? zwz_upaux : zwz_downaux;
    auto better = [](QVChar a, QVChar b) { return smallest ? a < b : a > b; };
    for (int64_t i = 0; i < len; i++) {
        QVChar c = s[i];
        int m = block_offset(c);
        if (m < 0) continue;
        int u = zwz_upshift[m + (c & 127)], d = zwz_downshift[m + (c & 127)];
        int delta = smallest ? (d < u ? d : u) : (d > u ? d : u);
        if (delta == QVTEXT_DELTA_FAR) {
            QVChar v = c, best = c;
            for (const QVCasePair *p = pairs; p->from != 0; p++)
                if (p->from == v) {
                    v = p->to;
                    if (better(v, best)) best = v;
                }
            s[i] = best;
        } else if (smallest ? delta < 0 : delta > 0) {
            s[i] = QVChar(int32_t(c) + delta);
        }
    }
}

} // namespace

extern "C" {

void qvtextBindNls(QVNls *nls) {
    bound_nls.store(nls, std::memory_order_release);
    nls_known.store(true, std::memory_order_release);
}

QVNls *qvtextNls(void) {
    if (nls_known.load(std::memory_order_acquire)) return bound_nls.load(std::memory_order_acquire);
    QVHandle *h = __atomic_load_n(&Exported_QVHandle, __ATOMIC_ACQUIRE);
    if (!h) return nullptr; // not bound yet: ask again next time
    QVNls *nls = static_cast<QVNls *>(h->Service(QVNLS_SERVICE));
    bound_nls.store(nls, std::memory_order_release);
    nls_known.store(true, std::memory_order_release);
    return nls;
}

QVChar qvtextLowerBuiltin(QVChar c) { return map_builtin(c, zwz_downshift, zwz_downaux); }
QVChar qvtextUpperBuiltin(QVChar c) { return map_builtin(c, zwz_upshift, zwz_upaux); }

void qvzstlo(QVChar *s, int64_t len) { map_text<false>(s, len); }
void qvzstup(QVChar *s, int64_t len) { map_text<true>(s, len); }

QVChar qvtolower(QVChar ch) {
    qvzstlo(&ch, 1);
    return ch;
}

QVChar qvtoupper(QVChar ch) {
    qvzstup(&ch, 1);
    return ch;
}

int qved_isRegularIdentifier(const QVChar *t, int64_t len)
{
    if (len <= 0 || !(qvnlsisalpha(t[0]) || t[0] == '_'))
        return 0;
    for (int64_t i = 1; i < len; i++)
        if (!(qvnlsisalnum(t[i]) || t[i] == '_'))
            return 0;
    return 1;
}

int qved_foldIdentifierCase(QVChar *t, int64_t len, int32_t identCase)
{
    if ((identCase != 1 && identCase != 2) || !qved_isRegularIdentifier(t, len))
        return 0;
    if (identCase == 1)
        qvzstup(t, len);
    else
        qvzstlo(t, len);
    return 1;
}

void qvzstmin(QVChar *s, int64_t len) { extreme_forms<true>(s, len); }
void qvzstmax(QVChar *s, int64_t len) { extreme_forms<false>(s, len); }

} // extern "C"

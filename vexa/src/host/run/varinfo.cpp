// Accessors of variable-information records: the variable's name and its
// HAVING attributes.
#include "host/run/varinfo.h"

#include "core/having.h"
#include "core/sym.h"

namespace {

// Read-only accessors find a variable's name directly on its symbol, and its format, informat and
// label by walking the symbol's HAVING list. Text and length are looked up separately but through
// the same search, so the two always describe the same item.
static_assert(sizeof(VEXA_VARINFO) == 24, "variable information is 24 bytes");

const HaveItem *firstOfKind(const VEXA_VARINFO *v, uint32_t kind) {
    if (v == nullptr || v->sym == nullptr) return nullptr;
    // An item without text is passed over, so a later one of the same kind can still be found.
    for (auto *h = static_cast<const HaveItem *>(v->sym->have); h != nullptr; h = h->next)
        if (h->kind == kind && h->text != nullptr) return h;
    return nullptr;
}

const QVChar *textOf(const VEXA_VARINFO *v, uint32_t kind) {
    const HaveItem *h = firstOfKind(v, kind);
    if (h == nullptr) return nullptr;
    // A label keeps its quotes; its text starts one QVChar later.
    return kind == VEXA_HAVE_LABEL ? h->text->text + 1 : h->text->text;
}

int64_t lengthOf(const VEXA_VARINFO *v, uint32_t kind) {
    const HaveItem *h = firstOfKind(v, kind);
    if (h == nullptr) return 0;
    int64_t n = h->text->length;
    // Both quotes are taken off: a stored length of 5 gives 3. Below 2 the result is 0, never
    // negative.
    if (kind == VEXA_HAVE_LABEL) n = n >= 2 ? n - 2 : 0;
    return n;
}

}  // namespace

extern "C" {

// Unlike the attribute accessors, the two name accessors need a non-null record with a symbol.
const QVChar *qved_varinfo_name(const VEXA_VARINFO *v) { return v->sym->name; }
int64_t qved_varinfo_namelen(const VEXA_VARINFO *v) { return v->sym->namelen; }
const QVChar *qved_varinfo_format(const VEXA_VARINFO *v) { return textOf(v, VEXA_HAVE_FORMAT); }
int64_t qved_varinfo_formatlen(const VEXA_VARINFO *v) { return lengthOf(v, VEXA_HAVE_FORMAT); }
const QVChar *qved_varinfo_informat(const VEXA_VARINFO *v) { return textOf(v, VEXA_HAVE_INFORMAT); }
int64_t qved_varinfo_informatlen(const VEXA_VARINFO *v) { return lengthOf(v, VEXA_HAVE_INFORMAT); }
const QVChar *qved_varinfo_label(const VEXA_VARINFO *v) { return textOf(v, VEXA_HAVE_LABEL); }
int64_t qved_varinfo_labellen(const VEXA_VARINFO *v) { return lengthOf(v, VEXA_HAVE_LABEL); }

}  // extern "C"

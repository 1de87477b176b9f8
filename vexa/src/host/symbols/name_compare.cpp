// Comparing qualified names part by part, a missing catalog standing for
// the default one.
#include "host/symbols/symbols.h"

#include "host/text/qvtext.h"

namespace {

int64_t textLen(const QVChar *t) { return t ? zwStrTLen(t) : 0; }

bool equalPart(const QVChar *a, const QVChar *b)
{
    int64_t la = textLen(a), lb = textLen(b);
    return la == lb && (la == 0 || zwWMemCmp(a, b, la) == 0);
}

} // namespace

extern "C" {

int qved_equalName(const QVChar *defaultCatalog, const QualifiedName *a, const QualifiedName *b)
{
    if (!a || !b)
        return 0;
    // The table part, or the whole dotted text of a name without one.
    auto table = [](const QualifiedName *n) -> const QVChar * { return n->s3 ? n->s3 : n->cmp; };
    if (!equalPart(table(a), table(b)) || !equalPart(a->s2, b->s2))
        return 0;
    const QVChar *ca = a->s1 ? a->s1 : defaultCatalog;
    const QVChar *cb = b->s1 ? b->s1 : defaultCatalog;
    return equalPart(ca, cb);
}

} // extern "C"

// Pieces of the SQL text the reader writes: new strings in the reader pool,
// names written as quoted identifiers, and the one-statement check of the
// program's own SQL texts.
#include "pelto/pelto.h"

#include <string.h>

extern "C" {

static const QVChar kDq = 0x22, kSq = 0x27, kDot = 0x2e, kSemi = 0x3b;

QVString *peltoStringCreate(PELTO_INT *r, const QVChar *text, int64_t len, int32_t hint)
{
    if (r->strings == nullptr)
        return nullptr;
    return r->strings->ops->Create(r->strings, r->pool, text, text != nullptr ? len : 0, hint);
}

int64_t peltoQuotedNameLength(const QVChar *text, int64_t len)
{
    for (int64_t i = 1; i < len; i++) {
        if (text[i] != kDq)
            continue;
        if (i + 1 < len && text[i + 1] == kDq) {
            i++;
            continue;
        }
        return i + 1;
    }
    return 0;
}

// One part of a name, always between double quotes with the quotes inside
// doubled.  An unquoted regular name takes the case the connection folds
// plain identifiers to, so that it names what the same name written bare
// would; any other text is the name exactly.
static QVString *catPart(PELTO_INT *r, QVString *s, const QVChar *part, int64_t len, bool fold)
{
    QVChar buf[256];
    QVChar *folded = nullptr;
    if (fold && qved_isRegularIdentifier(part, len) && (r->identifierCase == 1 || r->identifierCase == 2)) {
        folded = len <= 256 ? buf : (QVChar *)r->pool->ops->Alloc(r->pool, (size_t)len * 4, 0);
        if (folded == nullptr) {
            s->ops->Destroy(s);
            return nullptr;
        }
        memcpy(folded, part, (size_t)len * 4);
        qved_foldIdentifierCase(folded, len, r->identifierCase);
        part = folded;
    }
    s = qved_qvstrcatTextL(s, &kDq, 1);
    s = qved_qvstrqqcatTextL(s, part, (int)len);
    s = qved_qvstrcatTextL(s, &kDq, 1);
    if (folded != nullptr && folded != buf)
        r->pool->ops->Free(r->pool, folded);
    return s;
}

QVString *peltoCatIdentifier(PELTO_INT *r, QVString *s, const QVChar *name, int64_t len)
{
    int64_t i = 0;
    while (s != nullptr && i <= len) {
        const QVChar *part = name + i;
        int64_t rest = len - i;
        int64_t q = rest > 0 && part[0] == kDq ? peltoQuotedNameLength(part, rest) : 0;
        if (q > 0 && (q == rest || part[q] == kDot)) {
            s = qved_qvstrcatTextL(s, part, (int)q); // a well-formed quoted part stays as written
            i += q;
        } else if (rest > 0 && part[0] == kDq) {
            // A quote that does not close: the rest is one name, quoted whole.
            s = catPart(r, s, part, rest, false);
            i = len;
        } else {
            int64_t n = 0;
            while (n < rest && part[n] != kDot)
                n++;
            s = catPart(r, s, part, n, true);
            i += n;
        }
        if (i >= len)
            break;
        s = qved_qvstrcatTextL(s, &kDot, 1); // name[i] is the dot between parts
        i++;
    }
    return s;
}

int peltoSqlHasSeveralStatements(const QVChar *text, int64_t len)
{
    for (int64_t i = 0; i < len; i++) {
        QVChar c = text[i];
        if (c == kSq || c == kDq) {
            // Literal or quoted name: a doubled quote stays inside.
            for (i++; i < len; i++)
                if (text[i] == c) {
                    if (i + 1 < len && text[i + 1] == c)
                        i++;
                    else
                        break;
                }
        } else if (c == '-' && i + 1 < len && text[i + 1] == '-') {
            while (i < len && text[i] != '\n')
                i++;
        } else if (c == '/' && i + 1 < len && text[i + 1] == '*') {
            for (i += 2; i + 1 < len && !(text[i] == '*' && text[i + 1] == '/'); i++) {
            }
            i++;
        } else if (c == kSemi) {
            return 1;
        }
    }
    return 0;
}

} // extern "C"

// Qualified names: the parts of catalog.schema.table and their dotted full
// text, all NUL-terminated copies in the compile pool.
#include "frontend/refs/qualified_names.h"

#include "frontend/build/varlists.h"
#include "frontend/scan/lex_errors.h"
#include "host/identifiers/identifiers.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"

namespace {

int64_t textLen(const QVChar *t) { return t ? zwStrTLen(t) : 0; }

void freeText(comp *c, QVChar *t)
{
    if (t)
        c->pool->ops->Free(c->pool, t);
}

// The present parts joined with ".".
void buildFull(comp *c, QualifiedName *n)
{
    const QVChar *parts[3] = {n->s1, n->s2, n->s3};
    int64_t total = 0;
    for (const QVChar *p : parts)
        if (p)
            total += textLen(p) + 1;
    auto *full = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * size_t(total + 1), 0));
    int64_t at = 0;
    for (const QVChar *p : parts) {
        if (!p)
            continue;
        if (at)
            full[at++] = (QVChar)'.';
        int64_t l = textLen(p);
        zwMemCpy(p, full + at, l * int64_t(sizeof(QVChar)));
        at += l;
    }
    full[at] = 0;
    n->cmp = full;
}

QualifiedName *fromParts(comp *c, const QVChar *cat, int64_t catLen, const QVChar *sch,
                         int64_t schLen, const QVChar *tab, int64_t tabLen)
{
    // A part too long for a name (a quoted one: the scanner cuts the
    // others) is refused with the report a long name gets.
    if (catLen > VEXA_NAME_PART_MAX || schLen > VEXA_NAME_PART_MAX || tabLen > VEXA_NAME_PART_MAX) {
        yyerror3(c, VEXA_MSG_IDENT_TOO_LONG);
        return nullptr;
    }
    auto *n = static_cast<QualifiedName *>(qved_alloc(c, c->pool, sizeof(QualifiedName), QVM_ZERO));
    n->s1 = cat ? qved_textDup(c, c->pool, cat, catLen) : nullptr;
    n->s2 = sch ? qved_textDup(c, c->pool, sch, schLen) : nullptr;
    n->s3 = tab ? qved_textDup(c, c->pool, tab, tabLen) : nullptr;
    n->num = uint32_t((cat != nullptr) + (sch != nullptr) + (tab != nullptr));
    if (n->num == 1 && n->s3 && !n->s1 && !n->s2) {
        n->cmp = n->s3;  // a one-level name keeps its text in the full text only
        n->s3 = nullptr;
    } else {
        buildFull(c, n);
    }
    return n;
}

// The first dot of text that stands between parts, not one inside a
// quoted part ("a.b" is one part; a doubled quote inside one leaves it
// quoted); -1 when there is none.
int64_t partDot(const QVChar *text, int64_t len)
{
    bool quoted = false;
    for (int64_t i = 0; i < len; i++) {
        if (text[i] == (QVChar)'"')
            quoted = !quoted;
        else if (text[i] == (QVChar)'.' && !quoted)
            return i;
    }
    return -1;
}

} // namespace

extern "C" {

QualifiedName *nameCreate(comp *c, const QVChar *catalog, const QVChar *schema, const QVChar *table)
{
    return fromParts(c, catalog, textLen(catalog), schema, textLen(schema), table, textLen(table));
}

QualifiedName *nameCreateFromString(comp *c, const QVChar *dotted)
{
    int64_t len = textLen(dotted);
    int64_t d1 = partDot(dotted, len);
    if (d1 < 0)
        return fromParts(c, nullptr, 0, nullptr, 0, dotted, len);
    int64_t rest = len - d1 - 1;
    int64_t d2 = partDot(dotted + d1 + 1, rest);
    if (d2 < 0)
        return fromParts(c, dotted, d1, nullptr, 0, dotted + d1 + 1, rest);
    const QVChar *sch = dotted + d1 + 1;
    return fromParts(c, dotted, d1, sch, d2, sch + d2 + 1, rest - d2 - 1);
}

const QVChar *qved_nameLast(const QualifiedName *name)
{
    return name->num == 1 && !name->s3 ? name->cmp : name->s3;
}

QualifiedName *NormalizeNameAsType(comp *c, QualifiedName *name)
{
    if (!name)
        return nullptr;
    if (name->num == 1 && !name->s3) {
        int64_t l = qved_NormalizeAllIdents(name->cmp, textLen(name->cmp));
        name->cmp[l] = 0;
        return name;
    }
    if (name->s3) {
        int64_t l = qved_NormalizeAllIdents(name->s3, textLen(name->s3));
        name->s3[l] = 0;
    }
    freeText(c, name->cmp);
    buildFull(c, name);
    return name;
}

void FreeName(comp *c, QualifiedName *name)
{
    if (!name)
        return;
    bool sharedFull = name->cmp == name->s1 || name->cmp == name->s2 || name->cmp == name->s3;
    freeText(c, name->s1);
    freeText(c, name->s2);
    freeText(c, name->s3);
    if (!sharedFull)
        freeText(c, name->cmp);
    c->pool->ops->Free(c->pool, name);
}

QualifiedName *qved_copyName(comp *c, QVPool *pool, const QualifiedName *name)
{
    auto *n = static_cast<QualifiedName *>(qved_alloc(c, pool, sizeof(QualifiedName), QVM_ZERO));
    n->num = name->num;
    n->s1 = name->s1 ? qved_textDup(c, pool, name->s1, textLen(name->s1)) : nullptr;
    n->s2 = name->s2 ? qved_textDup(c, pool, name->s2, textLen(name->s2)) : nullptr;
    n->s3 = name->s3 ? qved_textDup(c, pool, name->s3, textLen(name->s3)) : nullptr;
    n->cmp = name->cmp ? qved_textDup(c, pool, name->cmp, textLen(name->cmp)) : nullptr;
    return n;
}

} // extern "C"

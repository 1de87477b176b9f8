// Scopes and the symbols in them: normalised, hashed names in chained
// buckets that double at 80% load.
#include <cstring>
#include <string>

#include "host/symbols/symbols.h"

#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"

#include <qvkernel/containers/qveaa.h>

namespace {

// A name copied and normalised for comparison: on the stack when short,
// else in the scope's pool (given back by the destructor-free release()).
struct NormName {
    // Holds the terminating zero too, so the longest text kept here is VEXA_SYM_NAMEBUF - 1
    // characters.
    QVChar local[VEXA_SYM_NAMEBUF];
    QVChar *text;
    int64_t len;
    // Null while text points to local; otherwise the pool that release() gives text back to.
    QVPool *pool;
    uint32_t hash; // qved_symHash of text
};

// A short text of ASCII characters without '"' and not starting with '.',
// as nearly every name and literal is: copied and hashed in one pass, and
// lower-cased when it starts with a letter or "_" (a name), which is what
// either normalisation and qved_symHash give for it.  False for any other.
bool normaliseAscii(NormName &n, const QVChar *name, int64_t len)
{
    if (len <= 0 || len >= VEXA_SYM_NAMEBUF)
        return false;
    QVChar first = name[0];
    if (first == '.' || first == '"')
        return false;
    bool lower = first == '_' || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    QVChar high = 0;
    bool quote = false;
    uint32_t h = 0;
    for (int64_t i = 0; i < len; i++) {
        QVChar ch = name[i];
        // Any character of 0x80 or above leaves a bit that lifts high to at least 0x80, and ASCII
        // characters cannot, so one test after the loop covers the whole text.
        high |= ch;
        quote |= ch == '"';
        if (lower && ch >= 'A' && ch <= 'Z')
            ch += 32;
        n.local[i] = ch;
        // Equals four rounds of h * 33 + byte over the low byte of ch and three zero bytes,
        // wrapping at 32 bits. It has to agree with qved_symHash, because stored symbols carry
        // that hash.
        h = h * (33u * 33u * 33u * 33u) + (ch & 0xffu) * (33u * 33u * 33u);
    }
    // Giving up here leaves a partly filled local behind, which does no harm: normalise() starts
    // again from the original name.
    if (high >= 0x80 || quote)
        return false;
    n.pool = nullptr;
    // text points into the struct itself, so a NormName is passed by reference; a copy would still
    // point at the first one's buffer.
    n.text = n.local;
    n.len = len;
    n.text[len] = 0;
    // For the single letter "a" (97), h is 97 * 35937 = 3485889, h >> 5 is 108934 and the hash is
    // 3594823.
    n.hash = h + (h >> 5);
    return true;
}

void normalise(NormName &n, htbl *scope, const QVChar *name, int64_t len)
{
    if (normaliseAscii(n, name, len))
        return;
    n.pool = nullptr;
    n.text = n.local;
    if (len >= VEXA_SYM_NAMEBUF) {
        n.pool = scope->pool;
        n.text = static_cast<QVChar *>(
            qved_alloc(scope->c, scope->pool, (size_t)(len + 1) * sizeof(QVChar), 0));
    }
    if (len > 0)
        std::memcpy(n.text, name, (size_t)len * sizeof(QVChar));
    n.text[len] = 0;
    // The scope's flag picks the normaliser, and qved_syment picks by the same flag. Were the two
    // to differ, entered names would not be found again.
    n.len = (scope->flags & VEXA_HTBL_QUOTED_CASE) ? qved_NormalizeUnquotedIdents(n.text, len)
                                                   : qved_NormalizeAllIdents(n.text, len);
    n.text[n.len] = 0;
    n.hash = qved_symHash(n.text, n.len);
}

void release(NormName &n)
{
    if (n.pool)
        n.pool->ops->Free(n.pool, n.text);
}

// Different names can share a bucket and even a hash. The cheap hash and length tests come first,
// and the text comparison decides.
bool sameName(const Sym *s, uint32_t hash, const NormName &n)
{
    return s->hash == hash && s->namelen == n.len &&
           std::memcmp(s->name, n.text, (size_t)n.len * sizeof(QVChar)) == 0;
}

bool isCharType(uint32_t t)
{
    return t == VEXA_TypeString || t == VEXA_TypeStringVar || t == VEXA_TypeCharString ||
           t == VEXA_TypeCharStringVar || t == VEXA_TypeYALDChar;
}

// Two literals of one text are one symbol only when their types (and for
// character literals their encodings) agree.
bool literalFits(const Sym *s, uint32_t type, int32_t cei)
{
    // The match is one-sided: a VEXA_TypeCharString literal being looked up accepts a stored
    // VEXA_TypeString one, but not the other way round.
    if (isCharType(type))
        return s->cei == cei &&
               (s->type == type || (type == VEXA_TypeCharString && s->type == VEXA_TypeString));
    return s->type == type;
}

// The name is normalised once, by the starting scope's flags, and that text and hash serve the
// outer scopes too. Only the bucket index is worked out per scope, since bucket counts differ. A
// literal that does not fit is passed over and the walk goes on.
Sym *search(htbl *scope, const NormName &n, uint32_t hash, bool literalRule, uint32_t kind,
            uint32_t type, int32_t cei, bool outer)
{
    for (htbl *h = scope; h; h = outer ? h->outer : nullptr) {
        if (h->buckets && h->nbuckets) {
            for (Sym *s = h->buckets[hash & (h->nbuckets - 1)]; s; s = s->next) {
                if (!sameName(s, hash, n))
                    continue;
                if (literalRule && kind == VEXA_SymLiteral && s->kind == VEXA_SymLiteral &&
                    !literalFits(s, type, cei))
                    continue;
                return s;
            }
        }
        if (!outer)
            break;
    }
    return nullptr;
}

QVChar *copyText(comp *c, QVPool *pool, const QVChar *text, int64_t len)
{
    auto *p = static_cast<QVChar *>(qved_alloc(c, pool, (size_t)(len + 1) * sizeof(QVChar), 0));
    if (len > 0)
        std::memcpy(p, text, (size_t)len * sizeof(QVChar));
    p[len] = 0;
    return p;
}

void grow(htbl *h)
{
    uint32_t old = h->nbuckets;
    auto **b = static_cast<Sym **>(
        qved_alloc(h->c, h->pool, sizeof(Sym *) * old * 2, QVM_ZERO));
    std::memcpy(b, h->buckets, sizeof(Sym *) * old);
    h->pool->ops->Free(h->pool, h->buckets);
    h->buckets = b;
    h->nbuckets = old * 2;
    uint32_t mask = h->nbuckets - 1;
    // Doubling adds one bit to the mask, so a symbol of bucket i either stays or goes to i + old.
    // With 8 buckets growing to 16, hash 13 moves from bucket 5 to 13, while hash 5 stays in 5.
    for (uint32_t i = 0; i < old; i++) {
        Sym **link = &b[i];
        while (Sym *s = *link) {
            if ((s->hash & mask) != i) {
                *link = s->next;
                s->next = b[i + old];
                b[i + old] = s;
            } else {
                link = &s->next;
            }
        }
    }
}

} // namespace

extern "C" {

htbl *qved_allocHash(comp *c, QVPool *pool, uint32_t /*size: every scope starts small*/)
{
    auto *h = static_cast<htbl *>(qved_alloc(c, pool, sizeof(htbl), QVM_ZERO));
    h->pool = pool;
    h->c = c;
    // Bucket counts must be powers of two, because a bucket is picked by masking the hash with
    // nbuckets - 1; grow() keeps this by doubling.
    h->nbuckets = VEXA_HTBL_FIRSTBUCKETS;
    h->buckets = static_cast<Sym **>(
        qved_alloc(c, pool, sizeof(Sym *) * VEXA_HTBL_FIRSTBUCKETS, QVM_ZERO));
    return h;
}

// Gives back the bucket array and the scope itself. The symbols and their names remain allocated
// in the pool.
void qved_freeHash(htbl *scope)
{
    if (!scope)
        return;
    QVPool *pool = scope->pool;
    pool->ops->Free(pool, scope->buckets);
    pool->ops->Free(pool, scope);
}

int qved_isHashAlloced(const htbl *scope) { return scope && scope->buckets; }

// Leaves cur at the first symbol, or null for an empty scope, so a caller tests cur before the
// first htbl_itr_next. Entering symbols during a walk can grow the table and move symbols, making
// the walk skip or repeat some.
void htbl_itr_first(htbl_itr *it, htbl *scope)
{
    it->scope = scope;
    it->bucket = 0;
    it->cur = nullptr;
    if (!scope || !scope->buckets)
        return;
    for (; it->bucket < scope->nbuckets; it->bucket++)
        if ((it->cur = scope->buckets[it->bucket]))
            return;
}

int htbl_itr_next(htbl_itr *it)
{
    if (!it->cur)
        return 0;
    if ((it->cur = it->cur->next))
        return 1;
    for (it->bucket++; it->bucket < it->scope->nbuckets; it->bucket++)
        if ((it->cur = it->scope->buckets[it->bucket]))
            return 1;
    return 0;
}

// Does not look for an existing symbol of the name: entering it twice makes two symbols, so a
// caller wanting one searches first.
Sym *qved_syment(htbl *scope, const QVChar *name, int64_t len)
{
    comp *c = scope->c;
    auto *s = static_cast<Sym *>(qved_alloc(c, scope->pool, sizeof(Sym), QVM_ZERO));
    s->wname = copyText(c, scope->pool, name, len);
    s->wnamelen = (int32_t)len;
    s->name = copyText(c, scope->pool, name, len);
    int64_t nlen = (scope->flags & VEXA_HTBL_QUOTED_CASE)
                       ? qved_NormalizeUnquotedIdents(s->name, len)
                       : qved_NormalizeAllIdents(s->name, len);
    s->name[nlen] = 0;
    s->namelen = (int32_t)nlen;
    // A name that normalising leaves as written (a literal's text among
    // them, however long) is kept once.
    if (nlen == len && (len == 0 || std::memcmp(s->name, s->wname, sizeof(QVChar) * (size_t)len) == 0)) {
        scope->pool->ops->Free(scope->pool, s->name);
        // From here name and wname may be one buffer, so neither can be edited or freed on its
        // own.
        s->name = s->wname;
    }

    bool fixed = c && (c->flags & VEXAC_HTBL_FIXED);
    // Tested before the new symbol is counted: with 8 buckets, 6 symbols give 30 > 32, which is
    // false, and 7 give 35 > 32, so the eighth entry doubles the table. This must precede the
    // choice of bucket below, since growing changes the mask.
    if (!fixed && scope->nbuckets < VEXA_HTBL_MAXBUCKETS &&
        (uint64_t)scope->nsyms * 5 > (uint64_t)scope->nbuckets * 4)
        grow(scope);

    s->hash = qved_symHash(s->name, nlen);
    Sym **head = &scope->buckets[s->hash & (scope->nbuckets - 1)];
    s->next = *head;
    *head = s;
    s->scope = scope;
    // Symbols are numbered from 1 in the order they are entered.
    s->seen = (int32_t)++scope->nsyms;
    return s;
}

void qved_symMoveGeneratedAside(htbl *scope, const QVChar *name, int64_t len)
{
    Sym *s = scope ? qved_symfnd(scope, name, len, 0) : nullptr;
    if (!s || !(s->flags & VEXA_SYMF_GENERATED))
        return;
    comp *c = scope->c;
    std::u32string base(reinterpret_cast<const char32_t *>(s->name), size_t(s->namelen));
    std::u32string fresh;
    // Takes the first free number: if x is to move and x_1 exists in this scope, the new name is
    // x_2.
    for (uint32_t k = 1;; k++) {
        fresh = base + U"_";
        for (char ch : std::to_string(k))
            fresh += char32_t(ch);
        if (!qved_symfnd(scope, reinterpret_cast<const QVChar *>(fresh.data()), int64_t(fresh.size()), 0))
            break;
    }
    // The unlinking relies on the old hash, so it has to come before the name and hash change. The
    // Sym keeps its address and its seen number, and pointers to it remain valid.
    Sym **link = &scope->buckets[s->hash & (scope->nbuckets - 1)];
    while (*link && *link != s)
        link = &(*link)->next;
    if (!*link)
        return;
    *link = s->next;
    auto n = int64_t(fresh.size());
    s->name = copyText(c, scope->pool, reinterpret_cast<const QVChar *>(fresh.data()), n);
    s->wname = copyText(c, scope->pool, reinterpret_cast<const QVChar *>(fresh.data()), n);
    s->namelen = s->wnamelen = int32_t(n);
    s->hash = qved_symHash(s->name, n);
    Sym **head = &scope->buckets[s->hash & (scope->nbuckets - 1)];
    s->next = *head;
    *head = s;
}

Sym *qved_scopeSearch(htbl *scope, const QVChar *name, int64_t len, int literalRule, uint32_t kind,
                      uint32_t type, int32_t cei, int outer)
{
    NormName n;
    normalise(n, scope, name, len);
    Sym *s = search(scope, n, n.hash, literalRule != 0, kind, type, cei, outer != 0);
    release(n);
    return s;
}

Sym *qved_symfnd(htbl *scope, const QVChar *name, int64_t len, int outer)
{
    if (!scope)
        return nullptr;
    // With literalRule 0 the kind, type and cei arguments are not looked at.
    return qved_scopeSearch(scope, name, len, 0, 0, 0, 0, outer);
}

void *qved_createExternSymtab(void *qveaaFactory)
{
    auto *f = static_cast<QVEAAFactory *>(qveaaFactory);
    if (!f)
        return nullptr;
    QVEAAParms p;
    // Parameters not set below are passed as zero.
    std::memset(&p, 0, sizeof p);
    p.keyKind = 64;
    p.growth = 2;
    p.valueSize = 8;
    p.maxEntries = -1;
    QVEAA *a = f->ops->Create(f, &p, nullptr, "extern symbols");
    if (!a)
        return nullptr;
    // Room for four entries to start with and no upper limit: the table
    // holds every variable of the program.
    if (a->ops->ConfigureKeys(a, 4, 3, 0) != 0 || a->ops->ConfigureSizes(a, 4, -1) != 0)
        return nullptr;
    return a;
}

} // extern "C"

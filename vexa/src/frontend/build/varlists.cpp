// Numbered ranges of variable names, and the list nodes of the grammar.
#include "frontend/build/varlists.h"

#include <cstdio>
#include <cstring>

#include "frontend/build/arrays.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

// Turns a numbered range such as x1-x9 into a linked list of variable nodes, and supplies the list
// helpers and node allocators of the grammar. A range passes through parseRange, which has
// splitName cut both names into prefix and number and then checks that the prefixes agree.
// memberName rebuilds one name per number, and qved_rangeVars looks up its symbol and links the
// node. The generic list helpers see nodes only through their leading next pointer. Working
// records and nodes come from the compile pool.
constexpr int64_t kNameCap = 1024;

bool isDigit(QVChar ch) { return ch >= '0' && ch <= '9'; }

// One side of a range, normalised and split into prefix and digits.
struct RangeName {
    QVChar text[kNameCap + 1];
    int64_t len;
    bool quoted;
    int64_t digitsAt, digitsLen; // the trailing digit run
    int64_t number;
};

bool splitName(comp *c, RangeName &r, const QVChar *name)
{
    int64_t n = qved_textLen(name);
    // Longer names are cut to 1024 characters, which leaves room in text for the terminator.
    if (n > kNameCap)
        n = kNameCap;
    std::memcpy(r.text, name, (size_t)n * sizeof(QVChar));
    r.text[n] = 0;
    r.len = qved_NormalizeAllIdents(r.text, n);
    r.text[r.len] = 0;
    if (r.len == 0 || isDigit(r.text[0])) {
        qvedOutputErr(c->vexa, VEXA_MSG_RANGE_DIGIT_START, (int)r.len, r.text);
        return false;
    }
    r.quoted = r.len >= 3 && r.text[0] == '"' && r.text[r.len - 1] == '"';
    // The scan for digits runs backwards and stays inside the quotes. For "ab12" written with its
    // quotes, len is 6, end is 5 and start stops at 3, so the prefix keeps the opening quote and
    // the number is 12.
    int64_t end = r.quoted ? r.len - 1 : r.len;
    int64_t start = end;
    while (start > (r.quoted ? 1 : 0) && isDigit(r.text[start - 1]))
        start--;
    if (start == end) {
        qvedOutputErr(c->vexa, VEXA_MSG_RANGE_NO_NUMBER, (int)r.len, r.text);
        return false;
    }
    r.digitsAt = start;
    r.digitsLen = end - start;
    int64_t v = 0;
    for (int64_t i = start; i < end; i++) {
        v = v * 10 + (r.text[i] - '0');
        // Tested after every digit, so v is at most 0x7fffffff before the next multiplication and
        // cannot overflow. 2147483647 passes and 2147483648 is refused.
        if (v > 0x7fffffff) {
            qvedOutputErr(c->vexa, VEXA_MSG_RANGE_NO_NUMBER, (int)r.len, r.text);
            return false;
        }
    }
    r.number = v;
    return true;
}

struct Range {
    RangeName a, b;
    int width; // digits to print: the width of a number written with a leading zero
};

bool parseRange(comp *c, Range &r, const QVChar *first, const QVChar *second)
{
    if (!splitName(c, r.a, first) || !splitName(c, r.b, second))
        return false;
    // The prefixes are compared without regard to case, and include the opening quote of a quoted
    // name.
    if (!qved_textEqualNoCase(r.a.text, r.a.digitsAt, r.b.text, r.b.digitsAt)) {
        qvedOutputErr(c->vexa, VEXA_MSG_RANGE_PREFIXES, (int)r.a.digitsAt, r.a.text,
                      (int)r.b.digitsAt, r.b.text);
        return false;
    }
    // A leading zero on either end sets the width, the first name going before the second. x8-x10
    // keeps width 1 and gives x8, x9, x10; x1-x03 takes width 2 and gives x01, x02, x03.
    r.width = 1;
    if (r.a.digitsLen > 1 && r.a.text[r.a.digitsAt] == '0')
        r.width = (int)r.a.digitsLen;
    else if (r.b.digitsLen > 1 && r.b.text[r.b.digitsAt] == '0')
        r.width = (int)r.b.digitsLen;
    return true;
}

// The prefix is spelled as in the first name and already holds any opening quote, so only the
// closing one is added after the digits.
int64_t memberName(QVChar *out, const Range &r, int64_t number)
{
    int64_t n = 0;
    for (int64_t i = 0; i < r.a.digitsAt; i++)
        out[n++] = r.a.text[i];
    char digits[24];
    std::snprintf(digits, sizeof digits, "%0*lld", r.width, (long long)number);
    for (const char *p = digits; *p; p++)
        out[n++] = (unsigned char)*p;
    if (r.a.quoted)
        out[n++] = '"';
    out[n] = 0;
    return n;
}

void *zalloc(comp *c, size_t size) { return qved_alloc(c, c->pool, size, QVM_ZERO); }

} // namespace

extern "C" {

int ExpandCommon(comp *c, const QVChar *first, const QVChar *second, int64_t *n1, int64_t *n2,
                 int64_t *prefixLen)
{
    auto *r = static_cast<Range *>(zalloc(c, sizeof(Range)));
    bool ok = parseRange(c, *r, first, second);
    // The outputs are written only on success. The prefix length already counts the opening quote,
    // so one more is added for the closing quote: 3 + 1 = 4 for "ab12" in quotes.
    if (ok) {
        *n1 = r->a.number;
        *n2 = r->b.number;
        *prefixLen = r->a.digitsAt + (r->a.quoted ? 1 : 0);
    } else {
        qved_semerr(c);
    }
    c->pool->ops->Free(c->pool, r);
    return ok ? 1 : 0;
}

VarList *qved_rangeVars(comp *c, const QVChar *first, const QVChar *second)
{
    auto *r = static_cast<Range *>(zalloc(c, sizeof(Range)));
    VarList *head = nullptr;
    if (!parseRange(c, *r, first, second)) {
        qved_semerr(c);
        c->pool->ops->Free(c->pool, r);
        return nullptr;
    }
    VarList **tail = &head;
    int64_t step = r->a.number <= r->b.number ? 1 : -1;
    // The end is tested after the node is linked, so both ends are included in either direction: 5
    // to 3 visits 5, 4, 3, and equal ends give one node.
    for (int64_t k = r->a.number;; k += step) {
        QVChar name[kNameCap + 32];
        int64_t n = memberName(name, *r, k);
        Sym *s = qved_symlkp(VEXAC_CURSCOPE(c), name, n, VEXA_SymVar, VEXA_TypeNone, 0, 1);
        // An unsuitable symbol is reported, yet its node is still linked and the walk goes on.
        if (!qved_symIsOkayInScalarVarlist(s)) {
            qvedSymOutputErr(c, VEXA_MSG_NOT_IN_VARLIST, s);
            qved_semerr(c);
        }
        VarList *node = AllocVarlist(c);
        node->sym = s;
        node->flags = VEXAC_VL_NUMBERED;
        *tail = node;
        tail = &node->next;
        if (k == r->b.number)
            break;
    }
    c->pool->ops->Free(c->pool, r);
    return head;
}

VarList *Expand(comp *c, const QVChar *first, const QVChar *second)
{
    return qved_rangeVars(c, first, second);
}

// Overlay for any list node whose first field is its next pointer. Moving that field in a node
// type breaks the helpers below.
struct Linked {
    Linked *next;
};

void *mergeLists(void *a, void *b)
{
    // Either list may be null. Each call walks the whole of a, so repeated appends to a long list
    // belong in appendToList.
    if (!a)
        return b;
    static_cast<Linked *>(qved_LastVarlist(a))->next = static_cast<Linked *>(b);
    return a;
}

void *appendToList(void *a, void **tail, void *b)
{
    // b may hold several nodes, so the tail moves to b's last node. When a is null the old *tail
    // is ignored; when b is null, only an unknown tail of a non-empty list is filled in.
    if (b) {
        if (!a)
            a = b;
        else
            static_cast<Linked *>(*tail ? *tail : qved_LastVarlist(a))->next = static_cast<Linked *>(b);
        *tail = qved_LastVarlist(b);
    } else if (a && !*tail) {
        *tail = qved_LastVarlist(a);
    }
    return a;
}

void *qved_LastVarlist(void *list)
{
    auto *p = static_cast<Linked *>(list);
    if (!p)
        return nullptr;
    while (p->next)
        p = p->next;
    return p;
}

uint32_t qved_LengthVarlist(const void *list)
{
    uint32_t n = 0;
    for (auto *p = static_cast<const Linked *>(list); p; p = p->next)
        n++;
    return n;
}

// form tells which member of u is valid, so the caller must fill the matching one: u.expr for
// VEXAC_CONS_ONE, u.list for VEXAC_CONS_NESTED.
static ConsItem *consItem(comp *c, uint32_t form, int32_t repeat)
{
    auto *it = static_cast<ConsItem *>(zalloc(c, sizeof(ConsItem)));
    it->form = form;
    it->repeat = repeat;
    return it;
}

ConsItem *AllocConsList(comp *c, int32_t repeat, Expr *value)
{
    ConsItem *it = consItem(c, VEXAC_CONS_ONE, repeat);
    it->u.expr = value;
    return it;
}

ConsItem *AllocConsListNested(comp *c, int32_t repeat, ConsItem *list)
{
    ConsItem *it = consItem(c, VEXAC_CONS_NESTED, repeat);
    it->u.list = list;
    return it;
}

RetainItem *AllocRitem(comp *c, uint32_t kind, void *payload)
{
    auto *it = static_cast<RetainItem *>(zalloc(c, sizeof(RetainItem)));
    it->kind = kind;
    it->payload = payload;
    return it;
}

ScopeQual *AllocScope(comp *c, uint32_t kind, Sym *obj)
{
    auto *q = static_cast<ScopeQual *>(zalloc(c, sizeof(ScopeQual)));
    q->kind = kind;
    q->obj = obj;
    return q;
}

VarnameNode *qved_allocVarnameNodeFlag(comp *c, QVChar *text, uint32_t len, uint32_t flag)
{
    // This memory is not requested zeroed, so every field has to be set here. The node keeps the
    // text pointer itself.
    auto *n = static_cast<VarnameNode *>(qved_alloc(c, c->pool, sizeof(VarnameNode), 0));
    n->next = nullptr;
    n->text = text;
    n->len = len;
    n->flag = flag;
    return n;
}

VarnameNode *qved_allocVarnameNode(comp *c, QVChar *text, uint32_t len)
{
    return qved_allocVarnameNodeFlag(c, text, len, 0);
}

QVChar *zq_strdup(comp *c, const QVChar *text) { return qved_strdup(c, c->pool, text); }

QVChar *qved_textDup(comp *c, QVPool *pool, const QVChar *text, int64_t len)
{
    auto *copy = static_cast<QVChar *>(qved_alloc(c, pool, sizeof(QVChar) * (size_t)(len + 1), 0));
    // A null text is accepted when len is 0 and yields an empty string; len must not be negative.
    if (len > 0)
        std::memcpy(copy, text, sizeof(QVChar) * (size_t)len);
    copy[len] = 0;
    return copy;
}

} // extern "C"

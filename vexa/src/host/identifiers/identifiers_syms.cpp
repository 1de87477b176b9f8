// Identifier and type helpers over symbols, scopes and expressions.
#include "host/identifiers/identifiers_syms.h"

#include "core/vexa_int.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"
#include "host/strings/string_builders.h"

#include <cstring>

namespace {

// Answers the compile's questions about expressions, symbols and scopes, and builds strings and C
// names for it. The constant tests share one recursive walk, which for numeric trees can keep its
// answers in a table hung on the compile context; that table is begun before, and ended after, a
// phase in which the tree does not change. Type texts go through a TypeRec whatever they start
// from. The accessors for scalars, temporaries and arrays strip parentheses first, and a name
// lookup normalises a copy of the name before hashing it.
bool isCharType(uint32_t t) { return t >= VEXA_TypeYALDChar && t <= VEXA_TypeStringVar; }
bool isBinaryType(uint32_t t) {
    return t == VEXA_TypeYALDBinary || t == VEXA_TypeBinary || t == VEXA_TypeBinaryVar;
}

bool isLiteral(const Sym *s) { return s != nullptr && s->kind == VEXA_SymLiteral; }

}  // namespace

// The answers for operator nodes while the code is generated, so that
// asking of every node of a chain costs O(n) in all rather than O(n) each:
// an open-addressed table of node addresses (the tree does not change
// while the code is generated).  Each answer is kept for the division rule
// it was given under: bit 1 known and bit 2 the answer with divisions
// counting, bits 4 and 8 without.
struct ConstTreeMemo {
    // Runs parallel to answers: answers[i] belongs to keys[i], and a null key marks a free slot.
    const Expr **keys;
    uint8_t *answers;
    // cap is 0 until the first answer is stored and a power of two from then on; n counts the
    // occupied slots.
    uint32_t cap, n;
};

namespace {

// Gives the slot holding the node, or the free slot where it would go. The probe is sure to end
// because memoPut keeps at least half of the slots free; cap must not be 0 here.
uint32_t memoSlot(const ConstTreeMemo *m, const Expr *e) {
    uint64_t h = reinterpret_cast<uintptr_t>(e) * 0x9E3779B97F4A7C15ull;
    // Takes the upper half of the product, where the address bits are well mixed; the mask works
    // only for a power of two.
    uint32_t i = uint32_t(h >> 32) & (m->cap - 1);
    while (m->keys[i] != nullptr && m->keys[i] != e) i = (i + 1) & (m->cap - 1);
    return i;
}

// With divisions counting, false gives 1 and true gives 3; without, false gives 4 and true gives
// 12.
uint8_t memoBits(bool divisionCounts, bool answer) {
    return uint8_t(divisionCounts ? (1 | (answer ? 2 : 0)) : (4 | (answer ? 8 : 0)));
}

void memoPut(comp *c, const Expr *e, bool divisionCounts, bool answer) {
    ConstTreeMemo *m = c->constTreeMemo;
    // Grows before the table is more than half full: the 129th node needs 2 * 129 = 258, more than
    // 256, so the table doubles to 512.
    if (2 * (m->n + 1) > m->cap) {
        ConstTreeMemo grown{};
        grown.cap = m->cap ? m->cap * 2 : 256;
        // The zero fill matters: null keys are what mark the slots free.
        grown.keys = static_cast<const Expr **>(qved_alloc(c, c->pool, sizeof(Expr *) * grown.cap, QVM_ZERO));
        grown.answers = static_cast<uint8_t *>(qved_alloc(c, c->pool, grown.cap, QVM_ZERO));
        for (uint32_t i = 0; i < m->cap; i++)
            if (m->keys[i] != nullptr) {
                // A slot depends on cap, so each key is placed anew and its answer byte moves with
                // it.
                uint32_t j = memoSlot(&grown, m->keys[i]);
                grown.keys[j] = m->keys[i];
                grown.answers[j] = m->answers[i];
            }
        grown.n = m->n;
        if (m->keys != nullptr) {
            c->pool->ops->Free(c->pool, m->keys);
            c->pool->ops->Free(c->pool, m->answers);
        }
        *m = grown;
    }
    uint32_t i = memoSlot(m, e);
    // A node already stored under the other division rule is not counted again.
    if (m->keys[i] == nullptr) {
        m->n++;
        m->answers[i] = 0;
    }
    m->keys[i] = e;
    // Adds to the bits already there, so both rules keep their answers: 3 followed by 4 gives 7,
    // constant with divisions counting and not constant without.
    m->answers[i] = uint8_t(m->answers[i] | memoBits(divisionCounts, answer));
}

// A missing operand counts as constant, and node kinds other than scalars and operators do not.
// The memo does not record which leaf test gave an answer, so callers sharing a table must pass
// the same test.
template <typename Leaf>
bool constantWalk(const Expr *e, Leaf leaf, bool divisionCounts, comp *memo = nullptr) {
    if (e == nullptr) return true;
    switch (e->kind) {
    case VEXAC_ExprScalar: return leaf(e);
    case VEXAC_ExprUnOp:
    case VEXAC_ExprBinOp: {
        // An empty table has no slots to probe, so cap is checked before memoSlot.
        if (memo != nullptr && memo->constTreeMemo != nullptr && memo->constTreeMemo->cap != 0) {
            const ConstTreeMemo *m = memo->constTreeMemo;
            uint32_t i = memoSlot(m, e);
            const uint8_t known = divisionCounts ? 1 : 4;
            // The answer bit sits just above its known bit: 1 goes with 2, and 4 with 8.
            if (m->keys[i] == e && (m->answers[i] & known)) return (m->answers[i] & (known << 1)) != 0;
        }
        // An assignment is judged by its right side alone. When divisions do not count, 4 / 2 + 1
        // is not constant although its leaves are literals: the division gives false and the right
        // operand is not walked.
        bool answer;
        if (e->kind == VEXAC_ExprUnOp)
            answer = constantWalk(e->left.expr, leaf, divisionCounts, memo);
        else if (e->u.op == VEXAC_ExprAsgn)
            answer = constantWalk(e->right.expr, leaf, divisionCounts, memo);
        else if (e->u.op == VEXAC_ExprDiv && !divisionCounts)
            answer = false;
        else
            answer = constantWalk(e->left.expr, leaf, divisionCounts, memo) &&
                     constantWalk(e->right.expr, leaf, divisionCounts, memo);
        // The recursion may have grown the table, so memoPut looks the slot up again.
        if (memo != nullptr && memo->constTreeMemo != nullptr) memoPut(memo, e, divisionCounts, answer);
        return answer;
    }
    default: return false;
    }
}

bool dbzIgnore(comp *c) {
    // parmFlags byte 6, bit 128: DBZ_IGNORE
    return c != nullptr && c->vexa != nullptr && (c->vexa->parmFlags[6] & 0x80) != 0;
}

}  // namespace

extern "C" {

void qved_qvts2type(VEXA_INT *vexa, int32_t sqltype, TypeRec *t) {
    std::memset(t, 0, sizeof *t);
    if (qved_qvtsTypeIsVarying(sqltype)) t->flags = VEXA_SYMF_VARYING;
    t->type = qved_qvtsType2vexaType(vexa, sqltype);
    t->attr1 = 1;
}

const QVChar *qved_TypeText(const TypeRec *t) {
    return qved_TypeTextOf(static_cast<uint32_t>(t->type), t->flags);
}

const QVChar *qved_TypeTextSym(const Sym *sym) {
    TypeRec t;
    qved_sym2type(sym, &t);
    return qved_TypeText(&t);
}

const QVChar *qved_TypeTextExpr(const Expr *e) {
    TypeRec t;
    qved_expr2type(e, &t);
    return qved_TypeText(&t);
}

const QVChar *qved_QVTSType2TypeText(VEXA_INT *vexa, int32_t sqltype) {
    TypeRec t;
    qved_qvts2type(vexa, sqltype, &t);
    return qved_TypeText(&t);
}

Expr *qved_bareExpr(Expr *e) {
    while (e != nullptr && e->kind == VEXAC_ExprParen) e = e->u.expr;
    return e;
}

Sym *qved_exprScalar(Expr *e) {
    e = qved_bareExpr(e);
    return (e != nullptr && e->kind == VEXAC_ExprScalar) ? e->u.sym : nullptr;
}

Sym *qved_exprTemp(Expr *e) {
    e = qved_bareExpr(e);
    return (e != nullptr && e->kind != VEXAC_ExprScalar) ? e->temp : nullptr;
}

Sym *qved_exprSymbol(Expr *e) {
    Sym *s = qved_exprScalar(e);
    return s != nullptr ? s : qved_exprTemp(e);
}

Sym *qved_exprArray(Expr *e) {
    e = qved_bareExpr(e);
    return (e != nullptr && e->kind == VEXAC_ExprArr) ? e->u.sym : nullptr;
}

// Asks for the VEXA_SYMF_CONS flag besides the literal kind, which the string test below does not.
// Parentheses are not stripped here.
int qved_numericConstantOp(const Expr *e) {
    if (e == nullptr || e->kind != VEXAC_ExprScalar || !isLiteral(e->u.sym)) return 0;
    const Sym *s = e->u.sym;
    return s->type >= VEXA_TypeTinyInt && s->type <= VEXA_TypeDouble &&
           (s->flags & VEXA_SYMF_CONS) != 0;
}

int qved_stringConstantOp(const Expr *e) {
    return e != nullptr && e->kind == VEXAC_ExprScalar && isLiteral(e->u.sym) &&
           isCharType(e->u.sym->type);
}

// Takes string literals too, so it walks without the memo, whose answers belong to the numeric
// test.
int qved_constantTree(const Expr *e) {
    return constantWalk(e, [](const Expr *x) { return isLiteral(x->u.sym); }, true);
}

void qved_constTreeMemoBegin(comp *c) {
    c->constTreeMemo = static_cast<ConstTreeMemo *>(qved_alloc(c, c->pool, sizeof(ConstTreeMemo), QVM_ZERO));
}

// Only detaches the table; its memory stays with the compile's pool, and later walks compute their
// answers afresh.
void qved_constTreeMemoEnd(comp *c) { c->constTreeMemo = nullptr; }

int qved_numericConstantTree(comp *c, const Expr *e) {
    return constantWalk(e, [](const Expr *x) { return qved_numericConstantOp(x) != 0; },
                        !dbzIgnore(c), c);
}

// Judges this one node and does not descend into its operands; a caller that cares about them must
// ask for each.
int qved_ExprHasSideEffect(const Expr *e) {
    if (e == nullptr) return 0;
    switch (e->kind) {
    case VEXAC_ExprScalar: return 0;
    case VEXAC_ExprArr: return e->left.list != nullptr || e->temp != nullptr;
    case VEXAC_ExprMeth:
    case VEXAC_ExprThread:
    case VEXAC_ExprNew:
    case VEXAC_ExprDelete: return 1;
    default: return e->temp != nullptr;
    }
}

int qved_isVstring(const Sym *s) {
    return s != nullptr && isCharType(s->type) && (qved_symStorageFlags(s) & VEXA_SYMF_VARYING) != 0;
}

int qved_isVbinary(const Sym *s) {
    return s != nullptr && isBinaryType(s->type) && (qved_symStorageFlags(s) & VEXA_SYMF_VARYING) != 0;
}

Sym *qvedGetSym(htbl *scope, const QVChar *name, int64_t len, int outer) {
    if (scope == nullptr || name == nullptr || len < 0) return nullptr;
    QVChar local[VEXA_SYM_NAMEBUF];
    QVChar *copy = qved_buf_or_dup(local, VEXA_SYM_NAMEBUF, name, len, scope->pool);
    if (copy == nullptr) return nullptr;
    // Normalising can shorten the name: "abc" in quotes goes from 5 characters to 3, so n replaces
    // len from here on.
    int64_t n = qved_NormalizeAllIdents(copy, len);
    uint32_t key = qved_symHash(copy, n);
    Sym *found = nullptr;
    // Goes from the inner scope outwards and stops at the first match, so an inner name hides an
    // outer one. The one hash serves each scope; the bucket mask needs nbuckets to be a power of
    // two.
    for (htbl *h = scope; h != nullptr && found == nullptr; h = outer ? h->outer : nullptr) {
        if (h->buckets != nullptr && h->nbuckets != 0)
            for (Sym *s = h->buckets[key & (h->nbuckets - 1)]; s != nullptr; s = s->next)
                if (s->hash == key && s->namelen == n &&
                    std::memcmp(s->name, copy, static_cast<size_t>(n) * sizeof(QVChar)) == 0) {
                    found = s;
                    break;
                }
        if (!outer) break;
    }
    // The copy came from the pool only when the name did not fit the local buffer.
    if (copy != local) scope->pool->ops->Free(scope->pool, copy);
    return found;
}

htbl *qvedGetGlobalHtbl(htbl *scope) {
    while (scope != nullptr && scope->outer != nullptr) scope = scope->outer;
    return scope;
}

QVString *qved_stringCreate(comp *c, const QVChar *text, int64_t len) {
    // A length of 0 asks for the text to be measured, so such text must be terminated.
    if (len == 0 && text != nullptr) len = zwStrTLen(text);
    VEXA_INT *vexa = c->vexa;
    QVPool *pool = vexa->packagePool != nullptr ? vexa->packagePool : vexa->pool;
    QVString *s = qved_qvstrdupTextL(vexa, pool, text, static_cast<int>(len));
    if (s == nullptr) {
        qvedOutputErr(vexa, QV_NOMEM);
        // Does not return, so callers never get null.
        qved_ljmp_comp(c, VEXA_RC_NOMEM);
    }
    return s;
}

char *qved_CreatePrefixedCompilerName(comp *c, QVPool *pool, const char *prefix,
                                      const QVChar *text, int64_t len) {
    size_t need = VEXA_ENCODED_NAME_SIZE(len);
    // The buffer is kept for reuse. Its first 256 bytes serve names of up to 27 characters (4 + 9
    // * 27 + 3 = 250); 28 need 259 and a new buffer.
    if (c->nameBuf == nullptr || c->nameBufCap < need) {
        size_t cap = need < 256 ? 256 : need;
        c->nameBuf = static_cast<char *>(qved_alloc(c, c->pool, cap, 0));
        c->nameBufCap = cap;
    }
    qved_encodeNameForCompiler(c->nameBuf, text, len);
    // Leaves the length of the encoded name in the context, without the prefix.
    c->nameLen = std::strlen(c->nameBuf);
    size_t plen = prefix != nullptr ? std::strlen(prefix) : 0;
    char *out = static_cast<char *>(qved_alloc(c, pool, plen + c->nameLen + 1, 0));
    if (plen) std::memcpy(out, prefix, plen);
    // The extra byte carries the terminating NUL; the prefix goes in front as given, not encoded.
    std::memcpy(out + plen, c->nameBuf, c->nameLen + 1);
    return out;
}

char *qved_CreateCompilerName(comp *c, QVPool *pool, const QVChar *text, int64_t len) {
    return qved_CreatePrefixedCompilerName(c, pool, nullptr, text, len);
}

int32_t vexa_cei(VEXA_INT *vexa) { return vexa->cei; }

}  // extern "C"

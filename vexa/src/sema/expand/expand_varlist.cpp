// Variable lists made plain: each prefix, range or type selection is
// replaced by the global variables it selects, in declaration order.
#include "sema/expand/expand.h"

#include <qvkernel/kernel/nls.h>

#include "core/sym.h"
#include "core/vexa_int.h"
#include "core/zq_gram.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/varlists.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "sema/sema_messages.h"
#include "sema/sema_text.h"
#include "sema/symtab.h"

namespace {

// Replaces the pattern nodes of a variable list in place and leaves plain nodes where they stand.
// ExpandVarlist reads each pattern into a Pattern value, scans the global scope for the symbols it
// selects, splices their nodes in where the pattern was and frees the pattern node. The seen
// number of the symbols gives the order, both for the ends of a range and for sorting a selection.
// The first node of a finished list carries a mark, so a second call returns it untouched. The
// length helper below takes null as empty text.
int64_t textLen(const QVChar *t)
{
    int64_t n = 0;
    while (t && t[n])
        n++;
    return n;
}

// What one pattern node selects.
struct Pattern {
    // The form decides which of the other fields counts: type, prefix, or the pair from and to.
    // The rest stay zero.
    uint32_t form;
    uint32_t type = 0;
    PrefixEntry prefix{};
    int32_t from = 0, to = 0;
};

bool selects(const Pattern &p, const Sym *s)
{
    switch (p.form) {
    case VEXAC_VL_TYPE: return s->type == p.type;
    case VEXAC_VL_PREFIX: return qved_PrefixCoversSymName(&p.prefix, s) != 0;
    // Both ends belong to the range: with from 3 and to 7, symbols seen at 3 and at 7 are selected
    // too.
    case VEXAC_VL_RANGE: return s->seen >= p.from && s->seen <= p.to;
    default: return true;
    }
}

bool isCharacter(uint32_t t) { return qved_typeIsChar(t); }

// The name of an encoding as text, or false when the kernel does not know it.
bool encodingName(comp *c, int32_t cei, QVChar *out, size_t cap)
{
    QVNls *nls = c->vexa ? c->vexa->nls : nullptr;
    const QVNlsEncProps *props = nullptr;
    if (!nls || nls->ops->EncodingProperties(nls, cei, &props) != 0 || !props || !props->name)
        return false;
    qved_formatQV(out, cap, "%s", props->name);
    return true;
}

// Whether a selected symbol fits the array; a mismatch is reported when
// the node selects by name.
bool fitsArray(comp *c, const Sym *s, const Sym *array, bool report)
{
    auto typeText = [](const Sym *x) { return qved_TypeTextOf(x->type, x->flags); };
    // The checks end at the first mismatch, so a symbol gets at most one message. Lengths are
    // compared only between equal types.
    if (s->type != array->type) {
        if (report)
            qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_TYPE, s->namelen, s->name, typeText(s),
                          array->namelen, array->name, typeText(array));
        return false;
    }
    if (isCharacter(s->type) && s->cei != array->cei) {
        if (report) {
            QVChar a[64], b[64];
            // Encoding names are used only when both can be found; otherwise the message shows the
            // two numbers.
            if (encodingName(c, s->cei, a, 64) && encodingName(c, array->cei, b, 64))
                qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_ENCODING, s->namelen, s->name, typeText(s),
                              a, array->namelen, array->name, typeText(array), b);
            else
                qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_CEI, s->namelen, s->name, typeText(s), s->cei,
                              array->namelen, array->name, typeText(array), array->cei);
        }
        return false;
    }
    bool decimal = s->type == VEXA_TypeDec || s->type == VEXA_TypeNum;
    if (decimal && (s->length != array->length || s->scale != array->scale)) {
        if (report)
            qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_PRECISION, s->namelen, s->name, typeText(s),
                          (int32_t)s->length, s->scale, array->namelen, array->name, typeText(array),
                          (int32_t)array->length, array->scale);
        return false;
    }
    if (s->length != array->length) {
        if (report)
            qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_LENGTH, s->namelen, s->name, typeText(s),
                          (int32_t)s->length, array->namelen, array->name, typeText(array),
                          (int32_t)array->length);
        return false;
    }
    return true;
}

// Reads a pattern node; false after a reported error.
bool readPattern(comp *c, VarList *n, Pattern *p)
{
    p->form = n->flags & VEXAC_VL_FORMS;
    if (p->form == VEXAC_VL_TYPE) {
        p->type = n->a.type;
        return true;
    }
    if (p->form == VEXAC_VL_PREFIX) {
        // The prefix is normalized inside the node's own buffer and cut at its new length. The
        // pattern then points into that buffer, so the node must not be released before the
        // selection is done.
        auto *text = const_cast<QVChar *>(n->a.prefix);
        int64_t len = qved_NormalizeAllIdents(text, textLen(text));
        text[len] = 0;
        p->prefix.flags = VEXA_PREFIX_ACTIVE;
        p->prefix.text = text;
        return true;
    }
    if (p->form != VEXAC_VL_RANGE)
        return true;
    // In a range node the to field holds the name of the far end as text, hence the cast.
    const QVChar *names[2] = {n->a.prefix, reinterpret_cast<const QVChar *>(n->to)};
    Sym *ends[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; i++) {
        int64_t len = textLen(names[i]);
        ends[i] = qved_symfnd(VEXAC_GLOBALSCOPE(c), names[i], len, 0);
        if (!ends[i]) {
            qvedOutputErr(c->vexa, VEXA_MSG_ELEMENT_NOT_IO, (int32_t)len, names[i]);
            c->flags |= VEXAC_SEMERR;
            return false;
        }
    }
    // Only a falling pair is refused: ends seen at 7 and 3 fail, 3 and 7 pass, and so does the
    // same variable at both ends.
    if (ends[0]->seen > ends[1]->seen) {
        qvedSym2OutputErr(c, VEXA_MSG_RANGE_ORDER, ends[0], ends[1]);
        c->flags |= VEXAC_SEMERR;
        return false;
    }
    p->from = ends[0]->seen;
    p->to = ends[1]->seen;
    return true;
}

// The nodes of every symbol the pattern selects, in ascending serial order.
VarList *selected(comp *c, const Pattern &p, int kind, const Sym *array)
{
    VarList *head = nullptr;
    bool byName = p.form == VEXAC_VL_PREFIX || p.form == VEXAC_VL_RANGE;
    htbl_itr it;
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        // The compiler's own marker of the null object's class is no variable.
        if (s == c->nullClass || !qved_symIsOkayInScalarVarlist(s) || !selects(p, s))
            continue;
        // Only a plain variable the pattern selects is typed here.
        if (s->type == VEXA_TypeNone)
            qved_symSetTypeDouble(c, s);
        // An untyped variable must have become a double before this test, because the fit is
        // judged by type first.
        if (kind == T_VARARRAY && array && !fitsArray(c, s, array, byName))
            continue;
        VarList *node = AllocVarlist(c);
        node->sym = s;
        // markKeepDrop looks for this flag to let DROP win over a variable that only a KEEP
        // pattern selected.
        node->flags = VEXAC_VL_MADE;
        // The table's order need not be declaration order, so each node is inserted by its seen
        // number: 5 goes between 2 and 9. Working on the link itself, not on a node, spares a
        // special case for the head.
        VarList **at = &head;
        while (*at && (*at)->sym->seen < s->seen)
            at = &(*at)->next;
        node->next = *at;
        *at = node;
    }
    return head;
}

void release(comp *c, VarList *n)
{
    // In a type node the field a carries a type and not text, so only the node itself is freed.
    if (n->flags & (VEXAC_VL_PREFIX | VEXAC_VL_RANGE)) {
        if (n->a.prefix)
            c->pool->ops->Free(c->pool, const_cast<QVChar *>(n->a.prefix));
        if ((n->flags & VEXAC_VL_RANGE) && n->to)
            c->pool->ops->Free(c->pool, n->to);
    }
    c->pool->ops->Free(c->pool, n);
}

} // namespace

extern "C" VarList *ExpandVarlist(comp *c, int kind, Sym *array, VarList *list)
{
    if (!list || (list->flags & VEXAC_VL_DONE))
        return list;
    VarList *prev = nullptr;
    for (VarList *n = list; n;) {
        if (!(n->flags & VEXAC_VL_FORMS)) {
            // A variable written out by name and still untyped becomes a double here, as those
            // found by a pattern do in selected. Constants are left alone.
            Sym *s = n->sym;
            if (s && s->type == VEXA_TypeNone && s->kind == VEXA_SymVar && !qved_symIsConst(s))
                qved_symSetTypeDouble(c, s);
            prev = n;
            n = n->next;
            continue;
        }
        Pattern p{};
        if (!readPattern(c, n, &p))
            return nullptr;
        VarList *made = selected(c, p, kind, array);
        // Read before the splice and the release, since the node and its link are gone afterwards.
        VarList *after = n->next;
        VarList *last = made ? static_cast<VarList *>(qved_LastVarlist(made)) : nullptr;
        // If a pattern between a and b selects x1 and x2, a is linked to x1, x2 to b, and prev
        // moves to x2. If it selects nothing, a is linked straight to b and prev stays. With no
        // prev, the head of the list changes instead.
        if (made) {
            last->next = after;
            (prev ? prev->next : list) = made;
            prev = last;
        } else {
            (prev ? prev->next : list) = after;
        }
        release(c, n);
        n = after;
    }
    // Patterns that select nothing can leave the list empty, and then there is no node to carry
    // the mark.
    if (list)
        list->flags |= VEXAC_VL_DONE;
    return list;
}

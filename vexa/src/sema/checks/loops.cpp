// Loops and their targets: the loop stack, DO with its index and parts,
// labels, and the labels CONTINUE and LEAVE jump to.
#include "sema/checks/checks.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "frontend/build/build_stmt.h"
#include "host/kernel_access.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/sema_text.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"
#include "sema/pool_array.h"
#include "sema/walk/walk.h"

namespace {

constexpr uint32_t kLoopStackGrowth = 5;

// An iterative DO: one with an index, a WHILE or an UNTIL.
bool iterative(const Stmt *d)
{
    // A plain DO group has none of the three. CONTINUE passes over such a group, while LEAVE can
    // still target it.
    return d->u.dos.index || d->u.dos.whileExpr || d->u.dos.untilExpr;
}

// "_CONTINUE_%d_" or "_LEAVE_%d_" with the next label number, interned in
// the current method.
InternedName *compilerLabel(comp *c, const char *kind)
{
    // Forty characters are enough: the longest text, _CONTINUE_4294967295_, has 21 plus the
    // terminator. Both kinds draw on one counter, incremented before use, so _CONTINUE_1_ is
    // followed by _LEAVE_2_ and not by _LEAVE_1_.
    char text[40];
    int n = std::snprintf(text, sizeof text, "_%s_%u_", kind, ++c->labelCounter);
    QVChar name[40];
    for (int i = 0; i < n; i++)
        name[i] = (unsigned char)text[i];
    name[n] = 0;
    return qved_enl(c, name, n);
}

// Whether a label statement with the name stands right in front of the Do
// (the front end puts a Null statement after each label).
bool labelledWith(const Stmt *d, const InternedName *name)
{
    // The search runs backwards over labels and Null statements and ends at the first statement of
    // another kind. With A: B: DO, both A and B therefore name the loop.
    for (const Stmt *p = d->prev; p; p = p->prev) {
        if (p->kind == VEXAC_StmtNull)
            continue;
        if (p->kind != VEXAC_StmtLabel)
            return false;
        const InternedName *l = p->u.label.name;
        // The same pointer settles it at once; otherwise equal length and text count as the same
        // label.
        if (l == name ||
            (l && l->len == name->len && std::memcmp(l->text, name->text, sizeof(QVChar) * l->len) == 0))
            return true;
    }
    return false;
}

bool widerThanIndex(uint32_t part, uint32_t index)
{
    // Relies on the numeric order of the type codes: among numeric types the larger code counts as
    // the wider type.
    return qved_typeIsNumeric(part) && qved_typeIsNumeric(index) && part > index;
}

// The type stop and by are converted to for an index of type t.
uint32_t loopPartType(uint32_t part, uint32_t t)
{
    // An integer TO with a decimal index becomes Dec, and a decimal BY with a Double index becomes
    // Double. A decimal part with an integer index keeps its own type.
    if (qved_typeIsInteger(part) && qved_typeIsDecimal(t))
        return VEXA_TypeDec;
    bool realIndex = t == VEXA_TypeReal || t == VEXA_TypeDouble || !qved_typeIsInteger(t);
    if (qved_typeIsDecimal(part) && realIndex && !qved_typeIsDecimal(t))
        return VEXA_TypeDouble;
    return part;
}

Expr *condition(comp *c, Expr *e)
{
    // An absent condition stays null, so callers may store the result back without testing first.
    if (!e)
        return nullptr;
    WalkExpr(c, e);
    return AsNumericScalar(c, e);
}

} // namespace

extern "C" {

void qved_pushLoop(comp *c, Stmt *d)
{
    qved_poolAppend(c, c->loops, c->nloops, c->caploops, d, kLoopStackGrowth);
}

void qved_popLoop(comp *c)
{
    // An empty stack stays empty. A count that ran below zero would send the downward searches of
    // CONTINUE and LEAVE outside the array.
    if (c->nloops)
        c->nloops--;
}

// Every return after the push must pop the loop again, or later CONTINUE and LEAVE statements
// would find a loop that has ended. Converted expressions replace the originals in the statement.
void DoStmt(comp *c, Stmt *s)
{
    auto &d = s->u.dos;
    qved_pushLoop(c, s);
    Sym *index = d.index;
    if (index) {
        // The index is held as a symbol, so a scalar expression is built only to put it through
        // the usual checks; it is not stored in the statement.
        Expr *ix = qved_newScalar(c, index, s->line, c->curMethod);
        WalkExpr(c, ix);
        ValueKindCheck(c, ix, VEXA_VK_SCALAR);
    }
    WalkExpr(c, d.start);
    WalkExpr(c, d.to);
    WalkExpr(c, d.by);
    // Without a numeric index the bounds have no type to be converted to. The body is then left
    // unchecked and code generation is barred.
    if (index && !qved_typeIsNumeric(index->type)) {
        QVChar text[48];
        qved_formatQV(text, 48, "%s", "Loop variable must be a scalar numeric");
        qvedMessageToJnl(c->jnl, VEXA_JNL_INTERNAL, 0, text);
        qvedOutputErrLineSym(c, VEXA_MSG_DO_INDEX_TYPE, s->line, index);
        c->flags |= VEXAC_NOCODEGEN;
        qved_popLoop(c);
        return;
    }
    if (d.start)
        d.start = AsNumericScalar(c, d.start);
    if (d.to)
        d.to = AsNumericScalar(c, d.to);
    if (d.by)
        d.by = AsNumericScalar(c, d.by);
    if (index) {
        uint32_t t = index->type;
        struct Part {
            Expr **e;
            const char *word;
        } parts[] = {{&d.start, "from"}, {&d.to, "to"}, {&d.by, "by"}};
        // A wider part is reported, but no failure flag is set and checking goes on. This has to
        // precede the conversions below, which change the types being compared.
        for (const Part &p : parts) {
            if (!*p.e || !widerThanIndex((*p.e)->type, t))
                continue;
            QVChar word[8];
            qved_formatQV(word, 8, "%s", p.word);
            qvedOutputErr(c->vexa, VEXA_MSG_LOOP_PART_WIDER, s->line, index->namelen, index->name,
                          qved_TypeTextOf(t, index->flags), word, qved_TypeTextOf((*p.e)->type, 0));
        }
        for (Expr **p : {&d.to, &d.by})
            if (*p)
                *p = CheckTypeAndConvert(c, *p, loopPartType((*p)->type, t), 0, VEXA_CEI_DEFAULT);
        // The start value takes the index's own type, and only when one of the two is decimal;
        // other pairs are left as they are here.
        if (d.start && (qved_typeIsDecimal(t) || qved_typeIsDecimal(d.start->type)))
            d.start = CheckTypeAndConvert(c, d.start, t, 0, VEXA_CEI_DEFAULT);
    }
    if (d.whileExpr) {
        Expr *paren = qved_newExpr(c, VEXAC_ExprParen, d.whileExpr->line, d.whileExpr->method);
        paren->u.expr = d.whileExpr;
        d.whileExpr = condition(c, paren);
    }
    d.untilExpr = condition(c, d.untilExpr);
    // The body is walked while this loop is on top of the stack, so its CONTINUE and LEAVE
    // statements can find it.
    qved_walkStmtList(c, d.body);
    qved_popLoop(c);
}

void qved_labelStmt(comp *c, Stmt *s)
{
    InternedName *name = s->u.label.name;
    if (!name)
        return;
    // The mark sits on the interned name, so a second label statement with the same name is
    // recognised here.
    if (name->flags & VEXAC_LABEL_DEFINED) {
        qvedOutputErr(c->vexa, VEXA_MSG_LABEL_TWICE, name->len, name->text);
        c->flags |= VEXAC_NOCODEGEN;
    }
    name->flags |= VEXAC_LABEL_DEFINED;
}

void qved_continueStmt(comp *c, Stmt *s)
{
    // The test comes before the decrement, so i runs from nloops - 1 down to 0 without wrapping,
    // innermost loop first.
    for (uint32_t i = c->nloops; i-- > 0;) {
        Stmt *d = c->loops[i];
        if (!iterative(d))
            continue;
        // The first CONTINUE makes the label and later ones share it. It is marked defined at once
        // because no label statement is added for it here.
        if (!d->u.dos.continueLabel) {
            d->u.dos.continueLabel = compilerLabel(c, "CONTINUE");
            d->u.dos.continueLabel->flags |= VEXAC_LABEL_DEFINED;
        }
        s->u.label.name = d->u.dos.continueLabel;
        return;
    }
    qvedOutputErr(c->vexa, VEXA_MSG_CONTINUE_NO_LOOP);
    c->flags |= VEXAC_NOCODEGEN;
}

void qved_leaveStmt(comp *c, Stmt *s)
{
    InternedName *written = s->u.label.name;
    Stmt *target = nullptr;
    for (uint32_t i = c->nloops; i-- > 0 && !target;) {
        Stmt *d = c->loops[i];
        // A written label may pick an outer loop. Without one, the innermost DO not flagged DOWRAP
        // is taken.
        if (written ? labelledWith(d, written) : !(d->flags & VEXAC_STMT_DOWRAP))
            target = d;
    }
    if (!target) {
        if (written && c->nloops)
            qvedOutputErr(c->vexa, VEXA_MSG_LEAVE_LABEL, written->len, written->text);
        else
            qvedOutputErr(c->vexa, VEXA_MSG_LEAVE_NO_LOOP);
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    // An earlier LEAVE already put the label directly after the loop. Inserting a statement
    // between the two would make this read the wrong node.
    if (target->u.dos.loopFlags & VEXAC_DO_HAS_LEAVE) {
        s->u.label.name = target->next->u.label.name;
        return;
    }
    // The label after the loop is defined when the walk reaches it.
    Stmt *label = qved_AppendStmt(c, target, VEXAC_StmtLabel);
    qved_AppendStmt(c, label, VEXAC_StmtNull);
    label->u.label.name = compilerLabel(c, "LEAVE");
    // The new label becomes the head of the method's label chain.
    if (MethodRec *m = c->curMethod) {
        label->u.label.name->flags |= VEXAC_LABEL_CHAINED;
        label->u.label.name->nextLabel = m->labels;
        m->labels = label->u.label.name;
    }
    target->u.dos.loopFlags |= VEXAC_DO_HAS_LEAVE;
    s->u.label.name = label->u.label.name;
}

} // extern "C"

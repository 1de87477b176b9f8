// RETAIN: variables, numbered ranges and their initial values.
#include "frontend/build/retain.h"

#include "frontend/build/arrays.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/varlists.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

// Works through a RETAIN item list from left to right, marking variables as retained and handing
// their initial values to qved_iretain. Names and numbered ranges collect in a pending list until
// a value or a parenthesized list arrives, which serves all pending variables and empties the
// list. Items are freed as they are used up; an error stops the walk, and the items left over are
// freed at the end.
struct Pending {
    SymList *head = nullptr;
    // Points at the link to fill next, at first the struct's own head, so a Pending must be passed
    // by reference and not copied.
    SymList **tail = &head;
};

void release(comp *c, void *p)
{
    if (p)
        c->pool->ops->Free(c->pool, p);
}

void addPending(comp *c, Pending &p, Sym *s)
{
    auto *n = static_cast<SymList *>(qved_alloc(c, c->pool, sizeof(SymList), QVM_ZERO));
    n->sym = s;
    *p.tail = n;
    p.tail = &n->next;
}

void clearPending(comp *c, Pending &p)
{
    while (p.head) {
        SymList *next = p.head->next;
        release(c, p.head);
        p.head = next;
    }
    // Without this reset the next addPending would write through a freed node.
    p.tail = &p.head;
}

// Fills variables for which a value list is too short: missing for doubles outside ANSI mode, null
// otherwise.
Expr *defaultValue(comp *c, const Sym *var)
{
    if (var->type == VEXA_TypeDouble && !qved_optAnsi(c))
        return qved_cexpr(c, qved_missingLiteral(c));
    return qved_cexpr(c, qved_nullLiteral(c));
}

// The single value of a kind-1 item.
Expr *singleValue(const RetainItem *it)
{
    // Gives null when the payload is absent or isn't a single-value item.
    auto *cons = static_cast<ConsItem *>(it->payload);
    return (cons && cons->form == VEXAC_CONS_ONE) ? cons->u.expr : nullptr;
}

void freeItems(comp *c, RetainItem *it)
{
    // The payload's release depends on the kind: a name is a plain block, while lists and values
    // need FreeConsList.
    while (it) {
        RetainItem *next = it->next;
        if (it->kind == VEXAC_RITEM_IDENT)
            release(c, it->payload);
        else if (it->kind == VEXAC_RITEM_LIST || it->kind == VEXAC_RITEM_VALUE)
            FreeConsList(c, static_cast<ConsItem *>(it->payload));
        release(c, it);
        it = next;
    }
}

void retained(Sym *s) { s->flags |= VEXA_SYMF_RETAIN; }

} // namespace

extern "C" {

void Retain(comp *c, RetainItem *items)
{
    c->flags |= VEXAC_RETAIN;
    Pending p;
    RetainItem *it = items;
    bool failed = false;
    // Here "it" is the first item not yet freed. Branches that succeed free their items, move "it"
    // on and continue; failing branches leave it in place for the cleanup after the loop.
    while (it && !failed) {
        RetainItem *next = it->next;
        switch (it->kind) {
        case VEXAC_RITEM_IDENT: {
            auto *name = static_cast<QVChar *>(it->payload);
            // A dash after a name has two readings, settled by the item behind it: another name
            // makes a range, a value makes the dash a minus sign.
            if (next && next->kind == VEXAC_RITEM_DASH) {
                RetainItem *after = next->next;
                if (!after) {
                    qvedOutputErr(c->vexa, VEXA_MSG_RETAIN_END_DASH, (int)VEXAC_RITEM_DASH);
                    failed = true;
                } else if (after->kind == VEXAC_RITEM_IDENT) {
                    VarList *vars = qved_rangeVars(c, name, static_cast<QVChar *>(after->payload));
                    if (!vars)
                        failed = true;
                    // Takes the range list apart, freeing each node once its symbol is pending; a
                    // null list has already set failed and skips this loop.
                    while (vars) {
                        VarList *n = vars->next;
                        retained(vars->sym);
                        addPending(c, p, vars->sym);
                        release(c, vars);
                        vars = n;
                    }
                    if (!failed) {
                        RetainItem *rest = after->next;
                        // Cuts the chain behind the second name, so freeItems stops after three
                        // items and the rest of the statement survives.
                        after->next = nullptr;
                        freeItems(c, it); // the two names and the dash
                        it = rest;
                        continue;
                    }
                } else if (after->kind == VEXAC_RITEM_VALUE) {
                    int64_t len = 0;
                    while (name[len])
                        len++;
                    // The name before the minus joins the variables already pending, so in "a b
                    // -5" both a and b get -5.
                    Sym *s = qved_symlkp(VEXAC_CURSCOPE(c), name, len, VEXA_SymVar, VEXA_TypeNone,
                                         0, 0);
                    retained(s);
                    addPending(c, p, s);
                    Expr *value = singleValue(after);
                    bool first = true;
                    for (SymList *n = p.head; n; n = n->next) {
                        // The first variable uses the parsed expression itself and later ones a
                        // clone, so no two variables share a tree.
                        Expr *neg = UnaryOp(c, VEXAC_ExprMinus, first ? value : CloneExpr(c, value));
                        first = false;
                        qved_iretain(c, n->sym, neg);
                    }
                    clearPending(c, p);
                    RetainItem *rest = after->next;
                    release(c, name);
                    release(c, it);
                    release(c, next);
                    auto *cons = static_cast<ConsItem *>(after->payload);
                    // Frees only the item's shell, because its expression has been passed on to
                    // qved_iretain.
                    release(c, cons);
                    release(c, after);
                    it = rest;
                    continue;
                } else {
                    qvedOutputErr(c->vexa, VEXA_MSG_RETAIN_DASH, 1,
                                  after->kind == VEXAC_RITEM_LIST ? VEXA_QV("(") : VEXA_QV("-"));
                    failed = true;
                }
                break;
            }
            int64_t len = 0;
            while (name[len])
                len++;
            Sym *s = qved_symlkp(VEXAC_CURSCOPE(c), name, len, VEXA_SymVar, VEXA_TypeNone, 0, 0);
            retained(s);
            addPending(c, p, s);
            release(c, name);
            release(c, it);
            it = next;
            continue;
        }
        // Reached when no name stands directly before the dash, as at the start of the list or
        // after a value.
        case VEXAC_RITEM_DASH:
            qvedOutputErr(c->vexa, VEXA_MSG_RETAIN_DASH, 1, VEXA_QV("-"));
            failed = true;
            break;
        case VEXAC_RITEM_LIST:
        case VEXAC_RITEM_VALUE: {
            // A value needs variables waiting for it. In "a 1 2" the 1 empties the pending list,
            // so the 2 ends up here.
            if (!p.head) {
                qvedOutputErr(c->vexa, VEXA_MSG_RETAIN_NO_VAR, (int)it->kind);
                failed = true;
                break;
            }
            auto *cons = static_cast<ConsItem *>(it->payload);
            if (it->kind == VEXAC_RITEM_LIST) {
                // Values past the last pending variable have nothing to fill.
                ExprList *values = ExpandConsListUpTo(c, cons, qved_LengthVarlist(p.head));
                // Values pair with variables by position: for "a b c (1 2)", a gets 1, b gets 2
                // and c gets defaultValue.
                ExprList *v = values;
                for (SymList *n = p.head; n; n = n->next) {
                    qved_iretain(c, n->sym, v ? v->expr : defaultValue(c, n->sym));
                    if (v)
                        v = v->next;
                }
                // Only the list nodes are freed; the expressions were handed over above.
                while (values) {
                    ExprList *nx = values->next;
                    release(c, values);
                    values = nx;
                }
                FreeConsList(c, cons);
            } else {
                // Unlike a list, a bare value goes to every pending variable: "a b 5" sets both to
                // 5, while "a b (5)" sets only a and leaves b its default.
                Expr *value = singleValue(it);
                bool first = true;
                for (SymList *n = p.head; n; n = n->next) {
                    qved_iretain(c, n->sym, first ? value : CloneExpr(c, value));
                    first = false;
                }
                release(c, cons);
            }
            clearPending(c, p);
            release(c, it);
            it = next;
            continue;
        }
        default:
            failed = true;
            break;
        }
    }
    if (failed)
        qved_semerr(c);
    // After a full walk "it" is null and this does nothing. Variables still pending stay retained
    // but get no initial value.
    freeItems(c, it);
    clearPending(c, p);
}

} // extern "C"

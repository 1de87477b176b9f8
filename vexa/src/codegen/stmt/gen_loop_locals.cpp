/*
 * gen_loop_locals.cpp - a loop's numeric variables in C locals.
 *
 * A variable of the program's record (and a parameter passed by value) is
 * read and written through the record pointer at every use, and with the
 * system compiler the one-byte indicator stores alias every variable.  A
 * loop whose code calls nothing keeps them in locals of the loop's block
 * instead: loaded before the loop, written back after its last exit (the
 * normal end and every break lead there), before a jump out of it (LEAVE
 * or CONTINUE of an outer loop, the cancellation), and before every
 * runtime entry its code calls: each of those takes the instance handle,
 * which is written as "(__LOOPWB, handle)" while the locals live, so that
 * a report, the stop after it and anything after an unwind see the record
 * as the code without locals would have left it.  Nothing else runs while
 * the loop does, so nothing else reads the record then.  For the same
 * reason the statement's line, which only a report reads, is stored in
 * that handle expression too rather than at each statement, when what
 * follows the loop stores its own before anything reads it.  The running
 * task and the cancel word are read through pointers taken before the
 * loop, never null, so that its cancellation test does no null tests, and
 * only at the first round end of the nest's loops and one in 1024 after.
 *
 * The loop's code is seen whole first: only numbers (no decimal, text,
 * object or date), assignments, element updates of arrays whose elements
 * are their own (not aliases of variables), IF, nested DO without
 * declarations, LEAVE and CONTINUE; no call, PUT, SET, OUTPUT, GOTO,
 * RETURN, STOP or label of the program's own.  Arrays, variables passed by
 * reference, package and bound variables stay in the record.
 */
#include <cstdio>
#include <initializer_list>

#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/stmt/gen_control.h"
#include "codegen/stmt/gen_loop_locals.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/vexa_int.h"
#include "host/names/names.h"
#include "sema/instr/instr.h"
#include "sema/walk/walk.h"

namespace {

bool numberType(uint32_t t)
{
    return (t >= VEXA_TypeTinyInt && t <= VEXA_TypeBigInt) || t == VEXA_TypeReal || t == VEXA_TypeDouble;
}

// Whether the variable may live in a local while the loop runs: a number
// of the record with an indicator slot of its own, or a parameter passed
// by value (its indicator read through the method's pointer at its copy).
// A method's own variables are locals already.
bool localizable(const Sym *s)
{
    const uint64_t stays = VEXA_SYMF_BYREF | VEXA_SYMF_NATIVEBIND | VEXA_SYMF_BOUND | VEXA_SYMF_BIND |
                           VEXA_SYMF_PACKAGE | VEXA_SYMF_SPILLED | VEXA_SYMF_RETPTR | VEXA_SYMF_INPARM |
                           VEXA_SYMF_OUTPARM | VEXA_SYMF_VARINFO | VEXA_SYMF_ALLORV;
    if (!numberType(s->type) || (s->flags & stays)) return false;
    if (s->kind == VEXA_SymVar)
        return (s->flags & VEXA_SYMF_GLOBAL) && !(s->flags & VEXA_SYMF_RETIND) && s->indSlot >= VEXAC_FIRST_IND_SLOT;
    return s->kind == VEXA_SymParm && s->info;
}

struct Scan {
    comp *c;
    LoopLocals *l;
    bool reject;
    bool lineReadElsewhere; // a statement without a line, or a condition that calls
};

// `written`: the loop's code assigns the variable.
void collect(Scan *w, Sym *s, bool written = false)
{
    if (!localizable(s)) return;
    LoopLocals *l = w->l;
    uint32_t k = 0;
    while (k < l->count && l->syms[k] != s) k++;
    if (k == l->count) {
        if (k == VEXAC_LOOP_LOCALS_MAX) return;
        l->syms[l->count++] = s;
        l->written[k] = 0;
    }
    if (written) l->written[k] = 1;
}

void addLabel(Scan *w, const InternedName *n)
{
    LoopLocals *l = w->l;
    if (!n) return;
    if (l->nlabels < VEXAC_LOOP_LABELS_MAX)
        l->labels[l->nlabels++] = n;
    else
        w->reject = true;
}

bool plainArray(const Sym *a)
{
    if (!a || (a->kind != VEXA_SymArr && a->kind != VEXA_SymParmArr)) return false;
    auto *rec = static_cast<const ArrayRec *>(a->info);
    if (!rec || (rec->flags & VEXA_ARRF_ALIAS)) return false;
    return numberType(rec->elemType ? rec->elemType : a->type);
}

// An operand of the loop's code: numbers only, and no node that calls.
bool plainNode(const Expr *e)
{
    switch (e->kind) {
    case VEXAC_ExprScalar: {
        const Sym *s = e->u.sym;
        if (!s) return false;
        if (s->kind == VEXA_SymLiteral) return !qved_cgIsDecimal(s->type) && !qved_cgIsString(s->type);
        return numberType(s->type);
    }
    case VEXAC_ExprUnOp:
        return numberType(e->type) &&
               (e->u.op == VEXAC_ExprPlus || e->u.op == VEXAC_ExprMinus || e->u.op == VEXAC_ExprNot);
    case VEXAC_ExprBinOp:
        return numberType(e->type) && e->u.op != VEXAC_ExprConcat && e->u.op != VEXAC_ExprTrimcat &&
               e->left.expr && e->right.expr && numberType(e->left.expr->type) &&
               numberType(e->right.expr->type);
    case VEXAC_ExprParen: return numberType(e->type);
    case VEXAC_ExprConvert: return numberType(e->type) && e->u.expr && numberType(e->u.expr->type);
    case VEXAC_ExprArr: return numberType(e->type) && plainArray(e->u.sym);
    default: return false;
    }
}

uint32_t scanNode(Expr *e, visitor *v)
{
    auto *w = static_cast<Scan *>(v->payload);
    if (w->reject) return 0;
    if (!plainNode(e)) {
        w->reject = true;
        return 0;
    }
    if (e->kind == VEXAC_ExprScalar) collect(w, e->u.sym);
    return 0;
}

bool scanExpr(Scan *w, Expr *e)
{
    if (!e) return !w->reject;
    visitor v{};
    v.exprPre = scanNode;
    v.payload = w;
    qved_VisitExprSilent(e, &v);
    return !w->reject;
}

bool scanList(Scan *w, Stmt *list);

bool scanDo(Scan *w, Stmt *s)
{
    auto &d = s->u.dos;
    if (d.scope && d.scope->nsyms) return false;
    if (d.index) {
        if (!numberType(d.index->type)) return false;
        collect(w, d.index, s != w->l->loop);
    }
    for (Expr *e : {d.start, d.to, d.by, d.whileExpr, d.untilExpr})
        if (!scanExpr(w, e)) return false;
    for (Expr *e : {d.whileExpr, d.untilExpr})
        if (e && !qved_condInline(w->c, e, qved_exprInstrs(e))) w->lineReadElsewhere = true;
    addLabel(w, d.continueLabel);
    return scanList(w, d.body);
}

bool scanStmt(Scan *w, Stmt *s)
{
    if ((s->flags & (VEXAC_STMT_TRACE | VEXAC_STMT_DEBUG)) || s->debugVars) return false;
    if (s->line <= 0) w->lineReadElsewhere = true;
    switch (s->kind) {
    case VEXAC_StmtNull:
    case VEXAC_StmtLeave:
    case VEXAC_StmtContinue: return true;
    case VEXAC_StmtAssign: {
        Sym *t = s->u.assign.target;
        if (!t || !numberType(t->type) || t->kind == VEXA_SymLiteral) return false;
        collect(w, t, true);
        return scanExpr(w, s->u.assign.value);
    }
    case VEXAC_StmtArray: return scanExpr(w, s->u.array.element) && scanExpr(w, s->u.array.value);
    case VEXAC_StmtIf:
        if (s->flags & VEXAC_STMT_SUBSET_IF) return false;
        return scanExpr(w, s->u.ifs.cond) && scanList(w, s->u.ifs.thenList) && scanList(w, s->u.ifs.elseList);
    case VEXAC_StmtDo: return scanDo(w, s);
    case VEXAC_StmtLabel:
        // Only the label LEAVE jumps to, which stands right after its DO.
        if (!s->prev || s->prev->kind != VEXAC_StmtDo || !(s->prev->u.dos.loopFlags & VEXAC_DO_HAS_LEAVE))
            return false;
        addLabel(w, s->u.label.name);
        return !w->reject;
    default: return false;
    }
}

bool scanList(Scan *w, Stmt *list)
{
    for (Stmt *s = list; s; s = s->next)
        if (!scanStmt(w, s)) return false;
    return true;
}

} // namespace

extern "C" {

int qved_loopLocalsOpen(comp *c, Stmt *loop, int lineStoreFollows, LoopLocals *out)
{
    if (c->loopLocals || qved_cgCSource(c) || (c->vexa && c->vexa->debug)) return 0;
    out->loop = loop;
    out->count = 0;
    out->nlabels = 0;
    out->present = nullptr;
    Scan w{c, out, false, false};
    if (!scanStmt(&w, loop) || w.reject || out->count == 0) return 0;
    out->linesInHandles = lineStoreFollows && !w.lineReadElsewhere;
    for (uint32_t k = 0; k < out->count; k++) {
        Sym *s = out->syms[k];
        GenByFormat(c, "%T __lv%d = %V;\n", int(s->type), int(VEXA_SymVar), int(k), s);
        GenByFormat(c, "int8_t __lv%d_ind = %I;\n", int(k), s);
    }
    // The running task and the cancel word do not change while the loop
    // runs: its cancellation test reads them through pointers taken here,
    // which point at a quiet task or word when there is none.
    if (c->vexa->cancelled) {
        GenByFormat(c, "_QVTaskHead __lvnotask = { 0, 0 };\n");
        GenByFormat(c, "long long __lvnoword = 0;\n");
        GenByFormat(c, "const _QVTaskHead *const __lvtask = _gcb->tthread ? (const _QVTaskHead *)_gcb->tthread "
                       ": &__lvnotask;\n");
        GenByFormat(c, "const volatile long long *const __lvword = __cancelled ? (const volatile long long "
                       "*)__cancelled : &__lvnoword;\n");
        // The round ends of the nest's loops left before the next test (see _CANCELASKED_EVERY).
        GenByFormat(c, "int __lvrounds = 1;\n");
    }
    GenByFormat(c, "#undef __LOOPWB\n");
    GenByFormat(c, "#define __LOOPWB ((void)(");
    for (uint32_t k = 0; k < out->count; k++) {
        Sym *s = out->syms[k];
        GenByFormat(c, k ? ", %V = __lv%d, %J = __lv%d_ind" : "%V = __lv%d, %J = __lv%d_ind", s, int(k), s, int(k));
    }
    GenByFormat(c, "))\n");
    c->loopLocals = out;
    return 1;
}

void qved_loopLocalsClose(comp *c, LoopLocals *l)
{
    if (c->loopLocals != l) return;
    GenByFormat(c, "__LOOPWB;\n");
    c->loopLocals = nullptr;
}

void qved_loopIndexPresent(comp *c, const Sym *index)
{
    LoopLocals *l = c->loopLocals;
    if (!l) return;
    int32_t k = index ? qved_loopLocalOf(c, index) : -1;
    l->present = k >= 0 && !l->written[k] ? index : nullptr;
}

int qved_loopIndexKnownPresent(comp *c, const Sym *index)
{
    const LoopLocals *l = c->loopLocals;
    return l && index && l->present == index;
}

int qved_loopLineInHandles(comp *c, const Stmt *s)
{
    const LoopLocals *l = c->loopLocals;
    // A jump stores the line it leaves with, for whatever follows its label.
    return l && l->linesInHandles && s->kind != VEXAC_StmtLeave && s->kind != VEXAC_StmtContinue;
}

int32_t qved_loopLocalOf(comp *c, const Sym *s)
{
    const LoopLocals *l = c->loopLocals;
    if (!l) return -1;
    for (uint32_t k = 0; k < l->count; k++)
        if (l->syms[k] == s) return int32_t(k);
    return -1;
}

void qved_genLoopWriteBack(comp *c)
{
    if (c->loopLocals) GenByFormat(c, "__LOOPWB;\n");
}

int qved_loopJumpLeaves(comp *c, const InternedName *label)
{
    const LoopLocals *l = c->loopLocals;
    if (!l) return 0;
    for (uint32_t k = 0; k < l->nlabels; k++)
        if (l->labels[k] == label) return 0;
    return 1;
}

} // extern "C"

// Normalisation: the statements the code generator needs around calls.  A
// statement with function calls gets one floating-point synchronisation
// before it; a statement with method calls gets one status check after it
// (a RETURN none); a call on an object variable is guarded against a null
// object where the reference is used: by a null trap before the statement,
// or, where the call is evaluated only under a condition or at every loop
// test, by the call itself (NULLTRAP).
#include "sema/passes/passes.h"

#include <cstring>

#include "core/sym.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/pool_array.h"
#include "sema/walk/walk.h"

namespace {

struct SavedFlags {
    uint32_t funcCall, methodCall;
};

struct NormPayload {
    QVLogger *log;
    comp *c;
    uint32_t funcCall;   // a synchronisation stands before the current statement
    uint32_t methodCall; // a status check stands after it
    uint32_t condDepth;  // inside parts evaluated conditionally or per loop turn
    SavedFlags *saved;   // the enclosing statements' flags (compile pool)
    uint32_t nsaved, capsaved;
};

void markConditional(Expr *e)
{
    if (e)
        e->flags |= VEXAC_EXPR_MARKED;
}

bool syncsFP(uint32_t kind)
{
    switch (kind) {
    case VEXAC_StmtIf: case VEXAC_StmtAssign: case VEXAC_StmtPut: case VEXAC_StmtDo:
    case VEXAC_StmtReturn: case VEXAC_StmtSelect: case VEXAC_StmtCall: case VEXAC_StmtArray:
    case VEXAC_StmtArrayAssign: case VEXAC_StmtVoid: case VEXAC_StmtPSubstr:
        return true;
    default: return false;
    }
}

// Generated conversions into a variable are left as they are.
uint32_t skipGeneratedConversion(Stmt *s, visitor *)
{
    if (!(s->flags & VEXAC_STMT_GENERATED) || s->kind != VEXAC_StmtAssign)
        return 0;
    const Expr *v = s->u.assign.value;
    return v && v->kind == VEXAC_ExprConvert && v->u.expr && v->u.expr->kind == VEXAC_ExprScalar;
}

uint32_t enterStmt(Stmt *s, visitor *v)
{
    auto *p = static_cast<NormPayload *>(v->payload);
    VEXA_LOGF(p->log, 2, VEXA_QV("processing %ls at line %d"), enumnameStmtKind(s->kind), s->line);
    qved_poolAppend(p->c, p->saved, p->nsaved, p->capsaved, SavedFlags{p->funcCall, p->methodCall}, 16u);
    p->funcCall = p->methodCall = 0;
    if (s->kind == VEXAC_StmtSelect) {
        for (WhenNode *w = s->u.select.whens; w; w = w->next)
            markConditional(w->when.expr);
    } else if (s->kind == VEXAC_StmtDo) {
        markConditional(s->u.dos.whileExpr);
        markConditional(s->u.dos.untilExpr);
    }
    return 0;
}

// The enclosing statement's flags come back once a nested statement ends.
uint32_t leaveStmt(Stmt *s, visitor *v)
{
    auto *p = static_cast<NormPayload *>(v->payload);
    // A status check after a method's last statement becomes its last.
    if (s->kind == VEXAC_StmtMethod || s->kind == VEXAC_StmtPrologue || s->kind == VEXAC_StmtEpilogue) {
        MethodRec &m = s->u.method;
        for (m.last = m.first; m.last && m.last->next; m.last = m.last->next) {
        }
    }
    if (p->nsaved) {
        SavedFlags f = p->saved[--p->nsaved];
        p->funcCall = f.funcCall;
        p->methodCall = f.methodCall;
    }
    return 0;
}

bool callsObject(const comp *c, const Expr *e)
{
    const Sym *o = e->left.sym;
    return o && o != c->thisSym && o->kind != VEXA_SymClass;
}

uint32_t normalizeExpr(Expr *e, visitor *v)
{
    auto *p = static_cast<NormPayload *>(v->payload);
    comp *c = p->c;
    Stmt *s = v->curStmt;
    if (e->flags & VEXAC_EXPR_MARKED)
        p->condDepth++;
    if (e->kind == VEXAC_ExprCond) {
        markConditional(e->left.expr);
        markConditional(e->right.expr);
    } else if (e->kind == VEXAC_ExprSel) {
        for (auto *w = static_cast<WhenNode *>(e->right.ptr); w; w = w->next) {
            markConditional(w->when.expr);
            markConditional(static_cast<Expr *>(w->spare));
        }
        markConditional(e->args.expr);
    }
    if (!s)
        return 0;
    if (e->kind == VEXAC_ExprFunc && syncsFP(s->kind) && !p->funcCall) {
        VEXA_LOGF(p->log, 2, VEXA_QV("adding VEXAC_StmtSyncFP before %ls at line %d"),
                  enumnameStmtKind(s->kind), s->line);
        qved_PrependStmt(c, s, VEXAC_StmtSyncFP);
        p->funcCall = 1;
    } else if (e->kind == VEXAC_ExprMeth) {
        if (callsObject(c, e)) {
            if (p->condDepth) {
                e->flags |= VEXAC_EXPR_NULLTRAP;
            } else {
                Stmt *trap = qved_PrependStmt(c, s, VEXAC_StmtTrapNull);
                trap->u.trapnull.sym = e->left.sym;
                VEXA_LOGF(p->log, 2, VEXA_QV("prepending null trap for %.*ls at line %d"),
                          e->left.sym->namelen, e->left.sym->name, s->line);
            }
        }
        if (s->kind != VEXAC_StmtReturn && !p->methodCall) {
            VEXA_LOGF(p->log, 2, VEXA_QV("adding VEXAC_StmtStatusCheck after %ls at line %d"),
                      enumnameStmtKind(s->kind), s->line);
            qved_AppendStmt(c, s, VEXAC_StmtStatusCheck);
            p->methodCall = 1;
        }
    }
    return 0;
}

uint32_t leaveExpr(Expr *e, visitor *v)
{
    auto *p = static_cast<NormPayload *>(v->payload);
    if (e->flags & VEXAC_EXPR_MARKED) {
        e->flags &= ~VEXAC_EXPR_MARKED;
        if (p->condDepth)
            p->condDepth--;
    }
    return 0;
}

} // namespace

extern "C" {

Stmt *qved_Normalize(Stmt *list, comp *c)
{
    NormPayload p{};
    p.log = qved_getLogger(c->vexa, VEXA_LOG_HLIR_NORM);
    p.c = c;
    VEXA_LOGF(p.log, 2, VEXA_QV("qved_Normalize begins"));
    visitor v{};
    v.stmtCustom = skipGeneratedConversion;
    v.stmtPre = enterStmt;
    v.stmtPost = leaveStmt;
    v.exprPre = normalizeExpr;
    v.exprPost = leaveExpr;
    v.payload = &p;
    // MARKED flags the conditional parts during this walk only.
    qved_ResetStmtRange(list, nullptr);
    // A statement put before the first one becomes the list's new head.
    Stmt head{};
    head.kind = VEXAC_StmtNull;
    Stmt *before = list ? list->prev : nullptr;
    if (list) {
        head.next = list;
        list->prev = &head;
    }
    qved_VisitStmtRange(list, nullptr, &v);
    list = head.next;
    if (list)
        list->prev = before;
    VEXA_LOGF(p.log, 2, VEXA_QV("qved_Normalize ends"));
    return list;
}

} // extern "C"

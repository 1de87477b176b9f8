// Def/use marking over the whole program, with the report of variables
// that are used or assigned without a declaration.
#include "sema/defuse/defuse.h"

#include "core/arrayrec.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "sema/sema_messages.h"
#include "sema/symtab.h"
#include "sema/walk/walk.h"

namespace {

// A symbol with any one of these flags is not reported. IMPLDEF is among them because check sets
// it after a report, which keeps each variable to one report.
constexpr uint64_t kKnown = VEXA_SYMF_DECLARED | VEXA_SYMF_INBOUND | VEXA_SYMF_IMPLDEF | VEXA_SYMF_CONS;
constexpr uint32_t kErrorModeFails = 4;

// State shared by the callbacks of one run. A line of 0 suppresses reports while symbols are still
// marked, so each callback sets the line before it calls check.
struct DefUse {
    QVLogger *any, *def, *use;
    uint32_t reports;
    int32_t line;
    comp *c;
};

DefUse *payloadOf(visitor *v) { return static_cast<DefUse *>(v->payload); }

void check(DefUse *d, Sym *s, bool definition)
{
    if (!s)
        return;
    QVChar flags[512];
    decodeSymFlags(flags, 512, s->flags);
    if (definition)
        VEXA_LOGF(d->def, 2, VEXA_QV("DEF of symbol %.*s (flags: %s)"), s->namelen, s->name, flags);
    else
        VEXA_LOGF(d->use, 2, VEXA_QV("use of symbol %.*s (flags: %s)"), s->namelen, s->name, flags);
    uint64_t mark = definition ? VEXA_SYMF_LVAL : VEXA_SYMF_REFD;
    // Other kinds, such as methods, are marked but not reported.
    bool variable = s->kind == VEXA_SymVar || s->kind == VEXA_SymArr;
    if (d->line != 0 && !(s->flags & kKnown) && variable) {
        qvedOutputErr(d->c->vexa, definition ? VEXA_MSG_SET_UNDECLARED : VEXA_MSG_USED_UNDECLARED, d->line,
                      s->namelen, s->name, qved_TypeTextOf(s->type, s->flags));
        s->flags |= VEXA_SYMF_IMPLDEF;
        d->reports++;
    }
    s->flags |= mark;
}

uint32_t stmtAction(Stmt *s, visitor *v)
{
    DefUse *d = payloadOf(v);
    // A generated statement has no source position to report, so its symbols are only marked.
    d->line = (s->flags & VEXAC_STMT_GENERATED) ? 0 : s->line;
    switch (s->kind) {
    // Only the target is handled here; the symbols read in the value are marked by exprAction.
    case VEXAC_StmtAssign: check(d, s->u.assign.target, true); break;
    case VEXAC_StmtPSubstr: check(d, s->u.psubstr.target, true); break;
    case VEXAC_StmtCall: {
        // A method symbol is never reported: it only gets REFD.
        check(d, s->u.call.object, false);
        check(d, s->u.call.method, false);
        break;
    }
    case VEXAC_StmtArray:
        // The array an element is stored into is assigned.
        if (s->u.array.element)
            check(d, s->u.array.element->u.sym, true);
        break;
    case VEXAC_StmtArrayAssign:
        if (s->u.arrayAssign.target)
            check(d, s->u.arrayAssign.target->u.sym, true);
        break;
    case VEXAC_StmtDo:
        // The index is a symbol of the statement, no expression: the loop
        // assigns it and reads it back.
        if (Sym *index = s->u.dos.index) {
            // The assignment is checked first, so an undeclared index is reported as set and not
            // as used.
            check(d, index, true);
            check(d, index, false);
        }
        break;
    case VEXAC_StmtMethod:
    case VEXAC_StmtThread:
        VEXA_LOGF(d->any, 5, VEXA_QV("FIXME: skipped VEXAC_StmtKind %d (%s)"), (int)s->kind,
                  enumnameStmtKind(s->kind));
        break;
    case VEXAC_StmtNull: case VEXAC_StmtIf: case VEXAC_StmtPut:
    case VEXAC_StmtLabel: case VEXAC_StmtGoto: case VEXAC_StmtReturn: case VEXAC_StmtSelect:
    case VEXAC_StmtContinue: case VEXAC_StmtLeave: case VEXAC_StmtOutput: case VEXAC_StmtPrologue:
    case VEXAC_StmtEpilogue: case VEXAC_StmtStatusCheck: case VEXAC_StmtVoid:
    case VEXAC_StmtObjIniTerm: case VEXAC_StmtStop: case VEXAC_StmtRollback: case VEXAC_StmtCommit:
        break;
    default:
        VEXA_LOGF(d->any, 6, VEXA_QV("Illegal VEXAC_StmtKind %d"), (int)s->kind);
        break;
    }
    return 0;
}

// Every variable in an argument passed by reference is assigned too.
uint32_t exprInOut(Expr *e, visitor *v)
{
    // Marks scalars and arrays at any depth of the argument, so for an argument such as (X) the
    // variable inside the parentheses is marked.
    if ((e->kind == VEXAC_ExprScalar || e->kind == VEXAC_ExprArr) && e->u.sym)
        check(payloadOf(v), e->u.sym, true);
    return 0;
}

// Pairs the call's arguments with the method's parameters by position and marks the variables in
// each by-reference argument as assigned. A call whose symbol is not a method, or has no method
// record, is left alone.
void byRefArguments(DefUse *d, Expr *call)
{
    Sym *m = call->u.sym;
    auto *rec = m && m->kind == VEXA_SymMethod ? static_cast<MethodRec *>(m->info) : nullptr;
    uint32_t nargs = 0;
    for (auto *a = static_cast<ArgNode *>(call->args.ptr); a; a = a->next)
        nargs++;
    // The overload the call can have chosen: the one taking that many
    // arguments.
    for (MethodRec *o = rec; o; o = o->overload)
        if (o->nparms == nargs) {
            rec = o;
            break;
        }
    if (!rec)
        return;
    // A separate visitor is used because these arguments need marking as assignments, which
    // exprAction does not do for scalars. It shares the payload, so reports carry the line of the
    // call.
    visitor inout{};
    inout.exprPost = exprInOut;
    inout.payload = d;
    uint32_t i = 0;
    auto *a = static_cast<ArgNode *>(call->args.ptr);
    for (SList *p = rec->parms; p && a && i < rec->nparms; p = p->next, a = a->next, i++)
        if (p->u.sym && (p->u.sym->flags & VEXA_SYMF_BYREF) && a->expr)
            qved_VisitExpr(a->expr, &inout);
}

uint32_t exprAction(Expr *e, visitor *v)
{
    DefUse *d = payloadOf(v);
    // What a generated statement holds is never reported.
    bool generated = v->curStmt && (v->curStmt->flags & VEXAC_STMT_GENERATED);
    // Set again for each expression, since an expression may stand on a later line than its
    // statement.
    d->line = generated ? 0 : e->line;
    switch (e->kind) {
    case VEXAC_ExprScalar: check(d, e->u.sym, false); break;
    case VEXAC_ExprArr: {
        Sym *a = e->u.sym;
        check(d, a, false);
        // The info pointer is an ArrayRec only for type Varinfo. Reading such an array counts as
        // reading every variable in its list.
        auto *rec = a && a->type == VEXA_TypeVarinfo ? static_cast<ArrayRec *>(a->info) : nullptr;
        for (VarList *n = rec ? rec->vars : nullptr; n; n = n->next)
            check(d, n->sym, false);
        break;
    }
    case VEXAC_ExprMeth:
        // Both symbols count as read. The arguments passed by reference are then marked as
        // assigned as well.
        check(d, e->left.sym, false);
        check(d, e->u.sym, false);
        byRefArguments(d, e);
        break;
    case VEXAC_ExprUnOp: case VEXAC_ExprBinOp: case VEXAC_ExprParen: case VEXAC_ExprConvert:
    case VEXAC_ExprFunc: case VEXAC_ExprConsList: case VEXAC_ExprIn: case VEXAC_ExprFormat:
    case VEXAC_ExprThread: case VEXAC_ExprNew: case VEXAC_ExprDelete: case VEXAC_ExprCond:
    case VEXAC_ExprSel:
        // Their symbols are checked where the walk reaches their operands.
        break;
    default:
        break;
    }
    return 0;
}

// A missing logger for definitions or uses falls back to the general one.
QVLogger *defuseLogger(VEXA_INT *vexa, int64_t index, QVLogger *fallback)
{
    QVLogger *l = qved_getLogger(vexa, index);
    return l ? l : fallback;
}

} // namespace

// Makes two passes: the global symbols that have arrays attached, then every statement and
// expression of the list. The statements are not changed; the results are the flags on the symbols
// and the reports.
extern "C" Stmt *qved_UndeclaredVars(Stmt *list, comp *c)
{
    DefUse d{};
    d.c = c;
    d.any = qved_getLogger(c->vexa, VEXA_LOG_DEFUSE_ANY);
    d.def = defuseLogger(c->vexa, VEXA_LOG_DEFUSE_DEF, d.any);
    d.use = defuseLogger(c->vexa, VEXA_LOG_DEFUSE_USE, d.any);
    htbl_itr it;
    // The line is still 0 from the initialisation, so these symbols get LVAL without a report. Run
    // after the walk, when the line may be set, this loop could report them.
    for (htbl_itr_first(&it, VEXAC_GLOBALSCOPE(c)); it.cur; htbl_itr_next(&it))
        if (it.cur->arrays)
            check(&d, it.cur, true);
    visitor v{};
    v.stmtPre = stmtAction;
    v.exprPre = exprAction;
    v.payload = &d;
    qved_VisitStmtRange(list, nullptr, &v);
    // In every other mode the reports leave the compile running and the list is returned. In mode
    // 4 a single report is enough to return null, so callers must tell that apart from an empty
    // list by DATAERR.
    if (c->vexa && c->vexa->errorMode == kErrorModeFails && d.reports > 0) {
        c->flags |= VEXAC_DATAERR;
        return nullptr;
    }
    return list;
}

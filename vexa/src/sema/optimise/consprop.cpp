// Constant propagation: a variable assigned a numeric literal is read as
// that literal by the statements after it, up to anything that may change
// it unseen; the list is folded again after each round that replaced a
// read, at most five rounds.
#include "sema/optimise/optimise.h"

#include <qvkernel/containers/qveaa.h>

#include "core/sym.h"
#include "core/vexa_int.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/fold/fold.h"
#include "sema/walk/walk.h"

namespace {

constexpr int kRounds = 5;

struct PropState {
    comp *c;
    QVLogger *log;
    QVEAA *map;   // "ConsProp Sym2Lit": variable -> the literal it holds
    int changed;
    // The reads the current statement replaced, to be put back when the
    // literals would make folding report (an overflow, a division by zero)
    // at compile time what the run reports with its line.
    Expr **replaced;
    Sym **was;
    uint32_t nreplaced, capreplaced;
};

unsigned addr(const void *p) { return (unsigned)(uintptr_t)p; }

QVEAA *newMap(comp *c)
{
    QVEAAFactory *f = c->vexa ? c->vexa->qveaa : nullptr;
    if (!f)
        return nullptr;
    QVEAAParms parms{};
    parms.keySize = sizeof(Sym *);
    parms.valueSize = sizeof(Sym *);
    parms.maxEntries = -1;
    QVEAA *m = f->ops->Create(f, &parms, c->pool, "ConsProp Sym2Lit");
    if (m && (m->ops->ConfigureKeys(m, sizeof(Sym *), 3, 0) != QVEAA_OK ||
              m->ops->ConfigureSizes(m, 16, -1) != QVEAA_OK)) {
        m->ops->Destroy(m);
        m = nullptr;
    }
    return m;
}

// Forgets every variable: the map is thrown away and an empty one made
// (without a map nothing is replaced).
void clearMap(PropState *p)
{
    if (p->map)
        p->map->ops->Destroy(p->map);
    p->map = newMap(p->c);
}

Sym *held(PropState *p, const Sym *var)
{
    void *value = nullptr;
    if (!p->map || p->map->ops->Find(p->map, &var, sizeof var, &value) != QVEAA_OK || !value)
        return nullptr;
    return *static_cast<Sym **>(value);
}

// Calls may change any variable (globals, in_out arguments, the random
// functions' seeds), so a statement that holds one reads nothing from the
// map; this walk tells whether an expression tree holds one.
uint32_t findCall(Expr *e, visitor *v)
{
    switch (e->kind) {
    case VEXAC_ExprMeth: case VEXAC_ExprNew: case VEXAC_ExprDelete: case VEXAC_ExprThread:
        *static_cast<int *>(v->payload) = 1;
        break;
    case VEXAC_ExprFunc:
        if (e->u.func && e->u.func->host)
            *static_cast<int *>(v->payload) = 1;
        break;
    default:
        break;
    }
    return 0;
}

bool holdsCall(Stmt *s)
{
    int found = 0;
    visitor v{};
    v.exprPre = findCall;
    v.payload = &found;
    // The statement alone: a nested list is walked when its turn comes.
    switch (s->kind) {
    case VEXAC_StmtAssign: qved_VisitExpr(s->u.assign.value, &v); break;
    case VEXAC_StmtReturn: qved_VisitExpr(s->u.ret.value, &v); break;
    case VEXAC_StmtVoid: qved_VisitExpr(s->u.voids.expr, &v); break;
    case VEXAC_StmtIf: qved_VisitExpr(s->u.ifs.cond, &v); break;
    default: qved_VisitStmt(s, &v); break;
    }
    return found != 0;
}

// Statements the walk may read through: their expressions only read.
bool readsOnly(uint32_t kind)
{
    switch (kind) {
    case VEXAC_StmtAssign: case VEXAC_StmtReturn: case VEXAC_StmtVoid: case VEXAC_StmtNull:
    case VEXAC_StmtTrapNull: case VEXAC_StmtSyncFP: case VEXAC_StmtStatusCheck:
    case VEXAC_StmtArray: case VEXAC_StmtArrayAssign: case VEXAC_StmtPSubstr:
        return true;
    default:
        return false;
    }
}

void noteReplaced(PropState *p, Expr *e, Sym *var)
{
    if (p->nreplaced == p->capreplaced) {
        const uint32_t cap = p->capreplaced ? p->capreplaced * 2 : 16;
        auto **e2 = static_cast<Expr **>(qved_alloc(p->c, p->c->pool, sizeof(Expr *) * cap, 0));
        auto **s2 = static_cast<Sym **>(qved_alloc(p->c, p->c->pool, sizeof(Sym *) * cap, 0));
        for (uint32_t i = 0; i < p->nreplaced; i++) {
            e2[i] = p->replaced[i];
            s2[i] = p->was[i];
        }
        p->replaced = e2;
        p->was = s2;
        p->capreplaced = cap;
    }
    p->replaced[p->nreplaced] = e;
    p->was[p->nreplaced++] = var;
}

// The statement's replacements stand, or are all put back when folding
// would then report; reports whether any stand.
void settleReplaced(PropState *p, bool wouldReport)
{
    if (wouldReport) {
        for (uint32_t i = 0; i < p->nreplaced; i++)
            p->replaced[i]->u.sym = p->was[i];
        VEXA_LOGF(p->log, 2, VEXA_QV("Keep %u reads: folding would report"), p->nreplaced);
    } else if (p->nreplaced) {
        p->changed = 1;
    }
    p->nreplaced = 0;
}

void walkList(Stmt *list, visitor *v)
{
    if (list)
        qved_VisitStmtRange(list, nullptr, v);
}

uint32_t stmtCustom(Stmt *s, visitor *v)
{
    auto *p = static_cast<PropState *>(v->payload);
    switch (s->kind) {
    case VEXAC_StmtIf:
        if (holdsCall(s))
            clearMap(p);
        p->nreplaced = 0;
        qved_VisitExpr(s->u.ifs.cond, v);
        if (p->nreplaced)
            settleReplaced(p, qved_FoldWouldReport(p->c, s->u.ifs.cond));
        VEXA_LOGF(p->log, 3, VEXA_QV("restart in <then>"));
        clearMap(p);
        walkList(s->u.ifs.thenList, v);
        VEXA_LOGF(p->log, 3, VEXA_QV("restart in <else>"));
        clearMap(p);
        walkList(s->u.ifs.elseList, v);
        clearMap(p);
        return 1;
    case VEXAC_StmtDo:
        // The loop's control expressions are not looked at.
        clearMap(p);
        walkList(s->u.dos.body, v);
        clearMap(p);
        return 1;
    case VEXAC_StmtSelect:
        clearMap(p);
        return 1;
    case VEXAC_StmtMethod: case VEXAC_StmtPrologue: case VEXAC_StmtEpilogue:
        clearMap(p);
        walkList(s->u.method.first, v);
        return 1;
    case VEXAC_StmtPut:
        // Left as it is: PUT shows the variables' names and values.
        if (holdsCall(s))
            clearMap(p);
        return 1;
    default:
        break;
    }
    if (!readsOnly(s->kind)) {
        // A label may be reached by a jump, a call statement (SET among
        // them) writes variables, the rest ends or leaves the straight line.
        clearMap(p);
        return 1;
    }
    if (holdsCall(s))
        clearMap(p);
    p->nreplaced = 0;
    return 0;
}

uint32_t exprCustom(Expr *e, visitor *)
{
    return e->kind == VEXAC_ExprBinOp && (e->u.op == VEXAC_ExprSumAdd || e->u.op == VEXAC_ExprSumSub);
}

uint32_t exprPre(Expr *e, visitor *v)
{
    if (e->kind == VEXAC_ExprMeth)
        clearMap(static_cast<PropState *>(v->payload));
    return 0;
}

uint32_t exprPost(Expr *e, visitor *v)
{
    auto *p = static_cast<PropState *>(v->payload);
    if (e->kind != VEXAC_ExprScalar || !e->u.sym)
        return 0;
    Sym *var = e->u.sym;
    VEXA_LOGF(p->log, 3, VEXA_QV("Check %#08x (%.*ls)"), addr(var), var->namelen, var->name);
    Sym *lit = held(p, var);
    if (!lit)
        return 0;
    VEXA_LOGF(p->log, 2, VEXA_QV("Replace %#08x (%.*ls) with %#08x (%.*ls)"), addr(var), var->namelen, var->name,
              addr(lit), lit->namelen, lit->name);
    noteReplaced(p, e, var);
    e->u.sym = lit;
    return 0;
}

// The literal an assignment stores, when the variable then holds exactly
// it: a numeric literal of the variable's own type (a literal of another
// type would be converted on the way in).
Sym *storedLiteral(const Stmt *s)
{
    Expr *value = qved_bareExpr(s->u.assign.value);
    const Sym *target = s->u.assign.target;
    if (!value || !qved_numericConstantOp(value) || !value->u.sym || !target)
        return nullptr;
    Sym *lit = value->u.sym;
    if (lit->type != target->type || (lit->namelen > 2 && lit->name[0] == '_' && lit->name[1] == '_'))
        return nullptr; // "__THREADID" and its kind are known only at run time
    return lit;
}

uint32_t stmtPost(Stmt *s, visitor *v)
{
    auto *p = static_cast<PropState *>(v->payload);
    if (p->nreplaced)
        settleReplaced(p, qved_FoldWouldReportStmt(p->c, s));
    if (s->kind != VEXAC_StmtAssign) {
        // Array elements may be other variables (alias arrays); a SUBSTR
        // target changes.
        if (s->kind == VEXAC_StmtArray || s->kind == VEXAC_StmtArrayAssign || s->kind == VEXAC_StmtPSubstr)
            clearMap(p);
        return 0;
    }
    Sym *target = s->u.assign.target;
    if (!target || !p->map)
        return 0;
    if (target->flags & VEXA_SYMF_BYREF) {
        // A parameter passed by reference may be another name of any
        // variable: what was known of the others is known no more.
        clearMap(p);
        return 0;
    }
    Sym *lit = storedLiteral(s);
    if (lit) {
        VEXA_LOGF(p->log, 2, VEXA_QV("Map %#08x (%.*ls) to %#08x (%.*ls)"), addr(target), target->namelen,
                  target->name, addr(lit), lit->namelen, lit->name);
        if (p->map->ops->Put(p->map, &target, sizeof target, &lit, sizeof lit) != QVEAA_OK)
            clearMap(p);
    } else {
        VEXA_LOGF(p->log, 2, VEXA_QV("Kill %#08x (%.*ls)"), addr(target), target->namelen, target->name);
        p->map->ops->Remove(p->map, &target, sizeof target);
    }
    return 0;
}

} // namespace

extern "C" {

Stmt *qved_ConsProp(Stmt *list, comp *c)
{
    PropState p{};
    p.c = c;
    p.log = qved_getLogger(c->vexa, VEXA_LOG_HLIR_CONSPROP);
    p.map = newMap(c);
    if (!p.map)
        return list;
    visitor v{};
    v.stmtCustom = stmtCustom;
    v.stmtPost = stmtPost;
    v.exprCustom = exprCustom;
    v.exprPre = exprPre;
    v.exprPost = exprPost;
    v.payload = &p;
    for (int round = 1; round <= kRounds; round++) {
        clearMap(&p);
        p.changed = 0;
        VEXA_LOGF(p.log, 2, VEXA_QV("ConsProp %d begins"), round);
        qved_VisitStmtRange(list, nullptr, &v);
        VEXA_LOGF(p.log, 2, VEXA_QV("ConsProp %d ends"), round);
        if (!p.changed)
            break;
        list = qved_ConsFold(list, c);
    }
    if (p.map)
        p.map->ops->Destroy(p.map);
    return list;
}

} // extern "C"

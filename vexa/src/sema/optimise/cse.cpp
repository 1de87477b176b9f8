// Common conversions and null traps within a basic block: a generated
// assignment converting a variable the block converted the same way before
// reads the earlier result, a second null trap of an unchanged object
// becomes a Null statement, and the conversion of a parameter the method
// never assigns moves in front of the body.
#include "sema/optimise/optimise.h"

#include "core/sym.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/typing/typing.h"
#include "sema/walk/walk.h"

namespace {

struct CseState {
    comp *c;
    QVLogger *log;
    LiveDefs *live;
    Stmt *method;
    Stmt *hoisted, *hoistedLast;  // copies put in front of the body, in hoisting order
};

// A generated assignment of the conversion of one variable.
Sym *convertedScalar(const Stmt *s)
{
    if (s->kind != VEXAC_StmtAssign || !(s->flags & VEXAC_STMT_GENERATED))
        return nullptr;
    const Expr *v = s->u.assign.value;
    if (!v || v->kind != VEXAC_ExprConvert || !v->u.expr || v->u.expr->kind != VEXAC_ExprScalar)
        return nullptr;
    return v->u.expr->u.sym;
}

bool isIntegerType(uint32_t t) { return t >= VEXA_TypeTinyInt && t <= VEXA_TypeBigInt; }

// Conversions that never report anything (a widening of integers, or an
// integer or real to a floating type): only such a conversion may be read
// from an earlier one or moved, so that no message is lost or added.
bool quietConversion(uint32_t from, uint32_t to)
{
    if (isIntegerType(from) && isIntegerType(to))
        return to >= from;
    if (to == VEXA_TypeDouble)
        return isIntegerType(from) || from == VEXA_TypeReal || from == VEXA_TypeDouble;
    if (to == VEXA_TypeReal)
        return isIntegerType(from) || from == VEXA_TypeReal;
    return false;
}

void killTargets(LiveDefs *t, const Sym *sym)
{
    for (uint32_t i = 0; i < t->count;) {
        if (t->entries[i].target == sym)
            t->entries[i] = t->entries[--t->count];
        else
            i++;
    }
}

// Assignments to the symbol anywhere in the statement list, nested lists
// included.
uint32_t countAssigns(const Stmt *s, const Sym *sym)
{
    uint32_t n = 0;
    for (; s; s = s->next) {
        const StmtPayload &u = s->u;
        switch (s->kind) {
        case VEXAC_StmtAssign: n += u.assign.target == sym; break;
        case VEXAC_StmtIf: n += countAssigns(u.ifs.thenList, sym) + countAssigns(u.ifs.elseList, sym); break;
        case VEXAC_StmtDo: n += (u.dos.index == sym) + countAssigns(u.dos.body, sym); break;
        case VEXAC_StmtSelect:
            for (const WhenNode *w = u.select.whens; w; w = w->next)
                n += countAssigns(w->stmts, sym);
            n += countAssigns(u.select.otherwise, sym);
            break;
        case VEXAC_StmtPSubstr: n += u.psubstr.target == sym; break;
        default: break;
        }
    }
    return n;
}

// The conversion may stand in front of the body: its variable is a
// parameter nothing assigns, and its target a temporary only it assigns.
bool hoistable(CseState *p, const Stmt *s, const Sym *source)
{
    const Sym *target = s->u.assign.target;
    return source->kind == VEXA_SymParm && !(source->flags & (VEXA_SYMF_LVAL | VEXA_SYMF_BYREF)) && target &&
           target->kind == VEXA_SymTemp && countAssigns(p->method->u.method.first, target) == 1 &&
           countAssigns(p->hoisted, target) == 0;
}

void hoist(CseState *p, Stmt *s)
{
    auto *copy = static_cast<Stmt *>(qved_alloc(p->c, p->c->pool, sizeof(Stmt), QVM_ZERO));
    *copy = *s;
    copy->prev = p->hoistedLast;
    copy->next = nullptr;
    if (p->hoistedLast)
        p->hoistedLast->next = copy;
    else
        p->hoisted = copy;
    p->hoistedLast = copy;
    s->kind = VEXAC_StmtNull;
}

void assignCSE(CseState *p, Stmt *s)
{
    Sym *target = s->u.assign.target;
    killLiveUses(p->live, target);
    killTargets(p->live, target); // the temporary an earlier conversion filled is filled anew
    Sym *source = convertedScalar(s);
    if (!source || !quietConversion(source->type, s->u.assign.value->type))
        return;
    LiveDef key{};
    key.kind = VEXAC_StmtAssign;
    key.convType = s->u.assign.value->type;
    key.source = source;
    key.target = target;
    key.stmt = s;
    if (LiveDef *earlier = findLiveDef(p->live, &key)) {
        char kind[64];
        VEXA_LOGF(p->log, 2, VEXA_QV("replacing %hs with assignment"), cfgKindText(s->kind, kind, sizeof kind));
        Expr *value = s->u.assign.value;
        Expr *read = qved_newScalar(p->c, earlier->target, s->line, value->method);
        read->type = earlier->target->type;
        read->length = value->length;
        s->u.assign.value = read;
        return;
    }
    if (replaceLiveDef(p->live, &key) < 0)
        return;
    if (hoistable(p, s, source))
        hoist(p, s);
}

void trapCSE(CseState *p, Stmt *s)
{
    Sym *object = s->u.trapnull.sym;
    LiveDef key{};
    key.kind = VEXAC_StmtTrapNull;
    key.source = object;
    key.stmt = s;
    if (object && findLiveDef(p->live, &key)) {
        char kind[64];
        VEXA_LOGF(p->log, 2, VEXA_QV("killing duplicate %hs of arg=%#08x (%.*ls)"),
                  cfgKindText(s->kind, kind, sizeof kind), (unsigned)(uintptr_t)object, object->namelen, object->name);
        s->kind = VEXAC_StmtNull;
        return;
    }
    if (object)
        replaceLiveDef(p->live, &key);
}

// Statements whose effects the table follows; any other (a call statement,
// SET among them, an array element that may be another variable, a SUBSTR
// target) ends what the block knows.
bool followed(uint32_t kind)
{
    switch (kind) {
    case VEXAC_StmtAssign: case VEXAC_StmtTrapNull: case VEXAC_StmtNull: case VEXAC_StmtSyncFP:
    case VEXAC_StmtStatusCheck: case VEXAC_StmtPut: case VEXAC_StmtReturn: case VEXAC_StmtVoid:
    case VEXAC_StmtIf: case VEXAC_StmtSelect: case VEXAC_StmtLabel: case VEXAC_StmtGoto:
    case VEXAC_StmtContinue: case VEXAC_StmtLeave:
        return true;
    default:
        return false;
    }
}

uint32_t StmtCSE(Stmt *s, visitor *v)
{
    auto *p = static_cast<CseState *>(v->payload);
    if (s->kind == VEXAC_StmtTrapNull)
        trapCSE(p, s);
    else if (s->kind == VEXAC_StmtAssign)
        assignCSE(p, s);
    else if (!followed(s->kind))
        clearLiveDefs(p->live);
    return 0;
}

uint32_t SkipStmtCSE(Stmt *s, visitor *v)
{
    // A statement nested in one of the block's own is in a block of its own.
    if (v->prevStmt != nullptr)
        return 1;
    // A generated conversion is not entered: it is taken as a whole.
    if (convertedScalar(s)) {
        StmtCSE(s, v);
        return 1;
    }
    return 0;
}

uint32_t ExprCSE(Expr *e, visitor *v)
{
    auto *p = static_cast<CseState *>(v->payload);
    bool call = e->kind == VEXAC_ExprMeth || e->kind == VEXAC_ExprNew || e->kind == VEXAC_ExprDelete ||
                e->kind == VEXAC_ExprThread || (e->kind == VEXAC_ExprFunc && e->u.func && e->u.func->host);
    if (!call)
        return 0;
    // A call may change any variable or object.
    VEXA_LOGF(p->log, 2, VEXA_QV("clear hash at %ls"), exprName(e));
    clearLiveDefs(p->live);
    return 1;
}

void walkBlock(CseState *p, uint32_t index, Stmt *first, Stmt *end)
{
    VEXA_LOGF(p->log, 2, VEXA_QV("begin block %u"), index);
    clearLiveDefs(p->live);
    visitor v{};
    v.stmtCustom = SkipStmtCSE;
    v.stmtPost = StmtCSE;
    v.exprCustom = ExprCSE;
    v.payload = p;
    qved_VisitStmtRange(first, end, &v);
    VEXA_LOGF(p->log, 2, VEXA_QV("end block %u"), index);
}

void SimpleCSE(uint32_t index, Stmt *first, Stmt *last, CFGgraph *, void *arg)
{
    if (first)
        walkBlock(static_cast<CseState *>(arg), index, first, last->next);
}

// Puts a list in front of the method's body.
void prependToBody(Stmt *method, Stmt *first, Stmt *last)
{
    MethodRec &m = method->u.method;
    last->next = m.first;
    if (m.first)
        m.first->prev = last;
    else
        m.last = last;
    first->prev = nullptr;
    m.first = first;
}

void methodCSE(CseState *p, CFGgraph *g, Stmt *method)
{
    MethodRec &m = method->u.method;
    const Sym *name = m.sym;
    VEXA_LOGF(p->log, 2, VEXA_QV("entering method %#08x (%.*ls)"), (unsigned)(uintptr_t)method,
              name ? name->namelen : 0, name ? name->name : VEXA_QV(""));
    p->method = method;
    p->hoisted = p->hoistedLast = nullptr;
    if (cfgPopulate(g, method) == QV_OK)
        CFG_ForAllBlocks(g, SimpleCSE, p);
    if (p->hoisted) {
        // The moved statements are a block of their own; what that walk
        // moves goes in front of them.
        Stmt *moved = p->hoisted, *movedLast = p->hoistedLast;
        p->hoisted = p->hoistedLast = nullptr;
        walkBlock(p, 0, moved, nullptr);
        prependToBody(method, moved, movedLast);
        if (p->hoisted)
            prependToBody(method, p->hoisted, p->hoistedLast);
    }
    VEXA_LOGF(p->log, 2, VEXA_QV("leaving method %#08x (%.*ls)"), (unsigned)(uintptr_t)method,
              name ? name->namelen : 0, name ? name->name : VEXA_QV(""));
}

} // namespace

extern "C" {

Stmt *qved_CSE(Stmt *list, comp *c)
{
    CFGgraph *g = nullptr;
    if (cfgCreate(&g, nullptr) != QV_OK)
        return list;
    CseState p{};
    p.c = c;
    p.log = qved_getLogger(c->vexa, VEXA_LOG_HLIR_CSE);
    for (Stmt *s = list; s; s = s->next) {
        if (s->kind != VEXAC_StmtMethod)
            continue;
        if (createLiveDefs(&p.live, c->pool) != QV_OK)
            break;
        methodCSE(&p, g, s);
        releaseLiveDefs(&p.live);
    }
    cfgDestroy(&g);
    return list;
}

} // extern "C"

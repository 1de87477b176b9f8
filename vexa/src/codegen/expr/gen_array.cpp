/*
 * gen_array.cpp - array references: the run-time check of every subscript
 * (rebased to a zero-based index, null when out of range), the store of a
 * value into an element and the copy of an element into the node's
 * temporary.  A subscript out of range is reported with the array's name,
 * the subscript, its dimension and bounds; the index becomes null, so the
 * element access is not made (a read gives null or missing, a store leaves
 * the array as it was) and the run goes on.  No element outside the array
 * is ever read or written.
 */
#include <cstdint>
#include <cstring>

#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_array.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/instr/instr.h"

namespace {


ArrayRec *arrayOf(const Sym *s) { return s ? static_cast<ArrayRec *>(s->info) : nullptr; }


// Opens the branch taken when a subscript is null or was out of range.
void nullBranch(comp *c, ExprList *subs)
{
    GenByFormat(c, "if (");
    qved_genNullSubscripts(c, subs);
    GenByFormat(c, ")\n  {\n");
    c->indent += 4;
}

// The branch for a usable index.
void elseBranch(comp *c)
{
    c->indent -= 4;
    GenByFormat(c, "  }\nelse\n  {\n");
    c->indent += 4;
}

// The report of rebased index u out of range in dimension k.
void outOfRange(comp *c, Sym *array, Sym *u, int32_t k, const ArrayBound *b)
{
    if (qved_cgCSource(c))
        GenByFormat(c, "_arrbound(%H,_gcb,0,NULL,%N+%d,%d,%d,", c, u, b->low, k, b->low);
    else
        GenByFormat(c, "_arrbound(%H,_gcb,%d,%p,%N+%d,%d,%d,", c, int(array->namelen),
                    qved_cgRunText(c, array->name, array->namelen), u, b->low, k, b->low);
    qved_genArrayUpperBound(c, array, b);
    GenByFormat(c, ");\n");
}

// Subscript k (1-based) of the node, checked and rebased.
void checkSubscript(comp *c, Expr *node, Expr *sub, int32_t k, const ArrayBound *b)
{
    Sym *array = node->u.sym;
    Sym *u = sub->temp, *s = qved_exprSymbol(sub);
    if (!u || !s) return;
    GenByFormat(c, "_BOP_R_CONST(%V,%V,-,%d, %I,%I,0,%L,QVTS_NULL_DATA);\n", u, s, b->low, u, s, int(s->type));
    GenUniqLabel(c, nullptr);
    // A known count takes one unsigned comparison for both ends.
    int64_t count = int64_t(b->high) - b->low + 1;
    if (!qved_arrUnknownSize(array) && count > 0 && count <= INT32_MAX) {
        GenByFormat(c, "if (%I < 0 || (unsigned long long)(QVTSBIGINT)%V >= %dULL)\n  {\n", u, u, int(count));
    } else {
        GenByFormat(c, "if (%I < 0 || %V<0 || %V>=(", u, u, u);
        qved_genArrayUpperBound(c, array, b);
        GenByFormat(c, " - %d + 1))\n  {\n", b->low);
    }
    c->indent += 4;
    // A null subscript is not an error: the element access is left out.
    GenByFormat(c, "if (%I >= 0)\n  {\n", u);
    c->indent += 4;
    outOfRange(c, array, u, k, b);
    c->indent -= 4;
    GenByFormat(c, "  }\n");
    GenUniqLabel(c, nullptr);
    GenByFormat(c, "%I=QVTS_NULL_DATA;\n", u);
    GenUniqLabel(c, nullptr);
    c->indent -= 4;
    GenByFormat(c, "  }\n");
    sub->flags |= VEXAC_EXPR_INDSET;
}

// Operators that compute a value from their operands and write nothing:
// unary plus to MAX, all but the assignment.
static_assert(VEXAC_ExprPlus < VEXAC_ExprAsgn && VEXAC_ExprAsgn < VEXAC_ExprMax && VEXAC_ExprMax - VEXAC_ExprPlus == 20,
              "the operators from unary plus to MAX are these twenty-one");
bool computesOnly(uint32_t op) { return op >= VEXAC_ExprPlus && op <= VEXAC_ExprMax && op != VEXAC_ExprAsgn; }

// Visits every node of a value that only reads variables and array
// elements and computes from them (no call, no assignment, no branch);
// false, part way, for a value with any other node.
template <class Visit> bool visitComputation(Expr *e, Visit &&visit)
{
    if (!e) return true;
    visit(e);
    switch (e->kind) {
    case VEXAC_ExprScalar: return true;
    case VEXAC_ExprParen:
    case VEXAC_ExprConvert: return visitComputation(e->u.expr, visit);
    case VEXAC_ExprUnOp: return computesOnly(e->u.op) && visitComputation(e->left.expr, visit);
    case VEXAC_ExprBinOp:
        return computesOnly(e->u.op) && visitComputation(e->left.expr, visit) &&
               visitComputation(e->right.expr, visit);
    case VEXAC_ExprArr:
        if (e->right.expr || e->args.sym || !e->left.list) return false;
        for (ExprList *l = e->left.list; l; l = l->next)
            if (!visitComputation(l->expr, visit)) return false;
        return true;
    default: return false;
    }
}

// A read of the stored element: the same array, each subscript the same
// variable or literal, already checked (checked false: not yet).
bool readsStoredElement(const Expr *read, const Expr *store, bool checked = true)
{
    if (read->kind != VEXAC_ExprArr || read->u.sym != store->u.sym || read->right.expr || read->args.sym)
        return false;
    ExprList *r = read->left.list, *w = store->left.list;
    for (; r && w; r = r->next, w = w->next) {
        const Expr *a = r->expr, *b = w->expr;
        if (!a || !b || a->kind != VEXAC_ExprScalar || b->kind != VEXAC_ExprScalar || a->u.sym != b->u.sym ||
            a->type != b->type || !a->temp || !b->temp || bool(a->flags & VEXAC_EXPR_INDSET) != checked ||
            (b->flags & VEXAC_EXPR_INDSET))
            return false;
    }
    return !r && !w;
}

// The read, in the value a store writes (a[i] = a[i] + x), of the element
// it writes, when the store may take that read's checked indexes: the
// value writes no variable, so the subscripts are unchanged, and no other
// node of it computes into the read's index temporaries.
Expr *storedElementRead(Expr *store)
{
    Expr *value = store->right.expr, *read = nullptr;
    bool plain = visitComputation(value, [&](Expr *x) {
        if (!read && readsStoredElement(x, store)) read = x;
    });
    if (!plain || !read) return nullptr;
    for (ExprList *l = read->left.list; l; l = l->next) {
        Sym *index = l->expr->temp;
        bool shared = false;
        visitComputation(value, [&](Expr *x) { shared |= x != l->expr && x->temp == index; });
        if (shared) return nullptr;
    }
    return read;
}

// The store's subscripts take the read's checked indexes.  A subscript the
// read found out of range is reported again, as the store's own check
// would report it.
void reuseSubscripts(comp *c, Expr *store, Expr *read)
{
    const ArrayRec *a = arrayOf(store->u.sym);
    const ArrayBound *b = a ? a->bounds : nullptr;
    int32_t k = 1;
    for (ExprList *w = store->left.list, *r = read->left.list; w && r && b; w = w->next, r = r->next, k++) {
        Sym *u = r->expr->temp, *s = qved_exprSymbol(w->expr);
        GenByFormat(c, "if (%I < 0 && %I >= 0)\n  {\n", u, s);
        c->indent += 4;
        outOfRange(c, store->u.sym, u, k, b);
        c->indent -= 4;
        GenByFormat(c, "  }\n");
        w->expr->temp = u;
        w->expr->flags |= VEXAC_EXPR_INDSET;
        b = b->next;
    }
}

void checkSubscripts(comp *c, Expr *node);

// The statement a[i] = a[i] op x, as its instructions: the element read,
// a checked integer operation of the element's type with x a variable or
// literal, the store.
struct ElementUpdate {
    Expr *read, *value, *store;
};

bool elementUpdate(comp *c, Stmt *s, ElementUpdate *u)
{
    InstrList *list = qved_stmtInstrs(s);
    Expr *items[3];
    uint32_t n = 0;
    for (uint32_t i = 0; list && i < list->count; i++) {
        Expr *e = list->items[i];
        if (!e || !qved_ExprHasSideEffect(e)) continue;
        if (n == 3) return false;
        items[n++] = e;
    }
    if (n != 3) return false;
    Expr *read = items[0], *value = items[1], *store = items[2];
    if (store->kind != VEXAC_ExprArr || store->right.expr != value || !store->left.list || store->args.sym ||
        !qved_isCheckedIntOp(c, value) || !readsStoredElement(read, store, false))
        return false;
    Expr *other = value->left.expr == read ? value->right.expr : value->right.expr == read ? value->left.expr : nullptr;
    Sym *array = store->u.sym;
    uint32_t type = qved_arrElementType(array);
    if (!other || other->kind != VEXAC_ExprScalar || !qved_exprSymbol(other) || qved_arrIsAlias(array) ||
        !qved_cgIsInteger(type) || !read->temp || read->temp->type != type || value->temp->type != type)
        return false;
    *u = ElementUpdate{read, value, store};
    return true;
}

void checkSubscripts(comp *c, Expr *node)
{
    const ArrayRec *a = arrayOf(node->u.sym);
    const ArrayBound *b = a ? a->bounds : nullptr;
    int32_t k = 1;
    for (ExprList *l = node->left.list; l; l = l->next, k++) {
        Expr *sub = l->expr;
        if (sub && !(sub->flags & VEXAC_EXPR_INDSET) && b) checkSubscript(c, node, sub, k, b);
        if (b) b = b->next;
    }
}

// A decimal value goes into the element as it is when the array's declared
// precision and scale hold it; an array declared without them takes the
// value's scale.  Otherwise the store rounds.
bool decimalFits(Sym *array, const Sym *v)
{
    bool parm = array->kind == VEXA_SymParmArr || (array->flags & VEXA_SYMF_RETIND);
    if (array->length == 0) {
        if (parm) return false;
        array->scale = v->scale;
        return true;
    }
    return qved_cgDecimalFitsDeclared(v, array);
}

void storeElement(comp *c, Expr *node)
{
    Sym *array = node->u.sym, *t = node->temp;
    Expr *value = node->right.expr;
    Sym *v = qved_exprSymbol(value);
    ExprList *subs = node->left.list;
    if (!v) return;
    bool ref = qved_arrIsAlias(array);
    uint32_t type = qved_arrElementType(array);
    nullBranch(c, subs);
    if (qved_cgIsScalar(type)) {
        if (t) GenByFormat(c, "%I=%M;\n", t, int(t->type));
        GenUniqLabel(c, nullptr);
        elseBranch(c);
        const char *star = ref ? "*" : "";
        if (qved_cgIsDecimal(type) && !decimalFits(array, v)) {
            const char *addr = ref ? "" : "&";
            GenByFormat(c, "_decsextassign(%H,_gcb,%A,%I,", c, v, v);
            qved_genSymPrecisionScale(c, array);
            GenByFormat(c, ",%s%V%X,%s%I%X);\n", addr, array, subs, addr, array, subs);
            GenUniqLabel(c, nullptr);
            if (t) {
                GenByFormat(c, "%I=%s%I%X;\n", t, star, array, subs);
                GenUniqLabel(c, nullptr);
                GenByFormat(c, "%V=%s%V%X;\n", t, star, array, subs);
                GenUniqLabel(c, nullptr);
            }
        } else {
            if (t) GenByFormat(c, "%I=", t);
            GenByFormat(c, "%s%I%X=(((%I)<0) ? %I : %L);\n", star, array, subs, v, v, int(type));
            GenUniqLabel(c, nullptr);
            if (t) GenByFormat(c, "%V=", t);
            GenByFormat(c, "%s%V%X=%V;\n", star, array, subs, v);
            GenUniqLabel(c, nullptr);
            if (uint32_t unit = qved_cgTimeFractionUnit(array)) {
                GenByFormat(c, "(%s%V%X).fraction -= (%s%V%X).fraction %% %uu;\n", star, array, subs, star, array,
                            subs, unsigned(unit));
                if (t) GenByFormat(c, "%V=%s%V%X;\n", t, star, array, subs);
            }
        }
    } else if (qved_cgIsString(type)) {
        GenByFormat(c, "  ;\n");
        elseBranch(c);
        qved_genStringMove(c, type);
        qved_genOperand(c, value);
        GenByFormat(c, ref ? ",%N%X);\n" : ",&%N%X);\n", array, subs);
        GenUniqLabel(c, nullptr);
    }
    c->indent -= 4;
    GenByFormat(c, "  }\n");
}

} // namespace

extern "C" {

void qved_genNullSubscripts(comp *c, ExprList *subs)
{
    GenByFormat(c, "((");
    const char *sep = "";
    for (ExprList *l = subs; l; l = l->next) {
        if (!l->expr || !l->expr->temp) continue;
        GenByFormat(c, "%s%I", sep, l->expr->temp);
        sep = "|";
    }
    GenByFormat(c, ") < 0)");
}

void qved_genStringMove(comp *c, uint32_t type)
{
    switch (qved_cgStringBase(type)) {
    case VEXA_TypeYALDChar:
    case VEXA_TypeYALDBinary: GenByFormat(c, "_YALDStrCopy("); break;
    case VEXA_TypeCharString:
        GenByFormat(c, "_cstrmov(");
        if (!qved_cgCSource(c)) GenByFormat(c, "_gcb,%H, ", c);
        break;
    case VEXA_TypeString: GenByFormat(c, "_strmov("); break;
    case VEXA_TypeBinary: GenByFormat(c, "_bstrmov("); break;
    default: break;
    }
}

void qved_genOperand(comp *c, Expr *e)
{
    if (e->temp)
        GenByFormat(c, "%V", e->temp);
    else
        GenScalar(c, e);
}

uint32_t qved_arrElementType(const Sym *array)
{
    const ArrayRec *a = arrayOf(array);
    return a && a->elemType ? a->elemType : array->type;
}

int qved_arrIsAlias(const Sym *array)
{
    const ArrayRec *a = arrayOf(array);
    return a && (a->flags & VEXA_ARRF_ALIAS);
}

int qved_arrUnknownSize(const Sym *array)
{
    const ArrayRec *a = arrayOf(array);
    return array && array->kind == VEXA_SymParmArr && a && (a->flags & VEXA_ARRF_NOBNDS);
}

void qved_genArrayUpperBound(comp *c, Sym *array, const ArrayBound *b)
{
    if (qved_arrUnknownSize(array))
        qved_genNumelemName(c, array);
    else
        GenByFormat(c, "%d", b->high);
}

void qved_genArrayCount(comp *c, Sym *array)
{
    if (qved_arrUnknownSize(array))
        qved_genNumelemName(c, array);
    else
        GenByFormat(c, "%d", int(arrayOf(array)->count));
}

const void *qved_cgRunText(comp *c, const QVChar *text, int32_t length)
{
    QVPool *pool = c->vexa->execPool ? c->vexa->execPool : c->vexa->pool;
    size_t n = size_t(length > 0 ? length : 0) * sizeof(QVChar);
    void *p = qved_alloc(c, pool, n + sizeof(QVChar), QVM_ZERO);
    if (n) std::memcpy(p, text, n);
    return p;
}

void GenAssignArrToTemp(comp *c, Expr *node)
{
    Sym *array = node->u.sym, *t = node->temp;
    ExprList *subs = node->left.list;
    Sym *target = node->args.sym;
    if (!array || !t) return;
    bool ref = qved_arrIsAlias(array);
    uint32_t type = qved_arrElementType(array);
    nullBranch(c, subs);
    if (target) GenByFormat(c, "%V=NULL;\n", target);
    const char *star = ref ? "*" : "";
    if (qved_cgIsScalar(type)) {
        GenByFormat(c, "%I=%M;\n", t, int(t->type));
        GenUniqLabel(c, nullptr);
        elseBranch(c);
        GenByFormat(c, "%I=%s%I%X;\n", t, star, array, subs);
        GenUniqLabel(c, nullptr);
        GenByFormat(c, "%V=%s%N%X;\n", t, star, array, subs);
    } else if (qved_cgIsString(type)) {
        GenNullToStr(c, t);
        GenByFormat(c, ";\n");
        GenUniqLabel(c, nullptr);
        elseBranch(c);
        qved_genStringMove(c, type);
        GenByFormat(c, "%s%N%X,%V);\n", ref ? "" : "&", array, subs, t);
    } else if (type == VEXA_TypeVarinfo) {
        GenByFormat(c, "%V = NULL;\n", t);
        elseBranch(c);
        GenByFormat(c, "%V = %N%X;\n", t, array, subs);
    }
    GenUniqLabel(c, nullptr);
    if (target) {
        GenByFormat(c, "%V=", target);
        if (!(c->flags & VEXAC_GLOBALDEC)) GenByFormat(c, "_gpdv->");
        GenByFormat(c, "__%R_varinfo%X;\n", array, subs);
        GenUniqLabel(c, nullptr);
    }
    c->indent -= 4;
    GenByFormat(c, "  }\n");
}

int qved_genElementUpdate(comp *c, Stmt *s)
{
    ElementUpdate u;
    if (!elementUpdate(c, s, &u)) return 0;
    // The read's checks and reports, then the store's (an index out of
    // range is reported twice, as the read and the store each report it),
    // then the operation straight into the element: the checked forms read
    // both operands before they write, and give the element the value and
    // indicator the store of their temporary would give.  The element's
    // address is taken once, after the checks, for the read, the null
    // test and both stores.
    c->flags |= VEXAC_PRINTIND;
    checkSubscripts(c, u.read);
    nullBranch(c, u.read->left.list);
    reuseSubscripts(c, u.store, u.read);
    elseBranch(c);
    Sym *array = u.read->u.sym;
    ExprList *subs = u.read->left.list;
    GenByFormat(c, "%T const __elv = &%V%X;\n", int(qved_arrElementType(array)), int(VEXA_SymPointer), array, subs);
    GenByFormat(c, "int8_t *const __eli = &%I%X;\n", array, subs);
    qved_genCheckedIntOp(c, u.value, u.read);
    GenByFormat(c, ";\n");
    c->indent -= 4;
    GenByFormat(c, "  }\n");
    return 1;
}

void qved_genArraySubscriptChecks(comp *c, Expr *node) { checkSubscripts(c, node); }

void qved_genArrayElementRef(comp *c, Expr *node)
{
    Sym *array = node->u.sym;
    if (!array) return;
    GenByFormat(c, "%s%N%X", qved_arrIsAlias(array) ? "*" : "", array, node->left.list);
}

void qved_genArrayIndicatorRef(comp *c, Expr *node)
{
    Sym *array = node->u.sym;
    if (!array || !qved_cgIsScalar(qved_arrElementType(array))) return;
    GenByFormat(c, "%s%I%X", qved_arrIsAlias(array) ? "*" : "", array, node->left.list);
}

void GenArrExpr(comp *c, Expr *node)
{
    Sym *array = node->u.sym;
    if (!array) return;
    if (!node->left.list) {
        // The whole array, as a pointer to its storage.
        if (qved_arrIsAlias(array)) GenByFormat(c, "*");
        if (!qved_cgIsString(qved_arrElementType(array))) GenByFormat(c, "*");
        if (node->temp) GenByFormat(c, "%N", node->temp);
        return;
    }
    if (node->right.expr) {
        if (Expr *read = storedElementRead(node)) reuseSubscripts(c, node, read);
    }
    checkSubscripts(c, node);
    if (node->right.expr)
        storeElement(c, node);
    else
        GenAssignArrToTemp(c, node);
    node->flags |= VEXAC_EXPR_NOSEMI;
}

} // extern "C"

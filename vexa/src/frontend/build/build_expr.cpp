// Expression nodes: constructors, operators, copies, chained comparisons,
// small powers and constant-list expansion.
#include "frontend/build/build_expr.h"

#include <cstdarg>
#include <cstring>

#include "frontend/build/build_opts.h"
#include "frontend/scan/literals.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

void *zalloc(comp *c, size_t size) { return qved_alloc(c, c->pool, size, QVM_ZERO); }

// A null pointer is skipped here, so callers may pass optional nodes without testing them first.
void release(comp *c, void *p)
{
    if (p)
        c->pool->ops->Free(c->pool, p);
}

// This range test relies on the comparison operators having consecutive codes from VEXAC_ExprGt to
// VEXAC_ExprEqEq. Any code placed between those two counts as a comparison, and chaining then
// applies to it.
bool isComparison(uint32_t op) { return op >= VEXAC_ExprGt && op <= VEXAC_ExprEqEq; }

bool isComparisonNode(const Expr *e)
{
    // The kind is tested before u.op is read, because other kinds keep a symbol, an expression or
    // a function reference in u.
    return e && e->kind == VEXAC_ExprBinOp && isComparison(e->u.op);
}

QVStatus toJournal(QVJournal *j, int32_t level, const QVChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    QVStatus st = j->ops->MessageToJnl(j, level, 0, fmt, ap);
    va_end(ap);
    return st;
}

// The kinds a copy reproduces; constant-list expansion shares any other,
// so only these may be given back once a list has been expanded.
bool copiedOnExpansion(const Expr *e)
{
    // This list has to agree with the switch in cloneTree. A kind with operands that is added only
    // here would get a copy still pointing at the original's operands, and FreeConsList would
    // release the original node.
    switch (e->kind) {
    case VEXAC_ExprScalar:
    case VEXAC_ExprUnOp:
    case VEXAC_ExprBinOp:
    case VEXAC_ExprParen:
    case VEXAC_ExprConvert:
        return true;
    default:
        return false;
    }
}

// Deep copy of the kinds a constant list may repeat.
Expr *cloneTree(comp *c, Expr *e, bool *unknown)
{
    if (!e)
        return nullptr;
    // A node of any other kind is returned itself, so the original and the copy then share it. The
    // flag is only ever raised, so one such node at any depth is enough for CloneExpr to write its
    // journal line, once per call.
    if (!copiedOnExpansion(e)) {
        *unknown = true;
        return e;
    }
    auto *n = static_cast<Expr *>(zalloc(c, sizeof(Expr)));
    std::memcpy(n, e, sizeof(Expr));
    // The byte copy above brings over everything, including ilw and temp. Both are cleared so that
    // the copy starts without the state gathered on the original node.
    std::memset(n->ilw, 0, sizeof n->ilw);
    n->temp = nullptr;
    switch (e->kind) {
    case VEXAC_ExprUnOp:
        n->left.expr = cloneTree(c, e->left.expr, unknown);
        break;
    case VEXAC_ExprBinOp:
        n->left.expr = cloneTree(c, e->left.expr, unknown);
        n->right.expr = cloneTree(c, e->right.expr, unknown);
        break;
    // These two kinds hold their operand in u.expr, not in left.expr as a unary operator does.
    case VEXAC_ExprParen:
    case VEXAC_ExprConvert:
        n->u.expr = cloneTree(c, e->u.expr, unknown);
        break;
    // A Scalar needs nothing more: the byte copy has already taken its symbol pointer, and the
    // symbol stays shared.
    default:
        break;
    }
    return n;
}

// The state of one expansion: where the next value goes, how many values
// may still come, and whether the expansion has ended.
struct Expansion {
    // Points at the link to fill next, at first the list head itself, so the first value needs no
    // special case and order is kept across nested lists.
    ExprList **tail;
    uint32_t room;
    bool full;  // room ran out with values left
    // Ends all levels of the recursion. It is set together with full when room runs out, and alone
    // on an item of unknown form.
    bool stop;
};

// Appends the expansion of one list.
void expandInto(comp *c, ConsItem *list, Expansion &x)
{
    for (ConsItem *it = list; it && !x.stop; it = it->next) {
        // A repeat count of zero or below counts as one, so an item without a count still gives
        // its value.
        int32_t times = it->repeat > 1 ? it->repeat : 1;
        if (it->form == VEXAC_CONS_ONE) {
            for (int32_t i = 0; i < times && !x.stop; i++) {
                // Room is tested before a value is added, so full means that a value was really
                // left over. With a limit of 3, three values end with full false, and only a
                // fourth sets it.
                if (x.room == 0) {
                    x.full = x.stop = true;
                    break;
                }
                x.room--;
                ExprList *n = AllocExprList(c);
                // Each repetition gets its own copy, so a pass that changes one value node leaves
                // its repeats alone. Kinds that CloneExpr does not copy are the exception: every
                // repetition refers to the same node.
                n->expr = CloneExpr(c, it->u.expr);
                *x.tail = n;
                x.tail = &n->next;
            }
        } else if (it->form == VEXAC_CONS_NESTED) {
            // The nested list is walked again for each repetition with the same state, so room and
            // tail carry on. Two times the list (1, two times 3) gives 1 3 3 1 3 3.
            for (int32_t i = 0; i < times && !x.stop; i++)
                expandInto(c, it->u.list, x);
        } else {
            x.stop = true;
        }
    }
}

ExprList *expandList(comp *c, ConsItem *list, uint32_t limit, bool *full)
{
    ExprList *head = nullptr;
    Expansion x{&head, limit, false, false};
    expandInto(c, list, x);
    *full = x.full;
    return head;
}

} // namespace

extern "C" {

Sym *qved_nullLiteral(comp *c)
{
    // The symbol is made on the first call and kept in comp, so later calls in the same compile
    // return the same pointer. The other literal getters below work the same way.
    if (!c->litNull) {
        static const QVChar text[] = {'N', 'U', 'L', 'L', 0};
        c->litNull = qved_LiteralSymbol(c, text, 4, VEXA_TypeNull, 0, 0);
        c->litNull->littag = VEXA_LIT_NULL;
    }
    return c->litNull;
}

Sym *qved_zeroLiteral(comp *c)
{
    if (!c->lit0) {
        static const QVChar zero[] = {'0', 0};
        c->lit0 = qved_LiteralSymbol(c, zero, 1, VEXA_TypeInt, 0, 0);
    }
    return c->lit0;
}

Sym *qved_oneLiteral(comp *c)
{
    if (!c->lit1) {
        static const QVChar one[] = {'1', 0};
        c->lit1 = qved_LiteralSymbol(c, one, 1, VEXA_TypeInt, 0, 0);
    }
    return c->lit1;
}

Sym *qved_missingLiteral(comp *c)
{
    if (!c->litMissing) {
        static const QVChar text[] = {'.', 0};
        c->litMissing = qved_LiteralSymbol(c, text, 1, VEXA_TypeDouble, 0, 0);
        c->litMissing->littag = VEXA_LIT_MISSING;
    }
    return c->litMissing;
}

void qved_jnlNote(comp *c, const char *text)
{
    if (!c->jnl || !c->jnl->ops || !c->jnl->ops->MessageToJnl)
        return;
    // Text beyond 127 characters is cut off, as the last place is kept for the terminating zero.
    QVChar buf[128];
    size_t n = 0;
    for (; text[n] && n + 1 < sizeof buf / sizeof buf[0]; n++)
        buf[n] = (unsigned char)text[n];
    buf[n] = 0;
    toJournal(c->jnl, 4, buf);
}

Expr *qved_expr(comp *c, uint32_t kind)
{
    auto *e = static_cast<Expr *>(zalloc(c, sizeof(Expr)));
    e->kind = kind;
    // Made by a rule's action: at the line of the rule's first token.
    e->line = c->ps && c->ps->ruleLine > 0 ? c->ps->ruleLine : c->line;
    e->method = c->curMethod;
    return e;
}

Expr *qved_bexpr(comp *c, uint32_t op)
{
    Expr *e = qved_expr(c, VEXAC_ExprBinOp);
    e->u.op = op;
    return e;
}

Expr *qved_uexpr(comp *c, uint32_t op)
{
    Expr *e = qved_expr(c, VEXAC_ExprUnOp);
    e->u.op = op;
    return e;
}

Expr *qved_cexpr(comp *c, Sym *sym)
{
    if (!sym)
        return nullptr;
    Expr *e = qved_expr(c, VEXAC_ExprScalar);
    e->u.sym = sym;
    e->type = sym->type;
    e->length = sym->length;
    return e;
}

Expr *qved_pexpr(comp *c) { return qved_expr(c, VEXAC_ExprParen); }

Expr *qved_fexpr(comp *c, FuncRef *ref)
{
    Expr *e = qved_expr(c, VEXAC_ExprFunc);
    e->u.func = ref;
    return e;
}

static Expr *callNode(comp *c, uint32_t kind, Sym *object, Sym *method, ArgNode *args)
{
    Expr *e = qved_expr(c, kind);
    e->left.sym = object;
    e->u.sym = method;
    e->args.ptr = args;
    return e;
}

Expr *qved_mexpr(comp *c, Sym *object, Sym *method, ArgNode *args)
{
    return callNode(c, VEXAC_ExprMeth, object, method, args);
}

Expr *qved_texpr(comp *c, Sym *thread, Sym *method, ArgNode *args)
{
    return callNode(c, VEXAC_ExprThread, thread, method, args);
}

Expr *qved_delexpr(comp *c, Sym *object, Sym *method, ArgNode *args)
{
    return callNode(c, VEXAC_ExprDelete, object, method, args);
}

Expr *qved_nexpr(comp *c, Sym *cls, Sym *ctor, ArgNode *args, htbl *scope)
{
    Expr *e = callNode(c, VEXAC_ExprNew, nullptr, ctor, args);
    e->right.sym = cls;
    e->type = VEXA_TypeObj;
    e->newScope = scope;
    e->newMark = 2;
    return e;
}

TableOpt *qved_topts(comp *c, uint32_t kind)
{
    // Allocated without QVM_ZERO, unlike the expression nodes, so no field except kind may be read
    // before the caller has set it.
    auto *t = static_cast<TableOpt *>(qved_alloc(c, c->pool, sizeof(TableOpt), 0));
    t->kind = kind;
    return t;
}

Expr *BinaryOp(comp *c, Expr *left, uint32_t op, Expr *right)
{
    Expr *e = qved_bexpr(c, op);
    e->left.expr = left;
    e->right.expr = right;
    return e;
}

Expr *UnaryOp(comp *c, uint32_t op, Expr *operand)
{
    Expr *e = qved_uexpr(c, op);
    e->left.expr = operand;
    return e;
}

Expr *CondExpression(comp *c, Expr *cond, Expr *then, Expr *otherwise)
{
    Expr *e = qved_expr(c, VEXAC_ExprCond);
    e->u.expr = cond;
    e->left.expr = then;
    e->right.expr = otherwise;
    return e;
}

Expr *ArrayEltExpr(comp *c, Sym *array, ExprList *indexes)
{
    Expr *e = qved_expr(c, VEXAC_ExprArr);
    e->u.sym = array;
    e->left.list = indexes;
    // With a null array the node is still made, with its type and length left at zero.
    if (array) {
        e->type = array->type;
        e->length = array->length;
    }
    return e;
}

Expr *WholeArrayExpr(comp *c, Sym *array)
{
    Expr *e = ArrayEltExpr(c, array, nullptr);
    e->flags |= VEXAC_EXPR_ARRAY;
    return e;
}

Expr *ScalarExpression(comp *c, htbl *scope, const QVChar *name, uint32_t kind, uint32_t type,
                       int64_t length)
{
    int64_t len = 0;
    while (name[len])
        len++;
    return qved_cexpr(c, qved_symlkp(scope, name, len, kind, type, length, 1));
}

Expr *ScalarExpr(comp *c, Sym *sym) { return qved_cexpr(c, sym); }

ExprList *AllocExprList(comp *c) { return static_cast<ExprList *>(zalloc(c, sizeof(ExprList))); }
WhenNode *AllocWhen(comp *c) { return static_cast<WhenNode *>(zalloc(c, sizeof(WhenNode))); }
VarList *AllocVarlist(comp *c) { return static_cast<VarList *>(zalloc(c, sizeof(VarList))); }
ArgNode *AllocArg(comp *c) { return static_cast<ArgNode *>(zalloc(c, sizeof(ArgNode))); }

WhenNode *LastWhen(WhenNode *list)
{
    if (!list)
        return nullptr;
    while (list->next)
        list = list->next;
    return list;
}

Expr *CloneExpr(comp *c, Expr *e)
{
    bool unknown = false;
    Expr *n = cloneTree(c, e, &unknown);
    if (unknown)
        qved_jnlNote(c, "CloneExpr: unknown expression kind");
    return n;
}

Expr *RelopExpr(comp *c, Expr *e)
{
    // Only a comparison standing directly as the left operand forms a chain. One inside a Paren
    // node has a different kind and is left as written.
    if (isComparisonNode(e) && isComparisonNode(e->left.expr))
        return RelopExpr2(c, e);
    return e;
}

Expr *RelopExpr2(comp *c, Expr *e)
{
    Expr *leftCmp = e->left.expr;
    Expr *middle = leftCmp->right.expr;
    // The left side may itself be a chain, so it is rewritten first. For a < b < c < d, leftCmp is
    // (a < b) < c and the middle is c. The call gives (a < b) And (b < c), and the code below
    // joins c < d to it with another And.
    Expr *first = RelopExpr(c, leftCmp);
    // The middle node now hangs under two comparisons, and this flag asks for its value to be kept
    // in a temporary instead of being computed twice.
    if (middle)
        middle->flags |= VEXAC_EXPR_USETEMP;
    Expr *second = BinaryOp(c, middle, e->u.op, e->right.expr);
    // New nodes are stamped with the current line, so the line of the original comparison is put
    // back on both.
    second->line = e->line;
    Expr *both = BinaryOp(c, first, VEXAC_ExprAnd, second);
    both->line = e->line;
    return both;
}

// A base that can be left out without losing an evaluation: a literal or
// a plain variable.
static bool freeOfEffects(const Expr *e)
{
    return e && e->kind == VEXAC_ExprScalar;
}

Expr *PowerExpr(comp *c, Expr *base, uint32_t op, Expr *exponent)
{
    // Only a constant written as a single character qualifies. Exponents such as 2.0 or 10, and
    // variables, go to the general operator at the end.
    if (op == VEXAC_ExprPow && exponent && exponent->kind == VEXAC_ExprScalar &&
        qved_constantTree(exponent) && exponent->u.sym->namelen == 1) {
        QVChar digit = exponent->u.sym->name[0];
        // Replacing the power by 1 drops the base from the tree. A base that is more than a Scalar
        // might do something when evaluated, so it falls through to the general operator instead.
        if (digit == '0' && freeOfEffects(base))
            return qved_cexpr(c, qved_oneLiteral(c));
        if (digit == '1')
            return base;
        if (digit >= '2' && digit <= '6') {
            // Every factor refers to the one base node, computed once.
            base->flags |= VEXAC_EXPR_USETEMP;
            int n = (int)(digit - '0');
            Expr *product = qved_pexpr(c);
            product->u.expr = base;
            // Each pass adds one factor on the left, giving n - 1 multiplications. For an exponent
            // of 3 the result is (x) * ((x) * (x)), with three Paren nodes around the same base
            // node.
            for (int i = 1; i < n; i++) {
                Expr *factor = qved_pexpr(c);
                factor->u.expr = base;
                product = BinaryOp(c, factor, VEXAC_ExprMult, product);
            }
            return product;
        }
    }
    return BinaryOp(c, base, op, exponent);
}

ExprList *ExpandConsList(comp *c, ConsItem *list)
{
    bool full = false;
    ExprList *head = expandList(c, list, VEXA_CONS_VALUES_MAX, &full);
    // The values made before the limit are still returned, so the caller gets a usable list along
    // with the error.
    if (full) {
        qvedOutputErr(c->vexa, VEXA_MSG_CONS_TOO_LONG, c->line, (int32_t)VEXA_CONS_VALUES_MAX);
        qved_semerr(c);
    }
    return head;
}

ExprList *ExpandConsListUpTo(comp *c, ConsItem *list, uint32_t limit)
{
    bool full = false;
    return expandList(c, list, limit, &full);
}

void FreeConsList(comp *c, ConsItem *list)
{
    while (list) {
        ConsItem *next = list->next;
        // Kinds that expansion shares are still in use by the expanded list and must stay. For a
        // copied kind only the top node is released, since an operand below it may be a shared
        // one.
        if (list->form == VEXAC_CONS_ONE && list->u.expr && copiedOnExpansion(list->u.expr))
            release(c, list->u.expr);
        else if (list->form == VEXAC_CONS_NESTED)
            FreeConsList(c, list->u.list);
        release(c, list);
        list = next;
    }
}

void FreeArg(comp *c, ArgNode *arg)
{
    if (!arg)
        return;
    ArgNode *sub = arg->sub;
    while (sub) {
        // The link is read before the call, which releases the node holding it. FreeArg does not
        // follow the next link of its own argument and leaves the expressions in place.
        ArgNode *next = sub->next;
        FreeArg(c, sub);
        sub = next;
    }
    release(c, arg);
}

int qved_validObject(const Sym *sym)
{
    return sym && sym->info && sym->type == VEXA_TypeObj && (sym->flags & VEXA_SYMF_DEFINED);
}

int64_t createGetSetName(QVChar *buf, size_t cap, const char *prefix, const QVChar *name,
                         int64_t len)
{
    if (cap == 0)
        return 0;
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing quote.
    bool quoted = len >= 2 && name[0] == '"' && name[len - 1] == '"';
    size_t n = 0;
    // Characters that do not fit are dropped silently, always leaving room for the terminating
    // zero. The prefix get_ with the quoted name "ab" gives "get_ab", quotes included, and returns
    // 8. If the buffer is too short, the closing quote is lost as well.
    auto put = [&](QVChar ch) {
        if (n + 1 < cap)
            buf[n++] = ch;
    };
    if (quoted)
        put('"');
    for (const char *p = prefix; *p; p++)
        put((unsigned char)*p);
    int64_t from = quoted ? 1 : 0, to = quoted ? len - 1 : len;
    for (int64_t i = from; i < to; i++)
        put(name[i]);
    if (quoted)
        put('"');
    buf[n] = 0;
    return (int64_t)n;
}

} // extern "C"

// The bodies of the statement rules: each makes its statement with the
// builders, records it for TRACE and links it into the enclosing list.
#include "frontend/parse/stmt_actions.h"

#include "core/vexa_int.h"
#include "core/typerec.h"

#include "core/parm_flags.h"
#include "frontend/build/build_calls.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/declarations.h"
#include "frontend/parse/expr_actions.h"
#include "frontend/refs/formats.h"
#include "core/having.h"
#include "frontend/scan/literals.h"
#include "frontend/build/methods.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "runtime/qvedset.h"
#include "sema/symtab.h"

#define QVTEXT(s) VEXA_QV(s)

namespace {

// A null text is accepted, so callers can pass an optional label or name without a test. The text
// must not be used afterwards.
void freeText(comp *c, QVChar *t)
{
    if (t)
        c->pool->ops->Free(c->pool, t);
}

// A missing text counts as length 0, which keeps zwStrTLen from being called on null.
int64_t len(const QVChar *t) { return t ? zwStrTLen(t) : 0; }

Stmt *traced(comp *c, Stmt *s)
{
    TraceStmt(c, s);
    return s;
}

// A global variable that a sum statement adds to starts at 0 and keeps its
// value from row to row.
void sumRetain(comp *c, Sym *s)
{
    // Variables outside the global scope are left alone, and so is one already flagged IRETAIN, so
    // a second sum statement on it builds no second zero.
    if (!s || s->scope != VEXAC_GLOBALSCOPE(c) || (s->flags & VEXA_SYMF_IRETAIN))
        return;
    // The 0 belongs to `_prologue`, where the assignment runs, so that its
    // conversion's temporary (a decimal's, say) is one of `_prologue`'s.
    MethodRec *saved = c->curMethod;
    c->curMethod = c->prologue ? &c->prologue->u.method : nullptr;
    Expr *zero = qved_cexpr(c, qved_zeroLiteral(c));
    // Restored before anything else is built, because the sum expression itself belongs to the
    // method being parsed.
    c->curMethod = saved;
    qved_iretain(c, s, zero);
}

} // namespace

extern "C" {

Stmt *zq_stmtList(Stmt *first, Stmt *rest)
{
    // The walk to the tail is made only when both lists have statements; a caller that already
    // knows the tail uses zq_linkStmts and saves the walk.
    return zq_linkStmts(first, first && rest ? qved_lastStmt(first) : nullptr, rest);
}

Stmt *zq_linkStmts(Stmt *first, Stmt *last, Stmt *rest)
{
    // Either list may be empty, and the other is then the result. When both have statements, last
    // must be the real tail of first, or the statements after it would be cut off.
    if (!first)
        return rest;
    if (rest) {
        last->next = rest;
        rest->prev = last;
    }
    return first;
}

Stmt *zq_labelled(comp *c, Stmt *label) { return zq_stmtList(label, AllocStmt(c, VEXAC_StmtNull)); }

Stmt *zq_label(comp *c, QVChar *name)
{
    // Interned first, because the text goes back to the pool on the next line; the label statement
    // is given the interned name.
    InternedName *n = qved_enl(c, name, len(name));
    freeText(c, name);
    return LabelStmt(c, n);
}

Stmt *zq_stmt(comp *c, uint32_t kind, int trace)
{
    Stmt *s = AllocStmt(c, kind);
    return trace ? traced(c, s) : s;
}

void zq_csourceCheck(comp *c, const QVChar *feature)
{
    if (!qved_pfTest(c->vexa, VEXA_PF_CSOURCE))
        return;
    // The error flag is set but control returns normally, so the calling rule still builds its
    // statement and parsing goes on to find further errors.
    qvedOutputErr(c->vexa, VEXA_MSG_NOT_IN_CSOURCE, feature);
    c->flags |= VEXAC_SEMERR;
}

Stmt *zq_gotoLeave(comp *c, uint32_t kind, QVChar *label)
{
    Stmt *s = AllocStmt(c, kind);
    // Without a label the name field stays as AllocStmt left it, which is how a plain LEAVE or
    // CONTINUE differs from one that names its target.
    if (label) {
        s->u.label.name = qved_enl(c, label, len(label));
        freeText(c, label);
    }
    return traced(c, s);
}

Stmt *zq_return(comp *c, Expr *value)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtReturn);
    s->u.ret.value = value;
    // The statement keeps the method that is current while it is parsed, since curMethod moves on
    // with the parse; zq_subsetIf does the same for its hidden return.
    s->u.ret.method = c->curMethod;
    return traced(c, s);
}

Stmt *zq_void(comp *c, Expr *call)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtVoid);
    s->u.voids.expr = call;
    return traced(c, s);
}

Stmt *zq_assign(comp *c, Sym *target, Expr *value)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtAssign);
    s->u.assign.target = target;
    s->u.assign.value = value;
    return traced(c, s);
}

Stmt *zq_sumAssign(comp *c, Sym *target, uint32_t op, Expr *value)
{
    // The sum is rewritten as an ordinary assignment: for target t and value v, the tree is t = (t
    // op v), with t read through a new scalar expression on the left.
    Expr *sum = qved_bexpr(c, op);
    sum->left.expr = ScalarExpr(c, target);
    sum->right.expr = value;
    sumRetain(c, target);
    return zq_assign(c, target, sum);
}

Stmt *zq_arrayAssign(comp *c, Sym *array, Expr *rhs)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtArrayAssign);
    Expr *target = qved_expr(c, VEXAC_ExprArr);
    target->u.sym = array;
    target->flags |= VEXAC_EXPR_TEMP;
    s->u.arrayAssign.target = target;
    // Form 1 copies from another array and form 0 stores a list of constants. For any other right
    // side, null included, form and source stay as AllocStmt left them.
    if (rhs && rhs->kind == VEXAC_ExprArr) {
        s->u.arrayAssign.form = 1;
        rhs->flags |= VEXAC_EXPR_TEMP;
        s->u.arrayAssign.source = rhs;
    } else if (rhs && rhs->kind == VEXAC_ExprConsList) {
        s->u.arrayAssign.form = 0;
        s->u.arrayAssign.source = ExpandConsList(c, rhs->u.cons);
        // The expanded expressions are what the statement keeps. rhs still holds the pointer to
        // the freed list, so it must not be read after this.
        FreeConsList(c, rhs->u.cons);
    }
    return traced(c, s);
}

Stmt *zq_arrayElementAssign(comp *c, Sym *array, ExprList *index, Expr *value)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtArray);
    s->u.array.element = ArrayEltExpr(c, array, index);
    s->u.array.value = value;
    return traced(c, s);
}

Stmt *zq_arrayElementSum(comp *c, Sym *array, ExprList *index, uint32_t op, Expr *value)
{
    Expr *sum = qved_bexpr(c, op);
    sum->left.expr = ArrayEltExpr(c, array, index);
    sum->right.expr = value;
    if (array && array->scope == VEXAC_GLOBALSCOPE(c)) {
        // The subscript may be an expression whose value is known only at run time, so all the
        // variables of the array are made to start at 0 and keep their values, not just the
        // element named.
        auto *arr = static_cast<ArrayRec *>(array->info);
        for (VarList *v = arr ? arr->vars : nullptr; v; v = v->next)
            sumRetain(c, v->sym);
    }
    // The same index list is passed for the element that is read and for the one that is stored.
    return zq_arrayElementAssign(c, array, index, sum);
}

Stmt *zq_substrAssign(comp *c, Sym *target, ArgNode *args, Expr *value)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtPSubstr);
    s->u.psubstr.target = target;
    s->u.psubstr.args = args;
    s->u.psubstr.value = value;
    return traced(c, s);
}

Stmt *zq_attributeAssign(comp *c, QualifiedName *objAttr, Expr *value)
{
    // Assigning to an attribute becomes a Void statement that calls a method on the object with
    // the value as its one argument. The method's name is built from "set_" and the last part of
    // the qualified name.
    QVChar name[264];
    const QVChar *attr = qved_nameLast(objAttr);
    createGetSetName(name, 264, "set_", attr, len(attr));
    Expr *call = MethodCall(c, objAttr->s1, name, zq_arg(c, value), 1);
    // Released only now, because both the object name in s1 and the attribute name were needed to
    // build the call.
    FreeName(c, objAttr);
    Stmt *s = AllocStmt(c, VEXAC_StmtVoid);
    s->u.voids.expr = call;
    return traced(c, s);
}

Sym *zq_arrsym(comp *c, QVChar *name, int thisScope)
{
    int64_t n = len(name);
    // With thisScope the current scope is skipped and the name goes straight to the global one.
    // The lookup there passes a numeric double of length 8 as the type for the array name.
    Sym *s = thisScope ? nullptr : qved_symfnd(VEXAC_CURSCOPE(c), name, n, 1);
    if (!s)
        s = qved_symlkp(VEXAC_GLOBALSCOPE(c), name, n, VEXA_SymVar, VEXA_TypeDouble, 8, 1);
    freeText(c, name);
    return s;
}

Sym *zq_lhs(comp *c, QVChar *name, int thisScope)
{
    int64_t n = len(name);
    Sym *s = thisScope ? nullptr : qved_symfnd(VEXAC_CURSCOPE(c), name, n, 1);
    if (!s) {
        // A name that the first search misses goes to the method's own scope if it is listed among
        // the local names, and to the global scope otherwise. With thisScope it is always the
        // global scope.
        bool local = !thisScope && c->curMethod && c->curMethod->scope &&
                     qved_symfnd(c->scopes[VEXAC_SCOPE_LOCALNAMES], name, n, 1);
        htbl *scope = local ? c->curMethod->scope : VEXAC_GLOBALSCOPE(c);
        // Searched separately before qved_symlkp so that a new symbol can be told from an old one:
        // only a variable that this assignment brings into being loses the DECLARED flag. Its type
        // is still open, hence TypeNone and length 0.
        Sym *found = qved_symfnd(scope, name, n, 1);
        s = found ? found : qved_symlkp(scope, name, n, VEXA_SymVar, VEXA_TypeNone, 0, 1);
        if (!found)
            s->flags &= ~VEXA_SYMF_DECLARED;
    }
    freeText(c, name);
    return s;
}

Expr *zq_consListExpr(comp *c, ConsItem *list)
{
    Expr *e = qved_expr(c, VEXAC_ExprConsList);
    e->u.cons = list;
    return e;
}

Stmt *zq_put(comp *c, ExprList *items)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtPut);
    s->u.put.items = items;
    return traced(c, s);
}

ExprList *zq_putEmptyLine(comp *c)
{
    return zq_index(c, LiteralExpression(c, QVTEXT("''"), VEXA_TypeString, VEXA_SYMF_NATIONAL));
}

ExprList *zq_putItem(comp *c, Expr *e) { return zq_index(c, e); }

ExprList *zq_putNamedItem(comp *c, Expr *e, int named, Expr *format)
{
    if (named)
        e->flags |= VEXAC_EXPR_NAME;
    // A written format wins over the variable's own. If neither exists, putClose is not set here.
    if (format) {
        e->putClose = PutExpression(c, e, format);
    } else if (e->kind == VEXAC_ExprScalar || e->kind == VEXAC_ExprArr) {
        // Without a written format, the variable's own FORMAT attribute.
        const Sym *s = e->u.sym;
        for (const auto *h = s ? static_cast<const HaveItem *>(s->have) : nullptr; h; h = h->next) {
            if (h->kind != VEXA_HAVE_FORMAT || !h->text)
                continue;
            // The first FORMAT item that has a text decides, even if no put expression comes of
            // it. FMT_DELIM marks a format that was not written in the PUT statement.
            e->putClose = PutExpression(c, e, FormatExpressionLen(c, h->text->text, h->text->length));
            if (e->putClose)
                e->putClose->flags |= VEXAC_EXPR_FMT_DELIM;
            break;
        }
    }
    // a[*]: an Arr whose one subscript is the star (no expression).
    bool wholeArray = e->kind == VEXAC_ExprArr && (!e->left.list || !e->left.list->expr);
    // The whole array is written by a loop made of three calls:
    // QVED_PUTLOOPCLOSE(QVED_PUTLOOPOPEN(e), e, QVED_PUTARRAY(e, put)), where put is left out if
    // there is no format.
    if (wholeArray) {
        Expr *put = e->putClose;
        ArgNode *a = zq_arg(c, e);
        if (put)
            a->next = zq_arg(c, put);
        Expr *arrayCall = FunctionExpressionInternal(c, QVTEXT("QVED_PUTARRAY"), a);
        Expr *open = FunctionExpressionInternal(c, QVTEXT("QVED_PUTLOOPOPEN"), zq_arg(c, e));
        ArgNode *ca = zq_arg(c, open);
        ca->next = zq_arg(c, e);
        ca->next->next = zq_arg(c, arrayCall);
        Expr *close = FunctionExpressionInternal(c, QVTEXT("QVED_PUTLOOPCLOSE"), ca);
        if (close) {
            // The close call takes over the flags of the format it replaces. It then leads to the
            // open call through its own putClose, so the chain runs from e to close to open.
            close->flags |= put ? put->flags : VEXAC_EXPR_FMT_DELIM;
            close->putClose = open;
        }
        e->putClose = close;
    }
    return zq_index(c, e);
}

Expr *zq_putFormat(comp *c, int colon, QVChar *format, uint32_t justify)
{
    Expr *f = FormatExpression(c, format);
    if (f && colon)
        f->flags |= VEXAC_EXPR_FMT_COLON;
    if (f && f->u.fmt)
        f->u.fmt->flags |= (int32_t)justify;
    return f;
}

Stmt *zq_ifStart(comp *c, Expr *cond)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtIf);
    s->u.ifs.cond = cond;
    TraceStmt(c, s);
    // Raised after the IF itself is traced and lowered again in zq_ifEnd, so the two calls must
    // come in pairs.
    c->depth++;
    return s;
}

Stmt *zq_ifEnd(comp *c, Stmt *ifs, Stmt *thenStmt, Stmt *elseStmt)
{
    c->depth--;
    ifs->u.ifs.thenList = Block(c, thenStmt);
    ifs->u.ifs.elseList = Block(c, elseStmt);
    return ifs;
}

Stmt *zq_subsetIf(comp *c, Expr *cond)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtIf);
    s->u.ifs.cond = cond;
    // The flag tells this IF from a written one; its then list holds just a return without a
    // value. The depth is not touched, so no zq_ifEnd belongs to it.
    s->flags |= VEXAC_STMT_SUBSET_IF;
    Stmt *r = AllocStmt(c, VEXAC_StmtReturn);
    r->u.ret.method = c->curMethod;
    s->u.ifs.thenList = Block(c, r);
    return s;
}

Stmt *zq_doStart(comp *c)
{
    Stmt *d = AllocStmt(c, VEXAC_StmtDo);
    // zq_doIndex and zq_doWhile get no statement and find the DO here. They must therefore run
    // before a nested DO starts and takes this place; the later steps are handed d itself.
    c->doStmt = d;
    d->u.dos.labels = c->curMethod ? c->curMethod->labels : nullptr;
    return d;
}

void zq_doScope(comp *c, Stmt *d)
{
    // The scope opened here is closed by zq_doBody.
    PushScope(c, &d->u.dos.scope);
    TraceStmt(c, d);
}

void zq_doDeclarations(comp *c, Stmt *d, Stmt *dcls)
{
    // Each declaration may carry a chain of initializing statements. The chains are joined in
    // order and the declarations themselves left out: chains a-b, none and c give the body a-b-c.
    Stmt *first = nullptr, *last = nullptr;
    for (Stmt *s = dcls; s; s = s->next) {
        Stmt *chain = s->u.objIniTerm.chain;
        if (!chain)
            continue;
        if (!first)
            first = chain;
        else {
            last->next = chain;
            chain->prev = last;
        }
        last = qved_lastStmt(chain);
    }
    d->u.dos.body = first;
    // zq_doBody lowers this again, so this function has to run even for a DO without declarations.
    c->depth++;
}

void zq_doBody(comp *c, Stmt *d, Stmt *body)
{
    c->depth--;
    // The initializing statements stay in front, so they run before the first written statement.
    d->u.dos.body = zq_stmtList(d->u.dos.body, body);
    if (htbl *cur = VEXAC_CURSCOPE(c))
        VEXAC_CURSCOPE(c) = cur->outer;
}

Stmt *zq_doEnd(comp *c, Stmt *d, QVChar *label)
{
    TraceMark(c);
    if (label) {
        CheckEndLabel(c, d->u.dos.labels, label, len(label));
        freeText(c, label);
    }
    return d;
}

void zq_doIndex(comp *c, Expr *index, Expr *from, Expr *to, Expr *by)
{
    Stmt *d = c->doStmt;
    if (!d)
        return;
    // An index that is not a plain scalar leaves the index symbol null, while the bounds are
    // stored all the same.
    d->u.dos.index = index && index->kind == VEXAC_ExprScalar ? index->u.sym : nullptr;
    d->u.dos.start = from;
    d->u.dos.to = to;
    d->u.dos.by = by;
    // Only a DO with an index takes a number, and the counter goes up first, so no two of them in
    // a compile share one.
    d->u.dos.number = ++c->doCounter;
}

void zq_doWhile(comp *c, Expr *cond, int until)
{
    if (Stmt *d = c->doStmt)
        (until ? d->u.dos.untilExpr : d->u.dos.whileExpr) = cond;
}

Stmt *zq_selectStart(comp *c)
{
    Stmt *s = AllocStmt(c, VEXAC_StmtSelect);
    s->u.select.labels = c->curMethod ? c->curMethod->labels : nullptr;
    return s;
}

void zq_selectSelector(comp *c, Stmt *sel, Expr *selector)
{
    sel->u.select.selector = selector;
    // Traced here and not in zq_selectStart, because the selector is known only now. The depth
    // raised below is lowered by zq_selectEnd.
    TraceStmt(c, sel);
    c->depth++;
}

Stmt *zq_selectEnd(comp *c, Stmt *sel, WhenNode *whens, Stmt *otherwise, QVChar *label)
{
    TraceMark(c);
    c->depth--;
    sel->u.select.whens = whens;
    sel->u.select.otherwise = otherwise;
    if (label) {
        CheckEndLabel(c, sel->u.select.labels, label, len(label));
        freeText(c, label);
    }
    return sel;
}

WhenNode *zq_when(comp *c, Expr *cond, Stmt *stmts)
{
    WhenNode *w = AllocWhen(c);
    w->when.expr = cond;
    w->stmts = stmts;
    return w;
}

Stmt *zq_outputStart(comp *c)
{
    zq_csourceCheck(c, VEXA_QV("output statement"));
    c->flags |= VEXAC_OUTPUTSTMT;
    return AllocStmt(c, VEXAC_StmtOutput);
}

Stmt *zq_inputKeyword(comp *c, uint32_t token)
{
    // With DROM the input comes from the instance's columns, so the keyword leaves a Null
    // statement. zq_inputStmt makes the same test and must agree, or it would complete that Null
    // statement as an input.
    if (qved_pfTest(c->vexa, VEXA_PF_DROM))
        return AllocStmt(c, VEXAC_StmtNull);
    if (token == QVEDSET_TOKEN_MERGE && (c->vexa->stateWord2 & VEXA_STATE2_MERGE_AS_SET))
        token = QVEDSET_TOKEN_SET;
    return StartInputStmt(c, token);
}

Stmt *zq_inputStmt(comp *c, Stmt *stmt, ArgNode *sources, VexaSetOptions *options, VarnameNode *byStmt)
{
    if (qved_pfTest(c->vexa, VEXA_PF_DROM)) {
        zq_dromColumns(c);
    } else {
        // A BY list already in the options takes precedence over a separate BY statement.
        if (byStmt && !options->by)
            options->by = byStmt;
        CompleteInputStmt(c, stmt, sources, options);
    }
    return traced(c, stmt);
}

void zq_optionWord(void **words, int which, void *value)
{
    // `which` must lie between 0 and 4, the bounds of the five words.
    for (int k = 0; k < 5; k++)
        words[k] = nullptr;
    words[which] = value;
}

void zq_dromColumns(comp *c)
{
    VEXA_INT *v = c->vexa;
    htbl *g = VEXAC_GLOBALSCOPE(c);
    for (uint32_t i = 0; i < v->dromCount; i++) {
        const VexaDromColumn &col = v->dromColumns[i];
        TypeRec t;
        // Kind 1 is a double, kind 0 a character string in the instance's encoding, and any other
        // kind a national string.
        if (col.kind == 1) {
            qved_initType(c, VEXA_TypeDouble, &t);
            t.length = qved_NumericTypeSize(VEXA_TypeDouble);
        } else {
            qved_initType(c, col.kind == 0 ? VEXA_TypeCharString : VEXA_TypeString, &t);
            t.length = col.length;
            t.cei = col.kind == 0 ? v->cei : 27;
        }
        Sym *s = qved_symlkp(g, col.name, col.namelen, VEXA_SymVar, (uint32_t)t.type, t.length, 0);
        // A name the program has not defined takes the column's type and length. The checks
        // further down are for names it has defined itself.
        if (!(s->flags & VEXA_SYMF_DEFINED)) {
            s->flags |= VEXA_SYMF_INBOUND | VEXA_SYMF_RETAIN;
            s->flags &= ~VEXA_SYMF_DECLARED;
            qved_symSetType(c, s, &t);
            continue;
        }
        if (col.kind == 2) {
            qvedSymOutputErr(c, VEXA_MSG_DROM_NCHAR_DECLARED, s);
            c->flags |= VEXAC_SEMERR;
        } else if (s->type != (uint32_t)t.type) {
            qvedSymOutputErr(c, VEXA_MSG_REDECLARED_TYPE, s);
            c->flags |= VEXAC_SEMERR;
        } else if (s->length < col.length && col.kind == 0) {
            // Reached only when the types agree. A variable of length 10 for a character column of
            // length 20 is flagged, not refused; at length 20 or more nothing happens.
            s->flags |= VEXA_SYMF_CIDSLENDIF;
        }
    }
}

VarnameNode *zq_byEntry(comp *c, uint32_t descending, QVChar *name)
{
    return qved_allocVarnameNodeFlag(c, name, (uint32_t)len(name), descending);
}

} // extern "C"

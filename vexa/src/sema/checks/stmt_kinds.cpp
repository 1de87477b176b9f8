// The checks of IF, PUT, RETURN, method bodies, CALL and array-element
// assignment.
#include "sema/checks/checks.h"

#include "core/sym.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace {

// The scalar-use check of an expression that is walked first.
void walkScalar(comp *c, Expr *e)
{
    // Absent parts are accepted, so callers need not test for them.
    if (!e)
        return;
    WalkExpr(c, e);
    ValueKindCheck(c, e, VEXA_VK_SCALAR);
}

void putItem(comp *c, Expr *item)
{
    // The putClose links form a chain: the item's leads to its format, and the format's to a
    // further expression, which is checked before the item itself.
    Expr *format = item->putClose;
    if (format && format->putClose)
        walkScalar(c, format->putClose);
    WalkExpr(c, item);
    // A type that cannot be written bars code generation, but the remaining checks still run so
    // that further errors in the item are reported too. The message names the symbol only for a
    // scalar or array reference that has one.
    if (!qved_typeIsIO(item->type)) {
        bool named = (item->kind == VEXAC_ExprScalar || item->kind == VEXAC_ExprArr) && item->u.sym;
        if (named)
            qvedOutputErrLineSym(c, VEXA_MSG_PUT_TYPE_NAMED, item->line, item->u.sym);
        else
            qvedOutputErrLine(c, VEXA_MSG_PUT_TYPE, item->line);
        c->flags |= VEXAC_NOCODEGEN;
    }
    ValueKindCheck(c, item, VEXA_VK_SCALAR);
    walkScalar(c, format);
}

// The result is null when the method has neither symbol.
const Sym *methodName(const MethodRec *m) { return m->sym ? m->sym : m->sym2; }

} // namespace

extern "C" {

void qved_ifStmt(comp *c, Stmt *s)
{
    // AsNumericScalar may return a different node, so its result must be stored back as the
    // condition.
    if (s->u.ifs.cond) {
        WalkExpr(c, s->u.ifs.cond);
        s->u.ifs.cond = AsNumericScalar(c, s->u.ifs.cond);
    }
    qved_walkStmtList(c, s->u.ifs.thenList);
    qved_walkStmtList(c, s->u.ifs.elseList);
}

void qved_putStmt(comp *c, Stmt *s)
{
    for (ExprList *it = s->u.put.items; it; it = it->next)
        if (it->expr)
            putItem(c, it->expr);
}

// RETURN with a value is rewritten as an assignment to the method's return symbol, and that
// assignment becomes the statement's value. A method whose return symbol is missing or has type
// None may not return a value, and any other method must. In both error cases the statement is
// left unchanged.
void qved_returnStmt(comp *c, Stmt *s)
{
    MethodRec *m = s->u.ret.method;
    Sym *r = m ? m->retval : nullptr;
    Expr *value = s->u.ret.value;
    const Sym *name = m ? methodName(m) : nullptr;
    if (!r || r->type == VEXA_TypeNone) {
        if (value) {
            qvedOutputErrLineSym(c, VEXA_MSG_RETURN_VALUE, value->line, name);
            c->flags |= VEXAC_NOCODEGEN;
        }
        return;
    }
    if (!value) {
        qvedSymOutputErr(c, VEXA_MSG_RETURN_NO_VALUE, name);
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    m->state |= VEXAC_METH_RETVALUE;
    // The value must be typed before it can be converted to the return type, and the assignment is
    // built from the converted node.
    WalkExpr(c, value);
    value = CheckTypeAndConvert(c, value, r->type, 0, (uint32_t)r->cei);
    qved_objectTempClass(value, r);
    Expr *target = qved_newScalar(c, r, value->line, value->method);
    Expr *assign = qved_newBinary(c, VEXAC_ExprAsgn, target, value);
    assign->line = value->line;
    WalkExpr(c, assign);
    ValueKindCheck(c, assign, VEXA_VK_SCALAR);
    s->u.ret.value = assign;
    // The object check gets the converted value and not the assignment around it, since it has to
    // see what is stored in r.
    if (assign->type == VEXA_TypeObj)
        qved_objectAssignCheck(c, r, value);
}

void qved_methodStmt(comp *c, Stmt *s)
{
    MethodRec *m = &s->u.method;
    // Set before the body is walked, because debug variables, loop indexes and LEAVE labels are
    // attached to the current method.
    c->curMethod = m;
    qved_walkStmtList(c, m->first);
    // A LEAVE may have added statements after the body's last one.
    if (m->last)
        while (m->last->next)
            m->last = m->last->next;
    htbl *g = VEXAC_GLOBALSCOPE(c);
    if (m->scope && g) {
        const uint64_t parmFlags = VEXA_SYMF_INPARM | VEXA_SYMF_OUTPARM;
        htbl_itr it;
        // A global with the same name as a parameter takes over its INPARM and OUTPARM flags.
        // Flags are only added, so a global matched by several methods collects them all.
        for (htbl_itr_first(&it, m->scope); it.cur; htbl_itr_next(&it)) {
            Sym *local = it.cur;
            if (!(local->flags & parmFlags))
                continue;
            if (Sym *global = qved_symfnd(g, local->name, local->namelen, 0))
                global->flags |= local->flags & parmFlags;
        }
    }
    if (!(m->state & VEXAC_METH_NOWALK))
        m->kindFlags |= VEXAC_MKIND_WALKED;
}

void qved_callStmt(comp *c, Stmt *s)
{
    Sym *obj = s->u.call.object;
    // The info pointer is read as an ObjInfo only when the symbol's type is an object. The
    // arguments are typed only once the object is defined and its class is known.
    const ObjInfo *info = obj && obj->type == VEXA_TypeObj ? static_cast<const ObjInfo *>(obj->info) : nullptr;
    if (!info || !(obj->flags & VEXA_SYMF_DEFINED) || !info->cls) {
        // Every failing user error names its cause.
        if (obj)
            qvedOutputErrLineSym(c, VEXA_MSG_CALL_NOT_OBJECT, s->line, obj);
        else
            qvedOutputErrLine(c, VEXA_MSG_CALL_NOT_OBJECT, s->line, 0, VEXA_QV(""));
        c->flags |= VEXAC_NOCODEGEN;
        return;
    }
    for (ArgNode *a = s->u.call.args; a; a = a->next)
        WalkExpr(c, a->expr);
}

void qved_arrayElementStmt(comp *c, Stmt *s)
{
    Expr *element = s->u.array.element;
    Expr *value = s->u.array.value;
    // The value is typed even when the element is missing, so errors inside it are still reported.
    WalkExpr(c, value);
    if (!element)
        return;
    WalkExpr(c, element);
    ValueKindCheck(c, element, VEXA_VK_SCALAR);
    if (!value)
        return;
    Sym *array = element->u.sym;
    // The element must have been walked by now, because its type decides the conversion.
    value = CheckTypeAndConvert(c, value, element->type, 0, array ? (uint32_t)array->cei : VEXA_CEI_DEFAULT);
    s->u.array.value = value;
    // The statement and the element node both refer to the converted value, so the two must be
    // changed together.
    element->right.expr = value;
}

} // extern "C"

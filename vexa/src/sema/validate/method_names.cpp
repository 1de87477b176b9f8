// Method resolution: every definition of an ordinary method gets a C-level
// symbol of its own, the reserved interface methods keep theirs, and the
// return rules are checked.
#include "sema/validate/validate.h"

#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "frontend/build/methods.h"
#include "sema/symtab.h"
#include "sema/walk/walk.h"

namespace {

uint32_t returnType(const MethodRec *m) { return m->retval ? m->retval->type : (uint32_t)VEXA_TypeNone; }

// A variable whose name stands in the unit as it is (a program's other
// names are encoded apart from every method's C name).
bool occupiesCName(const Sym *s)
{
    if (!s || !(s->kind == VEXA_SymVar || s->kind == VEXA_SymTemp || s->kind == VEXA_SymPointer ||
                s->kind == VEXA_SymPointerPointer))
        return false;
    return (s->flags & VEXA_SYMF_GENERATED) || qved_isPlainCompilerName(s->name, s->namelen);
}

// The line of the first statement of the program text that names a symbol.
struct FirstUse {
    const Sym *sym;
    int32_t line;
};

void noteUse(visitor *v, const Sym *s, int32_t line)
{
    auto *u = static_cast<FirstUse *>(v->payload);
    bool generated = v->curStmt && (v->curStmt->flags & VEXAC_STMT_GENERATED);
    if (u->line == 0 && s == u->sym && !generated && line > 0)
        u->line = line;
}

uint32_t stmtUse(Stmt *s, visitor *v)
{
    if (s->kind == VEXAC_StmtAssign)
        noteUse(v, s->u.assign.target, s->line);
    else if (s->kind == VEXAC_StmtPSubstr)
        noteUse(v, s->u.psubstr.target, s->line);
    else if (s->kind == VEXAC_StmtDo)
        noteUse(v, s->u.dos.index, s->line);
    return 0;
}

uint32_t exprUse(Expr *e, visitor *v)
{
    int32_t line = v->curStmt ? v->curStmt->line : e->line;
    if (e->kind == VEXAC_ExprScalar || e->kind == VEXAC_ExprArr)
        noteUse(v, e->u.sym, line);
    else if (e->kind == VEXAC_ExprMeth)
        noteUse(v, e->left.sym, line);
    return 0;
}

int32_t firstUseLine(comp *c, const Sym *sym)
{
    FirstUse use{sym, 0};
    visitor v{};
    v.stmtPre = stmtUse;
    v.exprPre = exprUse;
    v.payload = &use;
    qved_VisitStmtRange(c->firstStmt ? c->firstStmt : c->head, nullptr, &v);
    return use.line;
}

// A global variable, temporary or pointer of the name clashes with it in C:
// reported at the first statement that uses the variable.
bool clashesWithGlobal(comp *c, const QVChar *name, int64_t len)
{
    Sym *g = qved_symfnd(VEXAC_GLOBALSCOPE(c), name, len, 0);
    if (!occupiesCName(g))
        return false;
    int32_t at = c->line, use = firstUseLine(c, g);
    if (use > 0)
        c->line = use;
    qvedOutputErr(c->vexa, VEXA_MSG_METHOD_NAME_USED, (int32_t)len, name, (int32_t)g->kind);
    c->line = at;
    return true;
}

// The last statement that is not a Null statement.
const Stmt *lastRealStmt(const Stmt *s)
{
    const Stmt *last = nullptr;
    for (; s; s = s->next)
        if (s->kind != VEXAC_StmtNull)
            last = s;
    return last;
}

QVChar *poolText(comp *c, const std::string &s)
{
    auto *t = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * (s.size() + 1), 0));
    for (size_t i = 0; i < s.size(); i++)
        t[i] = (QVChar)(unsigned char)s[i];
    t[s.size()] = 0;
    return t;
}

bool definedSym(const Sym *s) { return (s->flags & VEXA_SYMF_DEFINED) != 0; }

int reservedMethod(comp *c, Sym *sym)
{
    auto *m = static_cast<MethodRec *>(sym->info);
    if (m->overload) {
        qvedSymOutputErr(c, VEXA_MSG_RESERVED_TWICE, sym);
        return 1;
    }
    if (m->nparms || m->parms || returnType(m) != VEXA_TypeNone) {
        qvedSymOutputErr(c, VEXA_MSG_RESERVED_SIGNATURE, sym);
        return 1;
    }
    m->sym2 = sym;
    return clashesWithGlobal(c, sym->name, sym->namelen) ? 1 : 0;
}

// "_<name>_<n>": the number after the last underscore tells overloads
// apart and no method name can end in a way that repeats another's.
Sym *cNameSymbol(comp *c, htbl *methods, const Sym *sym, uint32_t n, uint32_t type)
{
    std::string base = "_";
    for (int32_t i = 0; i < sym->namelen; i++)
        base += sym->name[i] < 0x80 ? (char)sym->name[i] : '_';
    base += "_" + std::to_string(n);
    std::string name = base;
    for (uint32_t k = 1;; k++) {
        QVChar *text = poolText(c, name);
        Sym *s = qved_symfnd(methods, text, (int64_t)name.size(), 0);
        if (!s || !definedSym(s)) {
            Sym *made = qved_symlkp(methods, text, (int64_t)name.size(), VEXA_SymMethod, type, 0, 0);
            made->flags |= VEXA_SYMF_GENERATED;
            return made;
        }
        name = base + "_" + std::to_string(k);
    }
}

int ordinaryMethod(comp *c, htbl *methods, Sym *sym)
{
    uint32_t n = 0;
    for (auto *m = static_cast<MethodRec *>(sym->info); m; m = m->overload) {
        uint32_t type = returnType(m);
        Sym *cs = cNameSymbol(c, methods, sym, ++n, type);
        if (clashesWithGlobal(c, cs->name, cs->namelen))
            return 1;
        cs->flags |= VEXA_SYMF_DECLARED;
        m->sym2 = cs;
        bool ctor = type == VEXA_TypeObj && (m->kindFlags & VEXAC_MKIND_CTOR);
        if (ctor) {
            const Stmt *last = lastRealStmt(m->first);
            if (last && last->kind == VEXAC_StmtReturn && last->u.ret.value) {
                qvedSymOutputErr(c, VEXA_MSG_CTOR_RETURN_VALUE, sym);
                return 1;
            }
        } else if (type != VEXA_TypeNone && !(m->state & VEXAC_METH_RETVALUE)) {
            qvedSymOutputErr(c, VEXA_MSG_NO_RETURN_VALUE, sym);
            return 1;
        }
    }
    return 0;
}

} // namespace

extern "C" {

int qved_resolveMethods(comp *c)
{
    htbl *methods = c->scopes[VEXAC_SCOPE_METHOD];
    if (!methods)
        return 0;
    // The C-level symbols go into the same scope: collect the method
    // symbols first, so that none is entered while the scope is iterated.
    uint32_t count = 0;
    htbl_itr it;
    for (htbl_itr_first(&it, methods); it.cur; htbl_itr_next(&it))
        if (it.cur->kind == VEXA_SymMethod && it.cur->info)
            count++;
    auto **list = static_cast<Sym **>(qved_alloc(c, c->pool, sizeof(Sym *) * (count + 1), QVM_ZERO));
    uint32_t k = 0;
    for (htbl_itr_first(&it, methods); it.cur && k < count; htbl_itr_next(&it))
        if (it.cur->kind == VEXA_SymMethod && it.cur->info)
            list[k++] = it.cur;
    for (uint32_t i = 0; i < k; i++) {
        Sym *sym = list[i];
        int failed = qved_isaReservedInterfaceMethod(c, sym) ? reservedMethod(c, sym)
                                                              : ordinaryMethod(c, methods, sym);
        if (failed)
            return 1;
    }
    // Interface methods the compiler made outside a definition chain keep
    // their own symbol too.
    for (MethodRec *m = c->methods; m; m = m->nextMethod)
        if (!m->sym2 && m->sym && qved_isaReservedInterfaceMethod(c, m->sym))
            m->sym2 = m->sym;
    return 0;
}

} // extern "C"

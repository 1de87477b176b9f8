/*
 * gen_methods.cpp - every method as one C function of the unit: header,
 * locals, copy-in of parameters, scope registration, body, the end of an
 * iteration of `run`, the label `__done`, the releases and the return.
 */
#include <cstring>

#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_array.h"
#include "codegen/stmt/gen_output.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "core/table_records.h"
#include "sema/symtab.h"
#include "host/host.h"
#include "host/log/log.h"
#include "sema/symtab.h"
#include "host/run/rtpool.h"

namespace {

constexpr uint32_t kPrologue = 0x1, kEpilogue = 0x2, kFpSync = 0x40;
constexpr uint32_t kConstructor = 0x8, kFromExtension = 0x4; // MethodRec.kindFlags


bool nameIs(const Sym *s, const char *ascii)
{
    size_t n = std::strlen(ascii);
    if (!s || size_t(s->namelen) != n) return false;
    for (size_t i = 0; i < n; i++)
        if (s->name[i] != QVChar(ascii[i])) return false;
    return true;
}

uint32_t methodFlags(comp *c, MethodRec *m)
{
    uint32_t f = m->state;
    if (c->prologue && m == &c->prologue->u.method) f |= kPrologue;
    if (c->epilogue && m == &c->epilogue->u.method) f |= kEpilogue;
    if (nameIs(m->sym, "_prologue")) f |= kPrologue;
    if (nameIs(m->sym, "_epilogue")) f |= kEpilogue;
    if (nameIs(m->sym, "run") && !c->vexa->packageFullName) f |= VEXAC_METH_RUN;
    return f;
}

bool isStatementObject(const Sym *s)
{
    auto *o = static_cast<const ObjInfo *>(s->info);
    return o && o->setStmt && s->type == VEXA_TypeObj && o->cls == nullptr;
}

// The elements of a varying string array grow from the run's pool: each
// call or pass of the block gives their buffers back.
void freeArrayElements(comp *c, Sym *d, Sym *array)
{
    auto *a = static_cast<const ArrayRec *>(array->info);
    uint32_t base = qved_cgStringBase(d->type);
    if (!a || (a->flags & VEXA_ARRF_ALIAS) || a->count == 0 || qved_cgIsStrategy(base)) return;
    GenByFormat(c, "{ intmax_t _k; for (_k = 0; _k < %lld; _k++) %s(&%N[_k]); }\n", (long long)a->count,
                base == VEXA_TypeString ? "_freestr" : "_cfreestr", d);
}

} // namespace

extern "C" {

// Objects of a scope that the end of the scope releases.
void qved_genScopeObjectReleases(comp *c, htbl *scope)
{
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        Sym *s = it.cur;
        if (s->type != VEXA_TypeObj || s == c->thisSym || isStatementObject(s)) continue;
        if (s->kind == VEXA_SymParm || (s->flags & (VEXA_SYMF_RETPTR | VEXA_SYMF_BYREF))) continue;
        if (s->kind != VEXA_SymVar && s->kind != VEXA_SymTemp) continue;
        GenByFormat(c, "_objdec(%H, &%V);\n", c, s);
    }
}

// String descriptors of the locals get their buffers; the large varying
// ones are freed at the end.
void qved_genScopeStringInits(comp *c, htbl *scope)
{
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        Sym *d = it.cur;
        if (!(d->flags & VEXA_SYMF_ESA) || (d->flags & VEXA_SYMF_CONS) || !qved_cgIsString(d->type)) continue;
        Sym *var = static_cast<Sym *>(d->info);
        if (var && var->kind == VEXA_SymArr) continue;
        if (var && var->kind == VEXA_SymParm && (var->flags & VEXA_SYMF_BYREF)) continue;
        InitOneStrBin(c, d, nullptr);
    }
}

void qved_genScopeStringFrees(comp *c, htbl *scope)
{
    htbl_itr it;
    for (htbl_itr_first(&it, scope); it.cur; htbl_itr_next(&it)) {
        Sym *d = it.cur;
        if (!(d->flags & VEXA_SYMF_ESA) || !(d->flags & VEXA_SYMF_VARYING)) continue;
        Sym *var = static_cast<Sym *>(d->info);
        if (!qved_cgIsString(d->type) || !var) continue;
        if (var->kind == VEXA_SymArr) {
            freeArrayElements(c, d, var);
            continue;
        }
        if (d->storsize <= 4096) continue;
        // A method's string result is the caller's descriptor: the caller owns its text.
        if (var->flags & VEXA_SYMF_RETPTR) continue;
        GenByFormat(c, qved_cgStringBase(d->type) == VEXA_TypeString ? "_freestr(%V);\n" : "_cfreestr(%V);\n", var);
    }
}

} // extern "C"

namespace {

void copyIn(comp *c, MethodRec *m)
{
    for (SList *n = m->parms; n; n = n->next) {
        Sym *p = n->u.sym;
        if (!p) continue;
        uint32_t t = qved_cgStringBase(p->type);
        bool byref = (p->flags & VEXA_SYMF_BYREF) != 0;
        if (byref) {
            if (qved_cgIsByAddress(t) || qved_cgIsString(t))
                GenByFormat(c, "/* No copy needed - %N is marked in_out */\n", p);
            continue;
        }
        if (qved_cgIsScalar(t) && !(t == VEXA_TypeDec || t == VEXA_TypeNum)) {
            Sym *ind = static_cast<Sym *>(p->info);
            if (ind) GenByFormat(c, "%N = &%R_ind;\n", ind, p);
        }
        if (qved_cgIsString(t)) {
            if (!qved_cgCSource(c)) GenByFormat(c, "(%V)->cei = (__%N)->cei;\n", p, p);
            if (qved_cgIsStrategy(t))
                GenByFormat(c, "_YALDStrCopy(");
            else if (t == VEXA_TypeCharString)
                GenByFormat(c, qved_cgCSource(c) ? "_cstrmov(" : "_cstrmov(_gcb,%H, ", c);
            else if (t == VEXA_TypeString)
                GenByFormat(c, "_strmov(");
            else
                GenByFormat(c, "_bstrmov(");
            GenByFormat(c, "__%N,%V);\n", p, p);
        } else if (t == VEXA_TypeDate || t == VEXA_TypeTime || t == VEXA_TypeTimeStamp) {
            GenByFormat(c, "%V=*__%N;\n", p, p);
        } else if (t == VEXA_TypeDec || t == VEXA_TypeNum) {
            GenByFormat(c, "_decsextassign(%H,_gcb,__%N,%I,", c, p, p);
            qved_genSymPrecisionScale(c, p);
            GenByFormat(c, ",&%V,&%I);\n", p, p);
        }
    }
}

void objectReferences(comp *c, MethodRec *m, bool ctor)
{
    for (SList *n = m->parms; n; n = n->next) {
        Sym *p = n->u.sym;
        if (p && p->type == VEXA_TypeObj && !(p->flags & VEXA_SYMF_BYREF)) GenByFormat(c, "_objinc(%V);\n", p);
    }
    Sym *r = m->retval;
    if (!r || r->type != VEXA_TypeObj) return;
    if (!ctor) GenByFormat(c, "_objinc(%N);\n", r);
    if ((m->kindFlags & kFromExtension) && !ctor && m->scope) {
        htbl_itr it;
        for (htbl_itr_first(&it, m->scope); it.cur; htbl_itr_next(&it))
            if (it.cur->type == VEXA_TypeObj && (it.cur->flags & VEXA_SYMF_METHRET))
                GenByFormat(c, "_objupdate(%H, &%N, %N);\n", c, it.cur, r);
    }
}

// A copy of a parameter's symbol record for the run: the calls logger
// reads its name and type after the compile's own memory is gone.
Sym *symForRun(comp *c, const Sym *s)
{
    QVPool *pool = c->vexa->execPool ? c->vexa->execPool : c->vexa->pool;
    auto *copy = static_cast<Sym *>(qved_alloc(c, pool, sizeof(Sym), 0));
    *copy = *s;
    auto *name = static_cast<QVChar *>(qved_alloc(c, pool, size_t(s->namelen + 1) * sizeof(QVChar), QVM_ZERO));
    std::memcpy(name, s->name, size_t(s->namelen) * sizeof(QVChar));
    copy->name = copy->wname = name;
    copy->wnamelen = s->namelen;
    copy->next = nullptr;
    copy->info = nullptr;
    copy->scope = nullptr;
    copy->have = copy->litval = copy->blockread = nullptr;
    copy->initstmt = nullptr;
    copy->arrays = nullptr;
    copy->desc = nullptr;
    return copy;
}

// The parameters through the calls logger: all of them on entry, the in
// and out ones on the way out.
void logParameters(comp *c, MethodRec *m, bool inOutOnly)
{
    QVLogger *l = qved_getLogger(c->vexa, VEXA_LOG_CALLS);
    if (!l) return;
    // A C source unit runs outside this process: its calls go as they are.
    const bool guarded = !qved_cgCSource(c);
    if (guarded) GenByFormat(c, "if (!_LOGOFF(%p, %d))\n  {\n", (void *)l, QVLOG_DEBUG);
    GenByFormat(c, "_logStrings\n");
    GenByFormat(c, "    ( %p\n", (void *)l);
    GenByFormat(c, inOutOnly ? "    , QVTEXT(\"Method %N: in_out parameters\")\n"
                             : "    , QVTEXT(\"Method %N: all parameters\")\n",
                m->sym);
    GenByFormat(c, "    , NULL);\n");
    // A few parameters a call (each takes up to four arguments), so that no
    // call has more arguments than a C compiler takes.
    const int32_t perCall = 32;
    int32_t inCall = 0;
    bool open = false;
    auto start = [&] {
        GenByFormat(c, "_logParmValues\n");
        GenByFormat(c, "    ( %p, QVTEXT(\"%N\")\n", (void *)l, m->sym);
        open = true;
        inCall = 0;
    };
    int32_t i = 0;
    for (SList *n = m->parms; n; n = n->next, i++) {
        Sym *p = n->u.sym;
        if (!p) continue;
        bool byref = (p->flags & VEXA_SYMF_BYREF) != 0;
        if (inOutOnly && !byref) continue;
        if (open && inCall == perCall) GenByFormat(c, "    , NULL);\n");
        if (!open || inCall == perCall) start();
        inCall++;
        uint32_t t = qved_cgStringBase(p->type);
        GenByFormat(c, "    , QVTEXT(\"parm%d\"), %p, %s%N", i, (void *)symForRun(c, p),
                    qved_cgIsByAddress(t) && !byref ? "&" : "", p);
        // The indicator goes as its value: the method's own copy, or what
        // an in and out indicator points at.
        Sym *ind = static_cast<Sym *>(p->info);
        if (qved_cgIsScalar(t) && p->kind == VEXA_SymParm) {
            if (!byref)
                GenByFormat(c, ", %R_ind", p);
            else if (ind)
                GenByFormat(c, ", *%N", ind);
            else
                GenByFormat(c, ", 0");
        }
        GenByFormat(c, "\n");
    }
    if (!open) start(); // a method without such parameters logs its name
    GenByFormat(c, "    , NULL);\n");
    if (guarded) GenByFormat(c, "  }\n");
}

// The run-time scope name "data.<method>" or "<package>.<method>", kept
// for the run in the execution pool.
void registerScope(comp *c, MethodRec *m, Stmt *s)
{
    VEXA_INT *v = c->vexa;
    const QVString *pkg = v->packageFullName;
    int64_t head = pkg ? pkg->length : 4;
    int64_t n = head + 1 + m->sym->namelen;
    QVPool *pool = v->execPool ? v->execPool : v->pool;
    auto *name = static_cast<QVChar *>(qved_alloc(c, pool, size_t(n + 1) * sizeof(QVChar), QVM_ZERO));
    if (pkg) {
        std::memcpy(name, pkg->text, size_t(head) * sizeof(QVChar));
    } else {
        static const QVChar data[4] = {'d', 'a', 't', 'a'};
        std::memcpy(name, data, sizeof data);
    }
    name[head] = '.';
    std::memcpy(name + head + 1, m->sym->name, size_t(m->sym->namelen) * sizeof(QVChar));
    GenByFormat(c, pkg ? "_allocscope(%H,_gcb,_gpdv->_pool, %p, " : "_allocscope(%H,_gcb,_gpdv->_pool, %p,", c,
                m->scope);
    GenByFormat(c, "%p, %d, %d);\n", name, int(n), s->line);
    if (pkg && v->hostCallCounter > 0) {
        GenByFormat(c, "if (!_gcb->static_gcb->qvfncarr[__InThread])\n");
        GenByFormat(c, "  _bind_vexa_qvfnc(_gcb,%H);\n", c);
    }
}

// Whether code of these expressions and statements never reads the
// run-time scope record of its method: that record serves the debugger,
// the pooled locals of DO blocks with declarations, and code outside the
// unit (package, object and host-function calls), and a body of plain
// arithmetic, comparisons, array elements, branches and loops needs none.
bool scopeFreeExpr(const Expr *e)
{
    if (!e) return true;
    switch (e->kind) {
    case VEXAC_ExprScalar: return e->type != VEXA_TypeObj;
    case VEXAC_ExprUnOp: return scopeFreeExpr(e->left.expr);
    case VEXAC_ExprBinOp: return scopeFreeExpr(e->left.expr) && scopeFreeExpr(e->right.expr);
    case VEXAC_ExprParen:
    case VEXAC_ExprConvert: return scopeFreeExpr(e->u.expr);
    case VEXAC_ExprCond:
        return scopeFreeExpr(e->u.expr) && scopeFreeExpr(e->left.expr) && scopeFreeExpr(e->right.expr);
    case VEXAC_ExprArr:
        for (const ExprList *l = e->left.list; l; l = l->next)
            if (!scopeFreeExpr(l->expr)) return false;
        return true;
    default: return false;
    }
}

bool scopeFreeStmts(const Stmt *s)
{
    for (; s; s = s->next) {
        if (s->flags & VEXAC_STMT_TRACE) return false;
        switch (s->kind) {
        case VEXAC_StmtNull: case VEXAC_StmtLabel: case VEXAC_StmtGoto: case VEXAC_StmtLeave:
        case VEXAC_StmtContinue: case VEXAC_StmtStatusCheck: case VEXAC_StmtSyncFP:
            break;
        case VEXAC_StmtAssign:
            if (!s->u.assign.target || s->u.assign.target->type == VEXA_TypeObj ||
                !scopeFreeExpr(s->u.assign.value))
                return false;
            break;
        case VEXAC_StmtArray:
            if (!scopeFreeExpr(s->u.array.element) || !scopeFreeExpr(s->u.array.value)) return false;
            break;
        case VEXAC_StmtReturn:
            if (!scopeFreeExpr(s->u.ret.value)) return false;
            break;
        case VEXAC_StmtIf:
            if (!scopeFreeExpr(s->u.ifs.cond) || !scopeFreeStmts(s->u.ifs.thenList) ||
                !scopeFreeStmts(s->u.ifs.elseList))
                return false;
            break;
        case VEXAC_StmtDo: {
            const auto &d = s->u.dos;
            if ((d.scope && d.scope->nsyms > 0) || !scopeFreeExpr(d.start) || !scopeFreeExpr(d.to) ||
                !scopeFreeExpr(d.by) || !scopeFreeExpr(d.whileExpr) || !scopeFreeExpr(d.untilExpr) ||
                !scopeFreeStmts(d.body))
                return false;
            break;
        }
        default: return false;
        }
    }
    return true;
}

// A method pushes its scope record unless nothing can read it: a method
// of the program (not a package's, not `run`), without the debugger, whose
// parameters and locals hold no objects and whose body is scope-free.
bool needsScope(comp *c, MethodRec *m, uint32_t flags)
{
    if (!m->scope) return false;
    if (c->vexa->debug || c->vexa->packageFullName || (flags & VEXAC_METH_RUN)) return true;
    htbl_itr it;
    for (htbl_itr_first(&it, m->scope); it.cur; htbl_itr_next(&it))
        if (it.cur->type == VEXA_TypeObj || (it.cur->flags & VEXA_SYMF_POOLED)) return true;
    return !scopeFreeStmts(m->first);
}

// A call that finds too little of the stack left stops the run with a
// message naming the method, before the stack runs out.
void stackGuard(comp *c, MethodRec *m)
{
    QVPool *pool = c->vexa->execPool ? c->vexa->execPool : c->vexa->pool;
    int32_t n = m->sym->namelen;
    auto *name = static_cast<QVChar *>(qved_alloc(c, pool, size_t(n + 1) * sizeof(QVChar), QVM_ZERO));
    std::memcpy(name, m->sym->name, size_t(n) * sizeof(QVChar));
    GenByFormat(c, "_stackcheck(%H,_gcb,%d,%p);\n", c, int(n), (void *)name);
}

// A text result takes its declared type on its way out: the caller's
// temporary is a varying string without a bound, so the value passes once
// through the result's own descriptor (a CHAR result blank-filled or cut to
// its length, a VARCHAR result cut to its maximum) and back.
void fitTextResult(comp *c, MethodRec *m)
{
    Sym *r = m->retval;
    if (!r || !m->scope || qved_cgCSource(c)) return;
    uint32_t t = qved_cgStringBase(r->type);
    if (t != VEXA_TypeString && t != VEXA_TypeCharString) return;
    htbl_itr it;
    for (htbl_itr_first(&it, m->scope); it.cur; htbl_itr_next(&it)) {
        Sym *d = it.cur;
        if (d->info != r || !(d->flags & VEXA_SYMF_ESA) || (d->flags & VEXA_SYMF_CONS)) continue;
        if (d->flags & VEXA_SYMF_VARYING) GenByFormat(c, "if (%V && %V->curlen > %N.maxlen)\n  ", r, r, d);
        else GenByFormat(c, "if (%V)\n  ", r);
        GenByFormat(c, "{\n");
        qved_genStringMove(c, r->type);
        GenByFormat(c, "%V, &%N);\n", r, d);
        qved_genStringMove(c, r->type);
        GenByFormat(c, "&%N, %V);\n}\n", d, r);
        return;
    }
}

// What ends an iteration of `run`.
void endOfRun(comp *c, uint32_t flags)
{
    VEXA_INT *v = c->vexa;
    if (!(c->flags & VEXAC_OUTPUTSTMT)) qved_genImplicitOutput(c);
    if (!(c->flags & VEXAC_GRETAIN) && !qved_cgCSource(c) && !qved_pfTest(v, VEXA_PF_DROM))
        GenByFormat(c, "__nonretainfill(_gcb);\n");
    if (!(flags & VEXAC_METH_SETFROM) || qved_cgCSource(c)) {
        GenByFormat(c, "_gcb->status = VEXA_DONE;\n");
    } else if (v->cancelled && !(c->flags & VEXAC_OUTPUTSTMT)) {
        GenByFormat(c, "if (_iscancel(_gcb->tthread,__cancelled))\n");
        GenByFormat(c, "  _gcb->status = VEXA_CANCEL;\n");
    }
}

} // namespace

extern "C" {

void MethodStmt(comp *c, Stmt *s)
{
    MethodRec *m = &s->u.method;
    uint32_t flags = methodFlags(c, m);
    bool ctor = (m->kindFlags & kConstructor) != 0;
    bool ordinary = !(flags & (kPrologue | kEpilogue));
    c->curMethod = m;
    c->labelCounter = 0;

    if (flags & kPrologue) GenLinkageFunction(c);
    qved_genProto(c, m);
    GenByFormat(c, "\n{\n");
    qved_genArgBlockLocals(c, m);
    if (flags & kPrologue) {
        GenPrologueInit(c);
        GenByFormat(c, "{\n");
    } else {
        GenByFormat(c, "_pdvp _gpdv = (_pdvp)(_gcb->pdv);\n");
        GenByFormat(c, "int8_t *__lindf = &_gpdv->_indf[0];\n");
        GenByFormat(c, "int8_t *__lind = &_gpdv->_ind[0];\n");
    }
    // A called method stores its own lines; the caller's statement gets its
    // line back when the call returns, so that what it reports after the
    // call names its own line.
    const bool keepsCallerLine = ordinary && !qved_cgCSource(c);
    if (keepsCallerLine) GenByFormat(c, "const int __callerline = _gcb->line;\n");
    if ((flags & kEpilogue) && !qved_cgCSource(c)) GenByFormat(c, "if (!_gpdv || !_gpdv->_pool) return;\n");
    qved_genFrameStart(c);
    if (m->scope) {
        qved_genDecs(c, m->scope);
        qved_genScopeStringInits(c, m->scope);
        if (!(flags & kPrologue)) qved_genScopeStringArrayInits(c, m->scope);
    }
    if (ordinary && !qved_cgCSource(c)) stackGuard(c, m);
    copyIn(c, m);
    objectReferences(c, m, ctor);
    logParameters(c, m, false);
    if (s->flags & VEXAC_STMT_TRACE) GenByFormat(c, "_btrace(%H, %p);\n", c, s->trace);
    const bool scoped = ordinary && needsScope(c, m, flags);
    if (ordinary) {
        if (!qved_cgCSource(c) && scoped) registerScope(c, m, s);
        if (c->vexa->debug) {
            GenByFormat(c, "_debvars(%H,_gcb);\n", c);
            GenByFormat(c, "_debug(_gcb, %H, %d);\n", c, 0);
        }
    }

    qved_genStmt(c, m->first);

    if (flags & VEXAC_METH_RUN) endOfRun(c, flags);
    if (!(flags & VEXAC_METH_DONE)) {
        int32_t indent = c->indent;
        c->indent = 0;
        GenByFormat(c, "__done: \n");
        c->indent = indent;
    }
    // A RETURN (a subsetting IF) out of a `run` that reads no input ends
    // the run as its last statement does; otherwise the run loop would
    // call it again for ever.
    if ((flags & VEXAC_METH_RUN) && (!(flags & VEXAC_METH_SETFROM) || qved_cgCSource(c)))
        GenByFormat(c, "if (_gcb->status == VEXA_OK) _gcb->status = VEXA_DONE;\n");
    if ((flags & VEXAC_METH_RUN) && c->vexa->sdst && !qved_cgCSource(c)) qved_genStreamOutput(c);
    if (ordinary && !ctor) fitTextResult(c, m);
    if (!(flags & kEpilogue) && m->scope) qved_genScopeObjectReleases(c, m->scope);
    if (m->retval && m->retval->type == VEXA_TypeObj && !ctor) GenByFormat(c, "_objdec2(%V);\n", m->retval);
    GenByFormat(c, ";\n");
    if ((flags & kFpSync) && !qved_cgCSource(c)) GenByFormat(c, "FP_SYNC();\n");
    if (ordinary) {
        if (m->scope) qved_genScopeStringFrees(c, m->scope);
        if (m->scope) qved_genPooledFrees(c, m->scope);
        if (!qved_cgCSource(c) && scoped) GenByFormat(c, "_freescope(%H,_gcb,0);\n", c);
    }
    if (s->flags & VEXAC_STMT_TRACE) GenByFormat(c, "_etrace(%H, %p);\n", c, s->trace);
    logParameters(c, m, true);
    if (keepsCallerLine) GenByFormat(c, "_gcb->line = __callerline;\n");
    if (!ctor && m->retval && m->retval->type != VEXA_TypeNone) GenByFormat(c, "return %N;\n", m->retval);
    if (flags & kPrologue) GenByFormat(c, "}\n");
    GenByFormat(c, "}\n\n");
    c->curMethod = nullptr;
}

} // extern "C"

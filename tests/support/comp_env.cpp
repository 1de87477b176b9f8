/*
 * Builds a compile context by hand, so that tests can run single compiler steps on it. The
 * constructor ties a comp to its parse state and pools, makes one hash table both the global and
 * the current scope, and then adds the prologue method, which needs that scope. symIn enters a
 * symbol into a given scope, and the two addPredefined functions use it to fill the global scope
 * and the comp fields that point at fixed symbols. Text goes in as 32-bit characters through q and
 * comes back as narrow strings through u8 and symName.
 */
#include "comp_env.h"

#include <algorithm>

#include <qvkernel/kernel/nls.h>

#include "core/vexa_int.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "values/decimal/decimal_runtime.h"

namespace yaldtest {

CompEnv::CompEnv()
{
    VEXA_INT *v = inst.vexa();
    v->nls = static_cast<QVNls *>(kernel()->Service(QVNLS_SERVICE));
    v->cei = 29;
    v->pool = programPool.pool;
    // Zeroed allocation matters here and for the comp below: fields that are not set explicitly
    // start as zero or null.
    auto *ps = static_cast<ParseState *>(
        externPool->ops->Alloc(externPool, sizeof(ParseState), QVM_ZERO));
    ps->pool = externPool;
    ps->firstCall = 1;
    c = static_cast<comp *>(externPool->ops->Alloc(externPool, sizeof(comp), QVM_ZERO));
    c->pool = compPool;
    c->vexa = v;
    c->ps = ps;
    c->line = 1;
    c->nextInd = c->nextIndf = VEXAC_FIRST_IND_SLOT;
    htbl *g = qved_allocHash(c, compPool, 513);
    c->scopes[VEXAC_SCOPE_GLOBAL] = g;
    c->scopes[VEXAC_SCOPE_CURRENT] = g;
    c->prologue = addMethod("_prologue");
}

CompEnv::~CompEnv()
{
    // The decimal extension is destroyed only if something has set it. The destructor body runs
    // before the members go, so inst still exists.
    if (inst.vexa()->decimalExt)
        qved_DestroyDecimalExt(inst.vexa());
}

Stmt *CompEnv::addMethod(const char *name)
{
    auto *s = static_cast<Stmt *>(compPool->ops->Alloc(compPool, sizeof(Stmt), QVM_ZERO));
    s->kind = VEXAC_StmtMethod;
    // The method record lies inside the statement, so both share one allocation from compPool.
    MethodRec *m = &s->u.method;
    std::u32string n = q(name);
    m->sym = qved_createmeth(global(), reinterpret_cast<const QVChar *>(n.data()),
                             (int64_t)n.size());
    // As the compiler's own methods are: its names stand in the unit as they are.
    m->sym->flags |= VEXA_SYMF_GENERATED;
    m->scope = qved_allocHash(c, compPool, 256);
    m->scope->outer = global();
    // New methods go to the head of the list, so a walk meets the latest one first.
    m->nextMethod = c->methods;
    c->methods = m;
    return s;
}

QVChar *CompEnv::poolText(const std::u32string &t)
{
    // One extra character holds the terminating zero. The memory is not cleared (flags 0), so the
    // zero is written explicitly. The text belongs to compPool and is not freed by the caller.
    auto *out = static_cast<QVChar *>(compPool->ops->Alloc(compPool, sizeof(QVChar) * (t.size() + 1), 0));
    std::copy(t.begin(), t.end(), out);
    out[t.size()] = 0;
    return out;
}

std::u32string q(const std::string &s) { return qv(s); }

std::string u8(const QVChar *t, int64_t n) { return utf8(t, (size_t)n); }
std::string u8(const QVChar *t) { return utf8(t); }
std::string symName(const Sym *s) { return s ? utf8(s->name, (size_t)s->namelen) : "(null)"; }

Sym *symIn(htbl *h, const std::string &name, uint32_t kind, uint32_t type, int64_t length)
{
    std::u32string t = q(name);
    return qved_symlkp(h, reinterpret_cast<const QVChar *>(t.data()), (int64_t)t.size(), kind,
                       type, length, 0);
}

void addPredefinedObjects(comp *c)
{
    htbl *g = VEXAC_GLOBALSCOPE(c);
    c->zqClass = symIn(g, "_zq", VEXA_SymClass, VEXA_TypeNone);
    c->thisSym = symIn(g, "_this", VEXA_SymVar, VEXA_TypeObj);
    auto *obj = static_cast<ObjInfo *>(qved_alloc(c, c->pool, sizeof(ObjInfo), QVM_ZERO));
    // The class symbol must be entered before this, since _this is typed through it.
    obj->cls = c->zqClass;
    c->thisSym->info = obj;
    c->nullClass = symIn(g, "__nullclass", VEXA_SymVar, VEXA_TypeNone);
    // The compiler's own objects: their names stand in the unit as they are.
    for (Sym *s : {c->zqClass, c->thisSym, c->nullClass}) s->flags |= VEXA_SYMF_GENERATED;
}

void addPredefinedSymbols(comp *c)
{
    htbl *g = VEXAC_GLOBALSCOPE(c);
    auto predefined = [&](const char *name, uint32_t kind, uint32_t type, uint64_t flags) {
        Sym *s = symIn(g, name, kind, type);
        // Flags are added to those the lookup may already have set, not put in their place.
        s->flags |= flags;
        return s;
    };
    const uint64_t keep = VEXA_SYMF_RETAIN | VEXA_SYMF_DROP;
    c->lit0 = predefined("0", VEXA_SymLiteral, VEXA_TypeInt, VEXA_SYMF_CONS);
    c->lit1 = predefined("1", VEXA_SymLiteral, VEXA_TypeInt, VEXA_SYMF_CONS);
    c->litNull = predefined("NULL", VEXA_SymLiteral, VEXA_TypeNull, 0);
    c->litNull->littag = VEXA_LIT_NULL;
    c->litMissing = predefined(".", VEXA_SymLiteral, VEXA_TypeDouble, 0);
    c->litMissing->littag = VEXA_LIT_MISSING;
    c->threadId = predefined("__THREADID", VEXA_SymLiteral, VEXA_TypeInt, keep | VEXA_SYMF_CONS);
    predefined("_N_", VEXA_SymTemp, VEXA_TypeBigInt, keep | VEXA_SYMF_DECLARED);
    predefined("_N", VEXA_SymTemp, VEXA_TypeBigInt, keep | VEXA_SYMF_CONS);
}

} // namespace yaldtest

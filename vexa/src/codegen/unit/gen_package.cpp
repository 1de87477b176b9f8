/*
 * gen_package.cpp - the package pieces of a unit: the prototypes of every
 * loaded package the program uses, the package method table a package
 * program leaves in its instance for the programs that load it, and the
 * package's scope function.
 */
#include "codegen/unit/gen_package.h"

#include <cstdio>
#include <cstring>

#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "core/arrayrec.h"
#include "core/objlayer.h"
#include "core/vexa_int.h"
#include "core/program_records.h"
#include "sema/packages/package_cache.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"
#include "codegen/unit/package_protos.h"

namespace {

// Everything the package table holds is allocated here, from the instance's pool and not from
// c->pool, so the table left in c->vexa->packageTable does not depend on the compile's own memory.
QVPool *instancePool(comp *c) { return c->vexa->pool; }

// Asks for zeroed memory and for at least one byte, so a package without methods still gets a
// pointer for its empty array. On failure it reports the error and leaves through qved_ljmp_comp,
// which is why the callers use the result without a test.
void *instanceAlloc(comp *c, size_t n)
{
    void *p = instancePool(c)->ops->Alloc(instancePool(c), n ? n : 1, QVM_ZERO);
    if (!p) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    return p;
}

// The copy gets a terminating zero of its own; with len 0 the text is not read and the result is
// an empty string.
QVChar *instanceText(comp *c, const QVChar *text, int64_t len)
{
    auto *t = static_cast<QVChar *>(instanceAlloc(c, size_t(len + 1) * sizeof(QVChar)));
    if (len > 0) std::memcpy(t, text, size_t(len) * sizeof(QVChar));
    t[len] = 0;
    return t;
}

// The C name a method's function has in the unit, kept for the loaders.
char *functionName(comp *c, const Sym *s)
{
    auto *buf = static_cast<char *>(instanceAlloc(c, VEXA_ENCODED_NAME_SIZE(s->namelen)));
    qved_encodeSymbolName(buf, s);
    return buf;
}

// The word is widened one byte at a time for the comparison. It must have at most 32 characters,
// the size of w, because the comparison runs over its full length.
bool named(const Sym *s, const char *word)
{
    size_t n = std::strlen(word);
    QVChar w[32];
    for (size_t i = 0; i < n && i < 32; i++) w[i] = QVChar(uint8_t(word[i]));
    return s && qvzseqn(s->name, s->namelen, w, int64_t(n));
}

// Null for any symbol that is not an object of a package class, host objects included. The name
// returned is the package record's own, not a copy.
const QualifiedName *classOf(const Sym *s)
{
    if (!s || s->type != VEXA_TypeObj || !s->info) return nullptr;
    const Sym *cls = static_cast<const ObjInfo *>(s->info)->cls;
    const auto *pkg = cls && (cls->flags & VEXA_SYMF_PACKAGE) ? static_cast<const PackageRec *>(cls->info) : nullptr;
    return pkg ? pkg->name : nullptr;
}

// The entry must arrive zeroed, since the flags are only added to and arraySize is set for arrays
// alone.
void describeParm(comp *c, VexaParmInfo *d, Sym *p)
{
    bool obj = p->type == VEXA_TypeObj;
    d->sqltype = obj ? YALD_TYPE_PACKAGE : p->type == VEXA_TypeVarinfo ? 0 : p->sqltype;
    d->length = p->length;
    d->cei = p->cei;
    d->scale = p->scale;
    d->cls = const_cast<QualifiedName *>(classOf(p));
    if (p->flags & VEXA_SYMF_BYREF) d->flags |= VEXA_PPARM_INOUT;
    if (p->kind == VEXA_SymParmArr) {
        d->flags |= VEXA_PPARM_ARRAY;
        auto *arr = static_cast<ArrayRec *>(p->info);
        if (arr) {
            if (arr->flags & VEXA_ARRF_ALIAS) d->flags |= VEXA_PPARM_VARARRAY;
            d->arraySize = uint32_t(arr->count);
        }
    }
    if (p->type == VEXA_TypeVarinfo) d->flags |= VEXA_PPARM_VARINFO;
}

} // namespace

extern "C" {

// Walks the method list twice: once to count, so that the array can be sized, and once to fill it.
// Entry i is the i-th method of the list, and the prologue, epilogue, ctor and del fields are such
// positions. The table is stored in the instance only when it is complete.
void qved_genPackageTable(comp *c)
{
    VEXA_INT *v = c->vexa;
    uint32_t n = 0;
    for (MethodRec *m = c->methods; m; m = m->nextMethod) n++;
    auto *t = static_cast<VexaPackageInfo *>(instanceAlloc(c, sizeof(VexaPackageInfo)));
    t->lang = c->packageLang;
    // A plix package hands its text on: the programs using it compile it.
    if (t->lang == VEXA_PackLang_PLIX && c->packageInfo) {
        auto *text = static_cast<const QVString *>(c->packageInfo);
        QVStringFactory *f = v->qvstring;
        t->fnclib = f ? f->ops->Create(f, instancePool(c), text->text, text->length, 0) : nullptr;
        if (!t->fnclib) {
            qvedOutputErr(v, QV_NOMEM);
            qved_ljmp_comp(c, VEXA_MSG_NOMEM);
        }
    }
    t->nmethods = n;
    t->methods = static_cast<VexaMethodInfo *>(instanceAlloc(c, sizeof(VexaMethodInfo) * n));
    t->prologue = t->epilogue = 0;
    // -1 stands for a package without a constructor or delete method, as 0 is the position of the
    // first method.
    t->ctor = t->del = -1;
    const QVString *pname = v->packageName;
    int32_t i = 0;
    for (MethodRec *m = c->methods; m; m = m->nextMethod, i++) {
        Sym *s = m->sym;
        VexaMethodInfo &d = t->methods[i];
        d.name = instanceText(c, s->name, s->namelen);
        // Overloads share the name in d.name; sym2, where set, tells them apart, the same choice
        // qved_genProto makes.
        d.cname = functionName(c, m->sym2 ? m->sym2 : s);
        Sym *r = m->retval;
        // The return value's name, unique within the package's methods.
        char ret[40];
        int rn = std::snprintf(ret, sizeof ret, "_pkgret_%d", int(i));
        QVChar rq[40];
        for (int k = 0; k <= rn; k++) rq[k] = QVChar(uint8_t(ret[k]));
        d.retName = instanceText(c, rq, rn);
        // A constructor bears the package's name and takes no parameters; its return fields stay
        // zero.
        bool ctor = pname && qvzseqn(s->name, s->namelen, pname->text, pname->length) && m->nparms == 0;
        if (r && r->type != VEXA_TypeNone && !ctor) {
            d.retSqlType = r->type == VEXA_TypeObj ? YALD_TYPE_PACKAGE : r->sqltype;
            d.retCei = r->cei;
            d.retLength = r->length;
            d.retClass = const_cast<QualifiedName *>(classOf(r));
        }
        d.flags = m->kindFlags & 0x78u;
        d.nparms = m->nparms;
        d.parms = m->nparms ? static_cast<VexaParmInfo *>(instanceAlloc(c, sizeof(VexaParmInfo) * m->nparms)) : nullptr;
        uint32_t j = 0;
        // List nodes without a symbol use up no entry, and the bound on j keeps the writes inside
        // the array.
        for (SList *p = m->parms; p && j < m->nparms; p = p->next)
            if (p->u.sym) describeParm(c, &d.parms[j++], p->u.sym);
        if (named(s, "_prologue")) t->prologue = i;
        if (named(s, "_epilogue")) t->epilogue = i;
        if (ctor) t->ctor = i;
        if (named(s, "delete") && m->nparms == 0) t->del = i;
    }
    v->packageTable = t;
}

void qved_genPackagePrototypes(comp *c)
{
    // The package cache is walked through the instance's first comp, while the text goes to c.
    comp *owner = c->vexa->firstComp ? c->vexa->firstComp : c;
    const void *cursor = nullptr;
    bool any = false;
    while (PackageRec *pkg = qved_packageCacheNext(owner, &cursor)) {
        if (!(pkg->state & VEXA_PKG_LOADED)) continue;
        GenByFormat(c, "\n/* package %d */", int(pkg->number));
        packageMethodPrototypes(pkg, c);
        GenByFormat(c, "\n");
        any = true;
    }
    if (any) GenByFormat(c, "\n");
}

void qved_genScopeFunction(comp *c)
{
    // Writes nothing for a program that is no package, or when the unit is C source.
    if (!c->vexa->packageFullName || qved_cgCSource(c)) return;
    GenByFormat(c, "void *__scope(struct VEXAC_EXEC *_gcb)\n{\n");
    GenByFormat(c, "  return _globalscope(_gcb);\n}\n");
}

} // extern "C"

/*
 * dni_methods.cpp - the method entries of a package program's method
 * table, written when a program first makes an object of the package: per
 * method its name, the C name of its function in the package module, its
 * signature in the letters native calls build, and its parameter slots.
 */
#include "runtime/dni_methods.h"

#include <cstring>

#include "core/arrayrec.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "core/program_records.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "runtime/vexa_dni.h"

namespace {

constexpr int32_t kUtf32 = 27;

void *instanceAlloc(comp *c, size_t n)
{
    QVPool *pool = c->vexa->pool;
    void *p = pool->ops->Alloc(pool, n ? n : 1, QVM_ZERO);
    if (!p) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    return p;
}

QVString *instanceString(comp *c, const QVChar *text, int64_t len)
{
    QVStringFactory *f = c->vexa->qvstring;
    QVString *s = f ? f->ops->Create(f, c->vexa->pool, text, len, 1) : nullptr;
    if (!s) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
    return s;
}

void appendLetter(comp *c, QVString *s, char letter)
{
    QVChar ch = QVChar(uint8_t(letter));
    if (s->ops->Append(s, &ch, 1, kUtf32) != 0) {
        qvedOutputErr(c->vexa, QV_NOMEM);
        qved_ljmp_comp(c, VEXA_MSG_NOMEM);
    }
}

const PackageRec *packageOf(const Sym *s)
{
    if (!s || s->type != VEXA_TypeObj || !s->info) return nullptr;
    const Sym *cls = static_cast<const ObjInfo *>(s->info)->cls;
    return cls && (cls->flags & VEXA_SYMF_PACKAGE) ? static_cast<const PackageRec *>(cls->info) : nullptr;
}

// The argument-record type code of a value type: varying strings count as
// their base type.
uint32_t slotType(uint32_t t)
{
    switch (t) {
    case VEXA_TypeYALDChar: case VEXA_TypeCharStringVar: return VEXA_TypeCharString;
    case VEXA_TypeStringVar: return VEXA_TypeString;
    case VEXA_TypeYALDBinary: case VEXA_TypeBinaryVar: return VEXA_TypeBinary;
    default: return t;
    }
}

// The letter of a type; '?' for a type native calls cannot pass, which
// no call's signature holds.
char letterOf(uint32_t t)
{
    switch (slotType(t)) {
    case VEXA_TypeInt: return 'I';
    case VEXA_TypeBigInt: return 'J';
    case VEXA_TypeDouble: return 'F';
    case VEXA_TypeCharString: return 'C';
    case VEXA_TypeString: return 'N';
    case VEXA_TypeBinary: return 'B';
    case VEXA_TypeDate: return 'D';
    case VEXA_TypeTime: return 'T';
    case VEXA_TypeTimeStamp: return 'S';
    case VEXA_TypeObj: return 'P';
    case VEXA_TypeNone: return 'V';
    default: return '?';
    }
}

void addPackageNode(comp *c, VEXA_DNI_SIG *sig, const PackageRec *pkg)
{
    auto *node = static_cast<VEXA_DNI_PKGNAME *>(instanceAlloc(c, sizeof(VEXA_DNI_PKGNAME)));
    node->name = pkg ? pkg->name : nullptr;
    if (sig->last) sig->last->next = node;
    else sig->first = node;
    sig->last = node;
}

void describeEntry(comp *c, const PackageMethod &pm, const VexaMethodInfo *mi, VEXA_DNI_METHOD &e)
{
    static const QVChar open[] = {'('};
    const Sym *ms = pm.sym;
    e.name = instanceString(c, ms ? ms->name : nullptr, ms ? ms->namelen : 0);
    e.cname = mi ? mi->cname : nullptr;
    e.sig.text = instanceString(c, open, 1);
    e.nparms = int32_t(pm.nparms);
    e.slots = static_cast<VEXA_DNI_ARG *>(instanceAlloc(c, sizeof(VEXA_DNI_ARG) * (pm.nparms ? pm.nparms : 1)));
    for (uint32_t j = 0; j < pm.nparms; j++) {
        const Sym *p = pm.parms[j].sym;
        if (!p) continue;
        bool array = p->kind == VEXA_SymParmArr;
        if (array) appendLetter(c, e.sig.text, '[');
        appendLetter(c, e.sig.text, letterOf(p->type));
        if (p->type == VEXA_TypeObj) addPackageNode(c, &e.sig, packageOf(p));
        e.slots[j].type = slotType(p->type);
        // An array parameter is BYREF as well; its array form decides.
        e.slots[j].flags = array ? VEXA_DNI_ARRAY : (p->flags & VEXA_SYMF_BYREF) ? VEXA_DNI_INOUT : 0u;
    }
    appendLetter(c, e.sig.text, ')');
    const Sym *r = pm.retval;
    uint32_t rt = r ? slotType(r->type) : uint32_t(VEXA_TypeNone);
    if (rt == VEXA_TypeObj && (pm.flags & VEXA_PMETH_VOID_OBJ)) rt = VEXA_TypeNone;
    e.rettype = rt;
    appendLetter(c, e.sig.text, letterOf(rt));
}

} // namespace

extern "C" {

void qved_dniDescribeMethods(comp *c, PackageRec *pkg, VEXA_DNI_TABLE *table)
{
    const VexaPackageInfo *info = pkg->program ? pkg->program->info : nullptr;
    uint32_t n = pkg->nmethods;
    auto *entries = static_cast<VEXA_DNI_METHOD *>(instanceAlloc(c, sizeof(VEXA_DNI_METHOD) * (n ? n : 1)));
    for (uint32_t i = 0; i < n; i++)
        describeEntry(c, pkg->entries[i], info && i < info->nmethods ? &info->methods[i] : nullptr, entries[i]);
    table->entries = entries;
    table->nmethods = int32_t(n);
    if (const QVChar *cat = c->defaultCatalog) {
        size_t len = 0;
        while (cat[len]) len++;
        auto *copy = static_cast<QVChar *>(instanceAlloc(c, (len + 1) * sizeof(QVChar)));
        std::memcpy(copy, cat, len * sizeof(QVChar));
        table->defaultCatalog = copy;
    }
}

} // extern "C"

/*
 * scope.cpp - the scope stack of an execution block and the debugger
 * variables of each scope.
 */
#include "host/run/scope.h"

#include "host/host.h"

#include "core/vexa_int.h"
#include "core/dni_table.h"
#include "core/vexac_exec.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "core/sym.h"
#include "host/strings/string_builders.h"

#include <cstring>

namespace {

/* The stack lives in the block's own pool: a pool handed to a push may be
 * destroyed while the stack is still in use. */
QVPool *stackPool(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    return gcb->pool ? gcb->pool : vexa->pool;
}

bool grow(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    QVPool *pool = stackPool(vexa, gcb);
    int32_t cap = gcb->scopecap + VEXA_SCOPE_GROWTH;
    size_t bytes = size_t(cap) * sizeof(VEXA_SCOPE);
    void *grown = gcb->scopes ? pool->ops->Realloc(pool, gcb->scopes, bytes, QVM_ZERO)
                              : pool->ops->Alloc(pool, bytes, QVM_ZERO);
    if (!grown) {
        qved_nomemGcb(vexa, gcb, QV_NOMEM, nullptr);
        return false;
    }
    // The debugger's step scope is an entry of this stack: it moves along.
    // The old address is only compared, as a number.
    VexaDebugBlock *d = vexa->debug;
    const uintptr_t from = reinterpret_cast<uintptr_t>(gcb->scopes);
    const uintptr_t at = reinterpret_cast<uintptr_t>(d != nullptr ? d->stepScope : nullptr);
    if (from != 0 && at >= from && at < from + size_t(gcb->scopecap) * sizeof(VEXA_SCOPE))
        d->stepScope = static_cast<VEXA_SCOPE *>(grown) + (at - from) / sizeof(VEXA_SCOPE);
    gcb->scopes = static_cast<VEXA_SCOPE *>(grown);
    gcb->scopecap = cap;
    return true;
}

void freeDebvars(VEXA_SCOPE *sc)
{
    for (VEXA_DEBVAR *v = sc->debvars, *next; v; v = next) {
        next = v->next;
        if (v->value.s && v->value.pool)
            v->value.pool->ops->Free(v->value.pool, v->value.s);
        if (v->name)
            v->name->ops->Destroy(v->name);
        VEXA_INT *vexa = static_cast<VEXA_INT *>(v->value.vexa);
        vexa->pool->ops->Free(vexa->pool, v);
    }
}

// Whether a package's execution block runs a package written in yald.
bool yaldPackage(const VEXAC_EXEC *gcb)
{
    const auto *table = static_cast<const VEXA_DNI_TABLE *>(gcb->pkgprog);
    return table && table->vexa && !table->vexa->pkgExtBaseName;
}

} // namespace

extern "C" {

/* Variables the debugger can show: scalars always, texts and binaries
 * unless ESA, dates and times unless constant. */
int qved_debuggerShows(const Sym *sym)
{
    if (sym->kind != VEXA_SymVar && sym->kind != VEXA_SymParm)
        return false;
    switch (sym->type) {
    case VEXA_TypeTinyInt:
    case VEXA_TypeSmallInt:
    case VEXA_TypeInt:
    case VEXA_TypeBigInt:
    case VEXA_TypeReal:
    case VEXA_TypeDouble:
        return true;
    case VEXA_TypeYALDChar:
    case VEXA_TypeCharString:
    case VEXA_TypeString:
    case VEXA_TypeYALDBinary:
    case VEXA_TypeBinary:
        return !(sym->flags & VEXA_SYMF_ESA);
    case VEXA_TypeDate:
    case VEXA_TypeTime:
    case VEXA_TypeTimeStamp:
        return !(sym->flags & VEXA_SYMF_CONS);
    default:
        return false;
    }
}

void qved_allocscope(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVPool *pool, htbl *table,
                     const QVChar *name, int namelen, int flags)
{
    if (gcb->nscopes >= gcb->scopecap && !grow(vexa, gcb))
        return;
    if (namelen < 1)
        namelen = int(zwStrTLen(name));
    VEXA_SCOPE *sc = &gcb->scopes[gcb->nscopes];
    *sc = VEXA_SCOPE{};
    sc->pool = pool;
    sc->table = table;
    sc->name = name;
    sc->namelen = namelen;
    sc->flags = uint32_t(flags);
    sc->vexa = vexa;
    // A yald package's method reports at its own lines, not at its
    // caller's (the package's own scope, the bottom one, lives as long as
    // the package object; a host extension's methods have no lines).
    if (gcb->cpkg.parent_gcb != nullptr && gcb->nscopes > 0 && yaldPackage(gcb)) {
        sc->packageScope = 1;
        sc->callerRunLine = qved_packageRunLine();
        sc->callerRunSource = qved_packageRunSource();
        qved_setPackageRunLine(&gcb->line);
        qved_setPackageRunSource(static_cast<const VEXA_DNI_TABLE *>(gcb->pkgprog)->vexa->storedFrom);
    }
    gcb->nscopes++;
}

void qved_freescope(VEXA_INT *, VEXAC_EXEC *gcb, int all)
{
    while (gcb->nscopes > 0) {
        VEXA_SCOPE *sc = &gcb->scopes[--gcb->nscopes];
        if (sc->packageScope) {
            qved_setPackageRunLine(sc->callerRunLine);
            qved_setPackageRunSource(sc->callerRunSource);
        }
        sc->packageScope = 0;
        sc->callerRunLine = nullptr;
        sc->callerRunSource = nullptr;
        freeDebvars(sc);
        qved_scopeFreeLocals(sc);
        sc->name = nullptr;
        sc->namelen = 0;
        sc->flags = 0;
        sc->ndebvars = 0;
        sc->debvars = nullptr;
        sc->step = 0;
        if (!all)
            break;
    }
}

void qved_freeScopeStack(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    qved_freescope(vexa, gcb, 1);
    if (gcb->scopes) {
        QVPool *pool = stackPool(vexa, gcb);
        pool->ops->Free(pool, gcb->scopes);
    }
    gcb->scopes = nullptr;
    gcb->scopecap = 0;
}

void qved_scopeFreeLocals(VEXA_SCOPE *sc)
{
    while (VEXA_LOCALBLOCK *b = sc->locals) {
        sc->locals = b->next;
        b->pool->ops->Free(b->pool, b);
    }
}

VEXA_SCOPE *qved_curscope(VEXAC_EXEC *gcb)
{
    return gcb->nscopes > 0 ? &gcb->scopes[gcb->nscopes - 1] : nullptr;
}

VEXA_SCOPE *qved_globalscope(VEXAC_EXEC *gcb)
{
    return gcb->nscopes > 0 ? &gcb->scopes[0] : nullptr;
}

void qved_debvars(VEXA_INT *vexa, VEXAC_EXEC *gcb)
{
    VEXA_SCOPE *sc = qved_curscope(gcb);
    if (!sc || !sc->table)
        return;
    int32_t taken = 0;
    for (uint32_t b = 0; b < sc->table->nbuckets; b++) {
        for (Sym *sym = sc->table->buckets[b]; sym; sym = sym->next) {
            if (!qved_debuggerShows(sym))
                continue;
            auto *v = static_cast<VEXA_DEBVAR *>(qved_allocOrUnwind(
                vexa, gcb, vexa->pool, sizeof(VEXA_DEBVAR), QVM_ZERO, QV_NOMEM, nullptr));
            if (!v)
                return;
            v->name = qved_qvstrdupTextL(vexa, vexa->pool, sym->name, sym->namelen);
            if (!v->name) {
                vexa->pool->ops->Free(vexa->pool, v);
                qved_nomemGcb(vexa, gcb, QV_NOMEM, nullptr);
                return;
            }
            v->type = sym->type;
            v->sym = sym;
            v->value.maxlen = VEXA_DEBVAR_MAXLEN;
            v->value.pool = vexa->pool;
            v->value.cei = NLS_CEI_UTF8;
            v->value.vexa = vexa;
            v->next = sc->debvars;
            sc->debvars = v;
            sc->ndebvars = ++taken;
        }
    }
    sc->ndebvars = taken;
}

} // extern "C"

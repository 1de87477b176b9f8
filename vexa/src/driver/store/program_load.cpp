/*
 * program_load.cpp - loading a package a program uses into an instance of
 * its own: the package is compiled in a clone of the instance, which keeps
 * the package program's module and method table for as long as the
 * instance lives.
 *
 * Stored program texts (the program repository and the stored-program
 * tables) are not read yet: a package named by a one-level name is the
 * host-extension package of that name, compiled from
 * "require package NAME;".
 */
#include "driver/compile/compile.h"

#include <cstdio>
#include <cstring>

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "driver/instance/vexa.h"
#include "driver/store/program_repo.h"
#include "frontend/pending_services.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/packages.h"
#include "host/extload.h"
#include "host/host.h"
#include "host/run/rtpool.h"

namespace {

constexpr size_t kRequireCap = 200; // characters of the generated program text

// The table's own name (its last part): what the package is called.
bool lastPart(const Sym *table, const QVChar **text, int64_t *len)
{
    const VexaTableInfo *info = qved_tableInfo(table);
    if (!info || !info->out) return false;
    *text = info->out->name;
    *len = info->out->namelen;
    return true;
}

void reportMissing(comp *c, Sym *table, uint32_t kind)
{
    const QVChar *name = table->name;
    int64_t len = table->namelen;
    lastPart(table, &name, &len);
    qvedOutputErr(c->vexa, kind == VEXA_PROG_PACKAGE ? VEXA_MSG_PACKAGE_NOT_LOADED : VEXA_MSG_THREAD_NOT_LOADED,
                  int32_t(len), name);
}

// "require package NAME;" after the dump options the instance has.  Only
// a plain extension name (quotes around it dropped) goes into the text.
QVString *requireText(comp *c, VEXA_INT *clone, const QVChar *name, int64_t len)
{
    if (len > 2 && name[0] == '"' && name[len - 1] == '"') {
        name++;
        len -= 2;
    }
    if (!qved_isPackageExtensionName(name, size_t(len))) return nullptr;
    char head[64];
    bool cdump = qved_pfTest(clone, VEXA_PF_CDUMP), xml = qved_pfTest(clone, VEXA_PF_XMLDUMP);
    int n = (cdump || xml) ? std::snprintf(head, sizeof head, "yald_options %s %s; ", cdump ? "cdump" : "",
                                           xml ? "xmldump" : "")
                           : 0;
    n += std::snprintf(head + n, sizeof head - size_t(n), "require package ");
    if (size_t(n) + size_t(len) + 1 > kRequireCap) return nullptr;
    QVChar text[kRequireCap];
    int64_t k = 0;
    for (int i = 0; i < n; i++) text[k++] = QVChar(uint8_t(head[i]));
    for (int64_t i = 0; i < len; i++) text[k++] = name[i];
    text[k++] = ';';
    QVStringFactory *f = c->vexa->qvstring;
    return f ? f->ops->Create(f, c->pool, text, k, 0) : nullptr;
}

const QVString *keptText(comp *c, const Sym *table)
{
    const QVChar *cat = nullptr, *tab = nullptr;
    int64_t catlen = 0, tablen = 0;
    if (!qved_programKeyParts(c, table, &cat, &catlen, &tab, &tablen))
        return nullptr;
    const QVString *t = qved_programRepoFind(c->vexa->programRepo, cat, catlen, tab, tablen);
    if (!t && c->ps)
        t = qved_programRepoFind(c->ps->repository, cat, catlen, tab, tablen);
    return t && t->text && t->length > 0 ? t : nullptr;
}

} // namespace

extern "C" {

VexaLoadedProgram *qved_loadPackageText(comp *c, const QVChar *name, int64_t len, const QVString *kept)
{
    VEXA_INT *v = c->vexa;
    VEXA_INT *clone = vexaClone(v);
    if (!clone) return nullptr;
    // The package is compiled for this compile only: it is not stored again.
    qved_pfSet(clone, VEXA_PF_NOSTORE);
    qved_pfSet(clone, VEXA_PF_LOADQVX);
    QVStringFactory *f = v->qvstring;
    QVString *text = kept ? (f ? f->ops->Create(f, c->pool, kept->text, kept->length, 0) : nullptr)
                          : requireText(c, clone, name, len);
    QVStatus st = text ? clone->iface.compileQVString(clone, text) : QVStatus(VEXA_GENERIC);
    if (text) text->ops->Destroy(text);
    if (st != 0 || !clone->packageFullName || !clone->packageTable) {
        clone->iface.destroy(clone);
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
    auto *rec = static_cast<VexaLoadedProgram *>(qved_alloc(c, v->pool, sizeof(VexaLoadedProgram), QVM_ZERO));
    rec->kind = 1;
    rec->child = clone;
    if (f)
        rec->name = f->ops->Create(f, v->pool, clone->packageFullName->text, clone->packageFullName->length, 0);
    rec->info = clone->packageTable;
    rec->next = v->children; // destroyed with the instance's other children
    v->children = rec;
    return rec;
}

VexaLoadedProgram *qvedLoadStoredProgram(comp *c, Sym *table, uint32_t kind)
{
    if (!table) return nullptr;
    // A package kept by an earlier program of this compile, else the
    // host-extension package a one-level name stands for.
    const QVString *kept = keptText(c, table);
    const QVChar *name = nullptr;
    int64_t len = 0;
    VexaLoadedProgram *rec = nullptr;
    if (kind == VEXA_PROG_PACKAGE && (kept || (c->flags & VEXAC_ONELEVELNM)) && lastPart(table, &name, &len))
        rec = qved_loadPackageText(c, name, len, kept);
    if (!rec) reportMissing(c, table, kind);
    return rec;
}

} // extern "C"

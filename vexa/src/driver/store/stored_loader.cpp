// The loader of stored threads and packages (`qvedLoadStoredProgram`): the
// text is found in the program repositories of the compile tree, else read
// from its stored-program table, and compiled in a clone of the instance
// that goes on the instance's child list.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/parm_flags.h"
#include "core/sym.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "driver/compile/compile.h"
#include "driver/instance/vexa.h"
#include "driver/store/program_load.h"
#include "driver/store/program_repo.h"
#include "driver/store/program_table.h"
#include "driver/store/stored_format.h"
#include "frontend/refs/packages.h"
#include "host/host.h"

namespace {

bool isRegularName(const QVChar *s, int64_t n)
{
    if (n < 1 || n > 128)
        return false;
    for (int64_t i = 0; i < n; i++) {
        QVChar ch = s[i];
        bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
        if (!letter && !(i > 0 && ch >= '0' && ch <= '9'))
            return false;
    }
    return true;
}

void notLoaded(VEXA_INT *v, uint32_t kind, const VEXAC_TABLE_INT *out)
{
    qvedOutputErr(v, kind == VEXA_PROG_PACKAGE ? VEXA_MSG_PACKAGE_NOT_LOADED : VEXA_MSG_THREAD_NOT_LOADED,
                  int32_t(out->namelen), out->name);
}

VEXA_INT *outermost(VEXA_INT *v) { return v->threadProgram ? v->threadProgram : v->dataProgram; }

// A package named by one regular name that has no table may be a host
// extension package: it is compiled from a REQUIRE statement.
QVStatus requireFallback(comp *c, VEXA_INT *clone, const VEXAC_TABLE_INT *out)
{
    VEXA_INT *v = c->vexa;
    if (!(c->flags & VEXAC_ONELEVELNM) || !isRegularName(out->name, out->namelen) || !v->qvstring)
        return 2;
    char text[200];
    const char *cd = qved_pfTest(v, VEXA_PF_CDUMP) ? "cdump" : "";
    const char *xd = qved_pfTest(clone, VEXA_PF_XMLDUMP) ? "xmldump" : "";
    int n = 0;
    if (*cd || *xd)
        n = std::snprintf(text, sizeof text, "yald_options %s %s; ", cd, xd);
    char name[130];
    for (int64_t i = 0; i < out->namelen; i++)
        name[i] = char(out->name[i]);
    name[out->namelen] = 0;
    n += std::snprintf(text + n, sizeof text - size_t(n), "require package %s;", name);
    if (n <= 0 || size_t(n) >= sizeof text)
        return 2;
    QVChar q[200];
    for (int i = 0; i < n; i++)
        q[i] = (unsigned char)text[i];
    QVString *s = v->qvstring->ops->Create(v->qvstring, c->pool, q, n, 0);
    if (!s)
        return 2;
    qved_pfSet(clone, VEXA_PF_NOSTORE);
    qved_pfSet(clone, VEXA_PF_LOADQVX);
    QVStatus st = clone->iface.compileQVString(clone, s);
    s->ops->Destroy(s);
    return st;
}

} // namespace

extern "C" {

VexaLoadedProgram *qvedLoadStoredProgram(comp *c, Sym *table, uint32_t kind)
{
    if (!table)
        return nullptr;
    VEXA_INT *v = c->vexa;
    VexaTableInfo *info = qved_tableInfo(table);
    VEXAC_TABLE_INT *out = info ? info->out : nullptr;
    if (!out)
        return nullptr;
    if (TableConnection(c, info) != 0) {
        qvedOutputErr(v, VEXA_MSG_SP_NO_CONN);
        notLoaded(v, kind, out);
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
    const Sym *cat = info->catalog;
    const QVChar *catName = cat ? cat->name : nullptr;
    int32_t catLen = cat ? cat->namelen : 0;
    // Texts of this compile tree first: the outermost instance's
    // repository, then the compile's own.
    VEXA_INT *top = outermost(v);
    void *topRepo = top ? top->programRepo : nullptr;
    void *compRepo = c->ps ? c->ps->repository : nullptr;
    QVString *text = nullptr;
    bool fromTop = false;
    for (void *repo : {topRepo, compRepo}) {
        auto *r = static_cast<VexaProgramRepo *>(repo);
        if (text || !r || !r->first)
            continue;
        VexaRepoEntry *e = nullptr;
        int found = qved_repoFind(r, catName, catLen, out->name, int32_t(out->namelen), &e);
        if (found == 2 || (found == 0 && (!e || !e->text))) {
            qvedOutputErr(v, VEXA_MSG_SP_REPO_LOOKUP, int32_t(out->namelen), out->name);
            return nullptr;
        }
        if (found == 0) {
            text = e->text;
            fromTop = repo == topRepo;
        }
    }
    bool fromTable = false;
    if (!text) {
        // Named in SQL as the writer named it.
        bool oneLevel = (info->flags & VEXA_TINFO_ONELEVEL) != 0;
        const QVChar *sqlCat = cat && !oneLevel ? (cat->wname ? cat->wname : cat->name) : nullptr;
        int64_t sqlCatLen = cat && !oneLevel ? (cat->wname ? cat->wnamelen : cat->namelen) : 0;
        const Sym *sch = info->schema;
        const QVString *opts = info->options ? info->options->dsOptions : nullptr;
        QVStatus st = vexaLoadProgramFromTable(v, out->connection, sqlCat, sqlCatLen, sch ? sch->name : nullptr,
                                               int64_t(sch ? sch->namelen : 0), out->name, int64_t(out->namelen),
                                               opts, int(kind), &text, (void *)nullptr, (void *)nullptr,
                                               (void *)nullptr, 0);
        fromTable = st == 0 && text;
        if (!fromTable)
            text = nullptr;
    }
    if (kind == VEXA_PROG_THREAD) {
        if (!text) {
            notLoaded(v, kind, out);
            return nullptr;
        }
        VexaLoadedProgram stored;
        std::memset(&stored, 0, sizeof stored);
        QVString *name = v->qvstring ? v->qvstring->ops->Create(v->qvstring, v->pool, out->name, out->namelen, 0)
                                     : nullptr;
        stored.name = name;
        stored.text = text;
        VexaLoadedProgram *rec = qved_loadThreadText(c, &stored);
        if (name)
            name->ops->Destroy(name);
        return rec;
    }
    VEXA_INT *clone = qved_loaderClone(c);
    if (!clone) {
        notLoaded(v, kind, out);
        return nullptr;
    }
    QVStatus st = text ? vexaCompileStoredProgramQVString(clone, text) : requireFallback(c, clone, out);
    clone->firstComp = nullptr;
    if (st != 0 || !clone->packageFullName) {
        clone->iface.destroy(clone);
        if (st == 0)
            c->flags |= VEXAC_SEMERR;
        notLoaded(v, kind, out);
        return nullptr;
    }
    QVPool *pool = v->pool;
    auto *rec = static_cast<VexaLoadedProgram *>(pool->ops->Alloc(pool, sizeof(VexaLoadedProgram), QVM_ZERO));
    if (!rec) {
        clone->iface.destroy(clone);
        qvedOutputErr(v, VEXA_MSG_NOMEM);
        return nullptr;
    }
    rec->kind = 1;
    rec->child = clone;
    rec->name = v->qvstring->ops->Create(v->qvstring, pool, clone->packageFullName->text,
                                         clone->packageFullName->length, 0);
    // Later uses in this compile tree find the text without a table.
    bool kept = true;
    if (text && !fromTop && topRepo) {
        QVPool *rp = qved_programRepoPool(topRepo);
        QVString *copy = v->qvstring->ops->Create(v->qvstring, rp, text->text, text->length, 0);
        kept = copy && SaveToProgramRepo(c, topRepo, catName, catLen, out->name, int32_t(out->namelen),
                                         VEXA_PROG_PACKAGE, copy) == 0;
    }
    VEXA_INT *user = v->firstComp ? v->firstComp->vexa : v;
    if (kept && !user->packageFullName && !user->threadName &&
        qved_pfTest(user, VEXA_PF_ANSIMODE) != qved_pfTest(clone, VEXA_PF_ANSIMODE))
        qvedOutputErr(v, VEXA_MSG_SP_MODE, qved_pfTest(user, VEXA_PF_ANSIMODE) ? "ANSI" : "ORV", "package",
                      int32_t(out->namelen), out->name, qved_pfTest(clone, VEXA_PF_ANSIMODE) ? "ANSI" : "ORV");
    if (fromTable)
        text->ops->Destroy(text);
    rec->next = v->children;
    v->children = rec;
    return rec;
}

} // extern "C"

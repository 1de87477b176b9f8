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
#include "driver/output/sql_text.h"
#include "driver/store/program_load.h"
#include "driver/store/program_repo.h"
#include "driver/store/program_table.h"
#include "driver/store/stored_format.h"
#include "frontend/options/options.h"
#include "frontend/refs/packages.h"
#include "host/host.h"

namespace {

// Why the text of a table was not loaded, when the table reader said.
void notRead(VEXA_INT *v, uint32_t kind, const VEXAC_TABLE_INT *out)
{
    const uint32_t why = qved_lastLoadFailure();
    const QVStatus code = why == VEXA_LOAD_NOT_FOUND ? VEXA_MSG_PROGRAM_NOT_FOUND
                          : why == VEXA_LOAD_OTHER_KEY ? VEXA_MSG_PROGRAM_OTHER_KEY
                                                        : VEXA_MSG_PROGRAM_DAMAGED;
    qvedOutputErr(v, code, kind == VEXA_PROG_PACKAGE ? "package" : "thread program", int32_t(out->namelen), out->name);
}

void notLoaded(VEXA_INT *v, uint32_t kind, const VEXAC_TABLE_INT *out)
{
    qvedOutputErr(v, kind == VEXA_PROG_PACKAGE ? VEXA_MSG_PACKAGE_NOT_LOADED : VEXA_MSG_THREAD_NOT_LOADED,
                  int32_t(out->namelen), out->name);
}

VEXA_INT *outermost(VEXA_INT *v) { return v->threadProgram ? v->threadProgram : v->dataProgram; }

// A copy of a program text in pool with the end statement it left out;
// null without memory.
QVString *withEnd(VEXA_INT *v, QVPool *pool, const QVString *text, const char *end)
{
    const int64_t n = int64_t(std::strlen(end));
    QVString *t = v->qvstring->ops->Create(v->qvstring, pool, text->text, text->length, int32_t(text->length + n + 2));
    if (t && t->ops->Append(t, end, n, 20) != 0) {
        t->ops->Destroy(t);
        t = nullptr;
    }
    return t;
}

// A program used by a data program in the other null mode is named, and
// the load goes on.
// A program read from its stored-program table: its run-time messages name
// that table (schema.table where the name had a schema), not the source
// of the run, whose lines they are not.
QVString *shownName(VEXA_INT *owner, const VEXAC_TABLE_INT *out)
{
    if (!owner || !owner->qvstring)
        return nullptr;
    int32_t n = 0;
    const QVChar *shown = qved_tableShownName(out, &n);
    return owner->qvstring->ops->Create(owner->qvstring, owner->pool, shown, n, 0);
}

void nameStoredSource(VEXA_INT *clone, const VEXAC_TABLE_INT *out)
{
    if (clone)
        clone->storedFrom = shownName(clone, out);
}

// The compile of a loaded text names its source: the table it was read
// from, or (null) the run's own source for a text of a repository.  The
// source it replaced comes back after the compile.
QVString *beginCompileSource(VEXA_INT *v, const VEXAC_TABLE_INT *out, bool fromTable, const QVString **outer)
{
    *outer = qved_compileSource();
    QVString *source = fromTable ? shownName(v, out) : nullptr;
    qved_setCompileSource(source);
    return source;
}

void endCompileSource(QVString *source, const QVString *outer)
{
    qved_setCompileSource(outer);
    if (source)
        source->ops->Destroy(source);
}

void checkMode(VEXA_INT *v, const VEXA_INT *clone, uint32_t kind, const VEXAC_TABLE_INT *out)
{
    VEXA_INT *user = v->firstComp ? v->firstComp->vexa : v;
    if (!clone || user->packageFullName || user->threadName ||
        qved_pfTest(user, VEXA_PF_ANSIMODE) == qved_pfTest(clone, VEXA_PF_ANSIMODE))
        return;
    qvedOutputErr(v, VEXA_MSG_SP_MODE, qved_pfTest(user, VEXA_PF_ANSIMODE) ? "ANSI" : "ORV",
                  kind == VEXA_PROG_THREAD ? "thread" : "package", int32_t(out->namelen), out->name,
                  qved_pfTest(clone, VEXA_PF_ANSIMODE) ? "ANSI" : "ORV");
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
    const QVChar *catName = nullptr, *tabName = nullptr;
    int64_t catLen = 0, tabLen = 0;
    if (!qved_programKeyParts(c, table, &catName, &catLen, &tabName, &tabLen)) {
        notLoaded(v, kind, out);
        return nullptr;
    }
    // Texts of this compile tree first: the outermost instance's
    // repository, then the compile's own.
    VEXA_INT *top = outermost(v);
    void *topRepo = top ? top->programRepo : nullptr;
    void *compRepo = c->ps ? c->ps->repository : nullptr;
    QVString *text = nullptr;
    bool fromTop = false;
    for (void *repo : {topRepo, compRepo}) {
        if (text || !repo)
            continue;
        text = qved_programRepoFind(repo, catName, catLen, tabName, tabLen);
        if (text && (!text->text || text->length < 1)) {
            qvedOutputErr(v, VEXA_MSG_SP_REPO_LOOKUP, int32_t(out->namelen), out->name);
            return nullptr;
        }
        fromTop = text && repo == topRepo;
    }
    bool fromTable = false;
    if (!text && qved_refuseOptionsWithoutSql(c, info)) {
        notLoaded(v, kind, out);
        return nullptr;
    }
    if (!text && vexa_sql::tableNameCut(c, info, VEXA_MSG_SP_NAME_CUT)) {
        // The table of the kept part may be another program's.
        notLoaded(v, kind, out);
        c->flags |= VEXAC_SEMERR;
        return nullptr;
    }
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
        if (!fromTable) {
            text = nullptr;
            // A one-level package name may still be a host extension's.
            if (kind == VEXA_PROG_THREAD || !(c->flags & VEXAC_ONELEVELNM)) {
                notRead(v, kind, out);
                return nullptr;
            }
        }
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
        const QVString *outerSource = nullptr;
        QVString *source = beginCompileSource(v, out, fromTable, &outerSource);
        VexaLoadedProgram *rec = qved_loadThreadText(c, &stored, fromTable ? 0 : 1);
        endCompileSource(source, outerSource);
        if (name)
            name->ops->Destroy(name);
        // A text that ended without its ENDTHREAD is kept with one.
        if (rec && rec->child && (rec->child->stateWord & VEXA_STATE_NO_END))
            if (QVString *whole = withEnd(v, v->execPool ? v->execPool : v->pool, text, "  endthread;  "))
                rec->text = whole;
        if (rec && fromTable)
            nameStoredSource(rec->child, out);
        if (rec)
            checkMode(v, rec->child, kind, out);
        return rec;
    }
    // Without a text a one-level name is the host-extension package.
    if (!text && !(c->flags & VEXAC_ONELEVELNM)) {
        notLoaded(v, kind, out);
        return nullptr;
    }
    const QVString *outerSource = nullptr;
    QVString *source = beginCompileSource(v, out, fromTable, &outerSource);
    VexaLoadedProgram *rec = qved_loadPackageText(c, out->name, out->namelen, text, text && !fromTable ? 1 : 0, 0);
    endCompileSource(source, outerSource);
    if (!rec) {
        notLoaded(v, kind, out);
        if (fromTable)
            text->ops->Destroy(text);
        return nullptr;
    }
    VEXA_INT *clone = rec->child;
    if (fromTable)
        nameStoredSource(clone, out);
    // Later uses in this compile tree find the text without a table.
    bool kept = true;
    if (text && !fromTop && topRepo) {
        QVPool *rp = qved_programRepoPool(topRepo);
        QVString *copy = (clone->stateWord & VEXA_STATE_NO_END)
                             ? withEnd(v, rp, text, "  endpackage;  ")
                             : v->qvstring->ops->Create(v->qvstring, rp, text->text, text->length, 0);
        kept = copy && SaveToProgramRepo(c, topRepo, catName, catLen, tabName, tabLen, VEXA_PROG_PACKAGE, copy) == 0;
    }
    if (kept)
        checkMode(v, clone, kind, out);
    if (fromTable)
        text->ops->Destroy(text);
    return rec;
}

} // extern "C"

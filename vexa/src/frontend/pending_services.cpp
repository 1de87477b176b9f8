// Services the front end calls whose owners are not built yet, each in the
// form that keeps the front end working meanwhile.
#include "frontend/pending_services.h"

#include "core/vexa_int.h"

#include "host/names/names.h"

#include "driver/compile.h"
#include "driver/vexa.h"
#include "frontend/parse/parse_engine.h"
#include "runtime/package_load.h"

#include "frontend/refs/catalogs.h"
#include "frontend/options/options.h"
#include "frontend/refs/packages.h"
#include "host/host.h"
#include "runtime/qvedset.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"

#include "frontend/refs/formats.h"
#include "host/fnclib_lookup.h"
#include "host/names/names.h"
#include "runtime/package_find.h"
#include "sema/output_vars.h"
#include "sema/symtab.h"

// A placeholder asked to do real work says that it cannot, so that nothing
// silently does nothing; the compile goes on without the service.
static void notAvailable(VEXA_INT *vexa, const char *service)
{
    qvedOutputErr(vexa, VEXA_MSG_PENDING_SERVICE, service);
}

extern "C" {

/* -- statements -- */

// No cipher extension is loaded by any instance yet: AES is unavailable,
// and callers fall back to the proprietary method.
QVStatus qvedLoadCipher(VEXA_INT * /*vexa*/, uint32_t method) { return method == 1 ? 0 : 1; }

// The stored-program loader is not built: every stored program is missing.
VexaLoadedProgram *qvedLoadStoredProgram(comp *c, Sym *table, uint32_t kind)
{
    if (!table)
        return nullptr;
    qvedOutputErr(c->vexa, kind == VEXA_PROG_PACKAGE ? VEXA_MSG_PACKAGE_NOT_LOADED : VEXA_MSG_THREAD_NOT_LOADED,
                  table->namelen, table->name);
    return nullptr;
}

void packageInit(PackageRec *pkg, VexaPackageInfo *info, comp *c)
{
    pkg->lang = info->lang;
    pkg->fnclib = info->fnclib;
    pkg->number = 0;
    pkg->nmethods = info->nmethods;
    pkg->entries = static_cast<PackageMethod *>(
        qved_alloc(c, c->pool, sizeof(PackageMethod) * (info->nmethods ? info->nmethods : 1), QVM_ZERO));
}

int qved_writeTableName(QVString *text, const VexaTableInfo *t)
{
    static const QVChar dot[] = {'.', 0};
    const Sym *parts[2] = {t->catalog, t->schema};
    for (const Sym *p : parts) {
        if (!p)
            continue;
        if (text->ops->Append(text, p->name, p->namelen, 27) || text->ops->Append(text, dot, 1, 27))
            return 1;
    }
    return text->ops->Append(text, t->out->name, t->out->namelen, 27) != 0;
}

int qved_writeTableOpts(QVString *text, comp * /*c*/, const VexaTableInfo *t)
{
    const QVString *o = t->options ? t->options->dsOptions : nullptr;
    return o ? text->ops->Append(text, o->text, o->length, 27) != 0 : 0;
}

// The reader is not built: no input is prepared and no result column
// becomes a variable; the statement object keeps what the compile gave it.
QVStatus qvedsetCompile(QVEDSET *set, comp *c, htbl * /*scope*/)
{
    if (set && set->tables)
        notAvailable(c->vexa, "qvedsetCompile");
    return 0;
}

// Thread programs get no instance of their own yet: nothing to restore.
QVStatus qvedsetRestoreHandles(comp *c, VEXA_INT *child)
{
    if (child && child->setObjects)
        notAvailable(c->vexa, "qvedsetRestoreHandles");
    return 0;
}

// No in-database engine is known: every thread program runs here.
QVStatus vexaCheckEP(comp *c, VEXA_INT *child, int *parallel)
{
    if (parallel)
        *parallel = 0;
    if (child)
        notAvailable(c->vexa, "vexaCheckEP");
    return 0;
}

// Thread sets do not run yet.
QVStatus qved_threadBuffer(void * /*threadSet*/, void * /*block*/) { return 0x803fc004u; }

Stmt *qved_appendStmtToMethod(comp *c, MethodRec *method, uint32_t kind)
{
    auto *s = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    s->kind = kind;
    s->line = c->line;
    s->debugLine = c->debugLine;
    if (method->last) {
        method->last->next = s;
        s->prev = method->last;
    } else {
        method->first = s;
    }
    method->last = s;
    return s;
}

/* -- parser: program boundaries, the program store and package loading --
 * Not built yet.  Each one reports that it is not available (naming
 * itself) and marks the compile failed, so that a program needing it is
 * never compiled wrongly; the program-boundary hooks only leave a trace
 * line, so that a source is still cut into its programs. */

static void parserPending(comp *c, const char *service)
{
    qvedOutputErr(c->vexa, VEXA_MSG_PENDING_SERVICE, service);
    c->flags |= VEXAC_SEMERR;
}

// A later program of a source would first finish the one before it.
QVStatus vexaPreprogram(comp *c)
{
    bison_log4orv(c, "vexaPreprogram\n");
    VEXA_INT *v = c->vexa;
    if (v->dataProgram || v->threadProgram || v->packageName)
        notAvailable(v, "vexaPreprogram");
    return 0;
}

void vexaPostprogram(comp *c) { bison_log4orv(c, "vexaPostprogram\n"); }

// The program repository is not built: a data program cannot have one.
void *CreateProgramRepo(VEXA_INT *vexa)
{
    if (vexa != nullptr)
        notAvailable(vexa, "CreateProgramRepo");
    return nullptr;
}

void qved_addStmtsToMethod(comp *c, MethodRec * /*method*/, Stmt *chain)
{
    if (chain)
        parserPending(c, "qved_addStmtsToMethod");
}

// A yald package is the program being compiled: nothing to load.  Host
// extension and plix packages wait for the package runtime.
void packageLoad(comp *c, int32_t /*token*/)
{
    if (c->packageLang != VEXA_PackLang_YALD)
        parserPending(c, "packageLoad");
}

/* -- tree builders -- */

// No package methods are loaded yet: every lookup finds nothing.
Sym *packageFindFunctionSym(void *, comp *, const QVChar *, int64_t) { return nullptr; }

/* -- interface slots of the instance --
 * The compile, execution, stored-program, cipher, UDF, output-table and
 * debugger slots are not built yet: each reports that it is not
 * available (naming itself) and fails. */

static QVStatus slotPending(VEXA_INT *vexa, const char *slot)
{
    if (vexa != nullptr)
        qvedOutputErr(vexa, VEXA_MSG_PENDING_SERVICE, slot);
    return VEXA_SLOT_PENDING;
}

QVStatus vexaCompileString(VEXA_INT *vexa, const char *, int32_t) { return slotPending(vexa, "vexaCompileString"); }
QVStatus vexaCompilePLODEB(VEXA_INT *vexa, void *) { return slotPending(vexa, "vexaCompilePLODEB"); }
QVStatus vexaCompileQVString(VEXA_INT *vexa, QVString *) { return slotPending(vexa, "vexaCompileQVString"); }
QVStatus vexaDecryptFile(VEXA_INT *vexa, ...) { return slotPending(vexa, "vexaDecryptFile"); }
QVStatus vexaEncryptFile(VEXA_INT *vexa, ...) { return slotPending(vexa, "vexaEncryptFile"); }
QVStatus vexaExecute(VEXA_INT *vexa, VEXAC_EXEC *, const QVChar *, int64_t) { return slotPending(vexa, "vexaExecute"); }
QVStatus vexaExecuteRunLoop(VEXA_INT *vexa, VEXAC_EXEC *, int32_t *early)
{
    if (early != nullptr)
        *early = 0;
    return slotPending(vexa, "vexaExecuteRunLoop");
}
QVStatus vexaCompileStoredProgram(VEXA_INT *vexa, ...) { return slotPending(vexa, "vexaCompileStoredProgram"); }
QVStatus vexaCreateExec(VEXA_INT *vexa, VEXAC_EXEC **out, QVJournal *, void *)
{
    if (out != nullptr)
        *out = nullptr;
    return slotPending(vexa, "vexaCreateExec");
}
QVStatus vexaDestroyExec(VEXA_INT *, VEXAC_EXEC **gcb)
{
    // Nothing is ever made by vexaCreateExec yet: only the pointer is cleared.
    if (gcb != nullptr)
        *gcb = nullptr;
    return 0;
}
QVStatus vexaLoadProgramFromTable(VEXA_INT *vexa, ...) { return slotPending(vexa, "vexaLoadProgramFromTable"); }
QVStatus vexaGenerateUDF(VEXA_INT *vexa, void *) { return slotPending(vexa, "vexaGenerateUDF"); }
QVStatus vexaDropTable(VEXA_INT *vexa, void *) { return slotPending(vexa, "vexaDropTable"); }
QVStatus vexaDebugOutput(VEXA_INT *vexa, const QVChar *, int64_t) { return slotPending(vexa, "vexaDebugOutput"); }

} // extern "C"

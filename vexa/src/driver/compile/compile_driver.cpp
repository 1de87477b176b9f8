// The compile driver: one source text into a compiled module held by the
// instance.  It makes the compile context with its two pools, gives it the
// predefined symbols, runs the parser, and after every program runs the
// passes in their fixed order; at a program boundary of a multi-program
// source it finishes the program before and resets the instance.
//
// Passes unwind to comp's recovery point: no frame an unwind crosses holds
// an object with a destructor.
#include "host/run/bind_fnclib.h"
#include "driver/packages/package_load.h"
#include "host/run/bind_formats.h"
#include "driver/compile/compile.h"
#include "driver/output/output_tables.h"

#include "codegen/codegen.h"

#include <string.h>

#include <qvkernel/kernel/nls.h>
#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/runtime/qvedp.h>
#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveavl.h>
#include <qvkernel/kernel/qvstring.h>
#include <qvkernel/kernel/utf8.h>

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "driver/compile/pass_stand_in.h"
#include "driver/compile/indb_calls.h"
#include "driver/set/qvedset_columns.h"
#include "driver/store/program_table.h"
#include "driver/store/program_repo.h"
#include "runtime/qvedset.h"
#include "driver/messages/standalone_diag.h"
#include "driver/instance/vexa.h"
#include "driver/dump/xml_dump.h"
#include "frontend/build/build_stmt.h"
#include "frontend/refs/catalogs.h"
#include "frontend/refs/packages.h"
#include "frontend/parse/parse_engine.h"
#include "sema/checks/checks.h"
#include "host/host.h"
#include "host/log/log.h"
#include "host/log/log_writers.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"
#include "sema/driver/semantics.h"
#include "sema/instr/instr.h"
#include "sema/passes/passes.h"
#include "sema/validate/validate.h"
#include "sema/symtab.h"
#include "values/decimal/decimal_runtime.h"

#define QV(s) VEXA_QV(s)

namespace {

constexpr QVStatus kNoMemTables = 0x803fc002u;
constexpr QVStatus kSourceNotUtf8 = 0x817ff350u; /* (line) */
constexpr QVStatus kBoundaryFailed = 0x803fc003u;
constexpr uint32_t kThreadParmStart = 30;
constexpr uint32_t kGlobalScopeSize = 513;
constexpr uint32_t kScopeSize = 64;

QVPool *makePool(const char *name, QVFlags flags) { return qved_makePool(name, flags); }

void destroyPool(QVPool **p)
{
    if (*p != nullptr)
        (*p)->ops->Destroy(*p);
    *p = nullptr;
}

void destroyTable(void **t)
{
    if (*t != nullptr)
        static_cast<QVEAA *>(*t)->ops->Destroy(static_cast<QVEAA *>(*t));
    *t = nullptr;
}

template <size_t N>
Sym *predefined(htbl *scope, const char (&name)[N], uint32_t kind, uint32_t type, uint64_t flags,
                int outer = 1)
{
    QVChar text[N];
    for (size_t i = 0; i < N; i++)
        text[i] = (unsigned char)name[i];
    Sym *s = qved_symlkp(scope, text, (int64_t)(N - 1), kind, type, 0, outer);
    if (s != nullptr) {
        s->kind = kind;
        s->type = type;
        s->flags |= flags;
    }
    return s;
}

// Step 4 of Precompile (and of vexack): the seven predefined symbols.
void predefinedSymbols(comp *c, htbl *g)
{
    const uint64_t cons = VEXA_SYMF_CONS;
    c->lit0 = predefined(g, "0", VEXA_SymLiteral, VEXA_TypeInt, cons);
    c->lit1 = predefined(g, "1", VEXA_SymLiteral, VEXA_TypeInt, cons);
    c->litNull = predefined(g, "NULL", VEXA_SymLiteral, VEXA_TypeNull, 0);
    c->litMissing = predefined(g, ".", VEXA_SymLiteral, VEXA_TypeDouble, 0);
    c->threadId = predefined(g, "__THREADID", VEXA_SymLiteral, VEXA_TypeInt,
                             VEXA_SYMF_RETAIN | VEXA_SYMF_DROP | cons);
    predefined(g, "_N_", VEXA_SymTemp, VEXA_TypeBigInt,
               VEXA_SYMF_RETAIN | VEXA_SYMF_DROP | VEXA_SYMF_DECLARED);
    predefined(g, "_N", VEXA_SymTemp, VEXA_TypeBigInt, VEXA_SYMF_RETAIN | VEXA_SYMF_DROP | cons);
    if (c->litNull)
        c->litNull->littag = VEXA_LIT_NULL;
    if (c->litMissing)
        c->litMissing->littag = VEXA_LIT_MISSING;
}

// The variable arrays of comp and of the instance, and a fresh global scope
// in the execution pool (it becomes the instance's).
htbl *globalScope(comp *c)
{
    VEXA_INT *v = c->vexa;
    c->vars = static_cast<Sym **>(qved_alloc(c, c->pool, 2 * sizeof(Sym *), QVM_ZERO));
    c->nvars = 0;
    c->capvars = 2;
    v->rtVars = static_cast<Sym **>(qved_alloc(c, v->execPool, 2 * sizeof(Sym *), QVM_ZERO));
    v->nrtVars = 0;
    v->caprtVars = 2;
    htbl *g = qved_allocHash(c, v->execPool, kGlobalScopeSize);
    v->globalScope = g;
    return g;
}

// A method the driver makes ("_prologue", "_epilogue") with its method flag.
template <size_t N>
Stmt *driverMethod(comp *c, const char (&name)[N], uint32_t kindFlags)
{
    QVChar text[N];
    for (size_t i = 0; i < N; i++)
        text[i] = (unsigned char)name[i];
    Stmt *s = qved_empmeth(c, text, (int64_t)(N - 1));
    s->u.method.kindFlags |= kindFlags;
    return s;
}

void releaseCompMembers(comp *c)
{
    VEXA_INT *v = c->vexa;
    c->packageCache = nullptr;
    if (v->firstComp == c)
        v->firstComp = nullptr;
    else if (v->firstComp != nullptr)
        qved_packageCacheForget(v->firstComp, c);
    if (c->transcoder != nullptr)
        static_cast<QVNlsTranscoder *>(c->transcoder)->ops->Destroy(static_cast<QVNlsTranscoder *>(c->transcoder));
    c->transcoder = nullptr;
}

// Steps 1-5 of AllocComp, shared by vexack: the ParseState and comp in a
// fresh "compExtern" pool, comp's pool "comp" and its transcoder.  The
// repository is not taken here.
comp *makeComp(VEXA_INT *v, QVJournal *jnl, QVTask *task)
{
    QVPool *ep = makePool("compExtern", QVPOOL_ONETHREAD);
    if (ep == nullptr)
        return nullptr;
    auto *ps = static_cast<ParseState *>(ep->ops->Alloc(ep, sizeof(ParseState), QVM_ZERO));
    auto *c = ps != nullptr ? static_cast<comp *>(ep->ops->Alloc(ep, sizeof(comp), QVM_ZERO)) : nullptr;
    if (c == nullptr) {
        ep->ops->Destroy(ep);
        return nullptr;
    }
    ps->pool = ep;
    ps->firstCall = 1;
    c->vexa = v;
    c->ps = ps;
    c->jnl = jnl;
    c->task = task;
    c->pool = makePool("comp", QVPOOL_ONETHREAD);
    QVNlsTcParms tp;
    memset(&tp, 0, sizeof tp);
    if (c->pool != nullptr && v->nls != nullptr)
        c->transcoder = v->nls->ops->TranscoderCreate(v->nls, QV_CEI_UTF32, 62, &tp, nullptr);
    if (c->pool == nullptr || c->transcoder == nullptr) {
        releaseCompMembers(c);
        destroyPool(&c->pool);
        ep->ops->Destroy(ep);
        return nullptr;
    }
    // Lines count from 1, shifted by the caller's line offset.
    c->lineOffset = (int32_t)v->lineoffset;
    c->line = (int32_t)v->lineoffset + 1;
    c->threadParmCounter = c->threadParmCounter2 = kThreadParmStart;
    c->nextInd = c->nextIndf = VEXAC_FIRST_IND_SLOT;
    return c;
}

// The text object of a char text: its QVChars with two spare ones after
// them, in the pool; null when it cannot be converted.
QVString *textObject(VEXA_INT *v, QVPool *pool, const void *text, int64_t len, int32_t cei)
{
    if (v->qvstring == nullptr || len < 0)
        return nullptr;
    QVString *s = v->qvstring->ops->Create(v->qvstring, pool, nullptr, 0, (int32_t)(len + 3));
    if (s == nullptr)
        return nullptr;
    if (len > 0 && s->ops->Append(s, text, len, cei) != 0) {
        s->ops->Destroy(s);
        return nullptr;
    }
    // Room for the scanner's two end marks after the text.
    if (s->ops->Append(s, QV("  "), 2, QV_CEI_UTF32) != 0) {
        s->ops->Destroy(s);
        return nullptr;
    }
    s->length -= 2;
    s->text[s->length] = 0;
    return s;
}

// The line of the first byte sequence of UTF-8 text that is no character
// (line breaks counted as the scanner counts them), or 0 when every
// sequence is one.
int32_t malformedLine(const char *text, int32_t len, int32_t firstLine)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    int32_t line = firstLine;
    for (int32_t i = 0; i < len;) {
        QVChar ch = 0;
        size_t n = qvUtf8Decode(p + i, size_t(len - i), &ch);
        if (n == 0)
            return line;
        if ((ch == '\n' || ch == '\r') && line < INT32_MAX) {
            line++;
            if (i + 1 < len && (p[i + 1] == '\n' || p[i + 1] == '\r') && p[i + 1] != ch)
                n++;
        }
        i += int32_t(n);
    }
    return 0;
}

const char *programKind(VEXA_INT *v, const QVString **name)
{
    if (v->packageFullName) {
        *name = v->packageFullName;
        return "package ";
    }
    if (v->threadName) {
        *name = v->threadName;
        return "thread ";
    }
    if (v->storedProgName) {
        *name = v->storedProgName;
        return "stored program ";
    }
    *name = nullptr;
    return "data program";
}

bool wantsCode(VEXA_INT *v)
{
    if (v->packageFullName)
        return true;
    // A thread under NOPERSIST only keeps its text for the later programs
    // of the compile; the compile of that text for one of them (NOSTORE,
    // whose text repeats the option) makes the code it runs.
    if (v->threadProgram == v)
        return !qved_pfTest(v, VEXA_PF_VALIDATE_ONLY) &&
               (!qved_pfTest(v, VEXA_PF_NOPERSIST) || qved_pfTest(v, VEXA_PF_NOSTORE));
    return !qved_pfTest(v, VEXA_PF_VALIDATE_ONLY);
}

// Whether [from, from+n) lies in the source text of the compile.
bool inSource(const ParseState *ps, const QVChar *from, int64_t n)
{
    return from && ps->srcBuf && from >= ps->srcBuf && n >= 0 && from - ps->srcBuf <= ps->srcLen - n;
}

// The line breaks of the source as given before the point `at` of it (the
// scanner blanked some of them: those it noted count too).
int32_t linesBefore(const ParseState *ps, const QVChar *at)
{
    if (!inSource(ps, at, 0))
        return 0;
    int64_t end = at - ps->srcBuf;
    int32_t lines = 0;
    for (int64_t i = 0; i < end; i++)
        if (ps->srcBuf[i] == '\n')
            lines++;
    for (uint32_t k = 0; k < ps->nSrcBlanked; k++)
        if (int64_t(ps->srcBlanked[k] / 2) < end && !(ps->srcBlanked[k] & 1))
            lines++;
    return lines;
}

// The program repository the no-reset holder lends every compile, or null.
void *heldRepo(const VEXA_INT *v) { return v->noreset ? v->noreset->programRepo : nullptr; }

// A package or thread of a stand-alone compile under its name in the
// program registry, with its program text.  The registry outlives the
// compile, so the name and the text it keeps are copies in the instance's
// no-reset pool.
QVStatus registerProgram(comp *c, uint32_t kind)
{
    VEXA_INT *v = c->vexa;
    auto *reg = static_cast<QVEDPRegistry *>(qved_qvedp(v));
    const QVString *name = kind == QVEDP_PACKAGE ? v->packageFullName : v->threadName;
    auto *text = static_cast<const QVString *>(c->programText);
    if (reg == nullptr || name == nullptr || v->qvstring == nullptr)
        return 3;
    if (v->noreset == nullptr)
        return 3;
    QVPool *keep = v->noreset->pool;
    const ParseState *ps = c->ps;
    const QVChar *from = qved_programSource(c, text);
    QVString *n = v->qvstring->ops->Create(v->qvstring, keep, name->text, name->length, 0);
    QVString *t = from ? v->qvstring->ops->Create(v->qvstring, keep, from, text->length, 0) : nullptr;
    if (n == nullptr || t == nullptr)
        return 3;
    // A thread or package is kept as its text; the program that uses it
    // compiles it in a child instance of its own.
    auto *rec = static_cast<VexaLoadedProgram *>(keep->ops->Alloc(keep, sizeof(VexaLoadedProgram), QVM_ZERO));
    if (rec == nullptr)
        return 3;
    rec->kind = 1;
    rec->name = n;
    rec->text = t;
    // Its messages name the lines of the source it came from.
    rec->firstLine = c->lineOffset + 1;
    rec->firstLine += linesBefore(ps, text ? text->text : nullptr);
    return reg->ops->Register(reg, kind, n->text, n->length, rec, n) == 0 ? 0 : 3;
}

} // namespace

extern "C" {

void qved_releaseModule(VEXA_INT *v)
{
    qved_releaseFormatBinding(v);
    qved_releaseFnclibBinding(v);
    if (v->compiledModule != nullptr) {
        auto *m = static_cast<QVCGModule *>(v->compiledModule);
        m->ops->Destroy(m);
    }
    v->compiledModule = nullptr;
    if (v->cgSession != nullptr)
        v->cgSession->ops->Destroy(v->cgSession);
    v->cgSession = nullptr;
}

void qved_releaseColumnSets(VEXA_INT *v)
{
    auto release = [](VEXAC_TABLE_INT *t) {
        if (t != nullptr && t->columns != nullptr)
            static_cast<QVEAVL *>(t->columns)->ops->Destroy(static_cast<QVEAVL *>(t->columns));
        if (t != nullptr)
            t->columns = nullptr;
    };
    for (VEXAC_TABLE_INT *t = v->outputTables; t; t = t->next)
        release(t);
    release(v->rowsetTable);
}

QVStatus qved_prepareCompile(VEXA_INT *v)
{
    qved_releaseModule(v);
    qved_releaseColumnSets(v);
    // The tables of the last compile go with it: their moves lived in the
    // execution pool.
    qved_releaseOutputTables(v);
    v->outputTables = nullptr;
    v->rowsetTable = nullptr;
    // The SET and MERGE statements of the last compile read into its
    // variables, which go with its execution pool: their readers end here,
    // and the next compile lays out only its own.
    qvedsetDestroyAll(v);
    // The thread sets of the last compile lived in its pools.
    v->threadSets = nullptr;
    v->threadParmTable = nullptr;
    v->registeredPackage = nullptr;
    // A data program of this compile makes its own outermost repository.
    qved_releaseOuterRepo(v);
    destroyTable(&v->externOutTable);
    destroyTable(&v->externVarTable);
    v->externOutTable = qved_createExternSymtab(v->qveaa);
    v->externVarTable = qved_createExternSymtab(v->qveaa);
    // What lived in the old execution pool goes with it.
    destroyPool(&v->execPool);
    v->hostCallCounter = 0;
    v->fnclibSites = nullptr;
    v->fnclibSiteCount = 0;
    v->fnclibIndexed = nullptr;
    v->globalScope = nullptr;
    v->rtVars = nullptr;
    v->nrtVars = v->caprtVars = 0;
    v->instSymtab1 = v->instSymtab2 = nullptr;
    v->keptProgramText = nullptr;
    v->lastExec = nullptr;
    if (v->externOutTable != nullptr && v->externVarTable != nullptr)
        v->execPool = makePool("execpool", 0);
    if (v->execPool == nullptr) {
        qvedOutputErr(v, kNoMemTables);
        return kNoMemTables;
    }
    v->currentTask = Exported_QVHandle->CurrentTask();
    return v->currentTask != nullptr ? 0 : 2;
}

comp *AllocComp(VEXA_INT *v, QVJournal *jnl)
{
    comp *c = makeComp(v, jnl, v->currentTask);
    if (c == nullptr)
        return nullptr;
    ParseState *ps = c->ps;
    ps->repository = heldRepo(v);
    if (ps->repository == nullptr)
        ps->repository = CreateProgramRepo(v);
    if (ps->repository == nullptr) {
        QVPool *ep = ps->pool;
        releaseCompMembers(c);
        destroyPool(&c->pool);
        ep->ops->Destroy(ep);
        return nullptr;
    }
    if (v->firstComp == nullptr)
        v->firstComp = c;
    return c;
}

void DestroyComp(comp *c)
{
    if (c == nullptr)
        return;
    VEXA_INT *v = c->vexa;
    ParseState *ps = c->ps;
    if (ps->repository != nullptr && ps->repository != heldRepo(v))
        qvedDestroyProgramRepo(ps->repository);
    ps->repository = nullptr;
    qved_releasePackageObject(c);
    releaseCompMembers(c);
    destroyPool(&c->pool);
    QVPool *ep = ps->pool;
    ep->ops->Destroy(ep);
}

QVStatus Precompile(comp *c)
{
    VEXA_INT *v = c->vexa;
    // The package cache is the front end's chain in the compile pool; it
    // starts empty with every program.
    c->packageCache = nullptr;
    htbl *g = globalScope(c);
    c->scopes[VEXAC_SCOPE_GLOBAL] = g;
    c->scopes[VEXAC_SCOPE_CURRENT] = g;
    c->scopes[VEXAC_SCOPE_ALL] = g;
    predefinedSymbols(c, g);
    // The remaining scopes of the compile, in the order they are made.
    static const int compScopes[] = {VEXAC_SCOPE_LOCALNAMES, VEXAC_SCOPE_STRINGS, VEXAC_SCOPE_METHOD,
                                     VEXAC_SCOPE_CLASS,      VEXAC_SCOPE_FUNCTION, VEXAC_SCOPE_CATALOG,
                                     VEXAC_SCOPE_SCHEMA,     VEXAC_SCOPE_TABLE,   VEXAC_SCOPE_THREAD,
                                     VEXAC_SCOPE_FIRSTLAST,  VEXAC_SCOPE_TYPENAMES, VEXAC_SCOPE_SPARE};
    htbl *last = g;
    for (int i : compScopes) {
        htbl *h = qved_allocHash(c, c->pool, kScopeSize);
        c->scopes[i] = h;
        last->nextScope = h;
        last = h;
    }
    c->scopes[VEXAC_SCOPE_LASTUSED] = last;
    // Schema and table names keep the case of quoted names.
    c->scopes[VEXAC_SCOPE_SCHEMA]->flags |= VEXA_HTBL_QUOTED_CASE;
    c->scopes[VEXAC_SCOPE_TABLE]->flags |= VEXA_HTBL_QUOTED_CASE;
    c->programScope = qved_allocHash(c, v->execPool, kScopeSize);
    v->instSymtab1 = qved_allocHash(c, v->execPool, kScopeSize);
    v->instSymtab2 = qved_allocHash(c, v->execPool, kScopeSize);
    // "_qvts": the virtual catalog.
    Sym *qvts = predefined(g, "_qvts", VEXA_SymVar, VEXA_TypeCatalog, VEXA_SYMF_DECLARED, 0);
    QVString *virt = v->qvstring ? v->qvstring->ops->Create(v->qvstring, v->execPool, QV("_virtual"), 8, 0)
                                 : nullptr;
    if (qvts == nullptr || virt == nullptr) {
        qvedOutputErr(v, VEXA_MSG_NOMEM);
        return VEXA_MSG_NOMEM;
    }
    qvts->info = virt;
    // The prologue and the epilogue.
    c->prologue = driverMethod(c, "_prologue", 1);
    qved_appendStmtToMethod(c, &c->prologue->u.method, VEXAC_StmtPrologue);
    c->curMethod = &c->prologue->u.method;
    c->epilogue = driverMethod(c, "_epilogue", 2);
    // The compiler's own objects: a program that declares one of these
    // names gets a variable of its own (qved_symMoveGeneratedAside).
    c->zqClass = predefined(g, "_zq", VEXA_SymClass, VEXA_TypeNone, VEXA_SYMF_GENERATED);
    c->thisSym = predefined(g, "_this", VEXA_SymVar, VEXA_TypeObj, VEXA_SYMF_GENERATED);
    if (c->thisSym) {
        // `_this` is an object of the class "_zq", through an object record
        // like every other object.
        auto *self = static_cast<ObjInfo *>(qved_alloc(c, c->pool, sizeof(ObjInfo), QVM_ZERO));
        self->cls = c->zqClass;
        c->thisSym->info = self;
    }
    c->nullClass = predefined(g, "__nullclass", VEXA_SymVar, VEXA_TypeNone, VEXA_SYMF_GENERATED);
    if (v->dataProgram == v && v->programRepo == nullptr && !qved_readyProgramStores(c)) {
        qvedOutputErr(v, VEXA_MSG_NOMEM);
        return VEXA_MSG_NOMEM;
    }
    return 0;
}

QVStatus Postcompile(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (c->flags & (VEXAC_SYNERR | VEXAC_SEMERR))
        return 4;
    if (c->flags & VEXAC_DATAERR)
        return 3;
    if (c->epilogue)
        qved_appendStmtToMethod(c, &c->epilogue->u.method, VEXAC_StmtEpilogue);
    // Every pass after this one recurses over the nesting of statements.
    if (qved_checkNesting(c, c->firstStmt))
        return 4;
    vexaToXML(c, "AST");
    Stmt *list = qved_Semantics(nullptr, c);
    c->firstStmt = list;
    vexaToXML(c, "HLIR-valid");
    qved_logTimer(v, QVLOG_INFO, "validate", (int64_t)0, (const char *)nullptr);
    if (list == nullptr || (c->flags & (VEXAC_SYNERR | VEXAC_SEMERR)))
        return 4;
    if (!qved_INDBAllowed(list, c))
        qved_pfSet(v, VEXA_PF_IPOFF);
    // The tree passes dump their stages through the XML dump (it writes
    // only under XMLDUMP).
    qved_hlirStageDump = vexaToXML;
    list = qved_HLIR(list, c);
    c->firstStmt = list;
    qved_logTimer(v, QVLOG_DEBUG, "hlir pipeline", (int64_t)0, (const char *)nullptr);
    if (list != nullptr)
        list = makeStmtInstr(list, c);
    c->firstStmt = list;
    vexaToXML(c, "CODE-instrs");
    qved_logTimer(v, QVLOG_DEBUG, "makestmtinstr", (int64_t)0, (const char *)nullptr);
    if (list == nullptr)
        return 4;
    QVStatus st = qved_LoadDecimalExt(v);
    if (st != 0)
        return st;
    st = qved_finishValidation(c);
    if (st != 0)
        return st;
    qved_logTimer(v, QVLOG_DEBUG, "finishvalidation", (int64_t)0, (const char *)nullptr);
    // The whole program is known: the readers stop selecting what it never observes.
    if (qvedsetChooseColumns(c) != 0)
        return 3;
    if (wantsCode(v)) {
        int32_t cs = qved_generate(c);
        if (cs != 0)
            return (QVStatus)cs;
        qved_logTimer(v, QVLOG_INFO, "codegen", (int64_t)0, (const char *)nullptr);
        vexaToXML(c, "CODE-gend");
    }
    if (v->packageFullName == nullptr && qved_outdsStep(c) != 0)
        return 3;
    if (!(v->ioFlags & VEXA_IO_STORES_PROGRAM))
        return 0;
    if (qved_pfTest(v, VEXA_PF_STANDALONE) && (v->packageFullName || v->threadProgram == v))
        return registerProgram(c, v->packageFullName ? QVEDP_PACKAGE : QVEDP_THREAD);
    return CreateProgramTable(c) != 0 ? 3 : 0;
}

const QVChar *qved_programSource(const comp *c, const QVString *text)
{
    const ParseState *ps = c->ps;
    const QVChar *from = text ? text->text : nullptr;
    if (!inSource(ps, from, text ? text->length : 0) || ps->nSrcBlanked == 0)
        return from;
    // A copy of the span with the line breaks the scanner blanked put back.
    int64_t start = from - ps->srcBuf, n = text->length;
    auto *copy = static_cast<QVChar *>(qved_alloc(const_cast<comp *>(c), c->pool, sizeof(QVChar) * size_t(n + 1), 0));
    if (n > 0)
        memcpy(copy, from, sizeof(QVChar) * size_t(n));
    copy[n] = 0;
    for (uint32_t k = 0; k < ps->nSrcBlanked; k++) {
        int64_t at = int64_t(ps->srcBlanked[k] / 2) - start;
        if (at >= 0 && at < n)
            copy[at] = (ps->srcBlanked[k] & 1) ? '\r' : '\n';
    }
    return copy;
}

const QVChar *qved_storedProgramSource(comp *c, const QVString *text, int64_t *length)
{
    const QVChar *from = qved_programSource(c, text);
    const int64_t n = text ? text->length : 0;
    const int32_t before = from ? linesBefore(c->ps, text->text) : 0;
    *length = n;
    if (!from || before == 0)
        return from;
    auto *copy = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * size_t(before + n + 1), 0));
    if (!copy)
        return nullptr;
    for (int32_t i = 0; i < before; i++)
        copy[i] = '\n';
    if (n > 0)
        memcpy(copy + before, from, sizeof(QVChar) * size_t(n));
    copy[before + n] = 0;
    *length = before + n;
    return copy;
}

QVStatus Compile(comp *c)
{
    VEXA_INT *v = c->vexa;
    QVStatus st = Precompile(c);
    if (st != 0)
        return st;
    ParseState *ps = c->ps;
    QVChar *text = ps->srcBuf;
    int64_t len = ps->srcLen;
    QVChar saved[2] = {text[len], text[len + 1]};
    qved_logTimer(v, QVLOG_INFO, "startup", (int64_t)0, (const char *)nullptr);
    int rc = parse(c, text, len, c->jnl);
    qved_logTimer(v, QVLOG_INFO, "syntax", (int64_t)0, (const char *)nullptr);
    if (rc != 0)
        return 4;
    text[len] = saved[0];
    text[len + 1] = saved[1];
    // A failed boundary left the earlier program's flags for this check.
    if (c->programFailed || ps->failedBefore || Postcompile(c) != 0)
        return 4;
    if (ps->errFlags & 6)
        return 4;
    if (ps->errFlags & 1)
        return 3;
    const QVString *name = nullptr;
    const char *kind = programKind(v, &name);
    VEXA_LOGF(v->ext->loggers[VEXA_LOG_OPTIONS], QVLOG_INFO, QV("YALD processing %hs%.*s with mode=%hs."), kind,
              name ? (int)name->length : 0, name ? name->text : QV(""),
              qved_pfTest(v, VEXA_PF_ANSIMODE) ? "ANSI" : "ORV");
    return 0;
}

QVStatus CompileString(VEXA_INT *v, QVString *object, const char *text, int32_t len, QVJournal *jnl)
{
    comp *c = AllocComp(v, jnl);
    if (c == nullptr)
        return 2;
    QVString *src = nullptr;
    if (object != nullptr)
        src = textObject(v, c->ps->pool, object->text, object->length, QV_CEI_UTF32);
    else if (text != nullptr)
        src = textObject(v, c->ps->pool, text, len, QV_CEI_UTF8);
    if (src == nullptr) {
        // A text that does not decode says where, rather than that memory ran out.
        const int32_t bad = object == nullptr && text != nullptr ? malformedLine(text, len, int32_t(v->lineoffset) + 1) : 0;
        if (bad > 0)
            qvedOutputErr(v, kSourceNotUtf8, bad);
        else
            qvedOutputErr(v, VEXA_MSG_NOMEM);
        DestroyComp(c);
        return 1;
    }
    c->ps->srcBuf = src->text;
    c->ps->srcLen = src->length;
    comp *volatile vc = c;
    volatile QVStatus result = 0;
    const int32_t *outerLine = v->compileLine, *outerRuleLine = v->compileRuleLine;
    v->compileLine = &c->line;
    v->compileRuleLine = &c->ps->ruleLine;
    // A child's compile (a thread's or a package's text, loaded by the
    // compile of the instance tree's first program) is the line the whole
    // compile is at, also for the messages the first instance's caller
    // numbers.
    VEXA_INT *const first = v->firstComp && v->firstComp->vexa != v ? v->firstComp->vexa : nullptr;
    const int32_t *firstLine = first ? first->compileLine : nullptr;
    const int32_t *firstRuleLine = first ? first->compileRuleLine : nullptr;
    if (first) {
        first->compileLine = &c->line;
        first->compileRuleLine = &c->ps->ruleLine;
    }
    int rc = VEXA_RECOVERY_ARM(&c->recovery);
    if (rc == 0)
        result = Compile(c);
    else
        result = static_cast<QVStatus>(rc);
    qved_recoveryDisarm(&vc->recovery);
    v->compileLine = outerLine;
    v->compileRuleLine = outerRuleLine;
    if (first) {
        first->compileLine = firstLine;
        first->compileRuleLine = firstRuleLine;
    }
    DestroyComp(vc);
    return result;
}

QVStatus vexacs(VEXA_INT *v, const char *text, int32_t len, QVJournal *jnl)
{
    return CompileString(v, nullptr, text, len, jnl);
}

QVStatus vexact(VEXA_INT *v, QVString *text, QVJournal *jnl) { return CompileString(v, text, nullptr, 0, jnl); }

QVStatus vexaCompileString(VEXA_INT *v, const char *text, int32_t len)
{
    if (v == nullptr)
        return 2;
    QVStatus st = qved_prepareCompile(v);
    if (st != 0)
        return st;
    return vexacs(v, text, len, v->diagJnl);
}

QVStatus vexaCompileQVString(VEXA_INT *v, QVString *text)
{
    if (v == nullptr)
        return 2;
    QVStatus st = qved_prepareCompile(v);
    if (st != 0)
        return st;
    if (!qved_pfTest(v, VEXA_PF_CSOURCE))
        return vexact(v, text, v->diagJnl);
    VexaStandAlone sa;
    if ((st = qved_standAloneBegin(v, &sa)) != 0)
        return st;
    QVStatus result = vexact(v, text, v->diagJnl);
    qved_standAloneEnd(v, &sa);
    return result;
}

QVStatus vexaCompilePLODEB(VEXA_INT *v, void *scoreInput)
{
    if (v == nullptr)
        return 2;
    VexaStandAlone sa;
    QVStatus st = qved_prepareCompile(v);
    if (st == 0)
        st = qved_standAloneBegin(v, &sa);
    if (st != 0)
        return st;
    QVString *text = nullptr;
    QVStatus result = vexa1b(scoreInput, &text);
    if (result == 0 && text != nullptr) {
        if (qved_pfTest(v, VEXA_PF_PLODE_TO_C)) {
            v->storedProgName = text;
        } else {
            if (!qved_pfTest(v, VEXA_PF_NOCOMP))
                result = vexact(v, text, v->diagJnl);
            text->ops->Destroy(text);
        }
    } else if (result == 0) {
        result = 2;
    }
    qved_standAloneEnd(v, &sa);
    return result;
}

void SetProgram(comp *c)
{
    ParseState *ps = c->ps;
    QVPool *pool = qved_programRepoPool(ps->repository);
    if (pool == nullptr)
        pool = c->pool;
    auto *rec = static_cast<QVString *>(qved_alloc(c, pool, sizeof(QVString), QVM_ZERO));
    // The parser has read the program's first word when it gets here: the
    // text starts there (the first program at the start of the source).
    if (ps->programCount <= 1 || ps->tokText == nullptr)
        rec->text = ps->programCount <= 1 ? ps->srcBuf : (ps->pos ? ps->pos : ps->srcBuf);
    else
        rec->text = ps->tokText;
    rec->length = 0;
    c->programText = rec;
}

void SetProgramLength(comp *c)
{
    ParseState *ps = c->ps;
    auto *rec = static_cast<QVString *>(c->programText);
    if (rec == nullptr || rec->text == nullptr)
        return;
    // The program ends with the last token the scanner read when that is
    // the ";" of its end statement; when the parser read the next
    // program's first word first, the program ends before that word.
    const QVChar *end = ps->srcBuf + ps->srcLen;
    const QVChar *at = end;
    if (ps->tokText != nullptr && ps->tokLen > 0)
        at = ps->tokLen == 1 && ps->tokText[0] == ';' ? ps->tokText + 1 : ps->tokText;
    if (at > end)
        at = end;
    rec->length = at > rec->text ? at - rec->text : 0;
}

QVStatus vexaPreprogram(comp *c)
{
    bison_log4orv(c, "vexaPreprogram\n");
    ParseState *ps = c->ps;
    if (c->programFailed)
        return kBoundaryFailed;
    if (ps->programCount == 0) {
        ps->programCount = 1;
        SetProgram(c);
        return 0;
    }
    // The program before ends here.  Its passes move the current line to
    // the statements they report on; the scanner is on this line.
    // After a program that failed, the ones that follow are parsed on a
    // clean state of their own (their messages are their own) and never
    // compiled.
    // The rule whose action this is starts the next program: its line is
    // not the one the passes report at.
    const int32_t scanLine = c->line, scanDebugLine = c->debugLine, ruleLine = ps->ruleLine;
    ps->ruleLine = 0;
    if (!ps->failedBefore && Postcompile(c) != 0)
        ps->failedBefore = 1;
    ps->ruleLine = ruleLine;
    c->line = scanLine;
    c->debugLine = scanDebugLine;
    VEXA_INT *v = c->vexa;
    comp saved;
    memcpy(&saved, c, sizeof saved);
    QVJournal *oldDiag = v->diagJnl;
    if (c->flags & VEXAC_DATAERR)
        ps->errFlags |= 1;
    if (c->flags & VEXAC_SEMERR)
        ps->errFlags |= 2;
    if (c->flags & VEXAC_SYNERR)
        ps->errFlags |= 4;
    c->packageCache = nullptr;
    if (v->firstComp == c)
        v->firstComp = nullptr;
    const int32_t *compileLine = v->compileLine, *compileRuleLine = v->compileRuleLine;
    if (vexaReset(v) != 0) {
        c->programFailed = 1;
        return kBoundaryFailed;
    }
    // The reset cleared the instance: the compile goes on at the same
    // lines, and the next program, like the first, stores with the
    // proprietary cipher unless its options say AES.
    v->compileLine = compileLine;
    v->compileRuleLine = compileRuleLine;
    v->stateWord |= VEXA_STATE_ORV_CIPHER;
    // A clean compile state for the next program; the scanner's and the
    // parser's state live in the ParseState, which stays.
    memset(c, 0, sizeof *c);
    // The compile pool starts empty (the source text lives in compExtern).
    destroyPool(&saved.pool);
    c->pool = makePool("comp", QVPOOL_ONETHREAD);
    c->lineOffset = saved.lineOffset;
    c->line = saved.line;
    c->debugLine = saved.debugLine;
    c->jnl = saved.jnl == oldDiag ? v->diagJnl : saved.jnl;
    c->transcoder = saved.transcoder;
    c->ps = saved.ps;
    c->vexa = saved.vexa;
    c->task = saved.task;
    memcpy(&c->recovery, &saved.recovery, sizeof c->recovery);
    c->parseToken = saved.parseToken;
    c->threadParmCounter = c->threadParmCounter2 = kThreadParmStart;
    c->nextInd = c->nextIndf = VEXAC_FIRST_IND_SLOT;
    if (c->pool == nullptr) {
        c->programFailed = 1;
        return kBoundaryFailed;
    }
    if (v->firstComp == nullptr)
        v->firstComp = c;
    if (Precompile(c) != 0) {
        c->programFailed = 1;
        return kBoundaryFailed;
    }
    ps->programCount++;
    SetProgram(c);
    return 0;
}

void vexaPostprogram(comp *c)
{
    bison_log4orv(c, "vexaPostprogram\n");
    SetProgramLength(c);
    VEXA_INT *v = c->vexa;
    auto *rec = static_cast<QVString *>(c->programText);
    if (rec != nullptr && qved_pfTest(v, VEXA_PF_INDBYALD) && v->qvstring != nullptr)
        v->keptProgramText = v->qvstring->ops->Create(v->qvstring, v->execPool, rec->text, rec->length, 0);
}

QVStatus vexack(comp *outer, const char *text, int32_t len, QVJournal *jnl)
{
    VEXA_INT *v = outer->vexa;
    comp *c = makeComp(v, jnl, outer->task);
    if (c == nullptr)
        return 2;
    ParseState *ps = c->ps;
    ps->repository = heldRepo(v);
    if (ps->repository == nullptr)
        ps->repository = CreateProgramRepo(v);
    // An unwind ends the outer compile; this one's pools go first.
    memcpy(&c->recovery, &outer->recovery, sizeof c->recovery);
    // The instance's global scope and run-time variables stay as they were.
    htbl *keptScope = v->globalScope;
    Sym **keptVars = v->rtVars;
    uint32_t keptN = v->nrtVars, keptCap = v->caprtVars;
    QVStatus result = 2;
    QVString *src = ps->repository ? textObject(v, ps->pool, text, len, QV_CEI_UTF8) : nullptr;
    if (ps->repository != nullptr && src == nullptr) {
        qvedOutputErr(v, VEXA_MSG_NOMEM);
        result = 1;
    }
    if (src != nullptr) {
        ps->srcBuf = src->text;
        ps->srcLen = src->length;
        comp *volatile vc = c;
        int rc = VEXA_RECOVERY_ARM(&c->recovery);
        if (rc != 0) {
            DestroyComp(vc);
            v->globalScope = keptScope;
            v->rtVars = keptVars;
            v->nrtVars = keptN;
            v->caprtVars = keptCap;
            qved_ljmp(&outer->recovery, static_cast<QVStatus>(rc));
        }
        htbl *g = globalScope(c);
        c->scopes[VEXAC_SCOPE_GLOBAL] = c->scopes[VEXAC_SCOPE_CURRENT] = c->scopes[VEXAC_SCOPE_ALL] = g;
        for (htbl *&scope : c->scopes)
            if (scope == nullptr)
                scope = qved_allocHash(c, c->pool, kScopeSize);
        predefinedSymbols(c, g);
        c->flags |= VEXAC_PARSE_KEEP;
        int prc = parse(c, src->text, src->length, jnl);
        result = (prc != 0 || (c->flags & (VEXAC_SYNERR | VEXAC_SEMERR))) ? 4 : 0;
        if (result == 0)
            qved_applyKeepStatement(c);
        qved_recoveryDisarm(&c->recovery);
    }
    DestroyComp(c);
    v->globalScope = keptScope;
    v->rtVars = keptVars;
    v->nrtVars = keptN;
    v->caprtVars = keptCap;
    return result;
}

} // extern "C"

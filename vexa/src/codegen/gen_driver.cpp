/*
 * gen_driver.cpp - qved_code: one checked program becomes one C unit in a
 * fixed order (prelude, program data vector, constants, runtime entries,
 * helpers, prototypes, methods), compiled by qvcg under the program's
 * module name.  Module and session stay in the instance; with CDUMP or
 * CSOURCE the unit's source also goes to a file through the file provider.
 */
#include <cstdio>
#include <cstring>
#include <ctime>

#include <qvkernel/runtime/qvcg.h>

#include "codegen/cg_csource.h"
#include "host/cg_link.h"
#include "codegen/codegen.h"
#include "codegen/unit/gen_rowbind.h"
#include "codegen/unit/gen_threads.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_call.h"
#include "codegen/unit/gen_package.h"
#include "codegen/prelude.h"
#include "codegen/rtlink.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "codegen/indb_calls.h"

namespace {

bool dumping(comp *c) { return qved_pfTest(c->vexa, VEXA_PF_CDUMP) || qved_cgCSource(c); }
bool isThread(VEXA_INT *v) { return v->threadProgram == v || v->threadName != nullptr; }
bool isPackage(VEXA_INT *v) { return v->packageFullName != nullptr; }

const char *moduleName(VEXA_INT *v)
{
    if (isPackage(v)) return "yaldpackage";
    if (isThread(v)) return "yaldthread";
    return "yalddata";
}

// The UTF-8 form of QVChar text in the compile pool.
char *utf8Of(comp *c, const QVChar *text, int64_t len)
{
    const char *t = qved_transcode(c, text, int32_t(len));
    auto *out = static_cast<char *>(qved_alloc(c, c->pool, size_t(c->tcLen) + 1, 0));
    std::memcpy(out, t, size_t(c->tcLen) + 1);
    return out;
}

char *joined(comp *c, const char *a, const char *b)
{
    size_t na = std::strlen(a), nb = std::strlen(b);
    bool slash = na && a[na - 1] != '/';
    auto *out = static_cast<char *>(qved_alloc(c, c->pool, na + nb + 2, 0));
    std::memcpy(out, a, na);
    if (slash) out[na++] = '/';
    std::memcpy(out + na, b, nb + 1);
    return out;
}

// "<start time>-<middle>-<name>.c", in a buffer sized from its parts.
char *uniqueName(comp *c, const QVString *name, const char *middle)
{
    QVChar mid[16] = {0}, ext[2] = {'c', 0};
    for (size_t i = 0; middle && middle[i] && i < 15; i++) mid[i] = QVChar(middle[i]);
    // The stamp and separators, the middle, the encoded name and the extension.
    size_t cap = 32 + 16 + VEXA_ENCODED_NAME_SIZE(name ? name->length : 5) + 4;
    auto *buf = static_cast<QVChar *>(qved_alloc(c, c->pool, cap * sizeof(QVChar), QVM_ZERO));
    size_t n = 0;
    if (uniqFileName(c->vexa, buf, cap, &n, name, middle ? mid : nullptr, ext) != 0) return nullptr;
    return utf8Of(c, buf, int64_t(n));
}

// The dump file's name; *direct when the unit goes to the file the
// parameters name.
char *dumpName(comp *c, bool *direct)
{
    VEXA_INT *v = c->vexa;
    bool zq = qved_pfTest(v, VEXA_PF_ZQ_CODE) != 0;
    *direct = false;
    auto named = [&]() -> char * {
        *direct = true;
        char *file = v->csource ? utf8Of(c, v->csource->text, v->csource->length) : nullptr;
        if (!file) return nullptr;
        return v->vosktdir && v->vosktdir[0] ? joined(c, v->vosktdir, file) : file;
    };
    if (isPackage(v)) {
        if (qved_cgCSource(c)) return named();
        if (zq) return const_cast<char *>("package_code");
        return uniqueName(c, v->packageFullName, "pack");
    }
    if (isThread(v)) {
        if (zq) return const_cast<char *>("thread_code");
        return uniqueName(c, v->threadName, "thread");
    }
    if (qved_cgCSource(c)) return named();
    if (zq) return const_cast<char *>("zq_code");
    return uniqueName(c, nullptr, nullptr);
}

QVFile *openDump(comp *c, const char *name)
{
    if (!name || !Exported_QVHandle || !Exported_QVHandle->FileOpen) return nullptr;
    // A stream file: the generator writes the unit's bytes as they are.
    QVFileAttrs attrs = {name, std::strlen(name), 3, 0, 0};
    return Exported_QVHandle->FileOpen("qvfileio", 8, &attrs);
}

void closeDump(QVFile *f)
{
    if (!f) return;
    f->ops->Close(f);
    f->ops->Destroy(f);
}

void setOptions(comp *c, QVCGSession *s, bool direct)
{
    VEXA_INT *v = c->vexa;
    auto opt = [&](int32_t id, int32_t value) { s->ops->SetOption(s, id, value, 0.0); };
    opt(44, 93);
    opt(44, 88);
    opt(53, 1024);
    opt(55, 65535);
    opt(54, 65535);
    if (qved_pfTest(v, VEXA_PF_OPTFULL))
        opt(QVCG_OPT_OPTIMIZE, 7);
    else if (qved_pfTest(v, VEXA_PF_OPTNORM))
        opt(QVCG_OPT_OPTIMIZE, 6);
    if (dumping(c)) {
        opt(49, 1);
        if (qved_pfTest(v, VEXA_PF_QVGDASM)) opt(48, 1);
        opt(QVCG_OPT_DEBUG, 3);
        if (direct) opt(QVCG_OPT_SOURCE_ONLY, 1);
    } else if (qved_pfTest(v, VEXA_PF_QVGOPT)) {
        opt(QVCG_OPT_OPTIMIZE, 2);
    }
    if (c->secretCode) opt(QVCG_OPT_QUIET, 1);
}

void headerComment(comp *c)
{
    static const char stars[] = "**************************************************";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char when[64];
    std::snprintf(when, sizeof when, "%04d.%02d.%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    QVChar names[1024];
    GenByFormat(c, "/%s\n", stars);
    GenByFormat(c, " * Generated from YALD source at %s\n", when);
    GenByFormat(c, " %s\n", stars);
    uint8_t cf[4] = {uint8_t(c->flags), uint8_t(c->flags >> 8), uint8_t(c->flags >> 16), uint8_t(c->flags >> 24)};
    GenByFormat(c, " * comp->flags\n");
    GenByFormat(c, " *   %S\n", nameVEXACFlagBits(names, 1024, cf));
    GenByFormat(c, " %s\n", stars);
    GenByFormat(c, " * comp->vexa->i.parmFlags\n");
    GenByFormat(c, " *   %S\n", nameParmFlagBits(names, 1024, c->vexa->parmFlags));
    GenByFormat(c, " %s\n", stars);
    GenByFormat(c, " */\n");
}

void programDataVector(comp *c)
{
    GenByFormat(c, "struct _pdv\n{\n");
    c->indent += 2;
    if (c->flags & VEXAC_NATIVEBIND) GenByFormat(c, "struct _nativeBindPDV *_nbPDV;\n");
    GenByFormat(c, "int _noerr;\n");
    GenByFormat(c, "QVChar __blnk;\n");
    c->flags |= VEXAC_GLOBALDEC;
    qved_genDecs(c, VEXAC_GLOBALSCOPE(c));
    c->flags &= ~VEXAC_GLOBALDEC;
    GenByFormat(c, "%T _ind[%d];\n", (int)VEXA_TypeInd8, (int)VEXA_SymVar, c->nextInd);
    GenByFormat(c, "%T _indf[%d];\n", (int)VEXA_TypeInd8, (int)VEXA_SymVar, c->nextIndf);
    GenByFormat(c, "void *_pool;\n");
    c->indent -= 2;
    GenByFormat(c, "};\n");
    GenByFormat(c, "typedef struct _pdv *_pdvp;\n\n");
}

// A string parameter as a C string literal, or the default.
void modelText(comp *c, const char *name, const QVString *value, const char *dflt)
{
    GenByFormat(c, "static char *%s = ", name);
    if (value && value->length > 0)
        qved_genCString(c, value->text, int32_t(value->length), 0);
    else
        GenByFormat(c, "\"%s\"", dflt);
    GenByFormat(c, ";\n");
}

Stmt *methodStatement(MethodRec *m)
{
    return reinterpret_cast<Stmt *>(reinterpret_cast<char *>(m) - offsetof(Stmt, u));
}

// The unit in its order; 4 when a prelude writer stopped it.
int32_t writeUnit(comp *c, QVCGSession *session)
{
    VEXA_INT *v = c->vexa;
    if (dumping(c)) headerComment(c);
    if (qved_defineMacros(c)) return 4;
    if (qved_defineTypedefs(c)) return 4;
    if (qved_defineStructs(c)) return 4;
    qved_layoutSetRows(c);
    qved_assignIndSlots(c);
    programDataVector(c);
    if (!qved_cgCSource(c)) {
        GenByFormat(c, "static void **rtl_vector;\n");
        GenByFormat(c, "static int    rtl_length;\n");
    }
    qved_genGlobals(c);
    if (!qved_cgCSource(c)) {
        // The run's pool is destroyed through its own operation table, the
        // first word of the pool (unlike a handle-relative slot, this holds
        // for every pool the kernel makes).  Nothing creates pools by macro:
        // the prologue's `_makepool` does.
        const char *fmt = "#define %s%s ((*(%s (**)(void *))(((char *)(*(void **)(h)))+%d))%s)";
        session->ops->AddFormattedText(session, QVCG_TEXT_LINE, fmt, "qvmPoolDestroy", "(h)", "void", 
                                       int(offsetof(QVPoolOps, Destroy)), "(h)");
        GenByFormat(c, "\n");
        qved_declareDriverEntries1(c);
    }
    vexal_defineExterns(c);
    qvedset_defineExterns(c);
    vexax_defineExterns(c);
    if (!qved_cgCSource(c)) qved_declareDriverEntries2(c);
    if (qved_defineFunctions(c)) return 4;
    if (qved_pfTest(v, VEXA_PF_TERA) || qved_pfTest(v, VEXA_PF_NETEZZA) || qved_pfTest(v, VEXA_PF_DB2) ||
        qved_pfTest(v, VEXA_PF_NEO) ||
        qved_pfTest(v, VEXA_PF_WINDOWS) || qved_pfTest(v, VEXA_PF_PG))
        session->ops->AddText(session, QVCG_TEXT_LINE, "#include \"qvcsparm.h\"\n\n", -1);
    modelText(c, "_modelEncoding", v->modelEncoding, "wlatin1");
    modelText(c, "_modelLocale", v->modelLocale, "en_US");
    GenByFormat(c, "\n");
    if (c->flags & VEXAC_PRINTIND) qved_genMethodPrototypes(c);
    qved_genPackagePrototypes(c);
    if (isPackage(v)) qved_genPackageTable(c);
    if (isThread(v)) qved_storeThreadInfo(c);
    if (qved_cgCSource(c) && qved_unitUsesFormats(c)) qved_cgPending(c, "user formats in C source");
    qved_genDecs(c, c->scopes[VEXAC_SCOPE_TABLE]);
    qved_genExtFuncProto(c, c->scopes[VEXAC_SCOPE_FUNCTION]);
    qved_allocFnclibSites(c);
    for (MethodRec *m = c->methods; m; m = m->nextMethod) MethodStmt(c, methodStatement(m));
    qved_genScopeFunction(c);
    if (qved_cgCSource(c)) return qved_genUDFs(c);
    return 0;
}

} // namespace

extern "C" {

int32_t qved_code(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (c->flags & (VEXAC_SEMERR | VEXAC_NOCODEGEN)) return 4;
    if (!Exported_QVHandle) {
        qvedOutputErr(v, VEXA_MSG_CG_INTERNAL, 9, VEXA_QV("qved_code"));
        return VEXA_GENERIC;
    }
    QVCGSession *session = qved_cgSessionCreate(v->qvcgExt);
    if (!session) {
        qvedOutputErr(v, VEXA_MSG_CG_INTERNAL, 9, VEXA_QV("qved_code"));
        return int32_t(VEXA_MSG_NOMEM);
    }
    // The instance owns the session from here on, whatever happens.
    v->cgSession = session;
    v->compiledModule = nullptr;
    v->debugLastLine = 0; // the statement hooks raise it
    c->loopLocals = nullptr;
    bool direct = false;
    QVFile *volatile file = nullptr;
    VexaRecovery outer;
    std::memcpy(&outer, &c->recovery, sizeof outer);
    int jumped = VEXA_RECOVERY_ARM(&c->recovery);
    if (jumped) {
        // A writer unwound: close the dump file and go on unwinding.  A
        // loop being written kept its locals record in the unwound frame.
        c->loopLocals = nullptr;
        std::memcpy(&c->recovery, &outer, sizeof outer);
        closeDump(file);
        qved_ljmp_comp(c, QVStatus(jumped));
    }
    qved_emitInit(c, session);
    char *name = nullptr;
    if (dumping(c)) name = dumpName(c, &direct);
    setOptions(c, session, direct);
    if (dumping(c)) {
        file = openDump(c, name);
        if (!file) {
            std::memcpy(&c->recovery, &outer, sizeof outer);
            const QVString *given = v->csource;
            if (given)
                qvedOutputErr(v, VEXA_MSG_CG_NOFILE, int32_t(given->length), given->text);
            else {
                const char *n = name ? name : "";
                QVChar *q = static_cast<QVChar *>(qved_alloc(c, c->pool, (std::strlen(n) + 1) * sizeof(QVChar), 0));
                size_t i = 0;
                for (; n[i]; i++) q[i] = QVChar(uint8_t(n[i]));
                q[i] = 0;
                qvedOutputErr(v, VEXA_MSG_CG_NOFILE, int32_t(i), q);
            }
            return VEXA_GENERIC;
        }
    }
    int32_t rc = writeUnit(c, session);
    std::memcpy(&c->recovery, &outer, sizeof outer);
    if (rc != 0) {
        closeDump(file);
        return rc;
    }
    QVCGModule *module = session->ops->Compile(session, file, moduleName(v));
    closeDump(file);
    v->compiledModule = module;
    // Wrappers written after the unit (one file per output): their result
    // is the generation's.
    if ((module || qved_cgCSource(c)) && c->udfRequest) {
        int32_t wrc = qved_genUDFWrappers(c, c->udfRequest);
        c->cgSession = session;
        return wrc;
    }
    if (module) return 0;
    if (qved_cgCSource(c)) return 0;
    qvedOutputErr(v, VEXA_MSG_CG_NOMODULE);
    if (session->ops->ErrorKind(session) == QVCG_ERR_NOMEM) qvedOutputErr(v, VEXA_MSG_NOMEM);
    return VEXA_GENERIC;
}

} // extern "C"

extern "C" void qved_cgPending(comp *c, const char *what)
{
    qvedOutputErr(c->vexa, VEXA_MSG_CG_PENDING, what);
    // Where it stands: the statement of a method being written, when it
    // has a line of its own (statements the compiler made itself have none).
    if (const Stmt *s = c->curMethod ? c->curStmt : nullptr; s && s->line > 0)
        qvedOutputErr(c->vexa, VEXA_MSG_CG_STMT_KIND, int32_t(s->kind), s->line);
    qved_ljmp_comp(c, VEXA_GENERIC);
}

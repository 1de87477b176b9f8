/*
 * Runs the compiler's front end, checking passes and code generator inside the test process,
 * writing into a folder that is emptied first. The constructor loads the extensions, starts the
 * runtime and points the shared instance at that folder; flags, prefix and object folder are set
 * next, then compile runs, and file and exists look at what it left. The instance keeps plain
 * pointers to strings this object owns, so the destructor clears them before destroying the
 * strings.
 */
#include "udf_env.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/containers/qveaa.h>

#include "codegen/codegen.h"
#include "codegen/rtlink.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/names/names.h"
#include "host/log/log.h"
#include "host/run/rtpool.h"
#include "host_run.h"
#include "sema/driver/semantics.h"
#include "sema/instr/instr.h"
#include "sema/passes/passes.h"
#include "sema/validate/validate.h"
#include "values/decimal/decimal_runtime.h"

namespace yaldtest {

namespace {

// The string is also recorded in texts, whose entries the destructor destroys. A text that is
// later replaced, such as the default source name, therefore stays alive until then.
QVString *text(UdfCompile &u, const std::string &utf8)
{
    std::u32string t = q(utf8);
    QVString *s = stringFactory()->ops->Create(stringFactory(), u.p.env.programPool.pool,
                                               reinterpret_cast<const QVChar *>(t.data()), int64_t(t.size()), 0);
    u.texts.push_back(s);
    return s;
}

// The zeroed statement becomes both first and last of the method, replacing whatever list it had.
void stmtOf(comp *c, Stmt *method, uint32_t kind)
{
    auto *s = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    s->kind = kind;
    method->u.method.first = method->u.method.last = s;
}

} // namespace

UdfCompile::UdfCompile(const std::string &dir) : folder(dir), eaa(QVEAA_EXT_NAME), cg(QVCG_NAME)
{
    VEXA_INT *v = vexa();
    v->qveaa = static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
    v->qvcgExt = cg.get();
    v->execPool = execPool.pool;
    EXPECT_EQ(qved_rtlInitialize(v), 0u);
    // A source for another build carries no logger of this process.
    callsLogger = v->ext->loggers[VEXA_LOG_CALLS];
    v->ext->loggers[VEXA_LOG_CALLS] = nullptr;
    absolute = std::string(qvkOutputDir()) + "/" + folder;
    // Removing the folder keeps files of an earlier run from satisfying a test that checks what
    // this compile wrote.
    std::string cmd = "rm -rf '" + absolute + "' && mkdir -p '" + absolute + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    v->vosktdirText = text(*this, folder + "/");
    // The path is relative to the output folder and ends in a slash, the form in which it shows up
    // inside generated SQL, for example udf_files_td/udf.c.
    v->vosktdir = strdup((folder + "/").c_str());
    flag(VEXA_PF_CSOURCE);
    csource("udf.c");
    comp *pc = c();
    addPredefinedObjects(pc);
    // The prologue gets its statement here, while the epilogue method is just created; compile
    // fills it once parsing has succeeded.
    stmtOf(pc, pc->prologue, VEXAC_StmtPrologue);
    pc->epilogue = p.env.addMethod("_epilogue");
}

UdfCompile::~UdfCompile()
{
    VEXA_INT *v = vexa();
    // The module goes before the session, and both go before the runtime is shut down.
    if (v->compiledModule)
        static_cast<QVCGModule *>(v->compiledModule)->ops->Destroy(static_cast<QVCGModule *>(v->compiledModule));
    if (v->cgSession) v->cgSession->ops->Destroy(v->cgSession);
    qved_rtlDestroy(v);
    v->ext->loggers[VEXA_LOG_CALLS] = callsLogger;
    // Pairs with the strdup in the constructor.
    free(const_cast<char *>(v->vosktdir));
    v->vosktdir = nullptr;
    v->vosktdirText = v->vosktname = v->vosktgdir = v->csource = nullptr;
    for (QVString *s : texts) s->ops->Destroy(s);
}

void UdfCompile::prefix(const std::string &t) { vexa()->vosktname = text(*this, t); }
void UdfCompile::objectDir(const std::string &t) { vexa()->vosktgdir = text(*this, t); }
void UdfCompile::csource(const std::string &name) { vexa()->csource = text(*this, name); }

int32_t UdfCompile::compile(const std::string &program)
{
    comp *pc = c();
    addPredefinedSymbols(pc);
    ParseOutcome out = p.parseText(program);
    if (out.unwound || out.rc != 0) return -1;
    stmtOf(pc, pc->epilogue, VEXAC_StmtEpilogue);
    // A program need not declare these three methods. One it does declare is found in the list and
    // left as it is.
    for (const char *name : {"init", "run", "term"}) {
        bool found = false;
        for (MethodRec *m = pc->methods; m; m = m->nextMethod) found |= symName(m->sym) == name;
        if (!found) p.env.addMethod(name);
    }
    Stmt *list = nullptr;
    // A null list from one pass skips the passes after it, and an unwind comes back as a nonzero
    // status; both end in -1 below, as do recorded syntax or semantic errors.
    QVStatus unwound = runCompArmed(pc, [&] {
        list = qved_Semantics(nullptr, pc);
        if (list) list = qved_HLIR(list, pc);
        if (list) list = makeStmtInstr(list, pc);
    });
    if (unwound || !list || (pc->flags & (VEXAC_SYNERR | VEXAC_SEMERR))) return -1;
    pc->firstStmt = list;
    if (qved_LoadDecimalExt(vexa()) != 0 || qved_finishValidation(pc) != 0) return -1;
    int32_t rc = -1;
    // The variable belongs to the whole process, so it is removed again after generation, even
    // when that unwinds.
    setenv("YALD_CG_BACKEND", "tcc", 1);
    unwound = runCompArmed(pc, [&] { rc = qved_code(pc); });
    unsetenv("YALD_CG_BACKEND");
    // After an unwind rc may still be its initial -1, so the unwind status is returned instead.
    return unwound ? int32_t(unwound) : rc;
}

std::string UdfCompile::path(const std::string &name) const { return absolute + "/" + name; }

// A file that cannot be opened reads as empty text, so absence has to be tested with exists.
std::string UdfCompile::file(const std::string &name) const
{
    std::ifstream in(path(name));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool UdfCompile::exists(const std::string &name) const
{
    struct stat st;
    // lstat looks at the name itself, so a link counts as existing even when its target does not.
    return lstat(path(name).c_str(), &st) == 0;
}

// A final newline adds no empty entry: "a\n \n" gives "a" and " ".
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

int run(const std::string &cmd, std::string *out) { return runCommand(cmd, out); }

std::string udfIncludeDir() { return std::string(YALD_SOURCE_DIR) + "/vexa/udfinc"; }

} // namespace yaldtest

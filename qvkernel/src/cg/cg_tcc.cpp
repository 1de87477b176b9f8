/*
 * cg_tcc.cpp - the in-process back end over libtcc.
 *
 * libtcc keeps global state, so one process-wide lock is held around every
 * call into it.  The unit is compiled with -nostdlib -nostdinc; only the
 * allow-list is added as symbols, and libtcc's own symbol lookups (dlsym,
 * dlopen: renamed in our copy of the archive) find nothing, so a unit that
 * names any other external symbol fails to link.  The code is relocated
 * into pages the module owns; the libtcc state is deleted right after, so
 * a module outlives its session.  tcc_run is never used.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include <libtcc.h>

#include "cg/cg_internal.h"

// Replacements for the libc data and loader entries the archive refers to
// (renamed when our copy of it is made, so that it links into a shared
// library and never loads or looks up anything by itself).
extern "C" {
__attribute__((visibility("hidden"))) FILE *qvcg_tcc_stdout;
__attribute__((visibility("hidden"))) FILE *qvcg_tcc_stderr;
__attribute__((visibility("hidden"))) char **qvcg_tcc_environ;
__attribute__((visibility("hidden"))) void *qvcg_tcc_dlopen(const char *, int) { return nullptr; }
__attribute__((visibility("hidden"))) void *qvcg_tcc_dlsym(void *, const char *) { return nullptr; }
__attribute__((visibility("hidden"))) int qvcg_tcc_dlclose(void *) { return 0; }
// libtcc's heads of the labels of the function being compiled.  A unit
// that fails inside a function leaves them naming labels of the freed
// symbol pools, which the next unit's first function would pop.
extern void *global_label_stack;
extern void *local_label_stack;
}

namespace qvcg {

namespace {

std::mutex tccLock;

struct Messages {
    std::string text;
    bool nomem = false;
};

void onMessage(void *opaque, const char *msg)
{
    Messages *m = static_cast<Messages *>(opaque);
    try {
        m->text += msg;
        m->text += '\n';
    } catch (...) {
        m->nomem = true;
    }
}

size_t pageRound(size_t n)
{
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

struct ListCtx {
    Module *m;
    bool nomem;
};

void collect(void *ctx, const char *name, const void *val)
{
    ListCtx *c = static_cast<ListCtx *>(ctx);
    try {
        c->m->functions.emplace(name, const_cast<void *>(val));
    } catch (...) {
        c->nomem = true;
    }
}

} // namespace

Module *compileTcc(Session &s, const std::string &unit, const char *moduleName)
{
    Messages msgs;
    Module *m = newModule(moduleName);
    std::vector<Binding> allowed = allowList(s);
    bool ok = false;
    {
        std::lock_guard<std::mutex> hold(tccLock);
        qvcg_tcc_stdout = stdout;
        qvcg_tcc_stderr = stderr;
        global_label_stack = nullptr;
        local_label_stack = nullptr;
        TCCState *st = tcc_new();
        if (!st) {
            delete m;
            s.errorKind = QVCG_ERR_NOMEM;
            return nullptr;
        }
        tcc_set_error_func(st, &msgs, onMessage);
        tcc_set_options(st, s.opt.debug >= 3 ? "-nostdlib -nostdinc -g" : "-nostdlib -nostdinc");
        tcc_set_output_type(st, TCC_OUTPUT_MEMORY);
        int rc = tcc_compile_string(st, unit.c_str());
        if (rc == 0) {
#ifdef QVCG_TCC_RUNTIME
            // Helpers of the compiler itself (integer/float conversions).
            rc = tcc_add_file(st, QVCG_TCC_RUNTIME);
#endif
        }
        for (const Binding &b : allowed)
            if (rc == 0) rc = tcc_add_symbol(st, b.first.c_str(), b.second);
        int size = rc == 0 ? tcc_relocate(st, nullptr) : -1;
        if (size > 0) {
            m->codeSize = pageRound(static_cast<size_t>(size));
            void *mem = mmap(nullptr, m->codeSize, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mem == MAP_FAILED) {
                msgs.nomem = true;
            } else {
                m->code = mem;
                if (tcc_relocate(st, mem) == 0) {
                    ListCtx ctx{m, false};
                    tcc_list_symbols(st, &ctx, collect);
                    msgs.nomem = msgs.nomem || ctx.nomem;
                    ok = !ctx.nomem;
                }
            }
        }
        tcc_delete(st);
    }
    logCompilerOutput(s, !ok, msgs.text);
    if (!ok) {
        s.errorKind = msgs.nomem ? QVCG_ERR_NOMEM : QVCG_ERR_COMPILE;
        if (m->code) releaseTccModule(m);
        delete m;
        return nullptr;
    }
    return m;
}

void releaseTccModule(Module *m)
{
    munmap(m->code, m->codeSize);
    m->code = nullptr;
    m->codeSize = 0;
}

} // namespace qvcg

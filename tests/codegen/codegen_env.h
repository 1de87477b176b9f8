// A compile context ready for code generation: the runtime linkage table
// over a loaded qveaa, a real qvcg session behind a recording session, so
// that a test can read every line the emitter handed over and compile it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qvkernel/runtime/qvcg.h>
#include <qvkernel/containers/qveaa.h>

#include "codegen/emit.h"
#include "codegen/rtlink.h"
#include "comp_env.h"
#include "test_extensions.h"

namespace yaldtest {

// Records the lines it is given and forwards everything to a real session.
struct RecordingSession {
    QVCGSession base;
    QVCGSession *real;
    std::vector<std::string> lines;
};

// Owns a compiled module; fn looks a function up by name.
struct ModuleGuard {
    QVCGModule *m = nullptr;
    ~ModuleGuard()
    {
        if (m) m->ops->Destroy(m);
    }
    template <class F> F fn(const char *name)
    {
        auto f = reinterpret_cast<F>(m->ops->FindFunction(m, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
};

// The two back ends as a test parameter, named Tcc and Cc.
#define YALD_BOTH_BACKENDS(suite, fixture)                                                                  \
    INSTANTIATE_TEST_SUITE_P(suite, fixture, ::testing::Values(QVCG_BACKEND_TCC, QVCG_BACKEND_CC),        \
                             [](const auto &info) { return info.param == QVCG_BACKEND_TCC ? "Tcc" : "Cc"; })

struct CodegenEnv {
    explicit CodegenEnv(int32_t backend = QVCG_BACKEND_TCC);
    ~CodegenEnv();
    CodegenEnv(const CodegenEnv &) = delete;
    CodegenEnv &operator=(const CodegenEnv &) = delete;

    comp *c() { return env.c; }
    VEXA_INT *vexa() { return env.vexa(); }
    // Writes through GenByFormat under comp's recovery point; the unwind
    // status, or 0.
    template <class Fn> QVStatus gen(Fn &&fn) { return runCompArmed(env.c, static_cast<Fn &&>(fn)); }
    // The lines the session received since the last call, joined by '\n'.
    std::string takeText();
    // Starts a new unit on the same instance: a fresh comp mark, a new
    // session (the linkage table persists).
    void newUnit();
    QVCGModule *compile(const char *name = "yalddata");
    Sym *sym(const std::string &name, uint32_t kind, uint32_t type, uint64_t flags = 0, int32_t slot = 0);

    CompEnv env;
    LoadedExtension eaa{QVEAA_EXT_NAME};
    LoadedExtension cg{QVCG_NAME};
    const QVCGOps *ops = nullptr;
    int32_t backend;
    RecordingSession rec{};
};

} // namespace yaldtest

// A C-source compile of a program that publishes a method as database
// functions: the front end, the checking passes and the generation driver
// as the compile driver runs them, with the target flags, the name prefix
// and the folders a test chooses.  Files land in a folder of their own
// under the kernel's output folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/comp.h"
#include "core/parm_flags.h"
#include "parse_env.h"
#include "test_extensions.h"

namespace yaldtest {

struct UdfCompile {
    // dir: the folder (under the output folder) that gets the files.
    explicit UdfCompile(const std::string &dir);
    ~UdfCompile();
    UdfCompile(const UdfCompile &) = delete;
    UdfCompile &operator=(const UdfCompile &) = delete;

    VEXA_INT *vexa() { return p.env.vexa(); }
    comp *c() { return p.env.c; }
    void flag(unsigned pf) { qved_pfSet(vexa(), pf); }
    // The instance texts: the name prefix, the shared-object folder, the
    // C source's name (vosktdir is the folder given above).
    void prefix(const std::string &text);
    void objectDir(const std::string &text);
    void csource(const std::string &name);
    // Parses, checks and generates the program: qved_code's result, or -1
    // when a pass before it failed.
    int32_t compile(const std::string &text);
    // A file of the folder as text, and its path.
    std::string file(const std::string &name) const;
    std::string path(const std::string &name) const;
    bool exists(const std::string &name) const;

    std::string folder;  // under the output folder
    std::string absolute;
    ParseEnv p;
    LoadedExtension eaa;
    LoadedExtension cg;
    TestPool execPool{"execpool"};
    std::vector<QVString *> texts;
    struct QVLogger *callsLogger = nullptr;
};

// The lines of a text file.
std::vector<std::string> lines(const std::string &text);
// Runs a shell command; its exit status, its output in *out.
int run(const std::string &cmd, std::string *out = nullptr);
// The folder of the project's database-interface headers.
std::string udfIncludeDir();

} // namespace yaldtest

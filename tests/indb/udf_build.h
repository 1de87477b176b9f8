// Building the sources a C-source compile wrote for a database: each
// unit compiled with gcc -std=c99 -Wall -Werror (g++ for Netezza's C++
// file) against the project's interface headers and linked into a shared
// object, whose exported names the tests compare with the ones the create
// file registers.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "udf_env.h"

namespace yaldtest {

// The target flags of one build, and what it writes.
struct UdfTarget {
    const char *name;
    std::vector<unsigned> flags;
    bool ddl;         // writes CreateFunction.txt and the other files
    bool perOutput;   // one C file per kept output
    bool teradata;    // compiled with Teradata's interface header
    bool netezzaCpp;  // the C++ file beside the unit
    bool postgres;    // needs PostgreSQL's server headers
};
const std::vector<UdfTarget> &udfTargets();

// The unit's text with the code generator's method bodies held to -Wall
// less its unused-label and unused-variable warnings, and the database
// function section (from its first line on) to every -Wall warning.  With
// source set, the method bodies (which take an execution block) give way
// to declarations of the forms the wrappers call.
std::string gateText(const std::string &unit, const std::string &prefix, const std::string &method, bool source);

struct Built {
    bool ok = false;
    std::string log;   // compiler messages
    std::string library;
};
// Compiles every C file (and C++ file) of the folder given and links them,
// with extra sources (paths of their own), into lib<name>.so there, or
// with program set into the executable run_<name>.
Built buildLibrary(const UdfCompile &u, const UdfTarget &t, const std::vector<std::string> &cFiles,
                   const std::vector<std::string> &cppFiles, const std::string &extraFlags = "",
                   const std::vector<std::string> &extraSources = {}, bool program = false);

// Defined text symbols of a shared object (demangled for C++).
std::set<std::string> exportedNames(const std::string &library);
// The C symbols the create file registers (EXTERNAL NAME, AS, EXTERNAL
// CLASS NAME), by dialect.
std::set<std::string> registeredNames(const std::string &createText);

std::string pgServerIncludes();

// The published method of the tests: inputs age (position 0) and region
// (CHAR 8, position 1); kept outputs p_bad (0) and grade (CHAR 4, 1), and
// tmp (2), which is not kept.  p_bad is twice age; grade is region.
extern const char *const kUdfProgram;

// The files of one compile, ready to build: the unit (and the per-output
// files) under the gate's warnings, Netezza's C++ file.
struct UdfSources {
    bool ok = false;
    std::string unit;      // the unit as generated
    std::string prefix;    // of the unit's own names
    std::string method;    // the method's C name after the prefix
    std::vector<std::string> cFiles, cppFiles;
};
// Compiles kUdfProgram for the target (the name prefix, the shared
// objects' folder) and writes the files to build.
UdfSources udfSources(UdfCompile &u, const UdfTarget &t, bool nls, bool source, const std::string &prefix = "SC",
                      const std::string &objectDir = "/opt/udf/");

} // namespace yaldtest

/*
 * cg_internal.h - the code generator's session and module records and the
 * pieces its source files share (prelude, struct text, back ends, log).
 */
#ifndef QVKERNEL_SRC_CG_CG_INTERNAL_H
#define QVKERNEL_SRC_CG_CG_INTERNAL_H

#include <qvkernel/runtime/qvcg.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qvcg {

struct Options {
    int32_t optimize = 0;
    int32_t debug = 0;
    bool sourceOnly = false;
    int32_t backend = QVCG_BACKEND_DEFAULT;
    bool quiet = false;
};

// A symbol the unit may call and the address it is bound to.
using Binding = std::pair<std::string, void *>;

struct Session {
    QVCGSession base;
    Options opt;
    std::string text;        // the unit so far, without the prelude
    std::vector<Binding> bound;
    int32_t errorKind = QVCG_ERR_NONE;
    bool refused = false;    // a struct was refused: the unit cannot be whole
};

// A loaded module: either code relocated by libtcc into our own pages, or
// a shared object from the system compiler.  It owns what it holds.
struct Module {
    QVCGModule base;
    std::string name;
    std::unordered_map<std::string, void *> functions; // libtcc modules
    void *code = nullptr;                              // libtcc: our pages
    size_t codeSize = 0;
    void *dl = nullptr;                                // system compiler: dlopen handle
};

// The back end a session's options choose.
int32_t chooseBackend(const Options &opt);

// The environment prelude put before every unit (ends with a #line that
// makes messages count the unit's own lines).
std::string prelude(const char *moduleName);

// The symbols every unit may call (memset, memcpy, memmove, malloc, free) followed
// by the session's own bindings.
std::vector<Binding> allowList(const Session &s);

// C text of a layout descriptor; false (text untouched) when refused.
bool structText(const QVCGStructDef *def, std::string &out);
bool isIdentifier(const char *name);

// printf-style formatting with %P; false when the format is bad.
bool formatText(std::string &out, const char *fmt, va_list ap);

// Back ends: a module, or null with s.errorKind set.
Module *compileTcc(Session &s, const std::string &unit, const char *moduleName);
Module *compileCc(Session &s, const std::string &unit, const char *moduleName);
void releaseTccModule(Module *m);

// One line of compiler output to the code-generation logger.
void logLine(int32_t level, const char *text, size_t len);
void logText(int32_t level, const std::string &text); // split into lines
// The compiler's output under the session's options: every line, or under
// QVCG_OPT_QUIET only that the compile failed.
void logCompilerOutput(const Session &s, bool failed, const std::string &text);

Module *newModule(const char *moduleName);

} // namespace qvcg

#endif

// The semantic pass on small parsed programs, with the predefined symbols
// a compile starts with, and a compact dump of the statements after it.
#pragma once

#include <string>

#include "sema_env.h"

namespace yaldtest {

struct Semantics {
    Program p;
    comp *c = p.c;
    Stmt *result = nullptr;
    QVStatus unwound = 0;

    Semantics();
    // Parses the text and runs the semantic pass; false when the parse or
    // the pass unwound.
    bool compile(const std::string &source);
    // One line per statement of the method's body, nested lists indented:
    // kinds, typed values with their temporaries, loop labels and targets,
    // the generated and debug marks.
    std::string dump(const char *method);
};

// The statements of a list, each on its own line after indent blanks.
std::string dumpStmts(const Stmt *first, int indent = 0);

} // namespace yaldtest

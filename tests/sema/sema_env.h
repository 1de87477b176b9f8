// Small programs parsed by the front end, then typed: the compile the
// parser sees, access to methods and statements, and a compact text of a
// typed expression tree.
#pragma once

#include <string>
#include <vector>

#include "comp_env.h"
#include "run_env.h"

#include "core/comp.h"
#include "core/parm_flags.h"
#include "host/names/names.h"
#include "sema/checks/checks.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"

namespace yaldtest {

struct Program {
    CompEnv env;
    comp *c = env.c;
    int rc = -1;

    Program();
    // Parses the text; false when the unwinding point was reached.
    bool parse(const std::string &source);
    // "data _null_; <decls> method run(); <body> end; enddata;"
    bool parseRun(const std::string &decls, const std::string &body);

    MethodRec *method(const char *name);
    Stmt *body(const char *name = "run");
    Sym *global(const char *name);
    // The message codes reported since the last clear.
    std::vector<uint64_t> codes() const;
    void clear();
    // Checks every statement of a method's body (unwinding armed).
    void check(const char *name = "run");
    // Types one expression (unwinding armed).
    void type(Expr *e);
};

// "Int", "Double", ... for a type code.
std::string typeName(uint32_t type);
// Scalar "x:Double", conversion "Double(...)", parentheses "(...)",
// operators "[l+r]:Int", calls "name(args):Type".
std::string typed(const Expr *e);

} // namespace yaldtest

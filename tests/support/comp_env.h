// A compile context for front-end and symbol-table tests: the two pools of
// a compile, the parse state, comp with its global scope, and a `_prologue`
// method record, over a test instance with the kernel's NLS object.
#pragma once

#include <cstdint>
#include <string>

#include "core/comp.h"
#include "run_env.h"
#include "sema/symtab.h"

namespace yaldtest {

struct CompEnv {
    CompEnv();
    ~CompEnv();
    CompEnv(const CompEnv &) = delete;
    CompEnv &operator=(const CompEnv &) = delete;

    VEXA_INT *vexa() { return inst.vexa(); }
    htbl *global() { return VEXAC_GLOBALSCOPE(c); }
    // A method statement with its own local scope, on comp's method list.
    Stmt *addMethod(const char *name);
    // A NUL-terminated copy of t in the compile pool.
    QVChar *poolText(const std::u32string &t);

    TestInstance inst;
    TestPool programPool{"program pool"};
    // A compile's own pools serve its one thread, as the compile driver's do.
    TestPool externOwner{"compExtern", QVPOOL_ONETHREAD};
    TestPool compOwner{"comp", QVPOOL_ONETHREAD}; // destroyed before externOwner, which holds c
    QVPool *externPool = externOwner.pool;
    QVPool *compPool = compOwner.pool;
    comp *c;
};

// Runs fn with comp's recovery point armed: the unwind status, or 0.
template <class Fn>
QVStatus runCompArmed(comp *c, Fn &&fn)
{
    return runArmedAt(&c->recovery, static_cast<Fn &&>(fn));
}

// QVChar text of a UTF-8 string, and back.
std::u32string q(const std::string &s);
std::string u8(const QVChar *t, int64_t n);
std::string u8(const QVChar *t);
std::string symName(const Sym *s);
// Looks a name up in one scope (no outer scopes), making it when absent.
Sym *symIn(htbl *h, const std::string &name, uint32_t kind, uint32_t type, int64_t length = 8);
// The predefined symbols the compile driver makes before the parse: the
// literals 0, 1, NULL and ".", __THREADID and the row counters _N_ and _N.
void addPredefinedSymbols(comp *c);
// The predefined objects a generated unit names: the class _zq, the object
// _this of it and __nullclass.
void addPredefinedObjects(comp *c);

} // namespace yaldtest

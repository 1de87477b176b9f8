// The command-line host with the optimiser passes that the compile road
// does not run (constant propagation, then the per-block common
// conversions and null traps) applied between folding and never-null
// marking: every program must print what it prints without them.
#undef main
#include <dlfcn.h>

#include <cstdio>

extern int yald_host_main(int argc, char **argv);

namespace {

struct Stmt;
struct comp;
using Pass = Stmt *(*)(Stmt *, comp *);

Pass consProp, cse;

Stmt *optimise(Stmt *list, comp *c) { return cse(consProp(list, c), c); }

} // namespace

int main(int argc, char **argv)
{
    // The kernel loads the library from the same folder later and gets
    // this same copy, whose pass hook is set here.
    void *vexa = dlopen(YALD_LIBDIR "/libvexa.so", RTLD_NOW | RTLD_LOCAL);
    auto *hook = vexa ? reinterpret_cast<Pass *>(dlsym(vexa, "qved_hlirExtraPass")) : nullptr;
    consProp = vexa ? reinterpret_cast<Pass>(dlsym(vexa, "qved_ConsProp")) : nullptr;
    cse = vexa ? reinterpret_cast<Pass>(dlsym(vexa, "qved_CSE")) : nullptr;
    if (!hook || !consProp || !cse) {
        fprintf(stderr, "yald_optimised: cannot reach the optimiser passes in %s/libvexa.so\n", YALD_LIBDIR);
        return 2;
    }
    *hook = optimise;
    return yald_host_main(argc, argv);
}

// Empty methods: the ones a program lacks are made by the compiler.
#include "sema/driver/semantics.h"

#include "core/typerec.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/methods.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {
// Builds a method out of nothing but a name: a Method statement in the program tree, a symbol in
// the method scope and a record at the head of the compile's method list. The caller gets the
// statement and reaches the record through u.method.
constexpr uint32_t kMethodScopeBuckets = 256;
constexpr uint32_t kLocalScopeBuckets = 16;
} // namespace

extern "C" Stmt *qved_empmeth(comp *c, const QVChar *name, int64_t len)
{
    auto *s = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    s->kind = VEXAC_StmtMethod;
    qved_stmtTree(c, s);
    if (!c->firstStmt)
        c->firstStmt = c->head;
    htbl *&methods = c->scopes[VEXAC_SCOPE_METHOD];
    if (!methods)
        methods = qved_allocHash(c, c->pool, kMethodScopeBuckets);
    Sym *sym = qved_createmeth(methods, name, len);
    sym->flags |= VEXA_SYMF_DECLARED | VEXA_SYMF_GENERATED;
    MethodRec *m = &s->u.method;
    m->sym = sym;
    m->sym2 = sym;
    m->scope = qved_allocHash(c, qved_progPool(c), kLocalScopeBuckets);
    m->scope->outer = VEXAC_GLOBALSCOPE(c);
    TypeRec none;
    qved_initType(c, VEXA_TypeNone, &none);
    m->retval = qved_methres(c, m, &none);
    // A method that already has this name stays reachable: its record, held in sym->info, becomes
    // the overload of the new one before the symbol is pointed at the new record.
    m->overload = static_cast<MethodRec *>(sym->info);
    sym->info = m;
    m->nextMethod = c->methods;
    c->methods = m;
    return s;
}

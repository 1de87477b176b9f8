/*
 * gen_objects.cpp - `_new_` and delete of package objects.  A new object
 * is a reference-counted record with an execution block of its own, started
 * from the package program (its destructor, terminator and runtime linkage)
 * and set up by the package's prologue and constructor; delete runs the
 * package's delete method and releases the object's block.
 */
#include <qvkernel/runtime/qvcg.h>

#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_call.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "core/dni_table.h"
#include "core/vexa_int.h"
#include "core/program_records.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/run/rtpool.h"
#include "runtime/dni_methods.h"

namespace {

PackageRec *loadedPackage(const Sym *cls)
{
    auto *pkg = cls && (cls->flags & VEXA_SYMF_PACKAGE) ? static_cast<PackageRec *>(cls->info) : nullptr;
    return pkg && pkg->program && pkg->program->child && pkg->prologue && pkg->epilogue ? pkg : nullptr;
}

// What each new object of the package starts from: the package program's
// module and the instance whose runtime linkage its code reads.
VEXA_DNI_TABLE *programTable(comp *c, PackageRec *pkg)
{
    if (!pkg->progTable) {
        VEXA_INT *child = pkg->program->child;
        auto *t = static_cast<VEXA_DNI_TABLE *>(qved_alloc(c, c->vexa->pool, sizeof(VEXA_DNI_TABLE), QVM_ZERO));
        t->qvcg = child->qvcgExt;
        t->module = child->compiledModule;
        t->nmethods = int32_t(pkg->nmethods);
        t->vexa = child;
        t->name = pkg->name;
        qved_dniDescribeMethods(c, pkg, t);
        pkg->progTable = t;
    }
    return pkg->progTable;
}

// The constructor overload that takes as many arguments as the call gives.
MethodRec *constructorFor(const Expr *e)
{
    uint32_t argc = 0;
    for (const ArgNode *a = static_cast<const ArgNode *>(e->args.ptr); a; a = a->next) argc++;
    for (auto *r = e->u.sym ? static_cast<MethodRec *>(e->u.sym->info) : nullptr; r; r = r->overload)
        if (r->nparms == argc) return r;
    return nullptr;
}

void externName(comp *c, const PackageMethod *m, const char *tail)
{
    GenByFormat(c, "%.S", int(m->externName->length), m->externName->text);
    GenByFormat(c, "%s", tail);
}

} // namespace

extern "C" {

void GenNewExpr(comp *c, Expr *e)
{
    Sym *t = e->temp;
    PackageRec *pkg = loadedPackage(e->right.sym);
    if (!t) return;
    if (!pkg || !pkg->epilogue->externName || !pkg->prologue->externName) {
        qved_cgPending(c, "objects of a package that is not loaded");
        return;
    }
    GenByFormat(c, "(\n");
    c->indent += 2;
    GenByFormat(c, "_objupdate(%H, &%V, _allocpkg(%H,_gcb)),\n", c, t, c);
    GenByFormat(c, "_initexec(_gcb,%V->e,%H,%p,NULL,", t, c, static_cast<void *>(programTable(c, pkg)));
    externName(c, pkg->epilogue, ",");
    if (pkg->del && pkg->del->externName)
        externName(c, pkg->del, "),\n");
    else
        GenByFormat(c, "NULL),\n");
    externName(c, pkg->prologue, "");
    GenByFormat(c, "(%V->e),\n", t);
    if (MethodRec *ctor = constructorFor(e)) {
        auto *pm = (ctor->kindFlags & VEXAC_MKIND_PACKAGE) ? static_cast<PackageMethod *>(ctor->extMethod) : nullptr;
        if (pm && pm->externName) {
            externName(c, pm, "");
            GenByFormat(c, "(%V->e", t);
            GenMethodArgs(c, e, ctor, pm);
            GenByFormat(c, "),\n");
        }
    }
    GenByFormat(c, "%V\n", t);
    c->indent -= 2;
    GenByFormat(c, ")\n");
}

void GenDeleteExpr(comp *c, Expr *e)
{
    Sym *obj = e->left.sym;
    if (!obj) return;
    GenByFormat(c, "if (%V && %V->e)\n", obj, obj);
    GenByFormat(c, "{\n");
    c->indent += 2;
    auto *m = static_cast<MethodRec *>(e->right.ptr);
    auto *pm = m && (m->kindFlags & VEXAC_MKIND_PACKAGE) ? static_cast<PackageMethod *>(m->extMethod) : nullptr;
    if (pm && pm->externName) {
        externName(c, pm, "");
        GenByFormat(c, "(%V->e", obj);
        GenMethodArgs(c, e, m, pm);
        GenByFormat(c, ");\n");
    }
    GenByFormat(c, "_freepkg(%H, %V, 0,0);\n", c, obj);
    c->indent -= 2;
    GenByFormat(c, "}\n");
    e->flags |= VEXAC_EXPR_NOSEMI;
}

} // extern "C"

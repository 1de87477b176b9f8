// The method entries of a package program's method table: names, C names,
// signature letters, package-name nodes and parameter slots, as native
// calls find them.
#include <string>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "core/sym.h"
#include "core/vexa_int.h"
#include "frontend/refs/packages.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "runtime/dni_methods.h"
#include "runtime/vexa_dni.h"

namespace {

using namespace yaldtest;

// Converts by the counted length, so the string needs no terminator.
std::string text(const QVString *s) { return u8(s->text, s->length); }

// Builds by hand the symbols and program records of a package with two methods, has the table
// described from them, and reads the entries back. The first method covers the parameter forms
// that have a letter, the second one that has none.
TEST(DniMethods, EntriesCarryTheSignaturesNativeCallsBuild)
{
    CompEnv env;
    env.vexa()->qvstring = stringFactory();
    htbl *scope = qved_allocHash(env.c, env.c->pool, 64);
    QualifiedName shapeName{};
    std::u32string shape = U"shape";
    shapeName.num = 1;
    shapeName.cmp = env.poolText(shape);
    PackageRec shapePkg{};
    shapePkg.name = &shapeName;
    // Stands for the class of the object parameter. The package name is reached from the parameter
    // through its ObjInfo to this symbol, then through info to the PackageRec and its name; the
    // node checked below must point at that same shapeName.
    Sym *cls = symIn(scope, "shape", VEXA_SymClass, VEXA_TypeNone);
    cls->flags |= VEXA_SYMF_PACKAGE;
    cls->info = &shapePkg;

    Sym *calc = symIn(scope, "Calc", VEXA_SymMethod, VEXA_TypeDouble);
    Sym *x = symIn(scope, "x", VEXA_SymParm, VEXA_TypeDouble);
    Sym *a = symIn(scope, "a", VEXA_SymParmArr, VEXA_TypeInt);
    // By reference like s below, but the array form takes precedence: its slot has the array flag
    // alone, without the in/out flag.
    a->flags |= VEXA_SYMF_BYREF;
    Sym *s = symIn(scope, "s", VEXA_SymParm, VEXA_TypeCharStringVar, 20);
    s->flags |= VEXA_SYMF_BYREF;
    Sym *o = symIn(scope, "o", VEXA_SymParm, VEXA_TypeObj);
    ObjInfo oi{};
    oi.cls = cls;
    o->info = &oi;
    Sym *dec = symIn(scope, "d", VEXA_SymParm, VEXA_TypeDec);
    Sym *ret = symIn(scope, "r", VEXA_SymVar, VEXA_TypeDouble);
    // No return type, and its method gets no retval, which gives the letter V and the type 14.
    Sym *none = symIn(scope, "reset", VEXA_SymMethod, VEXA_TypeNone);

    PackageMethod methods[2] = {};
    // The element type is taken from the field instead of being named. The use of parms0 inside
    // its own initializer is fine, since sizeof and decltype do not evaluate it.
    decltype(methods[0].parms) parms0 = static_cast<decltype(parms0)>(
        qved_alloc(env.c, env.c->pool, sizeof(*parms0) * 4, QVM_ZERO));
    parms0[0].sym = x;
    parms0[1].sym = a;
    parms0[2].sym = s;
    parms0[3].sym = o;
    methods[0] = {};
    methods[0].nparms = 4;
    methods[0].parms = parms0;
    methods[0].sym = calc;
    methods[0].retval = ret;
    decltype(parms0) parms1 = static_cast<decltype(parms0)>(qved_alloc(env.c, env.c->pool, sizeof(*parms0), QVM_ZERO));
    parms1[0].sym = dec;
    methods[1].nparms = 1;
    methods[1].parms = parms1;
    methods[1].sym = none;

    // Parallel to methods: the C name at an index belongs to the method at the same index, and is
    // reached through the package's program and its info.
    VexaMethodInfo infos[2] = {};
    infos[0].cname = "calc_Y";
    infos[1].cname = "reset_Y";
    VexaPackageInfo info{};
    info.nmethods = 2;
    info.methods = infos;
    VexaLoadedProgram prog{};
    prog.info = &info;
    PackageRec pkg{};
    pkg.program = &prog;
    pkg.nmethods = 2;
    pkg.entries = methods;

    VEXA_DNI_TABLE table{};
    qved_dniDescribeMethods(env.c, &pkg, &table);
    ASSERT_EQ(table.nmethods, 2);
    const VEXA_DNI_METHOD &e = table.entries[0];
    EXPECT_EQ(text(e.name), "calc") << "the symbol's name; lookups compare without case";
    EXPECT_STREQ(e.cname, "calc_Y");
    EXPECT_EQ(text(e.sig.text), "(F[ICP)F") << "an in/out argument has no letter of its own";
    EXPECT_EQ(e.rettype, 8u);
    ASSERT_EQ(e.nparms, 4);
    EXPECT_EQ(e.slots[0].type, 8u);
    EXPECT_EQ(e.slots[0].flags, 0u);
    EXPECT_EQ(e.slots[1].type, 3u);
    EXPECT_EQ(e.slots[1].flags, VEXA_DNI_ARRAY) << "an array is the array form";
    EXPECT_EQ(e.slots[2].type, 10u) << "a varying CHAR is a CHAR slot";
    EXPECT_EQ(e.slots[2].flags, VEXA_DNI_INOUT);
    EXPECT_EQ(e.slots[3].type, 15u);
    ASSERT_NE(e.sig.first, nullptr);
    // One P in the signature makes a list of one node.
    EXPECT_EQ(e.sig.first, e.sig.last);
    EXPECT_EQ(e.sig.first->name, &shapeName);
    EXPECT_EQ(e.wrapper, nullptr) << "built by the first lookup";
    // A method that cannot be called still keeps its entry, so the indexes of the table stay in
    // step with the package's methods.
    const VEXA_DNI_METHOD &f = table.entries[1];
    EXPECT_EQ(text(f.sig.text), "(?)V") << "a decimal cannot be passed: no call matches";
    EXPECT_EQ(f.rettype, 14u);
}

} // namespace

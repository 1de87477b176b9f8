// Native-call descriptors of host-extension packages: names, signature
// letters and parameter entries.
#include <gtest/gtest.h>

#include "builder_env.h"

#include "frontend/build/arrays.h"
#include "frontend/build/native_calls.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"

using namespace yaldtest;

namespace {

// Builds a package record by hand, runs ConstructDNI on it and checks the descriptor left in the
// record's dni field. The fixture supplies the parts: symbols entered in one scope table of its
// own and texts allocated through the compile context. Methods, parameters and the class of an
// object parameter are linked to the record before the call, because the descriptor is derived
// from them.
struct NativeCalls : ::testing::Test {
    BuilderEnv b;
    htbl *scope = qved_allocHash(&b.c, b.c.pool, 64);

    Sym *sym(const char *name, uint32_t kind, uint32_t type)
    {
        std::u32string n = qv(name);
        return qved_symlkp(scope, (const QVChar *)n.c_str(), (int64_t)n.size(), kind, type, 0, 0);
    }
    QVChar *text(const char *s)
    {
        std::u32string t = qv(s);
        return zq_strdup(&b.c, (const QVChar *)t.c_str());
    }
};

TEST_F(NativeCalls, DescriptorOfAHostExtensionPackage)
{
    PackageRec other{};
    // The object parameter p3 leads here through its class symbol's info, and the signature's
    // package list must then hold this very name pointer.
    other.name = nameCreate(&b.c, nullptr, nullptr, text("shape"));
    Sym *otherCls = sym("shape", VEXA_SymClass, VEXA_TypeNone);
    otherCls->info = &other;

    VexaLoadedProgram prog{};
    prog.child = b.env.vexa();
    PackageRec pkg{};
    pkg.lang = VEXA_PackLang_QVEX;
    pkg.program = &prog;
    pkg.name = nameCreate(&b.c, text("lib"), nullptr, text("geo"));
    PackageMethod m{};
    m.sym = sym("Area", VEXA_SymMethod, VEXA_TypeNone);
    m.retval = sym("r", VEXA_SymVar, VEXA_TypeDouble);
    m.nparms = 4;
    decltype(m.parms) parms = static_cast<decltype(m.parms)>(
        qved_alloc(&b.c, b.c.pool, sizeof(*m.parms) * 4, QVM_ZERO));
    parms[0].sym = sym("p1", VEXA_SymParm, VEXA_TypeInt);
    Sym *arr = sym("p2", VEXA_SymParmArr, VEXA_TypeDouble);
    arr->info = AllocArray(&b.c, 3);
    arr->flags |= VEXA_SYMF_BYREF;
    parms[1].sym = arr;
    Sym *obj = sym("p3", VEXA_SymParm, VEXA_TypeObj);
    auto *info = static_cast<ObjInfo *>(qved_alloc(&b.c, b.c.pool, sizeof(ObjInfo), QVM_ZERO));
    info->cls = otherCls;
    obj->info = info;
    parms[2].sym = obj;
    parms[3].sym = sym("p4", VEXA_SymParm, VEXA_TypeFormat); // no letter
    m.parms = parms;
    pkg.nmethods = 1;
    pkg.entries = &m;

    ConstructDNI(&b.c, &pkg);
    ASSERT_NE(pkg.dni, nullptr);
    VexaDni *d = pkg.dni;
    EXPECT_EQ(d->nmethods, 1);
    EXPECT_EQ(d->instance, b.env.vexa());
    EXPECT_EQ(d->nameLevels, 2u);
    // Three letters, a dot and three letters make the 7 characters compared; the level left null
    // between them adds neither text nor a level.
    EXPECT_EQ(narrow(d->names[3], 7), "lib.geo");
    VexaDniMethod &dm = d->methods[0];
    EXPECT_EQ(narrow(dm.extName->text, dm.extName->length), "Area") << "the name as written";
    ASSERT_NE(dm.cname, nullptr);
    EXPECT_EQ(narrow(dm.sig.text->text, dm.sig.text->length), "(I[FP)F");
    ASSERT_NE(dm.sig.packages, nullptr);
    EXPECT_EQ(dm.sig.packages->name, other.name);
    EXPECT_EQ(dm.sig.packages->next, nullptr);
    EXPECT_EQ(dm.resultType, VEXA_TypeDouble);
    // p4 still counts as a parameter although it has no letter.
    EXPECT_EQ(dm.nparms, 4);
    EXPECT_EQ(dm.parms[0].flag, 0u);
    EXPECT_EQ(dm.parms[1].flag, VEXA_DNI_ARRAY | VEXA_DNI_BYREF);
    EXPECT_EQ(dm.parms[1].type, (uint32_t)VEXA_TypeDouble);

    VexaDni *first = pkg.dni;
    ConstructDNI(&b.c, &pkg);
    EXPECT_EQ(pkg.dni, first) << "built once";

    PackageRec plain{};
    // A package in this language gets no descriptor, so dni stays null.
    plain.lang = VEXA_PackLang_YALD;
    ConstructDNI(&b.c, &plain);
    EXPECT_EQ(plain.dni, nullptr);
}

} // namespace

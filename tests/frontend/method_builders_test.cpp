// Method headers: overloads, parameters, return-value variables, reserved
// and special methods, and the attribute methods of global variables.
#include <gtest/gtest.h>

#include "builder_env.h"

#include "frontend/build/arrays.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/declarations.h"
#include "frontend/build/methods.h"

using namespace yaldtest;

namespace {

// Builds method headers without a parser and checks the overloads, parameters, return variables
// and reports that follow from them. Each Parm row describes one parameter, and Methods::method
// turns the rows into a header: it opens the method's scope, makes the parameters there, then
// handles the name and the return value and closes the scope. The headers of one test share a
// compile context, so a later one is compared with those before it, and reports pile up until they
// are cleared. The last test goes the other way and has the get and set methods made from declared
// variables.
struct Parm {
    const char *name;
    int32_t type;
    int64_t length = -1;
    uint64_t passing = 0;
    bool array = false;
};

struct Methods : ::testing::Test {
    BuilderEnv b;

    // The calling order of the grammar: scope, parameters, then the name.
    Stmt *method(const char *name, std::initializer_list<Parm> parms,
                 int32_t returns = VEXA_TypeNone, int64_t retLength = -1)
    {
        Stmt *st = AllocStmt(&b.c, VEXAC_StmtMethod);
        std::u32string n = qv(name);
        // This points into the local string n, so it is set back to null before the function
        // returns.
        b.c.methHeaderName = (QVChar *)n.c_str();
        PushScope(&b.c, &st->u.method.scope);
        SList *head = nullptr, **tail = &head;
        for (const Parm &p : parms) {
            TypeRec *t = AllocType(&b.c, p.type);
            // A length of -1 is passed on only for character types; other types then keep the
            // length that AllocType gave them.
            if (p.length != -1 || qved_typeIsChar((uint32_t)p.type))
                t->length = p.length;
            std::u32string pn = qv(p.name);
            Sym *s = createParm(&b.c, p.passing, 0, t, (const QVChar *)pn.c_str(),
                                p.array ? AllocArray(&b.c, 3) : nullptr);
            FreeType(&b.c, t);
            SList *node = AllocSlist(&b.c);
            node->u.sym = s;
            *tail = node;
            // tail always points at the link to fill next, so parameters are added in order and
            // the first needs no special case.
            tail = &node->next;
        }
        TypeRec *ret = AllocType(&b.c, returns);
        if (retLength != -1)
            ret->length = retLength;
        // The same return type record goes through all three calls, so a change one of them makes
        // is seen by the next. It is freed only after the last of them.
        FlagSpecialMeth(&b.c, st, (const QVChar *)n.c_str(), (int64_t)n.size(), ret);
        MethodName(&b.c, st, (const QVChar *)n.c_str(), (int64_t)n.size(), head, ret);
        SetupMethReturn(&b.c, st, ret);
        FreeType(&b.c, ret);
        b.c.methHeaderName = nullptr;
        PopScope(&b.c);
        return st;
    }
    Sym *parm(Stmt *st, int i)
    {
        SList *p = st->u.method.parms;
        // There is no check for the end of the list, so the index must be below the number of
        // parameters.
        while (i-- > 0)
            p = p->next;
        return p->u.sym;
    }
};

TEST_F(Methods, OverloadsDifferByKindAndTypeOnly)
{
    method("m", {{"a", VEXA_TypeInt}});
    method("m", {{"a", VEXA_TypeDouble}});
    EXPECT_TRUE(b.codes().empty());
    // The parameter's name does not tell overloads apart: m(b) with an integer clashes with the
    // first m(a).
    method("m", {{"b", VEXA_TypeInt}});
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff253u});

    b.env.inst.clearErrors();
    method("c", {{"a", VEXA_TypeCharString, 5}});
    method("c", {{"a", VEXA_TypeCharString, 10}});
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff253u}) << "lengths are not compared";
    method("c", {{"a", VEXA_TypeCharString, 5}, {"b", VEXA_TypeInt}});
    // Still the one report from before: a second parameter makes a separate overload of c.
    EXPECT_EQ(b.codes().size(), 1u);

    uint32_t count = 0;
    // Names of one character pick out m and c. Six headers were built and two were duplicates,
    // which leaves m with an integer, m with a double, c with one parameter and c with two.
    for (MethodRec *m = b.c.methods; m; m = m->nextMethod)
        if (m->sym->namelen == 1)
            count++;
    EXPECT_EQ(count, 4u) << "duplicates join neither the method list nor the overloads";
}

TEST_F(Methods, ReturnValuesAndIndicators)
{
    Stmt *d = method("fd", {}, VEXA_TypeDouble);
    Sym *rv = d->u.method.retval;
    ASSERT_NE(rv, nullptr);
    EXPECT_EQ(rv->kind, (uint32_t)VEXA_SymTemp);
    // How a value is returned depends on its type: a double has only an indicator, a character
    // value only a pointer, and a timestamp both.
    EXPECT_EQ(rv->flags & (VEXA_SYMF_RETIND | VEXA_SYMF_RETPTR), VEXA_SYMF_RETIND);
    ASSERT_NE(rv->info, nullptr);
    EXPECT_EQ(narrow(static_cast<Sym *>(rv->info)->name, static_cast<Sym *>(rv->info)->namelen), "_indparm1");

    Stmt *ch = method("fc", {}, VEXA_TypeCharString, 12);
    Sym *cv = ch->u.method.retval;
    EXPECT_EQ(cv->flags & (VEXA_SYMF_RETIND | VEXA_SYMF_RETPTR), VEXA_SYMF_RETPTR);

    Stmt *ts = method("ft", {}, VEXA_TypeTimeStamp);
    EXPECT_EQ(ts->u.method.retval->flags & (VEXA_SYMF_RETIND | VEXA_SYMF_RETPTR),
              VEXA_SYMF_RETIND | VEXA_SYMF_RETPTR);

    EXPECT_NE(narrow(rv->name, rv->namelen), narrow(cv->name, cv->namelen));
    // The number in the name rises from method to method within a context, and this is the second
    // one built.
    EXPECT_EQ(narrow(cv->name, cv->namelen), "_methretval_2");
    EXPECT_TRUE(cv->flags & VEXA_SYMF_DROP);
}

TEST_F(Methods, ParametersWidenAndPassByReference)
{
    Stmt *st = method("p", {{"s", VEXA_TypeSmallInt},
                            {"r", VEXA_TypeReal},
                            {"io", VEXA_TypeCharString, 5, VEXA_SYMF_BYREF},
                            {"arr", VEXA_TypeDouble, -1, 0, true},
                            {"n", VEXA_TypeInt}});
    auto errs = b.errors();
    std::vector<uint64_t> codes;
    for (auto &e : errs)
        codes.push_back(e.code);
    // The reports follow the order of the parameters: the small integer, the real, then the
    // character parameter that is passed by reference with a length. The last one names the
    // method, the parameter and the length.
    EXPECT_EQ(codes, (std::vector<uint64_t>{0x817ff195u, 0x817ff196u, 0x817ff19eu}));
    EXPECT_EQ(errs[2].args, (std::vector<std::string>{"p", "io", "5"}));
    EXPECT_FALSE(b.semerr()) << "warnings only";

    Sym *s = parm(st, 0);
    EXPECT_EQ(s->type, (uint32_t)VEXA_TypeInt);
    EXPECT_EQ(s->length, 10);
    EXPECT_TRUE(s->flags & VEXA_SYMF_RETIND);
    EXPECT_EQ(parm(st, 1)->type, (uint32_t)VEXA_TypeDouble);
    Sym *io = parm(st, 2);
    EXPECT_TRUE(io->flags & VEXA_SYMF_BYREF);
    // A parameter passed by reference gets no indicator, unlike the integer s, which is passed by
    // value.
    EXPECT_FALSE(io->flags & VEXA_SYMF_RETIND);
    Sym *arr = parm(st, 3);
    EXPECT_EQ(arr->kind, (uint32_t)VEXA_SymParmArr);
    // An array goes by reference even though its row did not ask for it.
    EXPECT_TRUE(arr->flags & VEXA_SYMF_BYREF);
    EXPECT_EQ(static_cast<ArrayRec *>(arr->info)->count, 3u);
    EXPECT_EQ(firstByRefParm(st), 3u);
    EXPECT_EQ(st->u.method.nparms, 5u);
    EXPECT_EQ(st->u.method.indParmCounter, 3u) << "s, r and n";

    Stmt *arrOnly = method("q", {{"a", VEXA_TypeDouble, -1, 0, true}});
    EXPECT_EQ(firstByRefParm(arrOnly), 0u);
}

TEST_F(Methods, ParameterDeclaredTwice)
{
    method("twice", {{"a", VEXA_TypeInt}, {"a", VEXA_TypeInt}});
    // The equal types do not excuse it: the parameters of one method share a scope, so a name may
    // stand there only once.
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff251u});
    EXPECT_TRUE(b.semerr());
}

TEST_F(Methods, CsourceRefusesInOutAndLuxuryTypes)
{
    b.env.vexa()->parmFlags[VEXA_PF_CSOURCE_BYTE] |= VEXA_PF_CSOURCE_BIT;
    method("m", {{"a", VEXA_TypeInt, -1, VEXA_SYMF_BYREF}, {"b", VEXA_TypeBigInt}});
    auto errs = b.errors();
    ASSERT_EQ(errs.size(), 2u);
    // The by-reference parameter comes first in the list, so its report comes before the one about
    // the type of b.
    EXPECT_EQ(errs[0].args[0], "'in_out'");
    EXPECT_EQ(errs[1].args[0], "luxury types");
}

TEST_F(Methods, ReservedAndSpecialMethods)
{
    method("init", {}, VEXA_TypeInt);
    // Outside a package init may not return a value, and the same report is given for _prologue.
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff2b6u});
    b.env.inst.clearErrors();
    method("_prologue", {}, VEXA_TypeInt);
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff2b6u});
    b.env.inst.clearErrors();
    method("Delete", {}, VEXA_TypeInt);
    // Only the first report is checked, so others may follow it.
    EXPECT_EQ(b.codes().front(), 0x817ff335u);
    b.env.inst.clearErrors();
    Stmt *run = method("RUN", {});
    // RUN is recognized whatever its case, and without a return type it brings no report.
    EXPECT_TRUE(run->u.method.state & VEXAC_METH_RUN);
    EXPECT_TRUE(b.codes().empty());
}

TEST_F(Methods, ConstructorOfThePackageBeingCompiled)
{
    b.env.vexa()->parmFlags[3] |= 0x80; // a package is compiled
    std::u32string pkg = qv("Shapes");
    QVString *name = b.env.vexa()->qvstring->ops->Create(b.env.vexa()->qvstring, b.c.pool,
                                                         (const QVChar *)pkg.c_str(), 6, 0);
    b.env.vexa()->packageName = name;
    Stmt *ctor = method("shapes", {});
    // The name matches the package Shapes without regard to case, which makes this a constructor.
    // It was given no return type, yet its return value is an object of the package's class.
    EXPECT_TRUE(ctor->u.method.kindFlags & 8u);
    EXPECT_EQ(ctor->u.method.retval->type, (uint32_t)VEXA_TypeObj);
    Sym *cls = static_cast<ObjInfo *>(ctor->u.method.retval->info)->cls;
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(narrow(cls->name, cls->namelen), "shapes");
    // The class has no package record yet, so the package is loaded, which
    // fails here: no stored package program exists.
    EXPECT_FALSE(b.codes().empty());
    b.env.inst.clearErrors();
    method("init", {}, VEXA_TypeInt);
    EXPECT_TRUE(b.codes().empty()) << "init may return a value in a package";
    method("SHAPES", {{"a", VEXA_TypeInt}}, VEXA_TypeInt);
    // A constructor may not declare a return type of its own.
    EXPECT_EQ(b.codes(), std::vector<uint64_t>{0x817ff333u});
    b.env.vexa()->packageName = nullptr;
}

TEST_F(Methods, AttributeMethodsForOutputVariables)
{
    TypeRec *t = AllocType(&b.c, VEXA_TypeDouble);
    Sym *a = b.var("a"), *bb = b.var("b");
    VarList *na = AllocVarlist(&b.c), *nb = AllocVarlist(&b.c);
    na->sym = a;
    nb->sym = bb;
    na->next = nb;
    createSimpleDecls(&b.c, t, na, nullptr, nullptr);
    a->flags |= VEXA_SYMF_DROP;

    Stmt *list = qved_genAttributeMethods(&b.c);
    std::string names;
    for (Stmt *s = list; s; s = s->next)
        names += narrow(s->u.method.sym->name, s->u.method.sym->namelen) + " ";
    // A dropped variable gets no attribute methods, so a is passed over and b gets its pair, get
    // before set.
    EXPECT_EQ(names, "get_b set_b ");
    ASSERT_NE(list, nullptr);
    MethodRec &get = list->u.method;
    EXPECT_EQ(get.kindFlags, 16u);
    EXPECT_TRUE(get.state & VEXAC_METH_DONE);
    ASSERT_NE(get.first, nullptr);
    EXPECT_EQ(get.first->kind, (uint32_t)VEXAC_StmtReturn);
    // The body of a get method returns the value and ends with a label statement.
    EXPECT_EQ(get.last->kind, (uint32_t)VEXAC_StmtLabel);
    EXPECT_EQ(get.retval->type, (uint32_t)VEXA_TypeDouble);
    MethodRec &set = list->next->u.method;
    EXPECT_EQ(set.kindFlags, 32u);
    EXPECT_EQ(set.nparms, 1u);
    // Only the first six characters are compared, whatever follows them in the name.
    EXPECT_EQ(narrow(set.parms->u.sym->name, 6), "__parm");
    EXPECT_TRUE(set.parms->u.sym->flags & VEXA_SYMF_RETIND);
    EXPECT_EQ(set.first->kind, (uint32_t)VEXAC_StmtAssign);
    // The set method assigns to the global variable itself, the same symbol that was declared
    // above.
    EXPECT_EQ(set.first->u.assign.target, bb);
    EXPECT_FALSE(b.c.flags & VEXAC_HTBL_FIXED);

    b.c.flags |= VEXAC_KEEP;
    // Once the context has KEEP set, only variables marked KEEP count. b is not marked yet, so the
    // result is null; marking it brings the methods back.
    EXPECT_EQ(qved_genAttributeMethods(&b.c), nullptr) << "no KEEP variable";
    bb->flags |= VEXA_SYMF_KEEP;
    EXPECT_NE(qved_genAttributeMethods(&b.c), nullptr);
}

} // namespace

// Typing symbols (SQL codes, sizes, decimals, storage companions) and the
// temporaries of methods.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "core/vexa_int.h"
#include "values/decimal/decimal_link.h"
#include "host/names/names.h"
#include "sema/symtab.h"

namespace {

using namespace yaldtest;

// Enters the symbol without a type and with length 0, which leaves all the typing to the
// qved_symSetType call under test.
Sym *var(htbl *h, const std::string &name, uint32_t kind = VEXA_SymVar)
{
    return symIn(h, name, kind, VEXA_TypeNone, 0);
}

// Starts from the defaults of qved_initType. A length of -2 means keep the default length, while
// scale and flags are always overwritten, with 0 unless the caller gives them.
TypeRec typeOf(comp *c, uint32_t type, int64_t length = -2, int32_t scale = 0, uint64_t flags = 0)
{
    TypeRec t;
    qved_initType(c, (int32_t)type, &t);
    if (length != -2)
        t.length = length;
    t.scale = scale;
    t.flags = flags;
    return t;
}

// Reports success without doing anything, which is enough to let decimal typing go ahead in these
// tests.
QVStatus decimalOn(VEXA_INT *) { return 0; }

struct DecimalLinkOn {
    VexaDecimalLink saved = qved_decimalLink;
    DecimalLinkOn() { qved_decimalLink.enable = decimalOn; }
    ~DecimalLinkOn() { qved_decimalLink = saved; }
};

struct TypeCase {
    uint32_t type;
    int64_t length;
    uint64_t flags;
    int32_t sqltype;
    int64_t storsize;
    uint32_t stored;
    uint32_t indsize;
};

TEST(Typing, SqlCodesSizesAndStoredTypes)
{
    // Character and binary types have no indicator, the others have one of size 1. A String takes
    // 4 bytes a character, so length 12 gives 48. The varying types are stored as their fixed
    // type; only the SQL code, such as 12 against 1, and a flag keep the difference. Identity
    // likewise shares the code and size of BigInt.
    const TypeCase cases[] = {
        {VEXA_TypeTinyInt, 3, 0, -6, 1, VEXA_TypeTinyInt, 1},
        {VEXA_TypeSmallInt, 5, 0, 5, 2, VEXA_TypeSmallInt, 1},
        {VEXA_TypeInt, 10, 0, 4, 4, VEXA_TypeInt, 1},
        {VEXA_TypeBigInt, 19, 0, -5, 8, VEXA_TypeBigInt, 1},
        {VEXA_TypeReal, 9, 0, 7, 4, VEXA_TypeReal, 1},
        {VEXA_TypeDouble, 15, 0, 8, 8, VEXA_TypeDouble, 1},
        {VEXA_TypeCharString, 12, 0, 1, 12, VEXA_TypeCharString, 0},
        {VEXA_TypeCharStringVar, 12, 0, 12, 12, VEXA_TypeCharString, 0},
        {VEXA_TypeString, 12, 0, -8, 48, VEXA_TypeString, 0},
        {VEXA_TypeString, 12, VEXA_SYMF_VARYING, -9, 48, VEXA_TypeString, 0},
        {VEXA_TypeDate, 10, 0, 91, 6, VEXA_TypeDate, 1},
        {VEXA_TypeTime, 8, 0, 92, 16, VEXA_TypeTime, 1},
        {VEXA_TypeTimeStamp, 19, 0, 93, 16, VEXA_TypeTimeStamp, 1},
        {VEXA_TypeIdentity, 19, 0, -5, 8, VEXA_TypeBigInt, 1},
        {VEXA_TypeBinary, 4, 0, -2, 4, VEXA_TypeBinary, 0},
        {VEXA_TypeBinaryVar, 4, 0, -3, 4, VEXA_TypeBinary, 0},
        {VEXA_TypeYALDBinary, 4, VEXA_SYMF_VARYING, -3, 4, VEXA_TypeYALDBinary, 0},
    };
    // Each row gets its own compile environment, so the symbol v is always new and no earlier
    // typing can influence the result.
    for (const TypeCase &tc : cases) {
        CompEnv env;
        Sym *s = var(env.global(), "v");
        TypeRec t = typeOf(env.c, tc.type, tc.length, 0, tc.flags);
        EXPECT_EQ(qved_symSetType(env.c, s, &t), 0u) << tc.type;
        EXPECT_EQ(s->sqltype, tc.sqltype) << tc.type;
        EXPECT_EQ(s->storsize, tc.storsize) << tc.type;
        EXPECT_EQ(s->type, tc.stored) << tc.type;
        EXPECT_EQ(s->indsize, tc.indsize) << tc.type;
        EXPECT_EQ(s->typemax, INT64_MAX);
    }
}

TEST(Typing, VaryingAndIdentityBecomeFlags)
{
    CompEnv env;
    Sym *s = var(env.global(), "v");
    TypeRec t = typeOf(env.c, VEXA_TypeStringVar, 5);
    qved_symSetType(env.c, s, &t);
    EXPECT_TRUE(s->flags & VEXA_SYMF_VARYING);
    Sym *id = var(env.global(), "id");
    // The record is built anew instead of changing one field, so nothing of the StringVar setup
    // carries over to the identity column.
    t = typeOf(env.c, VEXA_TypeIdentity);
    qved_symSetType(env.c, id, &t);
    EXPECT_TRUE(id->flags & VEXA_SYMF_IDENTITY);
}

TEST(Typing, UnsupportedTypeBecomesNone)
{
    CompEnv env;
    Sym *s = var(env.global(), "v");
    TypeRec t = typeOf(env.c, VEXA_TypeCatalog);
    // The error comes back as a return code, and the symbol is left untyped rather than half set.
    EXPECT_EQ(qved_symSetType(env.c, s, &t), VEXA_RC_BADTYPE);
    EXPECT_EQ(s->type, (uint32_t)VEXA_TypeNone);
}

TEST(Typing, MultiByteCharBecomesNchar)
{
    CompEnv env;
    Sym *s = var(env.global(), "v");
    TypeRec t = typeOf(env.c, VEXA_TypeCharString, 10);
    // The encoding has to be put into the record after typeOf, which leaves the default there. The
    // same type and length with the default encoding, further down, stays a CharString.
    t.cei = 20; // UTF-8
    qved_symSetType(env.c, s, &t);
    EXPECT_EQ(s->type, (uint32_t)VEXA_TypeString);
    EXPECT_TRUE(s->flags & VEXA_SYMF_CHARSET);
    Sym *w = var(env.global(), "w");
    t = typeOf(env.c, VEXA_TypeCharString, 10); // the instance's single-byte encoding
    qved_symSetType(env.c, w, &t);
    EXPECT_EQ(w->type, (uint32_t)VEXA_TypeCharString);
}

TEST(Typing, UnknownEncodingIsReported)
{
    CompEnv env;
    Sym *s = var(env.global(), "v");
    TypeRec t = typeOf(env.c, VEXA_TypeCharString, 10);
    t.cei = 240;
    qved_symSetType(env.c, s, &t);
    auto errs = env.inst.errors();
    // A bad encoding is reported once through the message list and marks the compile as failed;
    // the test does not look at the return code of the typing call.
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, VEXA_MSG_BAD_CEI);
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

struct DecCase {
    uint32_t kind;
    int64_t p;
    int32_t s;
    bool ok;
};

TEST(Typing, DecimalPrecisionAndScale)
{
    DecimalLinkOn on;
    // Precision may go up to 52 and scale up to the precision. A precision and scale of 0 are
    // refused for a variable but accepted for a parameter, a parameter array and a temporary.
    const DecCase cases[] = {
        {VEXA_SymVar, 10, 2, true},    {VEXA_SymVar, 52, 52, true},
        {VEXA_SymVar, 0, 0, false},    {VEXA_SymParm, 0, 0, true},
        {VEXA_SymVar, 53, 0, false},   {VEXA_SymVar, 5, 6, false},
        {VEXA_SymParmArr, 0, 0, true}, {VEXA_SymTemp, 0, 0, true},
    };
    for (const DecCase &dc : cases) {
        CompEnv env;
        Sym *s = var(env.global(), "d", dc.kind);
        TypeRec t = typeOf(env.c, VEXA_TypeDec, dc.p, dc.s);
        qved_symSetType(env.c, s, &t);
        // Size and encoding are checked before the errors are, so they must be set for the refused
        // rows too.
        EXPECT_EQ(s->storsize, 24);
        EXPECT_EQ(s->cei, 62);
        auto errs = env.inst.errors();
        EXPECT_EQ(errs.empty(), dc.ok) << dc.kind << " " << dc.p << "," << dc.s;
        if (!dc.ok) {
            ASSERT_EQ(errs.size(), 1u);
            EXPECT_EQ(errs[0].code, VEXA_MSG_BAD_DECIMAL);
            EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
        }
        if (dc.kind == VEXA_SymVar && dc.ok) {
            // For a decimal variable info points to a DecimalInfo, whereas for text and binary
            // symbols it is the companion symbol; the cast is valid only because the type is known
            // here.
            auto *d = static_cast<DecimalInfo *>(s->info);
            ASSERT_NE(d, nullptr);
            // Digits, sign and point, and the zero before the point when
            // every digit is a fraction digit ("-0.00001" of DECIMAL(5,5)).
            const int64_t width = dc.p + 2 + (dc.s == dc.p ? 1 : 0);
            // DECIMAL(10,2) needs 10 + 2 = 12 characters and DECIMAL(52,52) needs 52 + 2 + 1 = 55.
            EXPECT_EQ(d->inlen, width);
            EXPECT_EQ(d->outlen, width);
        }
    }
}

TEST(Typing, DecimalWithoutDecimalSupportFailsTheCompile)
{
    CompEnv env;
    VexaDecimalLink saved = qved_decimalLink;
    qved_decimalLink.enable = nullptr;
    Sym *s = var(env.global(), "d");
    TypeRec t = typeOf(env.c, VEXA_TypeDec, 5, 2);
    qved_symSetType(env.c, s, &t);
    // The link is global, so it is put back right after the call under test and before the result
    // is checked.
    qved_decimalLink = saved;
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

TEST(Typing, StorageCompanionsAreNamedByUse)
{
    CompEnv env;
    Sym *fixed = var(env.global(), "fixed");
    TypeRec t = typeOf(env.c, VEXA_TypeCharString, 8);
    qved_symSetType(env.c, fixed, &t);
    Sym *vary = var(env.global(), "vary");
    t = typeOf(env.c, VEXA_TypeCharStringVar, 8);
    qved_symSetType(env.c, vary, &t);
    Sym *nch = var(env.global(), "nch");
    t = typeOf(env.c, VEXA_TypeString, 8);
    qved_symSetType(env.c, nch, &t);
    Sym *bin = var(env.global(), "bin");
    t = typeOf(env.c, VEXA_TypeBinary, 8);
    qved_symSetType(env.c, bin, &t);

    // info is an untyped pointer. The cast to Sym holds for the four symbols here, which are all
    // of text or binary types.
    auto companion = [](Sym *s) { return static_cast<Sym *>(s->info); };
    // The letters of the prefix follow the type and whether it varies, but all kinds draw on one
    // counter. The numbers 1 to 4 therefore depend on the order of the qved_symSetType calls
    // above.
    EXPECT_EQ(symName(companion(fixed)), "_xcf1");
    EXPECT_EQ(symName(companion(vary)), "_xcv2");
    EXPECT_EQ(symName(companion(nch)), "_xsf3");
    EXPECT_EQ(symName(companion(bin)), "_xbf4");
    Sym *c = companion(nch);
    // The link goes both ways: the variable's info leads to its companion and the companion's info
    // leads back to the variable.
    EXPECT_EQ(c->info, nch);
    EXPECT_EQ(c->storsize, nch->storsize);
    EXPECT_TRUE(c->flags & VEXA_SYMF_DROP);
    EXPECT_TRUE(c->flags & VEXA_SYMF_ESA);
    EXPECT_EQ(companion(vary)->flags & VEXA_SYMF_VARYING, VEXA_SYMF_VARYING);
}

TEST(Typing, CompanionNameAlreadyDefinedIsPassedOver)
{
    // A program variable named like the descriptor keeps its name; the
    // descriptor takes the next number, and nothing is reported.
    CompEnv env;
    Sym *taken = var(env.global(), "_xcf1");
    taken->flags |= VEXA_SYMF_DECLARED;
    Sym *s = var(env.global(), "s");
    TypeRec t = typeOf(env.c, VEXA_TypeCharString, 8);
    qved_symSetType(env.c, s, &t);
    EXPECT_TRUE(env.inst.errors().empty());
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);
    std::u32string next = q("_xcf2");
    // The search uses outer 0 and does not enter anything, so a null result would mean that the
    // descriptor was not created in the global scope.
    Sym *d = qved_symfnd(env.global(), reinterpret_cast<const QVChar *>(next.data()), (int64_t)next.size(), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->info, s);
    // The program's own _xcf1 must not have been taken over as a descriptor, which would show as a
    // link in info.
    EXPECT_EQ(taken->info, nullptr);
}

// Makes the least an expression needs for qved_allocTemp: the method decides which scope and free
// list are used, and the line goes into the description of a string's companion. The other fields
// are zero from the allocation.
Expr *exprIn(CompEnv &env, MethodRec *m, int32_t line)
{
    auto *e = static_cast<Expr *>(env.compPool->ops->Alloc(env.compPool, sizeof(Expr), QVM_ZERO));
    e->kind = VEXAC_ExprBinOp;
    e->method = m;
    e->line = line;
    return e;
}

TEST(Temporaries, DistinctWithinAStatementReusedOldestFirstAfter)
{
    CompEnv env;
    MethodRec *m = &env.addMethod("calc")->u.method;
    Expr *e = exprIn(env, m, 3);
    Sym *a = qved_allocTemp(env.c, e, VEXA_TypeDouble, VEXA_SymTemp);
    Sym *b = qved_allocTemp(env.c, e, VEXA_TypeDouble, VEXA_SymTemp);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(symName(a), "_temp1");
    EXPECT_EQ(symName(b), "_temp2");
    EXPECT_EQ(a->scope, m->scope);
    // qved_freeTemps stands for the end of a statement. Until it is called a and b are both in
    // use, which is why the second request could not return the first temporary.
    qved_freeTemps(env.c);
    EXPECT_EQ(qved_allocTemp(env.c, e, VEXA_TypeDouble, VEXA_SymTemp), a);
    EXPECT_EQ(qved_allocTemp(env.c, e, VEXA_TypeDouble, VEXA_SymTemp), b);
    // Another type does not take a free double.
    qved_freeTemps(env.c);
    Sym *i = qved_allocTemp(env.c, e, VEXA_TypeInt, VEXA_SymTemp);
    EXPECT_NE(i, a);
    EXPECT_NE(i, b);
    // The number goes on from 3 because no free temporary fitted; reusing a and b before did not
    // advance the counter.
    EXPECT_EQ(symName(i), "_temp3");
}

TEST(Temporaries, EachMethodHasItsOwn)
{
    CompEnv env;
    MethodRec *m1 = &env.addMethod("one")->u.method;
    MethodRec *m2 = &env.addMethod("two")->u.method;
    Sym *a = qved_allocTemp(env.c, exprIn(env, m1, 1), VEXA_TypeDouble, VEXA_SymTemp);
    // The double of method one is free when method two asks for one, so getting a different symbol
    // shows that free lists are not shared. The name starts again at _temp1 because the counter is
    // the method's own as well.
    qved_freeTemps(env.c);
    Sym *b = qved_allocTemp(env.c, exprIn(env, m2, 2), VEXA_TypeDouble, VEXA_SymTemp);
    EXPECT_NE(a, b);
    EXPECT_EQ(symName(b), "_temp1");
    EXPECT_EQ(b->scope, m2->scope);
}

TEST(Temporaries, StringTemporariesOfRunAreGlobal)
{
    CompEnv env;
    MethodRec *run = &env.addMethod("run")->u.method;
    Expr *e = exprIn(env, run, 9);
    Sym *str = qved_allocTemp(env.c, e, VEXA_TypeString, VEXA_SymTemp);
    Sym *num = qved_allocTemp(env.c, e, VEXA_TypeDouble, VEXA_SymTemp);
    // The two requests differ only in type. The string is entered in the global scope and counted
    // on the compile, the number in the scope of run and counted on the method, so both counters
    // stand at 1.
    EXPECT_EQ(str->scope, env.global());
    EXPECT_EQ(env.c->tempCounter, 1u);
    EXPECT_EQ(num->scope, run->scope);
    EXPECT_EQ(run->tempCounter, 1u);
    EXPECT_EQ(str->cei, 27);
    EXPECT_TRUE(str->flags & VEXA_SYMF_VARYING);
    auto *companion = static_cast<Sym *>(str->info);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(symName(companion), "_xst1");
    // The 9 is the line of the expression passed in, not a count of statements.
    EXPECT_EQ(u8(companion->desc), "Temp for string operation in statement 9");
}

TEST(Temporaries, WithoutAnExpressionThePrologueOwnsThem)
{
    CompEnv env;
    Sym *t = qved_allocTemp(env.c, nullptr, VEXA_TypeInt, VEXA_SymTemp);
    ASSERT_NE(t, nullptr);
    // The new temporary heads the prologue's list of those in use, so that is where a later
    // release will look for it.
    EXPECT_EQ(env.c->prologue->u.method.tempsInUse->sym, t);
}

TEST(Temporaries, TypesWithoutTemporaries)
{
    CompEnv env;
    // Null is a normal answer for these types, so callers must allow for it. The last line shows
    // that the kind counts too: TypeNone is refused for a plain temporary but accepted for a
    // pointer.
    for (uint32_t type : {VEXA_TypeNone, VEXA_TypeCatalog, VEXA_TypeFunc, VEXA_TypeThread})
        EXPECT_EQ(qved_allocTemp(env.c, nullptr, type, VEXA_SymTemp), nullptr) << type;
    EXPECT_NE(qved_allocTemp(env.c, nullptr, VEXA_TypeNone, VEXA_SymPointer), nullptr);
}

TEST(Temporaries, StringResultTemporariesPreferTheirOwnKind)
{
    CompEnv env;
    MethodRec *m = &env.addMethod("m")->u.method;
    Expr *e = exprIn(env, m, 1);
    // Both temporaries are requested before any is freed, so res cannot be plain under another
    // name and the free list later holds the two of them.
    Sym *plain = qved_allocTemp(env.c, e, VEXA_TypeString, VEXA_SymTemp);
    Sym *res = allocTempStrRes(env.c, e, VEXA_TypeString, VEXA_SymTemp, 27);
    EXPECT_TRUE(res->flags & VEXA_SYMF_STRRES);
    qved_freeTemps(env.c);
    // Free list: plain first (oldest), then res; a STRRES request takes res.
    EXPECT_EQ(allocTempStrRes(env.c, e, VEXA_TypeString, VEXA_SymTemp, 27), res);
    // Only plain is left: the second search accepts it.
    EXPECT_EQ(allocTempStrRes(env.c, e, VEXA_TypeString, VEXA_SymTemp, 27), plain);
}

TEST(Temporaries, ReservedInterfaceMethods)
{
    CompEnv env;
    auto sym = [&](const char *n) { return env.addMethod(n)->u.method.sym; };
    EXPECT_TRUE(qved_isaReservedInterfaceMethod(env.c, sym("_PROLOGUE")));
    EXPECT_TRUE(qved_isaReservedInterfaceMethod(env.c, sym("Init")));
    EXPECT_FALSE(qved_isaReservedInterfaceMethod(env.c, sym("other")));
    // The flag changes on the same environment, so the answers above and below differ only by it.
    // In a package term is an ordinary name, while _epilogue stays reserved.
    env.vexa()->parmFlags[3] |= 0x80; // compiling a package
    EXPECT_FALSE(qved_isaReservedInterfaceMethod(env.c, sym("term")));
    EXPECT_TRUE(qved_isaReservedInterfaceMethod(env.c, sym("_epilogue")));
}

} // namespace

// Building a native call: the records and the signature text the appends of
// a C caller write, growth, reset and release.
#include <string>

#include <gtest/gtest.h>

#include "core/qualified_name.h"
#include "core/vexac_exec.h"
#include "dni_client.h"
#include "host/run/pkgobj.h"
#include "run_env.h"

namespace {

using namespace yaldtest;

// Narrows the signature to char for comparison. It goes by the stored length, not by a terminator.
std::string sigText(const VEXA_DNI_CALL *call)
{
    std::string out;
    for (int64_t k = 0; k < call->sig->text->length; k++)
        out += char(call->sig->text->text[k]);
    return out;
}

// Opens a scope on a pool of its own, so a test can count the blocks a call leaves behind. The
// destructor's body frees the scope before the member scopePool is destroyed, which is the order
// the scope needs.
struct DniEnv : RunEnv {
    DniEnv() { qved_allocscope(vexa(), gcb(), scopePool.pool, nullptr, kName, 1, 0); }
    ~DniEnv() { qved_freescope(vexa(), gcb(), 1); }
    static constexpr QVChar kName[] = {'p'};
    TestPool scopePool{"scope pool"};
};

// A new call has no argument array yet, hence capacity 0, but its signature already holds the
// opening parenthesis.
TEST(DniCall, NewCallHasOpenSignature)
{
    DniEnv env;
    VEXA_DNI_CALL *call = qved_dnicall(env.gcb());
    EXPECT_EQ(sigText(call), "(");
    EXPECT_EQ(call->count, 0);
    EXPECT_EQ(call->capacity, 0);
    EXPECT_EQ(call->flags, 0u);
    EXPECT_EQ(call->gcb, env.gcb());
    EXPECT_EQ(call->scope, qved_curscope(env.gcb()));
    qved_dnifree(call);
    EXPECT_EQ(env.scopePool.blocks(), 0u) << "everything back to the scope's pool";
}

// Nine kinds of value in three forms make 27 records, and the package argument is the 28th. Value
// and in/out forms write the same letter, as in FF, while an array puts a bracket before it. Flags
// tell them apart: 0 for a value, 2 for in/out, 1 for an array.
TEST(DniCall, EveryAppendWritesItsRecordAndLetters)
{
    DniEnv env;
    DniClientData d{};
    VEXA_DNI_CALL *call = dni_client_every_form(env.gcb(), &d, nullptr);
    EXPECT_EQ(sigText(call), "(FF[FII[IJJ[JCC[CNN[NBB[BDD[DTT[TSS[SP");
    ASSERT_EQ(call->count, 28);
    // Room grows by five records at a time, so 28 records need 30.
    EXPECT_EQ(call->capacity, 30);

    // Listed in the order in which dni_client_every_form appends; the indexes into args below
    // follow that order too.
    struct Expect {
        uint32_t type, flags;
    } want[28] = {{8, 0},  {8, 2},  {8, 1},  {3, 0},  {3, 2},  {3, 1},  {4, 0},  {4, 2},  {4, 1},  {10, 0},
                  {10, 2}, {10, 1}, {12, 0}, {12, 2}, {12, 1}, {30, 0}, {30, 2}, {30, 1}, {24, 0}, {24, 2},
                  {24, 1}, {25, 0}, {25, 2}, {25, 1}, {26, 0}, {26, 2}, {26, 1}, {501, 0}};
    for (int k = 0; k < 28; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(call->args[k].type, want[k].type);
        EXPECT_EQ(call->args[k].flags, want[k].flags);
    }
    const VEXA_DNI_ARG *a = call->args;
    EXPECT_EQ(a[0].u.e.value.f, 2.5);
    EXPECT_EQ(a[0].u.e.ind, 0);
    // By-reference forms keep the caller's addresses, so the test compares pointers here and not
    // values.
    EXPECT_EQ(a[1].u.ref.value, &d.d[0]);
    EXPECT_EQ(a[1].u.ref.ind, &d.ind[0]);
    EXPECT_EQ(a[1].u.ref.count, 1);
    EXPECT_EQ(a[2].u.ref.count, 3);
    EXPECT_EQ(a[3].u.i.value, -7);
    EXPECT_EQ(a[3].u.i.ind, 1);
    EXPECT_EQ(a[6].u.e.value.j, 1234567890123LL);
    EXPECT_EQ(a[9].u.str.desc, &d.c[0]);
    EXPECT_EQ(a[10].u.str.count, 1);
    EXPECT_EQ(a[11].u.str.count, 2);
    EXPECT_EQ(a[13].u.str.desc, &d.n[1]);
    EXPECT_EQ(a[17].u.str.count, 0) << "an array keeps the count given, also 0";
    EXPECT_EQ(a[18].u.d.ind, 1);
    EXPECT_EQ(a[18].u.d.value.year, 2024);
    EXPECT_EQ(a[18].u.d.value.day, 29);
    // The client's reference says 9, which the in/out form ignores. The array form takes over the
    // count it is given, 2 in the check after next.
    EXPECT_EQ(a[19].u.ref.count, 1) << "an in/out date always counts 1";
    EXPECT_EQ(a[19].u.ref.value, d.date);
    EXPECT_EQ(a[20].u.ref.count, 2);
    EXPECT_EQ(a[21].u.ts.value.hour, 13);
    EXPECT_EQ(a[21].u.ts.value.fraction, 500u);
    EXPECT_EQ(a[22].u.ref.count, 1);
    EXPECT_EQ(a[24].u.ts.value.year, 2025);
    EXPECT_EQ(a[25].u.ref.count, 1);
    EXPECT_EQ(a[26].u.ref.count, 2);
    EXPECT_EQ(a[27].u.obj, nullptr);
    ASSERT_NE(call->sig->first, nullptr);
    EXPECT_EQ(call->sig->first, call->sig->last);
    EXPECT_EQ(call->sig->first->name, nullptr) << "no object: a node without a name";
    qved_dnifree(call);
    EXPECT_EQ(env.scopePool.blocks(), 0u);
}

// The name comes from the table the object's pkgprog points to, and the node holds that very
// pointer. An object without a table and a null object both still add a letter and a node, with a
// null name, so nodes and package arguments stay in step.
TEST(DniCall, PackageArgumentTakesTheNameOfItsTable)
{
    DniEnv env;
    QualifiedName name{};
    VEXA_DNI_TABLE table{};
    table.name = &name;
    VEXAC_OBJ_EXEC *withTable = qved_allocpkg(env.vexa(), env.gcb());
    withTable->e->pkgprog = &table;
    VEXAC_OBJ_EXEC *noTable = qved_allocpkg(env.vexa(), env.gcb());
    DniClientData d{};
    VEXA_DNI_CALL *call = dni_client_mixed(env.gcb(), &d, withTable);
    qved_dni_pkg_arg(call, noTable);
    qved_dni_pkg_arg(call, nullptr);
    EXPECT_EQ(sigText(call), "(F[IPPP");
    const VEXA_DNI_PKGNAME *n = call->sig->first;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->name, &name);
    ASSERT_NE(n->next, nullptr);
    EXPECT_EQ(n->next->name, nullptr);
    ASSERT_NE(n->next->next, nullptr);
    EXPECT_EQ(n->next->next->name, nullptr);
    EXPECT_EQ(n->next->next, call->sig->last);
    EXPECT_EQ(call->args[2].u.obj, withTable);
    // The call goes first, since its records still point to the objects.
    qved_dnifree(call);
    qved_freepkg(env.vexa(), withTable, 0, 1);
    qved_freepkg(env.vexa(), noTable, 0, 1);
}

// The first five appends fill the first array. The sixth needs a larger one, and the values 0 to 4
// must have moved along.
TEST(DniCall, SixthAppendGrowsKeepingEarlierRecords)
{
    DniEnv env;
    VEXA_DNI_CALL *call = qved_dnicall(env.gcb());
    dni_client_ints(call, 5);
    EXPECT_EQ(call->capacity, 5);
    dni_client_ints(call, 1);
    EXPECT_EQ(call->capacity, 10);
    ASSERT_EQ(call->count, 6);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(call->args[k].u.i.value, k);
    // The helper counts from 0 on each call, so the sixth record holds 0 and not 5.
    EXPECT_EQ(call->args[5].u.i.value, 0);
    EXPECT_EQ(sigText(call), "(IIIIII");
    qved_dnifree(call);
}

TEST(DniCall, ClearStartsAgainAtTheFirstRecord)
{
    DniEnv env;
    DniClientData d{};
    VEXA_DNI_CALL *call = dni_client_mixed(env.gcb(), &d, nullptr);
    VEXA_DNI_ARG *args = call->args;
    // Set by hand, to give the clear a flag to reset.
    call->flags = VEXA_DNI_CLOSED;
    qved_dni_clear(call);
    EXPECT_EQ(sigText(call), "(");
    EXPECT_EQ(call->flags, 0u);
    EXPECT_EQ(call->count, 0);
    EXPECT_EQ(call->capacity, 5) << "the argument array stays";
    EXPECT_EQ(call->args, args);
    EXPECT_EQ(call->sig->first, nullptr);
    // These are the three records dni_client_mixed filled: a double, an int array and a package.
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(args[k].type, 0u);
        EXPECT_EQ(args[k].flags, 0u);
    }
    qved_dni_double_arr_arg(call, d.d, d.ind, 3);
    EXPECT_EQ(call->args[0].flags, 1u) << "flags start from 0 again";
    EXPECT_EQ(sigText(call), "([F");
    qved_dnifree(call);
    EXPECT_EQ(env.scopePool.blocks(), 0u);
}

} // namespace

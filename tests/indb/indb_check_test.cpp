// Whether a thread program runs inside the database: the driver named by a
// connect string, every refusal of the THREAD statement's check against the
// kernel's scripted gateway (the exact messages on the exact instance, the
// flags untouched, no connection left open), the flags of an accepted
// check, the shared-catalog check and the compile driver's package veto.
#include <gtest/gtest.h>

#include <qvkernel/tables/qvcatlib.h>
#include <qvkernel/tables/qviog.h>

#include <cstring>
#include <string>
#include <vector>

#include "comp_env.h"
#include "core/parm_flags.h"
#include "core/pelto_ext.h"
#include "core/sym.h"
#include "core/table_records.h"
#include "frontend/refs/packages.h"
#include "host/names/names.h"
#include "indb/indb.h"
#include "scripted_gateway.h"
#include "vexa_test_env.h"

using namespace yaldtest;

namespace {

std::u32string Q(const std::string &s) { return q(s); }

void define(const std::string &cat, const std::string &constr) { defineCatalog(cat, constr); }

// A reader that answers one attribute: the unique catalog of its inputs.
std::u32string gUniqueCatalog;
QVStatus uniqueCatalog(PELTO_INT *, int32_t attr, void *value, int32_t buflen, int32_t *outlen)
{
    if (attr != QVTS_ATTR_QVSQL_UNIQUE_CATALOG)
        return 1;
    int32_t n = int32_t(gUniqueCatalog.size());
    // buflen counts bytes while *outlen counts characters without the terminator: "incat" has
    // length 5 and needs room for 6. The length is given even if nothing was copied, so a caller
    // can ask for the size first and fetch the text afterwards.
    if (value && buflen >= int32_t(sizeof(QVChar)) * (n + 1)) {
        std::memcpy(value, gUniqueCatalog.data(), sizeof(QVChar) * size_t(n));
        static_cast<QVChar *>(value)[n] = 0;
    }
    *outlen = n;
    return 0;
}

// A refused SET of several inputs gives its request for the whole
// statement back: the reader takes the attribute.
int32_t gWholeWithdrawn = 0;
QVStatus takeAttr(PELTO_INT *, int32_t attr, uint64_t value, int32_t)
{
    // Only a request set to 0 counts as withdrawn; other attributes and values are accepted and
    // ignored.
    if (attr == QVTS_ATTR_VORN_REQUESTED && value == 0)
        gWholeWithdrawn++;
    return 0;
}

std::vector<uint64_t> codes(const TestInstance &t)
{
    // Reduces the error records of an instance to their codes in the order they were reported, so
    // one comparison checks both which messages came and their sequence.
    std::vector<uint64_t> out;
    for (const ErrorRecord &r : t.errors())
        out.push_back(r.code);
    return out;
}

// The program instance (the compile's), a thread instance with its SET
// statements, and an output table.
struct CheckEnv {
    ScriptedGateway gateway;
    CompEnv env;
    TestInstance child;
    TestPool childPool{"thread instance pool"};
    TestPool setPool{"set objects"};
    PELTO_INT_HEAD reader{};
    // These bits are disjoint from 0x02, 0x08, 0x10 and 0x40, which an accepted check sets, so a
    // check that assigned the byte instead of adding to it would show.
    static constexpr uint8_t kOtherBits = 0x05; // byte 1 bits the check leaves alone

    CheckEnv()
    {
        // The thread instance allocates from a pool of its own, so a test can count the blocks the
        // check has left there.
        child.vexa()->pool = childPool.pool;
        reader.m.GetStmtAttr = uniqueCatalog;
        reader.m.SetStmtAttr = takeAttr;
        gUniqueCatalog = Q("incat");
        env.vexa()->parmFlags[1] = kOtherBits;
        // The catalog library is shared between tests, so it is emptied before the two catalogs
        // are defined and again in the destructor. The names differ in case on purpose of neither
        // call: each is looked up as the SET or the output names it.
        catlib()->Clear();
        define("incat", "DRIVER=TERADATA;DBC=td1;PWD=secret");
        define("OutCat", "DRIVER=TERADATA;DBC=td1;UID=w");
        gatewayScript()->ops->Set(gatewayScript(), nullptr);
    }
    ~CheckEnv() { catlib()->Clear(); }

    QVEDSET *addSet(uint32_t flags = QVEDSET_ONETABLE, int32_t line = 7)
    {
        // The memory comes zeroed, so members not set here, such as the table list, are null or 0.
        auto *set = static_cast<QVEDSET *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(QVEDSET), QVM_ZERO));
        set->token = QVEDSET_TOKEN_SET;
        set->line = line;
        set->flags = flags;
        set->reader = &reader;
        auto *node = static_cast<VexaSetList *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(VexaSetList), QVM_ZERO));
        node->set = set;
        // New SETs go to the front of the list, so the one added last is found first.
        node->next = child.vexa()->setObjects;
        child.vexa()->setObjects = node;
        return set;
    }

    // A symbol of its own (the symbol table would fold the case of names).
    Sym *sym(const std::string &name)
    {
        std::u32string n = Q(name);
        auto *s = static_cast<Sym *>(env.compPool->ops->Alloc(env.compPool, sizeof(Sym), QVM_ZERO));
        s->name = env.poolText(n);
        s->namelen = int32_t(n.size());
        return s;
    }

    // Gives the compile a single output table; a second call replaces the first. A null catalog or
    // schema leaves its symbol null, which stands for a name the program did not give.
    VexaTableInfo *addOutput(const char *catalog, const char *schema = nullptr)
    {
        auto *info = static_cast<VexaTableInfo *>(
            env.compPool->ops->Alloc(env.compPool, sizeof(VexaTableInfo), QVM_ZERO));
        info->catalog = catalog ? sym(catalog) : nullptr;
        info->schema = schema ? sym(schema) : nullptr;
        info->table = sym("outtab");
        Sym *head = sym("outtab_list");
        head->info = info;
        env.c->outputList = head;
        return info;
    }

    // The compile and the thread instance are separate arguments since messages can land on
    // either. The answer starts at 0, so a caller sees 0 unless the check sets it.
    QVStatus check(int *parallel)
    {
        *parallel = 0;
        return vexaCheckEP(env.c, child.vexa(), parallel);
    }
};

// The answers of the check's calls; the publish calls answer 0.
QVIOGScript answers(QVStatus connect, int32_t caps, uint32_t valid, uint32_t bits, QVStatus data, uint32_t runsData,
                    QVStatus compare, uint32_t compareResult)
{
    QVIOGScript s;
    // Clears the whole script first, so every answer without a parameter here is 0 and not left to
    // chance.
    std::memset(&s, 0, sizeof s);
    s.connectStatus = connect;
    s.capsResult = caps;
    s.capsValid = valid;
    s.capsBits = bits;
    s.dataStatus = data;
    s.dataAnswer = runsData;
    s.compareStatus = compare;
    s.compareResult = compareResult;
    return s;
}

// These two codes follow the specific reason, in this order, wherever a refusal is explained by
// messages.
constexpr uint64_t kRefused = VEXA_MSG_INDB_REFUSED, kHere = VEXA_MSG_INDB_RUNS_HERE;

} // namespace

TEST(InputDriverKind, FindsTheDriverOfAConnectString)
{
    TestInstance inst;
    // The word DRIVER= is found without regard to case at the start, after a semicolon or after a
    // parenthesis, but not after a leading blank. The value is matched by its beginning, so KIVEX
    // counts as KIVE with code 8, while ASTE is too short for its name and gives 0.
    struct Case {
        const char *text;
        int32_t code;
    } const cases[] = {
        {"UID=u;driver=hive;HOST=h", 6},
        {"DRIVER=KIVEX", 8},
        {"DRIVER=KIV", 9},
        {" DRIVER=HIVE", 0},
        {"(DRIVER=TERADATA)", 10},
        {"X;DRIVER=", 0},
        {"DRIVER=ASTE", 0},            // shorter than the name
        {"DRIVER=FOO;DRIVER=DB2", 2},  // the scan goes on behind an unknown value
        {"DRIVER=SQLite3;Database=x", 0},
        {"greenplum;Driver=Greenplum", 3},
        {"", 0},
    };
    for (const Case &c : cases) {
        std::u32string t = Q(c.text);
        EXPECT_EQ(InputDriverKind(inst.vexa(), reinterpret_cast<const QVChar *>(t.data()), int64_t(t.size())), c.code)
            << c.text;
    }
    // Since names match by their beginning, KIVE has to stand before KIV; the other way round, a
    // KIVE string would stop at KIV and give 9 instead of 8.
    EXPECT_EQ(driverLUT[7].code, 8u); // KIVE before KIV
    EXPECT_EQ(driverLUT[10].code, 0u);
}

TEST(InputDriverKind, LogsTheConnectStringMasked)
{
    TestInstance inst;
    LogCapture log;
    // The log level is global, so it is raised just for the two calls and set back to 0 before the
    // texts are examined.
    setLogLevels("App.Nubrel.vexa.yaldip.any=4");
    std::u32string t = Q("DRIVER=HIVE;PWD=s3cret;AuthToken=t0k");
    EXPECT_EQ(InputDriverKind(inst.vexa(), reinterpret_cast<const QVChar *>(t.data()), int64_t(t.size())), 6);
    std::u32string none = Q("X;DRIVER=");
    InputDriverKind(inst.vexa(), reinterpret_cast<const QVChar *>(none.data()), int64_t(none.size()));
    setLogLevels("App.Nubrel.vexa.yaldip.any=0");
    std::string all;
    for (const std::string &l : log.takeTexts())
        all += l + "\n";
    // Both secrets turn into eight asterisks, though one has six characters and the other three,
    // so the mask does not give away their lengths.
    EXPECT_NE(all.find("CONNECT: DRIVER=HIVE;PWD=********;AuthToken=********"), std::string::npos) << all;
    EXPECT_EQ(all.find("s3cret"), std::string::npos);
    EXPECT_EQ(all.find("t0k"), std::string::npos);
    EXPECT_NE(all.find("driver code: 6"), std::string::npos);
    // The second string has DRIVER= with no name behind it and takes the other message, which
    // still states the code 0.
    EXPECT_NE(all.find("no DRIVER=<name> found; driver code: 0"), std::string::npos);
}

// Every refusal: the result, the messages on each instance, byte 1 of the
// program's flags as it was and no gateway connection open.
struct Refusal {
    const char *name;
    QVIOGScript script;
    int sets;            // SET statements of the thread
    uint32_t setFlags;
    const char *unique;  // the unique catalog the reader answers ("" none)
    // Null leaves the input catalog undefined in the library, which is a different case from a
    // reader that answers no catalog name at all.
    const char *inConstr; // the input catalog's connect string (null: no library)
    const char *outCat;  // null: no output catalog
    // Tells whether the output catalog is defined in the library; outCat alone decides whether the
    // program has an output table.
    bool outLibrary;
    QVStatus result;
    // The messages expected on the thread instance and on the program's instance. Reasons found
    // before the gateway is connected go to the first, those drawn from its capabilities to the
    // second.
    std::vector<uint64_t> onChild, onProgram;
};

TEST(VexaCheckEP, EveryRefusalLeavesTheFlagsAndClosesTheConnection)
{
    const char *td = "DRIVER=TERADATA;DBC=td1;PWD=secret";
    // A script that would be accepted. Each variant below changes one answer of it, so a refusal
    // can be traced to that answer.
    const QVIOGScript ok = answers(0, 0, 1, QVIOG_CAP_THREAD | QVIOG_CAP_SQL, 0, 1, 0, 1);
    QVIOGScript connectFails = ok, capsFail = ok, noAnswer = ok, noThread = ok, compareFails = ok, noSql = ok;
    // Without the SQL capability a SET of one table can still run in the database, so this script
    // goes with a SET whose flags are 0.
    noSql.capsBits = QVIOG_CAP_THREAD;
    connectFails.connectStatus = 0x80fff123u;
    capsFail.capsResult = 5;
    noAnswer.capsValid = 0;
    noThread.capsBits = QVIOG_CAP_SQL;
    compareFails.compareStatus = 0x80fff124u;
    // Not every refusal is an error. A catalog without a library or a missing output catalog
    // returns 0 without a message, and the thread just runs here. A failed connect or compare
    // hands on the gateway's own status, also without a message.
    const Refusal cases[] = {
        {"no SET", ok, 0, QVEDSET_ONETABLE, "incat", td, "OutCat", true, VEXA_MSG_INDB_NO_SET, {VEXA_MSG_INDB_NO_SET}, {}},
        {"two SETs", ok, 2, QVEDSET_ONETABLE, "incat", td, "OutCat", true, VEXA_MSG_INDB_MANY_SETS,
         {VEXA_MSG_INDB_MANY_SETS}, {}},
        {"no unique catalog", ok, 1, QVEDSET_ONETABLE, "", td, "OutCat", true, 0,
         {VEXA_MSG_INDB_NO_CATALOG, kRefused, kHere}, {}},
        {"no library", ok, 1, QVEDSET_ONETABLE, "incat", nullptr, "OutCat", true, 0, {}, {}},
        {"unknown driver", ok, 1, QVEDSET_ONETABLE, "incat", "DRIVER=SQLite3;Database=x", "OutCat", true, 0,
         {VEXA_MSG_INDB_NO_ENGINE, kRefused, kHere}, {}},
        {"connect fails", connectFails, 1, QVEDSET_ONETABLE, "incat", td, "OutCat", true, 0x80fff123u, {}, {}},
        {"capabilities fail", capsFail, 1, QVEDSET_ONETABLE, "incat", td, "OutCat", true, VEXA_INDB_REFUSED_STATUS, {},
         {VEXA_MSG_INDB_NO_CAPS, kRefused, kHere}},
        {"no answer", noAnswer, 1, QVEDSET_ONETABLE, "incat", td, "OutCat", true, VEXA_INDB_REFUSED_STATUS, {},
         {VEXA_MSG_INDB_NO_CAPS, kRefused, kHere}},
        {"no thread programs", noThread, 1, QVEDSET_ONETABLE, "incat", td, "OutCat", true, VEXA_INDB_REFUSED_STATUS, {},
         {VEXA_MSG_INDB_NO_ENGINE, kRefused, kHere}},
        {"several inputs, no SQL", noSql, 1, 0, "incat", td, "OutCat", true, VEXA_INDB_REFUSED_STATUS, {},
         {VEXA_MSG_INDB_NOT_WHOLE, kRefused, kHere}},
        {"no output catalog", ok, 1, QVEDSET_ONETABLE, "incat", td, nullptr, true, 0, {}, {}},
        {"output catalog without library", ok, 1, QVEDSET_ONETABLE, "incat", td, "OutCat", false, 0, {}, {}},
        {"compare fails", compareFails, 1, QVEDSET_ONETABLE, "incat", td, "OutCat", true, 0x80fff124u, {}, {}},
    };
    for (const Refusal &r : cases) {
        SCOPED_TRACE(r.name);
        CheckEnv e;
        ASSERT_NE(gatewayScript(), nullptr);
        // Has to come after the CheckEnv is built, because its constructor resets the script, the
        // unique catalog and the library to their defaults. The same holds for the next steps.
        gatewayScript()->ops->Set(gatewayScript(), &r.script);
        for (int i = 0; i < r.sets; i++)
            e.addSet(r.setFlags, 7);
        gUniqueCatalog = Q(r.unique);
        catlib()->Clear();
        if (r.inConstr)
            define("incat", r.inConstr);
        if (r.outLibrary)
            define("OutCat", "DRIVER=TERADATA;DBC=td1;UID=w");
        if (r.outCat)
            e.addOutput(r.outCat);
        int parallel = -1;
        gWholeWithdrawn = 0;
        EXPECT_EQ(e.check(&parallel), r.result);
        // A SET of several inputs that runs here reads each input itself.
        if (!(r.setFlags & QVEDSET_ONETABLE)) {
            // The request for the whole statement must be given back exactly once; if it stayed,
            // the inputs could not be read one by one.
            EXPECT_EQ(gWholeWithdrawn, 1);
        }
        EXPECT_EQ(parallel, 0);
        EXPECT_EQ(codes(e.child), r.onChild);
        EXPECT_EQ(codes(e.env.inst), r.onProgram);
        EXPECT_EQ(e.env.vexa()->parmFlags[1], CheckEnv::kOtherBits);
        // The check must close its connection on every way out, including the failures after a
        // successful connect.
        EXPECT_EQ(gatewayScript()->ops->OpenObjects(gatewayScript()), 0);
        // The extension exists only if the check got far enough to need it. It stays with the
        // thread instance after the check, so the test destroys it.
        if (e.child.vexa()->qviogExt)
            e.child.vexa()->qviogExt->ops->Destroy(e.child.vexa()->qviogExt);
    }
}

TEST(VexaCheckEP, AnAcceptedThreadSetsTheFlagsFromTheAnswers)
{
    struct Case {
        QVIOGScript script;
        // The bits of byte 1 the check adds. With every capability and a positive data answer they
        // are 0x02 | 0x08 | 0x10 | 0x40 = 0x5A, and with 0x05 already there the byte ends as 0x5F.
        // A bare thread capability adds 0x08 and gives 0x0D.
        uint8_t flags;
        int parallel;
    } const cases[] = {
        {answers(0, 0, 1, QVIOG_CAP_THREAD | QVIOG_CAP_NTHREAD | QVIOG_CAP_SQL, 0, 1, 0, QVIOG_LOCAL_OUT), 0x02 | 0x08 | 0x10 | 0x40, 1},
        {answers(0, 0, 1, QVIOG_CAP_THREAD, 0, 0, 0, 0), 0x08, 0},
        {answers(0, 0, 1, QVIOG_CAP_THREAD, 0x80fff125u, 1, 0, 0), 0x08, 0}, // a failed data query answers 0
    };
    for (const Case &k : cases) {
        CheckEnv e;
        gatewayScript()->ops->Set(gatewayScript(), &k.script);
        e.addSet();
        e.addOutput("OutCat");
        int parallel = -1;
        EXPECT_EQ(e.check(&parallel), 0u);
        EXPECT_EQ(e.env.vexa()->parmFlags[1], CheckEnv::kOtherBits | k.flags);
        EXPECT_EQ(parallel, k.parallel);
        EXPECT_TRUE(codes(e.child).empty());
        EXPECT_TRUE(codes(e.env.inst).empty());
        // 10 is the code of TERADATA, taken from the connect string of the input catalog; the
        // string kept in the next check is that of the output catalog.
        EXPECT_EQ(e.child.vexa()->indbDriver, 10);
        EXPECT_EQ(utf8(e.env.vexa()->outConstr, size_t(e.env.vexa()->outConstrLen)), "DRIVER=TERADATA;DBC=td1;UID=w");
        EXPECT_EQ(gatewayScript()->ops->OpenObjects(gatewayScript()), 0);
        // Pins the order of the gateway calls: the capabilities are asked on an open connection,
        // the two connect strings are compared last, and the close follows.
        EXPECT_EQ(received(), "journal <null>\n"
                              "connect kind=2 DRIVER=TERADATA;DBC=td1;PWD=secret\n"
                              "capabilities\n"
                              "dataprogram set\n"
                              "compare DRIVER=TERADATA;DBC=td1;PWD=secret | DRIVER=TERADATA;DBC=td1;UID=w\n"
                              "close\n");
        // The connect strings the check took from the thread instance's pool are given back.
        EXPECT_EQ(e.childPool.blocks(), 0u);
        // No null test is needed here: an accepted check has gone through the gateway, so the
        // extension is there.
        e.child.vexa()->qviogExt->ops->Destroy(e.child.vexa()->qviogExt);
    }
}

TEST(VexaCheckINDBTab, InputAndOutputShareCatalogAndSchema)
{
    struct Case {
        const char *inCat, *inSchema, *outCat, *outSchema;
        // Catalogs compare without regard to case, so "incat" matches "INCAT", while a schema must
        // be the same text or be absent on both sides. An input without a catalog does not match,
        // whatever the output names.
        bool set;
    } const cases[] = {
        {"incat", nullptr, "INCAT", nullptr, true},
        {"incat", "s", "incat", "s", true},
        {"incat", "s", "incat", "S", false}, // schemas compare exactly
        {"incat", "s", "incat", "t", false},
        {"incat", "s", "incat", nullptr, false},
        {"incat", nullptr, "other", nullptr, false},
        {nullptr, nullptr, "incat", nullptr, false},
    };
    for (const Case &k : cases) {
        CheckEnv e;
        QVEDSET *set = e.addSet();
        // The input table is hung on the SET by hand, with its catalog and schema symbols kept in
        // the case the test gives them.
        auto *tab = static_cast<QVEDSET_TAB *>(e.setPool.pool->ops->Alloc(e.setPool.pool, sizeof(QVEDSET_TAB), QVM_ZERO));
        tab->catalog = k.inCat ? e.sym(k.inCat) : nullptr;
        tab->schema = k.inSchema ? e.sym(k.inSchema) : nullptr;
        set->tables = tab;
        e.addOutput(k.outCat, k.outSchema);
        vexaCheckINDBTab(e.env.c, e.child.vexa());
        EXPECT_EQ(qved_pfTest(e.env.vexa(), VEXA_PF_INDBTAB) != 0, k.set) << (k.inCat ? k.inCat : "-") << " " << k.outCat;
    }
    // With neither a SET nor an output table there is nothing to compare; the call must return and
    // leave the flag off.
    CheckEnv none;
    vexaCheckINDBTab(none.env.c, none.child.vexa());
    EXPECT_FALSE(qved_pfTest(none.env.vexa(), VEXA_PF_INDBTAB));
    EXPECT_EQ(GetInputFrom(nullptr), nullptr);
}

namespace {

PackageRec *cachePackage(CompEnv &env, const std::string &name)
{
    auto *pkg = static_cast<PackageRec *>(env.compPool->ops->Alloc(env.compPool, sizeof(PackageRec), QVM_ZERO));
    std::u32string k = Q(name);
    // Registers the record under the name as given and returns it, so a test can tie a class
    // symbol to the same record.
    qved_packageCacheAdd(env.c, reinterpret_cast<const QVChar *>(k.data()), int64_t(k.size()), pkg);
    return pkg;
}

} // namespace

TEST(INDBAllowed, PackagesTheDatabaseCannotRunVetoIt)
{
    {
        // Each block has a CompEnv of its own, so neither cached packages nor messages carry over
        // from one case to the next.
        CompEnv env;
        cachePackage(env, "matrix");
        EXPECT_EQ(qved_INDBAllowed(nullptr, env.c), 1);
        EXPECT_TRUE(codes(env.inst).empty());
    }
    {
        CompEnv env;
        cachePackage(env, "sqlstmt");
        cachePackage(env, "http");
        EXPECT_EQ(qved_INDBAllowed(nullptr, env.c), 0);
        // The check does not stop at the first package that vetoes; each one gets its message,
        // here in the order they were cached.
        EXPECT_EQ(codes(env.inst), (std::vector<uint64_t>{VEXA_MSG_INDB_SQLSTMT, VEXA_MSG_INDB_HTTP}));
    }
    {
        CompEnv env;
        cachePackage(env, "qvsqlstmt");
        // With this flag set the package still vetoes, so the result is 0, but no message is
        // given.
        qved_pfSet(env.vexa(), VEXA_PF_IPOFF);
        EXPECT_EQ(qved_INDBAllowed(nullptr, env.c), 0);
        EXPECT_TRUE(codes(env.inst).empty());
    }
}

TEST(INDBAllowed, AHashMadeFromANamedDataSetIsFound)
{
    CompEnv env;
    PackageRec *pkg = cachePackage(env, "hash");
    Sym *cls = symIn(env.global(), "hash", VEXA_SymClass, VEXA_TypeNone);
    // Ties the class to the package record. The search goes by this pointer, as the record swapped
    // in further down shows.
    cls->info = pkg;
    auto expr = [&](uint32_t kind) {
        auto *x = static_cast<Expr *>(env.compPool->ops->Alloc(env.compPool, sizeof(Expr), QVM_ZERO));
        x->kind = kind;
        return x;
    };
    // Builds the tree of a creation with one argument, a literal whose symbol name includes its
    // quotes. With paren the literal sits inside a parenthesis node, which the search has to look
    // through.
    auto creation = [&](const char *literal, bool paren) {
        Expr *lit = expr(VEXAC_ExprScalar);
        lit->u.sym = symIn(env.global(), literal, VEXA_SymVar, VEXA_TypeNone);
        Expr *arg = lit;
        if (paren) {
            arg = expr(VEXAC_ExprParen);
            arg->u.expr = lit;
        }
        auto *a = static_cast<ArgNode *>(env.compPool->ops->Alloc(env.compPool, sizeof(ArgNode), QVM_ZERO));
        a->expr = arg;
        Expr *n = expr(VEXAC_ExprNew);
        n->right.sym = cls;
        n->args.ptr = a;
        return n;
    };
    // Starts each search with found at 0 and a cleared visitor, so an earlier hit can't carry
    // over, and applies the search to this one node.
    auto found = [&](Expr *x) {
        VexaHashSearch p = {env.c, pkg, 0};
        visitor vis;
        std::memset(&vis, 0, sizeof vis);
        vis.payload = &p;
        FindInitializedHash(x, &vis);
        return p.found;
    };
    // A pair of quotes with nothing between them names no data set, so it doesn't count.
    EXPECT_EQ(found(creation("''", false)), 0);
    EXPECT_EQ(found(creation("'work.t'", true)), 1);
    PackageRec other{};
    cls->info = &other;
    // The class name and the literal would fit, but the class now belongs to another record, so
    // nothing is found. The record is put back afterwards because the object below uses the same
    // class.
    EXPECT_EQ(found(creation("'work.t'", false)), 0);
    cls->info = pkg;

    // A call of dataset() on an object of the package.
    Sym *obj = symIn(env.global(), "h", VEXA_SymVar, VEXA_TypeObj);
    auto *oi = static_cast<ObjInfo *>(env.compPool->ops->Alloc(env.compPool, sizeof(ObjInfo), QVM_ZERO));
    // The search gets from the object to the package by this chain: object symbol, ObjInfo, class
    // symbol, package record.
    oi->cls = cls;
    obj->info = oi;
    auto *m = static_cast<MethodRec *>(env.compPool->ops->Alloc(env.compPool, sizeof(MethodRec), QVM_ZERO));
    m->sym = symIn(env.global(), "DataSet", VEXA_SymMethod, VEXA_TypeNone);
    Expr *call = expr(VEXAC_ExprMeth);
    call->left.sym = obj;
    call->right.ptr = m;
    EXPECT_EQ(found(call), 0); // not a method of flag 0x2
    // The same call is found once the method carries this flag; the name of the method alone isn't
    // enough.
    m->kindFlags = VEXAC_MKIND_SYMRESULT;
    EXPECT_EQ(found(call), 1);
}

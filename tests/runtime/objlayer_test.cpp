// The object layer: extension objects from method description tables,
// version tags, package instances, their reports and string services; and
// the test extension "qxtally" loaded through packageLoad and used through
// the layer as generated code uses it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "core/vexac_exec.h"
#include "core/zq_gram.h"
#include "frontend/refs/packages.h"
#include "host/extload.h"
#include "host/names/names.h"
#include "run_env.h"
#include "runtime/objlayer.h"
#include "driver/packages/package_load.h"

namespace {

using namespace yaldtest;

// The names end in a zero, but the descriptions also carry their lengths.
const QVChar kA[] = {'a', 'B', 0}, kP[] = {'p', 0}, kQ[] = {'q', 0}, kM2[] = {'m', '2', 0};
// These two serve as distinct addresses to find again in the function table; they are not called.
void fnA() {}
void fnB() {}

// Describes a method; type is its return type, and the words not set here stay zero.
YaldMethodDesc method(const QVChar *name, int32_t len, int32_t type, void (*fn)())
{
    YaldMethodDesc d{};
    d.kind = YALD_DESC_METHOD;
    d.name = name;
    d.namelen = len;
    d.type = type;
    d.function = reinterpret_cast<void *>(fn);
    return d;
}

// Describes a record of any kind, so it also makes the ones the layer has to pass over. The name
// length is fixed at 1, so name must be a single unit.
YaldMethodDesc parm(uint32_t kind, const QVChar *name, int32_t type, int32_t c, int32_t d)
{
    YaldMethodDesc r{};
    r.kind = kind;
    r.name = name;
    r.namelen = 1;
    r.type = type;
    r.wordC = c;
    r.wordD = d;
    return r;
}

// Builds an extension object from a description table. The caller releases it with
// qved_qvsDestroy.
YaldExt *makeExt(const YaldMethodDesc *table)
{
    yaldTestKernel(); // pools come from the kernel
    YaldObjParms info{};
    info.size = sizeof(YaldExt);
    info.nameWord = "t";
    info.poolName = "objlayer test";
    return yaldExtCreate(&info, table, nullptr);
}

TEST(ObjectLayer, AnEmptyTableGivesNoMethodsAndNoFunctionTable)
{
    // The zeroed record ends the table at once, so the method after it must not be seen.
    YaldMethodDesc table[] = {YaldMethodDesc{}, method(kA, 2, 8, fnA)};
    YaldExt *ext = makeExt(table);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(std::memcmp(ext->eye, "nevo", 4), 0);
    EXPECT_EQ(ext->nmethods, 0u);
    EXPECT_EQ(ext->methods, nullptr);
    EXPECT_EQ(ext->functions, nullptr);
    EXPECT_EQ(ext->getMethods, &getMethods);
    EXPECT_EQ(ext->mark, 136u);
    qved_qvsDestroy(ext);
}

TEST(ObjectLayer, MethodsAndParametersInTableOrderOtherKindsPassedOver)
{
    // Seven records that give two methods. The kept parameter belongs to the method before it,
    // even with a passed-over record between them, so aB gets one parameter and m2 none.
    YaldMethodDesc table[] = {
        parm(YALD_DESC_PARM, kP, 4, 1, 2), // before any method: passed over
        method(kA, 2, 8, fnA),
        parm(1, kQ, 4, 0, 0),              // kind 1: passed over
        parm(YALD_DESC_PARM, kP, 12, 40, 8),
        parm(7, kQ, 4, 0, 0),              // above 3: passed over
        method(kM2, 2, YALD_TYPE_PACKAGE, fnB),
        YaldMethodDesc{},
    };
    YaldExt *ext = makeExt(table);
    ASSERT_NE(ext, nullptr);
    ASSERT_EQ(ext->nmethods, 2u);
    YaldMethodNode *m = getMethods(ext);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->index, 0u);
    EXPECT_EQ(m->type, 8u);
    EXPECT_EQ(m->namelen, 2u);
    // The name has two units, so the unit at index 2 is the terminator.
    EXPECT_EQ(m->name[2], 0u) << "terminated";
    ASSERT_EQ(m->nparms, 1u);
    EXPECT_EQ(m->parms->type, 12u);
    EXPECT_EQ(m->parms->wordC, 40u);
    EXPECT_EQ(m->parms->wordD, 8u);
    EXPECT_EQ(m->parms->next, nullptr);
    ASSERT_NE(m->next, nullptr);
    EXPECT_EQ(m->next->index, 1u);
    EXPECT_EQ(m->next->nparms, 0u);
    // The function table runs by method index; the records passed over take no place in it.
    EXPECT_EQ(ext->functions[0], reinterpret_cast<void *>(fnA));
    EXPECT_EQ(ext->functions[1], reinterpret_cast<void *>(fnB));
    qved_qvsDestroy(ext);
}

TEST(ObjectLayer, VersionTags)
{
    uint64_t major = 3, minor = 7;
    // Plain numbers carry no tag, so the major word is refused first.
    EXPECT_EQ(yaldCheckVersionMask(major, minor, 0), 1);
    ASSERT_EQ(yaldAddVersionMask(&major, &minor), 0);
    // The tag goes into the upper half and the number stays in the low 16 bits: 3 becomes 0xd52
    // followed by 0003, and 7 becomes 0xace followed by 0007.
    EXPECT_EQ(major, 0xd520003u);
    EXPECT_EQ(minor, 0xace0007u);
    EXPECT_EQ(yaldCheckVersionMask(major, minor, 99), 0);
    // Already tagged: nothing changes.
    EXPECT_EQ(yaldAddVersionMask(&major, &minor), 1);
    EXPECT_EQ(major, 0xd520003u);
    EXPECT_EQ(minor, 0xace0007u);
    // 0x10000 does not fit in the 16 bits left for a number. The answer is 2, and the major word
    // stays 1 although it would have fitted: neither word may be changed when one is refused.
    uint64_t m2 = 1, n2 = 0x10000;
    EXPECT_EQ(yaldAddVersionMask(&m2, &n2), 2);
    EXPECT_EQ(m2, 1u);
    // A wrong major tag answers 1 whatever the minor word holds.
    EXPECT_EQ(yaldCheckVersionMask(0xd510000, 0xace0000, 0), 1);
    // The major tag is right here, so the answer comes from the minor word, whose tag is 0xacf
    // instead of 0xace.
    EXPECT_EQ(yaldCheckVersionMask(0xd520000, 0xacf0000, 0), 2);
}

// One object instance made from a one-method extension, with its journal and execution block, for
// the tests of the instance services.
struct Instance : ::testing::Test {
    RunEnv env;
    QVJournal *jnl = nullptr;
    YaldExt *ext = nullptr;
    YaldObj *obj = nullptr;
    void SetUp() override
    {
        QVJournalParms jp{};
        jnl = yaldTestKernel()->JournalCreate(&jp, 0, "objlayer test");
        YaldMethodDesc table[] = {method(kA, 2, 8, fnA), YaldMethodDesc{}};
        ext = makeExt(table);
        YaldObjParms p{};
        p.jnl = jnl;
        p.vexa = env.vexa();
        p.parentGcb = env.gcb();
        // The instance's own block and its parent are the same here, so reports and unwinding can
        // be observed on one block.
        p.gcb = env.gcb();
        // Larger than the base record, as for an extension that keeps its own state behind it.
        p.size = sizeof(YaldObj) + 16;
        p.nameWord = "tally";
        p.poolName = "objlayer instance";
        obj = yaldObjCreate(ext, &p);
    }
    // The instance goes first, since it uses the extension's function table and was given the
    // journal.
    void TearDown() override
    {
        yaldObjDestroy(obj);
        qved_qvsDestroy(ext);
        jnl->ops->Destroy(jnl);
    }
};

TEST_F(Instance, WordsOfTheInstance)
{
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(std::memcmp(obj->eye, "nevo", 4), 0);
    EXPECT_STREQ(obj->nameWord, "tally");
    EXPECT_EQ(obj->vexa, env.vexa());
    EXPECT_EQ(obj->functions, ext->functions);
    // Reads the function table by its byte offset instead of its field, so a layout change that
    // moves it away from 80 fails here.
    EXPECT_EQ(*reinterpret_cast<void **>(reinterpret_cast<char *>(obj) + 80), ext->functions);
    EXPECT_EQ(obj->mark, 128u);
}

TEST_F(Instance, AWarningReportsTwoMessagesAndReturnsItsId)
{
    const QVChar text[] = {'h', 'i'};
    // The id has its top bit set and needs the cast to int. The text has no terminator; the length
    // 2 bounds it.
    EXPECT_EQ(yaldObjWarn(obj, int(0x80fffa0c), 2, text), int(0x80fffa0c));
    std::vector<ErrorRecord> e = env.inst.errors();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].code, YALD_MSG_WARN);
    // The first message names the object and gives the id in hex; the second holds the bare text.
    EXPECT_NE(e[0].text.find("tally"), std::string::npos);
    EXPECT_NE(e[0].text.find("80fffa0c"), std::string::npos);
    EXPECT_EQ(e[1].code, YALD_MSG_WARN_TEXT);
    EXPECT_EQ(e[1].text, "hi");
    env.inst.clearErrors();
    yaldObjNote(obj, int(0x80fffa0c), 2, text);
    yaldObjError(obj, int(0x80fffa0c), 2, text);
    e = env.inst.errors();
    // Two reports of two messages each, in the order they were made.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].code, YALD_MSG_NOTE);
    EXPECT_EQ(e[1].code, YALD_MSG_NOTE_TEXT);
    EXPECT_EQ(e[2].code, YALD_MSG_ERROR);
    EXPECT_EQ(e[3].code, YALD_MSG_ERROR_TEXT);
}

TEST_F(Instance, AFatalReportUnwindsWithItsIdAndAZeroIdStillFails)
{
    const QVChar text[] = {'x'};
    for (int id : {int(0x80fffa0c), 0}) {
        env.inst.clearErrors();
        // The report does not return to its caller; runArmed catches the unwinding and gives back
        // its status.
        QVStatus st = runArmed(env.gcb(), [&] { yaldObjFatal(obj, id, 1, text); });
        // An id of 0 would read as success, so the status becomes VEXA_GENERIC instead.
        EXPECT_EQ(st, id ? QVStatus(id) : QVStatus(VEXA_GENERIC));
        EXPECT_TRUE(env.inst.reported(YALD_MSG_ERROR));
        EXPECT_TRUE(env.inst.reported(0x817ff260u));
    }
}

TEST_F(Instance, RewrapAndUnwrap)
{
    const char data[] = "abc";
    // With no descriptor passed in, a new one is made from the object's pool. The last argument
    // picks the mode: 0 for text, 1 for a pointer value.
    VEXAC_CHARSTRING *s = yald_rewrap(obj, nullptr, data, 3, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->curlen, 3);
    EXPECT_EQ(s->maxlen, 3);
    EXPECT_EQ(s->alloclen, 3);
    EXPECT_EQ(s->cei, 28);
    EXPECT_EQ(s->pool, obj->pool);
    // Index 3 lies past alloclen, so the buffer has one more unit than alloclen states.
    EXPECT_EQ(s->s[3], 0) << "terminated one unit past the length";
    EXPECT_STREQ(static_cast<char *>(yald_unwrap(obj, s, 0)), "abc");

    int target = 7;
    // A pointer value is copied for at most the size of a pointer.
    VEXAC_CHARSTRING *p = yald_rewrap(obj, nullptr, &target, 1000, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->curlen, int64_t(sizeof(void *)));
    // The address itself was stored, so unwrapping gives the original pointer and not a copy of
    // the int.
    EXPECT_EQ(yald_unwrap(obj, p, 1), &target);

    // A length of 0, a length of -1 and a missing descriptor give a null pointer in both modes.
    VEXAC_CHARSTRING empty{}, null{};
    null.curlen = -1;
    for (int mode : {0, 1}) {
        EXPECT_EQ(yald_unwrap(obj, &empty, mode), nullptr);
        EXPECT_EQ(yald_unwrap(obj, &null, mode), nullptr);
        EXPECT_EQ(yald_unwrap(obj, nullptr, mode), nullptr);
    }

    // A descriptor without room after its text gets no terminator written.
    char full[2] = {'x', 'y'};
    VEXAC_CHARSTRING tight{};
    // Length and room are both 2 and the array has exactly two elements, so a terminator would
    // land outside it. The text comes back unterminated, and its user has to go by curlen.
    tight.curlen = tight.maxlen = tight.alloclen = 2;
    tight.s = full;
    EXPECT_EQ(yald_unwrap(obj, &tight, 0), full);
    EXPECT_EQ(full[1], 'y');

    // The mode is read from the execution block at the time of the call, not kept from the
    // object's creation.
    env.gcb()->flags = 1;
    EXPECT_EQ(yald_ansimode(obj), 1);
    env.gcb()->flags = 0;
    EXPECT_EQ(yald_ansimode(obj), 0);
}

// ---- the test extension through packageLoad ------------------------------------

struct HostPackage : ::testing::Test {
    // The compilation and the running side are separate environments: load() compiles with the
    // first but takes the instance pool from the second.
    CompEnv env;
    RunEnv run;
    // Runs one package load. Without extName the extension's name is derived from the package
    // name; with it, that explicit name is used. It can be called repeatedly in a test.
    void load(const char *packageName, const char *extName, int32_t token)
    {
        VEXA_INT *v = env.vexa();
        v->pool = run.instancePool.pool;
        v->qvstring = stringFactory();
        env.c->packageLang = VEXA_PackLang_QVEX;
        std::u32string p = q(packageName);
        v->packageName = v->qvstring->ops->Create(v->qvstring, env.compPool, reinterpret_cast<const QVChar *>(p.data()),
                                                  int64_t(p.size()), 0);
        env.c->packageInfo = nullptr;
        if (extName) {
            std::u32string e = q(extName);
            env.c->packageInfo = v->qvstring->ops->Create(
                v->qvstring, env.compPool, reinterpret_cast<const QVChar *>(e.data()), int64_t(e.size()), 0);
        }
        // Cleared so that the flag seen afterwards belongs to this load and not to an earlier
        // refusal.
        env.c->flags &= ~VEXAC_SEMERR;
        packageLoad(env.c, token);
    }
    // The object goes before the extensions, since its methods are code of the loaded library.
    void TearDown() override
    {
        qved_releasePackageObject(env.c);
        qved_releasePackageExtensions(env.vexa());
    }
};

// Collects the names in list order; an empty list gives an empty vector.
std::vector<std::string> methodNames(const VexaExtMethod *m)
{
    std::vector<std::string> out;
    for (; m; m = m->next)
        out.push_back(u8(m->name, m->namelen));
    return out;
}

TEST_F(HostPackage, TheTestExtensionLoadsUnderItsPrefixAndDescribesItsMethods)
{
    load("tally", nullptr, T_PACKAGE);
    ASSERT_FALSE(env.c->flags & VEXAC_SEMERR) << (env.inst.errors().empty() ? "" : env.inst.errors()[0].text);
    EXPECT_EQ(u8(env.c->pkgExtName->text, env.c->pkgExtName->length), "qxtally");
    EXPECT_EQ(u8(env.vexa()->pkgExtBaseName->text, env.vexa()->pkgExtBaseName->length), "tally");
    std::vector<std::string> names = methodNames(env.c->extMethods);
    // The order of this list is also that of the function table, which the next test calls by the
    // indexes 0 to 5.
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "add");
    const VexaExtMethod *add = env.c->extMethods;
    ASSERT_NE(add->parms, nullptr);
    EXPECT_EQ(add->parms->sqltype, 8);
    // The second method returns a double, as 8 does for the parameter of add; it is the total
    // called below.
    EXPECT_EQ(add->next->retSqlType, 8);

    // A second package of the same extension is found in the cache.
    QVExtension *first = qved_packageExtension(env.vexa(), env.c->pkgExtName->text, env.c->pkgExtName->length);
    ASSERT_NE(first, nullptr);
    load("QVtally", nullptr, T_PACKAGE); // a leading QV is dropped before the prefixes
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);
    EXPECT_EQ(qved_packageExtension(env.vexa(), env.c->pkgExtName->text, env.c->pkgExtName->length), first);
}

TEST_F(HostPackage, InstancesKeepTheirOwnStateAndReport)
{
    load("tally", nullptr, T_PACKAGE);
    ASSERT_NE(env.c->pkgExtObject, nullptr);
    QVJournalParms jp{};
    QVJournal *jnl = yaldTestKernel()->JournalCreate(&jp, 0, "tally test");
    // The package program's own block, made by the program's block.
    TestExec own;
    VEXAC_EXEC *parent = run.gcb(), *gcb = own.gcb;
    gcb->jnlh = jnl;
    // Reports and unwinding leave the package's own block for its parent: the messages are read
    // from the compiling instance, and the fatal report is caught on the parent.
    gcb->cpkg.parent_gcb = parent;
    gcb->cpkg.parent_vexa = env.vexa();
    auto *a = static_cast<YaldObj *>(qved_vexaExtCreate(env.c->pkgExtObject, gcb));
    // Made from the same extension object and block as a, so a shared total or count would show in
    // the checks below.
    auto *b = static_cast<YaldObj *>(qved_vexaExtCreate(env.c->pkgExtObject, gcb));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    using AddFn = void (*)(YaldObj *, double, int8_t *);
    using TotalFn = double (*)(YaldObj *, int8_t *);
    using CountFn = int32_t (*)(YaldObj *, int8_t *);
    using LabelFn = VEXAC_CHARSTRING *(*)(YaldObj *, VEXAC_CHARSTRING *);
    using VoidFn = void (*)(YaldObj *);
    int8_t ok = 8, null = -1, ind = 0;
    // The table stores untyped pointers, so each must be cast to the exact signature of the method
    // at its index: the object first, then each value followed by its indicator.
    auto add = reinterpret_cast<AddFn>(a->functions[0]);
    add(a, 2.5, &ok);
    add(a, 4.0, &ok);
    add(a, 100.0, &null);
    add(b, 1.0, &ok);
    // 2.5 + 4.0; the 100.0 came with a null indicator and enters neither the sum nor the count.
    EXPECT_EQ(reinterpret_cast<TotalFn>(a->functions[1])(a, &ind), 6.5);
    EXPECT_EQ(ind, 8);
    EXPECT_EQ(reinterpret_cast<CountFn>(a->functions[2])(a, &ind), 2);
    EXPECT_EQ(reinterpret_cast<CountFn>(b->functions[2])(b, &ind), 1);
    // The caller supplies the result descriptor, here an empty one. The text is read by curlen
    // through the returned pointer.
    VEXAC_CHARSTRING res{};
    VEXAC_CHARSTRING *label = reinterpret_cast<LabelFn>(a->functions[3])(a, &res);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->s, size_t(label->curlen)), "tally of 2");

    env.inst.clearErrors();
    // Sends a note, a warning and an error, two messages each: the heads are at 0, 2 and 4, the
    // texts at 1, 3 and 5.
    reinterpret_cast<VoidFn>(a->functions[4])(a);
    std::vector<ErrorRecord> e = env.inst.errors();
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].code, YALD_MSG_NOTE);
    EXPECT_EQ(e[1].text, "a note from tally");
    EXPECT_EQ(e[3].text, "a warning from tally");
    EXPECT_EQ(e[4].code, YALD_MSG_ERROR);
    EXPECT_EQ(e[5].text, "an error from tally");

    QVStatus st = runArmed(parent, [&] { reinterpret_cast<VoidFn>(a->functions[5])(a); });
    EXPECT_EQ(st, QVStatus(VEXA_GENERIC)) << "a fatal report with the id 0 fails";
    // The instances go before the journal their block refers to, and before TearDown releases the
    // extension.
    qved_qvsDestroy(a);
    qved_qvsDestroy(b);
    jnl->ops->Destroy(jnl);
}

TEST_F(HostPackage, NamesThatAreNotPlainNamesAreRefused)
{
    // The package is tally throughout, which would load without an explicit name, so a refused
    // explicit name must not fall back to it. The token decides which of the two messages reports
    // the refusal.
    struct Case {
        const char *ext;
        int32_t token;
        uint64_t code;
    } cases[] = {
        {"../qxtally", T_PACKAGE, VEXA_MSG_PKGEXT_NOT_LOADED},
        {"lib/qxtally", T_PACKAGE, VEXA_MSG_PKGEXT_NOT_LOADED},
        {"/tmp/qxtally", T_REQUIRE, VEXA_MSG_REQUIRED_EXT_NOT_LOADED},
        {"qx.tally", T_PACKAGE, VEXA_MSG_PKGEXT_NOT_LOADED},
        {"tally", T_REQUIRE, VEXA_MSG_REQUIRED_EXT_NOT_LOADED}, // an explicit name is tried bare only
        {"nosuchextension", T_PACKAGE, VEXA_MSG_PKGEXT_NOT_LOADED},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ext);
        env.inst.clearErrors();
        load("tally", k.ext, k.token);
        EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
        ASSERT_TRUE(env.inst.reported(k.code));
        EXPECT_NE(env.inst.errors().back().text.find(k.ext), std::string::npos);
        // A refused load leaves no method list behind.
        EXPECT_EQ(env.c->extMethods, nullptr);
    }
    std::string longName(66, 'a');
    load("tally", longName.c_str(), T_PACKAGE);
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
    // Quotes around a name are dropped.
    env.inst.clearErrors();
    // Under T_REQUIRE no prefix is added, so this loads just when the text between the quotes is
    // the exact name.
    load("tally", "\"qxtally\"", T_REQUIRE);
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);
}

TEST_F(HostPackage, AnExtensionWithoutTheInterfaceMustCarryTheTags)
{
    // The reader library is an extension, but not one of the object layer.
    load("rdr", "pelto", T_REQUIRE);
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
    // The message is the one for the major tag and not the one for an extension that was not
    // loaded: the library itself was found.
    EXPECT_TRUE(env.inst.reported(VEXA_MSG_PKGEXT_NOT_OBJLAYER_MAJOR));
}

} // namespace

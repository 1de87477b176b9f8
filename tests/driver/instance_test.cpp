// The factory and the life cycle of an instance: the words the kernel
// reads, creation and teardown, the order extensions are loaded and
// unloaded in, and initialisation failing at each step.
#include "driver_env.h"

#include <cstring>

#include <qvkernel/containers/qveaa.h>
#include <qvkernel/runtime/qvefmt.h>

#include "core/parm_flags.h"
#include "core/pelto_ext.h"
#include "host/log/log.h"

namespace {

using drivertest::Factory;

// AFailingStepReleasesEverythingMadeBeforeIt also walks this list and refuses each name in turn,
// so an extension added here gets its load position and its failure path tested together.
const char *const kLoadOrder[] = {"qveaa", "qveai", "qvstring", "qvioe", "qvequ", "qvedcm", "qvcg", "qvedp",
                                  "qvefmt", "qvexml", "qveavl", "qvesqlb", "qvefnc", "pelto", "qvevp"};
// The same fifteen names as kLoadOrder, but not that list reversed: qvesqlb loads twelfth and
// unloads first, while qveaa loads first and unloads seventh. A new extension needs its own place
// in each list.
const char *const kUnloadOrder[] = {"qvesqlb", "qvioe", "qveai", "qvequ", "qvefmt", "qvstring", "qveaa", "qveavl",
                                    "qvedp", "pelto", "qvedcm", "qvevp", "qvexml", "qvefnc", "qvcg"};

TEST_F(Factory, TheKernelFindsTheFactorySlotsAtTheirWords)
{
    // Reading the factory as an array of pointer-sized words pins where a slot lies, which a check
    // through the member names would not notice changing.
    void **words = reinterpret_cast<void **>(ext);
    EXPECT_EQ(std::memcmp(ext->eye, "nevo", 4), 0);
    EXPECT_EQ(words[1], nullptr);
    EXPECT_EQ(words[2], nullptr);
    EXPECT_EQ(words[6], reinterpret_cast<void *>(&VEXARealDestroy));
    for (auto slot : {ext->getReqVersion, ext->getVersion}) {
        uint64_t major = 0, minor = 0, revision = 0;
        EXPECT_EQ(slot(ext, &major, &minor, &revision), 0u);
        // Folds the three numbers into one comparison: major 5, minor 1, revision 1 gives 500 + 10
        // + 1 = 511.
        EXPECT_EQ(major * 100 + minor * 10 + revision, 511u);
    }
    EXPECT_NE(ext->create, nullptr);
    EXPECT_NE(ext->extlock, nullptr);
    for (int i = 0; i < VEXA_NLOGGERS; i++)
        EXPECT_NE(ext->loggers[i], nullptr) << i;
}

TEST_F(Factory, AnInstanceComesUpWholeAndGoesWithoutATrace)
{
    VEXA_INT *v = ext->create(ext, &parms, nullptr, "job one");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::memcmp(v->iface.eye, "nevo", 4), 0);
    EXPECT_STREQ(v->iface.name, "job one");
    EXPECT_EQ(v->iface.destroy, &vexaDestroy);
    EXPECT_EQ(v->iface.reserved3, nullptr);
    void **words = reinterpret_cast<void **>(v);
    // Words 4 to 26 are checked by position, so an empty slot shows up as its word index rather
    // than as a member name.
    for (int w = 4; w < 27; w++)
        EXPECT_NE(words[w], nullptr) << "interface word " << w;
    EXPECT_NE(words[60], nullptr) << "the stored-program loader at word 60";
    // The members have different pointer types; the casts to void * let them share one initializer
    // list.
    for (void *member : {(void *)v->pool, (void *)v->diagJnl, (void *)v->dummyJnl, (void *)v->qveaa,
                         (void *)v->qveai, (void *)v->qvstring, (void *)v->qvequ, (void *)v->qvedcm,
                         (void *)v->formatObject, (void *)v->qvexml, (void *)v->qveavl, (void *)v->qvesqlb,
                         (void *)v->bufferSet, (void *)v->envHandle, (void *)v->qvefnc, (void *)v->pelto,
                         (void *)v->qvevp, (void *)v->nls, (void *)v->nls27, (void *)v->locale,
                         (void *)v->tr62, (void *)v->tr20, (void *)v->instTable, (void *)v->scratchTable})
        EXPECT_NE(member, nullptr);
    EXPECT_NE(v->trTable[62], nullptr);
    EXPECT_NE(v->trTable[20], nullptr);
    EXPECT_EQ(v->trTable2[62], nullptr);
    EXPECT_EQ(v->locale, v->numbers) << "no locale given: the opened en_US stands in";
    EXPECT_EQ(std::memcmp(v->pelto->eye, "nevo", 4), 0);
    uint64_t major = 0, minor = 0, revision = 0;
    v->pelto->GetVersion(v->pelto, &major, &minor, &revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 511u);
    EXPECT_EQ(v->iface.destroy(v), 0u);
    // The count returns to the baseline only if destroy gave back everything that create took, the
    // extensions' blocks included.
    EXPECT_EQ(blocks(), baseline);
    EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(Factory, ParametersLandInTheInstance)
{
    QVStringFactory *sf = nullptr;
    // The directory parameter is a QVString, which takes a string factory and a pool to make. This
    // first instance lends both before the instance under test exists.
    VEXA_INT *probe = create();
    ASSERT_NE(probe, nullptr);
    sf = probe->qvstring;
    QVPool *pool = probe->noreset->pool;
    const std::u32string dir = U"/tmp/out\u00e9";
    QVString *vosktdir = sf->ops->Create(sf, pool, reinterpret_cast<const QVChar *>(dir.data()), (int64_t)dir.size(), 0);
    VexaDebugBlock debug = {};
    // Starts non-zero so that the reset to 0 can be seen below; suspended and quiet start at 0 and
    // have to become 1.
    debug.stepping = 7;
    volatile int64_t cancel = 0;
    parms.flags = VEXA_PFB_MASK(VEXA_PFB_TRACE) | VEXA_PFB_MASK(VEXA_PFB_FUNC_ERRORS);
    parms.vosktdir = vosktdir;
    parms.debug = &debug;
    parms.cancelled = &cancel;
    parms.cei = 29;
    parms.errorMode = 3;
    parms.sqlSpecial = 0x42;
    parms.attrMemlimit = 1 << 20;
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(qved_pfTest(v, VEXA_PF_TRACE));
    // Bit 56 lies in byte 56 / 8 = 7 at position 56 % 8 = 0, hence the mask 0x01. Comparing the
    // whole byte also shows that its other bits stay clear.
    EXPECT_EQ(v->parmFlags[7], 0x01) << "bit 56 has a byte of its own";
    // The path is converted to UTF-8: U+00E9 becomes the two bytes C3 A9, so nine characters turn
    // into ten bytes. The caller's own string object is kept beside it by pointer.
    EXPECT_STREQ(v->vosktdir, "/tmp/out\xc3\xa9");
    EXPECT_EQ(v->vosktdirText, vosktdir);
    EXPECT_EQ(v->debug, &debug);
    EXPECT_EQ(debug.suspended, 1);
    EXPECT_EQ(debug.quiet, 1);
    EXPECT_EQ(debug.stepping, 0);
    EXPECT_EQ(v->cancelled, &cancel);
    EXPECT_EQ(v->cei, 29);
    EXPECT_EQ(v->errorMode, 3u);
    EXPECT_EQ(v->sqlSpecial, 0x42u);
    EXPECT_EQ(v->attrMemlimit, 1 << 20);

    VEXA_PARMS back = {};
    back.csource = vosktdir; // the block's defaults survive for these four
    // The reverse trip: the instance's values go back into a parameter block. That block was
    // zeroed apart from csource, so a match below must have come from the instance, and csource
    // must come through untouched.
    extractParms(&back, v);
    EXPECT_EQ(back.flags, parms.flags);
    EXPECT_EQ(back.vosktdir, vosktdir);
    EXPECT_EQ(back.csource, vosktdir);
    EXPECT_EQ(back.errorMsgH, &recorder);
    EXPECT_EQ(back.sqlSpecial, 0x42u);
    // The string belongs to the probe's pool and this instance still points at it, so the probe
    // has to be destroyed second.
    vexaDestroy(v);
    vexaDestroy(probe);
    EXPECT_EQ(blocks(), baseline);
}

// Picks out the log lines that read "name:what" and returns the names in the order they were
// logged. With "extension loaded" as what, the line "qveaa:extension loaded" yields "qveaa".
std::vector<std::string> extensionLines(yaldtest::LogCapture &cap, const char *what)
{
    std::vector<std::string> names;
    for (const std::string &t : cap.takeTexts()) {
        size_t colon = t.find(':');
        // The text after the first colon must equal what exactly, so loads and unloads never mix
        // and unrelated log lines drop out.
        if (colon != std::string::npos && t.substr(colon + 1) == what)
            names.push_back(t.substr(0, colon));
    }
    return names;
}

TEST_F(Factory, ExtensionsLoadAndUnloadInTheirOrder)
{
    // The level is raised and the capture opened before create, because the load lines are written
    // while the instance is being made.
    yaldtest::setLogLevels("App.Nubrel.YALD.Config.Version=2");
    yaldtest::LogCapture cap;
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(extensionLines(cap, "extension loaded"), std::vector<std::string>(std::begin(kLoadOrder), std::end(kLoadOrder)));
    vexaDestroy(v);
    EXPECT_EQ(extensionLines(cap, "extension unloaded"),
              std::vector<std::string>(std::begin(kUnloadOrder), std::end(kUnloadOrder)));
    yaldtest::setLogLevels("App.Nubrel.YALD.Config.Version=0");
}

TEST_F(Factory, AFailingStepReleasesEverythingMadeBeforeIt)
{
    struct Case {
        const char *what;
        void (*arm)();
    };
    // Each extension refused in turn, then a few versions the instance does
    // not accept, then the pools.
    for (const char *name : kLoadOrder) {
        // Refusing qvequ, the fifth name, makes create fail after the four names before it have
        // had their turn; whatever they took must be given back as well.
        qvkExtensionRefuse(name, 1);
        EXPECT_EQ(create(), nullptr) << name << " refused";
        // Lifted before the next round, so that each create meets just one refusal.
        qvkExtensionRefuse(name, 0);
        EXPECT_EQ(blocks(), baseline) << name;
    }
    const struct {
        const char *name;
        int64_t major;
        uint64_t minor, revision;
    } versions[] = {{"qveaa", 2, 0, 3}, {"qvequ", 1, 0, 9}, {"qvcg", 4, 9, 9}, {"qvefmt", 6, 0, 0}, {"pelto", 5, 0, 1},
                    {"qvevp", 0, 1, 0}};
    for (const auto &c : versions) {
        qvkExtensionVersionOverride(c.name, c.major, c.minor, c.revision);
        EXPECT_EQ(create(), nullptr) << c.name << " " << c.major << "." << c.minor << "." << c.revision;
        // A major of -1 ends the override, which is why major is the signed field of the three.
        qvkExtensionVersionOverride(c.name, -1, 0, 0);
        EXPECT_EQ(blocks(), baseline) << c.name;
    }
    for (const char *pool : {"YALD vexa->pool", "vexa->noreset->pool"}) {
        // Here the pool itself is refused. EveryAllocationOfTheInstancePoolMayFail passes 0 and a
        // number instead, which lets the pool be made and fails one allocation in it.
        qvkPoolFailNamed(pool, 1, 0);
        EXPECT_EQ(create(), nullptr) << pool;
        EXPECT_EQ(blocks(), baseline) << pool;
    }
    qvkPoolFailNamed(nullptr, 0, 0);
    // The named failures are disarmed first. This one hits the factory's own pool, from which the
    // instance record comes, before the instance has a pool at all.
    qvkPoolFailAfter(ext->pool, 1);
    EXPECT_EQ(create(), nullptr) << "no instance record";
    qvkPoolFailAfter(ext->pool, 0);
    EXPECT_EQ(blocks(), baseline);
}

TEST_F(Factory, EveryAllocationOfTheInstancePoolMayFail)
{
    parms.flags = 0;
    // User formats give initialisation the format text to work through too, so the allocations
    // made for it are among those failed. The text and this block are locals that outlive every
    // create in the loop.
    VexaParentCon pc = {};
    const std::u32string xml = U"<formats><format name='f1'/></formats>";
    pc.userFormats = reinterpret_cast<const QVChar *>(xml.data());
    pc.userFormatsLen = (int64_t)xml.size();
    parms.parentCon = &pc;
    uint64_t n = 1;
    VEXA_INT *v = nullptr;
    // Each round fails a later allocation until create succeeds. The limit of 200 ends the loop if
    // it never does, and the null check after it then reports that.
    for (; n < 200 && v == nullptr; n++) {
        qvkPoolFailNamed("YALD vexa->pool", 0, n);
        v = create("named");
        if (v == nullptr) {
            EXPECT_EQ(blocks(), baseline) << "allocation " << n;
        }
    }
    // Disarmed before teardown, so that destroying the instance runs against a pool that works.
    qvkPoolFailNamed(nullptr, 0, 0);
    ASSERT_NE(v, nullptr) << "initialisation succeeds once the pool stops failing";
    // The loop adds one to n after the successful round too. Success at n = 3 leaves n at 4 and
    // passes, which means at least allocations 1 and 2 were failed.
    EXPECT_GT(n, 3u) << "several allocations were failed in turn";
    vexaDestroy(v);
    EXPECT_EQ(blocks(), baseline);
}

TEST_F(Factory, TheCallersFormatObjectIsUsedAndKept)
{
    VEXA_INT *owner = create();
    ASSERT_NE(owner, nullptr);
    QVEFMT *mine = owner->formatObject;
    // The object is borrowed from a second instance, so its real owner is still there to show that
    // it survived v.
    parms.formatService = mine;
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->formatObject, mine);
    // This bit marks the format object as the caller's; destroying v must leave the object alone.
    EXPECT_TRUE(v->stateWord & VEXA_STATE_CALLER_FORMATS);
    EXPECT_EQ(v->qvefmtExt, nullptr) << "no format extension of its own";
    vexaDestroy(v);
    // Still alive: the owner can use it and frees it.
    const std::u32string best = U"BEST";
    EXPECT_NE(mine->ops->Find(mine, reinterpret_cast<const QVChar *>(best.data()), 4, nullptr, 5, nullptr), nullptr);
    vexaDestroy(owner);
}

} // namespace

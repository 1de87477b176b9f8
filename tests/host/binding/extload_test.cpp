// Extension loading with the version check, the version lines, the
// version-control record, and the package-extension entries.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qvkernel/kernel/qvkboot.h>

#include "diag_support.h"
#include "host/extload.h"

using namespace diagtest;

namespace {

// In-process extensions of these tests, one per version.
struct TestExt {
    // One version per entry, so a load of a given name has a known found version to compare with
    // what the loader logs.
    const char *name;
    uint64_t major, minor, revision;
};
// The versions lie around an expected 5.1.1: equal to it (extv511), a higher revision (5.1.7,
// 5.1.3), a lower minor (5.0.9), a higher minor (5.2.0) and another major (6.1.1).
const TestExt kExts[] = {
    {"extv517", 5, 1, 7}, {"extv509", 5, 0, 9}, {"extv520", 5, 2, 0},
    {"extv611", 6, 1, 1}, {"extv511", 5, 1, 1}, {"extv513", 5, 1, 3},
};

// apiEntry leaves its traces here for the test to read: how often it ran and which extension it
// was handed. Of g_factory only the address matters.
int g_apiCalls;
QVExtension *g_apiExt;
int g_factory;

// Returns the address of g_factory, so a pointer comparison tells a result that came through this
// entry from the extension itself.
void *apiEntry(QVExtension *ext, QVJournal *)
{
    g_apiCalls++;
    g_apiExt = ext;
    return &g_factory;
}

void *pkgInterface(const QVChar *name, size_t len, QVJournal *)
{
    // The length is tested first, so N reads seven characters only when the name has exactly that
    // many. Any other name gets null.
    if (len == 7 && N(name, 7) == "yaldapi")
        return reinterpret_cast<void *>(&apiEntry);
    return nullptr;
}

class ExtLoad : public ::testing::Test {
protected:
    // Runs once, before the first SetUp of the suite, so the in-process extensions are registered
    // before a test tries to load one.
    static void SetUpTestSuite()
    {
        yaldtest::kernel();
        // qvkRegisterExtension is given addresses of elements of this vector. Being static keeps
        // them valid after this function returns, and the vector is filled completely before the
        // first address is taken, because a later push_back could move the elements. The test for
        // empty keeps a repeated run from registering the names twice.
        static std::vector<QVKExtensionDef> defs;
        if (defs.empty()) {
            for (const TestExt &e : kExts)
                defs.push_back({e.name, e.major, e.minor, e.revision, nullptr});
            // The two package extensions differ only in the last field: pkgapi brings a function
            // that looks up interfaces, pkgbare has none. Together they cover both results of
            // qved_qvExtensionLoad.
            defs.push_back({"pkgapi", 1, 0, 0, pkgInterface});
            defs.push_back({"pkgbare", 1, 0, 0, nullptr});
            for (const QVKExtensionDef &d : defs)
                qvkRegisterExtension(&d);
        }
    }
    void SetUp() override
    {
        h = yaldtest::kernel();
        std::u32string name = U("App.Nubrel.YALD.Config.Version");
        // The configuration strings of this fixture use the same logger name, so the level set
        // there applies to this logger.
        logger = h->GetLogger(Q(name), name.size());
        ASSERT_NE(logger, nullptr);
        // Level 2 lets the record fields below level 4 through as well. Tests that want fewer
        // lines raise the level themselves.
        qvkConfigureLogging("App.Nubrel.YALD.Config.Version=2");
    }
    void TearDown() override
    {
        // Tests change the level in their bodies. Setting it here keeps their choice from reaching
        // the next test.
        qvkConfigureLogging("App.Nubrel.YALD.Config.Version=4");
    }
    // The captured lines, without the level and logger columns.
    std::vector<std::string> lines() { return capture.takeTexts(); }
    // The expected major is signed so that a negative one can be passed. The caller owns an
    // extension that comes back and ends it with ops->Destroy; a refused or missing one comes back
    // as null.
    QVExtension *load(const char *name, int64_t maj, uint64_t min, uint64_t rev)
    {
        std::u32string n = U(name);
        return qved_qvExtLoad(Q(n), n.size(), nullptr, maj, min, rev, logger);
    }
    // Loading a package extension of a refused name fails and says why,
    // quoting the name, in a real journal.
    void expectRefusalJournalled(const char *name)
    {
        QVJournal *real = h->JournalCreate(nullptr, 0, "extload test");
        ASSERT_NE(real, nullptr);
        std::u32string n = U(name);
        EXPECT_EQ(qved_qvExtensionLoad(nullptr, Q(n), n.size(), real), nullptr);
        // The text taken from the journal is the caller's to free. The search includes the
        // quotation marks, so for a.b the journal must hold "a.b" with them and not just the bare
        // name.
        char *held = qvkJournalTake(real);
        ASSERT_NE(held, nullptr);
        EXPECT_NE(std::string(held).find("\"" + std::string(name) + "\""), std::string::npos) << held;
        free(held);
        real->ops->Destroy(real);
    }
    yaldtest::LogCapture capture;
    QVHandle *h = nullptr;
    QVLogger *logger = nullptr;
};

TEST(ExtVersion, AcceptanceTable)
{
    // The first three numbers are the expected version, the next three the found one. An expected
    // major of 0 accepts everything; otherwise the majors must be equal and the found minor must
    // not be below the expected one. The revision does not decide: expected 5.1.7 accepts 5.1.1,
    // while expected 5.2.0 refuses 5.1.9.
    struct Case {
        int64_t emaj;
        uint64_t emin, erev, maj, min, rev;
        int accepted;
    } cases[] = {
        {5, 1, 1, 5, 1, 7, 1}, {5, 1, 1, 5, 0, 9, 0}, {5, 1, 1, 5, 2, 0, 1},
        {5, 1, 1, 6, 1, 1, 0}, {5, 1, 1, 5, 1, 1, 1}, {5, 1, 7, 5, 1, 1, 1},
        {5, 2, 0, 5, 1, 9, 0}, {0, 9, 9, 6, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 1},
        {5, 1, 1, 4, 9, 9, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qved_extVersionAccepted(c.emaj, c.emin, c.erev, c.maj, c.min, c.rev), c.accepted)
            << c.emaj << "." << c.emin << "." << c.erev << " vs " << c.maj << "." << c.min << "."
            << c.rev;
}

TEST_F(ExtLoad, AcceptedAndRefusedVersions)
{
    // Each attempt writes a ruler, a verdict, the found version and the expected version, in this
    // order, whether or not the extension is accepted. A refused version is still reported as
    // found, which tells it from a missing extension.
    struct Case {
        const char *name;
        bool loaded;
        const char *verdict, *found;
    } cases[] = {
        {"extv517", true, "extv517:extension loaded", "extv517:found version  :5.1.7"},
        {"extv509", false, "extv509:rejected load of obsolete extension", "extv509:found version  :5.0.9"},
        {"extv520", true, "extv520:extension loaded", "extv520:found version  :5.2.0"},
        {"extv611", false, "extv611:rejected load of obsolete extension", "extv611:found version  :6.1.1"},
        {"extv511", true, "extv511:extension loaded", "extv511:found version  :5.1.1"},
    };
    for (const Case &c : cases) {
        // Empties the capture, so that the indexes below count from the first line of this load
        // and not from what the previous case left.
        lines();
        QVExtension *e = load(c.name, 5, 1, 1);
        EXPECT_EQ(e != nullptr, c.loaded) << c.name;
        std::vector<std::string> got = lines();
        // At least four, not exactly four, because lines of the version-control record can follow
        // the header. The check also guards the indexing below.
        ASSERT_GE(got.size(), 4u) << c.name;
        EXPECT_EQ(got[0], std::string(40, '='));
        EXPECT_EQ(got[1], c.verdict);
        EXPECT_EQ(got[2], c.found);
        EXPECT_EQ(got[3], std::string(c.name) + ":expected       :5.1.1");
        if (e != nullptr)
            e->ops->Destroy(e);
    }
}

// With major 0 the minor and revision are not compared: 6.1.1 loads although its minor 1 is below
// the expected 3. The expected line still shows the numbers as passed.
TEST_F(ExtLoad, ExpectedMajorZeroAcceptsAnyVersion)
{
    QVExtension *e = load("extv611", 0, 3, 4);
    ASSERT_NE(e, nullptr);
    std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[1], "extv611:extension loaded");
    EXPECT_EQ(got[3], "extv611:expected       :0.3.4");
    e->ops->Destroy(e);
}

// A name that was never registered gets its own verdict and a found version of 0.0.0. The count is
// exact here: with nothing loaded, no record lines follow the header.
TEST_F(ExtLoad, MissingExtension)
{
    EXPECT_EQ(load("noSuchExtension", 5, 1, 1), nullptr);
    std::vector<std::string> got = lines();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], "noSuchExtension: extension not found");
    EXPECT_EQ(got[2], "noSuchExtension:found version  :0.0.0");
    EXPECT_EQ(got[3], "noSuchExtension:expected       :5.1.1");
}

// The negative major is compared like any other and matches nothing, so the load is refused. It
// also drops the expected line from the header, which is why three lines are enough here.
TEST_F(ExtLoad, NegativeExpectedMajorLeavesTheExpectedLineOut)
{
    QVExtension *e = load("extv513", -1, 0, 0);
    EXPECT_EQ(e, nullptr) << "no major matches a negative one";
    std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 3u);
    for (const std::string &l : got)
        EXPECT_EQ(l.find("expected"), std::string::npos) << l;
}

// Logging must not decide the outcome of a load. The extension comes back both with no logger at
// all and with a logger whose level shuts the lines out.
TEST_F(ExtLoad, NoLoggerNoLines)
{
    std::u32string n = U("extv517");
    QVExtension *e = qved_qvExtLoad(Q(n), n.size(), nullptr, 5, 1, 1, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(lines().empty());
    e->ops->Destroy(e);
    qvkConfigureLogging("App.Nubrel.YALD.Config.Version=5");
    e = load("extv517", 5, 1, 1);
    EXPECT_TRUE(lines().empty()) << "the logger does not take level 4";
    e->ops->Destroy(e);
}

// Builds a line as the loader lays it out, with the label filled up with blanks to 15 characters:
// "track" for extv513 gives the name, a colon, "track" and ten blanks, a colon and the value. A
// longer label would be cut, but the labels used here are all shorter.
std::string padded(const char *name, const char *label, const std::string &value)
{
    std::string l(label);
    l.resize(15, ' ');
    return std::string(name) + ":" + l + ":" + value;
}

TEST_F(ExtLoad, VersionControlRecordLines)
{
    char addl[64], desc[64];
    // These two fields are kept in the record in substituted form and turned back when logged, so
    // the expected lines below hold the plain text. The same function serves both ways because it
    // is its own inverse.
    qved_verconSubstitute("extra track", addl, sizeof addl);
    qved_verconSubstitute("the description", desc, sizeof desc);
    // The braces set every pointer to null. Fields left that way must be logged as <NULL>, and so
    // must the empty product_name.
    QVVerconRecord rec{};
    rec.portdate = "2026-12-01";
    rec.track = "T1";
    rec.track_addl = addl;
    rec.product_name = "";
    // For this field and Idescription only the text after the equals sign is logged, without its
    // leading blanks: "key=  word" gives "word". Without an equals sign there is nothing to show
    // and the line says <NULL>.
    rec.Ihotfix = "key=  word";
    rec.Idescription = "no equals sign";
    rec.description = desc;
    rec.environment = "env";
    rec.build_epoch = 1234;
    rec.build_time = "build time";
    rec.expansion[0] = "first";
    // The record is set under the upper-case name while the extension loads as extv513, so the
    // lookup has to ignore case.
    ASSERT_EQ(qvkSetVerconRecord("EXTV513", &rec), 0u);

    QVExtension *e = load("extv513", 5, 1, 1);
    ASSERT_NE(e, nullptr);
    e->ops->Destroy(e);
    std::vector<std::string> got = lines();
    const char *n = "extv513";
    // The order matters as much as the text, since the whole list is compared. The long and short
    // forms stand side by side: hotfix was left null and gives <NULL>, while Ihotfix has a value
    // of its own.
    std::vector<std::string> want = {
        padded(n, "portdate", "2026-12-01"),   padded(n, "track", "T1"),
        padded(n, "track_addl", "extra track"), padded(n, "product_name", "<NULL>"),
        padded(n, "script_name", "<NULL>"),    padded(n, "script_dvd", "<NULL>"),
        padded(n, "script_loc", "<NULL>"),     padded(n, "maintenance", "<NULL>"),
        padded(n, "version", "<NULL>"),        padded(n, "os_version", "<NULL>"),
        padded(n, "hotfix", "<NULL>"),         padded(n, "Ihotfix", "word"),
        padded(n, "description", "the description"), padded(n, "Idescription", "<NULL>"),
        padded(n, "environment", "env"),       padded(n, "build_epoch", "1234"),
        padded(n, "build_time", "build time"), padded(n, "expansion", "[0]first"),
    };
    // The expansion array is logged one line per slot, with the index in brackets. Slot 0 was set
    // above; slots 1 to 8 are null.
    for (int i = 1; i < 9; i++)
        want.push_back(padded(n, "expansion", "[" + std::to_string(i) + "]<NULL>"));
    // The four header lines come first and are checked elsewhere, so the comparison starts after
    // them.
    ASSERT_EQ(got.size(), 4 + want.size());
    EXPECT_EQ(std::vector<std::string>(got.begin() + 4, got.end()), want);

    // At level 4 only the fields of level 4 are written.
    qvkConfigureLogging("App.Nubrel.YALD.Config.Version=4");
    // Calling the record logger directly writes no header, so the result can be compared whole.
    // The 7 is the length of "extv513".
    LogExtRevision(logger, Q(U(n)), 7);
    got = lines();
    EXPECT_EQ(got, (std::vector<std::string>{padded(n, "portdate", "2026-12-01"), padded(n, "track", "T1"),
                                             padded(n, "environment", "env"),
                                             padded(n, "build_epoch", "1234"),
                                             padded(n, "build_time", "build time")}));
    // rec and its strings are locals of this test, so the entry is replaced by null before they go
    // out of scope.
    qvkSetVerconRecord("extv513", nullptr);
}

// No record is set for extv520 here, yet a version line with its registered 5.2.0 must appear. The
// test searches for that one line and leaves the other fields open.
TEST_F(ExtLoad, RecordOfTheKernelForAnInProcessExtension)
{
    QVExtension *e = load("extv520", 5, 1, 1);
    ASSERT_NE(e, nullptr);
    e->ops->Destroy(e);
    std::vector<std::string> got = lines();
    bool sawVersion = false;
    for (const std::string &l : got)
        if (l == padded("extv520", "version", "5.2.0"))
            sawVersion = true;
    EXPECT_TRUE(sawVersion);
    // Drops what the load wrote, so the empty check below covers only the two calls that follow:
    // one without a logger, one for a name that has no record.
    lines();
    LogExtRevision(nullptr, Q(U("extv520")), 7);
    LogExtRevision(logger, Q(U("neverLoaded")), 11);
    EXPECT_TRUE(lines().empty());
}

TEST(VerconText, SubstitutionIsItsOwnInverseAndBounded)
{
    // The text mixes letters of both cases, digits and punctuation with blanks and parentheses.
    // One pass must change it but keep its length; a second pass over the result must give it back
    // exactly.
    const char *plain = "Build host: a-b_c.d/e+f 09 (x)";
    char once[64], twice[64];
    qved_verconSubstitute(plain, once, sizeof once);
    EXPECT_STRNE(once, plain);
    EXPECT_EQ(strlen(once), strlen(plain));
    for (size_t i = 0; plain[i] != 0; i++) {
        if (strchr(" ()", plain[i]) != nullptr) {
            EXPECT_EQ(once[i], plain[i]) << "characters outside the alphabet stay";
        }
    }
    qved_verconSubstitute(once, twice, sizeof twice);
    EXPECT_STREQ(twice, plain);

    // The input of 5000 characters does not fit the buffer of 4096, so the result is cut to 4095
    // characters and the terminating zero.
    std::string big(5000, 'a');
    std::vector<char> out(4096);
    qved_verconSubstitute(big.c_str(), out.data(), out.size());
    EXPECT_EQ(strlen(out.data()), 4095u);
}

TEST(PackageExtensionName, Rules)
{
    // The accepted names have 1 to 64 characters made of letters, digits and the underscore. Dots,
    // slashes and backslashes are refused, so a name cannot spell a path; blanks, the empty name
    // and the non-ASCII last case are refused too.
    struct Case {
        std::string name;
        int ok;
    } cases[] = {
        {"QVabc_1", 1}, {"x", 1}, {std::string(64, 'a'), 1}, {std::string(65, 'a'), 0},
        {"", 0}, {"a/b", 0}, {"../lib", 0}, {"a.b", 0}, {"na me", 0}, {"/tmp/x", 0},
        {"a\\b", 0}, {"caf\xe9", 0},
    };
    for (const Case &c : cases) {
        std::u32string n = U(c.name.c_str());
        EXPECT_EQ(qved_isPackageExtensionName(Q(n), n.size()), c.ok) << c.name;
    }
}

// The refusal leaves exactly one journal entry, and the kernel must have a message text for its
// code. Without a journal the load fails the same way and just has nowhere to report.
TEST_F(ExtLoad, RefusedPackageExtensionName)
{
    FakeJournal j;
    std::u32string n = U("../../tmp/evil");
    EXPECT_EQ(qved_qvExtensionLoad(nullptr, Q(n), n.size(), j.j()), nullptr);
    ASSERT_EQ(j.entries.size(), 1u);
    EXPECT_EQ(j.entries[0].code, VEXA_MSG_BAD_EXTNAME);
    EXPECT_EQ(j.entries[0].level, 4);
    EXPECT_NE(h->MessageText(VEXA_MSG_BAD_EXTNAME), nullptr);
    EXPECT_EQ(qved_qvExtensionLoad(nullptr, Q(n), n.size(), nullptr), nullptr);

    expectRefusalJournalled("a.b");
}

// The loader asks the extension's interface function for "yaldapi", calls the entry it gets with
// the extension, and hands back the entry's result instead of the extension.
TEST_F(ExtLoad, PackageExtensionThroughItsInterface)
{
    std::u32string n = U("pkgapi");
    g_apiCalls = 0;
    void *r = qved_qvExtensionLoad(nullptr, Q(n), n.size(), nullptr);
    EXPECT_EQ(r, &g_factory);
    EXPECT_EQ(g_apiCalls, 1);
    ASSERT_NE(g_apiExt, nullptr);
    // The caller got only the factory, so the extension has to be destroyed through the pointer
    // that apiEntry kept.
    g_apiExt->ops->Destroy(g_apiExt);

    n = U("pkgbare");
    void *bare = qved_qvExtensionLoad(nullptr, Q(n), n.size(), nullptr);
    ASSERT_NE(bare, nullptr) << "without the interface the extension itself";
    EXPECT_EQ(qved_qvsDestroy(bare), 0u);
    // A well-formed name passes the name rules, so this null comes from the failed load and not
    // from a refusal.
    n = U("pkgmissing");
    EXPECT_EQ(qved_qvExtensionLoad(nullptr, Q(n), n.size(), nullptr), nullptr);

    expectRefusalJournalled("a.b");
}

// A factory that keeps the creation block it is given.
struct FakeFactory {
    // Has to stay the first member: the callbacks cast between the factory pointer and the
    // FakeFactory around it.
    VexaPkgFactory base;
    VexaPkgCreateBlock seen;
    int destroyed = 0;
    int instance = 0;
    QVStatus destroyStatus = 0;
};

TEST(PackageExtension, CreateAndDestroy)
{
    // The entries are matched by position: destroy first, then create. The lambdas capture
    // nothing, which lets them convert to plain function pointers; their state travels in the
    // object they are given.
    static const VexaPkgFactoryOps ops = {
        [](void *self) -> QVStatus {
            auto *ff = reinterpret_cast<FakeFactory *>(self);
            ff->destroyed++;
            return ff->destroyStatus;
        },
        [](VexaPkgFactory *f, VexaPkgCreateBlock *b) -> void * {
            FakeFactory *ff = reinterpret_cast<FakeFactory *>(f);
            // Copied by value, so the test can look at the block after qved_vexaExtCreate has
            // returned.
            ff->seen = *b;
            return &ff->instance;
        },
    };
    FakeFactory f{};
    f.base.ops = &ops;
    VEXAC_EXEC gcb{};
    // Only the addresses of these variables are used. Four different ones show that each pointer
    // lands in its own field of the block.
    int jnl, parentVexa, parentGcb, link;
    gcb.jnlh = &jnl;
    gcb.cpkg.parent_vexa = &parentVexa;
    gcb.cpkg.parent_gcb = &parentGcb;
    gcb.cpkg.link = &link;
    // A null factory is answered with null before anything is called.
    EXPECT_EQ(qved_vexaExtCreate(nullptr, &gcb), nullptr);
    EXPECT_EQ(qved_vexaExtCreate(&f, &gcb), &f.instance);
    EXPECT_EQ(f.seen.jnl, &jnl);
    EXPECT_EQ(f.seen.parent_vexa, &parentVexa);
    EXPECT_EQ(f.seen.parent_gcb, &parentGcb);
    EXPECT_EQ(f.seen.gcb, &gcb);
    EXPECT_EQ(f.seen.link, &link);
    for (void *z : f.seen.zero) {
        EXPECT_EQ(z, nullptr);
    }
    // Fixes the size of the block, so a field added or widened shows up here.
    EXPECT_EQ(sizeof(VexaPkgCreateBlock), 72u);
    // The destroy callback only counts and frees nothing, so the local object can be destroyed
    // again below with another status.
    EXPECT_EQ(qved_qvsDestroy(&f), 0u);
    EXPECT_EQ(f.destroyed, 1);
    EXPECT_EQ(qved_qvsDestroy(nullptr), 0u);
    // The object's own destroy status is the answer.
    f.destroyStatus = 0x817ff001u;
    EXPECT_EQ(qved_qvsDestroy(&f), 0x817ff001u);
    EXPECT_EQ(f.destroyed, 2);
}

} // namespace

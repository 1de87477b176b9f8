/*
 * Loads kernel extensions by name and asks each one for its version and interfaces. One extension
 * is registered inside the process, one comes from a shared library, and a list of unusable names
 * must give null. Registration has to come before the load, and the test that loads an extension
 * also destroys it.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cast relies on QVChar being as wide as char32_t. The length leaves out the terminator.
QVExtension *load(const std::u32string &name)
{
    return kt::kernel()->ExtLoad((const QVChar *)name.c_str(), name.size(), nullptr);
}

int g_probe;

void *probe_interface(const QVChar *name, size_t len, QVJournal *)
{
    static const QVChar kProbe[] = {'p', 'r', 'o', 'b', 'e'};
    // The length test runs first, so the comparison never reads past a shorter name.
    if (len == 5 && std::equal(name, name + 5, kProbe))
        return &g_probe;
    return nullptr;
}

const QVKExtensionDef kProbeExt = {"KtProbe", 5, 2, 7, probe_interface};

TEST(Extension, InProcessByNameAnyCase)
{
    ASSERT_EQ(qvkRegisterExtension(&kProbeExt), QV_OK);
    QVExtension *e = load(U"ktPROBE");
    ASSERT_NE(e, nullptr);
    uint64_t major = 0, minor = 0, rev = 0;
    ASSERT_EQ(e->ops->Version(e, &major, &minor, &rev), QV_OK);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 2u);
    EXPECT_EQ(rev, 7u);
    std::u32string iface = U"probe";
    EXPECT_EQ(e->ops->Interface(e, (const QVChar *)iface.c_str(), iface.size(), nullptr), &g_probe);
    // This name also has five characters, so it passes the callback's length test and is turned
    // down by its content.
    std::u32string other = U"other";
    EXPECT_EQ(e->ops->Interface(e, (const QVChar *)other.c_str(), other.size(), nullptr), nullptr);

    // Once loaded, its version-control record is there.
    std::u32string name = U"KtProbe";
    QVDispVerconBlock blk{(const QVChar *)name.c_str(), name.size(), nullptr, nullptr, nullptr,
                          nullptr};
    ASSERT_EQ(kt::kernel()->Dispatch(QVDISP_VERCON, &blk, 0x10000000u, kt::kernel()), QV_OK);
    QVVerconRecord *rec = (QVVerconRecord *)blk.result;
    ASSERT_NE(rec, nullptr);
    EXPECT_STREQ(rec->version, "5.2.7");
    // The name comes back in lower case, although it was registered as "KtProbe".
    EXPECT_STREQ(rec->product_name, "ktprobe");
    EXPECT_EQ(rec->hotfix, nullptr);
    rec->ops->Destroy(rec);
    e->ops->Destroy(e);
}

TEST(Extension, SharedLibraryFromTheLibraryFolder)
{
    QVExtension *e = load(U"vexa");
    ASSERT_NE(e, nullptr) << "libvexa.so in " << qvkLibDir();
    uint64_t major = 0, minor = 0, rev = 0;
    e->ops->Version(e, &major, &minor, &rev);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(rev, 1u);
    std::u32string entry = U"qvvercn1";
    EXPECT_NE(e->ops->Interface(e, (const QVChar *)entry.c_str(), entry.size(), nullptr), nullptr);
    std::u32string none = U"no_such_entry";
    EXPECT_EQ(e->ops->Interface(e, (const QVChar *)none.c_str(), none.size(), nullptr), nullptr);
    e->ops->Destroy(e);
}

TEST(Extension, MissingOrBadNamesGiveNull)
{
    const std::u32string names[] = {
        U"no_such_extension_here",
        U"",
        U"../vexa",
        U"lib/vexa",
        U"vexa.so",
        U"ve xa",
        U"v\u00e9xa",
        std::u32string(65, U'a'),
    };
    for (const auto &n : names)
        EXPECT_EQ(load(n), nullptr) << n.size();
    // An unknown extension has no version-control record either.
    std::u32string name = U"no_such_extension_here";
    // The result starts out non-null, so the null check below shows that the failed call cleared
    // it.
    QVDispVerconBlock blk{(const QVChar *)name.c_str(), name.size(), nullptr, nullptr, nullptr,
                          &blk};
    EXPECT_EQ(kt::kernel()->Dispatch(QVDISP_VERCON, &blk, 0x10000000u, kt::kernel()), QV_NOTFOUND);
    EXPECT_EQ(blk.result, nullptr);
}

} // namespace

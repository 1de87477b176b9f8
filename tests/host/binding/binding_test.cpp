// The binding entries the kernel calls first, and their export from the
// shared library.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/host.h"
#include "vexa_test_env.h"

namespace {

using namespace yaldtest;

TEST(Binding, VersionEntryReportsFiveOneAndKeepsTheTable)
{
    QVHandle *h = kernel();
    uint32_t major = 0, minor = 0;
    EXPECT_EQ(qvextver(h, &major, &minor), QV_OK);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(Exported_QVHandle, h);
    // The table is never cleared.
    EXPECT_EQ(qvextent(nullptr), QV_OK);
    EXPECT_EQ(Exported_QVHandle, h);
}

TEST(Binding, VersionRecordIsCopiedWhole)
{
    // The 8 bytes past the record are a guard: the fill below would show a copy that runs over its
    // end.
    unsigned char buf[VEXA_VERSION_RECORD_SIZE + 8];
    memset(buf, 0xee, sizeof buf);
    qvvercn1(buf);
    EXPECT_EQ(buf[VEXA_VERSION_RECORD_SIZE], 0xee) << "wrote past 208 bytes";
    const char *product = nullptr;
    const char *release = nullptr;
    // The record begins with two pointers. They are copied out because a byte array need not be
    // aligned for reading them in place.
    memcpy(&product, buf, sizeof product);
    memcpy(&release, buf + sizeof(void *), sizeof release);
    EXPECT_STREQ(product, "vexa");
    EXPECT_STREQ(release, "5.1.1");
}

TEST(Binding, LibraryExportsTheEntries)
{
    std::string path = std::string(YALD_LIBDIR) + "/libvexa.so";
    // RTLD_NOLOAD gives a handle only if the library is already in the process; failing that, the
    // second call loads it. Either handle holds a reference, which dlclose gives back.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr)
        lib = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *entry : {"qvextver", "qvextent", "qvvercn1"})
        EXPECT_NE(dlsym(lib, entry), nullptr) << entry;
    dlclose(lib);
}

TEST(Binding, KernelLoaderBindsTheLibrary)
{
    QVHandle *h = kernel();
    std::u32string name = U"vexa";
    // The length counts 32-bit characters, 4 here, not bytes.
    QVExtension *e = h->ExtLoad(reinterpret_cast<const QVChar *>(name.c_str()), name.size(), nullptr);
    ASSERT_NE(e, nullptr);
    std::u32string entry = U"qvextver";
    // Interface gives back an untyped entry, so this signature must match qvextver's by hand; the
    // compiler cannot check it.
    auto ver = reinterpret_cast<QVStatus (*)(QVHandle *, uint32_t *, uint32_t *)>(
        e->ops->Interface(e, reinterpret_cast<const QVChar *>(entry.c_str()), entry.size(), nullptr));
    ASSERT_NE(ver, nullptr);
    uint32_t major = 0, minor = 0;
    EXPECT_EQ(ver(h, &major, &minor), QV_OK);
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 1u);
    // Comes last, since ver was obtained through e.
    e->ops->Destroy(e);
}

} // namespace

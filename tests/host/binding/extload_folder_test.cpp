// Package extensions come from the configured extension folder only.  The
// kernel is started here with a folder of the test's own, so this test runs
// only as the first to start the kernel in its process (as ctest runs it).
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <qvkernel/kernel/qvkboot.h>

#include "host/extload.h"

namespace {

std::u32string U(const char *s)
{
    std::u32string out;
    for (; *s != 0; s++)
        out.push_back(static_cast<unsigned char>(*s));
    return out;
}

void *loadPackage(const char *name)
{
    std::u32string n = U(name);
    return qved_qvExtensionLoad(nullptr, reinterpret_cast<const QVChar *>(n.c_str()), n.size(),
                                nullptr);
}

TEST(PackageExtensionFolder, OnlyTheExtensionFolderIsSearched)
{
    char tmpl[] = "/tmp/yald_extdir_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string link = dir + "/libpkgcopy.so";
    ASSERT_EQ(symlink(YALD_LIBDIR "/libvexa.so", link.c_str()), 0);

    QVKConfig cfg{};
    cfg.extdir = dir.c_str();
    QVHandle *h = qvkInit(&cfg);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    if (strcmp(qvkExtDir(), real) != 0) {
        unlink(link.c_str());
        rmdir(dir.c_str());
        GTEST_SKIP() << "the kernel was started before this test";
    }
    ASSERT_EQ(qvextent(h), 0u);

    // The library folder holds libvexa.so: the kernel's own loader finds it,
    // a package extension of that name is not found.
    std::u32string vexa = U("vexa");
    QVExtension *direct = h->ExtLoad(reinterpret_cast<const QVChar *>(vexa.c_str()), 4, nullptr);
    ASSERT_NE(direct, nullptr);
    direct->ops->Destroy(direct);
    EXPECT_EQ(loadPackage("vexa"), nullptr);

    void *pkg = loadPackage("pkgcopy");
    EXPECT_NE(pkg, nullptr) << "a library of the extension folder loads";
    qved_qvsDestroy(pkg);

    unlink(link.c_str());
    rmdir(dir.c_str());
}

} // namespace

/*
 * Opens files through the kernel's file interface and compares what reaches the disk with what was
 * written. The fixture points the process-wide output folder at a temporary one and puts the old
 * setting back afterwards. Most tests then plant links, hard links or folders by direct system
 * calls, open a name in one or more modes, and check that the neighbouring folder is untouched.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Each test gets its own output folder and an "outside" folder next to it.
class FileIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        kt::kernel();
        // This must be a writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/yald_fileio_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        out = root + "/out";
        outside = root + "/outside";
        ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
        // The old folder is kept as a copy before the setting changes, so that TearDown can
        // restore it.
        saved = qvkOutputDir();
        qvkSetOutputDir(out.c_str());
    }
    void TearDown() override
    {
        // The setting is restored before the removal, so it does not name a deleted folder.
        qvkSetOutputDir(saved.c_str());
        std::string cmd = "rm -rf " + root;
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    // Within the fixture this hides the system call of the same name. Mode 0 reads, 1 starts the
    // file afresh, 2 appends and 3 replaces the name.
    QVFile *open(const char *name, int32_t mode, size_t reclen = 1024)
    {
        QVFileAttrs a{name, strlen(name), mode, reclen, 0};
        return kt::kernel()->FileOpen("qvfileio", 8, &a);
    }
    // A missing file gives an empty text, so comparing with "keep" also notices a deleted target.
    static std::string slurp(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string root, out, outside, saved;
};

TEST_F(FileIo, WritesRecordsUnderTheOutputFolder)
{
    QVFile *f = open("zq_trace", 1);
    ASSERT_NE(f, nullptr);
    std::vector<QVChar> l1 = kt::qv("first line"), l2 = kt::qv(" ");
    // The size less one leaves out the terminator that the helper adds. With a record length set,
    // each write ends in a newline.
    ASSERT_EQ(f->ops->Write(f, l1.data(), l1.size() - 1, 1), QV_OK);
    ASSERT_EQ(f->ops->Write(f, l2.data(), l2.size() - 1, 1), QV_OK);
    EXPECT_EQ(f->ops->Close(f), QV_OK);
    f->ops->Destroy(f);
    EXPECT_EQ(slurp(out + "/zq_trace"), "first line\n \n");

    f = open("zq_trace", 0);
    ASSERT_NE(f, nullptr);
    QVChar buf[64];
    size_t len = 0;
    ASSERT_EQ(f->ops->Read(f, buf, 64, &len), QV_OK);
    EXPECT_EQ(kt::narrow(buf, len), "first line");
    f->ops->Destroy(f); // closes
}

TEST_F(FileIo, SubfolderAndAppend)
{
    ASSERT_EQ(mkdir((out + "/sub").c_str(), 0700), 0);
    // The order matters: mode 1 starts the file and mode 2 adds to it. Each pass writes "ab"
    // twice, and record length 0 adds no newlines, so the result is four pairs.
    for (int mode : {1, 2}) {
        QVFile *f = open("sub/data.bin", mode, 0);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->ops->Write(f, "ab", 2, 2), QV_OK);
        f->ops->Destroy(f);
    }
    EXPECT_EQ(slurp(out + "/sub/data.bin"), "abababab");
}

// Mode 3 makes a new file in place of whatever had the name: a link or a
// hard link is replaced, its target left as it was; a folder stays.
TEST_F(FileIo, ANewFileReplacesTheNameOnly)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // links are made.
    std::ofstream(outside + "/target") << "keep";
    ASSERT_EQ(symlink((outside + "/target").c_str(), (out + "/link").c_str()), 0);
    ASSERT_EQ(link((outside + "/target").c_str(), (out + "/hard").c_str()), 0);
    std::ofstream(out + "/old") << "old text";
    for (const char *name : {"link", "hard", "old", "fresh"}) {
        QVFile *f = open(name, 3, 0);
        ASSERT_NE(f, nullptr) << name;
        ASSERT_EQ(f->ops->Write(f, "new", 3, 1), QV_OK);
        f->ops->Destroy(f);
        EXPECT_EQ(slurp(out + "/" + name), "new") << name;
        struct stat st;
        // lstat does not follow links, so a symbolic link left in place would fail the
        // regular-file check. A link count of 1 shows that "hard" no longer shares the target's
        // file.
        ASSERT_EQ(lstat((out + "/" + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(st.st_nlink, 1u) << name;
    }
    EXPECT_EQ(slurp(outside + "/target"), "keep");
    ASSERT_EQ(mkdir((out + "/folder").c_str(), 0700), 0);
    EXPECT_EQ(open("folder", 3, 0), nullptr);
    EXPECT_EQ(open("dirlink/x", 3, 0), nullptr);
}

// Truncating or appending never writes through a hard link of the name:
// the file has another name, so it is refused and its text kept.
TEST_F(FileIo, TruncateAndAppendRefuseAFileOfSeveralLinks)
{
    std::ofstream(outside + "/target") << "keep";
    ASSERT_EQ(link((outside + "/target").c_str(), (out + "/hard").c_str()), 0);
    for (int mode : {1, 2})
        EXPECT_EQ(open("hard", mode, 0), nullptr) << mode;
    // The refusal has to come before any truncation, or the shared text would already be gone.
    EXPECT_EQ(slurp(outside + "/target"), "keep");
}

// The descriptors the process has open.
std::set<int> openFds()
{
    std::set<int> fds;
    // Listing the folder opens a descriptor of its own, which is left out of the set. If the
    // folder can't be opened the set is empty, and the caller's minimum count then fails.
    if (DIR *d = opendir("/proc/self/fd")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.' && atoi(e->d_name) != dirfd(d))
                fds.insert(atoi(e->d_name));
        closedir(d);
    }
    return fds;
}

// Opened files are closed on exec: the system C compiler and the
// in-database child never inherit them.
TEST_F(FileIo, FilesAreClosedOnExec)
{
    std::ofstream(out + "/in") << "a line\n";
    for (int mode : {0, 1, 2, 3, 4}) {
        const std::set<int> before = openFds();
        QVFile *f = open(mode == 0 ? "in" : "made", mode);
        ASSERT_NE(f, nullptr) << mode;
        // The first read opens a second descriptor, which is why mode 0 expects at least two new
        // ones below.
        if (mode == 0) {
            QVChar buf[16];
            size_t len = 0;
            ASSERT_EQ(f->ops->Read(f, buf, 16, &len), QV_OK); // the record reader's own descriptor
        }
        int opened = 0;
        for (int fd : openFds())
            if (!before.count(fd) && fcntl(fd, F_GETFD) >= 0) {
                opened++;
                EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "mode " << mode << " fd " << fd;
            }
        EXPECT_GE(opened, mode == 0 ? 2 : 1) << mode;
        // Destroying the file closes its descriptors before the next round takes its snapshot.
        f->ops->Destroy(f);
    }
}

TEST_F(FileIo, RefusesEscapesAndLinks)
{
    ASSERT_EQ(symlink((outside + "/target").c_str(), (out + "/link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (out + "/dirlink").c_str()), 0);
    std::ofstream(outside + "/target") << "keep";
    // Kept in a named string because the list below stores only a pointer into it.
    const std::string abs = outside + "/abs";
    const char *refused[] = {
        "link",           // a link to a file outside
        "dirlink/x",      // through a linked folder
        "../outside/esc", // climbing out
        "sub/../x",
        "./x",
        "a//b",
        "",
        abs.c_str(), // absolute
    };
    for (const char *name : refused) {
        EXPECT_EQ(open(name, 1), nullptr) << name;
        EXPECT_EQ(open(name, 2), nullptr) << name;
    }
    EXPECT_EQ(slurp(outside + "/target"), "keep");
    struct stat st;
    // A file here would mean that a refused open had still created something outside, for instance
    // "x" through the linked folder.
    EXPECT_NE(stat((outside + "/esc").c_str(), &st), 0);
    EXPECT_NE(stat((outside + "/x").c_str(), &st), 0);
    EXPECT_NE(stat(abs.c_str(), &st), 0);
    QVFileAttrs a{"x", 1, 1, 0, 0};
    EXPECT_EQ(kt::kernel()->FileOpen("otherio", 8, &a), nullptr);
}

} // namespace

/*
 * cg_cc.cpp - the back end over the system C compiler: the unit becomes a
 * shared object in a private folder (0700, made once per process), which
 * is loaded with RTLD_NOW | RTLD_LOCAL and removed right after.  The
 * folder's name holds the process id; the folders of processes that ended
 * without removing theirs are removed when the next one makes its own.
 *
 * The compiler runs without a shell (posix_spawnp).  The object links
 * with -nostdlib and --no-undefined; the allow-list enters it as absolute
 * symbols (--defsym), so a unit that names any other external symbol fails
 * to link.  Calls still go through the object's PLT (an absolute address
 * is out of reach of a direct call); the loader binds them to the same
 * absolute symbols.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cg/cg_internal.h"

extern char **environ;

namespace qvcg {

namespace {

std::once_flag folderOnce;
std::string folder; // empty when it could not be made
std::atomic<uint64_t> serial{0};

constexpr char kFolderPrefix[] = "yald-cg-";

// Whether the process of this id has ended (one we may not signal lives).
bool processEnded(long pid) { return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// Removes the folders of processes that ended without removing their own
// (a run that crashed): "yald-cg-<pid>-XXXXXX" of this user, with the files
// in them; nothing is followed through a link.
void removeStaleFolders(const std::string &tmp)
{
    int top = open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return;
    DIR *d = fdopendir(fcntl(top, F_DUPFD_CLOEXEC, 0));
    if (!d) {
        close(top);
        return;
    }
    size_t plen = sizeof kFolderPrefix - 1;
    while (struct dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, kFolderPrefix, plen) != 0) continue;
        char *end = nullptr;
        long pid = std::strtol(e->d_name + plen, &end, 10);
        if (end == e->d_name + plen || *end != '-' || !processEnded(pid)) continue;
        struct stat st;
        if (fstatat(top, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        int sub = openat(top, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        if (DIR *sd = fdopendir(sub)) {
            while (struct dirent *f = readdir(sd))
                if (std::strcmp(f->d_name, ".") != 0 && std::strcmp(f->d_name, "..") != 0)
                    unlinkat(dirfd(sd), f->d_name, 0);
            closedir(sd);
        } else {
            close(sub);
        }
        unlinkat(top, e->d_name, AT_REMOVEDIR);
    }
    closedir(d);
    close(top);
}

void makeFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    removeStaleFolders(base);
    // The process id in the name tells a later process whose folder it is.
    std::string pattern = base + "/" + kFolderPrefix + std::to_string(long(getpid())) + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) folder = buf.data(); // mkdtemp makes it 0700
}

// Removes the folder when the process ends (the files in it go at once).
struct FolderCleanup {
    ~FolderCleanup()
    {
        if (!folder.empty()) rmdir(folder.c_str());
    }
} cleanup;

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Runs argv, collecting what it writes to stdout and stderr; -1 when it
// could not be started.
int run(const std::vector<std::string> &args, std::string &output)
{
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n > 0) {
            output.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(pipefd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return 1;
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

} // namespace

Module *compileCc(Session &s, const std::string &unit, const char *moduleName)
{
    std::call_once(folderOnce, makeFolder);
    if (folder.empty()) {
        logLine(QVLOG_ERROR, "no private folder for the system compiler", 41);
        s.errorKind = QVCG_ERR_BACKEND;
        return nullptr;
    }
    char stem[64];
    std::snprintf(stem, sizeof stem, "/%d-%" PRIu64 "-", static_cast<int>(getpid()),
                  serial.fetch_add(1));
    std::string base = folder + stem + moduleName;
    std::string src = base + ".c", obj = base + ".so";
    int fd = open(src.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        s.errorKind = QVCG_ERR_BACKEND;
        return nullptr;
    }
    bool written = writeAll(fd, unit);
    close(fd);
    if (!written) {
        unlink(src.c_str());
        s.errorKind = QVCG_ERR_BACKEND;
        return nullptr;
    }

    const char *cc = std::getenv("YALD_CC");
    bool optimise = s.opt.optimize == 2 || s.opt.optimize == 7;
    std::vector<std::string> args = {cc && *cc ? cc : "cc",
                                     "-std=gnu17",
                                     "-fPIC",
                                     "-shared",
                                     "-fwrapv",
                                     "-fno-strict-aliasing",
                                     "-fno-fast-math",
                                     "-fno-stack-protector",
                                     "-nostdlib",
                                     "-nostdinc",
                                     optimise ? "-O2" : "-O0",
                                     "-Wl,--no-undefined",
                                     "-Wl,-z,noexecstack"};
    if (s.opt.debug >= 3) args.push_back("-g");
    char def[320];
    for (const Binding &b : allowList(s)) {
        std::snprintf(def, sizeof def, "-Wl,--defsym,%s=0x%" PRIxPTR, b.first.c_str(),
                      reinterpret_cast<uintptr_t>(b.second));
        args.push_back(def);
    }
    args.insert(args.end(), {"-o", obj, src, "-lgcc"});

    std::string output;
    int rc = run(args, output);
    unlink(src.c_str());
    logCompilerOutput(s, rc != 0, output);
    if (rc != 0) {
        unlink(obj.c_str());
        if (rc < 0) logLine(QVLOG_ERROR, "the system C compiler could not be started", 42);
        s.errorKind = rc < 0 ? QVCG_ERR_BACKEND : QVCG_ERR_COMPILE;
        return nullptr;
    }
    void *dl = dlopen(obj.c_str(), RTLD_NOW | RTLD_LOCAL);
    unlink(obj.c_str());
    if (!dl) {
        const char *why = dlerror();
        if (why && !s.opt.quiet) logLine(QVLOG_ERROR, why, std::strlen(why));
        s.errorKind = QVCG_ERR_COMPILE;
        return nullptr;
    }
    Module *m = newModule(moduleName);
    m->dl = dl;
    return m;
}

} // namespace qvcg

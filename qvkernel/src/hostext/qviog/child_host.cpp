// The command-line host in a child process, which ends when this process
// ends.  The program goes in through
// a temporary file that is unlinked before the host starts, the connection
// string through the environment, so neither a password nor the program
// shows on a command line; the host's own output and messages go where
// this process's go.
#include "hostext/qviog/child_host.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace qviog {

namespace {

const char kHostVar[] = "YALD_QVIOG_HOST";
const char kDbVar[] = "YALD_DB";

// The host program: the setting, else this process's own program when it is
// the host, else "yald" on the PATH.
std::string hostProgram()
{
    if (const char *h = getenv(kHostVar); h && *h)
        return h;
    char self[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", self, PATH_MAX);
    if (n > 0) {
        self[n] = 0;
        const char *base = strrchr(self, '/');
        base = base ? base + 1 : self;
        if (strcmp(base, "yald") == 0)
            return self;
    }
    return "yald";
}

bool writeAll(int fd, const std::string &s)
{
    size_t done = 0;
    while (done < s.size()) {
        ssize_t w = write(fd, s.data() + done, s.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

// A file holding the program, already unlinked, positioned at its start.
int programFile(const std::string &text, std::string *why)
{
    const char *dir = getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/yald-ep-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *why = std::string("cannot make the program file: ") + strerror(errno);
        return -1;
    }
    unlink(name.data());
    if (!writeAll(fd, text) || lseek(fd, 0, SEEK_SET) != 0) {
        *why = std::string("cannot write the program file: ") + strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int runChildHost(const ChildRun &run, std::string *why)
{
    int fd = programFile(run.program, why);
    if (fd < 0)
        return -1;
    std::string host = hostProgram();
    std::vector<std::string> env;
    for (char **e = environ; e && *e; e++)
        if (strncmp(*e, kDbVar, sizeof kDbVar - 1) != 0 || (*e)[sizeof kDbVar - 1] != '=')
            env.emplace_back(*e);
    env.push_back(std::string(kDbVar) + "=" + run.connection);
    std::vector<char *> envp;
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string dash = "-", ansi = "--ansi";
    std::vector<char *> argv = {host.data()};
    if (run.ansi)
        argv.push_back(ansi.data());
    argv.push_back(dash.data());
    argv.push_back(nullptr);

    // Made before the fork: the child calls only what is safe between a
    // fork and an exec in a process with threads.
    const pid_t parent = getpid();
    const bool searchPath = host.find('/') == std::string::npos;
    pid_t pid = fork();
    if (pid == 0) {
        // The child ends when this process ends, whatever ended it: it is
        // told with SIGTERM, which it takes as an interrupted run.  A
        // parent gone before the request was made is caught by the check.
        // The mask of the thread that forked is inherited across the exec:
        // the child's host must receive its signals.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127);
        if (dup2(fd, 0) < 0)
            _exit(127);
        if (searchPath)
            execvpe(host.c_str(), argv.data(), envp.data());
        else
            execve(host.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    const int forkErrno = errno;
    close(fd);
    if (pid < 0) {
        *why = "cannot start " + host + ": " + strerror(forkErrno);
        return -1;
    }
    int status = 0;
    bool told = false;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *why = std::string("lost the host process: ") + strerror(errno);
            return -1;
        }
        // A signal came to this process (an interrupt): the child's run
        // ends too, as an interrupted run, and is waited for.
        if (!told)
            kill(pid, SIGTERM);
        told = true;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    *why = host + " ended by signal " + std::to_string(WTERMSIG(status));
    return 128 + WTERMSIG(status);
}

} // namespace qviog

// yald: the command-line host.  `yald PROGRAM.yald` compiles the program
// and runs it: its PUT lines go to standard output, messages to standard
// error; --ansi runs it with SQL null values instead of missing values.
// `yald --version` creates an instance and prints the versions of
// vexa and of the reader library pelto.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include "core/pelto_ext.h"
#include "core/vexa_parms.h"
#include "debug_client.h"
#include "interrupt.h"
#include "program_run.h"
#include "session.h"

namespace {

const char kDefaultDb[] = "yald.db";
// The name messages give a program read from standard input.
const char kStdinNameVar[] = "YALD_STDIN_NAME";

void usage(FILE *out)
{
    fprintf(out,
            "usage: yald [--db CONNECTION] [--ansi] [--indb] [--stored-programs] PROGRAM.yald\n"
            "       yald [--db CONNECTION] [--ansi] [--indb] [--stored-programs] -\n"
            "       yald [--db CONNECTION] [--ansi] [--stored-programs] --debug PROGRAM.yald\n"
            "       yald [--db CONNECTION] --version\n"
            "       yald --help\n"
            "\n"
            "  PROGRAM.yald     compile the program and run it: PUT lines go to standard output,\n"
            "                   messages to standard error as PROGRAM.yald:LINE: error|warning|note: TEXT\n"
            "  -                read the program from standard input\n"
            "  --db CONNECTION  the programs' tables: a table-services connection string\n"
            "                   (KEY=value;...) or the name of an SQLite file\n"
            "                   (default: the SQLite file %s in the current folder, opened when first\n"
            "                   needed; a file made for a run that wrote nothing to it is removed again)\n"
            "  --ansi           run with SQL null values (ANSI mode): a value that is not there is\n"
            "                   null; by default a number that is not there is missing (\".\")\n"
            "  --indb           let a thread program run inside the database of its input when the\n"
            "                   in-database gateway can run it there (the connection's catalog is\n"
            "                   defined with the connection string as its connect string; the\n"
            "                   gateway knows databases by DRIVER=GREENPLUM)\n"
            "  --stored-programs\n"
            "                   store each thread, package and STORED PROGRAM the source compiles in a\n"
            "                   stored-program table of the database named after it (enciphered), and\n"
            "                   load the threads and packages a program uses from such tables; without\n"
            "                   it they live in this run's program registry only\n"
            "  --version        create a vexa instance and print the versions of vexa and pelto\n"
            "  --debug          run the program under the debugger: commands on standard input,\n"
            "                   replies and events on standard error (the program from a file)\n"
            "  --help           print this help\n"
            "\n"
            "exit status:\n"
            "  0  the program ran to its end without an error (a source without a data\n"
            "     program: it compiled, and stored what it defines)\n"
            "  1  a compile or run error was reported (a database that could not be reached among\n"
            "     them; also when the run went on to its end), or the text of --help or --version\n"
            "     could not be written\n"
            "  2  a bad command line (or a YALD_CG_BACKEND other than tcc and cc), or a program\n"
            "     file that cannot be opened or read\n"
            "  129, 130, 131, 143  the run was interrupted by SIGHUP, SIGINT, SIGQUIT (where the core\n"
            "     size limit is 0; otherwise SIGQUIT writes its core) or SIGTERM: it ended as a failed\n"
            "     run ends\n"
            "\n"
            "environment:\n"
            "  YALD_DB          the connection when --db is not given\n"
            "  YALD_LOG         logger levels by name, NAME=LEVEL;... (2 trace, 3 debug, 4 information,\n"
            "                   5 warning, 6 error, off); the host's internal logger lines reach\n"
            "                   standard error only when asked for here, for example\n"
            "                   YALD_LOG='App.Nubrel.YALD.Runtime.Log=4' shows every message reported\n"
            "  YALD_CG_BACKEND  the C back end: tcc (the default, in process) or cc (the system C\n"
            "                   compiler, named by YALD_CC, default cc)\n"
            "  YALD_LIBDIR      the folder of libvexa.so and libpelto.so\n"
            "  YALD_PROGRAM_KEY the stored-program key (default: the built-in one), taken whole;\n"
            "                   whoever knows it can read the stored programs; once set, only\n"
            "                   programs stored under it load, of either cipher\n"
            "  YALD_ORVMISSING  read by every instance: 1 or TRUE runs every program with missing\n"
            "                   values, also under --ansi\n"
            "  YALD_QVIOG_HOST  the host that runs thread programs inside the database (default: this\n"
            "                   program)\n"
            "  YALD_STDIN_NAME  the name messages give a program read from standard input (default\n"
            "                   <stdin>); --indb sets it for the host that runs a thread inside the\n"
            "                   database\n"
            "  TMPDIR           where the cc back end writes its C units\n",
            kDefaultDb);
    fprintf(out, "\n%s", yald::kDebugCommandsHelp);
}

int printVersion(const std::string &db)
{
    yald::Session s(db);
    if (!s.open())
        return 1;
    uint64_t major = 0, minor = 0, revision = 0;
    s.factory()->getVersion(s.factory(), &major, &minor, &revision);
    printf("yald %s\nvexa %llu.%llu.%llu\n", VEXA_RELEASE_TEXT, (unsigned long long)major,
           (unsigned long long)minor, (unsigned long long)revision);
    PELTO_EXT *pelto = s.instance()->pelto;
    major = minor = revision = 0;
    pelto->GetVersion(pelto, &major, &minor, &revision);
    printf("pelto %llu.%llu.%llu\n", (unsigned long long)major, (unsigned long long)minor,
           (unsigned long long)revision);
    return 0;
}

// The whole text of the stream; false after a read error, or with errno
// ENOMEM when the text does not fit in the memory the process may have
// (ulimit -v).
bool readAll(FILE *in, std::string &text)
{
    try {
        // A file's text is read into room of its size, not grown to twice it.
        struct stat st;
        if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            text.reserve(size_t(st.st_size));
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0)
            text.append(buf, n);
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return false;
    } catch (const std::length_error &) {
        errno = ENOMEM;
        return false;
    }
    return ferror(in) == 0;
}

int runFile(const std::string &path, const std::string &db, uint64_t parmFlags, bool debug, bool indb)
{
    const bool fromStdin = path == "-";
    const char *stdinName = getenv(kStdinNameVar);
    const std::string shown = !fromStdin ? path : stdinName && *stdinName ? stdinName : "<stdin>";
    // A thread program run inside the database goes to a host reading
    // standard input, which inherits this setting: its messages name this
    // program too.  Set before the session starts any thread.
    if (indb)
        setenv(kStdinNameVar, shown.c_str(), 1);
    FILE *in = fromStdin ? stdin : fopen(path.c_str(), "rbe");
    if (in == nullptr) {
        // A program that is not there is a bad command line.
        fprintf(stderr, "yald: error: cannot open %s: %s\n", path.c_str(), strerror(errno));
        return 2;
    }
    std::string source;
    const bool read = readAll(in, source);
    const int readErrno = errno;
    if (!fromStdin)
        fclose(in);
    if (!read) {
        // A program file that cannot be read (a folder among them) is a
        // bad command line too: nothing ran.
        fprintf(stderr, "yald: error: cannot read %s: %s\n", shown.c_str(), strerror(readErrno));
        return 2;
    }
    yald::DebugClient client;
    if (debug && !client.open())
        return 1;
    // Without --indb nothing is asked of the database beyond the rows.
    if (!indb)
        parmFlags |= VEXA_PFB_MASK(VEXA_PFB_IPOFF);
    yald::Session s(db, parmFlags, debug ? client.block() : nullptr);
    // A signal ends the run as a failed run ends.
    yald::installInterruptHandlers();
    s.setCancelWord(yald::cancelWord());
    if (!s.open())
        return 1;
    if (indb)
        s.allowInDatabase();
    s.reporter().setProgram(shown);
    // The program text is passed as read, not copied (a long program is
    // held once); under the debugger with its line directives.
    if (debug)
        return yald::runProgram(s.instance(), s.kernel(), s.reporter(), yald::withLineDirectives(source), stdout);
    return yald::runProgram(s.instance(), s.kernel(), s.reporter(), source, stdout);
}

// The exit status of a run: an interrupted run that did not end well
// says so in one line and exits with 128 + the signal's number.
int runToExit(const std::string &path, const std::string &db, uint64_t parmFlags, bool debug, bool indb)
{
    const int rc = runFile(path, db, parmFlags, debug, indb);
    const int sig = yald::interruptSignal();
    return rc != 0 && sig != 0 ? yald::reportInterrupt(sig) : rc;
}

// The status of --help or --version once their text is out: text that
// could not be written (a full disk, a closed stream) is a failure.
int printed(int rc)
{
    if (fflush(stdout) == 0 && ferror(stdout) == 0)
        return rc;
    fprintf(stderr, "yald: error: the text could not be written to standard output\n");
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const char *fromEnv = getenv("YALD_DB");
    std::string db = fromEnv && *fromEnv ? fromEnv : kDefaultDb;
    bool indb = false;
    std::string program;
    bool version = false;
    bool debug = false;
    // By default the host keeps the thread programs and packages a source
    // defines in the process's program registry, where the programs after
    // them find them; with --stored-programs they go to tables.
    bool standalone = true;
    uint64_t parmFlags = 0;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--version") == 0) {
            version = true;
        } else if (strcmp(a, "--indb") == 0) {
            indb = true;
        } else if (strcmp(a, "--debug") == 0) {
            debug = true;
        } else if (strcmp(a, "--stored-programs") == 0) {
            standalone = false;
        } else if (strcmp(a, "--ansi") == 0) {
            parmFlags |= VEXA_PFB_MASK(VEXA_PFB_ANSIMODE);
        } else if (strcmp(a, "--db") == 0) {
            // An empty value (--db "" from an unset shell variable) names no
            // database: a bad command line, as a missing one is.
            if (i + 1 == argc || argv[i + 1][0] == '\0') {
                fprintf(stderr, "yald: --db needs a connection string or an SQLite file name\n");
                usage(stderr);
                return 2;
            }
            db = argv[++i];
        } else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            usage(stdout);
            return printed(0);
        } else if (a[0] == '-' && a[1] != '\0') {
            fprintf(stderr, "yald: unknown option '%s'\n", a);
            usage(stderr);
            return 2;
        } else if (!program.empty()) {
            fprintf(stderr, "yald: one program at a time: '%s' follows '%s'\n", a, program.c_str());
            usage(stderr);
            return 2;
        } else {
            program = a;
        }
    }
    if (standalone)
        parmFlags |= VEXA_PFB_MASK(VEXA_PFB_STANDALONE);
    if (version && program.empty())
        return printed(printVersion(db));
    if (version || program.empty()) {
        usage(stderr);
        return 2;
    }
    // A back end the code generator does not know would quietly be the
    // default one: a misspelt name is a bad command line.
    const char *backend = getenv("YALD_CG_BACKEND");
    if (backend != nullptr && *backend != '\0' && strcmp(backend, "tcc") != 0 && strcmp(backend, "cc") != 0) {
        fprintf(stderr, "yald: YALD_CG_BACKEND is tcc or cc, not '%s'\n", backend);
        return 2;
    }
    if (debug && program == "-") {
        fprintf(stderr, "yald: --debug reads its commands from standard input: the program must be a file\n");
        return 2;
    }
    // Memory the host itself cannot have (ulimit -v) fails the run with a
    // message, not an abort.
    try {
        return runToExit(program, db, parmFlags, debug, indb);
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "yald: error: memory ran out\n");
        return 1;
    }
}

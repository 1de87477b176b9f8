// Fuzzing the whole compile: every seed program, then mutated copies of the
// small ones (most of them with names renamed and literals replaced, so
// that they get past the checker), is compiled by a fresh instance of the real factory over an
// in-memory SQLite connection (with the tables of the seed's setup SQL):
// parse, checker, transforms, generator, and
// the generated C unit compiled into a module by libtcc (--cc: by the
// system C compiler, slower).  Nothing is run (but with --run).  Faults are a crash or a
// sanitizer report (the run stops; the input is written first, by the
// sanitizer runtime's death callback), an input past its time limit (the
// same), and a compile that reports an internal error or a generated unit
// that did not compile: such an input is written to the output folder as
// fault-PID-N.yald with its messages on standard error, and the run goes
// on; it then ends with status 1.
//
//   fuzz_pipeline [--seconds N] [--runs N] [--seed N] [--timeout N]
//                 [--out DIR] [--cc] [--run] SEED_FILE_OR_DIR...
//
// --run also runs the compiled programs with no input, no loop and no jump
// (init, the run loop and term; a run past the time limit is a fault).
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_inputs.h"
#include "sqlite_connection.h"
#include "vexa_test_env.h"

#include "codegen/codegen.h"
#include "driver/instance/vexa.h"
#include "driver_env.h"
#include "frontend/scan/lex_errors.h"
#include "sema/sema_messages.h"

namespace {

// Messages no program text may bring about: the compiler's own steps
// failed, or the generator wrote C its compiler refused.
bool isFault(uint64_t code)
{
    switch (code) {
    case VEXA_MSG_CG_INTERNAL: // also the output tables' and the stored programs' internal step
    case VEXA_MSG_CG_NOMODULE:
    case VEXA_MSG_INTERNAL_TREE:
    case VEXA_MSG_SCANNER_INTERNAL:
        return true;
    default:
        return false;
    }
}

struct Message {
    uint64_t code;
    std::string text;
};

struct Messages {
    std::vector<Message> list;
};

QVStatus record(void *ctx, const QVChar *, uint64_t code, void *, int32_t, va_list args)
{
    if (code != 0)
        static_cast<Messages *>(ctx)->list.push_back({code, yaldtest::renderMessage((QVStatus)code, args)});
    return 0;
}

struct Outcome {
    QVStatus compiled = 99;
    bool ran = false;
    std::vector<Message> messages;
};

// The statements of a seed's setup SQL (NAME.setup.sql beside it, split at
// the semicolons that end its lines), run on the input's connection first,
// so that the tables its SET and MERGE statements read are there.
void runSetup(QVTSHandle *dbc, const std::string &sql)
{
    if (sql.empty())
        return;
    auto *ts = static_cast<const QVTSService *>(yaldtest::kernel()->Service(QVTS_SERVICE_NAME));
    size_t from = 0;
    while (from < sql.size()) {
        size_t end = sql.find(";\n", from);
        end = end == std::string::npos ? sql.size() : end + 1;
        std::u32string stmt = yaldtest::qv(sql.substr(from, end - from));
        from = end;
        if (stmt.find_first_not_of(U" \t\r\n;") == std::u32string::npos)
            continue;
        QVTSHandle *h = nullptr;
        if (ts->AllocHandle(QVTS_HANDLE_STMT, dbc, &h) != 0 || h == nullptr)
            return;
        ts->ExecDirect(h, reinterpret_cast<const QVChar *>(stmt.data()), (int64_t)stmt.size());
        ts->FreeHandle(h);
    }
}

std::string setupOf(const std::string &seedPath)
{
    std::filesystem::path p(seedPath);
    p.replace_extension(".setup.sql");
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// Whether a compiled program may be run: no input, no loop, no jump, no
// thread, no SQL and no file (the words looked for anywhere in its text).
bool runnable(const std::string &text)
{
    std::string l = text;
    for (char &ch : l)
        ch = (char)std::tolower((unsigned char)ch);
    static const char *const kWords[] = {"set", "merge", "do", "while", "until", "goto", "thread", "sql",
                                         "file", "stored", "package", "link", "{", "stop", "sleep"};
    for (const char *w : kWords) {
        size_t n = std::strlen(w);
        for (size_t at = l.find(w); at != std::string::npos; at = l.find(w, at + 1)) {
            bool before = at == 0 || !(std::isalnum((unsigned char)l[at - 1]) || l[at - 1] == '_');
            bool after = at + n >= l.size() || !(std::isalnum((unsigned char)l[at + n]) || l[at + n] == '_');
            if ((before && after) || w[0] == '{')
                return false;
        }
    }
    return true;
}

QVStatus discardLine(QVJournalSink *, const QVChar *, size_t, int32_t) { return QV_OK; }
QVStatus flushNothing(QVJournalSink *) { return QV_OK; }

// The compiled program run as the host runs it, with its lines thrown away.
void runCompiled(VEXA_INT *v)
{
    QVJournalSink sink{discardLine, flushNothing};
    QVJournalParms jp{};
    jp.sink = &sink;
    QVJournal *jnl = yaldtest::kernel()->JournalCreate(&jp, 0, "fuzz program output");
    if (jnl == nullptr)
        return;
    drivertest::runProgram(v, jnl);
    jnl->ops->Destroy(jnl);
}

Outcome compileOne(VEXA_EXT *ext, const std::string &text, const std::string &setup, bool run)
{
    yaldfuzz::tryingInput(text);
    Outcome out;
    Messages m;
    VEXA_PARMS parms{};
    parms.errorMsgFP = record;
    parms.errorMsgH = &m;
    parms.cei = parms.outcei = 20;
    VEXA_INT *v = vexaCreate(ext, &parms, nullptr, "fuzz");
    if (v == nullptr) {
        out.messages.push_back({0, "the instance could not be made"});
        return out;
    }
    yaldtest::SqliteConnection connection;
    connection.attach(v);
    runSetup(connection.dbc, setup);
    out.compiled = v->iface.compileString(v, text.data(), (int32_t)text.size());
    if (run && out.compiled == 0 && v->dataProgram == v && runnable(text)) {
        out.ran = true;
        runCompiled(v);
    }
    vexaDestroy(v);
    out.messages = std::move(m.list);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    yaldfuzz::Options o;
    bool cc = false, run = false;
    bool usable = yaldfuzz::parseOptions(argc, argv, "fuzz_pipeline", o);
    for (const std::string &f : o.flags)
        if (f == "--cc")
            cc = true;
        else if (f == "--run")
            run = true;
        else
            usable = false;
    if (!usable) {
        std::fprintf(stderr, "usage: fuzz_pipeline [--seconds N] [--runs N] [--seed N] [--timeout N] "
                             "[--out DIR] [--cc] [--run] SEED_FILE_OR_DIR...\n");
        return 2;
    }
    std::vector<std::string> names;
    std::vector<std::string> seeds = yaldfuzz::readSeeds(o.seeds, "fuzz_pipeline", names);
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz_pipeline: no seeds\n");
        return 2;
    }
    setenv("YALD_CG_BACKEND", cc ? "cc" : "tcc", 1);
    yaldtest::kernel();
    qvkConfigureLogging("root=off");
    VEXA_EXT *ext = vexa(nullptr, nullptr);
    if (ext == nullptr) {
        std::fprintf(stderr, "fuzz_pipeline: no factory\n");
        return 2;
    }
    yaldfuzz::keepInputsIn(o.out, "fuzz_pipeline");

    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::set<uint64_t> outcomes;
    std::map<std::string, unsigned> faults; // the first fault message of each input, counted
    uint64_t runs = 0, compiled = 0, ran = 0;
    std::vector<std::string> setups;
    for (const std::string &n : names)
        setups.push_back(setupOf(n));
    auto tryOne = [&](const std::string &text, const std::string &name, const std::string &setup) {
        alarm(o.timeout);
        Outcome r = compileOne(ext, text, setup, run);
        alarm(0);
        runs++;
        if (r.compiled == 0)
            compiled++;
        if (r.ran)
            ran++;
        outcomes.insert(r.messages.empty() ? 0 : r.messages.front().code);
        for (const Message &msg : r.messages) {
            if (!isFault(msg.code))
                continue;
            if (faults[msg.text]++ == 0) {
                std::string saved = name.empty() ? yaldfuzz::saveInput(o.out, "fault", text) : name;
                std::fprintf(stderr, "fuzz_pipeline: fault in %s:\n", saved.c_str());
                for (const Message &all : r.messages)
                    std::fprintf(stderr, "  0x%08llx %s\n", (unsigned long long)all.code, all.text.c_str());
            }
            break;
        }
    };
    // Every seed as it is: the regression inputs.
    for (size_t i = 0; i < seeds.size(); i++)
        tryOne(seeds[i], names[i], setups[i]);
    // The seeds to mutate, each with its setup.
    std::vector<std::string> small, smallSetups;
    for (size_t i = 0; i < seeds.size(); i++)
        if (seeds[i].size() <= yaldfuzz::kMaxMutatedSeed) {
            small.push_back(seeds[i]);
            smallSetups.push_back(setups[i]);
        }
    if (small.empty()) {
        small = yaldfuzz::mutableSeeds(seeds);
        smallSetups.assign(small.size(), std::string());
    }
    yaldfuzz::Mutator m{std::mt19937_64(o.seed), small};
    uint64_t mutated = 0;
    while ((o.runs == 0 || mutated < o.runs) && (o.seconds <= 0 || elapsed() < o.seconds) &&
           (o.runs != 0 || o.seconds > 0)) {
        // Most inputs keep their shape, so that they get past the checker.
        size_t pick = m.below(small.size());
        const std::string &from = small[pick];
        tryOne(m.below(4) ? m.mutateValues(from) : m.mutate(from), "", smallSetups[pick]);
        mutated++;
    }
    yaldfuzz::inputsDone();
    double s = elapsed();
    unsigned faultInputs = 0;
    for (const auto &f : faults)
        faultInputs += f.second;
    std::printf("fuzz_pipeline: %llu seeds and %llu mutated inputs in %.1f s (%.1f a second), %llu compiled "
                "into a module (%llu of them run), %zu distinct first reports, %zu distinct faults in %u inputs\n",
                (unsigned long long)seeds.size(), (unsigned long long)mutated, s, s > 0 ? runs / s : 0.0,
                (unsigned long long)compiled, (unsigned long long)ran, outcomes.size(), faults.size(), faultInputs);
    return faults.empty() ? 0 : 1;
}

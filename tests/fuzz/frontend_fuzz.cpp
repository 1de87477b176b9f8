// Fuzzing the front end: every seed program is parsed as it is, then
// mutated copies of the small ones are parsed until the time or the run
// count is up, each into a fresh compile over an SQLite connection, and its
// statement trees are dumped.  Built with the sanitizers, a crash, a bad
// read or write or a use after free stops the run; the input that did it
// is written first (by the death callback of the sanitizer runtime), as is
// one that runs past the time limit of an input.
//
//   fuzz_frontend [--seconds N] [--runs N] [--seed N] [--timeout N]
//                 [--out DIR] SEED_FILE_OR_DIR...
//
// Seeds are the files ending in .yald; a directory is read recursively.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "parse_env.h"

#include "frontend/tree_dump.h"

// The death callback exists only in a build with the sanitizer runtime.
#if defined(__SANITIZE_ADDRESS__) && defined(__has_include)
#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define YALD_FUZZ_DEATH_CALLBACK 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using yaldtest::ParseEnv;
using yaldtest::ParseOutcome;

constexpr size_t kMaxInput = 64 * 1024;    // mutated inputs stay below this
constexpr size_t kMaxMutatedSeed = 8192;   // larger seeds are only replayed

// Tokens the mutator inserts: the words, operators and shapes that reach
// the corners of the grammar and of the builders.
const char *const kTokens[] = {
    "data ", "enddata;", "table ", "endtable;", "method ", "end;", "do ", "do; ", "to ", "by ", "while (",
    "until (", "if ", "then ", "else ", "select ", "when (", "otherwise ", "retain ", "vararray ",
    "varlist ", "dcl ", "double ", "char(8) ", "varchar(20) ", "date ", "decimal(5,2) ", "package ",
    "endpackage;", "thread ", "endthread;", "set ", "merge ", "by ", "output;", "put ", "return ",
    "goto ", "leave ", "keep ", "drop ", "rename ", "stored program ", "require package ", "new ",
    "in (", "having ", "label ", "_rowset_", "_null_", "yald_options ", "character set latin1 ",
    "(drop=(a b))", "(keep=(x))", "(rename=(a=b))", "/ opt=1;", ";", "(", ")", "[", "]", "{ select 1 }",
    "=", ":=", ">=", "<=", "~=", "^=", "><", "<>", "**", "||", "!!", "..", ".", ",", "'", "\"", "*",
    "/", "-", "+", "&", "|", "?", "@", "#1 ", "/*", "*/", "[[", "]]", "1000000000*", "3*", "(2*(3*1))",
    "1e308", "-0.5", "x", "y", "a.b", "a.b.c", "__lib.", "this.", "first.", "last.", "system.",
    "'text'", "'a''b'", "\"quoted\"", "d'2024-01-01'", "x'ff'", "ge ", "ne ", "and ", "or ", "not ",
    "\xc3\xa9", "\xe2\x82\xac", "\xff", "\t", "\n",
};

struct Options {
    double seconds = 0;
    uint64_t runs = 0;
    uint64_t seed = 1;
    unsigned timeout = 20;
    fs::path out = ".";
    std::vector<fs::path> seeds;
};

// What the death callback and the alarm write out.
std::string g_current;
std::string g_savePath;

void saveCurrent(const char *why)
{
    if (g_savePath.empty())
        return;
    if (FILE *f = std::fopen(g_savePath.c_str(), "wb")) {
        std::fwrite(g_current.data(), 1, g_current.size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz_frontend: %s; the input is in %s\n", why, g_savePath.c_str());
    }
}

// Installed only in sanitizer builds.
[[maybe_unused]] void onDeath() { saveCurrent("the input stopped the run"); }

void onAlarm(int)
{
    saveCurrent("the input ran past its time limit");
    std::_Exit(3);
}

bool parseArgs(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fuzz_frontend: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        const char *v = nullptr;
        if (a == "--seconds" && (v = value("--seconds")))
            o.seconds = std::atof(v);
        else if (a == "--runs" && (v = value("--runs")))
            o.runs = std::strtoull(v, nullptr, 10);
        else if (a == "--seed" && (v = value("--seed")))
            o.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--timeout" && (v = value("--timeout")))
            o.timeout = (unsigned)std::strtoul(v, nullptr, 10);
        else if (a == "--out" && (v = value("--out")))
            o.out = v;
        else if (a.rfind("--", 0) == 0)
            return false;
        else
            o.seeds.push_back(a);
        if (a.rfind("--", 0) == 0 && !v)
            return false;
    }
    return !o.seeds.empty();
}

std::vector<std::string> readSeeds(const std::vector<fs::path> &roots, std::vector<std::string> &names)
{
    std::vector<fs::path> files;
    for (const fs::path &r : roots) {
        if (fs::is_directory(r)) {
            for (const auto &e : fs::recursive_directory_iterator(r))
                if (e.is_regular_file() && e.path().extension() == ".yald")
                    files.push_back(e.path());
        } else if (fs::is_regular_file(r)) {
            files.push_back(r);
        } else {
            std::fprintf(stderr, "fuzz_frontend: no seed file or folder %s\n", r.c_str());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> seeds;
    for (const fs::path &f : files) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream os;
        os << in.rdbuf();
        seeds.push_back(os.str());
        names.push_back(f.string());
    }
    return seeds;
}

void discard(void *, const char *, size_t) {}

// One whole parse of text, with its trees dumped; the outcome's first
// message code (0 for none) for the statistics.
uint64_t runOne(const std::string &text, bool connection)
{
    g_current = text;
    ParseEnv ps;
    if (connection)
        ps.attachConnection();
    ParseOutcome o = ps.parseText(text);
    comp *c = ps.env.c;
    qved_dumpStmtList(c->firstStmt, 0, discard, nullptr);
    for (const MethodRec *m = c->methods; m; m = m->nextMethod)
        qved_dumpStmtList(m->first, 0, discard, nullptr);
    return o.errors.empty() ? 0 : o.errors.front().code;
}

struct Mutator {
    std::mt19937_64 rng;
    const std::vector<std::string> &pool;

    size_t below(size_t n) { return n ? (size_t)(rng() % n) : 0; }

    std::string mutate(std::string t)
    {
        int steps = 1 + (int)below(4);
        for (int k = 0; k < steps; k++) {
            size_t at = below(t.size() + 1);
            switch (below(7)) {
            case 0: { // a token of the language
                const char *tok = kTokens[below(sizeof kTokens / sizeof kTokens[0])];
                t.insert(at, std::string(" ") + tok);
                break;
            }
            case 1: // a cut
                t.erase(at, 1 + below(16));
                break;
            case 2: { // a piece repeated
                size_t len = 1 + below(std::min<size_t>(64, t.size() - std::min(at, t.size()) + 1));
                std::string piece = t.substr(std::min(at, t.size()), len);
                size_t times = 1 + below(8);
                for (size_t i = 0; i < times && t.size() + piece.size() < kMaxInput; i++)
                    t.insert(at, piece);
                break;
            }
            case 3: // one byte changed
                if (!t.empty())
                    t[below(t.size())] = (char)(below(4) ? 32 + below(95) : below(256));
                break;
            case 4: { // a piece of another seed
                const std::string &o = pool[below(pool.size())];
                size_t from = below(o.size() + 1);
                t.insert(at, o.substr(from, 1 + below(120)));
                break;
            }
            case 5: { // deep nesting
                static const char *const kOpen[] = {"(", "do; ", "if x then do; ", "select (x); when (1) "};
                std::string open = kOpen[below(4)];
                size_t depth = 1 + below(400);
                std::string run;
                for (size_t i = 0; i < depth && run.size() < 8192; i++)
                    run += open;
                t.insert(at, run);
                break;
            }
            default: { // a number where one may stand
                static const char *const kNumbers[] = {"0", "1", "-1", "4294967297", "99999999999999999999",
                                                       "2147483648", "0.0000001", "1e-400"};
                t.insert(at, std::string(" ") + kNumbers[below(8)] + " ");
                break;
            }
            }
            if (t.size() > kMaxInput)
                t.resize(kMaxInput);
        }
        return t;
    }
};

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parseArgs(argc, argv, o)) {
        std::fprintf(stderr, "usage: fuzz_frontend [--seconds N] [--runs N] [--seed N] [--timeout N] "
                             "[--out DIR] SEED_FILE_OR_DIR...\n");
        return 2;
    }
    std::vector<std::string> names;
    std::vector<std::string> seeds = readSeeds(o.seeds, names);
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz_frontend: no seeds\n");
        return 2;
    }
    // The reports of millions of bad programs are not worth printing.
    qvkConfigureLogging("root=off");
    std::error_code ec;
    fs::create_directories(o.out, ec);
    g_savePath = (o.out / ("fuzz-input-" + std::to_string(getpid()) + ".yald")).string();
#ifdef YALD_FUZZ_DEATH_CALLBACK
    __sanitizer_set_death_callback(onDeath);
#endif
    std::signal(SIGALRM, onAlarm);

    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    std::set<uint64_t> outcomes;
    uint64_t runs = 0;
    // Every seed as it is: the regression inputs.
    for (size_t i = 0; i < seeds.size(); i++) {
        alarm(o.timeout);
        outcomes.insert(runOne(seeds[i], true));
        alarm(0);
        runs++;
    }
    std::vector<std::string> small;
    for (const std::string &s : seeds)
        if (s.size() <= kMaxMutatedSeed)
            small.push_back(s);
    if (small.empty())
        small.push_back("data; method run(); end; enddata;");
    Mutator m{std::mt19937_64(o.seed), small};
    uint64_t mutated = 0;
    while ((o.runs == 0 || mutated < o.runs) && (o.seconds <= 0 || elapsed() < o.seconds) &&
           (o.runs != 0 || o.seconds > 0)) {
        std::string input = m.mutate(small[m.below(small.size())]);
        alarm(o.timeout);
        outcomes.insert(runOne(input, (mutated & 1) == 0));
        alarm(0);
        mutated++;
        runs++;
    }
    double s = elapsed();
    std::printf("fuzz_frontend: %llu seeds and %llu mutated inputs in %.1f s (%.0f a second), %zu distinct "
                "first reports, no fault\n",
                (unsigned long long)seeds.size(), (unsigned long long)mutated, s, s > 0 ? runs / s : 0.0,
                outcomes.size());
    return 0;
}

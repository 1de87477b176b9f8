// What the fuzz harnesses share: their options, the seed programs, the
// mutator that makes inputs of them, and the keeping of the input being
// tried, which a crash (the sanitizer runtime's death callback) or an
// input past its time limit (SIGALRM) writes out before the run stops.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace yaldfuzz {

constexpr size_t kMaxInput = 64 * 1024;  // mutated inputs stay below this
constexpr size_t kMaxMutatedSeed = 8192; // larger seeds are only replayed

struct Options {
    double seconds = 0;
    uint64_t runs = 0;
    uint64_t seed = 1;
    unsigned timeout = 20;
    std::filesystem::path out = ".";
    std::vector<std::filesystem::path> seeds;
    std::vector<std::string> flags; // the harness's own --words, unread here
};

// --seconds N, --runs N, --seed N, --timeout N, --out DIR, any other --word
// into flags and the rest seeds; false when a value is missing or no seed
// is given.
bool parseOptions(int argc, char **argv, const char *tool, Options &o);

// The files ending in .yald under the roots (a folder is read
// recursively), sorted; their paths into names.
std::vector<std::string> readSeeds(const std::vector<std::filesystem::path> &roots, const char *tool,
                                   std::vector<std::string> &names);

// The seeds small enough to be mutated; a minimal program when none is.
std::vector<std::string> mutableSeeds(const std::vector<std::string> &seeds);

struct Mutator {
    std::mt19937_64 rng;
    const std::vector<std::string> &pool;

    size_t below(size_t n) { return n ? (size_t)(rng() % n) : 0; }
    // One to four edits of t: tokens of the language, cuts, repeats, bytes,
    // pieces of other seeds, deep nesting, numbers.
    std::string mutate(std::string t);
    // Edits that keep a program well formed more often, for the stages
    // after the parse: a name renamed throughout (to a name that C or the
    // generated unit may also use), a text literal or a number replaced.
    std::string mutateValues(std::string t);
};

// The input being tried, written to the file of keepInputsIn when the run
// dies or runs past its time limit; installs the death callback and the
// alarm's handler.
void keepInputsIn(const std::filesystem::path &dir, const char *tool);
void tryingInput(const std::string &text);
// No input is being tried any more: a report at exit (of leaks) writes none.
void inputsDone();
// Writes text to a new file of dir named PREFIX-N.yald; its path.
std::string saveInput(const std::filesystem::path &dir, const char *prefix, const std::string &text);

} // namespace yaldfuzz

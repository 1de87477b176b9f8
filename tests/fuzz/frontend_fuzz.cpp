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
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_inputs.h"
#include "parse_env.h"

#include "frontend/tree_dump.h"

namespace {

using yaldtest::ParseEnv;
using yaldtest::ParseOutcome;

void discard(void *, const char *, size_t) {}

// One whole parse of text, with its trees dumped; the outcome's first
// message code (0 for none) for the statistics.
uint64_t runOne(const std::string &text, bool connection)
{
    yaldfuzz::tryingInput(text);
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

} // namespace

int main(int argc, char **argv)
{
    yaldfuzz::Options o;
    if (!yaldfuzz::parseOptions(argc, argv, "fuzz_frontend", o) || !o.flags.empty()) {
        std::fprintf(stderr, "usage: fuzz_frontend [--seconds N] [--runs N] [--seed N] [--timeout N] "
                             "[--out DIR] SEED_FILE_OR_DIR...\n");
        return 2;
    }
    std::vector<std::string> names;
    std::vector<std::string> seeds = yaldfuzz::readSeeds(o.seeds, "fuzz_frontend", names);
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz_frontend: no seeds\n");
        return 2;
    }
    // The reports of millions of bad programs are not worth printing.
    qvkConfigureLogging("root=off");
    yaldfuzz::keepInputsIn(o.out, "fuzz_frontend");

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
    std::vector<std::string> small = yaldfuzz::mutableSeeds(seeds);
    yaldfuzz::Mutator m{std::mt19937_64(o.seed), small};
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
    yaldfuzz::inputsDone();
    double s = elapsed();
    std::printf("fuzz_frontend: %llu seeds and %llu mutated inputs in %.1f s (%.0f a second), %zu distinct "
                "first reports, no fault\n",
                (unsigned long long)seeds.size(), (unsigned long long)mutated, s, s > 0 ? runs / s : 0.0,
                outcomes.size());
    return 0;
}

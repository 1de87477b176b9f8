// The random functions of the host function library: streaminit, rand,
// uniform, dmran and ran with the suffixes bin, cau, exp, gam, nor, poi,
// tbl, tri and uni.  They reach their state through the record's
// `persistent` word (the alternate entry), so every record that shares one
// state draws from the same streams; a program shares streaminit's state
// with its other random functions.  The state keeps one stream per thread
// of the caller (FNCPAR.persist names the thread), so a seed gives the same
// sequence in every thread.  A stream not seeded by streaminit takes the
// first positive seed argument it sees, else a seed drawn from the clock
// once a run.
#include "fnc_args.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace qvk::fnc {
namespace {

// xoshiro256** seeded through splitmix64.
struct Stream {
    const void *thread = nullptr;
    bool seeded = false;
    uint64_t s[4] = {0, 0, 0, 0};

    void seed(uint64_t v)
    {
        for (uint64_t &w : s) {
            v += 0x9e3779b97f4a7c15ull;
            uint64_t z = v;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            w = z ^ (z >> 31);
        }
        seeded = true;
    }
    static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t next()
    {
        uint64_t r = rotl(s[1] * 5, 7) * 9, t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return r;
    }
    // Uniform on [0, 1) with 53 random bits.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    // Uniform on (0, 1): never 0, for the logarithms.
    double open()
    {
        double u;
        do u = uniform();
        while (u == 0);
        return u;
    }
};

struct RandomState {
    std::mutex lock;
    std::vector<Stream> streams;
    uint64_t clockSeed = 0;

    Stream &streamOf(const void *thread)
    {
        for (Stream &s : streams)
            if (s.thread == thread) return s;
        streams.emplace_back();
        streams.back().thread = thread;
        return streams.back();
    }
    uint64_t fromClock()
    {
        if (clockSeed == 0) {
            auto now = std::chrono::system_clock::now().time_since_epoch();
            clockSeed = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) | 1u;
        }
        return clockSeed;
    }
};

// The calling thread's stream; a stream not yet seeded takes the seed
// argument when it is positive, else the clock's.
Stream &streamFor(RandomState *state, const FNCPAR *args, double seedArg)
{
    Stream &s = state->streamOf(args ? args->persist : nullptr);
    if (!s.seeded) s.seed(!isMissing(seedArg) && seedArg >= 1 ? uint64_t(seedArg) : state->fromClock());
    return s;
}

double normal(Stream &s) { return std::sqrt(-2.0 * std::log(s.open())) * std::cos(2 * M_PI * s.uniform()); }
double exponential(Stream &s) { return -std::log(s.open()); }
double cauchy(Stream &s) { return std::tan(M_PI * (s.open() - 0.5)); }

double gamma(Stream &s, double a)
{
    if (a < 1) return gamma(s, a + 1) * std::pow(s.open(), 1 / a);
    double d = a - 1.0 / 3, c = 1 / std::sqrt(9 * d);
    for (;;) {
        double x, v;
        do {
            x = normal(s);
            v = 1 + c * x;
        } while (v <= 0);
        v = v * v * v;
        double u = s.open();
        if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return d * v;
    }
}

// Poisson by multiplication, in pieces of mean at most 30.
double poisson(Stream &s, double m)
{
    double count = 0;
    while (m > 0) {
        double piece = m > 30 ? 30 : m, limit = std::exp(-piece), p = 1;
        m -= piece;
        for (;;) {
            p *= s.uniform();
            if (p <= limit) break;
            count++;
        }
    }
    return count;
}

double binomial(Stream &s, double n, double p)
{
    double k = 0;
    for (double i = 0; i < n; i++)
        if (s.uniform() < p) k++;
    return k;
}

double triangle(Stream &s, double h)
{
    double u = s.uniform();
    return u <= h ? std::sqrt(h * u) : 1 - std::sqrt((1 - h) * (1 - u));
}

// 1 to n with the probabilities of the arguments from `first`, n + 1 with
// what they leave.
double table(Stream &s, const FNCPAR *args, int32_t first)
{
    double u = s.uniform(), sum = 0;
    int32_t n = argCount(args);
    for (int32_t i = first; i <= n; i++) {
        sum += number(args, i);
        if (u < sum) return double(i - first + 1);
    }
    return double(n - first + 2);
}

constexpr double kMaxCount = 1e7; // the largest n of the binomial and mean of the Poisson

// Checks the parameters of a distribution from argument `first` on: the
// first invalid one's position, or 0.
int32_t badParameter(char kind, const FNCPAR *args, int32_t first)
{
    auto at = [&](int32_t k) { return number(args, first + k); };
    int32_t n = argCount(args);
    switch (kind) {
    case 'g': return at(0) > 0 ? 0 : first;
    case 'p': return at(0) >= 0 && at(0) <= kMaxCount ? 0 : first;
    case 'b':
        if (!(at(0) >= 1 && at(0) <= kMaxCount && isWhole(at(0)))) return first;
        return at(1) >= 0 && at(1) <= 1 ? 0 : first + 1;
    case 't': return at(0) >= 0 && at(0) <= 1 ? 0 : first;
    case 'l': {
        double sum = 0;
        for (int32_t i = first; i <= n; i++) {
            double p = number(args, i);
            if (!(p >= 0 && p <= 1)) return i;
            sum += p;
            if (sum > 1 + 1e-12) return i;
        }
        return 0;
    }
    default: return 0;
    }
}

// One draw of distribution `kind` with its parameters from argument `first`.
double draw(char kind, Stream &s, const FNCPAR *args, int32_t first)
{
    auto at = [&](int32_t k) { return number(args, first + k); };
    switch (kind) {
    case 'u': return s.uniform();
    case 'n': return normal(s);
    case 'e': return exponential(s);
    case 'c': return cauchy(s);
    case 'g': return gamma(s, at(0));
    case 'p': return poisson(s, at(0));
    case 'b': return binomial(s, at(0), at(1));
    case 't': return triangle(s, at(0));
    case 'l': return table(s, args, first);
    default: return invalidResult();
    }
}

// ranXXX(seed, parameters): the seed argument matters only to a stream not
// yet seeded; missing parameters give a missing result.
template <char Kind> int32_t ranEntry(QVFncStr_S *fn, FNCPAR *args, char *retval)
{
    auto *r = reinterpret_cast<double *>(retval);
    for (int32_t i = 2; i <= argCount(args); i++) {
        if (isMissing(number(args, i))) {
            *r = number(args, i);
            return QVEFNC_OK;
        }
    }
    if (int32_t bad = badParameter(Kind, args, 2)) {
        *r = invalidResult();
        return invalid(args, bad);
    }
    auto *state = reinterpret_cast<RandomState *>(fn->persistent);
    double seed = argCount(args) >= 1 ? number(args, 1) : invalidResult();
    std::lock_guard<std::mutex> hold(state->lock);
    *r = draw(Kind, streamFor(state, args, seed), args, 2);
    return QVEFNC_OK;
}

// streaminit(seed): starts the calling thread's stream again from the seed
// (a seed below 1 or missing: from the clock); gives the seed used.
int32_t streaminitEntry(QVFncStr_S *fn, FNCPAR *args, char *retval)
{
    auto *state = reinterpret_cast<RandomState *>(fn->persistent);
    double seed = number(args, 1);
    std::lock_guard<std::mutex> hold(state->lock);
    uint64_t used = !isMissing(seed) && seed >= 1 ? uint64_t(seed) : state->fromClock();
    state->streamOf(args->persist).seed(used);
    *reinterpret_cast<double *>(retval) = double(used);
    return QVEFNC_OK;
}

// The distributions of rand by name (compared without regard to case).
struct Distribution {
    const char *name;
    char kind;
    int32_t params; // parameters rand takes after the name (-1: one or more)
};
const Distribution kDistributions[] = {
    {"uniform", 'u', 0},     {"normal", 'n', 0},  {"exponential", 'e', 0}, {"cauchy", 'c', 0},
    {"gamma", 'g', 1},       {"poisson", 'p', 1}, {"binomial", 'b', 2},    {"triangle", 't', 1},
    {"table", 'l', -1},      {"integer", 'i', 2}, {nullptr, 0, 0},
};

const Distribution *distribution(const X_STRING *name)
{
    if (!name || !name->data) return nullptr;
    auto *t = static_cast<const QVChar *>(name->data);
    int64_t n = name->curlen;
    while (n > 0 && t[n - 1] == ' ') n--;
    for (const Distribution *d = kDistributions; d->name; d++)
        if (equalsWord(t, n, d->name)) return d;
    return nullptr;
}

// rand(distribution, parameters): uniform (a, b) without parameters on
// [0, 1); normal (mean, standard deviation); integer (low, high).
int32_t randEntry(QVFncStr_S *fn, FNCPAR *args, char *retval)
{
    auto *r = reinterpret_cast<double *>(retval);
    const Distribution *d = isText(args, 1) ? distribution(text(args, 1)) : nullptr;
    int32_t given = argCount(args) - 1;
    *r = invalidResult();
    if (!d) return invalid(args, 1);
    bool shifted = (d->kind == 'u' || d->kind == 'n') && given == 2;
    bool fits = d->params < 0 ? given >= 1 : (given == d->params || shifted);
    if (!fits) return invalid(args, 1);
    for (int32_t i = 2; i <= argCount(args); i++) {
        if (isText(args, i)) return invalid(args, i);
        if (isMissing(number(args, i))) {
            *r = number(args, i);
            return QVEFNC_OK;
        }
    }
    // The integer bounds: a fraction is the fault of the argument that has
    // it; whole bounds in the wrong order are the upper bound's.
    if (d->kind == 'i') {
        if (!isWhole(number(args, 2))) return invalid(args, 2);
        if (!isWhole(number(args, 3)) || number(args, 2) > number(args, 3)) return invalid(args, 3);
    }
    if (d->kind == 'n' && shifted && !(number(args, 3) >= 0)) return invalid(args, 3);
    if (d->kind == 'u' && shifted && !(number(args, 2) <= number(args, 3))) return invalid(args, 3);
    if (int32_t bad = badParameter(d->kind, args, 2)) return invalid(args, bad);
    auto *state = reinterpret_cast<RandomState *>(fn->persistent);
    std::lock_guard<std::mutex> hold(state->lock);
    Stream &s = streamFor(state, args, invalidResult());
    if (d->kind == 'i') {
        double low = number(args, 2), high = number(args, 3);
        *r = low + std::floor(s.uniform() * (high - low + 1));
    } else if (shifted && d->kind == 'u') {
        *r = number(args, 2) + s.uniform() * (number(args, 3) - number(args, 2));
    } else if (shifted) {
        *r = number(args, 2) + number(args, 3) * normal(s);
    } else {
        *r = draw(d->kind, s, args, 2);
    }
    return QVEFNC_OK;
}

constexpr uint64_t kRandom = QVFNC_ALT_ENTRY | QVFNC_NONDETERM;
const QVFncParmDesc kNumber[] = {{QVFNC_PARM_NUMERIC, 0}};
const QVFncParmDesc kNameThenNumbers[] = {{QVFNC_PARM_NUMERIC | QVFNC_PARM_CHARACTER, 0}, {QVFNC_PARM_NUMERIC, 0}};
const QVFncDescriptor kSeed = {1, 1, kRandom, 1, kNumber};
const QVFncDescriptor kSeedAnd1 = {2, 2, kRandom, 1, kNumber};
const QVFncDescriptor kSeedAnd2 = {3, 3, kRandom, 1, kNumber};
const QVFncDescriptor kSeedAndTable = {2, -1, kRandom, 1, kNumber};
const QVFncDescriptor kRand = {1, -1, kRandom, 2, kNameThenNumbers};

template <char K> constexpr void *ran() { return reinterpret_cast<void *>(&ranEntry<K>); }

} // namespace

void *newRandomState() { return new RandomState; }
void deleteRandomState(void *state) { delete static_cast<RandomState *>(state); }

const FunctionDef kRandomFunctions[] = {
    {"streaminit", &kSeed, reinterpret_cast<void *>(&streaminitEntry)},
    {"rand", &kRand, reinterpret_cast<void *>(&randEntry)},
    {"uniform", &kSeed, ran<'u'>()},
    {"dmran", &kSeed, ran<'u'>()},
    {"ranbin", &kSeedAnd2, ran<'b'>()},
    {"rancau", &kSeed, ran<'c'>()},
    {"ranexp", &kSeed, ran<'e'>()},
    {"rangam", &kSeedAnd1, ran<'g'>()},
    {"rannor", &kSeed, ran<'n'>()},
    {"ranpoi", &kSeedAnd1, ran<'p'>()},
    {"rantbl", &kSeedAndTable, ran<'l'>()},
    {"rantri", &kSeedAnd1, ran<'t'>()},
    {"ranuni", &kSeed, ran<'u'>()},
    {nullptr, nullptr, nullptr},
};

} // namespace qvk::fnc

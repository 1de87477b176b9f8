// Parser throughput: a generated data program of 100,000 lines of typical
// statements, scanned and parsed with the trace off.  Aim: 1,000,000 lines a
// second on one core, and at most 600 bytes of tree a source line.  Prints
// lines per second of the best of five rounds, where the time goes (the
// scanner alone, the table-driven engine, the rule actions, and the pool
// allocations they make) and the memory the parse keeps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unordered_map>
#include <vector>

#include <qvkernel/kernel/qvkboot.h>

#include "core/parm_flags.h"
#include "core/comp.h"
#include "frontend/parse/parse_engine.h"
#include "frontend/scan/scanner.h"
#include "host/log/log.h"
#include "sema/symtab.h"

namespace {

constexpr int kLines = 100000;
constexpr uint32_t kErrorFlags = VEXAC_SYNERR | VEXAC_SEMERR | VEXAC_DATAERR;

std::string source()
{
    std::string t = "data _null_;\nmethod run();\n";
    const char *stmts[] = {
        "  x = a + b * 2 - c / 4;\n",
        "  if x > 10 and y < 3 then z = x; else z = y;\n",
        "  put x y z;\n",
        "  do i = 1 to 10 by 2; s = s + i; end;\n",
        "  name = 'text' || trim(rest);\n",
        "  t = (a + (b - c)) * max(d, 1);\n",
        "  select (k); when (1) v = 1; otherwise v = 0; end;\n",
        "  n = n + 1;\n",
    };
    for (int i = 0; i < kLines - 4; i++)
        t += stmts[i % 8];
    t += "end;\nenddata;\n";
    return t;
}

QVPool *makePool(QVHandle *h, const char *name)
{
    QVPoolParms parms;
    std::memset(&parms, 0, sizeof parms);
    parms.name = name;
    parms.flags = QVPOOL_ONETHREAD; // a compile's pools serve its one thread
    return h->PoolCreate(&parms);
}

// ---- a pool that records what is asked of another ----------------------------

// One pool operation: an allocation of size bytes (block: its number), a
// free or a reallocation of block number block.
struct PoolOp {
    enum Kind : uint8_t { Alloc, Free, Realloc } kind;
    uint32_t block;
    size_t size;
    QVFlags flags;
};

struct Recorder {
    QVPool base;
    QVPool *real;
    std::vector<PoolOp> ops;
    std::unordered_map<void *, uint32_t> numbers; // block address -> number
    uint32_t next;
};

uint32_t numberOf(Recorder *r, void *block)
{
    auto it = r->numbers.find(block);
    return it == r->numbers.end() ? UINT32_MAX : it->second;
}

void *recAlloc(QVPool *pool, size_t size, QVFlags flags)
{
    auto *r = reinterpret_cast<Recorder *>(pool);
    void *b = r->real->ops->Alloc(r->real, size, flags);
    if (b) {
        r->ops.push_back({PoolOp::Alloc, r->next, size, flags});
        r->numbers[b] = r->next++;
    }
    return b;
}

void recFree(QVPool *pool, void *block)
{
    auto *r = reinterpret_cast<Recorder *>(pool);
    if (block) {
        r->ops.push_back({PoolOp::Free, numberOf(r, block), 0, 0});
        r->numbers.erase(block);
    }
    r->real->ops->Free(r->real, block);
}

void *recRealloc(QVPool *pool, void *block, size_t size, QVFlags flags)
{
    auto *r = reinterpret_cast<Recorder *>(pool);
    if (!block)
        return recAlloc(pool, size, flags);
    uint32_t n = numberOf(r, block);
    void *b = r->real->ops->Realloc(r->real, block, size, flags);
    if (b) {
        r->ops.push_back({PoolOp::Realloc, n, size, flags});
        r->numbers.erase(block);
        r->numbers[b] = n;
    }
    return b;
}

void recDestroy(QVPool *pool)
{
    auto *r = reinterpret_cast<Recorder *>(pool);
    r->real->ops->Destroy(r->real);
}

const QVPoolOps kRecorderOps = {recAlloc, recFree, recRealloc, recDestroy};

// Seconds the recorded operations take on a fresh pool.
double replay(QVHandle *h, const std::vector<PoolOp> &ops, uint32_t blocks)
{
    QVPool *pool = makePool(h, "replay");
    std::vector<void *> addr(blocks, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    for (const PoolOp &op : ops) {
        if (op.kind == PoolOp::Alloc)
            addr[op.block] = pool->ops->Alloc(pool, op.size, op.flags);
        else if (op.block == UINT32_MAX) {
            if (op.kind == PoolOp::Realloc) // a block made before the recording
                pool->ops->Alloc(pool, op.size, op.flags);
        } else if (op.kind == PoolOp::Free)
            pool->ops->Free(pool, addr[op.block]);
        else
            addr[op.block] = pool->ops->Realloc(pool, addr[op.block], op.size, op.flags);
    }
    auto t1 = std::chrono::steady_clock::now();
    pool->ops->Destroy(pool);
    return std::chrono::duration<double>(t1 - t0).count();
}

// ---- one compile ----------------------------------------------------------------

struct Compile {
    QVPool *ext_pool, *comp_pool;
    comp *c;
    QVChar *buf;
    int64_t len;
};

Compile start(QVHandle *h, VEXA_INT &inst, const std::u32string &text, QVPool *compPool = nullptr)
{
    Compile k;
    k.ext_pool = makePool(h, "compExtern");
    k.comp_pool = compPool ? compPool : makePool(h, "comp");
    inst.pool = k.comp_pool;
    auto *ps = static_cast<ParseState *>(k.ext_pool->ops->Alloc(k.ext_pool, sizeof(ParseState), QVM_ZERO));
    ps->pool = k.ext_pool;
    ps->firstCall = 1;
    comp *c = static_cast<comp *>(k.ext_pool->ops->Alloc(k.ext_pool, sizeof(comp), QVM_ZERO));
    c->pool = k.comp_pool;
    c->vexa = &inst;
    c->ps = ps;
    c->line = 1;
    c->nextInd = c->nextIndf = VEXAC_FIRST_IND_SLOT;
    // The scopes the compile driver makes; no program repository.
    for (htbl *&scope : c->scopes)
        scope = qved_allocHash(c, k.comp_pool, 64);
    k.buf = static_cast<QVChar *>(
        k.comp_pool->ops->Alloc(k.comp_pool, sizeof(QVChar) * (text.size() + 1), 0));
    for (size_t i = 0; i < text.size(); i++)
        k.buf[i] = (QVChar)text[i];
    k.buf[text.size()] = 0;
    k.len = (int64_t)text.size();
    k.c = c;
    return k;
}

void finish(Compile &k)
{
    k.comp_pool->ops->Destroy(k.comp_pool);
    k.ext_pool->ops->Destroy(k.ext_pool);
}

double secondsOf(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds a full parse takes, or a negative number when it fails.
double parseOnce(Compile &k)
{
    auto t0 = std::chrono::steady_clock::now();
    int rc = parse(k.c, k.buf, k.len, nullptr);
    double s = secondsOf(t0);
    if (rc != 0 || (k.c->flags & kErrorFlags)) {
        std::fprintf(stderr, "parse failed: rc=%d flags=0x%08x\n", rc, (unsigned)k.c->flags);
        return -1;
    }
    return s;
}

// Seconds the scanner alone takes over the text.
double scanOnce(Compile &k)
{
    auto t0 = std::chrono::steady_clock::now();
    scanner_init(k.c, k.buf, k.len);
    void *value;
    while (yylex(&value, k.c) > 0) {
    }
    scanner_finish(k.c);
    return secondsOf(t0);
}

// Seconds the parse takes with its rule actions off: the engine stops
// calling actions once a compile has an error, so one is set beforehand.
double tablesOnce(Compile &k)
{
    k.c->flags |= VEXAC_SEMERR;
    auto t0 = std::chrono::steady_clock::now();
    parse(k.c, k.buf, k.len, nullptr);
    return secondsOf(t0);
}

// Seconds of one run of f on a fresh compile.
template <typename F> double timed(QVHandle *h, VEXA_INT &inst, const std::u32string &text, F f)
{
    Compile k = start(h, inst, text);
    double s = f(k);
    finish(k);
    return s;
}

} // namespace

int main()
{
    QVHandle *h = qvkInit(nullptr);
    qvextent(h);
    qvkConfigureLogging("App.Nubrel.YALD.Runtime.Log=6");

    static VEXA_EXT ext;
    static VEXA_INT inst;
    qved_InitLoggers(ext.loggers);
    inst.ext = &ext;
    qved_pfSet(&inst, VEXA_PF_IPOFF);
    qved_pfSet(&inst, VEXA_PF_STANDALONE);
    QVExtension *strings = h->ExtLoad(VEXA_QV("qvstring"), 8, nullptr);
    if (strings)
        inst.qvstring = static_cast<QVStringFactory *>(
            strings->ops->Interface(strings, VEXA_QV("QVString"), 8, nullptr));

    std::string utf8 = source();
    std::u32string text(utf8.begin(), utf8.end());

    // The phases take turns round by round, so that each best figure comes
    // from the same stretch of time.
    double full = 1e30, scan = 1e30, tables = 1e30;
    for (int round = 0; round < 5; round++) {
        double s = timed(h, inst, text, parseOnce);
        if (s < 0) {
            if (strings)
                strings->ops->Destroy(strings);
            return 1;
        }
        full = std::min(full, s);
        scan = std::min(scan, timed(h, inst, text, scanOnce));
        tables = std::min(tables, timed(h, inst, text, tablesOnce));
    }

    // The memory a parse keeps, and the pool operations it makes.
    Recorder rec{{&kRecorderOps}, makePool(h, "comp"), {}, {}, 0};
    Compile k = start(h, inst, text, &rec.base);
    rec.ops.clear(); // what the parse asks, not the setup
    parseOnce(k);
    uint64_t blocks = 0, bytes = 0, held = 0, extHeld = 0;
    qvkPoolStats(rec.real, &blocks, &bytes);
    qvkPoolFootprint(rec.real, &held);
    qvkPoolFootprint(k.ext_pool, &extHeld);
    k.comp_pool = rec.real;
    finish(k);
    double alloc = replay(h, rec.ops, rec.next);
    size_t textBytes = sizeof(QVChar) * (text.size() + 1);

    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    if (strings)
        strings->ops->Destroy(strings);

    std::printf("parse: %d lines, %.0f lines/s (best of 5)\n", kLines, kLines / full);
    std::printf("  where the time goes (best of 5 each, ms a round):\n");
    std::printf("    scanner alone             %7.1f\n", scan * 1e3);
    std::printf("    engine and tables         %7.1f\n", (tables - scan) * 1e3);
    std::printf("    rule actions              %7.1f\n", (full - tables) * 1e3);
    std::printf("    of all: pool operations   %7.1f (%zu, replayed alone)\n", alloc * 1e3, rec.ops.size());
    std::printf("  memory after the parse:\n");
    std::printf("    live tree blocks          %7llu, %.0f bytes a line (source text not counted)\n",
                (unsigned long long)blocks, (double)(bytes - textBytes) / kLines);
    std::printf("    compile pool holds        %7.1f MB, %.0f bytes a line\n", (double)held / 1e6,
                (double)(held - textBytes) / kLines);
    std::printf("    parse-state pool holds    %7.1f MB\n", (double)extHeld / 1e6);
    std::printf("    peak resident set         %7.1f MB (process, source copies included)\n",
                (double)ru.ru_maxrss / 1e3);
    return 0;
}

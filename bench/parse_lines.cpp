// Parser throughput: a generated data program of 100,000 lines of typical
// statements, scanned and parsed with the trace off.  Aim: 1,000,000 lines a
// second on one core.  Prints lines per second of the best of five rounds.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <qvkernel/qvkboot.h>

#include "core/parm_flags.h"
#include "core/comp.h"
#include "frontend/parse/parse_engine.h"
#include "host/log/log.h"
#include "sema/symtab.h"

namespace {

constexpr int kLines = 100000;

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
    double best = 0;
    for (int round = 0; round < 5; round++) {
        QVPool *ext_pool = makePool(h, "compExtern");
        QVPool *comp_pool = makePool(h, "comp");
        inst.pool = comp_pool;
        auto *ps = static_cast<ParseState *>(ext_pool->ops->Alloc(ext_pool, sizeof(ParseState), QVM_ZERO));
        ps->pool = ext_pool;
        ps->firstCall = 1;
        auto *c = static_cast<comp *>(ext_pool->ops->Alloc(ext_pool, sizeof(comp), QVM_ZERO));
        c->pool = comp_pool;
        c->vexa = &inst;
        c->ps = ps;
        c->line = 1;
        c->nextInd = c->nextIndf = VEXAC_FIRST_IND_SLOT;
        // The scopes the compile driver makes; no program repository.
        for (htbl *&scope : c->scopes)
            scope = qved_allocHash(c, comp_pool, 64);
        auto *buf = static_cast<QVChar *>(
            comp_pool->ops->Alloc(comp_pool, sizeof(QVChar) * (text.size() + 1), 0));
        for (size_t i = 0; i < text.size(); i++)
            buf[i] = (QVChar)text[i];
        buf[text.size()] = 0;

        auto t0 = std::chrono::steady_clock::now();
        int rc = parse(c, buf, (int64_t)text.size(), nullptr);
        auto t1 = std::chrono::steady_clock::now();
        if (rc != 0 || (c->flags & (VEXAC_SYNERR | VEXAC_SEMERR | VEXAC_DATAERR))) {
            std::fprintf(stderr, "parse failed: rc=%d flags=0x%08x\n", rc, (unsigned)c->flags);
            if (strings)
                strings->ops->Destroy(strings);
            return 1;
        }
        double s = std::chrono::duration<double>(t1 - t0).count();
        if (kLines / s > best)
            best = kLines / s;
        comp_pool->ops->Destroy(comp_pool);
        ext_pool->ops->Destroy(ext_pool);
    }
    if (strings)
        strings->ops->Destroy(strings);
    std::printf("parse: %d lines, %.0f lines/s (best of 5)\n", kLines, best);
    return 0;
}

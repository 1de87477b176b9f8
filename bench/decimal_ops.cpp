// Decimal add, multiply, divide and compare on 10,000,000 random 30-digit
// values, beside the same operations on doubles: once on the decimal
// extension's tables and once through the runtime entries generated code
// calls (null tests, status clearing and the result check included).  Both
// columns are net of the bare loop (the same loads and index steps with no
// operation), and each double result is forced into a register, so that the
// double column times the arithmetic and not the loop around it.
//
//   bench_decimal_ops [count]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <qvkernel/qvdecnm.h>
#include <qvkernel/qvkboot.h>

#include "host/host.h"
#include "core/vexa_int.h"
#include "values/decimal/decimal_runtime.h"
#include "bench_timer.h"

namespace {

using bench::Clock;
using bench::seconds;

void line(const char *what, size_t n, double decSec, double dblSec) {
    std::printf("%-10s %8.1f ns/op decimal   %6.2f ns/op double   ratio %6.1f\n", what,
                decSec * 1e9 / (double)n, dblSec * 1e9 / (double)n,
                dblSec > 0 ? decSec / dblSec : 0.0);
}

/* The index after i in a table of n entries, wrapping without a division. */
inline size_t after(size_t i, size_t n) { return i + 1 == n ? 0 : i + 1; }

/* Seconds the pairs take on doubles; each result is made in a register and
 * kept, one operation after the other. */
template <typename DblOp> double timeDoubles(const std::vector<double> &f, DblOp dblOp) {
    const size_t n = f.size();
    Clock::time_point t0 = Clock::now();
    for (size_t i = 0; i < n; i++) {
        double r = dblOp(f[i], f[after(i, n)]);
        asm volatile("" : : "x"(r));
    }
    return seconds(t0);
}

/* Seconds of the bare loop: the loads and index steps, no operation. */
double bareLoop(const std::vector<double> &f) {
    double best = 1e30;
    for (int k = 0; k < 3; k++) {
        double s = timeDoubles(f, [](double a, double) { return a; });
        if (s < best) best = s;
    }
    return best;
}

/* Times the same pairs on doubles and prints the line comparing both, net
 * of the bare loop; sink keeps the decimal loop's results alive. */
template <typename DblOp>
void versusDoubles(const char *what, const std::vector<double> &f, double decSec, uint64_t sink,
                   double bare, DblOp dblOp) {
    double dblSec = timeDoubles(f, dblOp) - bare;
    line(what, f.size(), decSec - bare, dblSec > 0 ? dblSec : 0);
    if (sink == 42) std::printf(" ");
}

} // namespace

int main(int argc, char **argv) {
    size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    QVHandle *h = qvkInit(nullptr);
    qvextent(h);

    /* the extension's tables */
    std::u32string name = U"qvdecnm", iface = U"QVDECNM";
    QVExtension *ext = h->ExtLoad((const QVChar *)name.c_str(), name.size(), nullptr);
    auto create = ext ? reinterpret_cast<QVDecnmCreateFn>(ext->ops->Interface(
                            ext, (const QVChar *)iface.c_str(), iface.size(), nullptr))
                      : nullptr;
    QVDecnm *dec = create ? create(ext, nullptr) : nullptr;
    if (!dec) {
        std::fprintf(stderr, "cannot load qvdecnm\n");
        return 1;
    }
    const QVDecContextOps *cx = dec->ops->ContextOps(dec);
    const QVDecNumberOps *nx = dec->ops->NumberOps(dec);
    QVDecContext ctx;
    cx->Init(&ctx, QVDEC_KIND192);

    /* random 30-digit values with 0 to 10 fraction digits */
    std::mt19937_64 rng(20261226);
    std::vector<QVDec192> d(n);
    std::vector<double> f(n);
    char text[48];
    for (size_t i = 0; i < n; i++) {
        int k = 0;
        if (rng() & 1) text[k++] = '-';
        text[k++] = (char)('1' + rng() % 9);
        int point = 30 - (int)(rng() % 11);
        for (int j = 1; j < 30; j++) {
            if (j == point) text[k++] = '.';
            text[k++] = (char)('0' + rng() % 10);
        }
        nx->FromChar(nx->handle, &d[i], text, k, -1, -1, &ctx);
        f[i] = std::strtod(std::string(text, (size_t)k).c_str(), nullptr);
    }
    std::printf("%zu random 30-digit values\n\n", n);

    const double bare = bareLoop(f);
    auto run = [&](const char *what, auto decOp, auto dblOp) {
        QVDec192 r;
        uint64_t sink = 0;
        cx->ClearStatus(&ctx);
        auto t0 = Clock::now();
        for (size_t i = 0; i < n; i++) {
            decOp(r, d[i], d[after(i, n)]);
            sink += r.w[0];
        }
        versusDoubles(what, f, seconds(t0), sink, bare, dblOp);
    };
    std::printf("extension tables:\n");
    run("add", [&](QVDec192 &r, const QVDec192 &a, const QVDec192 &b) { nx->Add(&r, &a, &b, &ctx); },
        [](double a, double b) { return a + b; });
    run("multiply", [&](QVDec192 &r, const QVDec192 &a, const QVDec192 &b) { nx->Multiply(&r, &a, &b, &ctx); },
        [](double a, double b) { return a * b; });
    run("divide", [&](QVDec192 &r, const QVDec192 &a, const QVDec192 &b) { nx->Divide(&r, &a, &b, &ctx); },
        [](double a, double b) { return a / b; });
    run("compare", [&](QVDec192 &r, const QVDec192 &a, const QVDec192 &b) { nx->Compare(&r, &a, &b, &ctx); },
        [](double a, double b) { return (double)((a > b) - (a < b)); });

    /* the runtime entries, on an instance with decimals enabled */
    VEXA_INT *inst = static_cast<VEXA_INT *>(std::calloc(1, sizeof(VEXA_INT)));
    QVPoolParms parms{};
    parms.name = "decimal bench";
    inst->pool = h->PoolCreate(&parms);
    if (qved_EnableDecimal(inst) != 0) {
        std::fprintf(stderr, "cannot enable decimals\n");
        return 1;
    }
    VEXAC_EXEC *gcb = static_cast<VEXAC_EXEC *>(std::calloc(1, sizeof(VEXAC_EXEC)));
    qved_InitDecContext(inst, &gcb->decContext);
    const decSext *v = reinterpret_cast<const decSext *>(d.data());
    auto runtime = [&](const char *what, auto decOp, auto dblOp) {
        decSext r;
        int8_t ind = 0;
        uint64_t sink = 0;
        auto t0 = Clock::now();
        for (size_t i = 0; i < n; i++) {
            sink += (uint64_t)decOp(&v[i], &v[after(i, n)], &r, &ind) + (uint64_t)ind;
        }
        versusDoubles(what, f, seconds(t0), sink, bare, dblOp);
    };
    std::printf("\nruntime entries:\n");
    runtime("add", [&](const decSext *a, const decSext *b, decSext *r, int8_t *ind) {
        return r == qved_decsextadd(inst, gcb, a, 24, b, 24, r, ind); }, [](double a, double b) { return a + b; });
    runtime("multiply", [&](const decSext *a, const decSext *b, decSext *r, int8_t *ind) {
        return r == qved_decsextmult(inst, gcb, a, 24, b, 24, r, ind); }, [](double a, double b) { return a * b; });
    runtime("divide", [&](const decSext *a, const decSext *b, decSext *r, int8_t *ind) {
        return r == qved_decsextdiv(inst, gcb, a, 24, b, 24, r, ind); }, [](double a, double b) { return a / b; });
    runtime("compare", [&](const decSext *a, const decSext *b, decSext *, int8_t *ind) {
        return qved_decsextcmp(inst, gcb, a, 24, b, 24, ind); },
        [](double a, double b) { return (double)((a > b) - (a < b)); });

    qved_DestroyDecimalExt(inst);
    inst->pool->ops->Destroy(inst->pool);
    std::free(inst);
    std::free(gcb);
    dec->ops->Destroy(dec);
    return 0;
}

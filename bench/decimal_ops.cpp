// Decimal add, multiply, divide and compare on 10,000,000 random 30-digit
// values, beside the same operations on doubles: once on the decimal
// extension's tables and once through the runtime entries generated code
// calls (null tests, status clearing and the result check included).  The
// double operations form a chain, each waiting for the one before, so that
// the double column times the arithmetic and not the loop around it; the
// chains multiply and divide by ratios of neighbouring values, which keeps
// them in range.
//
//   bench_decimal_ops [count]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <qvkernel/runtime/qvdecnm.h>
#include <qvkernel/kernel/qvkboot.h>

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

/* Seconds n double operations take when each waits for the one before
 * (x = op(x, i)), as each decimal call of the loop beside it does: the time
 * of the arithmetic, which the loads and index steps around it overlap. */
template <typename DblOp> double timeDoubles(size_t n, DblOp dblOp) {
    double x = 1.0;
    Clock::time_point t0 = Clock::now();
    for (size_t i = 0; i < n; i++) {
        x = dblOp(x, i);
        asm volatile("" : "+x"(x));
    }
    double s = seconds(t0);
    if (x == 42) std::printf(" ");
    return s;
}

/* Times the operation on doubles and prints the line comparing both; sink
 * keeps the decimal loop's results alive. */
template <typename DblOp>
void versusDoubles(const char *what, size_t n, double decSec, uint64_t sink, DblOp dblOp) {
    line(what, n, decSec, timeDoubles(n, dblOp));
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

    // Ratios of neighbours: a chain of products or quotients of them stays
    // near its start.
    std::vector<double> ratio(n);
    for (size_t i = 0; i < n; i++)
        ratio[i] = f[i] / f[after(i, n)];
    auto add = [&](double x, size_t i) { return x + f[i]; };
    auto mul = [&](double x, size_t i) { return x * ratio[i]; };
    auto div = [&](double x, size_t i) { return x / ratio[i]; };
    auto cmp = [&](double x, size_t i) { return (double)((x > f[i]) - (x < f[i])); };
    auto run = [&](const char *what, auto decOp, auto dblOp) {
        QVDec192 r;
        uint64_t sink = 0;
        cx->ClearStatus(&ctx);
        auto t0 = Clock::now();
        for (size_t i = 0; i < n; i++) {
            decOp(r, d[i], d[after(i, n)]);
            sink += r.w[0];
        }
        versusDoubles(what, n, seconds(t0), sink, dblOp);
    };
    std::printf("extension tables:\n");
    run("add", [&](QVDec192 &r, const QVDec192 &a, const QVDec192 &b) { nx->Add(&r, &a, &b, &ctx); }, add);
    run("multiply", [&](QVDec192 &r, const QVDec192 &a, const QVDec192 &b) { nx->Multiply(&r, &a, &b, &ctx); }, mul);
    run("divide", [&](QVDec192 &r, const QVDec192 &a, const QVDec192 &b) { nx->Divide(&r, &a, &b, &ctx); }, div);
    run("compare", [&](QVDec192 &r, const QVDec192 &a, const QVDec192 &b) { nx->Compare(&r, &a, &b, &ctx); }, cmp);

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
        versusDoubles(what, n, seconds(t0), sink, dblOp);
    };
    std::printf("\nruntime entries:\n");
    runtime("add", [&](const decSext *a, const decSext *b, decSext *r, int8_t *ind) {
        return r == qved_decsextadd(inst, gcb, a, 24, b, 24, r, ind); }, add);
    runtime("multiply", [&](const decSext *a, const decSext *b, decSext *r, int8_t *ind) {
        return r == qved_decsextmult(inst, gcb, a, 24, b, 24, r, ind); }, mul);
    runtime("divide", [&](const decSext *a, const decSext *b, decSext *r, int8_t *ind) {
        return r == qved_decsextdiv(inst, gcb, a, 24, b, 24, r, ind); }, div);
    runtime("compare", [&](const decSext *a, const decSext *b, decSext *, int8_t *ind) {
        return qved_decsextcmp(inst, gcb, a, 24, b, 24, ind); }, cmp);

    qved_DestroyDecimalExt(inst);
    inst->pool->ops->Destroy(inst->pool);
    std::free(inst);
    std::free(gcb);
    dec->ops->Destroy(dec);
    return 0;
}

/*
 * numeric_builtins.cpp - nmiss, max, min, sum, abs and power over Double
 * and BigInt arguments, and the int extremes.
 */
#include <cfloat>
#include <cstdarg>
#include <cstdint>

#include "host/dates/dates.h"
#include "values/builtins/builtin_support.h"
#include "values/builtins/general_builtins.h"

using namespace vexa::builtins;

namespace {

constexpr int8_t kBigIntPresent = QVTS_IND_DOUBLE;

/* The doubles a, b and count more, in order. */
template <typename Visit> void eachDouble(double a, double b, int count, va_list ap, Visit visit)
{
    visit(a);
    visit(b);
    for (int i = 0; i < count; i++)
        visit(va_arg(ap, double));
}

/* The largest or smallest argument that is not missing, which may be
 * either end of the doubles (or an infinity); missing when all are. */
double extremeOf(int count, double a, double b, va_list ap, bool wantMax)
{
    double best = 0;
    bool any = false;
    eachDouble(a, b, count, ap, [&](double v) {
        if (!std::isnan(v) && (!any || (wantMax ? v > best : v < best))) {
            best = v;
            any = true;
        }
    });
    return any ? best : missingValue();
}

double sumOf(int count, double a, double b, va_list ap)
{
    double sum = 0;
    bool any = false;
    eachDouble(a, b, count, ap, [&](double v) {
        if (!std::isnan(v)) {
            sum += v;
            any = true;
        }
    });
    return any ? sum : missingValue();
}

/* An argument and its indicator: 0 and above is present (a literal passes 0). */
struct BigArg {
    int64_t value;
    int ind;
};

template <typename Visit>
void eachBigInt(BigArg a, BigArg b, int count, va_list ap, Visit visit)
{
    visit(a);
    visit(b);
    for (int i = 0; i < count; i++) {
        BigArg x;
        x.value = va_arg(ap, int64_t);
        x.ind = va_arg(ap, int);
        visit(x);
    }
}

/* A present argument has an indicator of 0 or more (a constant's is 0);
 * the result may be either end of the bigints. */
int64_t bigExtremeOf(int8_t *rind, int count, BigArg a, BigArg b, va_list ap, bool wantMax)
{
    int64_t best = 0;
    bool any = false;
    eachBigInt(a, b, count, ap, [&](BigArg x) {
        if (x.ind >= 0 && (!any || (wantMax ? x.value > best : x.value < best))) {
            best = x.value;
            any = true;
        }
    });
    *rind = any ? kBigIntPresent : int8_t(QVTS_NULL_DATA);
    return best;
}

int64_t bigSumOf(int8_t *rind, int count, BigArg a, BigArg b, va_list ap)
{
    uint64_t sum = 0; /* wraps on overflow, as the language's integers do */
    bool any = false;
    eachBigInt(a, b, count, ap, [&](BigArg x) {
        if (x.ind >= 0) {
            sum += uint64_t(x.value);
            any = true;
        }
    });
    *rind = any ? kBigIntPresent : int8_t(QVTS_NULL_DATA);
    return any ? int64_t(sum) : 0;
}

int intExtremeOf(int count, int a, int b, va_list ap, bool wantMax)
{
    int best = a;
    auto take = [&](int v) {
        if (wantMax ? v > best : v < best)
            best = v;
    };
    take(b);
    for (int i = 0; i < count; i++)
        take(va_arg(ap, int));
    return best;
}

} // namespace

/* A variadic entry: the fixed parameters, then the va_list for the rest,
 * handed to the body. */
#define VEXA_VARIADIC_ENTRY(Result, entry, params, last, body) \
    Result entry params                                         \
    {                                                           \
        va_list ap;                                             \
        va_start(ap, last);                                     \
        const Result r = body;                                  \
        va_end(ap);                                             \
        return r;                                               \
    }

#define VEXA_DOUBLES (int count, double a, double b, ...)
#define VEXA_BIGINTS (int8_t *rind, int count, int64_t a, int aind, int64_t b, int bind, ...)
#define VEXA_INTS (int count, int a, int b, ...)

extern "C" {

VEXA_VARIADIC_ENTRY(double, qved_maxf, VEXA_DOUBLES, b, extremeOf(count, a, b, ap, true))
VEXA_VARIADIC_ENTRY(double, qved_minf, VEXA_DOUBLES, b, extremeOf(count, a, b, ap, false))
VEXA_VARIADIC_ENTRY(double, qved_sumf, VEXA_DOUBLES, b, sumOf(count, a, b, ap))
VEXA_VARIADIC_ENTRY(int64_t, qved_maxbi, VEXA_BIGINTS, bind,
                    bigExtremeOf(rind, count, {a, aind}, {b, bind}, ap, true))
VEXA_VARIADIC_ENTRY(int64_t, qved_minbi, VEXA_BIGINTS, bind,
                    bigExtremeOf(rind, count, {a, aind}, {b, bind}, ap, false))
VEXA_VARIADIC_ENTRY(int64_t, qved_sumbi, VEXA_BIGINTS, bind,
                    bigSumOf(rind, count, {a, aind}, {b, bind}, ap))
VEXA_VARIADIC_ENTRY(int, qved_maxi, VEXA_INTS, b, intExtremeOf(count, a, b, ap, true))
VEXA_VARIADIC_ENTRY(int, qved_mini, VEXA_INTS, b, intExtremeOf(count, a, b, ap, false))

int qved_nmiss(int count, double first, ...)
{
    va_list ap;
    va_start(ap, first);
    int n = std::isnan(first) ? 1 : 0;
    for (int i = 0; i < count; i++)
        n += std::isnan(va_arg(ap, double)) ? 1 : 0;
    va_end(ap);
    return n;
}

double qved_fabs(double x) { return std::isnan(x) ? missingValue() : std::fabs(x); }

int64_t qved_absbi(int8_t *rind, int64_t x, int ind)
{
    if (ind < 0) {
        *rind = QVTS_NULL_DATA;
        return 0;
    }
    *rind = kBigIntPresent;
    /* The lowest int64 has no positive counterpart and stays as it is. */
    return x < 0 && x != INT64_MIN ? -x : x;
}

double qved_pow(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return missingValue();
    int status = 0;
    const double r = zpower(&status, x, y);
    return status != 0 ? missingValue() : r;
}

} // extern "C"

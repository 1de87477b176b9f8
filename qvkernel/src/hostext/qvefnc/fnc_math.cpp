// The numeric functions of the host function library: the one-argument
// functions of libm (each with its domain), atan2, mod, and the counting
// functions n and nmax.
#include "fnc_args.h"

namespace qvk::fnc {
namespace {

bool any(double) { return true; }
bool nonNegative(double x) { return x >= 0; }
bool positive(double x) { return x > 0; }
bool unitRange(double x) { return x >= -1 && x <= 1; }

double truncate(double x) { return std::trunc(x); }
double sign(double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }
double probnorm(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// One numeric argument: a missing argument is given back, one outside the
// domain (or whose result is not a finite number) is argument 1 invalid.
template <double (*F)(double), bool (*InDomain)(double)> int32_t oneArg(double x, double *result)
{
    if (isMissing(x)) {
        *result = x;
        return QVEFNC_OK;
    }
    double r = InDomain(x) ? F(x) : invalidResult();
    if (!std::isfinite(r)) {
        *result = invalidResult();
        return QVEFNC_INVALID_ARG1;
    }
    *result = r;
    return QVEFNC_OK;
}

int32_t atan2Entry(FNCPAR *args, char *retval, QVFncStr_S *)
{
    auto *r = reinterpret_cast<double *>(retval);
    if (const double *m = firstMissing(args)) {
        *r = *m;
        return QVEFNC_OK;
    }
    *r = std::atan2(number(args, 1), number(args, 2));
    return QVEFNC_OK;
}

// The remainder of x / y with the sign of x; y = 0 is outside the domain.
int32_t modEntry(FNCPAR *args, char *retval, QVFncStr_S *)
{
    auto *r = reinterpret_cast<double *>(retval);
    if (const double *m = firstMissing(args)) {
        *r = *m;
        return QVEFNC_OK;
    }
    double x = number(args, 1), y = number(args, 2);
    if (y == 0 || !std::isfinite(x)) {
        *r = invalidResult();
        return invalid(args, y == 0 ? 2 : 1);
    }
    *r = std::fmod(x, y);
    return QVEFNC_OK;
}

// The number of arguments that are not missing.
int32_t nEntry(FNCPAR *args, char *retval, QVFncStr_S *)
{
    int32_t count = 0;
    for (int32_t i = 1; i <= argCount(args); i++)
        if (!isMissing(number(args, i))) count++;
    *reinterpret_cast<double *>(retval) = count;
    return QVEFNC_OK;
}

// The largest argument that is not missing; all missing gives the first.
int32_t nmaxEntry(FNCPAR *args, char *retval, QVFncStr_S *)
{
    auto *r = reinterpret_cast<double *>(retval);
    bool found = false;
    double best = argCount(args) > 0 ? number(args, 1) : invalidResult();
    for (int32_t i = 1; i <= argCount(args); i++) {
        double v = number(args, i);
        if (isMissing(v)) continue;
        if (!found || v > best) best = v;
        found = true;
    }
    *r = best;
    return QVEFNC_OK;
}

const QVFncParmDesc kNumber[] = {{QVFNC_PARM_NUMERIC, 0}};
const QVFncDescriptor kOneNumber = {1, 1, QVFNC_ONE_NUMERIC, 1, kNumber};
const QVFncDescriptor kTwoNumbers = {2, 2, 0, 1, kNumber};
const QVFncDescriptor kNumbers = {1, -1, 0, 1, kNumber};

template <double (*F)(double), bool (*D)(double)> constexpr void *one() { return reinterpret_cast<void *>(&oneArg<F, D>); }

} // namespace

const FunctionDef kMathFunctions[] = {
    {"sin", &kOneNumber, one<std::sin, any>()},
    {"sinh", &kOneNumber, one<std::sinh, any>()},
    {"arsin", &kOneNumber, one<std::asin, unitRange>()},
    {"cos", &kOneNumber, one<std::cos, any>()},
    {"cosh", &kOneNumber, one<std::cosh, any>()},
    {"arcos", &kOneNumber, one<std::acos, unitRange>()},
    {"tan", &kOneNumber, one<std::tan, any>()},
    {"tanh", &kOneNumber, one<std::tanh, any>()},
    {"atan", &kOneNumber, one<std::atan, any>()},
    {"atan2", &kTwoNumbers, reinterpret_cast<void *>(&atan2Entry)},
    {"exp", &kOneNumber, one<std::exp, any>()},
    {"log", &kOneNumber, one<std::log, positive>()},
    {"log10", &kOneNumber, one<std::log10, positive>()},
    {"sqrt", &kOneNumber, one<std::sqrt, nonNegative>()},
    {"ceil", &kOneNumber, one<std::ceil, any>()},
    {"floor", &kOneNumber, one<std::floor, any>()},
    {"sign", &kOneNumber, one<sign, any>()},
    {"mod", &kTwoNumbers, reinterpret_cast<void *>(&modEntry)},
    {"int", &kOneNumber, one<truncate, any>()},
    {"dmint", &kOneNumber, one<truncate, any>()},
    {"probnorm", &kOneNumber, one<probnorm, any>()},
    {"n", &kNumbers, reinterpret_cast<void *>(&nEntry)},
    {"nmax", &kNumbers, reinterpret_cast<void *>(&nmaxEntry)},
    {nullptr, nullptr, nullptr},
};

} // namespace qvk::fnc

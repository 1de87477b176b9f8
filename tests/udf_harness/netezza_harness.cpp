/*
 * netezza_harness.cpp - plays Netezza calling the UDX classes of the
 * generated C++ file (included here, so the classes are visible): each
 * call gets a frame of arguments whose text is not terminated and lives in
 * a buffer of exactly its length, and a result buffer of the declared
 * size.  Prints one line a call.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cases.h"

#include UDF_CPP

struct Text {
    StringArg arg;
    explicit Text(const char *t)
    {
        arg.length = int(std::strlen(t));
        arg.data = static_cast<char *>(std::malloc(arg.length ? size_t(arg.length) : 1));
        std::memcpy(arg.data, t, size_t(arg.length));
    }
    ~Text() { std::free(arg.data); }
};

#ifdef UDF_NLS
const int kResultSize = 4 * 4; // nvarchar(5): four bytes a character
#else
const int kResultSize = 5;
#endif

static void call(const char *label, const double *age, const char *region)
{
    bool nulls[2] = {age == nullptr, region == nullptr};
    double doubles[2] = {age ? *age : 0, 0};
    Text r(region ? region : "");
    StringArg strings[2] = {{nullptr, 0}, r.arg};
    char *buffer = static_cast<char *>(std::malloc(size_t(kResultSize)));
    StringReturn result = {buffer, kResultSize};
    UdxFrame pf = {2, nulls, doubles, strings, nullptr, false, 0, false};
    UdxFrame gf = {2, nulls, doubles, strings, &result, false, 0, false};
    Udf *p = CSC_p_bad::instantiate(), *g = CSC_grade::instantiate();
    p->setFrame(&pf);
    g->setFrame(&gf);
    p->evaluate();
    g->evaluate();
    std::printf("%s: p_bad=", label);
    if (pf.resultNull) std::printf("null"); else std::printf("%g", pf.resultDouble);
    std::printf(" grade=");
    if (gf.resultNull) std::printf("null"); else std::printf("[%.*s]", result.size, result.data);
    std::printf(" state=00000\n");
    delete p;
    delete g;
    std::free(buffer);
}

int main()
{
    UDF_HARNESS_CASES(call);
    return 0;
}

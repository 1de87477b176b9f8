// The function compiler vorlex and its language plix, and the option
// reader qvetmi: compiling, descriptors, runs over the frame's slots,
// missing values, errors with their lines.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qvkernel/tables/qvetmi.h>
#include <qvkernel/runtime/vorlex.h>

#include "kernel_test_util.h"

namespace {

// Widens the name character by character, so it must be ASCII. The cast is unchecked: T has to be
// the table type that belongs to the name.
template <typename T> const T *interfaceOf(QVExtension *ext, const char *name)
{
    std::u32string n(name, name + std::strlen(name));
    return static_cast<const T *>(ext->ops->Interface(ext, reinterpret_cast<const QVChar *>(n.c_str()), n.size(),
                                                      nullptr));
}

// The caller owns the extension and ends it with ops->Destroy.
QVExtension *load(const char *name)
{
    std::u32string n(name, name + std::strlen(name));
    return kt::kernel()->ExtLoad(reinterpret_cast<const QVChar *>(n.c_str()), n.size(), nullptr);
}

// Loads the extension, opens a compiler and compiles one text, all in the constructor. Failure is
// kept in status and not asserted, so that tests of bad texts can still ask for the message.
struct Compiler {
    explicit Compiler(const std::string &text)
    {
        ext = load("vorlex");
        VorlexParms p{};
        p.one = 1;
        p.encoding = 20;
        vc = interfaceOf<VorlexOps>(ext, VORLEX_INTERFACE)->Open(ext, &p);
        status = vc->ops->Compile(vc, text.data(), text.size(), nullptr, 0);
    }
    ~Compiler()
    {
        // The compiler was opened on the extension, so it has to be closed first.
        vc->ops->Close(vc);
        ext->ops->Destroy(ext);
    }
    // Copies the message by its reported length, so the result stays valid after later runs. The
    // line is optional.
    std::string message(int *line = nullptr)
    {
        size_t n = 0;
        int32_t l = 0;
        const char *m = vc->ops->Message(vc, &n, &l);
        if (line) *line = l;
        return std::string(m, n);
    }
    VorlexFunction *fn(const char *name) { return vc->ops->FindFunction(vc, name, std::strlen(name)); }
    // Runs a numeric function of numeric scalars.
    double run(const char *name, std::vector<double> args)
    {
        // The name must be that of a compiled function, as the result is used unchecked. The slots
        // take addresses, not values, and here they point into args, so they are stale once this
        // method returns; the next run must fill them again.
        VorlexFunction *f = fn(name);
        for (size_t i = 0; i < args.size(); i++) f->frames[0].slots[i] = &args[i];
        double r = 0;
        vc->ops->Run(vc, f, 0, &r, 0);
        return r;
    }
    QVExtension *ext;
    VorlexCompiler *vc;
    QVStatus status;
};

TEST(Vorlex, DescribesFunctionsAndParameters)
{
    // The first function covers the four pairings of scalar or array with numeric or character;
    // the second has neither parameters nor a result.
    Compiler c("function F(num a, ref char b, num c[], char d[]) returns char; return b; end;\n"
               "function g(); end;");
    ASSERT_EQ(c.status, 0u) << c.message();
    VorlexFunction *f = c.fn("f");
    ASSERT_NE(f, nullptr) << "names without regard to case";
    EXPECT_EQ(c.fn("h"), nullptr);
    EXPECT_EQ(c.vc->ops->ParmCount(c.vc, f), 4);
    EXPECT_EQ(c.vc->ops->HasResult(c.vc, f), 1);
    EXPECT_EQ(f->flags & VORLEX_RESULT_MASK, VORLEX_RESULT_CHARACTER);
    EXPECT_EQ(c.vc->ops->HasResult(c.vc, c.fn("G")), 0);
    // Scalars are described as 'v' and arrays as 'm', with 'n' or 'c' for the element type. The
    // flags single out the by-reference parameter.
    struct Want {
        char kind, type;
        uint32_t flags;
    } want[] = {{'v', 'n', 0}, {'v', 'c', VORLEX_PARM_BYREF}, {'m', 'n', 0}, {'m', 'c', 0}};
    for (int i = 0; i < 4; i++) {
        VorlexParmDesc d{};
        ASSERT_EQ(c.vc->ops->ParmDescriptor(c.vc, f, i, &d), 0u);
        EXPECT_EQ(d.kind, want[i].kind);
        EXPECT_EQ(d.type, want[i].type);
        EXPECT_EQ(d.flags, want[i].flags);
    }
    ASSERT_EQ(f->nframes, 1);
    EXPECT_NE(f->frames[0].slots, nullptr);
}

TEST(Vorlex, ArithmeticConditionsAndMissingValues)
{
    // For 5 and 4, z is 10 - 1 = 9 and the first branch returns it; 2 and 2 take the ELSE branch;
    // 1 and 4 reach the final return. With y missing, x > y holds because missing is lowest, and
    // not (y = 0) holds too, so z is returned and is itself missing.
    Compiler c("function f(num x, num y) returns num;\n"
               "  /* a local, IF with ELSE, AND / OR / NOT */\n"
               "  z = x * 2 - y / 4;\n"
               "  if x > y and not (y = 0) then return z; else if x = y or missing(y) then return -1; end; end;\n"
               "  return 0;\n"
               "end;");
    ASSERT_EQ(c.status, 0u) << c.message();
    EXPECT_EQ(c.run("f", {5, 4}), 9);
    EXPECT_EQ(c.run("f", {2, 2}), -1);
    EXPECT_EQ(c.run("f", {1, 4}), 0);
    EXPECT_TRUE(std::isnan(c.run("f", {1, std::nan("")}))) << "arithmetic with missing gives missing";
    Compiler b("function below(num x) returns num; if x < -1e300 then return 1; end; return 0; end;\n"
               "function same(num x, num y) returns num; return x = y; end;");
    EXPECT_EQ(b.run("below", {std::nan("")}), 1) << "missing compares below every number";
    EXPECT_EQ(b.run("same", {std::nan(""), std::nan("")}), 1) << "and equal to missing";
    Compiler d("function q(num a, num b) returns num; return a / b; end;");
    EXPECT_TRUE(std::isnan(d.run("q", {1, 0}))) << "division by zero is missing";
    EXPECT_TRUE(std::isnan(d.run("q", {std::nan(""), 2})));
}

TEST(Vorlex, TextsArraysAndByReference)
{
    // dim(w) is 2, so w[dim(w)] picks "yz"; subscripts count from 1. The doubled quote in the last
    // text stands for one quote.
    Compiler c("function f(ref char s, num a[], char w[]);\n"
               "  s = s || '-' || w[dim(w)] || ':' || a[2] || 'it''s';\n"
               "end;");
    ASSERT_EQ(c.status, 0u) << c.message();
    VorlexFunction *f = c.fn("f");
    char buf[64] = "ab  ";
    // Room for 64 characters with 4 in use. The two trailing blanks count as text and are kept
    // when the rest is appended.
    X_STRING s{64, 4, buf};
    double nums[2] = {1, 2.5};
    char e1[] = "x", e2[] = "yz";
    X_STRING words[2] = {{1, 1, e1}, {2, 2, e2}};
    // The last argument is the parameter's position counted from 0, the same index as its slot
    // below.
    void *a = c.vc->ops->NewArray(c.vc, f, 1), *w = c.vc->ops->NewArray(c.vc, f, 2);
    // Starts at a value neither outcome leaves behind: success sets 0 and refusal sets 1.
    int32_t word = -1;
    EXPECT_EQ(c.vc->ops->SetArray(c.vc, a, 'n', 2, 1, &word, nums), 0u);
    EXPECT_EQ(word, 0);
    EXPECT_NE(c.vc->ops->SetArray(c.vc, w, 'n', 2, 1, &word, nums), 0u) << "a character array takes texts";
    EXPECT_EQ(word, 1);
    c.vc->ops->SetArray(c.vc, w, 'c', 2, 1, &word, words);
    // A by-reference text is passed as the address of its X_STRING, and the function's assignment
    // changes buf and curlen in place.
    f->frames[0].slots[0] = &s;
    f->frames[0].slots[1] = a;
    f->frames[0].slots[2] = w;
    c.vc->ops->Run(c.vc, f, 0, nullptr, 0);
    EXPECT_EQ(c.vc->ops->Failed(c.vc), 0) << c.message();
    EXPECT_EQ(std::string(buf, s.curlen), "ab  -yz:2.5it's");
    s.maxlen = 6; // the room ends the text
    // Shortens the text to "ab" for the second run. The full result would be "ab-yz:2.5it's", of
    // which six characters fit.
    s.curlen = 2;
    c.vc->ops->Run(c.vc, f, 0, nullptr, 0);
    EXPECT_EQ(std::string(buf, s.curlen), "ab-yz:");
}

TEST(Vorlex, RunErrorsStopTheFunctionWithTheirMessage)
{
    Compiler c("function f(num x, num a[]) returns num;\n"
               "  if x = 1 then error 'bad value ' || x; end;\n"
               "  if x = 2 then return a[5]; end;\n"
               "  return x || 'text';\n"
               "end;");
    ASSERT_EQ(c.status, 0u) << c.message();
    VorlexFunction *f = c.fn("f");
    double x = 1, r = 0;
    // The slot keeps the address of x, so changing x in the loop is enough to give each run a new
    // argument.
    f->frames[0].slots[0] = &x;
    f->frames[0].slots[1] = c.vc->ops->NewArray(c.vc, f, 1);
    struct Case {
        double x;
        const char *message;
        int line;
    } cases[] = {{1, "bad value 1", 2}, {2, "the subscript 5 is outside the array a", 3},
                 {3, "the function returns a number, not a text", 1}};
    for (const Case &k : cases) {
        x = k.x;
        c.vc->ops->Run(c.vc, f, 0, &r, 0);
        int line = 0;
        EXPECT_EQ(c.vc->ops->Failed(c.vc), 1);
        EXPECT_EQ(c.message(&line), k.message);
        EXPECT_EQ(line, k.line);
        // A failed run sets the result to missing, so r doesn't keep its old value.
        EXPECT_TRUE(std::isnan(r));
    }
}

TEST(Vorlex, CompileErrorsNameTheirLine)
{
    struct Case {
        const char *text, *message;
        int line;
    } cases[] = {
        {"function f() returns num;\n  return 1 +;\nend;", "a value is expected, not ';'", 2},
        {"function f(num a, num a); end;", "the parameter a is named twice", 1},
        {"function f();\n return 1;\nend;", "the function returns no value", 2},
        {"function f() returns num;\n return y;\nend;", "the name y has no value here", 2},
        {"function f(); end;\nfunction F(); end;", "the function f is defined twice", 2},
        {"function f(); x = 'open; end;", "a text has no closing quote", 1},
        {"function f(); /* never closed", "a comment is not closed", 1},
        {"function f(ref num a[]); end;", "an array parameter cannot be ref", 1},
        {"function f(num a[]); a = 1; end;", "the array a cannot be assigned", 1},
        {"function f(); x = foo(1); end;", "the function foo is not known", 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        Compiler c(k.text);
        EXPECT_NE(c.status, 0u);
        EXPECT_EQ(c.vc->ops->Failed(c.vc), 1);
        int line = 0;
        EXPECT_EQ(c.message(&line), k.message);
        EXPECT_EQ(line, k.line);
        // This holds even for the text that defines f twice, where the first definition is
        // complete: one error discards the whole text.
        EXPECT_EQ(c.fn("f"), nullptr) << "a text with errors has no functions";
    }
}

TEST(Qvetmi, ReadsNameValueWordsIntoTheBlock)
{
    QVExtension *ext = load("qvetmi");
    ASSERT_NE(ext, nullptr);
    const auto *ops = interfaceOf<QVETMIOps>(ext, QVETMI_INTERFACE);
    QVPoolParms pp{};
    QVPool *pool = kt::kernel()->PoolCreate(&pp);
    QVETMIOptionBlock b{};
    b.pool = pool;
    b.flags = 128;
    const char text[] = " cmplib=work.fns  trace=1 ";
    // The length leaves out the literal's terminator. Blanks before, between and after the words
    // are part of the input.
    ASSERT_EQ(ops->ApplyOptions(&b, text, sizeof text - 1), 0u);
    EXPECT_EQ(b.count, 2);
    // Each option is stored as NAME=value with a closing zero byte: 16 bytes for the first and 8
    // for the second, 24 in all. Names are upper-cased, values keep their case.
    EXPECT_EQ(std::string(static_cast<const char *>(b.options), b.length), std::string("CMPLIB=work.fns\0TRACE=1\0", 24));
    QVETMIOptionBlock bad{};
    bad.pool = pool;
    EXPECT_EQ(ops->ApplyOptions(&bad, "novalue", 7), QV_INVALID);
    // Comes after the last look at b.options, because the block was given this pool to work with.
    pool->ops->Destroy(pool);
    ext->ops->Destroy(ext);
}

} // namespace

// Case mapping and class tests with and without the kernel's NLS object:
// the same answers for ASCII, the NLS object's answers beyond it.
#include "host/text/qvtext.h"
#include "vexa_test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Asks the kernel for the service on each call, so it does not depend on what is bound at the
// moment.
QVNls *kernel_nls() { return static_cast<QVNls *>(yaldtest::kernel()->Service(QVNLS_SERVICE)); }

// Binds an NLS object (or none) for one test and puts the kernel's back.
class WithNls : public ::testing::Test {
protected:
    // Binding null makes the helpers fall back on the built-in tables.
    void bind(QVNls *nls) { qvtextBindNls(nls); }
    // The binding is shared by the whole process. The fixture puts it back even after a failed
    // assertion, so a test cannot leak its NLS object into the next one.
    void TearDown() override { qvtextBindNls(kernel_nls()); }
};

using ClassTest = int (*)(QVChar);
// Ties a class test to a name, which the rows below use for lookup and failure messages.
struct Named {
    const char *name;
    ClassTest fn;
};
const Named kTests[] = {{"digit", qvnlsisdigit}, {"lower", qvnlsislower}, {"upper", qvnlsisupper},
                        {"alpha", qvnlsisalpha}, {"alnum", qvnlsisalnum}, {"print", qvnlsisprint},
                        {"graph", qvnlsisgraph}, {"punct", qvnlsispunct}, {"cntrl", qvnlsiscntrl},
                        {"xdigit", qvnlsisxdigit}, {"space", qvnlsisspace}};

// Answers for the 128 ASCII characters: lower and upper are indexed by the character itself, while
// classes holds eleven results in a row per character, in the order of kTests.
struct Answers {
    std::vector<int> classes;
    std::vector<QVChar> lower, upper;
};

// The answers come from whatever NLS object is bound at the time of the call, so the caller must
// bind first.
Answers ascii_answers() {
    Answers a;
    for (QVChar c = 0; c < 128; c++) {
        for (const Named &t : kTests) a.classes.push_back(t.fn(c));
        a.lower.push_back(qvtolower(c));
        a.upper.push_back(qvtoupper(c));
    }
    return a;
}

TEST_F(WithNls, TheKernelObjectIsFoundThroughTheBinding) {
    EXPECT_NE(kernel_nls(), nullptr);
    // Nothing is bound in this test, so the kernel's object must already be in place.
    EXPECT_EQ(qvtextNls(), kernel_nls());
}

TEST_F(WithNls, AsciiAnswersAgree) {
    bind(nullptr);
    Answers builtin = ascii_answers();
    bind(kernel_nls());
    Answers nls = ascii_answers();
    EXPECT_EQ(builtin.classes, nls.classes);
    EXPECT_EQ(builtin.lower, nls.lower);
    EXPECT_EQ(builtin.upper, nls.upper);
    // And they are the familiar ones.
    EXPECT_EQ(nls.upper['q'], QVChar('Q'));
    EXPECT_EQ(nls.lower['Q'], QVChar('q'));
    EXPECT_EQ(nls.lower['@'], QVChar('@'));
}

// One character and one class test, with the answer expected from each source. Rows with two equal
// answers guard characters on which both sources must agree.
struct Difference {
    QVChar c;
    const char *test;
    int builtin, nls;
};

TEST_F(WithNls, ClassesBeyondAsciiComeFromTheNlsObject) {
    // Letters whose category changed after the edition of the built-in tables.
    const Difference rows[] = {
        {0x10d0, "lower", 0, 1},  {0x13a0, "upper", 0, 1}, {0x1885, "alpha", 1, 0}, {0x180e, "print", 1, 0},
        {0x00a7, "punct", 0, 1},  {0x0374, "alpha", 0, 1}, {0x1f600, "graph", 0, 1}, {0x0e0001, "cntrl", 0, 1},
        {0x00e4, "lower", 1, 1},  {0x0660, "digit", 1, 1}, {0xff21, "xdigit", 1, 1}, {0x0660, "xdigit", 1, 1},
        {0x3000, "space", 1, 1},  {0x180e, "space", 0, 0}, {0x00e4, "alnum", 1, 1}, {0x0669, "alnum", 1, 1},
    };
    for (const Difference &d : rows) {
        ClassTest fn = nullptr;
        for (const Named &t : kTests)
            if (strcmp(t.name, d.test) == 0) fn = t.fn;
        // A row whose test name is not in kTests stops here and does not call through a null
        // pointer.
        ASSERT_NE(fn, nullptr);
        bind(nullptr);
        EXPECT_EQ(fn(d.c), d.builtin) << d.test << " " << std::hex << d.c;
        bind(kernel_nls());
        EXPECT_EQ(fn(d.c), d.nls) << d.test << " " << std::hex << d.c;
    }
    EXPECT_NE(kernel_nls()->udb, nullptr); // loaded once, kept in the object
}

// The built-in tables and the NLS object differ in both directions. U+0258 has an upper case only
// in the built-in tables, while U+10400 and U+10428 form a pair only for the NLS object. U+10A0 is
// lowered by both, but to different letters: U+10D0 built in and U+2D00 by the object.
TEST_F(WithNls, CaseBeyondAsciiComesFromTheNlsObject) {
    struct Row {
        QVChar c, upper_builtin, upper_nls, lower_builtin, lower_nls;
    } rows[] = {
        {0x00e4, 0x00c4, 0x00c4, 0x00e4, 0x00e4}, {0x0131, 0x0131, 'I', 0x0131, 0x0131},
        {0x00b5, 0x00b5, 0x039c, 0x00b5, 0x00b5}, {0x0130, 0x0130, 0x0130, 0x0130, 'i'},
        {0x10a0, 0x10a0, 0x10a0, 0x10d0, 0x2d00}, {0x0258, 0x018e, 0x0258, 0x0258, 0x0258},
        {0x10400, 0x10400, 0x10400, 0x10400, 0x10428}, {0x10428, 0x10428, 0x10400, 0x10428, 0x10428},
    };
    for (const Row &r : rows) {
        bind(nullptr);
        EXPECT_EQ(qvtoupper(r.c), r.upper_builtin) << std::hex << r.c;
        EXPECT_EQ(qvtolower(r.c), r.lower_builtin) << std::hex << r.c;
        bind(kernel_nls());
        EXPECT_EQ(qvtoupper(r.c), r.upper_nls) << std::hex << r.c;
        EXPECT_EQ(qvtolower(r.c), r.lower_nls) << std::hex << r.c;
    }
    // qvzseqn always uses the built-in tables; qvzsCompareNorm follows the NLS object.
    const QVChar dotted[] = {0x130}, i[] = {'i'};
    bind(kernel_nls());
    EXPECT_EQ(qvzseqn(dotted, 1, i, 1), 0);
    // A result of 1 means equal. The NLS object lowers U+0130 to a plain i, so the strings match;
    // the built-in tables leave U+0130 alone, so the same call gives 0 once the object is unbound.
    EXPECT_EQ(qvzsCompareNorm(dotted, 1, i, 1), 1);
    bind(nullptr);
    EXPECT_EQ(qvzsCompareNorm(dotted, 1, i, 1), 0);
}

// An NLS object that counts its calls and has no Unicode database.
struct CountingNls {
    // This must stay the first member: the callbacks receive a pointer to it and cast that back to
    // the whole object to reach the counters.
    QVNls base;
    int upper_calls = 0, lower_calls = 0, loads = 0;
};
CountingNls *counting(QVNls *n) { return reinterpret_cast<CountingNls *>(n); }
// Adding 1 is no real case mapping, so a changed character proves that the callback's answer was
// used. The simple flag must arrive as 1.
QVChar count_upper(QVNls *n, QVChar c, int32_t simple) {
    counting(n)->upper_calls++;
    EXPECT_EQ(simple, 1);
    return c + 1;
}
// Subtracting 1 undoes count_upper, so the text returns to its start after both passes.
QVChar count_lower(QVNls *n, QVChar c, int32_t) {
    counting(n)->lower_calls++;
    return c - 1;
}
// Refuses each request, which puts the object in the state of having no Unicode database. The name
// is compared by its length, as it need not be terminated.
void *no_extension(QVNls *n, const char *name, size_t len) {
    counting(n)->loads++;
    EXPECT_EQ(std::string(name, len), "qvnlsudb");
    return nullptr;
}

TEST_F(WithNls, AsciiNeverReachesTheNlsObject) {
    QVNlsOps ops{};
    ops.ToUpper = count_upper;
    ops.ToLower = count_lower;
    ops.ExtLoad = no_extension;
    CountingNls fake{{&ops, nullptr}};
    bind(&fake.base);
    std::vector<QVChar> text = {'a', 'B', 0xe4, 0x4e00, '1'};
    qvzstup(text.data(), int64_t(text.size()));
    // The three ASCII characters get their real mapping without the object. Just 0xE4 and 0x4E00
    // go through the callback, hence two calls.
    EXPECT_EQ(text, (std::vector<QVChar>{'A', 'B', 0xe5, 0x4e01, '1'}));
    EXPECT_EQ(fake.upper_calls, 2);
    qvzstlo(text.data(), int64_t(text.size()));
    EXPECT_EQ(text, (std::vector<QVChar>{'a', 'b', 0xe4, 0x4e00, '1'}));
    EXPECT_EQ(fake.lower_calls, 2);
    qvzstlo(text.data(), 0);
    qvzstup(text.data(), -3);
    // Length 0 and a negative length must touch nothing, so the total stays at two upper and two
    // lower calls.
    EXPECT_EQ(fake.upper_calls + fake.lower_calls, 4);

    // Without a database the class tests still answer, from the built-in tables.
    EXPECT_EQ(qvnlsisalpha(0xe4), 1);
    EXPECT_EQ(qvnlsisdigit(0x660), 1);
    EXPECT_EQ(qvnlsisalnum(0x660), 1);
    EXPECT_EQ(qvnlsispunct(0x4e00), 0);
    EXPECT_EQ(qvnlsisalpha('a'), 1);
    // Only a lower limit is checked: the load must be tried, but how often it is repeated after a
    // refusal is left open.
    EXPECT_GE(fake.loads, 1);
}

TEST_F(WithNls, BuiltinCaseRowsOfTheTables) {
    bind(nullptr);
    std::vector<QVChar> t = {'a', 0xff, 0x17f, 0x131, 0x1f80, 0x2170, 0x24d0, 0xff41, 0x1f6, 0x10428};
    qvzstup(t.data(), int64_t(t.size()));
    EXPECT_EQ(t, (std::vector<QVChar>{'A', 0x178, 'S', 0x131, 0x1f88, 0x2160, 0x24b6, 0xff21, 0x1f6, 0x10428}));
    std::vector<QVChar> l = {'A', 0x18e, 0x130, 0x10a0, 0x2160, 0x24b6, 0xff21, 0x1c5};
    qvzstlo(l.data(), int64_t(l.size()));
    EXPECT_EQ(l, (std::vector<QVChar>{'a', 0x258, 0x130, 0x10d0, 0x2170, 0x24d0, 0xff41, 0x1c6}));
    const QVChar dz[] = {0x1c5}, dz2[] = {0x1c6};
    // U+01C5 is the title-case form, and lowering it gives U+01C6, as the row above shows; the
    // comparison therefore takes the two as equal.
    EXPECT_EQ(qvzseqn(dz, 1, dz2, 1), 1);
}

// The smallest form is the lowest code point a character's case mapping offers: a gives A, and
// U+017F gives S. The largest form goes the other way, so A gives a. The two are not mirror
// images: U+0253 goes down to U+0181, but U+0181 stays where it is when the largest form is asked
// for.
TEST_F(WithNls, SmallestAndLargestCaseForms) {
    bind(nullptr);
    // Near mappings take the delta; far ones the pair lists.
    std::vector<QVChar> t = {'a', 'A', '1', 0xe4, 0x17f, 0x253, 0x181, 0x10000};
    // Both functions work in place, so each gets its own copy of the input.
    std::vector<QVChar> lo = t, hi = t;
    qvzstmin(lo.data(), int64_t(lo.size()));
    qvzstmax(hi.data(), int64_t(hi.size()));
    EXPECT_EQ(lo, (std::vector<QVChar>{'A', 'A', '1', 0xc4, 'S', 0x181, 0x181, 0x10000}));
    EXPECT_EQ(hi, (std::vector<QVChar>{'a', 'a', '1', 0xe4, 0x17f, 0x253, 0x181, 0x10000}));
}

TEST_F(WithNls, XdigitAnswersHexLettersFirst) {
    // The cast gives both list elements the same type, without which the list could not be
    // deduced. The loop runs the checks first on the built-in tables and then on the kernel's
    // object.
    for (QVNls *n : {static_cast<QVNls *>(nullptr), kernel_nls()}) {
        bind(n);
        EXPECT_EQ(qvnlsisxdigit(0xff21), 1);
        EXPECT_EQ(qvnlsisxdigit(0xff46), 1);
        // The full-width letters A to F end at U+FF46, so the next one is no hex digit.
        EXPECT_EQ(qvnlsisxdigit(0xff47), 0);
        EXPECT_EQ(qvnlsisxdigit('f'), 1);
        EXPECT_EQ(qvnlsisxdigit('g'), 0);
        EXPECT_EQ(qvnlsisxdigit('7'), 1);
    }
}

} // namespace

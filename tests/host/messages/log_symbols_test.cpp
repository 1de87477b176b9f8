// The symbol writers: a symbol with the value generated code passes for
// it, method parameter dumps, and the short symbol text of the SET logs.
#include <cstring>

#include <gtest/gtest.h>

#include "host/log/log_writers.h"
#include "host/names/names.h"
#include "sema/symtab.h"
#include "core/value_types.h"
#include "vexa_test_env.h"

namespace {

using namespace yaldtest;

// sym.name points into this object's own string. A copied TestSym would still point at the
// original's characters, so the tests use the objects in place.
struct TestSym {
    Sym sym;
    std::u32string name;
    TestSym(const char32_t *n, uint32_t type, uint64_t flags = 0)
        : sym{}, name(n)
    {
        sym.name = reinterpret_cast<QVChar *>(name.data());
        sym.namelen = static_cast<int32_t>(name.size());
        sym.type = type;
        sym.kind = VEXA_SymVar;
        sym.flags = flags;
    }
};

class SymbolWriters : public testing::Test {
protected:
    // Level 3 lets the debug dumps through; the test that expects silence raises it to 4.
    void SetUp() override { setLogLevels("App.Nubrel.YALD.Runtime.Calls=3"); }
    QVLogger *calls() { return t.ext()->loggers[VEXA_LOG_CALLS]; }
    TestInstance t;
    LogCapture capture;
};

// The values travel as variable arguments, so one read with the wrong width would shift all that
// follow. Each parameter gives a name, a symbol, a value and an indicator, except the object,
// which has no indicator. A null name ends the list.
TEST_F(SymbolWriters, ParameterDumpKeepsEveryValueInPlace)
{
    TestSym n(U"n", VEXA_TypeInt);
    int16_t shortValue = -7;
    TestSym s(U"s", VEXA_TypeSmallInt, VEXA_SYMF_BYREF | 0x1);
    TestSym d(U"d", VEXA_TypeDouble);
    TestSym dec(U"amount", VEXA_TypeDec);
    unsigned char decValue[24] = {};
    TestSym missing(U"m", VEXA_TypeBigInt);
    TestSym o(U"o", VEXA_TypeObj);
    // The small integer goes by address because of VEXA_SYMF_BYREF, and 0LL supplies the full
    // width of a big integer. The decimal's value is not printed, yet its pointer and indicator
    // must still be consumed for "m" to come out right. With indicator -88 only the indicator is
    // printed.
    qved_logParmValues(calls(), VEXA_QV("run"), VEXA_QV("n"), &n.sym, 42, 4, VEXA_QV("s"), &s.sym,
                       &shortValue, 2, VEXA_QV("d"), &d.sym, 0.5, 8, VEXA_QV("amount"), &dec.sym, decValue,
                       24, VEXA_QV("m"), &missing.sym, 0LL, -88, VEXA_QV("o"), &o.sym,
                       static_cast<void *>(nullptr), static_cast<const QVChar *>(nullptr));
    EXPECT_EQ(capture.takeTexts(),
              (std::vector<std::string>{
                  "method run {{{1",
                  "n {{{2", "name=n type=VEXA_TypeInt kind=VEXA_SymVar", "flags: none", "val=42 ind=4", "}}}2",
                  "s {{{2", "name=s type=VEXA_TypeSmallInt kind=VEXA_SymVar", "flags: DECLARED BYREF",
                  "val=-7 ind=2", "}}}2",
                  "d {{{2", "name=d type=VEXA_TypeDouble kind=VEXA_SymVar", "flags: none",
                  "val=0.50000000000000000 ind=8", "}}}2",
                  "amount {{{2", "name=amount type=VEXA_TypeDec kind=VEXA_SymVar", "flags: none",
                  "unrecognized type: 5", "}}}2",
                  "m {{{2", "name=m type=VEXA_TypeBigInt kind=VEXA_SymVar", "flags: none", "ind=-88", "}}}2",
                  "o {{{2", "name=o type=VEXA_TypeObj kind=VEXA_SymVar", "flags: none", "val=NULL", "}}}2",
                  "}}}1",
              }));
}

// Passes the address of the argument list, as the writer expects, so that a caller can go on
// reading after the value.
void logOne(QVLogger *l, const Sym *sym, ...)
{
    va_list ap;
    va_start(ap, sym);
    qved_logSymbolValueVA(l, QVLOG_DEBUG, sym, &ap);
    va_end(ap);
}

// Each symbol gives three lines, for name, flags and value, so the values are at 2, 5 and 8. The
// time and the timestamp are fed from the same structure.
TEST_F(SymbolWriters, DatesAndTimes)
{
    QVTS_DATE_STRUCT date = {2024, 2, 29};
    QVTS_TIMESTAMP_STRUCT ts = {1999, 12, 31, 23, 59, 58, 123};
    TestSym d(U"d", VEXA_TypeDate), tm(U"t", VEXA_TypeTime), st(U"st", VEXA_TypeTimeStamp);
    logOne(calls(), &d.sym, &date, 6);
    logOne(calls(), &tm.sym, &ts, 16);
    logOne(calls(), &st.sym, &ts, 16);
    auto lines = capture.takeTexts();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[2], "val=2024-02-29 ind=6");
    EXPECT_EQ(lines[5], "val=23:59:58.123 ind=16") << "a time prints only the time of day";
    EXPECT_EQ(lines[8], "val=1999-12-31 23:59:58.123 ind=16");
}

// The dump is bounded by curlen and not by maxlen or a NUL: 25 bytes make lines of 10, 10 and 5,
// labelled with the offset of their first byte. Strings are logged without an indicator argument.
TEST_F(SymbolWriters, CharValueDumpsTenBytesALine)
{
    char text[] = "abcdefghijklmnopqrstuvwxy"; // 25 bytes
    VEXAC_CHARSTRING cs = {};
    cs.curlen = 25;
    cs.maxlen = 30;
    cs.alloclen = 30;
    cs.s = text;
    cs.cei = QV_CEI_UTF8;
    TestSym c(U"c", VEXA_TypeCharString);
    logOne(calls(), &c.sym, &cs);
    auto lines = capture.takeTexts();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "curlen=25 maxlen=30 alloclen=30");
    // The address differs from run to run, so the expected line is built from the real pointer.
    char expect[128];
    snprintf(expect, sizeof expect, "s=0x%08lx cei=20 pool=0x00000000 vexa=0x00000000",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(text)));
    EXPECT_EQ(lines[3], expect) << "pointers are written whole";
    EXPECT_EQ(lines[4], "s[ 0]: 61 62 63 64 65 66 67 68 69 6a");
    EXPECT_EQ(lines[5], "s[10]: 6b 6c 6d 6e 6f 70 71 72 73 74");
    EXPECT_EQ(lines[6], "s[20]: 75 76 77 78 79");
}

// Wide strings are dumped as whole characters of eight hex digits. The array has no terminator, so
// the writer must stop after curlen characters.
TEST_F(SymbolWriters, NcharValueDumpsQVChars)
{
    QVChar text[] = {'h', 'i', 0x20ac};
    VEXAC_STRING s = {};
    s.curlen = 3;
    s.maxlen = 8;
    s.alloclen = 3;
    s.s = text;
    s.cei = QV_CEI_UTF32;
    TestSym n(U"n", VEXA_TypeStringVar);
    logOne(calls(), &n.sym, &s);
    auto lines = capture.takeTexts();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "s[ 0]: 00000068 00000069 000020ac");
}

// The level is checked before anything is written, and a null logger is accepted and ignored.
TEST_F(SymbolWriters, NothingWhenTheLoggerDoesNotTakeDebug)
{
    setLogLevels("App.Nubrel.YALD.Runtime.Calls=4");
    TestSym n(U"n", VEXA_TypeInt);
    qved_logParmValues(calls(), VEXA_QV("run"), VEXA_QV("n"), &n.sym, 1, 4,
                       static_cast<const QVChar *>(nullptr));
    logOne(calls(), &n.sym, 1, 4);
    logOne(nullptr, &n.sym, 1, 4);
    EXPECT_TRUE(capture.take().empty());
}

TEST(TextualizeSymbol, TextAndCut)
{
    // No fixture is used here, so the kernel is brought up by hand before the call.
    kernel();
    TestSym s(U"amount", VEXA_TypeCharString, VEXA_SYMF_VARYING);
    s.sym.sqltype = QVTS_VARCHAR;
    s.sym.length = 40;
    s.sym.indsize = 1;
    s.sym.seen = -1;
    QVChar buf[128];
    EXPECT_EQ(TextualizeSymbol(buf, 128, &s.sym), buf);
    EXPECT_EQ(utf8(buf), "amount:{type=varchar,qvtstype=QVTS_VARCHAR,colsize=40,indflag=1,seen=-1}");

    // The capacity counts QVChars with the terminator. Twelve places hold the eight characters
    // "amount:{", three dots that mark the cut, and the NUL.
    QVChar small[12];
    TextualizeSymbol(small, 12, &s.sym);
    EXPECT_EQ(utf8(small), "amount:{...");
}

} // namespace

// Literal symbols and their constant variables, and the date and time text
// parsers.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "comp_env.h"
#include "core/vexa_int.h"
#include "values/decimal/decimal_link.h"
#include "frontend/scan/literals.h"
#include "host/names/names.h"
#include "core/value_types.h"

namespace {

using namespace yaldtest;

// Checks the symbols made for literals and the parsers for date and time text. A literal is found
// again by its text and type, so asking twice gives the same symbol. String, decimal and date or
// time literals also lead through info to a constant variable, and for decimals and dates the info
// of that variable holds the converted value. Numbers and strings go through this helper, while
// decimals and dates call their own functions; the last tests call the text parsers alone. Each
// test makes its own CompEnv, so the numbers in the constants' names start at 1 again.
Sym *literal(CompEnv &env, const std::string &text, uint32_t type, int32_t cei = 0,
             uint64_t flags = 0)
{
    std::u32string t = q(text);
    return qved_LiteralSymbol(env.c, reinterpret_cast<const QVChar *>(t.data()), (int64_t)t.size(),
                              type, cei, flags);
}

TEST(Literals, NumbersAreConstantsWithoutVariables)
{
    CompEnv env;
    Sym *i = literal(env, "42", VEXA_TypeInt);
    EXPECT_EQ(i->kind, (uint32_t)VEXA_SymLiteral);
    // The length of a number follows from its type, not its digits: 10 for the two-digit integer,
    // 19 for the big integer and 15 for the double.
    EXPECT_EQ(i->length, 10);
    EXPECT_TRUE(i->flags & VEXA_SYMF_CONS);
    EXPECT_EQ(i->info, nullptr);
    EXPECT_EQ(literal(env, "42", VEXA_TypeInt), i);
    EXPECT_EQ(literal(env, "9000000000", VEXA_TypeBigInt)->length, 19);
    Sym *d = literal(env, "1.5", VEXA_TypeDouble);
    EXPECT_EQ(d->length, 15);
    EXPECT_TRUE(d->flags & VEXA_SYMF_CONS);
    // The type is part of the lookup, so the same text as a double is a separate symbol.
    EXPECT_NE(literal(env, "42", VEXA_TypeDouble), i);
}

TEST(Literals, MissingValuesAreNotConstants)
{
    CompEnv env;
    EXPECT_FALSE(literal(env, ".", VEXA_TypeDouble)->flags & VEXA_SYMF_CONS);
    EXPECT_FALSE(literal(env, ".a", VEXA_TypeDouble)->flags & VEXA_SYMF_CONS);
    // The character after the point decides: .5 is a number, while a lone point or a point with a
    // letter is a missing value.
    EXPECT_TRUE(literal(env, ".5", VEXA_TypeDouble)->flags & VEXA_SYMF_CONS);
}

TEST(Literals, StringsGetAConstantVariable)
{
    CompEnv env;
    Sym *s = literal(env, "'abc'", VEXA_TypeString);
    // The quotes do not count towards the length.
    EXPECT_EQ(s->length, 3);
    EXPECT_TRUE(s->flags & VEXA_SYMF_VARYING);
    // No encoding was passed, so the symbol takes one by its type: 27 here, and 29 for the CHAR
    // literal below.
    EXPECT_EQ(s->cei, 27);
    auto *v = static_cast<Sym *>(s->info);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(symName(v), "__strcons1");
    EXPECT_EQ(v->kind, (uint32_t)VEXA_SymVar);
    EXPECT_TRUE(v->flags & VEXA_SYMF_CONS);
    EXPECT_TRUE(v->flags & VEXA_SYMF_DROP);
    // The storage size is four times the length: 3 characters give 12.
    EXPECT_EQ(v->storsize, 12);
    // Equal literals share one symbol and one variable.
    EXPECT_EQ(literal(env, "'abc'", VEXA_TypeString), s);
    // The second request found the symbol, so no further variable was made and the counter stayed
    // at 1.
    EXPECT_EQ(env.c->consCounter, 1u);
    // A CHAR literal of the instance's encoding is another symbol.
    Sym *c = literal(env, "'abc'", VEXA_TypeCharString);
    EXPECT_NE(c, s);
    EXPECT_EQ(c->cei, 29);
    EXPECT_EQ(symName(static_cast<Sym *>(c->info)), "__strcons2");
    // NATIONAL asks for the NCHAR encoding.
    Sym *n = literal(env, "'xyz'", VEXA_TypeYALDChar, 0, VEXA_SYMF_NATIONAL);
    EXPECT_EQ(n->cei, 27);
}

TEST(Literals, StringsInDoubleQuotesKeepTheirCase)
{
    CompEnv env;
    Sym *upper = literal(env, "\"ABC\"", VEXA_TypeString);
    Sym *lower = literal(env, "\"abc\"", VEXA_TypeString);
    EXPECT_NE(upper, lower);
    // The kind of quote plays no part in the lookup, but the case of the text does.
    EXPECT_EQ(literal(env, "'ABC'", VEXA_TypeString), upper);
    EXPECT_EQ(upper->length, 3);
}

TEST(Literals, BinaryLengthsFromHexAndBits)
{
    CompEnv env;
    // The prefix is not counted. Two hex digits or eight bits make a byte, so ABC0 gives 2, eight
    // bits give 1 and sixteen give 2.
    EXPECT_EQ(literal(env, "__xABC0", VEXA_TypeBinary)->length, 2);
    EXPECT_EQ(literal(env, "__b10100000", VEXA_TypeBinary)->length, 1);
    EXPECT_EQ(literal(env, "__b1010000011110000", VEXA_TypeBinary)->length, 2);
}

TEST(Literals, ConstantVariableNameInUseIsPassedOver)
{
    // A program variable named like the constant keeps its name; the
    // constant takes the next number, and nothing is reported.
    CompEnv env;
    std::u32string n = q("__strcons1");
    // This takes the very name that the first string constant of a new context would get.
    Sym *taken = qved_symlkp(env.global(), reinterpret_cast<const QVChar *>(n.data()),
                             (int64_t)n.size(), VEXA_SymVar, VEXA_TypeDouble, 8, 0);
    taken->flags |= VEXA_SYMF_DECLARED;
    Sym *s = literal(env, "'q'", VEXA_TypeString);
    ASSERT_NE(s->info, nullptr);
    EXPECT_NE(s->info, taken);
    EXPECT_EQ(symName(static_cast<Sym *>(s->info)), "__strcons2");
    EXPECT_TRUE(env.inst.errors().empty());
    EXPECT_FALSE(env.c->flags & VEXAC_SEMERR);
}

// A stand-in for the decimal runtime: digits of the text as the value.
QVStatus fakeEnable(VEXA_INT *) { return 0; }
// Writes one digit per byte and skips points, so 12.5 gives the bytes 1, 2, 5 and a digit count of
// 3. The index wraps at VEXA_DECIMAL_BYTES, so a long text cannot write past the buffer. Any other
// character returns QV_INVALID and leaves the count unset.
QVStatus fakeFromText(VEXA_INT *, const QVChar *t, int64_t n, uint8_t out[VEXA_DECIMAL_BYTES],
                      int32_t *digits)
{
    std::memset(out, 0, VEXA_DECIMAL_BYTES);
    int32_t d = 0;
    for (int64_t i = 0; i < n; i++) {
        if (t[i] >= '0' && t[i] <= '9')
            out[d++ % VEXA_DECIMAL_BYTES] = (uint8_t)(t[i] - '0');
        else if (t[i] != '.')
            return QV_INVALID;
    }
    *digits = d;
    return 0;
}

// Swaps the global decimal link for as long as the object lives. The member initializer saves the
// old link before the constructor body overwrites it, and the destructor puts it back even when a
// failed ASSERT leaves the test early.
struct FakeDecimals {
    VexaDecimalLink saved = qved_decimalLink;
    FakeDecimals() { qved_decimalLink = {fakeEnable, fakeFromText}; }
    ~FakeDecimals() { qved_decimalLink = saved; }
};

TEST(Literals, DecimalLiteralHoldsItsValue)
{
    FakeDecimals fake;
    CompEnv env;
    std::u32string t = q("__n12.5");
    Sym *d = DecimalSym(env.c, reinterpret_cast<const QVChar *>(t.data()), (int64_t)t.size());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, (uint32_t)VEXA_TypeDec);
    // The prefix __n is taken off before the conversion, which leaves 12.5 with its three digits.
    EXPECT_EQ(d->length, 3);
    EXPECT_TRUE(d->flags & VEXA_SYMF_BYREF);
    auto *v = static_cast<Sym *>(d->info);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(symName(v), "__deccons1");
    EXPECT_EQ(v->length, 3);
    auto *value = static_cast<const uint8_t *>(v->info);
    EXPECT_EQ(value[0], 1);
    EXPECT_EQ(value[2], 5);
    EXPECT_EQ(DecimalSym(env.c, reinterpret_cast<const QVChar *>(t.data()), (int64_t)t.size()), d);
    std::u32string bad = q("__n1x");
    // The x makes the conversion fail, and then no symbol is returned.
    EXPECT_EQ(DecimalSym(env.c, reinterpret_cast<const QVChar *>(bad.data()), (int64_t)bad.size()),
              nullptr);
}

TEST(Literals, DecimalLiteralThroughTheDecimalRuntime)
{
    CompEnv env;
    std::u32string t = q("__n12.50");
    Sym *d = DecimalSym(env.c, reinterpret_cast<const QVChar *>(t.data()), (int64_t)t.size());
    ASSERT_NE(d, nullptr);
    // This test leaves the link as it is. The trailing zero counts as a digit: 12.50 has four.
    EXPECT_EQ(d->length, 4);
    auto *v = static_cast<Sym *>(d->info);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, (uint32_t)VEXA_TypeDec);
    EXPECT_NE(v->info, nullptr);
    EXPECT_TRUE(env.inst.errors().empty());
    EXPECT_EQ(env.c->flags & VEXAC_SEMERR, 0u);
}

TEST(Literals, DecimalWithoutDecimalSupport)
{
    CompEnv env;
    VexaDecimalLink saved = qved_decimalLink;
    // The link is global, so it is put back below. The check in between must be an EXPECT, since a
    // failing ASSERT would return first and leave the later tests without decimals.
    qved_decimalLink = {nullptr, nullptr};
    std::u32string t = q("__n1");
    EXPECT_EQ(DecimalSym(env.c, reinterpret_cast<const QVChar *>(t.data()), (int64_t)t.size()),
              nullptr);
    qved_decimalLink = saved;
    EXPECT_TRUE(env.c->flags & VEXAC_SEMERR);
}

TEST(Literals, DateTimeAndTimestampValues)
{
    CompEnv env;
    std::u32string d = q("\"2024-02-29\"");
    Sym *ds = DateSym(env.c, reinterpret_cast<const QVChar *>(d.data()), (int64_t)d.size());
    ASSERT_NE(ds, nullptr);
    // The symbol is named by the text without its quotes. The date itself is two steps away: the
    // symbol's info is the variable, and the variable's info is the date structure.
    EXPECT_EQ(symName(ds), "2024-02-29");
    auto *dv = static_cast<Sym *>(ds->info);
    EXPECT_EQ(symName(dv), "_dtcons1");
    auto *date = static_cast<const QVTS_DATE_STRUCT *>(dv->info);
    EXPECT_EQ(date->year, 2024);
    EXPECT_EQ(date->month, 2);
    EXPECT_EQ(date->day, 29);

    std::u32string t = q("'10:20:30.25'");
    Sym *ts = TimeSym(env.c, reinterpret_cast<const QVChar *>(t.data()), (int64_t)t.size());
    ASSERT_NE(ts, nullptr);
    // The length counts the text between the quotes, fraction included: 10:20:30.25 has 11
    // characters.
    EXPECT_EQ(ts->length, 11);
    auto *time = static_cast<const QVTS_TIMESTAMP_STRUCT *>(static_cast<Sym *>(ts->info)->info);
    EXPECT_EQ(time->hour, 10);
    EXPECT_EQ(time->second, 30);
    // The fraction is held in billionths of a second, so .25 becomes 250000000.
    EXPECT_EQ(time->fraction, 250000000u);
    EXPECT_GT(time->year, 2000); // the date of the compile

    std::u32string s = q("\"1999-12-31 23:59:59\"");
    Sym *ss = TimeStampSym(env.c, reinterpret_cast<const QVChar *>(s.data()), (int64_t)s.size());
    ASSERT_NE(ss, nullptr);
    auto *stamp = static_cast<const QVTS_TIMESTAMP_STRUCT *>(static_cast<Sym *>(ss->info)->info);
    EXPECT_EQ(stamp->year, 1999);
    EXPECT_EQ(stamp->minute, 59);
    // Dates, times and timestamps number their constants with one counter, so the third value made
    // here is 3 although it is the first timestamp.
    EXPECT_EQ(symName(static_cast<Sym *>(ss->info)), "_dtcons3");
}

TEST(Literals, DateTimeExprReportsBadText)
{
    CompEnv env;
    std::u32string good = q("'2020-01-01'");
    // No length is passed, so the text has to end in a NUL, which c_str() provides.
    Expr *e = DateTimeExpr(env.c, reinterpret_cast<const QVChar *>(good.c_str()), VEXA_TypeDate);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, (uint32_t)VEXAC_ExprScalar);
    EXPECT_EQ(e->type, (uint32_t)VEXA_TypeDate);
    // The bare time parser sets no upper bound and would let an hour of 25 through, so it is on
    // the way to an expression that the range is checked.
    std::u32string bad = q("'25:00:00'");
    EXPECT_EQ(DateTimeExpr(env.c, reinterpret_cast<const QVChar *>(bad.c_str()), VEXA_TypeTime),
              nullptr);
    auto errs = env.inst.errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].code, VEXA_MSG_BAD_TIME_LIT);
    // The message shows the text in double quotes although the literal was written in single ones.
    EXPECT_NE(errs[0].text.find("\"25:00:00\""), std::string::npos) << errs[0].text;
}

// One row of the date and time tables. In rows that must fail, the numbers are not looked at.
struct ParseCase {
    const char *text;
    bool ok;
    int64_t a, b, c, f; // date: y m d; time: h m s f
};

TEST(DateTimeText, Dates)
{
    CompEnv env;
    // The layout is fixed at four, two and two digits with dashes between. 2020-1-01x and
    // 20200-1-01 have the right ten characters and still fail, so length alone does not decide.
    // The day is checked against the calendar: February 29 passes in 2020 but not in 2021.
    const ParseCase cases[] = {
        {"2020-02-29", true, 2020, 2, 29, 0}, {"2021-02-29", false, 0, 0, 0, 0},
        {"2020-02-30", false, 0, 0, 0, 0},    {"0000-01-01", false, 0, 0, 0, 0},
        {"2020-13-01", false, 0, 0, 0, 0},    {"2020-1-01x", false, 0, 0, 0, 0},
        {"2020/01/01", false, 0, 0, 0, 0},    {"20200-1-01", false, 0, 0, 0, 0},
        {"2020-01-1", false, 0, 0, 0, 0},     {"9999-12-31", true, 9999, 12, 31, 0},
    };
    for (const ParseCase &pc : cases) {
        std::u32string t = q(pc.text);
        // The outputs start at -1, so a parser that reports success without setting one of them
        // fails the comparison.
        int64_t y = -1, m = -1, d = -1;
        QVStatus rc = qvedParseDate(env.vexa(), reinterpret_cast<const QVChar *>(t.data()),
                                    (int64_t)t.size(), &y, &m, &d);
        EXPECT_EQ(rc == 0, pc.ok) << pc.text;
        if (pc.ok) {
            EXPECT_EQ(y, pc.a);
            EXPECT_EQ(m, pc.b);
            EXPECT_EQ(d, pc.c);
        } else {
            EXPECT_EQ(rc, QV_INVALID);
        }
    }
}

TEST(DateTimeText, Times)
{
    CompEnv env;
    // A fraction is scaled to nine digits, so .5 gives 500000000. A tenth digit is dropped but
    // must still be a digit: 1234567891 passes and 123456789x fails. A point needs at least one
    // digit after it.
    const ParseCase cases[] = {
        {"10:20:30", true, 10, 20, 30, 0},
        {"10:20:30.5", true, 10, 20, 30, 500000000},
        {"10:20:30.123456789", true, 10, 20, 30, 123456789},
        {"10:20:30.1234567891", true, 10, 20, 30, 123456789},
        {"10:20:30.123456789x", false, 0, 0, 0, 0},
        {"10:20:30.", false, 0, 0, 0, 0},
        {"10:20:30,5", false, 0, 0, 0, 0},
        {"99:99:99", true, 99, 99, 99, 0}, // the text parser sets no upper bound
        {"1:20:30", false, 0, 0, 0, 0},
        {"10-20-30", false, 0, 0, 0, 0},
        {"aa:20:30", false, 0, 0, 0, 0},
    };
    for (const ParseCase &pc : cases) {
        std::u32string t = q(pc.text);
        int64_t h = -1, m = -1, s = -1, f = -1;
        QVStatus rc = qvedParseTime(env.vexa(), reinterpret_cast<const QVChar *>(t.data()),
                                    (int64_t)t.size(), &h, &m, &s, &f);
        EXPECT_EQ(rc == 0, pc.ok) << pc.text;
        if (pc.ok) {
            EXPECT_EQ(h, pc.a) << pc.text;
            EXPECT_EQ(m, pc.b) << pc.text;
            EXPECT_EQ(s, pc.c) << pc.text;
            EXPECT_EQ(f, pc.f) << pc.text;
        }
    }
}

TEST(DateTimeText, Timestamps)
{
    CompEnv env;
    // Date and time are joined by one space, and the seconds are required. The date part keeps the
    // calendar rule, so February 30 fails here as well.
    struct { const char *text; bool ok; } cases[] = {
        {"2020-01-02 03:04:05", true}, {"2020-01-02 03:04:05.5", true},
        {"2020-01-02T03:04:05", false}, {"2020-01-02 03:04", false}, {"2020-02-30 03:04:05", false}};
    for (const auto &pc : cases) {
        std::u32string t = q(pc.text);
        int64_t v[7];
        QVStatus rc = qvedParseTimeStamp(env.vexa(), reinterpret_cast<const QVChar *>(t.data()),
                                         (int64_t)t.size(), &v[0], &v[1], &v[2], &v[3], &v[4],
                                         &v[5], &v[6]);
        EXPECT_EQ(rc == 0, pc.ok) << pc.text;
    }
}

TEST(DateTimeText, WithoutAnInstance)
{
    std::u32string t = q("2020-05-06");
    int64_t y, m, d;
    // The parser takes a null instance and still succeeds on good text.
    EXPECT_EQ(qvedParseDate(nullptr, reinterpret_cast<const QVChar *>(t.data()), 10, &y, &m, &d), 0u);
    EXPECT_EQ(d, 6);
}

} // namespace

/*
 * Exercises the run-time operations on NCHAR strings: moving, nulling, growing, concatenating,
 * trimming, aligning, comparing and adjusting lengths. Tests build descriptors through the
 * fixture, call the operation and check curlen, alloclen or the text that show renders. A curlen
 * of -1 marks null. Varying strings grow their buffer on demand, so some tests make the pool fail
 * and watch how the descriptor and the control flow come out. Where the outcome of a null depends
 * on the ANSI or ORV mode, the test sets the mode before it builds its strings.
 */
#include "run_env.h"
#include "string_fixture.h"

namespace {

using namespace strtest;

struct MoveCase {
    const char *name;
    Shape source;
    const char32_t *text; /* null: a null source */
    Shape target;
    bool ansiMode;
    const char32_t *expected; /* "<null>" for null */
    QVTSLEN alloclenAfter;    /* -1: not checked */
};

class NcharMove : public StringTest {};

TEST_F(NcharMove, TableOfCases)
{
    // The varying rows follow the growth rule: 3 units need a buffer, so 2 * 3 = 6 are allocated;
    // 20 units are held to the maximum of 10; 2 units fit in the 8 already there, so nothing is
    // allocated. Fixed targets are padded with blanks or cut to their declared length.
    const MoveCase cases[] = {
        {"fixed pads", fixed(2), U"ab", fixed(4), false, U"ab  ", -1},
        {"fixed pads in ANSI mode too", fixed(2), U"ab", fixed(4), true, U"ab  ", -1},
        {"fixed cuts", fixed(4), U"abcd", fixed(2), false, U"ab", -1},
        {"varying grows to double", fixed(3), U"abc", varying(10), false, U"abc", 6},
        {"varying grows to its maximum", fixed(20), U"abcdefghijklmnopqrst", varying(10), false,
         U"abcdefghij", 10},
        {"varying at maximum cuts", fixed(12), U"abcdefghijkl", varying(10, 10), false,
         U"abcdefghij", 10},
        {"varying keeps room it has", fixed(2), U"ab", varying(10, 8), false, U"ab", 8},
        {"null to fixed in ORV mode is blanks", fixed(3), nullptr, fixed(4), false, U"    ", -1},
        {"null to fixed in ANSI mode is null", fixed(3), nullptr, fixed(4), true, U"<null>", -1},
        {"null to varying is null in ORV mode", fixed(3), nullptr, varying(4, 4), false, U"<null>",
         -1},
        {"empty to fixed is blanks", fixed(3), U"", fixed(3), false, U"   ", -1},
        {"empty to varying is empty", fixed(3), U"", varying(3), false, U"", 0},
        {"non-ASCII text", fixed(4), U"\u00f1\u00e9\u4e2d\U0001F600", fixed(6), false,
         U"\u00f1\u00e9\u4e2d\U0001F600  ", -1},
        {"varying source", varying(5, 5), U"x", fixed(2), false, U"x ", -1},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        ansi(c.ansiMode);
        VEXAC_STRING &src = nchar(c.source, c.text);
        // The target starts null, so a row that expects text cannot pass on contents left from
        // before the move.
        VEXAC_STRING &tgt = nchar(c.target, nullptr);
        EXPECT_EQ(qved_strmov2(&src, &tgt), &tgt);
        EXPECT_EQ(show(value(tgt)), show(c.expected));
        // Zero is a real expectation here: moving an empty text into a varying string must not
        // allocate a buffer.
        if (c.alloclenAfter >= 0) {
            EXPECT_EQ(tgt.alloclen, c.alloclenAfter);
        }
    }
    // Cutting a text and moving a null are silent, so no row may leave an error code behind.
    EXPECT_TRUE(codes().empty());
}

TEST_F(NcharMove, OntoItselfChangesNothing)
{
    VEXAC_STRING &v = nchar(fixed(4), U"ab  ");
    // A length of 2 in a fixed string of 4 is one that an ordinary move would pad to 4. That it is
    // still 2 afterwards shows that a move onto itself skips the padding.
    v.curlen = 2;
    qved_strmov(&v, &v);
    EXPECT_EQ(v.curlen, 2);
    VEXAC_STRING &n = nchar(fixed(4), nullptr);
    qved_strmov(&n, &n);
    EXPECT_EQ(n.curlen, -1);
}

class NcharNull : public StringTest {};

TEST_F(NcharNull, ByModeAndShape)
{
    struct Case {
        Shape shape;
        bool ansiMode;
        const char32_t *expected;
    } cases[] = {
        {fixed(4), false, U"    "},
        {fixed(4), true, U"<null>"},
        {varying(4, 4), false, U"<null>"},
        {varying(4, 4), true, U"<null>"},
    };
    for (const Case &c : cases) {
        ansi(c.ansiMode);
        // The string starts as "abcd", so blanks or null in the result prove that the old value
        // was replaced. Only a fixed string in ORV mode turns null into blanks; a varying one can
        // hold null in both modes.
        VEXAC_STRING &t = nchar(c.shape, U"abcd");
        EXPECT_EQ(qved_nulltostr(&inst, &t), &t);
        EXPECT_EQ(show(value(t)), show(c.expected));
    }
}

class NcharGrowth : public StringTest {};

TEST_F(NcharGrowth, DoublesSmallAndAddsToLarge)
{
    VEXAC_STRING &a = nchar(varying(100000), nullptr);
    // Large requests get a constant 32767 units on top instead of being doubled: 40000 + 32767 =
    // 72767. The return value is the new alloclen.
    EXPECT_EQ(qvedStringGrow(&a, 40000), 72767);
    EXPECT_EQ(a.alloclen, 72767);
    VEXAC_STRING &b = nchar(varying(10), nullptr);
    EXPECT_EQ(qvedStringGrow(&b, 3), 6);
    // Twice 9 is 18, which is over the declared maximum, so the string gets exactly 10.
    EXPECT_EQ(qvedStringGrow(&b, 9), 10);
    VEXAC_STRING &c = nchar(varying(1000000), nullptr);
    // Both sides of the point where the two rules meet: 32766 doubles to 65532, and for 32767
    // doubling and adding 32767 give the same 65534.
    EXPECT_EQ(qvedStringGrow(&c, 32766), 65532);
    EXPECT_EQ(qvedStringGrow(&c, 32767), 65534);
}

TEST_F(NcharGrowth, KeepsTheTextAndNeverShrinks)
{
    VEXAC_STRING &v = nchar(varying(50, 4), U"abcd");
    VEXAC_STRING &src = nchar(fixed(6), U"abcdef");
    VEXAC_STRING &mid = nchar(fixed(1), U"X");
    // The result is also the first operand, so growing it must carry "abcd" over to the new buffer
    // before "X" is appended. Five units are needed and 10 are allocated.
    qved_strcat(&v, &mid, &v);
    EXPECT_EQ(show(value(v)), "abcdX");
    EXPECT_EQ(v.alloclen, 10);
    // One unit needs far less than the 10 available, yet the buffer stays as it is. The six units
    // moved next then fit without another allocation.
    qved_strmov(&mid, &v);
    EXPECT_EQ(v.alloclen, 10);
    qved_strmov(&src, &v);
    EXPECT_EQ(show(value(v)), "abcdef");
}

TEST_F(NcharGrowth, FailedGrowthWithoutBlockReportsAndLeavesNoBuffer)
{
    VEXAC_STRING &v = nchar(varying(100, 4), U"abcd");
    VEXAC_STRING &src = nchar(fixed(6), U"abcdef");
    // Six units do not fit in the room of 4, so the move has to allocate, and the armed pool makes
    // that allocation fail. Setting the count back to 0 ends the failures.
    qvkPoolFailAfter(pool, 1);
    qved_strmov(&src, &v);
    qvkPoolFailAfter(pool, 0);
    // The three fields have to agree after a failure: no pointer, no room and length 0. A leftover
    // alloclen would let a later move write through a null pointer. The string ends up empty, not
    // null.
    EXPECT_EQ(v.s, nullptr);
    EXPECT_EQ(v.alloclen, 0);
    EXPECT_EQ(v.curlen, 0);
    ASSERT_EQ(codes().size(), 1u);
    EXPECT_EQ(codes()[0], QV_NOMEM);
}

TEST_F(NcharGrowth, FailedGrowthUnwindsTheExecutionBlock)
{
    yaldtest::TestExec ex;
    VEXAC_STRING &v = nchar(varying(100, 4), U"abcd");
    VEXAC_STRING &src = nchar(fixed(6), U"abcdef");
    // The string leads the failing operation to its execution block through this field; in the
    // test above it is not set, and there the call simply returns.
    v.gcb = ex.gcb;
    qvkPoolFailAfter(pool, 1);
    QVStatus rc = yaldtest::runArmed(ex.gcb, [&] {
        qved_strmov(&src, &v);
        // Reached only if the move returns; a correct failure leaves the lambda from inside
        // qved_strmov, and runArmed hands back the status.
        ADD_FAILURE() << "no unwind";
    });
    qvkPoolFailAfter(pool, 0);
    // Two different values are in play: the unwind carries VEXA_RC_NOMEM, while the reported
    // message is QV_NOMEM.
    EXPECT_EQ(rc, VEXA_RC_NOMEM);
    ASSERT_EQ(codes().size(), 1u);
    EXPECT_EQ(codes()[0], QV_NOMEM);
    EXPECT_EQ(v.s, nullptr);
}

TEST_F(NcharGrowth, OnAnotherThreadFailedGrowthReturnsInstead)
{
    yaldtest::TestExec ex;
    QVTask other{};
    ex.gcb->tthread = &other; /* the block belongs to some other thread */
    VEXAC_STRING &v = nchar(varying(100, 4), U"abcd");
    VEXAC_STRING &src = nchar(fixed(6), U"abcdef");
    v.gcb = ex.gcb;
    qvkPoolFailAfter(pool, 1);
    // An unwind can only go back up the stack of the running thread, so with a block owned by
    // another task the move must come back normally. The error is still reported once, and the
    // string is left empty.
    qved_strmov(&src, &v);
    qvkPoolFailAfter(pool, 0);
    EXPECT_EQ(v.curlen, 0);
    EXPECT_EQ(v.alloclen, 0);
    EXPECT_EQ(codes().size(), 1u);
}

TEST_F(NcharGrowth, FreeReturnsTheBufferOfAVaryingStringOnly)
{
    VEXAC_STRING &v = nchar(varying(10, 4), U"ab");
    qved_freestr(&v);
    EXPECT_EQ(v.s, nullptr);
    EXPECT_EQ(v.alloclen, 0);
    // Freeing drops the buffer and its size but keeps the length, so curlen must not be used to
    // read the text after this call.
    EXPECT_EQ(v.curlen, 2);
    VEXAC_STRING &f = nchar(fixed(4), U"abcd");
    QVChar *buf = f.s;
    qved_freestr(&f);
    // For a fixed string the same call is a no-op: pointer and size stay, and the buffer can be
    // used again at once.
    EXPECT_EQ(f.s, buf);
    EXPECT_EQ(f.alloclen, 4);
    // Sets the current length and returns it; the size of the buffer is not affected.
    EXPECT_EQ(qved_initstr(&f, 3), 3);
    EXPECT_EQ(f.curlen, 3);
}

class NcharConcat : public StringTest {};

TEST_F(NcharConcat, TableOfCases)
{
    struct Case {
        const char *name;
        const char32_t *a, *b;
        Shape result;
        const char32_t *expected;
    } cases[] = {
        {"both", U"ab", U"cd", varying(10), U"abcd"},
        {"null first", nullptr, U"ab", varying(10), U"ab"},
        {"null second", U"ab", nullptr, varying(10), U"ab"},
        {"two nulls give empty, not null", nullptr, nullptr, varying(10), U""},
        {"fixed result is not padded", U"a", U"b", fixed(5), U"ab"},
        {"cut to a fixed result", U"abc", U"def", fixed(4), U"abcd"},
        {"cut inside the first operand", U"abc", U"def", fixed(2), U"ab"},
        {"cut to a varying maximum", U"abc", U"def", varying(5), U"abcde"},
        {"non-ASCII", U"\u00e4\u00f6", U"\u4e16\u754c", varying(8), U"\u00e4\u00f6\u4e16\u754c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The operands have room for 4, but their length follows the text: "ab" contributes two
        // units and no padding. Null contributes none, which is why two nulls give an empty
        // result.
        VEXAC_STRING &a = nchar(fixed(4), c.a);
        VEXAC_STRING &b = nchar(fixed(4), c.b);
        VEXAC_STRING &r = nchar(c.result, nullptr);
        EXPECT_EQ(qved_strcat(&a, &b, &r), &r);
        EXPECT_EQ(show(value(r)), show(c.expected));
    }
}

TEST_F(NcharConcat, ResultMayBeEitherOperand)
{
    VEXAC_STRING &x = nchar(varying(20, 2), U"ab");
    VEXAC_STRING &y = nchar(fixed(2), U"cd");
    // Four units do not fit in the room of 2, so x grows to 8 and keeps its own text as the first
    // part.
    qved_strcat(&x, &y, &x);
    EXPECT_EQ(show(value(x)), "abcd");
    VEXAC_STRING &p = nchar(fixed(2), U"12");
    // Here x is the second operand, and the six units fit in its 8, so the work happens inside one
    // buffer. "12" must not be written over the start of x before "abcd" has been taken from
    // there.
    qved_strcat(&p, &x, &x);
    EXPECT_EQ(show(value(x)), "12abcd");
    // All three arguments are one string: both halves must be read at the old length of 6,
    // although the result is 12 units long and needs a larger buffer.
    qved_strcat(&x, &x, &x);
    EXPECT_EQ(show(value(x)), "12abcd12abcd");
}

TEST_F(NcharConcat, TrimmedConcatenation)
{
    VEXAC_STRING &a = nchar(fixed(4), U" ab ");
    VEXAC_STRING &b = nchar(fixed(2), U" c");
    VEXAC_STRING &r = nchar(varying(20), nullptr);
    // Both texts are left-aligned and joined without their blanks, which then go to the end. The
    // result keeps the combined length: 4 + 2 = 6, so "abc" is followed by three blanks.
    EXPECT_EQ(qved_strtrimcat(&a, &b, &r), &r);
    EXPECT_EQ(show(value(r)), show(U"abc   "));
    EXPECT_EQ(show(value(a)), show(U"ab  ")); /* left-aligned in place */

    VEXAC_STRING &n = nchar(fixed(4), nullptr);
    VEXAC_STRING &c = nchar(fixed(3), U"  d");
    VEXAC_STRING &r2 = nchar(varying(20), nullptr);
    // A null operand adds neither text nor length, so the result is as long as the second operand
    // alone.
    qved_strtrimcat(&n, &c, &r2);
    EXPECT_EQ(show(value(r2)), show(U"d  "));

    VEXAC_STRING &e = nchar(fixed(3), U"xy ");
    VEXAC_STRING &f = nchar(fixed(3), U" z ");
    VEXAC_STRING &small = nchar(fixed(4), nullptr);
    // The full result would be "xyz" and three blanks; a fixed string of 4 keeps "xyz" and one of
    // them.
    qved_strtrimcat(&e, &f, &small);
    EXPECT_EQ(show(value(small)), show(U"xyz "));
}

TEST_F(NcharConcat, TrimmedConcatenationIntoAnOperand)
{
    /* The result may be either operand, or both: each reads its own text. */
    VEXAC_STRING &a = nchar(varying(20, 4), U" ab ");
    VEXAC_STRING &b = nchar(varying(20, 2), U" c");
    qved_strtrimcat(&a, &b, &a);
    EXPECT_EQ(show(value(a)), show(U"abc   "));

    VEXAC_STRING &c = nchar(varying(20, 4), U" ab ");
    VEXAC_STRING &d = nchar(varying(20, 3), U" cd");
    // The result is the second operand, whose text must survive while "ab" is placed in front of
    // it. The length is 4 + 3 = 7, hence three blanks after "abcd".
    qved_strtrimcat(&c, &d, &d);
    EXPECT_EQ(show(value(d)), show(U"abcd   "));

    VEXAC_STRING &e = nchar(varying(20, 3), U" x ");
    // One string in all three roles: "x" twice, then blanks up to 3 + 3 = 6 units.
    qved_strtrimcat(&e, &e, &e);
    EXPECT_EQ(show(value(e)), show(U"xx    "));

    VEXAC_STRING &f = nchar(fixed(4), U"pq  ");
    VEXAC_STRING &g = nchar(fixed(3), U" rs");
    qved_strtrimcat(&f, &g, &f); /* fixed result: room for 4 */
    EXPECT_EQ(show(value(f)), show(U"pqrs"));
}

class NcharTrimLeft : public StringTest {
protected:
    struct Case {
        const char *name;
        const char32_t *source;
        Shape result;
        const char32_t *expected;
    };

    /* Runs op(result, source) over each case; the result starts holding "zz"
     * when it has room, so that a null or empty outcome is visible. */
    template <size_t N>
    void run(const Case (&cases)[N], VEXAC_STRING *(*op)(VEXAC_STRING *, VEXAC_STRING *))
    {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            VEXAC_STRING &s = nchar(fixed(8), c.source);
            VEXAC_STRING &r = nchar(c.result, c.result.alloclen >= 2 ? U"zz" : nullptr);
            // Trim and left take the result first and the source second, the reverse of
            // qved_strmov.
            EXPECT_EQ(op(&r, &s), &r);
            EXPECT_EQ(show(value(r)), show(c.expected));
        }
    }
};

TEST_F(NcharTrimLeft, Trim)
{
    // Trimming works on the trailing end only and removes the whole space class, not just U+0020.
    // Unlike a move, it leaves a fixed result at the trimmed length.
    const Case cases[] = {
        {"trailing blanks", U"ab  ", varying(10, 2), U"ab"},
        {"leading blanks stay", U"  ab", varying(10, 2), U"  ab"},
        {"all blanks", U"    ", varying(10, 2), U""},
        {"null", nullptr, varying(10, 2), U"<null>"},
        {"empty", U"", varying(10, 2), U""},
        {"space class: tab, no-break, ideographic", U"ab\t\u00a0\u3000", varying(10, 2), U"ab"},
        {"fixed result is not padded", U"ab ", fixed(6), U"ab"},
        {"cut to the result", U"abcdef  ", fixed(3), U"abc"},
        {"non-ASCII", U"\u00fc\u00df  ", varying(4, 2), U"\u00fc\u00df"},
    };
    run(cases, qved_trim);
}

TEST_F(NcharTrimLeft, TrimOntoItselfShortensOnly)
{
    VEXAC_STRING &s = nchar(fixed(5), U"ab   ");
    qved_trim(&s, &s);
    EXPECT_EQ(s.curlen, 2);
    // The blank is still in the buffer past the new end: trimming in place changes curlen and
    // writes no text.
    EXPECT_EQ(s.s[2], QVChar(' '));
}

TEST_F(NcharTrimLeft, Left)
{
    // Left alignment keeps the length, moving the leading blanks to the end: "  ab" becomes "ab
    // ". Only U+0020 counts as a blank, in contrast to qved_trim, so a leading tab stops it. The
    // cut comes after the shift, which is why "  abcd" gives "abc".
    const Case cases[] = {
        {"leading blanks move to the end", U"  ab", varying(10, 2), U"ab  "},
        {"all blanks", U"    ", varying(10, 2), U"    "},
        {"no blanks", U"abc", varying(10, 2), U"abc"},
        {"null", nullptr, varying(10, 2), U"<null>"},
        {"empty", U"", varying(10, 2), U""},
        {"tab is not a blank here", U"\tab", varying(10, 2), U"\tab"},
        {"cut to a fixed result", U"  abcd", fixed(3), U"abc"},
        {"non-ASCII", U" \u00e9", varying(4, 2), U"\u00e9 "},
    };
    run(cases, qved_left);
    VEXAC_STRING &same = nchar(fixed(5), U"  xyz");
    qved_left(&same, &same);
    EXPECT_EQ(show(value(same)), show(U"xyz  "));
}

class NcharCompare : public StringTest {};

TEST_F(NcharCompare, TableOfCases)
{
    // The trimmed comparisons ignore trailing blanks and set indicator 4, the exact one counts
    // them and sets 8. After the common part the longer text is the greater, so "ab" is below
    // "ab\t" although a blank has a higher code than a tab. With a null operand the result is 1 or
    // 0 and means nothing by itself: callers must look for indicator -1 first.
    struct Case {
        const char32_t *a, *b;
        int trimmed;      /* strcmp and cmpt */
        int8_t trimInd;
        int64_t exact;    /* cmp */
        int8_t exactInd;
    } cases[] = {
        {U"ab", U"ab   ", 0, 4, -1, 8},
        {U"ab   ", U"ab", 0, 4, 1, 8},
        {U"ab", U"ab", 0, 4, 0, 8},
        {U"ab", U"ab c", -1, 4, -1, 8},
        {U"ab c", U"ab", 1, 4, 1, 8},
        {U"abc", U"abd", -1, 4, -1, 8},
        {U"b", U"abc", 1, 4, 1, 8},
        {U"", U"  ", 0, 4, -1, 8},
        {U"ab", U"ab\t", -1, 4, -1, 8}, /* only U+0020 pads */
        {U"\u00e9", U"z", 1, 4, 1, 8},
        {U"\U0001F600", U"\u4e2d", 1, 4, 1, 8},
        {nullptr, U"a", 1, -1, 0, -1},
        {U"a", nullptr, 1, -1, 0, -1},
        {nullptr, nullptr, 1, -1, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(show(c.a ? c.a : U"<null>") + " vs " + show(c.b ? c.b : U"<null>"));
        VEXAC_STRING &a = nchar(fixed(6), c.a);
        VEXAC_STRING &b = nchar(fixed(6), c.b);
        expectComparison(a, b, {c.trimmed, c.trimInd, c.exact, c.exactInd}, qved_strcmp, qved_strcmpTrim,
                         qved_strcmpNoTrim);
    }
}

TEST_F(NcharCompare, UnitsCompareAsSigned)
{
    VEXAC_STRING &a = nchar(fixed(1), U"a");
    VEXAC_STRING &b = nchar(fixed(1), U"a");
    // Read as unsigned, this unit would be above 'a' and both expectations below would change
    // sign.
    b.s[0] = 0xFFFFFFFFu; /* -1 as a signed unit */
    int8_t ind = 0;
    EXPECT_EQ(qved_strcmp(&a, &b, &ind), 1);
    // This function takes the indicator first, while qved_strcmp takes it last. The operands are
    // swapped too, so the same ordering now gives -1.
    EXPECT_EQ(qved_strcmpNoTrim(&ind, &b, &a), -1);
}

class NcharAdjust : public StringTest {};

TEST_F(NcharAdjust, FixedAndVarying)
{
    struct Case {
        const char *name;
        bool varying;
        // Length as it arrives, in bytes: 12 and 13 both give 3 units of four bytes, and 400 gives
        // 100, which is held to the 8 that fit. -1 is null and -4 means unknown, so the whole
        // buffer counts.
        QVTSLEN stored;
        bool ansiMode;
        const char32_t *expected;
    } cases[] = {
        {"fixed from a byte count", false, 12, false, U"abc     "},
        {"fixed from a byte count, rounded down", false, 13, false, U"abc     "},
        {"fixed, length unknown, keeps contents", false, -4, false, U"abcdefgh"},
        {"fixed null in ORV mode", false, -1, false, U"        "},
        {"fixed null in ANSI mode", false, -1, true, U"<null>"},
        {"fixed from zero bytes", false, 0, true, U"        "},
        {"varying from a byte count", true, 12, false, U"abc"},
        {"varying, too long", true, 400, false, U"abcdefgh"},
        {"varying, length unknown", true, -4, false, U"abcdefgh"},
        {"varying null stays", true, -1, false, U"<null>"},
        {"varying empty stays", true, 0, false, U""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ansi(c.ansiMode);
        // The buffer is full of letters beforehand, so the blanks in "abc     " show that the
        // adjustment overwrote the tail of a fixed string; a varying one only gets its length
        // changed.
        VEXAC_STRING &s = nchar(c.varying ? varying(8, 8) : fixed(8), U"abcdefgh");
        s.curlen = c.stored;
        if (c.varying)
            qvedAdjustVarString(inst.parmFlags, &s);
        else
            qvedAdjustString(inst.parmFlags, &s);
        EXPECT_EQ(show(value(s)), show(c.expected));
    }
}

} // namespace

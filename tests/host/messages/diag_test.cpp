// The diagnostics manager: records, rank order, fields, limits, out of
// memory, clearing, stacked areas, copying, options and journal output.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "diag_support.h"

using namespace diagtest;

namespace {

using Diag = DiagFixture;

// The five states go in so that neither the order of adding nor its reverse gives the expected
// list. 40001 is added third and must read back first; 00000 is added fourth and must read back
// last.
TEST_F(Diag, RankOrderPutsFailedTransactionsFirstAndSuccessLast)
{
    for (const char *s : {"01004", "42S02", "40001", "00000", "02000"})
        ASSERT_EQ(add(s), 0u);
    std::vector<std::string> got;
    // Positions count from 1, and reading them in turn walks the rank order, not the order in
    // which the records are linked.
    for (int32_t pos = 1; pos <= 5; pos++)
        got.push_back(stateAt(pos));
    EXPECT_EQ(got, (std::vector<std::string>{"40001", "42S02", "02000", "01004", "00000"}));
}

// Within a rank the record added last comes first, so 2D000 (ninth in) precedes 25000 (seventh)
// and 08007 (fifth). HY012 went in third yet reads back ahead of 42S22, which went in sixth, so
// its rank is above that of the ordinary errors.
TEST_F(Diag, RankOrderTable)
{
    // Added in this order; expected read-back order beside.
    for (const char *s : {"IM002", "42000", "HY012", "01000", "08007", "42S22", "25000", "HZ000",
                          "2D000", "00000"})
        ASSERT_EQ(add(s), 0u);
    std::vector<std::string> got;
    for (int32_t pos = 1; pos <= 10; pos++)
        got.push_back(stateAt(pos));
    // rank 0 most recent first, then rank 1 (HZ is not above HZ), rank 2, 4, 5
    EXPECT_EQ(got, (std::vector<std::string>{"2D000", "25000", "08007", "HY012", "HZ000", "42S22",
                                             "42000", "IM002", "01000", "00000"}));
}

// 42000 and 42S02 differ in subclass but share a rank, so only recency separates them.
TEST_F(Diag, RecordsOfOneClassComeBackMostRecentFirst)
{
    ASSERT_EQ(add("42000", "first"), 0u);
    ASSERT_EQ(add("42S02", "second"), 0u);
    EXPECT_EQ(textAt(1), "second");
    EXPECT_EQ(textAt(2), "first");
    // A new record invalidates the order that was built.
    ASSERT_EQ(add("40001", "third"), 0u);
    // 40001 takes position 1 and pushes "first" from position 2 to 3. An order cached by the
    // earlier reads would still return the old positions here.
    EXPECT_EQ(textAt(1), "third");
    EXPECT_EQ(textAt(3), "first");
}

// The buffer length of getDiagRec counts QVChars and includes the terminator. For the
// ten-character text, 11 takes it whole, 10 leaves nine characters and the NUL, and 1 leaves the
// NUL alone, both with TSD_SUCCESS_INFO. A length of 0 only asks for the size and succeeds.
// Position 1 is the 42000 record because an error ranks above the 01000 warning that was added
// later.
TEST_F(Diag, GetDiagRecPositionsAndTruncation)
{
    ASSERT_EQ(add("42000", "0123456789"), 0u);
    ASSERT_EQ(add("01000", "x"), 0u);
    struct Case {
        int32_t pos, buflen;
        QVStatus want;
        const char *text; // what lands in the buffer
    } cases[] = {
        {0, 20, TSD_ERROR, nullptr},        {-1, 20, TSD_ERROR, nullptr},
        {3, 20, TSD_NO_DATA, nullptr},      {1, -1, TSD_ERROR, nullptr},
        {1, 5, TSD_SUCCESS_INFO, "0123"},   {1, 10, TSD_SUCCESS_INFO, "012345678"},
        {1, 11, 0, "0123456789"},           {1, 1, TSD_SUCCESS_INFO, ""},
        {1, 0, 0, nullptr},                 {2, 20, 0, "x"},
    };
    for (const Case &c : cases) {
        // The fill pattern makes an unexpected write visible: an untouched QVChar still reads
        // 0xAA.
        QVChar buf[32];
        for (QVChar &q : buf)
            q = 0xAA;
        int32_t len = -99;
        QVChar st[5] = {};
        uint32_t native = 0;
        QVStatus rc = m->ops.getDiagRec(m, c.pos, st, &native, buf, c.buflen, &len);
        EXPECT_EQ(rc, c.want) << "pos " << c.pos << " buflen " << c.buflen;
        if (c.text != nullptr) {
            size_t n = strlen(c.text);
            EXPECT_EQ(N(buf, n), c.text);
            EXPECT_EQ(buf[n], 0u) << "a NUL follows what was copied";
            EXPECT_EQ(len, c.pos == 1 ? 10 : 1) << "the full length is reported";
            EXPECT_EQ(native, 7u);
        } else if (c.want == 0) {
            // Only the row with buffer length 0 gets here, since it alone expects success without
            // a text.
            EXPECT_EQ(buf[0], 0xAAu) << "nothing is written without room";
            EXPECT_EQ(len, 10);
        }
    }
    // Every output may be null.
    EXPECT_EQ(m->ops.getDiagRec(m, 1, nullptr, nullptr, nullptr, 0, nullptr), 0u);
}

// Unlike getDiagRec, getDiagField measures text in bytes, four to a QVChar. A state needs 5 * 4 +
// 4 = 24 bytes with its terminator; 12 bytes hold two characters and the NUL, and 27 works
// although it is no multiple of 4. With 3 bytes not even a NUL fits, so nothing is written and the
// call succeeds. The reported length leaves out the terminator.
TEST_F(Diag, GetDiagFieldTextRuleAndFields)
{
    ASSERT_EQ(add("42S02", "abcdef"), 0u);
    struct Case {
        int32_t field, buflen;
        QVStatus want;
        const char *text;
        int32_t lenout;
    } cases[] = {
        {TSD_DIAG_SQLSTATE, 12, TSD_SUCCESS_INFO, "42", 20},
        {TSD_DIAG_SQLSTATE, 20, TSD_SUCCESS_INFO, "42S0", 20},
        {TSD_DIAG_SQLSTATE, 24, 0, "42S02", 20},
        {TSD_DIAG_SQLSTATE, 27, 0, "42S02", 20},
        {TSD_DIAG_SQLSTATE, 3, 0, nullptr, 20},
        {TSD_DIAG_SQLSTATE, -1, TSD_ERROR, nullptr, 20},
        {TSD_DIAG_MESSAGE_TEXT, 28, 0, "abcdef", 24},
        {TSD_DIAG_MESSAGE_TEXT, 16, TSD_SUCCESS_INFO, "abc", 24},
        {TSD_DIAG_MESSAGE_TEXT, 0, 0, nullptr, 24},
        {TSD_DIAG_CLASS_ORIGIN, 64, 0, "ISO 9075", 32},
        {TSD_DIAG_SUBCLASS_ORIGIN, 64, 0, "ODBC 3.0", 32},
        {TSD_DIAG_SUBCLASS_ORIGIN, 3, 0, nullptr, 32},
        {TSD_DIAG_CONNECTION_NAME, 8, 0, "", 0},
        {TSD_DIAG_SERVER_NAME, 8, 0, "", 0},
        {TSD_DIAG_SERVER_NAME, 0, 0, nullptr, 0},
    };
    for (const Case &c : cases) {
        QVChar buf[32];
        for (QVChar &q : buf)
            q = 0xAA;
        int32_t lenout = -1;
        QVStatus rc = m->ops.getDiagField(m, 1, c.field, buf, c.buflen, &lenout);
        EXPECT_EQ(rc, c.want) << "field " << c.field << " buflen " << c.buflen;
        // The full length is expected in every row, including the one whose negative buffer length
        // is refused, so lenout is set before that check can end the call.
        EXPECT_EQ(lenout, c.lenout) << "field " << c.field << " buflen " << c.buflen;
        if (c.text != nullptr) {
            size_t n = strlen(c.text);
            EXPECT_EQ(N(buf, n), c.text);
            EXPECT_EQ(buf[n], 0u);
        } else if (c.want == 0) {
            EXPECT_EQ(buf[0], 0xAAu);
        }
    }

    // Integer fields are copied as four bytes and report length 4. The 7 is the native code that
    // the fixture's add() leaves in a record.
    int32_t v = 0, len = 0;
    EXPECT_EQ(m->ops.getDiagField(m, 1, TSD_DIAG_NATIVE, &v, 4, &len), 0u);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(m->ops.getDiagField(m, 1, TSD_DIAG_COLUMN_NUMBER, &v, 4, &len), 0u);
    EXPECT_EQ(v, -1);
    // Position 0 is accepted here for a record field, while getDiagRec answers TSD_ERROR for the
    // same position.
    EXPECT_EQ(m->ops.getDiagField(m, 0, TSD_DIAG_ROW_NUMBER, &v, 4, &len), 0u) << "position 0 selects the first";
    EXPECT_EQ(v, 0);
    EXPECT_EQ(m->ops.getDiagField(m, 2, TSD_DIAG_NATIVE, &v, 4, &len), TSD_NO_DATA);
    EXPECT_EQ(m->ops.getDiagField(m, 1, 7, &v, 4, &len), TSD_ERROR) << "unknown field";
    // TSD_DIAG_NUMBER and TSD_DIAG_RETURNCODE describe the area and not one record, so position 99
    // does no harm although only one record stands.
    EXPECT_EQ(m->ops.getDiagField(m, 99, TSD_DIAG_NUMBER, &v, 4, &len), 0u) << "header ignores position";
    EXPECT_EQ(v, 1);
    EXPECT_EQ(m->ops.getDiagField(m, 99, TSD_DIAG_RETURNCODE, &v, 4, &len), 0u);
    EXPECT_EQ(v, 0);
}

// The record count is a header field and can be read as 0 from an empty area; a record field has
// nothing to read and gives TSD_NO_DATA.
TEST_F(Diag, GetDiagFieldOfAnEmptyArea)
{
    int32_t v = -1, len = 0;
    EXPECT_EQ(m->ops.getDiagField(m, 1, TSD_DIAG_NUMBER, &v, 4, &len), 0u);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(m->ops.getDiagField(m, 1, TSD_DIAG_NATIVE, &v, 4, &len), TSD_NO_DATA);
}

// The two origins are decided separately. An IM state is ODBC in both, while 42S02 has an ISO
// class with an ODBC subclass. 01S00 and 01S03 differ in subclass origin, so an S in the third
// place does not settle it.
TEST_F(Diag, ClassAndSubclassOrigins)
{
    struct Case {
        const char *state, *cls, *sub;
    } cases[] = {
        {"42S02", "ISO 9075", "ODBC 3.0"}, {"42000", "ISO 9075", "ISO 9075"},
        {"IM002", "ODBC 3.0", "ODBC 3.0"}, {"HYT01", "ISO 9075", "ODBC 3.0"},
        {"01S00", "ISO 9075", "ODBC 3.0"}, {"01S03", "ISO 9075", "ISO 9075"},
    };
    for (const Case &c : cases) {
        // A full clear for each row keeps the state under test at position 1; a record left from
        // an earlier row could outrank it.
        ASSERT_EQ(m->ops.clear(m, 0), 0u);
        ASSERT_EQ(add(c.state), 0u);
        QVChar buf[16];
        int32_t len;
        ASSERT_EQ(m->ops.getDiagField(m, 1, TSD_DIAG_CLASS_ORIGIN, buf, 64, &len), 0u);
        // Both origin names are exactly eight characters long, so comparing eight QVChars covers
        // either.
        EXPECT_EQ(N(buf, 8), c.cls) << c.state;
        ASSERT_EQ(m->ops.getDiagField(m, 1, TSD_DIAG_SUBCLASS_ORIGIN, buf, 64, &len), 0u);
        EXPECT_EQ(N(buf, 8), c.sub) << c.state;
    }
}

// The two no-data calls must use up no number, which is why the first real record below still gets
// number 1.
TEST_F(Diag, AddingRules)
{
    uint32_t num = 99;
    EXPECT_EQ(m->ops.addRec(m, nullptr, 1, &num, TSD_NO_DATA), 0u);
    EXPECT_EQ(m->ops.addRec(m, nullptr, 1, &num, TSD_NO_DATA_ALT), 0u);
    EXPECT_EQ(m->count, 0) << "no-data codes add nothing";

    ASSERT_EQ(add(nullptr, "a", &num), 0u);
    EXPECT_EQ(num, 1u);
    EXPECT_EQ(stateAt(1), "HY000");
    std::u32string zero(5, U'\0');
    // Five NUL characters count as a missing state, just like a null pointer, and the record is
    // stored as HY000.
    ASSERT_EQ(m->ops.addRec(m, Q(zero), 1, &num, TSD_MSG_TEXT, 1, Q(U"b")), 0u);
    EXPECT_EQ(num, 2u);
    // recs is the head of the linked list and so the record just added. Column -1 and row 0 are
    // the values a record starts with.
    EXPECT_EQ(N(m->recs->sqlstate, 5), "HY000");
    EXPECT_EQ(m->recs->column, -1);
    EXPECT_EQ(m->recs->row, 0);

    // Trailing blanks go; the period option puts a full stop where the first stood.
    ASSERT_EQ(add("01000", "end  "), 0u);
    // listTexts() follows the links from the newest record, while textAt() goes by rank, so index
    // 0 is the record just added whatever its state.
    EXPECT_EQ(listTexts()[0], "end");
    uint8_t on = 1;
    ASSERT_EQ(m->optionOps.setOption(m, TSD_OPT_PERIOD, &on, 1), 0u);
    ASSERT_EQ(add("01000", "end  "), 0u);
    // Two blanks stood at the end: the first becomes the full stop and the second is dropped.
    EXPECT_EQ(listTexts()[0], "end.");
    ASSERT_EQ(add("01000", "end"), 0u);
    EXPECT_EQ(listTexts()[0], "end") << "no blank, no full stop";
}

// A cut text is a warning and not a failure: addRec returns TSD_TEXT_CUT but still stores and
// numbers the record, so all three adds count. The limit is 512 QVChars, and a text of exactly
// that length is taken without the warning.
TEST_F(Diag, LongTextsAreCut)
{
    uint32_t num = 0;
    EXPECT_EQ(add("42000", std::u32string(600, U'a'), &num), TSD_TEXT_CUT);
    EXPECT_EQ(m->recs->textLen, 512);
    EXPECT_EQ(num, 1u);
    EXPECT_EQ(add("42000", std::u32string(512, U'b'), &num), 0u);
    EXPECT_EQ(m->recs->textLen, 512);
    EXPECT_EQ(add("42000", std::u32string(700, U'c'), &num), TSD_TEXT_CUT);
    EXPECT_EQ(m->count, 3);
    EXPECT_LE(m->recs->textLen, 512);
}

TEST_F(Diag, AtMost1024RecordsStandInOneArea)
{
    for (int i = 0; i < TSD_MAX_RECORDS; i++)
        ASSERT_EQ(add("42000"), 0u);
    EXPECT_EQ(add("42000"), TSD_ERROR);
    EXPECT_EQ(m->count, TSD_MAX_RECORDS);
    // The refused add must not use up a number, so lastNumber still matches the last record that
    // was stored.
    EXPECT_EQ(m->lastNumber, 1024u);
    EXPECT_EQ(m->ops.addRec(m, nullptr, 0, nullptr, TSD_NOMEM), TSD_ERROR)
        << "a full area takes no out-of-memory record either";
}

// When a record cannot be allocated, the manager links its built-in HY001 record instead, which
// needs no memory. There is one such record for each area, so a second failure finds it already
// linked and reports the number it has.
TEST_F(Diag, OutOfMemoryTwiceLeavesOneRecordUnderItsFirstNumber)
{
    ASSERT_EQ(add("01000", "before"), 0u);
    // A count of 1 makes the first allocation fail and the later ones too, as the second add
    // shows; 0 switches the failures off again.
    qvkPoolFailAfter(pool, 1);
    uint32_t n1 = 0, n2 = 0;
    EXPECT_EQ(add("42000", "lost", &n1), TSD_NOMEM);
    EXPECT_EQ(add("42000", "lost too", &n2), TSD_NOMEM);
    qvkPoolFailAfter(pool, 0);
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(n2, 2u);
    EXPECT_EQ(m->count, 2);
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{2, 1}));
    QVChar st[5];
    uint32_t native = 0;
    ASSERT_EQ(m->ops.getDiagRec(m, 1, st, &native, nullptr, 0, nullptr), 0u);
    EXPECT_EQ(N(st, 5), "HY001");
    // The caller's native code is lost along with its record; what reads back is the code of the
    // built-in record.
    EXPECT_EQ(native, TSD_MSG_OOM);
    EXPECT_FALSE(textAt(1).empty()) << "the built-in text was rendered in advance";

    // Another record, then the same condition again: the record moves to the head.
    ASSERT_EQ(add("01000", "after"), 0u);
    // Asking for the out-of-memory record directly succeeds with 0, whereas an add that ran out of
    // memory returns TSD_NOMEM after linking the same record.
    EXPECT_EQ(m->ops.addRec(m, nullptr, 0, &n1, TSD_NOMEM), 0u);
    EXPECT_EQ(n1, 2u);
    // The moved record keeps number 2 and now stands before number 3, so the list is not always in
    // descending number order. Code that walks it must not stop early on that assumption.
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(m->count, 3);
}

// clear() takes a record number, not a position or a count: clear(m, 2) on records 4, 3, 2, 1
// removes 4 and 3. Only the clear with 0 starts the numbering again.
TEST_F(Diag, ClearKeepsRecordsUpToANumber)
{
    for (int i = 0; i < 4; i++)
        ASSERT_EQ(add("42000"), 0u);
    ASSERT_EQ(m->ops.clear(m, 2), 0u);
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{2, 1}));
    uint32_t num = 0;
    ASSERT_EQ(add("42000", "x", &num), 0u);
    EXPECT_EQ(num, 5u) << "numbering goes on after a partial clear";
    // The list now holds 5, 2 and 1. Its head has number 5, so keeping everything up to 5 removes
    // nothing.
    ASSERT_EQ(m->ops.clear(m, -1), 0u);
    EXPECT_EQ(m->count, 3) << "-1 keeps up to the first record's number";
    // The return code is set by hand to show that a full clear resets the header along with the
    // records.
    m->returnCode = 5;
    ASSERT_EQ(m->ops.clear(m, 0), 0u);
    EXPECT_EQ(m->count, 0);
    EXPECT_EQ(m->returnCode, 0);
    ASSERT_EQ(add("42000", "x", &num), 0u);
    EXPECT_EQ(num, 1u) << "a reset area numbers from 1";
}

// The built-in record is a member of the manager and not a pool block, so clear may only unlink
// it. It had number 2 here; afterwards oomNumber is 0, meaning not linked, and the next use takes
// the fresh number 3.
TEST_F(Diag, ClearRemovesTheBuiltinRecordWithoutFreeingIt)
{
    ASSERT_EQ(add("42000"), 0u);
    ASSERT_EQ(m->ops.addRec(m, nullptr, 0, nullptr, TSD_MSG_OOM), 0u);
    ASSERT_EQ(m->ops.clear(m, 1), 0u);
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(m->oomNumber, 0u);
    uint32_t num = 0;
    ASSERT_EQ(m->ops.addRec(m, nullptr, 0, &num, TSD_NOMEM), 0u);
    EXPECT_EQ(num, 3u);
}

// getRec and setField address a record by its number, so they still find it after newer records
// have changed its position.
TEST_F(Diag, GetRecAndSetField)
{
    uint32_t num = 0;
    ASSERT_EQ(add("42000", "old", &num), 0u);
    EXPECT_EQ(m->ops.getRec(m, num), m->recs);
    EXPECT_EQ(m->ops.getRec(m, 9), nullptr);

    // The header fields and the class origin cannot be set on a record. The check on a missing
    // record follows with a settable field, so the two answers stay apart.
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_RETURNCODE, 1, 0), TSD_BAD_FIELD);
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_NUMBER, 1, 0), TSD_BAD_FIELD);
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_CLASS_ORIGIN, 1, 0), TSD_BAD_FIELD);
    EXPECT_EQ(m->ops.setField(m, 9, TSD_DIAG_NATIVE, 1, 0), TSD_NO_DATA);

    std::u32string st = U("01S02");
    // The value parameter carries either an integer or a pointer, depending on the field. For a
    // state the length is in bytes: 5 * 4 = 20.
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_SQLSTATE, (intptr_t)Q(st), 20), 0u);
    EXPECT_EQ(stateAt(1), "01S02");
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_NATIVE, 42, 0), 0u);
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_COLUMN_NUMBER, 3, 0), 0u);
    // The area's row offset is added to a row that is set: 5 becomes 15. Row 0 is stored as 0 and
    // does not turn into 10.
    m->rowOffset = 10;
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_ROW_NUMBER, 5, 0), 0u);
    EXPECT_EQ(m->recs->row, 15);
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_ROW_NUMBER, 0, 0), 0u);
    EXPECT_EQ(m->recs->row, 0);

    std::u32string longer = U("a much longer replacement text");
    // The new text is longer than the old one, so the record's storage must grow while its number,
    // native code and column survive; the checks below read them back.
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_MESSAGE_TEXT, (intptr_t)Q(longer), TSD_TEXT_NUL), 0u);
    EXPECT_EQ(textAt(1), "a much longer replacement text");
    // Eight bytes are two QVChars, "a" and a blank. The blank stays, unlike in addRec, which
    // strips trailing blanks.
    EXPECT_EQ(m->ops.setField(m, num, TSD_DIAG_MESSAGE_TEXT, (intptr_t)Q(longer), 8), 0u);
    EXPECT_EQ(textAt(1), "a ");
    EXPECT_EQ(m->recs->native, 42u);
    EXPECT_EQ(m->recs->column, 3);

    // The built-in record is never changed.
    uint32_t oom = 0;
    ASSERT_EQ(m->ops.addRec(m, nullptr, 0, &oom, TSD_NOMEM), 0u);
    // The call reports success although nothing changes, so a caller cannot tell from the status
    // that the built-in record was meant.
    EXPECT_EQ(m->ops.setField(m, oom, TSD_DIAG_NATIVE, 1, 0), 0u);
    EXPECT_EQ(m->oom.native, TSD_MSG_OOM);
}

TEST_F(Diag, PopWithNothingPushedIsAnError)
{
    EXPECT_EQ(m->ops.pop(m, 0), TSD_ERROR);
}

// After the push the current area holds copies numbered 2 and 1, and "three" becomes 3. The merge
// puts the saved records on top of the current ones and numbers the result without gaps: the
// current set has 1 to 3, the saved "one" and "two" have 4 and 5.
TEST_F(Diag, PushCopyThenPopMergeKeepsBothSets)
{
    ASSERT_EQ(add("42000", "one"), 0u);
    ASSERT_EQ(add("01000", "two"), 0u);
    ASSERT_EQ(m->ops.push(m, TSD_PUSH_COPY), 0u);
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"two", "one"})) << "the copies keep their order";
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{2, 1}));
    ASSERT_EQ(add("42000", "three"), 0u);
    ASSERT_EQ(m->ops.pop(m, TSD_POP_MERGE), 0u);
    EXPECT_EQ(m->pushed, nullptr);
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"two", "one", "three", "two", "one"}));
    EXPECT_EQ(m->count, 5);
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
}

TEST_F(Diag, PopFlagsTable)
{
    // TSD_POP_KEEP chooses which area survives, the current one with the flag and the saved one
    // without it. TSD_POP_EMPTY then leaves the survivor without records, so both rows with that
    // flag end empty.
    struct Case {
        uint32_t flags;
        std::vector<std::string> after;
        bool stillPushed;
    } cases[] = {
        {0, {"saved"}, false},          // restores the saved area, drops the current records
        {TSD_POP_EMPTY, {}, false},     // restores the saved area emptied
        {TSD_POP_KEEP, {"current"}, false}, // drops the saved area
        {TSD_POP_EMPTY | TSD_POP_KEEP, {}, false},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(m->ops.clear(m, 0), 0u);
        ASSERT_EQ(add("42000", "saved"), 0u);
        ASSERT_EQ(m->ops.push(m, 0), 0u);
        EXPECT_EQ(m->count, 0) << "a fresh area";
        ASSERT_EQ(add("42000", "current"), 0u);
        EXPECT_EQ(m->recs->number, 1u) << "a fresh area numbers from 1";
        ASSERT_EQ(m->ops.pop(m, c.flags), 0u);
        EXPECT_EQ(listTexts(), c.after) << "flags " << c.flags;
        EXPECT_EQ(m->count, (int32_t)c.after.size());
        EXPECT_EQ(m->pushed, nullptr);
    }
}

// Both areas use the built-in record, and the current one is dropped by the pop. The saved list
// must come back with its own number for that record and with a link to the manager's member, not
// to wherever the state was kept while pushed.
TEST_F(Diag, PushedAreasKeepTheirOwnBuiltinRecord)
{
    ASSERT_EQ(m->ops.addRec(m, nullptr, 0, nullptr, TSD_NOMEM), 0u);
    ASSERT_EQ(add("42000", "saved"), 0u);
    ASSERT_EQ(m->ops.push(m, 0), 0u);
    ASSERT_EQ(m->ops.addRec(m, nullptr, 0, nullptr, TSD_NOMEM), 0u);
    ASSERT_EQ(add("42000", "current"), 0u);
    EXPECT_EQ(m->count, 2);
    ASSERT_EQ(m->ops.pop(m, 0), 0u);
    EXPECT_EQ(m->count, 2);
    EXPECT_EQ(listTexts()[0], "saved");
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(m->recs->next, &m->oom) << "the link leads to this area's own record";
    EXPECT_EQ(stateAt(2), "HY001");
}

// The three copying pushes save areas of one, two and three records, and the last push is made
// with a filter list set. Destroying the manager must therefore release records and option storage
// at several levels.
TEST_F(Diag, DestroyPopsEverySavedArea)
{
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(add("42000"), 0u);
        ASSERT_EQ(m->ops.push(m, TSD_PUSH_COPY), 0u);
    }
    std::u32string filter = U("42");
    ASSERT_EQ(m->optionOps.setOption(m, TSD_OPT_FILTER, Q(filter), 8), 0u);
    ASSERT_EQ(m->ops.push(m, 0), 0u);
    // TearDown checks that the pool is empty afterwards.
}

// The third allocation is the second record copy, so one finished copy must be released again. The
// area keeps records 3, 2, 1 and gets no HY001 record; the plain push further down does add one
// when its first allocation fails.
TEST_F(Diag, FailedPushCopyLeavesTheAreasAsTheyWere)
{
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(add("42000"), 0u);
    qvkPoolFailAfter(pool, 3); // the saved block and one copy succeed
    EXPECT_EQ(m->ops.push(m, TSD_PUSH_COPY), TSD_NOMEM);
    qvkPoolFailAfter(pool, 0);
    EXPECT_EQ(m->pushed, nullptr);
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(m->count, 3);

    qvkPoolFailAfter(pool, 1);
    EXPECT_EQ(m->ops.push(m, 0), TSD_NOMEM);
    qvkPoolFailAfter(pool, 0);
    EXPECT_EQ(m->pushed, nullptr);
    EXPECT_EQ(stateAt(1), "HY001") << "a push that cannot allocate records out of memory";
}

// Adds a second manager as the source of copies. It shares the fixture's pool, so the base SetUp
// has to run first.
class DiagCopy : public DiagFixture {
protected:
    void SetUp() override
    {
        DiagFixture::SetUp();
        ASSERT_EQ(tsdAlloc(&src, pool, nullptr, 0), 0u);
    }
    // The source goes before the base TearDown, which expects an empty pool; its records would
    // otherwise still be counted there.
    void TearDown() override
    {
        tsdDestroy(src);
        DiagFixture::TearDown();
    }
    TSDiagMgr *src = nullptr;
};

// "dest" is number 1. The source's HY001 makes the destination link its own built-in record as
// number 2, below the copies, although it was the newest in the source. Then s1, s2 and s3 get 3,
// 4 and 5, so the source's order is kept.
TEST_F(DiagCopy, CopyKeepsTheSourceOrderUnderTheDestinationNumbering)
{
    ASSERT_EQ(add("42000", "dest"), 0u);
    for (const char *t : {"s1", "s2", "s3"})
        ASSERT_EQ(src->ops.addRec(src, nullptr, 1, nullptr, TSD_MSG_TEXT, 2, Q(U(t))), 0u);
    ASSERT_EQ(src->ops.addRec(src, nullptr, 0, nullptr, TSD_NOMEM), 0u);
    ASSERT_EQ(m->ops.copy(m, src, 0), 0u);
    // The source's HY001 record is not copied: the destination's own stands for it.
    std::vector<std::string> texts = listTexts();
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "s3");
    EXPECT_EQ(texts[1], "s2");
    EXPECT_EQ(texts[2], "s1");
    EXPECT_EQ(texts[4], "dest");
    // The fourth record is recognised by address because its text is whatever the journal rendered
    // for the built-in message.
    EXPECT_EQ(m->recs->next->next->next, &m->oom);
    EXPECT_EQ(numbers(), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(m->lastNumber, 5u);
    EXPECT_EQ(m->count, 5);
    EXPECT_NE(m->oomNumber, 0u);
    EXPECT_EQ(src->count, 4) << "the source stays";

    // Clearing the destination first drops all five records, leaving the three copies and the
    // built-in one. The source is emptied after it has been read.
    ASSERT_EQ(m->ops.copy(m, src, TSD_COPY_CLEAR_DEST | TSD_COPY_CLEAR_SOURCE), 0u);
    EXPECT_EQ(m->count, 4);
    EXPECT_EQ(src->count, 0);
}

// With source and destination the same, clearing the destination first would destroy the records
// to be copied. The manager keeps them with TSD_COPY_CLEAR_DEST alone and ends empty only when the
// source is to be cleared too.
TEST_F(DiagCopy, CopyIntoItself)
{
    ASSERT_EQ(add("42000"), 0u);
    EXPECT_EQ(m->ops.copy(m, m, TSD_COPY_CLEAR_DEST), 0u);
    EXPECT_EQ(m->count, 1);
    EXPECT_EQ(m->ops.copy(m, m, TSD_COPY_CLEAR_DEST | TSD_COPY_CLEAR_SOURCE), 0u);
    EXPECT_EQ(m->count, 0);
}

// The first record is copied and the second allocation fails. A count of 1 with HY001 shows that
// the finished copy was taken back, leaving just the out-of-memory record.
TEST_F(DiagCopy, CopyThatRunsOutOfMemoryRecordsIt)
{
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(src->ops.addRec(src, nullptr, 1, nullptr, TSD_MSG_TEXT, 1, Q(U"s")), 0u);
    qvkPoolFailAfter(pool, 2);
    EXPECT_EQ(m->ops.copy(m, src, 0), TSD_NOMEM);
    qvkPoolFailAfter(pool, 0);
    EXPECT_EQ(m->count, 1);
    EXPECT_EQ(stateAt(1), "HY001");
}

// The list is kept as one text in which a blank closes each entry. A leading plus appends, and a
// lone minus removes the last entry.
TEST_F(Diag, FilterListOption)
{
    auto set = [&](const char *text) {
        std::u32string v = U(text);
        return m->optionOps.setOption(m, TSD_OPT_FILTER, Q(v), (int32_t)(v.size() * 4));
    };
    // The option length comes back in bytes, hence the division by four.
    auto get = [&]() {
        QVChar buf[700];
        int64_t len = -1;
        EXPECT_EQ(m->optionOps.getOption(m, TSD_OPT_FILTER, buf, sizeof buf, &len), 0u);
        return len == 0 ? std::string() : N(buf, (size_t)len / 4);
    };
    ASSERT_EQ(set("01S0"), 0u);
    EXPECT_EQ(get(), "01S0 ");
    ASSERT_EQ(set("+42  "), 0u);
    EXPECT_EQ(get(), "01S0 42 ");
    ASSERT_EQ(set("-"), 0u);
    EXPECT_EQ(get(), "01S0 ");
    ASSERT_EQ(set("-"), 0u);
    EXPECT_EQ(get(), "");
    EXPECT_EQ(set("-42"), TSD_BAD_OPTION);
    EXPECT_EQ(set("4"), TSD_BAD_OPTION) << "an entry needs two QVChars";
    ASSERT_EQ(set("02 01"), 0u);
    EXPECT_EQ(get(), "02 01 ");
    ASSERT_EQ(set("+"), 0u);
    EXPECT_EQ(get(), "") << "a lone plus empties the list";
    // Lengths must be whole QVChars and the pointer must be aligned for them; six bytes fail the
    // first rule and an address moved by one byte fails the second.
    EXPECT_EQ(m->optionOps.setOption(m, TSD_OPT_FILTER, Q(U"42"), 6), TSD_BAD_OPTION);
    EXPECT_EQ(m->optionOps.setOption(m, TSD_OPT_FILTER, (const char *)Q(U"42") + 1, 4), TSD_BAD_OPTION);
    // The closing blank counts towards the limit: 600 characters would need 601 places, while 599
    // make exactly 600.
    EXPECT_EQ(set(std::string(600, 'x').c_str()), TSD_BAD_OPTION) << "the list holds at most 600";
    ASSERT_EQ(set(std::string(599, 'x').c_str()), 0u);
    EXPECT_EQ(get().size(), 600u);
    EXPECT_LE(m->filterCap, 602);

    QVChar small[4];
    int64_t len = 0;
    EXPECT_EQ(m->optionOps.getOption(m, TSD_OPT_FILTER, small, sizeof small, &len), TSD_BAD_OPTION);
    // The needed size, 600 * 4 = 2400 bytes, is reported even though the buffer is refused, so a
    // caller can allocate it and ask again.
    EXPECT_EQ(len, 2400);
    EXPECT_EQ(m->optionOps.getOption(m, TSD_OPT_FILTER, (char *)small + 1, 3, &len), TSD_BAD_OPTION);
    EXPECT_EQ(m->optionOps.setOption(m, 99, nullptr, 3), 0u) << "unknown options are ignored";
}

// The option is a single byte and other lengths are refused. Any value but 0 would do to switch it
// on: the 7 set here reads back as 1.
TEST_F(Diag, PeriodOption)
{
    uint8_t b = 7;
    int64_t len = 0;
    EXPECT_EQ(m->optionOps.setOption(m, TSD_OPT_PERIOD, &b, 2), TSD_BAD_OPTION);
    ASSERT_EQ(m->optionOps.setOption(m, TSD_OPT_PERIOD, &b, 1), 0u);
    uint8_t out = 0;
    EXPECT_EQ(m->optionOps.getOption(m, TSD_OPT_PERIOD, &out, 0, &len), TSD_BAD_OPTION);
    ASSERT_EQ(m->optionOps.getOption(m, TSD_OPT_PERIOD, &out, 1, &len), 0u);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(len, 1);
    b = 0;
    ASSERT_EQ(m->optionOps.setOption(m, TSD_OPT_PERIOD, &b, 1), 0u);
    ASSERT_EQ(m->optionOps.getOption(m, TSD_OPT_PERIOD, &out, 1, &len), 0u);
    EXPECT_EQ(out, 0);
}

// Records are written from the newest back, not in rank order, so 02000 comes first. Its level is
// 2, a warning's is 3 and an error's is 4. An empty area or a null journal is no error.
TEST_F(Diag, ToJournalWritesEveryRecordWithItsLevel)
{
    FakeJournal j;
    EXPECT_EQ(m->ops.toJournal(m, j.j()), 0u);
    EXPECT_TRUE(j.entries.empty());
    ASSERT_EQ(add("42000", "err"), 0u);
    ASSERT_EQ(add("01000", "warn"), 0u);
    ASSERT_EQ(add("02000", "none"), 0u);
    EXPECT_EQ(m->ops.toJournal(m, nullptr), 0u);
    ASSERT_EQ(m->ops.toJournal(m, j.j()), 0u);
    ASSERT_EQ(j.entries.size(), 3u);
    EXPECT_EQ(j.entries[0].level, 2);
    EXPECT_EQ(j.entries[0].text, "02000|none|7");
    EXPECT_EQ(j.entries[1].level, 3);
    EXPECT_EQ(j.entries[2].level, 4);
    EXPECT_EQ(j.entries[2].code, TSD_MSG_RECORD);

    // A failing write is remembered and the walk goes on.
    j.entries.clear();
    j.answer = 0x803fc00au;
    EXPECT_EQ(m->ops.toJournal(m, j.j()), 0x803fc00au);
    EXPECT_EQ(j.entries.size(), 3u);
}

TEST_F(Diag, ToJournalRendersThroughAKernelJournal)
{
    QVJournal *j = h->JournalCreate(nullptr, 0, "diag test journal");
    ASSERT_NE(j, nullptr);
    ASSERT_EQ(add("42S02", "no such table"), 0u);
    ASSERT_EQ(m->ops.toJournal(m, j), 0u);
    // Taking the held text hands it to the caller, who releases it with free().
    char *held = qvkJournalTake(j);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, "4|[42S02] no such table (native code 0x7)");
    free(held);
    j->ops->Destroy(j);
}

// The filter ends the walk and does not merely skip a record: "oldest" matches no entry but is
// older than the filtered 02000, so it is not written either. The entry "02" matches as a prefix
// of the state.
TEST_F(Diag, ToJournalStopsAtTheFirstFilteredRecord)
{
    FakeJournal j;
    ASSERT_EQ(add("42000", "oldest"), 0u);
    ASSERT_EQ(add("02000", "stop here"), 0u);
    ASSERT_EQ(add("01S02", "newest"), 0u);
    std::u32string f = U("02");
    ASSERT_EQ(m->optionOps.setOption(m, TSD_OPT_FILTER, Q(f), 8), 0u);
    ASSERT_EQ(m->ops.toJournal(m, j.j()), 0u);
    ASSERT_EQ(j.entries.size(), 1u);
    EXPECT_EQ(j.entries[0].text, "01S02|newest|7");

    // Entries match whole: "142" does not hold the prefix "42", "01S" is not "01S02".
    j.entries.clear();
    f = U("142 01S");
    ASSERT_EQ(m->optionOps.setOption(m, TSD_OPT_FILTER, Q(f), (int32_t)f.size() * 4), 0u);
    ASSERT_EQ(m->ops.toJournal(m, j.j()), 0u);
    EXPECT_EQ(j.entries.size(), 0u) << "01S is an entry: the newest record is filtered";
    // "01S0X" differs from 01S02 in its last character, so no entry applies. All three records
    // appear, which also shows that setting a list without a plus replaces the old one, "02"
    // included.
    f = U("142 01S0X");
    ASSERT_EQ(m->optionOps.setOption(m, TSD_OPT_FILTER, Q(f), (int32_t)f.size() * 4), 0u);
    ASSERT_EQ(m->ops.toJournal(m, j.j()), 0u);
    EXPECT_EQ(j.entries.size(), 3u);
}

// The rows probe neighbouring codes: offset 165 is 0x80fff8af and gives IM099, while the next
// code, 0x80fff8b0, gives HY000. Codes from elsewhere, such as 0x803fc002 and 0, also give HY000.
TEST_F(Diag, SqlStateOfATableServicesStatus)
{
    struct Case {
        QVStatus status;
        const char *state;
    } cases[] = {
        {0x80fff80au, "00000"}, {0x80fff80au + 165, "IM099"}, {0x80fff867u, "HY000"},
        {0x80fff875u, "HY000"}, {0x80fff876u, "HY001"},       {0x80fff888u, "HY024"},
        {0x80fff88bu, "HY092"}, {0x80fff900u, "42000"},       {0x80fff8b0u, "HY000"},
        {0x803fc002u, "HY000"}, {0u, "HY000"},                {0x80fff80au + 22, "02000"},
    };
    for (const Case &c : cases) {
        const QVChar *s = m->ops.getSqlStateText(m, c.status);
        EXPECT_EQ(N(s, 5), c.state) << std::hex << c.status;
        EXPECT_EQ(s[5], 0u);
    }
}

TEST_F(Diag, LocaleChanges)
{
    ASSERT_EQ(m->ops.setLocale(m, "en_US"), 0u);
    EXPECT_STREQ(m->locale, "en_US");
    EXPECT_GT(m->oom.textLen, 0);

    // A journal that refuses the locale, or cannot render the built-in text.
    QVJournal *real = m->jnl;
    FakeJournal fake;
    m->jnl = fake.j();
    // The first failure is in configuring the journal, before any text is rendered. It leaves a
    // HY024 record that carries TSD_BAD_LOCALE as its native code.
    fake.configAnswer = QV_INVALID;
    EXPECT_EQ(m->ops.setLocale(m, "de_DE"), TSD_BAD_LOCALE);
    EXPECT_EQ(fake.configs, (std::vector<int32_t>{QVJNL_CONFIG_LOCALE}));
    EXPECT_STREQ(m->locale, "en_US") << "the previous locale stays";
    ASSERT_EQ(m->count, 1);
    EXPECT_EQ(N(m->recs->sqlstate, 5), "HY024");
    EXPECT_EQ(m->recs->native, TSD_BAD_LOCALE);

    fake.configAnswer = 0;
    fake.renderAnswer = QV_INVALID;
    // Here the locale is accepted but rendering fails. The old text is copied out first because
    // the comparison must not read the storage that setLocale may have changed.
    std::vector<QVChar> before(m->oom.text, m->oom.text + m->oom.textLen);
    EXPECT_EQ(m->ops.setLocale(m, "fr_FR"), TSD_BAD_LOCALE);
    EXPECT_STREQ(m->locale, "en_US");
    EXPECT_EQ(std::vector<QVChar>(m->oom.text, m->oom.text + m->oom.textLen), before)
        << "the built-in text stays";
    fake.renderAnswer = 0;
    EXPECT_EQ(m->ops.setLocale(m, "fr_FR"), 0u);
    EXPECT_STREQ(m->locale, "fr_FR");
    EXPECT_EQ(N(m->oom.text, (size_t)m->oom.textLen), "fake text");
    // The fake is a local object, so the manager must have its real journal back before the test
    // returns and TearDown runs.
    m->jnl = real;
    EXPECT_EQ(fake.destroyed, 0);
}

// Four writers add 800 records in all, below the limit of 1024, so every add has to succeed.
// Failures are counted in an atomic and checked once the threads have ended.
TEST_F(Diag, WritersAndReadersAtOnce)
{
    constexpr int kWriters = 4, kPerWriter = 200, kReaders = 4;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; w++)
        threads.emplace_back([&, w] {
            const char *states[] = {"42000", "01000", "40001", "02000"};
            // Starting each writer at a different state mixes the ranks, and 200 rounds give each
            // writer 50 records of every state.
            for (int i = 0; i < kPerWriter; i++)
                if (add(states[(w + i) % 4], "concurrent") != 0)
                    bad++;
        });
    for (int r = 0; r < kReaders; r++)
        threads.emplace_back([&] {
            // Bounded and yielding: the kernel's lock lets readers overtake a waiting writer.
            for (int round = 0; round < 20000 && !done.load(); round++) {
                std::this_thread::yield();
                int32_t count = 0, len = 0;
                if (m->ops.getDiagField(m, 0, TSD_DIAG_NUMBER, &count, 4, &len) != 0)
                    bad++;
                QVChar st[5];
                QVChar text[32];
                // The count may be out of date by now, but records are only added, so a position
                // up to it stays valid. Which record stands there can change between calls; all
                // texts have ten characters, so the length check holds for any of them.
                for (int32_t pos = 1; pos <= count && pos <= 8; pos++) {
                    QVStatus rc = m->ops.getDiagRec(m, pos, st, nullptr, text, 32, &len);
                    if (rc != 0 || len != 10)
                        bad++;
                }
                if (count > 0 && m->ops.getDiagRec(m, 1, st, nullptr, text, 32, &len) == 0 &&
                    (N(text, 10) != "concurrent" || (st[0] != '4' && st[0] != '0')))
                    bad++;
            }
        });
    for (int w = 0; w < kWriters; w++)
        threads[w].join();
    // Set after the writers have joined, so readers overlap with all the writing and then stop
    // without using up their rounds.
    done = true;
    for (size_t i = kWriters; i < threads.size(); i++)
        threads[i].join();
    EXPECT_EQ(bad.load(), 0);
    // The fields are read directly only now that all threads have joined. Numbers must run from
    // 800 at the head down to 1.
    EXPECT_EQ(m->count, kWriters * kPerWriter);
    std::vector<uint32_t> nums = numbers();
    for (size_t i = 0; i < nums.size(); i++)
        ASSERT_EQ(nums[i], nums.size() - i) << "numbers are unique and ordered";
    EXPECT_EQ(stateAt(1), "40001");
    EXPECT_EQ(stateAt(kWriters * kPerWriter), "01000");
}

} // namespace

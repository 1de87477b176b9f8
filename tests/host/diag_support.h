// Helpers of the diagnostics-manager and virtual-journal tests.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qvkernel/kernel/qvkboot.h>

#include "diag.h"
#include "vjnl.h"
#include "run_env.h"
#include "vexa_test_env.h"

namespace diagtest {

// Borrows the string's buffer without copying, so the string must outlive the use of the pointer;
// a temporary lasts only to the end of the full expression. The text is zero-terminated.
inline const QVChar *Q(const std::u32string &s)
{
    return reinterpret_cast<const QVChar *>(s.c_str());
}

inline std::u32string U(const char *s)
{
    std::u32string out;
    // Widens byte by byte and decodes nothing. The cast to unsigned char keeps bytes from 0x80 up
    // from being sign-extended into huge QVChars.
    for (; *s != 0; s++)
        out.push_back(static_cast<unsigned char>(*s));
    return out;
}

// Takes an explicit length because a SQLSTATE may have no terminator. Only the low byte of each
// QVChar survives, so 0x141 comes out as 'A'; use it for ASCII text.
inline std::string N(const QVChar *s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; i++)
        out.push_back(static_cast<char>(s[i]));
    return out;
}

// A manager in a pool of its own; the pool must be empty once the manager
// is destroyed.
class DiagFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = yaldtest::kernel();
        ASSERT_NE(pool, nullptr);
        ASSERT_EQ(tsdAlloc(&m, pool, nullptr, 0), 0u);
        ASSERT_NE(m, nullptr);
    }
    void TearDown() override
    {
        // The manager has to go first: its blocks count against the pool until then, and the check
        // below would fail.
        tsdDestroy(m);
        EXPECT_EQ(ownPool.blocks(), 0u) << "the manager left blocks in its pool";
    }

    // Adds a record whose text is exactly `text` (message 0x80fffa0c renders
    // its argument unchanged).
    QVStatus add(const char *state, const std::u32string &text, uint32_t *number = nullptr,
                 uint32_t native = 7)
    {
        // Kept in a local so that the pointer from Q stays valid during addRec. A null `state` is
        // passed on as null, not as an empty string.
        std::u32string st = state != nullptr ? U(state) : std::u32string();
        return m->ops.addRec(m, state != nullptr ? Q(st) : nullptr, native, number,
                             TSD_MSG_TEXT, static_cast<int>(text.size()), Q(text));
    }
    QVStatus add(const char *state, const char *text = "text", uint32_t *number = nullptr)
    {
        // Has no `native` parameter, so records added this way carry the default native code 7.
        return add(state, U(text), number);
    }

    // SQLSTATE of the record at a position, "" when there is none.
    std::string stateAt(int32_t pos)
    {
        // Exactly five QVChars with no room for a terminator, so getDiagRec must write no more
        // than the state itself. The outputs not wanted here are passed as null.
        QVChar st[5];
        if (m->ops.getDiagRec(m, pos, st, nullptr, nullptr, 0, nullptr) != 0)
            return "";
        return N(st, 5);
    }
    std::string textAt(int32_t pos)
    {
        QVChar buf[1024];
        int32_t len = 0;
        if (m->ops.getDiagRec(m, pos, nullptr, nullptr, buf, 1024, &len) != 0)
            return "<none>";
        return N(buf, static_cast<size_t>(len));
    }
    // Record numbers in list order.
    std::vector<uint32_t> numbers()
    {
        std::vector<uint32_t> out;
        // Walks the linked list itself instead of asking by position, so a test can compare the
        // stored order with what getDiagRec returns.
        for (DiagRec *r = m->recs; r != nullptr; r = r->next)
            out.push_back(r->number);
        return out;
    }
    std::vector<std::string> listTexts(TSDiagMgr *mgr = nullptr)
    {
        std::vector<std::string> out;
        // Without an argument the fixture's own manager is listed; pass another one to inspect,
        // say, a second manager in the same test.
        for (DiagRec *r = (mgr != nullptr ? mgr : m)->recs; r != nullptr; r = r->next)
            out.push_back(N(r->text, static_cast<size_t>(r->textLen)));
        return out;
    }

    QVHandle *h = nullptr;
    // Must be declared before `pool`, whose initializer reads it: members are initialized in
    // declaration order.
    yaldtest::TestPool ownPool{"diag test"};
    QVPool *pool = ownPool.pool;
    TSDiagMgr *m = nullptr;
};

// A journal of the test's own: counts calls, keeps what was written and
// answers what the test says.
struct FakeJournal {
    // Must stay the first member: `self` casts a QVJournal pointer straight back to the
    // FakeJournal, which works only while both share one address.
    QVJournal base;
    // `base.ops` points at this member, so a copied FakeJournal would still refer to the table of
    // the original. Pass it by pointer through j().
    QVJournalOps ops;
    struct Entry {
        int32_t level;
        QVStatus code;
        std::string text; // for 0x80fff8b2: "SQLSTATE|text|native"
    };
    std::vector<Entry> entries;
    // Returned by both message calls and by Flush; StatusToBuf and Config have answers of their
    // own, so a test can fail them separately.
    QVStatus answer = 0;
    int destroyed = 0;
    int flushes = 0;
    bool hasData = false;
    QVStatus renderAnswer = 0, configAnswer = 0;
    std::vector<int32_t> configs;

    FakeJournal()
    {
        ops = QVJournalOps{};
        // Keeps the format text as it stands, without rendering the arguments; a null format gives
        // an empty text. The entry is stored before `answer` is returned, so a failing call is
        // recorded too.
        ops.MessageToJnl = [](QVJournal *j, int32_t level, QVStatus code, const QVChar *fmt,
                              va_list) -> QVStatus {
            FakeJournal *f = self(j);
            std::string text;
            if (fmt != nullptr)
                for (const QVChar *p = fmt; *p != 0; p++)
                    text.push_back(static_cast<char>(*p));
            f->entries.push_back({level, code, text});
            return f->answer;
        };
        ops.StatusToJnl = [](QVJournal *j, int32_t level, QVStatus code, va_list args) -> QVStatus {
            FakeJournal *f = self(j);
            std::string text;
            // Only this code has its arguments read; their types and order must match the caller's
            // exactly. The state comes with its length, the text ends at a zero. Arguments 5,
            // "42S02", "no table", 208 become "42S02|no table|208".
            if (code == TSD_MSG_RECORD) {
                int n = va_arg(args, int);
                const QVChar *st = va_arg(args, const QVChar *);
                const QVChar *t = va_arg(args, const QVChar *);
                long long native = va_arg(args, long long);
                text = N(st, static_cast<size_t>(n)) + "|";
                for (; *t != 0; t++)
                    text.push_back(static_cast<char>(*t));
                text += "|" + std::to_string(native);
            }
            f->entries.push_back({level, code, text});
            return f->answer;
        };
        // Only counts the call and frees nothing, because the test owns the object and reads the
        // counter afterwards.
        ops.Destroy = [](QVJournal *j) { self(j)->destroyed++; };
        ops.Flush = [](QVJournal *j) -> QVStatus {
            self(j)->flushes++;
            return self(j)->answer;
        };
        ops.HasData = [](QVJournal *j) -> int { return self(j)->hasData ? 1 : 0; };
        ops.StatusToBuf = [](QVJournal *j, QVStatus, QVChar *buf, size_t cap, size_t *len,
                             va_list) -> QVStatus {
            static const char kText[] = "fake text";
            // Clips to the buffer and writes no terminator: the text has nine characters, so a
            // `cap` of 4 gives "fake" and a length of 4. The buffer is filled even when
            // `renderAnswer` is a failure.
            size_t n = sizeof kText - 1 < cap ? sizeof kText - 1 : cap;
            for (size_t i = 0; i < n; i++)
                buf[i] = static_cast<unsigned char>(kText[i]);
            *len = n;
            return self(j)->renderAnswer;
        };
        ops.Config = [](QVJournal *j, int32_t option, void *, void *) -> QVStatus {
            self(j)->configs.push_back(option);
            return self(j)->configAnswer;
        };
        base.ops = &ops;
    }
    QVJournal *j() { return &base; }
    static FakeJournal *self(QVJournal *j) { return reinterpret_cast<FakeJournal *>(j); }
};

} // namespace diagtest

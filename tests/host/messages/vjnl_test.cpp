// The virtual journal: backing modes, forwarding, registration, ownership
// of backing journals, and a virtual journal in front of a diagnostics
// manager.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "diag_support.h"

using namespace diagtest;

namespace {

// A callback table whose entries count their calls.
struct FakeCallbacks {
    // Must stay the first member: self() casts the table's address to the whole struct, which
    // works only at offset 0. The braces leave the entries null until a with function fills them.
    VJnlCallbacks cb{};
    std::vector<QVJournal *> registered;
    // Kept apart from answer, so a test can refuse a registration without also failing messages.
    QVStatus registerAnswer = 0;
    QVStatus answer = 0;
    int messages = 0, statuses = 0, flushes = 0, hasDataCalls = 0;

    static FakeCallbacks *self(VJnlCallbacks *c) { return reinterpret_cast<FakeCallbacks *>(c); }
    FakeCallbacks &withRegister()
    {
        // The entry is a plain function pointer, so the lambda captures nothing and finds its
        // state through the table pointer. Null journals are recorded too, since register(null) is
        // how a backing journal is let go.
        cb.Register = [](VJnlCallbacks *c, QVJournal *j) -> QVStatus {
            self(c)->registered.push_back(j);
            return self(c)->registerAnswer;
        };
        return *this;
    }
    FakeCallbacks &withMessages()
    {
        // Counts without reading the arguments, so the tests can use any format.
        cb.MessageToJnl = [](VJnlCallbacks *c, int32_t, QVStatus, const QVChar *, va_list) -> QVStatus {
            self(c)->messages++;
            return self(c)->answer;
        };
        return *this;
    }
    FakeCallbacks &withStatuses()
    {
        cb.StatusToJnl = [](VJnlCallbacks *c, int32_t, QVStatus, va_list) -> QVStatus {
            self(c)->statuses++;
            return self(c)->answer;
        };
        return *this;
    }
    FakeCallbacks &withHasData()
    {
        cb.HasData = [](VJnlCallbacks *c) -> int {
            self(c)->hasDataCalls++;
            // The callback always answers 0, so a 1 from the virtual journal can only come from
            // the backing journal.
            return 0;
        };
        return *this;
    }
};

QVStatus status(QVJournal *j, int32_t level, QVStatus code, ...)
{
    va_list ap;
    va_start(ap, code);
    // The call goes through the operation table, as with any other journal, so the virtual
    // journal's own slots are what is tested.
    QVStatus st = j->ops->StatusToJnl(j, level, code, ap);
    va_end(ap);
    return st;
}

QVStatus message(QVJournal *j, int32_t level, const QVChar *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    QVStatus st = j->ops->MessageToJnl(j, level, 0, fmt, ap);
    va_end(ap);
    return st;
}

class VJnlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h = yaldtest::kernel();
    }
    void TearDown() override
    {
        // Each test has to destroy its journal before it ends, or its blocks are still counted
        // here.
        EXPECT_EQ(ownPool.blocks(), 0u) << "every virtual journal was given back to the pool";
    }
    VJnl *make(FakeCallbacks &cb, uint32_t flags, QVFlags jnlFlags = 0, QVJournal *report = nullptr)
    {
        // The block is gone when this returns, so the journal must not need it later. The callback
        // table is different: it is called for as long as the journal lives and must outlast it.
        VJnlCreateBlock b{};
        b.jnlParms.flags = jnlFlags;
        b.cb = &cb.cb;
        b.pool = pool;
        b.flags = flags;
        return vjnl_Create(h, &b, report, "test vjnl");
    }
    QVHandle *h = nullptr;
    yaldtest::TestPool ownPool{"vjnl test"};
    QVPool *pool = ownPool.pool;
};

TEST_F(VJnlTest, LooksLikeAJournal)
{
    FakeCallbacks cb;
    cb.withStatuses();
    VJnl *v = make(cb, VJNL_NO_BACKING);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(memcmp(v->eye, "nevo", 4), 0);
    EXPECT_STREQ(v->name, "test vjnl");
    // The operations point into the object itself, so &v->base can be passed around as a
    // QVJournal. The structure must therefore not be copied or moved, or the pointer would lead to
    // the old place.
    EXPECT_EQ(v->base.ops, &v->slots);
    EXPECT_NE(v->lock, nullptr);
    v->base.ops->Destroy(&v->base);
}

TEST_F(VJnlTest, LazyOwnedBackingIsMadeByTheFirstMessage)
{
    FakeCallbacks cb;
    cb.withRegister().withMessages();
    VJnl *v = make(cb, VJNL_LAZY_BACKING);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->backing, nullptr);
    EXPECT_TRUE(cb.registered.empty());
    // The first message makes the backing journal, registers it and then forwards the text, all in
    // one call. Before it there was neither a journal nor a registration.
    ASSERT_EQ(message(&v->base, 4, Q(U"hello %d"), 1), 0u);
    ASSERT_NE(v->backing, nullptr);
    ASSERT_EQ(cb.registered.size(), 1u);
    EXPECT_EQ(cb.registered[0], v->backing);
    EXPECT_EQ(cb.messages, 1);
    // The text is handed over to the test, which must free it. It holds the level, a bar and the
    // formatted message.
    char *held = qvkJournalTake(v->backing);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, "4|hello 1") << "the message reached the backing journal";
    free(held);
    v->base.ops->Destroy(&v->base);
    // The callbacks still hold a pointer to the backing journal, so register(null) must reach them
    // while that pointer is valid.
    ASSERT_EQ(cb.registered.size(), 2u);
    EXPECT_EQ(cb.registered[1], nullptr) << "the backing journal is let go before it is destroyed";
}

TEST_F(VJnlTest, RefusedBackingIsDestroyedAndForgotten)
{
    FakeCallbacks cb;
    cb.withRegister().withMessages();
    cb.registerAnswer = 0x803fc003u;
    VJnl *v = make(cb, VJNL_LAZY_BACKING);
    ASSERT_NE(v, nullptr);
    // The answer of the register entry becomes the answer of the message, and the message entry is
    // not called. The refused journal must not stay in backing, where Destroy would find it again.
    EXPECT_EQ(message(&v->base, 4, Q(U"x")), 0x803fc003u);
    EXPECT_EQ(v->backing, nullptr);
    EXPECT_EQ(cb.messages, 0);
    v->base.ops->Destroy(&v->base);
}

TEST_F(VJnlTest, NoBackingGoesToTheCallbacksOnly)
{
    FakeCallbacks cb;
    cb.withStatuses();
    VJnl *v = make(cb, VJNL_NO_BACKING);
    ASSERT_NE(v, nullptr);
    // Only the status entry is filled. Flush and message have no entry and no backing journal to
    // fall back on, so they answer QV_NOWAITOBJ, while HasData says 0 and not an error code.
    EXPECT_EQ(status(&v->base, 4, 0x803fc003u), 0u);
    EXPECT_EQ(cb.statuses, 1);
    EXPECT_EQ(v->base.ops->Flush(&v->base), QV_NOWAITOBJ);
    EXPECT_EQ(message(&v->base, 4, Q(U"x")), QV_NOWAITOBJ);
    EXPECT_EQ(v->base.ops->HasData(&v->base), 0);
    EXPECT_EQ(v->backing, nullptr);
    v->base.ops->Destroy(&v->base);
}

TEST_F(VJnlTest, AdoptedBackingForwardsFirstAndStopsOnItsFailure)
{
    FakeCallbacks cb;
    cb.withRegister().withStatuses();
    // With a lock and a register entry, flags of 0 mean adopted mode: no journal is made, and
    // writes fail until one is registered.
    VJnl *v = make(cb, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(status(&v->base, 4, 0x803fc003u), QV_NOWAITOBJ) << "nothing registered yet";
    EXPECT_EQ(cb.statuses, 0);

    FakeJournal backing;
    ASSERT_EQ(v->RegisterJnlP(v, backing.j()), 0u);
    EXPECT_EQ(v->backing, backing.j());
    // The backing journal goes first and its failure is returned as it is. It has still seen the
    // write, so it counts 2 entries at the end while the callback counts 1.
    backing.answer = 0x803fc00au;
    EXPECT_EQ(status(&v->base, 4, 0x803fc003u), 0x803fc00au);
    EXPECT_EQ(cb.statuses, 0) << "a failing backing journal keeps the callback out";
    backing.answer = 0;
    EXPECT_EQ(status(&v->base, 3, 0x803fc003u), 0u);
    EXPECT_EQ(cb.statuses, 1);
    EXPECT_EQ(backing.entries.size(), 2u);
    EXPECT_EQ(backing.entries[1].level, 3);

    // The fake journal is a local that is still alive here, and destroying the virtual journal
    // lets go of it without destroying it.
    v->base.ops->Destroy(&v->base);
    EXPECT_EQ(backing.destroyed, 0) << "a registered journal stays its owner's";
    EXPECT_EQ(cb.registered.back(), nullptr);
}

TEST_F(VJnlTest, HasDataOfTheBackingJournalAnswersWithoutTheCallback)
{
    FakeCallbacks cb;
    cb.withRegister().withHasData();
    VJnl *v = make(cb, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->base.ops->HasData(&v->base), 0) << "adopted mode without a journal";
    FakeJournal backing;
    ASSERT_EQ(v->RegisterJnlP(v, backing.j()), 0u);
    // A 1 from the backing journal settles the answer. Only its 0 sends the question on, which is
    // why the callback is counted once after two questions.
    backing.hasData = true;
    EXPECT_EQ(v->base.ops->HasData(&v->base), 1);
    EXPECT_EQ(cb.hasDataCalls, 0);
    backing.hasData = false;
    EXPECT_EQ(v->base.ops->HasData(&v->base), 0);
    EXPECT_EQ(cb.hasDataCalls, 1);
    v->base.ops->Destroy(&v->base);
}

TEST_F(VJnlTest, RegisteringReplacesTheBackingJournal)
{
    FakeCallbacks cb;
    cb.withRegister().withStatuses();
    VJnl *v = make(cb, VJNL_LAZY_BACKING);
    ASSERT_NE(v, nullptr);
    // The first write makes a journal that the virtual journal owns, so the registration below has
    // one to destroy.
    ASSERT_EQ(status(&v->base, 4, 0x803fc003u), 0u);
    QVJournal *made = v->backing;
    ASSERT_NE(made, nullptr);

    FakeJournal first, second;
    ASSERT_EQ(v->RegisterJnlP(v, first.j()), 0u);
    // register(null) for the journal it had, then the new one; the journal
    // it made itself is gone (the leak check would see it otherwise).
    ASSERT_GE(cb.registered.size(), 3u);
    EXPECT_EQ(cb.registered[cb.registered.size() - 2], nullptr);
    EXPECT_EQ(cb.registered.back(), first.j());
    // The first fake is only let go, since it was registered from outside and not made here.
    ASSERT_EQ(v->RegisterJnlP(v, second.j()), 0u);
    EXPECT_EQ(first.destroyed, 0);
    cb.registerAnswer = 0x803fc003u;
    // A replacement begins by letting go of the old journal. When the callbacks refuse that,
    // nothing has changed yet and the second journal stays in place.
    EXPECT_EQ(v->RegisterJnlP(v, first.j()), 0x803fc003u) << "register(null) refused";
    EXPECT_EQ(v->backing, second.j());
    cb.registerAnswer = 0;
    // Registering null leaves no backing journal, and the next write makes an owned one as at the
    // start.
    ASSERT_EQ(v->RegisterJnlP(v, nullptr), 0u);
    EXPECT_EQ(v->backing, nullptr);
    ASSERT_EQ(status(&v->base, 4, 0x803fc003u), 0u) << "owned mode makes a new one";
    EXPECT_NE(v->backing, nullptr);
    v->base.ops->Destroy(&v->base);
    EXPECT_EQ(first.destroyed + second.destroyed, 0);
}

TEST_F(VJnlTest, RegisterWithoutARegisterEntry)
{
    FakeCallbacks cb;
    cb.withStatuses();
    // The same flags of 0 mean something else without a register entry: there is nobody to hand in
    // a journal, so one is made at once.
    VJnl *v = make(cb, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v->backing, nullptr) << "owned mode: made at creation";
    FakeJournal other;
    // With no entry to tell, a registration is turned down, and the journal made at creation goes
    // on working.
    EXPECT_EQ(v->RegisterJnlP(v, other.j()), QV_NOWAITOBJ);
    EXPECT_EQ(status(&v->base, 4, 0x803fc003u), 0u);
    EXPECT_EQ(cb.statuses, 1);
    v->base.ops->Destroy(&v->base);
}

TEST_F(VJnlTest, CallbacksThatForwardNothingAreRefused)
{
    FakeCallbacks cb;
    cb.withRegister();
    FakeJournal report;
    // A register entry alone forwards neither messages nor statuses, so creation fails. The reason
    // goes to the report journal as QV_NOTSUP at level 4.
    EXPECT_EQ(make(cb, 0, 0, report.j()), nullptr);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(report.entries[0].code, QV_NOTSUP);
    EXPECT_EQ(report.entries[0].level, 4);
    // Here the callback table is missing altogether, which is refused and reported in the same
    // way.
    VJnlCreateBlock b{};
    b.pool = pool;
    EXPECT_EQ(vjnl_Create(h, &b, report.j(), "none"), nullptr);
    EXPECT_EQ(report.entries.size(), 2u);
}

TEST_F(VJnlTest, NoLockRequestLeavesTheCreationBlockAlone)
{
    FakeCallbacks cb;
    cb.withRegister().withStatuses();
    VJnlCreateBlock b{};
    b.jnlParms.flags = QVJNL_NOLOCK;
    b.cb = &cb.cb;
    b.pool = pool;
    b.flags = VJNL_LAZY_BACKING;
    // Copied before the call so that the block can be compared byte for byte afterwards.
    VJnlCreateBlock before = b;
    VJnl *v = vjnl_Create(h, &b, nullptr, "no lock");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(memcmp(&before, &b, sizeof b), 0) << "the caller's block is not written";
    EXPECT_EQ(v->lock, nullptr);
    // Without a lock the lazy flag reads inverted: adopted mode here.
    EXPECT_EQ(status(&v->base, 4, 0x803fc003u), QV_NOWAITOBJ);
    v->base.ops->Destroy(&v->base);

    // The opposite case: without a lock, flags of 0 act as lazy. Nothing is made at creation, and
    // the first status makes the backing journal.
    b.flags = 0;
    v = vjnl_Create(h, &b, nullptr, "no lock, lazy");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->backing, nullptr);
    EXPECT_EQ(status(&v->base, 4, 0x803fc003u), 0u);
    EXPECT_NE(v->backing, nullptr);
    v->base.ops->Destroy(&v->base);
}

TEST_F(VJnlTest, OwnPoolGoesWithTheJournal)
{
    FakeCallbacks cb;
    cb.withStatuses();
    VJnlCreateBlock b{};
    b.cb = &cb.cb;
    b.flags = VJNL_NO_BACKING;
    // The pool in the block is null, so the journal makes one of its own, and Destroy has to give
    // it back with the journal.
    VJnl *v = vjnl_Create(h, &b, nullptr, "own pool");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->ownsPool);
    EXPECT_NE(v->pool, pool);
    v->base.ops->Destroy(&v->base);
}

// A virtual journal in front of a manager turns journal writes into records.
using DiagVJnl = DiagFixture;

TEST_F(DiagVJnl, WritesBecomeRecords)
{
    QVJournal *j = m->ops.getVJnlHandle(m);
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(m->ops.getVJnlHandle(m), j) << "made once";
    EXPECT_EQ(m->vjnl, j);
    ASSERT_NE(m->vjnlcb, nullptr);

    std::u32string text = U("passed on");
    // The level picks the SQLSTATE for the same text: 3 gives 01000, 4 gives HY000 and 2 gives
    // 00000. The length is cast to int because a variadic call passes the type as written.
    ASSERT_EQ(status(j, 3, TSD_MSG_TEXT, (int)text.size(), Q(text)), 0u);
    ASSERT_EQ(status(j, 4, TSD_MSG_TEXT, (int)text.size(), Q(text)), 0u);
    ASSERT_EQ(status(j, 2, TSD_MSG_TEXT, (int)text.size(), Q(text)), 0u);
    ASSERT_EQ(status(j, 4, TSD_NOMEM), 0u);
    ASSERT_EQ(message(j, 4, Q(U"value %d"), 42), 0u);
    ASSERT_EQ(message(j, 3, Q(U"note")), 0u);
    ASSERT_EQ(m->count, 6);

    struct Want {
        const char *state;
        uint32_t native;
        const char *text;
    } want[] = {
        // list order, most recent first
        {"01000", TSD_MSG_WARNING, "note"},
        {"HY000", TSD_MSG_GENERAL, "value 42"},
        {"HY001", TSD_MSG_OOM, nullptr},
        {"00000", TSD_MSG_TEXT, "passed on"},
        {"HY000", TSD_MSG_TEXT, "passed on"},
        {"01000", TSD_MSG_TEXT, "passed on"},
    };
    // New records go in front, so the table runs against the order of the writes: the sixth,
    // "note", is compared first.
    DiagRec *r = m->recs;
    for (const Want &w : want) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(N(r->sqlstate, 5), w.state);
        EXPECT_EQ(r->native, w.native);
        if (w.text != nullptr) {
            EXPECT_EQ(N(r->text, (size_t)r->textLen), w.text);
        }
        r = r->next;
    }
    // The backing journal was made on first use, registered and flushed.
    VJnl *v = reinterpret_cast<VJnl *>(j);
    EXPECT_NE(v->backing, nullptr);
    EXPECT_TRUE(v->madeBacking);
}

TEST_F(DiagVJnl, SeveralThreadsWriteThroughTheVirtualJournal)
{
    QVJournal *j = m->ops.getVJnlHandle(m);
    ASSERT_NE(j, nullptr);
    constexpr int kThreads = 4, kEach = 100;
    // Several threads count failures here, so the counter is atomic and is checked only after they
    // have joined.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            std::u32string text = U("from a thread");
            for (int i = 0; i < kEach; i++) {
                // Each thread alternates between the two calls, and odd and even threads start
                // with different ones, so warnings and errors mix. Each kind comes to 200 in the
                // end.
                QVStatus st = (i + t) % 2 == 0 ? status(j, 3, TSD_MSG_TEXT, (int)text.size(), Q(text))
                                               : message(j, 4, Q(U"line %d"), i);
                if (st != 0)
                    bad++;
                int32_t n = 0, len = 0;
                // Reads while other threads write. The thread has just added a record itself, so a
                // count below 1 means a lost write.
                if (m->ops.getDiagField(m, 0, TSD_DIAG_NUMBER, &n, 4, &len) != 0 || n < 1)
                    bad++;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(m->count, kThreads * kEach);
    // The last write can be of either kind, so these positions cannot follow arrival: errors are
    // numbered ahead of warnings, which puts a warning at 400.
    EXPECT_EQ(stateAt(1), "HY000");
    EXPECT_EQ(stateAt(kThreads * kEach), "01000");
}

TEST(DiagVJnlAlloc, ManagerMadeWithItsVirtualJournal)
{
    yaldtest::TestPool owned("diag vjnl alloc");
    QVPool *pool = owned.pool;
    TSDiagMgr *m = nullptr;
    ASSERT_EQ(tsdAlloc(&m, pool, "en_US", TSD_ALLOC_VJNL), 0u);
    ASSERT_NE(m->vjnl, nullptr);
    VJnl *v = reinterpret_cast<VJnl *>(m->vjnl);
    EXPECT_STREQ(v->name, "MQXzyqOpn-LEpj-EEhkjCyG");
    EXPECT_EQ(v->backing, nullptr) << "made when first needed";
    // Destroying the manager must also take down the virtual journal made with it, as the block
    // count shows.
    tsdDestroy(m);
    EXPECT_EQ(owned.blocks(), 0u);
}

TEST(DiagVJnlAlloc, FailuresReleaseEverything)
{
    yaldtest::TestPool owned("diag alloc failures");
    QVPool *pool = owned.pool;
    // The first, second and third allocation fail in turn, so creation stops at different stages
    // and has to undo what it had made by then.
    for (uint64_t n = 1; n <= 3; n++) {
        qvkPoolFailAfter(pool, n);
        // A pointer that is not null beforehand, so the check below proves that a failed tsdAlloc
        // writes null to it.
        TSDiagMgr *m = reinterpret_cast<TSDiagMgr *>(1);
        EXPECT_EQ(tsdAlloc(&m, pool, nullptr, TSD_ALLOC_VJNL), TSD_NOMEM) << n;
        EXPECT_EQ(m, nullptr);
        qvkPoolFailAfter(pool, 0);
        EXPECT_EQ(owned.blocks(), 0u) << n;
    }
}

} // namespace

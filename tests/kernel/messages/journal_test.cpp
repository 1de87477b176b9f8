/*
 * Checks that a journal holds rendered messages in order until they are taken, flushed to the log
 * or moved to another journal. The variadic wrappers turn their arguments into a va_list for the
 * journal's ops table, and take() drains a journal into level|text lines. Each test destroys the
 * journals it creates, while the default journal is only looked up. The flush test also changes
 * logging state outside its journal, so it stops the capture and sets the root level again at its
 * end.
 */
#include "kernel_test_util.h"

#include <gtest/gtest.h>

namespace {

QVJournal *make(const char *name, QVFlags flags = 0)
{
    QVJournalParms p{};
    p.flags = flags;
    return kt::kernel()->JournalCreate(&p, 0, name);
}

std::string take(QVJournal *j) { return kt::owned_text(qvkJournalTake(j)); }

// With a null fmt the text comes from the catalogue entry of code. The converted format lives in
// f, which has to stay alive until MessageToJnl returns.
QVStatus message(QVJournal *j, int32_t level, QVStatus code, const char *fmt, ...)
{
    std::vector<QVChar> f = fmt ? kt::qv(fmt) : std::vector<QVChar>();
    va_list ap;
    va_start(ap, fmt);
    QVStatus rc = j->ops->MessageToJnl(j, level, code, fmt ? f.data() : nullptr, ap);
    va_end(ap);
    return rc;
}

QVStatus status_to_jnl(QVJournal *j, int32_t level, QVStatus status, ...)
{
    va_list ap;
    va_start(ap, status);
    QVStatus rc = j->ops->StatusToJnl(j, level, status, ap);
    va_end(ap);
    return rc;
}

QVStatus status_to_buf(QVJournal *j, QVStatus status, QVChar *buf, size_t cap, size_t *len, ...)
{
    va_list ap;
    va_start(ap, len);
    QVStatus rc = j->ops->StatusToBuf(j, status, buf, cap, len, ap);
    va_end(ap);
    return rc;
}

TEST(Journal, KeepsRenderedMessages)
{
    QVJournal *j = make("jt1");
    EXPECT_FALSE(j->ops->HasData(j));
    ASSERT_EQ(message(j, 4, 0, "count=%d of %hs", 3, "rows"), QV_OK);
    ASSERT_EQ(message(j, 6, QV_IOERROR, nullptr, "a.txt"), QV_OK);
    ASSERT_EQ(status_to_jnl(j, 5, QV_TIMEOUT), QV_OK);
    EXPECT_TRUE(j->ops->HasData(j));
    // The lines keep the order of arrival, 4, 6, 5, and are not sorted by level. Taking them
    // empties the journal.
    EXPECT_EQ(take(j), "4|count=3 of rows\n"
                       "6|A file operation on a.txt failed.\n"
                       "5|The wait timed out.");
    EXPECT_FALSE(j->ops->HasData(j));
    j->ops->Destroy(j);
}

TEST(Journal, StatusToBufRendersAndTruncates)
{
    QVJournal *j = make("jt2", QVJNL_NOLOCK);
    QVChar buf[256];
    size_t len = 0;
    ASSERT_EQ(status_to_buf(j, QV_DENIED, buf, 256, &len, "x/y"), QV_OK);
    EXPECT_EQ(kt::narrow(buf, len).substr(0, 18), "Access to x/y was ");
    // The capacity counts characters: 3 leaves room for "Out", and len reports what was written,
    // not the full length.
    ASSERT_EQ(status_to_buf(j, QV_NOMEM, buf, 3, &len), QV_TRUNCATED);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(kt::narrow(buf, 3), "Out");
    j->ops->Destroy(j);
}

TEST(Journal, FlushWritesToTheLogSink)
{
    QVJournal *j = make("jt3");
    qvkConfigureLogging("root=4");
    qvkLogCaptureStart();
    // With the root at level 4, this level 3 message is filtered out and the level 5 one gets
    // through as WARN.
    message(j, 3, 0, "too low");
    message(j, 5, 0, "shown %d", 1);
    EXPECT_EQ(kt::take_capture(), ""); // held until flushed
    EXPECT_EQ(j->ops->Flush(j), QV_OK);
    EXPECT_EQ(kt::take_capture(), "WARN|jt3|shown 1");
    message(j, 6, 0, "at destroy");
    j->ops->Destroy(j); // nothing is lost
    EXPECT_EQ(kt::take_capture(), "ERROR|jt3|at destroy");
    qvkLogCaptureStop();
    qvkConfigureLogging("root=5");
}

TEST(Journal, ConcatAndTee)
{
    QVJournal *a = make("jt4a"), *b = make("jt4b"), *c = make("jt4c");
    message(b, 4, 0, "from b");
    // A last argument of 0 copies and leaves b filled, while 1 also empties b, so a ends up with
    // the line twice.
    ASSERT_EQ(a->ops->Concat(a, b, 0), QV_OK);
    EXPECT_TRUE(b->ops->HasData(b));
    ASSERT_EQ(a->ops->Concat(a, b, 1), QV_OK);
    EXPECT_FALSE(b->ops->HasData(b));
    EXPECT_EQ(take(a), "4|from b\n4|from b");
    ASSERT_EQ(a->ops->Tee(a, c, nullptr), QV_OK);
    message(a, 5, 0, "both %d", 2);
    // The teed journal has its own copy: taking the line from a leaves it in c.
    EXPECT_EQ(take(a), "5|both 2");
    EXPECT_EQ(take(c), "5|both 2");
    EXPECT_EQ(a->ops->Concat(a, a, 0), QV_INVALID);
    a->ops->Destroy(a);
    b->ops->Destroy(b);
    c->ops->Destroy(c);
}

TEST(Journal, DefaultJournalIsOne)
{
    QVJournal *d = kt::kernel()->DefaultJournal();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(kt::kernel()->DefaultJournal(), d);
}

} // namespace

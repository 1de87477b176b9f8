// Host streams over descriptors: one line a read, no wait unless the wait
// flag is set, the end of the input, complete writes, a gone peer,
// several threads reading one stream.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <qvkernel/streams/qvfdstream.h>

namespace {

// A connected socket pair: tests feed or drain fd[0] and hand fd[1] to the stream. The destructor
// skips negative numbers, so a test that closes an end itself must set it to -1.
struct Pair {
    int fd[2] = {-1, -1};
    // EXPECT is used because a fatal ASSERT returns from the function, which a constructor does
    // not allow.
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~Pair()
    {
        for (int f : fd)
            if (f >= 0)
                close(f);
    }
};

struct Read {
    QVStatus status;
    std::string bytes;
};

// Makes one read and returns its status and bytes. An empty text can mean either a failure or
// nothing waiting, so the status tells them apart. The room must not exceed the 8192 bytes of the
// buffer.
Read readFrom(QVStream *s, int64_t room = 1024)
{
    char buf[8192];
    // The length goes in as the room and comes back as the count read. Starting moved at -1
    // exposes a read that never sets it.
    int64_t len = room, moved = -1;
    QVStatus st = s->ops->Read(s, buf, &len, 0, &moved, nullptr);
    EXPECT_EQ(moved, st == QV_OK ? len : 0);
    return {st, std::string(buf, st == QV_OK ? size_t(len) : 0)};
}

void put(int fd, const std::string &text) { ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size())); }

TEST(FdStream, ReadsOneLineAtATimeWithoutWaiting)
{
    Pair p;
    QVStream *s = nullptr;
    QVFdStreamParms parms{p.fd[1], p.fd[1], nullptr};
    ASSERT_EQ(qvFdStreamCreate(&parms, &s), QV_OK);
    Read r = readFrom(s);
    EXPECT_EQ(r.status, QV_OK);
    EXPECT_EQ(r.bytes, "") << "nothing waiting: no bytes, and no wait";
    put(p.fd[0], "stack\nbreak 3\nvar 0 1");
    EXPECT_EQ(readFrom(s).bytes, "stack\n");
    EXPECT_EQ(readFrom(s).bytes, "break 3\n");
    EXPECT_EQ(readFrom(s).bytes, "") << "part of a line waits for its end";
    put(p.fd[0], " x\n");
    EXPECT_EQ(readFrom(s).bytes, "var 0 1 x\n");
    // A line longer than the room goes over in pieces.
    put(p.fd[0], std::string(3000, 'a') + "\n");
    // The line has 3001 bytes with its newline: 1024 + 1024 leaves 953, which is 952 letters and
    // the newline.
    EXPECT_EQ(readFrom(s, 1024).bytes.size(), 1024u);
    EXPECT_EQ(readFrom(s, 1024).bytes.size(), 1024u);
    EXPECT_EQ(readFrom(s, 1024).bytes, std::string(952, 'a') + "\n");
    // The end of the input ends the last line, then every read is refused.
    put(p.fd[0], "exit");
    // Shutting down only the sending side signals the end of the input while both descriptors stay
    // open.
    shutdown(p.fd[0], SHUT_WR);
    EXPECT_EQ(readFrom(s).bytes, "exit");
    EXPECT_EQ(readFrom(s).status, QV_CLOSED);
    EXPECT_EQ(readFrom(s).status, QV_CLOSED);
    qvFdStreamDestroy(s);
}

TEST(FdStream, ADescriptorThatCannotBeReadEndsTheInput)
{
    // Open for writing only, or not open at all (a host started with its
    // standard input closed): the input has ended, also while a wait is
    // asked for.
    const int writeOnly = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    // Duplicating and then closing yields a number that was valid a moment ago and is no longer
    // open.
    int closed = dup(writeOnly);
    ASSERT_GE(closed, 0);
    close(closed);
    for (int fd : {writeOnly, closed}) {
        volatile unsigned char wait = 1;
        QVStream *s = nullptr;
        QVFdStreamParms parms{fd, -1, &wait};
        ASSERT_EQ(qvFdStreamCreate(&parms, &s), QV_OK);
        EXPECT_EQ(readFrom(s).status, QV_CLOSED) << fd;
        EXPECT_EQ(readFrom(s).status, QV_CLOSED) << fd;
        qvFdStreamDestroy(s);
    }
    close(writeOnly);
}

TEST(FdStream, WaitsWhileTheFlagIsSet)
{
    Pair p;
    // The stream gets the address of this flag, so clearing it later changes how the same stream
    // reads.
    volatile unsigned char wait = 1;
    QVStream *s = nullptr;
    QVFdStreamParms parms{p.fd[1], -1, &wait};
    ASSERT_EQ(qvFdStreamCreate(&parms, &s), QV_OK);
    std::thread late([&] {
        // A poll without descriptors is just a sleep in milliseconds. The line arrives in two
        // halves, so a read that returned at the first bytes would yield "resu".
        poll(nullptr, 0, 50);
        put(p.fd[0], "resu");
        poll(nullptr, 0, 20);
        put(p.fd[0], "me\n");
    });
    EXPECT_EQ(readFrom(s).bytes, "resume\n") << "waited for the whole line";
    late.join();
    wait = 0;
    EXPECT_EQ(readFrom(s).bytes, "");
    int64_t len = 1, moved = 0;
    EXPECT_EQ(s->ops->Write(s, "x", &len, 0, &moved, nullptr), QV_NOTSUP) << "no write descriptor";
    qvFdStreamDestroy(s);
}

TEST(FdStream, WritesEveryByteAndFailsWhenThePeerIsGone)
{
    Pair p;
    QVStream *s = nullptr;
    QVFdStreamParms parms{-1, p.fd[1], nullptr};
    ASSERT_EQ(qvFdStreamCreate(&parms, &s), QV_OK);
    const std::string big(200000, 'z');
    std::string got;
    // The other end is drained in parallel, because a write this large could otherwise block for
    // good once the socket buffer is full.
    std::thread reader([&] {
        char buf[65536];
        while (got.size() < big.size()) {
            ssize_t n = read(p.fd[0], buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, size_t(n));
        }
    });
    int64_t len = int64_t(big.size()), moved = 0;
    EXPECT_EQ(s->ops->Write(s, big.data(), &len, 0, &moved, nullptr), QV_OK);
    EXPECT_EQ(moved, int64_t(big.size()));
    // The join must come before the comparison, since the thread appends to the text without a
    // lock.
    reader.join();
    EXPECT_EQ(got, big);
    EXPECT_EQ(readFrom(s).status, QV_NOTSUP) << "no read descriptor";
    close(p.fd[0]);
    p.fd[0] = -1;
    // The length is passed by address and may have been changed by the call before, so it is set
    // again.
    len = 3;
    EXPECT_EQ(s->ops->Write(s, "abc", &len, 0, &moved, nullptr), QV_IOERROR) << "and no SIGPIPE";
    qvFdStreamDestroy(s);

    QVStream *none = nullptr;
    QVFdStreamParms neither{-1, -1, nullptr};
    EXPECT_EQ(qvFdStreamCreate(&neither, &none), QV_INVALID);
    EXPECT_EQ(none, nullptr);
}

TEST(FdStream, ThreadsReadingOneStreamTakeTurns)
{
    // Short lines around one line far longer than the buffer, read by four
    // threads at once: every byte comes out once, in pieces within the room.
    Pair p;
    QVStream *s = nullptr;
    // The flag stays set throughout, so the readers leave their loops only when a read is refused
    // at the end of the input.
    volatile unsigned char wait = 1;
    QVFdStreamParms parms{p.fd[1], -1, &wait};
    ASSERT_EQ(qvFdStreamCreate(&parms, &s), QV_OK);
    std::string text;
    // 199 short lines of 7 bytes and one of 100001 make 101394 bytes with 200 newlines.
    for (int i = 0; i < 200; i++)
        text += i == 100 ? std::string(100000, 'y') + "\n" : "resume\n";
    std::atomic<size_t> bytes{0}, lines{0}, tooBig{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&] {
            for (;;) {
                char buf[1024];
                int64_t len = sizeof buf, moved = 0;
                const QVStatus st = s->ops->Read(s, buf, &len, 0, &moved, nullptr);
                if (st != QV_OK)
                    return;
                if (len > int64_t(sizeof buf))
                    tooBig++;
                bytes += size_t(len);
                // Counting the last byte is enough because a read stops at the end of a line. The
                // long line comes in many pieces, but only its final one ends in a newline.
                lines += len > 0 && buf[len - 1] == '\n' ? 1 : 0;
            }
        });
    }
    // Pieces of 7000 bytes cut across line ends. The fifteenth and last holds the remaining 3394
    // bytes.
    for (size_t at = 0; at < text.size(); at += 7000)
        put(p.fd[0], text.substr(at, 7000));
    // Without this end of input the readers would keep waiting and the joins below would never
    // return.
    shutdown(p.fd[0], SHUT_WR);
    for (std::thread &r : readers)
        r.join();
    EXPECT_EQ(bytes.load(), text.size());
    EXPECT_EQ(lines.load(), 200u);
    EXPECT_EQ(tooBig.load(), 0u);
    qvFdStreamDestroy(s);
}

} // namespace

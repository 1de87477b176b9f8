// Host stream objects over file descriptors: line-at-a-time reads that
// wait only while the creator's wait flag is set, and complete writes.
// Reads of one stream from several threads take their turns: the buffer
// read ahead is only ever touched by one of them.
#include <qvkernel/streams/qvfdstream.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kBufferSize = 4096;

struct FdStream {
    QVStream base; // first: the operations get this address
    int readFd;
    int writeFd;
    bool writeIsSocket;
    const volatile unsigned char *waitWhile;
    std::mutex reading; // one read at a time
    bool ended;    // the input reached its end
    size_t held;   // bytes read ahead, not yet handed over
    char buf[kBufferSize];
};

FdStream *of(QVStream *s) { return reinterpret_cast<FdStream *>(s); }

bool waiting(const FdStream *f) { return f->waitWhile != nullptr && *f->waitWhile != 0; }

// Bytes up to and including the first newline of what is held, or 0.
size_t lineLength(const FdStream *f)
{
    const void *nl = std::memchr(f->buf, '\n', f->held);
    return nl ? size_t(static_cast<const char *>(nl) - f->buf) + 1 : 0;
}

// Reads what is there into the buffer; with wait, blocks until something
// (or the end) arrives.  False when it cannot wait.
bool fill(FdStream *f, bool wait)
{
    if (f->ended || f->held == kBufferSize)
        return true;
    pollfd p{f->readFd, POLLIN, 0};
    int r;
    do
        r = poll(&p, 1, wait ? -1 : 0);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return false;
    if (r == 0)
        return true; // nothing waiting
    ssize_t n;
    do
        n = read(f->readFd, f->buf + f->held, kBufferSize - f->held);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    // A descriptor that cannot be read (closed, open only for writing, a
    // terminal gone) ends the input as its end does: a reader waiting for
    // a line would otherwise ask again for ever.
    if (n < 0) {
        f->ended = true;
        return true;
    }
    if (n == 0)
        f->ended = true;
    f->held += size_t(n);
    return true;
}

// Hands over up to room bytes from the front of the buffer.
int64_t take(FdStream *f, void *bytes, size_t n, size_t room)
{
    if (n > room)
        n = room;
    std::memcpy(bytes, f->buf, n);
    std::memmove(f->buf, f->buf + n, f->held - n);
    f->held -= n;
    return int64_t(n);
}

QVStatus streamRead(QVStream *s, void *bytes, int64_t *len, int32_t, int64_t *moved, void *)
{
    FdStream *f = of(s);
    if (moved)
        *moved = 0;
    if (f->readFd < 0)
        return QV_NOTSUP;
    if (len == nullptr || *len < 0 || (bytes == nullptr && *len > 0))
        return QV_INVALID;
    const size_t room = size_t(*len);
    *len = 0;
    const std::lock_guard<std::mutex> turn(f->reading);
    // Without a wait, what is there is taken while reads bring more.
    for (bool more = true;;) {
        size_t n = lineLength(f);
        // A line too long for the buffer goes over in pieces; the end of
        // the input ends the last line.
        if (n == 0 && (f->ended || f->held == kBufferSize))
            n = f->held;
        if (n > 0) {
            *len = take(f, bytes, n, room);
            if (moved)
                *moved = *len;
            return QV_OK;
        }
        if (f->ended)
            return QV_CLOSED;
        const bool wait = waiting(f);
        if (!more && !wait)
            return QV_OK; // nothing complete waiting: no command this time
        const size_t before = f->held;
        if (!fill(f, wait))
            return QV_IOERROR;
        more = f->held > before || f->ended;
    }
}

QVStatus streamWrite(QVStream *s, const void *bytes, int64_t *len, int32_t, int64_t *moved, void *)
{
    FdStream *f = of(s);
    if (moved)
        *moved = 0;
    if (f->writeFd < 0)
        return QV_NOTSUP;
    if (len == nullptr || *len < 0 || (bytes == nullptr && *len > 0))
        return QV_INVALID;
    const char *p = static_cast<const char *>(bytes);
    int64_t done = 0;
    while (done < *len) {
        const size_t want = size_t(*len - done);
        ssize_t n = f->writeIsSocket ? send(f->writeFd, p + done, want, MSG_NOSIGNAL)
                                     : write(f->writeFd, p + done, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *len = done;
            if (moved)
                *moved = done;
            return QV_IOERROR;
        }
        done += n;
    }
    if (moved)
        *moved = done;
    return QV_OK;
}

constexpr QVStreamOps kOps{&streamRead, &streamWrite};

bool isSocket(int fd)
{
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

extern "C" {

QVStatus qvFdStreamCreate(const QVFdStreamParms *parms, QVStream **out)
{
    if (out == nullptr)
        return QV_INVALID;
    *out = nullptr;
    if (parms == nullptr || (parms->readFd < 0 && parms->writeFd < 0))
        return QV_INVALID;
    auto *f = new (std::nothrow) FdStream{};
    if (f == nullptr)
        return QV_NOMEM;
    f->base.ops = &kOps;
    f->readFd = parms->readFd;
    f->writeFd = parms->writeFd;
    f->writeIsSocket = isSocket(parms->writeFd);
    f->waitWhile = parms->waitWhile;
    *out = &f->base;
    return QV_OK;
}

void qvFdStreamDestroy(QVStream *stream)
{
    delete of(stream);
}

} // extern "C"

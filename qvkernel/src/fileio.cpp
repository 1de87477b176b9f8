// The file provider "qvfileio".  A name is relative to the output folder;
// absolute names, empty components, "." and ".." are refused, and every
// component is opened with O_NOFOLLOW from the folder above it, so no open
// follows a symbolic link, in or out of the output folder.
//
// A file opened with a record length holds text records: each Write takes
// QVChar text (len QVChars, count times) and ends the record with a
// newline; Read returns the next record as QVChars (cap in QVChars).  A file
// without a record length is a byte stream.
#include "kernel.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct File {
    QVFile base;
    int fd;
    bool records;
    bool failed;      // a write failed (mode 4: Close keeps the old file)
    FILE *in;         // record reading
    int dirfd;        // mode 4: the folder of the file, else -1
    char leaf[256];   // mode 4: the file's name in that folder
    char temp[300];   // mode 4: the new file's name there
};

QVStatus write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return QV_IOERROR;
        }
        p += w;
        n -= (size_t)w;
    }
    return QV_OK;
}

QVStatus file_write(QVFile *ff, const void *data, size_t len, int32_t count)
{
    File *f = (File *)ff;
    if (f->fd < 0 || count < 0 || (!data && len))
        return QV_INVALID;
    for (int32_t i = 0; i < count; i++) {
        QVStatus rc;
        if (f->records) {
            size_t blen;
            char *bytes = qvk_QVToUtf8((const QVChar *)data, len, &blen);
            if (!bytes)
                return QV_NOMEM;
            bytes[blen] = '\n';
            rc = write_all(f->fd, bytes, blen + 1);
            free(bytes);
        } else {
            rc = write_all(f->fd, (const char *)data, len);
        }
        if (rc != QV_OK) {
            f->failed = true;
            return rc;
        }
    }
    return QV_OK;
}

QVStatus file_read(QVFile *ff, void *data, size_t cap, size_t *outlen)
{
    File *f = (File *)ff;
    if (f->fd < 0 || !data)
        return QV_INVALID;
    if (!f->records) {
        ssize_t n;
        do
            n = read(f->fd, data, cap);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return QV_IOERROR;
        if (outlen)
            *outlen = (size_t)n;
        return n == 0 && cap > 0 ? QV_CLOSED : QV_OK;
    }
    if (!f->in) {
        int copy = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return QV_IOERROR;
        if (!(f->in = fdopen(copy, "r"))) {
            close(copy);
            return QV_IOERROR;
        }
    }
    char *line = nullptr;
    size_t lcap = 0;
    ssize_t n = getline(&line, &lcap, f->in);
    if (n < 0) {
        free(line);
        return QV_CLOSED; // end of file
    }
    if (n > 0 && line[n - 1] == '\n')
        n--;
    size_t qlen;
    QVChar *text = qvk_Utf8ToQV(line, (size_t)n, &qlen);
    free(line);
    if (!text)
        return QV_NOMEM;
    size_t k = qlen < cap ? qlen : cap;
    memcpy(data, text, k * sizeof(QVChar));
    free(text);
    if (outlen)
        *outlen = k;
    return k < qlen ? QV_TRUNCATED : QV_OK;
}

QVStatus file_close(QVFile *ff)
{
    File *f = (File *)ff;
    QVStatus rc = QV_OK;
    if (f->in) {
        fclose(f->in);
        f->in = nullptr;
    }
    if (f->dirfd >= 0 && f->fd >= 0 && (f->failed || fsync(f->fd) != 0))
        rc = QV_IOERROR;
    if (f->fd >= 0 && close(f->fd) != 0)
        rc = QV_IOERROR;
    if (f->dirfd >= 0 && f->fd >= 0) {
        if (rc == QV_OK && renameat(f->dirfd, f->temp, f->dirfd, f->leaf) != 0)
            rc = QV_IOERROR;
        if (rc != QV_OK)
            unlinkat(f->dirfd, f->temp, 0);
    }
    f->fd = -1;
    return rc;
}

void file_destroy(QVFile *ff)
{
    if (!ff)
        return;
    File *f = (File *)ff;
    if (f->dirfd >= 0 && f->fd >= 0) {
        close(f->fd); // never closed: the old file stays
        f->fd = -1;
        unlinkat(f->dirfd, f->temp, 0);
    }
    file_close(ff);
    if (f->dirfd >= 0)
        close(f->dirfd);
    free(ff);
}

const QVFileOps kFileOps = {file_write, file_read, file_close, file_destroy};

// Opens name under the folder dirfd; -1 with errno on failure.  With
// leaf given, opens the folder that holds the file instead and copies the
// file's own name into leaf (256 bytes).
int open_beneath(int dirfd, const char *name, size_t len, int flags, char *leaf = nullptr)
{
    if (len == 0 || name[0] == '/')
        return errno = EACCES, -1;
    int cur = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    size_t pos = 0;
    while (cur >= 0) {
        const char *slash = (const char *)memchr(name + pos, '/', len - pos);
        size_t end = slash ? (size_t)(slash - name) : len;
        size_t clen = end - pos;
        char comp[256];
        if (clen == 0 || clen >= sizeof comp || memchr(name + pos, 0, clen)) {
            close(cur);
            return errno = EACCES, -1;
        }
        memcpy(comp, name + pos, clen);
        comp[clen] = 0;
        if (strcmp(comp, ".") == 0 || strcmp(comp, "..") == 0) {
            close(cur);
            return errno = EACCES, -1;
        }
        if (!slash && leaf) {
            memcpy(leaf, comp, clen + 1);
            return cur;
        }
        int next;
        if (slash)
            next = openat(cur, comp, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        else {
            // A new file replaces whatever had the name (the name only: a
            // link is removed, never followed), so no earlier file, link or
            // hard link of the name is ever written through.
            if ((flags & O_EXCL) && unlinkat(cur, comp, 0) != 0 && errno != ENOENT) {
                close(cur);
                return -1;
            }
            next = openat(cur, comp, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
        }
        int saved = errno;
        close(cur);
        errno = saved;
        if (!slash)
            return next;
        cur = next;
        pos = end + 1;
    }
    return -1;
}

} // namespace

QVFile *qvk_FileOpen(const char *provider, int32_t eight, const QVFileAttrs *attrs)
{
    if (!provider || strcmp(provider, "qvfileio") != 0 || !attrs || !attrs->name)
        return nullptr;
    int flags;
    switch (attrs->mode) {
    case 0: flags = O_RDONLY; break;
    // Truncated only once it is known to be a file of one link (below).
    case 1: flags = O_WRONLY | O_CREAT; break;
    case 2: flags = O_WRONLY | O_CREAT | O_APPEND; break;
    case 3: flags = O_WRONLY | O_CREAT | O_EXCL; break;
    case 4: flags = O_WRONLY | O_CREAT | O_EXCL; break;
    default: return nullptr;
    }
    size_t len = attrs->namelen ? attrs->namelen : strlen(attrs->name);
    int dirfd = open(qvkOutputDir(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0)
        return nullptr;
    int fd = -1, folder = -1;
    char leaf[256] = {0}, temp[300] = {0};
    if (attrs->mode == 4) {
        folder = open_beneath(dirfd, attrs->name, len, 0, leaf);
        // A name of its own: the process id and a counter, created
        // exclusively, so no other file (or link) is ever written.
        static unsigned counter = 0;
        for (int tries = 0; folder >= 0 && fd < 0 && tries < 100; tries++) {
            snprintf(temp, sizeof temp, ".%s.%ld.%u.tmp", leaf, (long)getpid(),
                     __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED));
            fd = openat(folder, temp, flags | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        // The name itself must not be a link or anything but a file.
        struct stat old;
        if (fd >= 0 && fstatat(folder, leaf, &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(old.st_mode)) {
            close(fd);
            unlinkat(folder, temp, 0);
            fd = -1;
        }
        if (fd < 0 && folder >= 0) {
            close(folder);
            folder = -1;
        }
    } else {
        fd = open_beneath(dirfd, attrs->name, len, flags);
    }
    close(dirfd);
    if (fd < 0)
        return nullptr;
    // Only regular files: never a device or a fifo (opened without blocking
    // so that a fifo cannot stall the open).
    // Writing into a file that has another name too (a hard link) would
    // write into whatever that name is: an existing file is truncated or
    // appended to only when the name is its one link.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ((attrs->mode == 1 || attrs->mode == 2) && st.st_nlink != 1) ||
        (attrs->mode == 1 && ftruncate(fd, 0) != 0)) {
        close(fd);
        if (folder >= 0) {
            unlinkat(folder, temp, 0);
            close(folder);
        }
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    File *f = (File *)calloc(1, sizeof(File));
    if (!f) {
        if (folder >= 0) {
            unlinkat(folder, temp, 0);
            close(folder);
        }
        close(fd);
        return nullptr;
    }
    f->base.ops = &kFileOps;
    f->fd = fd;
    f->records = attrs->reclen > 0;
    f->dirfd = folder;
    memcpy(f->leaf, leaf, sizeof leaf);
    memcpy(f->temp, temp, sizeof temp);
    return &f->base;
}

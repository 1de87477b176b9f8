/*
 * qvfdstream.h - host stream objects (qvstream.h) over file descriptors:
 * the ends of a pipe, a socket of a socket pair, a terminal.
 *
 * A read hands over one line at a time (the bytes up to and including the
 * next newline, at most the room given) so that a client that writes
 * several commands at once still has them taken one by one.  A read never
 * waits for bytes unless the stream's wait flag (a byte the creator names)
 * is non-zero: then it waits until a line, or the end of the input, is
 * there.  A read with nothing complete waiting succeeds with 0 bytes; at
 * the end of the input the last bytes without a newline come as a line of
 * their own, and after them every read answers QV_CLOSED.
 *
 * A write moves every byte (or fails with QV_IOERROR); writing to a socket
 * whose peer has gone fails instead of raising SIGPIPE.
 */
#ifndef QVKERNEL_QVFDSTREAM_H
#define QVKERNEL_QVFDSTREAM_H

#include <qvkernel/kernel/qvkboot.h>
#include <qvkernel/streams/qvstream.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QVFdStreamParms {
    int readFd;                       /* -1: reads answer QV_NOTSUP */
    int writeFd;                      /* -1: writes answer QV_NOTSUP */
    const volatile unsigned char *waitWhile; /* reads wait while *waitWhile != 0; null: never */
} QVFdStreamParms;

/* A new stream over the descriptors (which stay the caller's: destroying
 * the stream does not close them); QV_INVALID for bad parameters, QV_NOMEM. */
QVK_API QVStatus qvFdStreamCreate(const QVFdStreamParms *parms, QVStream **out);
QVK_API void qvFdStreamDestroy(QVStream *stream);

#ifdef __cplusplus
}
#endif
#endif

/*
 * qvstream.h - host stream objects: byte channels that the host hands to the
 * system (the debugger's command, event and program-output channels).
 *
 * Both operations take the stream, the bytes, the address of the byte count
 * (read: the room on entry, the bytes read on return), a reserved 0, the
 * address of a word that receives the bytes moved, and the caller's host
 * context value (may be null).  0 is success; anything else is a failure.
 */
#ifndef QVKERNEL_QVSTREAM_H
#define QVKERNEL_QVSTREAM_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QVStream QVStream;
typedef struct QVStreamOps {
    QVStatus (*Read)(QVStream *s, void *bytes, int64_t *len, int32_t reserved, int64_t *moved,
                     void *hostctx);
    QVStatus (*Write)(QVStream *s, const void *bytes, int64_t *len, int32_t reserved,
                      int64_t *moved, void *hostctx);
} QVStreamOps;
struct QVStream {
    const QVStreamOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

/*
 * qvetmi.h - the option reader "qvetmi": turns a connection's option text
 * ("NAME=VALUE NAME=VALUE ...") into the option block a function compiler
 * takes.
 *
 * Load it by name through QVHandle.ExtLoad and ask the extension for the
 * interface "QVETMI", which answers QVETMIOps.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVETMI_H
#define QVKERNEL_QVETMI_H

#include <stddef.h>
#include <stdint.h>

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVETMI_EXT_NAME "qvetmi"
#define QVETMI_INTERFACE "QVETMI"
#define QVETMI_MAJOR 1
#define QVETMI_MINOR 0
#define QVETMI_REVISION 0

/* What ApplyOptions takes: zero it, then set pool and flags. */
typedef struct QVETMIOptionBlock {
    QVPool *pool;       /* the block of options is allocated here; the caller frees it */
    int32_t flags;      /* 128 */
    int32_t count;      /* the options read */
    void *options;      /* "NAME=VALUE" texts (upper-cased names), each ending with a NUL */
    size_t length;      /* bytes of options */
} QVETMIOptionBlock;

typedef struct QVETMIOps {
    /* Reads the option text into the block: 0, QV_INVALID for a word that
     * is no NAME=VALUE pair, QV_NOMEM. */
    QVStatus (*ApplyOptions)(QVETMIOptionBlock *block, const char *text, size_t len);
} QVETMIOps;

#ifdef __cplusplus
}
#endif
#endif

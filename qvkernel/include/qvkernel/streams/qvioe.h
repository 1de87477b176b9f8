/*
 * qvioe.h - the I/O extension "qvioe".  An instance loads it at start with
 * its expected version; it offers no interface yet (its file streams are
 * reached through QVHandle.FileOpen).
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVIOE_H
#define QVKERNEL_QVIOE_H

#define QVIOE_EXT_NAME "qvioe"
#define QVIOE_MAJOR 5
#define QVIOE_MINOR 2
#define QVIOE_REVISION 1

#endif

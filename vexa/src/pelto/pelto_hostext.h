/*
 * pelto_hostext.h - the kernel's host extensions the reader uses: ordered
 * sets of named records (qveavl), bounded queues of row blocks and inner
 * queues (qvequ), the row blocks of vexa's block generator (qvesqlb) and
 * the value movers (qvevp).  The interfaces are the kernel's own; the
 * reader adds only the flags of the inner data queues it makes.
 */
#ifndef VEXA_PELTO_PELTO_HOSTEXT_H
#define VEXA_PELTO_PELTO_HOSTEXT_H

#include <qvkernel/containers/qveavl.h>
#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/tables/qvevp.h>
#include <qvkernel/kernel/qvk.h>

/* An inner data queue has one writer (the reader) and one reader (the
 * reading thread that took it from the outer queue): the same bits vexa
 * uses for its queues. */
#define PELTO_QUEUE_KIND (QVEQU_KIND_BASE | QVEQU_KIND_ONE_WRITER | QVEQU_KIND_ONE_READER)

#endif

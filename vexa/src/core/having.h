/*
 * having.h - the HAVING attributes of a declared variable: LABEL, FORMAT
 * and INFORMAT items, hung on the symbol by qved_symSetHave.
 */
#ifndef VEXA_FRONTEND_HAVING_H
#define VEXA_FRONTEND_HAVING_H

#include "core/base.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_HAVE_NONE     0 /* a later item of a kind already given */
#define VEXA_HAVE_LABEL    1
#define VEXA_HAVE_FORMAT   2
#define VEXA_HAVE_INFORMAT 3

/* One attribute record, zero-filled, from the instance program pool.  The
 * list is linked through the first word, as every list the grammar merges. */
typedef struct HaveItem {
    struct HaveItem *next;
    uint32_t kind;       /* VEXA_HAVE_* */
    QVString *text;      /* a label as written, with its quotes; a format name */
} HaveItem;

#ifdef __cplusplus
}
#endif
#endif

/*
 * format_ref.h - a format as the format service describes it, and the
 * format reference a Format expression carries.
 */
#ifndef VEXA_CORE_FORMAT_REF_H
#define VEXA_CORE_FORMAT_REF_H

#include "core/base.h"

#include <qvkernel/runtime/qvefmt.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A format as the format service describes it: the record of the
 * instance's format object.  4 in class1 sets reference flag 32; 4 in
 * class2 means binary output. */
typedef QVEFMTInfo VexaHostFormat;

/* Format reference flags */
#define VEXA_FMTF_DEFWIDTH 8u
#define VEXA_FMTF_CLASS    32u
#define VEXA_FMTF_BINOUT   64u

typedef struct VEXAC_FORMAT {
    VexaHostFormat *fh;
    int32_t w, d;
    int32_t flags;            /* VEXA_FMTF_*; PUT's justification is added above */
    int32_t number;           /* "_fmt%d" */
    int32_t vtype;            /* 8 numeric; 10 or 12 for "$" formats */
} VEXAC_FORMAT;

#ifdef __cplusplus
}
#endif
#endif

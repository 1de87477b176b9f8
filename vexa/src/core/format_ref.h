/*
 * format_ref.h - a format as the format service describes it, and the
 * format reference a Format expression carries.
 */
#ifndef VEXA_CORE_FORMAT_REF_H
#define VEXA_CORE_FORMAT_REF_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A format as the format service describes it. */
typedef struct VexaHostFormat {
    QVChar name[32];
    int32_t class1, class2;   /* 4 in class1: flag 32; 4 in class2: binary output */
    int32_t minWidth, maxWidth, defWidth;
    int32_t minDec, maxDec, defDec;
    int32_t userDefined;
} VexaHostFormat;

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

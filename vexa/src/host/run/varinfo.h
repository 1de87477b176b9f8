/*
 * varinfo.h - the variable-information record that generated code builds
 * for arrays and the variable-information built-ins, and its accessors.
 */
#ifndef VEXA_HOST_VARINFO_H
#define VEXA_HOST_VARINFO_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Sym Sym;

/* Shared with generated code: 24 bytes. */
typedef struct VEXA_VARINFO {
    Sym *sym;
    void *data;  /* address of the value */
    void *ind;   /* address of the indicator */
} VEXA_VARINFO;

/* The variable's normalised name and its length. */
const QVChar *qved_varinfo_name(const VEXA_VARINFO *v);
int64_t qved_varinfo_namelen(const VEXA_VARINFO *v);
/* The first HAVING item of its kind: text and length, 0 when absent.  A
 * label's text is given without its quotes. */
const QVChar *qved_varinfo_format(const VEXA_VARINFO *v);
int64_t qved_varinfo_formatlen(const VEXA_VARINFO *v);
const QVChar *qved_varinfo_informat(const VEXA_VARINFO *v);
int64_t qved_varinfo_informatlen(const VEXA_VARINFO *v);
const QVChar *qved_varinfo_label(const VEXA_VARINFO *v);
int64_t qved_varinfo_labellen(const VEXA_VARINFO *v);

#ifdef __cplusplus
}
#endif
#endif

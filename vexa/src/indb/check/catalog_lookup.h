/*
 * catalog_lookup.h - what the in-database checks share: the connect string
 * behind a catalog and the masked logging of connect strings.
 */
#ifndef VEXA_INDB_CHECK_CATALOG_LOOKUP_H
#define VEXA_INDB_CHECK_CATALOG_LOOKUP_H

#include "indb/indb.h"
#include "core/pelto_ext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The catalog's connect string (NUL-terminated, from pool), or null; out of
 * memory unwinds unwindTo with the out-of-memory status (returns null when
 * there is no compile to unwind). */
QVChar *qved_catalogConnStr(VEXA_INT *v, comp *unwindTo, QVPool *pool, const QVChar *cat, int64_t len);
/* The input connect string of the instance's first SET statement. */
QVChar *qved_inputConnStr(VEXA_INT *v, comp *unwindTo);
/* One log line of fmt ("...%.*s...") with the masked connect string. */
void qved_logConnStr(QVLogger *l, int32_t level, const QVChar *fmt, const QVChar *text, int64_t len);

#ifdef __cplusplus
}
#endif
#endif

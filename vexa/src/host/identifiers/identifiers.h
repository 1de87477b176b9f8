/*
 * identifiers.h - names for lookup, C identifiers and file names for the
 * generated unit, SQL type codes, user-facing type names, overflow messages
 * and the fill entries of generated code.
 */
#ifndef VEXA_HOST_IDENTIFIERS_H
#define VEXA_HOST_IDENTIFIERS_H

#include "host/host.h"

#include <qvkernel/kernel/qvstring.h>
#include <qvkernel/tables/ts.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Normalise in place for lookup; the result is the new length. */
int64_t qved_NormalizeAllIdents(QVChar *text, int64_t len);
int64_t qved_NormalizeUnquotedIdents(QVChar *text, int64_t len);
/* Quotes a column name that is not a plain name, in place (quotes in the
 * name are doubled, whatever the name looks like); the new length, or -1
 * when the quoted form does not fit the capacity. */
int64_t qved_Colname2Ident(QVChar *buf, int64_t len, int64_t cap);
/* The buffer holding a copy of the text, or a copy from the pool when it
 * does not fit (null when that fails). */
QVChar *qved_buf_or_dup(QVChar *buf, int64_t cap, const QVChar *text, int64_t len, QVPool *pool);

char qved_asCompilerAlpha(QVChar c);
char qved_asCompilerDigit(QVChar c);
char qved_asCompilerAlnum(QVChar c);
char qved_asCompilerFnameChar(QVChar c);
VEXA_EXPORT int32_t qved_defaultEncoding(VEXA_INT *vexa);
int qved_isaCompilerName(const QVChar *text, int64_t len);
/* Whether the text is one well-formed quoted name: a double quote at each
 * end and every quote between them doubled. */
int qved_isQuotedName(const QVChar *text, int64_t len);
int qved_Reserved(const QVChar *text, int64_t len);

/* Bytes the encoded form of a name of len QVChars needs, NUL included. */
#define VEXA_ENCODED_NAME_SIZE(len) (4 + 9 * (size_t)(len) + 2 + 1)
/* A program's name as a C identifier of the unit.  A name that could
 * coincide with a name the generator writes (its own names start with an
 * underscore, contain capitals, end in "ind", "arr", "_varinfo" or "_t",
 * or are one of a few lower-case names of the unit) is written as a
 * prefix ("__u_", "__r_" for C keywords, "__q_" for quoted and "__e_"
 * for other names with characters C does not take), the name and "_Y":
 * no name the generator writes, or derives from another name, has that
 * form, and the form tells every name apart. */
char *qved_encodeNameForCompiler(char *out, const QVChar *text, int64_t len);
/* A name outside the program (a table or schema name that prefixes the
 * names a database links to) as a C identifier: unchanged when it is one
 * and no C keyword, else "__q_", "__r_" or "__e_" and the escaped text. */
char *qved_encodeIdentifierForCompiler(char *out, const QVChar *text, int64_t len);
/* Whether a name of identifier characters stands in the unit unchanged. */
int qved_isPlainCompilerName(const QVChar *text, int64_t len);
char *qved_encodeFileNameForCompiler(char *out, const QVChar *text, int64_t len);

/* "<hex start time>-<middle>-<table>.<ext>" into a QVChar buffer. */
QVStatus uniqFileName(VEXA_INT *vexa, QVChar *out, size_t cap, size_t *outlen,
                      const QVString *table, const QVChar *middle, const QVChar *ext);

/* SQL type codes */
int32_t qved_qvtsType2vexaType(VEXA_INT *vexa, int32_t sqltype);
int qved_qvtsTypeIsVarying(int32_t sqltype);
int32_t qved_qvts2CType(int32_t sqltype);
int64_t qved_columnSizeToDisplaySize(int32_t sqltype, int64_t size);

/* C-data type codes used when binding: QVTS_C_* of the table services. */

/* The user-facing name of a type, rendered from the catalogue; the length,
 * 0 for the "#<code>" fallback. */
int64_t qved_LoadTypeName(VEXA_INT *vexa, int32_t type, QVChar *buf, size_t cap);
QVStatus qvedOutputConvOverflow(VEXA_INT *vexa, int32_t target, int32_t source, int64_t textlen,
                                const QVChar *text, int32_t line);
QVStatus qvedOutputTypeOverflow(VEXA_INT *vexa, int32_t type, int64_t textlen, const QVChar *text,
                                int32_t line);

/* Fills for generated code (`_ft`, `_fb`). */
void qved_ft(QVChar c, QVChar *buf, int64_t count);
void qved_fb(uint8_t c, uint8_t *buf, int64_t count);

#ifdef __cplusplus
}
#endif
#endif

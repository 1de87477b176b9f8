/*
 * string_nls.h - the few services of the kernel's NLS object that the core
 * string operations use, in one place.  C++ only.
 */
#ifndef VEXA_VALUES_STRING_NLS_H
#define VEXA_VALUES_STRING_NLS_H

#include <qvkernel/kernel/nls.h>

#include "core/value_types.h"

namespace vexa::strings {

/* The blank byte the NLS object records for an encoding, or -1 when there is
 * no NLS object or it does not know the encoding. */
int nlsBlankByte(void *nls, NLScei cei);

/* True when text in `from` must be converted to be read as `to`. */
bool nlsNeedsTranscoding(void *nls, NLScei from, NLScei to);

/* Upper bound of the bytes `len` bytes of `from` text take in `to`. */
QVStatus nlsEstimate(void *nls, NLScei from, const char *src, QVTSLEN len, NLScei to,
                     QVTSLEN *estimate);

/* A transcoder from `from` to `to`, or null; destroyed by nlsTranscoderDestroy. */
void *nlsTranscoderCreate(void *nls, NLScei from, NLScei to);
void nlsTranscoderDestroy(void *transcoder);

/* Converts src into at most cap bytes of dst; *outlen = bytes produced.
 * The kernel's status: 0, or a warning or error status. */
QVStatus nlsTranscode(void *transcoder, const char *src, QVTSLEN len, char *dst, QVTSLEN cap,
                      QVTSLEN *outlen);

/* One chunk of a stream: as nlsTranscode, and state->consumed receives the
 * input bytes converted. */
QVStatus nlsTranscodeStream(void *transcoder, const char *src, QVTSLEN len, char *dst, QVTSLEN cap,
                            QVTSLEN *outlen, QVNlsStreamState *state);

/* Length of QVChar text without trailing characters of the space class. */
QVTSLEN stripSpaceClass(const QVChar *text, QVTSLEN len);

} // namespace vexa::strings

#endif

/*
 * string_transcoding.h - what every transcoding operation on CHAR and
 * NCHAR data shares: the transcoder of a pair of encodings from the
 * execution block's cache, and what a transcoder's status means under the
 * instance's transcode-error mode and the block's quiet flag.  C++ only.
 */
#ifndef VEXA_VALUES_STRING_TRANSCODING_H
#define VEXA_VALUES_STRING_TRANSCODING_H

#include <qvkernel/containers/qveaa.h>

#include "values/strings/string_instance.h"

namespace vexa::strings {

constexpr uint32_t kAcceptWithWarning = 1;
constexpr uint32_t kAcceptSilently = 2;

enum class Outcome { accepted, failed, unwound };

inline bool isQuiet(const VEXAC_EXEC *gcb)
{
    return gcb && (uint32_t(gcb->flags) & VEXAC_EXEC_QUIET);
}

inline uint32_t transcodeErrorMode(const void *instance)
{
    return instance ? static_cast<const VEXA_INT *>(instance)->transcodeErrorMode : 0;
}

/* A hash of transcoders keyed by (source cei, target cei), from the
 * instance pool through its qveaa factory; null without one or when memory
 * ran out. */
QVEAA *makeTranscoderHash(VEXA_INT *vexa, const char *name);
/* Destroys every transcoder in the hash (walked with a qveai iterator of
 * that name), then the hash. */
void destroyTranscoderHash(VEXA_INT *vexa, QVEAA *hash, const char *iteratorName);

/* Reports code through the instance, when there is one. */
void reportCode(void *instance, QVStatus code);

/* Reports code and unwinds the block with status.  Where the unwind is not
 * allowed on this thread, or there is no block, it returns and the caller
 * fails instead. */
void reportAndUnwind(VEXAC_EXEC *gcb, void *instance, QVStatus code, QVStatus status);

/* The transcoder for the pair: from the block's cache, or newly made and
 * entered there.  *owned is set when the caller must destroy it after use;
 * *unwound when running out of memory has been reported (and the unwind
 * was not allowed on this thread). */
void *cachedTranscoder(VEXAC_EXEC *gcb, void *instance, NLScei from, NLScei to, bool *owned,
                       bool *unwound);

/* What a transcoder's status means for a move: text cut to its room is
 * accepted (with 0x817ff1a6 unless quiet); replaced or malformed characters
 * as acceptTranscodeError says; any other status fails. */
Outcome judgeTranscode(VEXAC_EXEC *gcb, void *instance, QVStatus st);

/* Replaced or malformed characters under the transcode-error mode: 2
 * accepts silently, 1 with 0x817ff1a7 unless quiet; otherwise 0x817ff382 is
 * reported and the block unwound (false when the unwind did not happen). */
bool acceptTranscodeError(VEXAC_EXEC *gcb, void *instance);

/* Converts len bytes of src through tp into at most cap bytes of dst and
 * judges the status; tp is destroyed afterwards when owned.  The bytes
 * written, or -1 after a failure (reported unless quiet) or an unwind that
 * was not allowed on this thread. */
QVTSLEN transcodeJudged(VEXAC_EXEC *gcb, void *instance, void *tp, bool owned, const char *src,
                        QVTSLEN len, char *dst, QVTSLEN cap);

} // namespace vexa::strings

#endif

/*
 * strategy_internal.h - what the strategy-string operations share: the
 * string context record, the encoding cache, the failure endings and the
 * small helpers over the record's flags.  C++ only (leaf code: nothing
 * here has a destructor, the operations may unwind).
 */
#ifndef VEXA_VALUES_STRATEGY_INTERNAL_H
#define VEXA_VALUES_STRATEGY_INTERNAL_H

#include <qvkernel/kernel/nls.h>
#include <qvkernel/containers/qveaa.h>

#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "host/host.h"
#include "values/strategy/strategy_string.h"

/* One entry of the encoding cache: what the NLS object says of an encoding. */
struct YALDStrEncoding {
    const QVNlsEncProps *props;
    QVNlsStringMgr *sm;
};

struct YALDStringContext {
    VEXA_INT *vexa;
    VEXAC_EXEC *gcb;
    QVNls *nls;
    QVNlsLocale *locale; /* "en_US": formats and reads doubles */
    YALDStrEncoding encodings[QVNLS_CEI_LIMIT];
    QVLock *lock;        /* "YALDString Cei Context Lock": fills encoding entries */
    QVEAA *pipelines;    /* "YALDString Pipeline Hash": (source, target) -> pipeline */
};

static_assert(sizeof(YALDStringContext) == 4032, "string context is 4032 bytes");

namespace vexa::strategy {

/* The message of a failed transcoding under the failure endings. */
constexpr QVStatus kTranscodeFailed = 0x817ff382u;
constexpr QVStatus kTranscodeReplaced = 0x817ff1a7u;
constexpr QVStatus kTranscodeCut = 0x817ff1a6u;
constexpr QVStatus kBadEncoding = 0x817ff2c0u;

inline YALDStringContext *contextOf(const YALDString *s)
{
    return s->c.gcb ? static_cast<YALDStringContext *>(s->c.gcb->stringContext) : nullptr;
}

inline VEXA_INT *instanceOf(const YALDString *s) { return static_cast<VEXA_INT *>(s->c.vexa); }

inline bool isVarying(const YALDString *s) { return (s->c.flags & YALDSTR_VARYING) != 0; }

inline void clearCache(YALDString *s) { s->c.flags &= ~YALDSTR_CACHE_BITS; }

/* The bytes a store may write: never past the buffer, never past maxlen. */
inline QVTSLEN room(const YALDString *s)
{
    return s->c.alloclen < s->c.maxlen ? s->c.alloclen : s->c.maxlen;
}

/* Status rules over a context that may be missing (no execution block):
 * then only success passes. */
QVStatus judge(YALDStringContext *ctx, QVStatus status, const char *operation);

/* The failure ending of the status rules: in transcode-error mode 0 the
 * block unwinds on its own thread (elsewhere the failure code is
 * returned); in any other mode status is returned. */
QVStatus failureEnding(YALDStringContext *ctx, QVStatus status);

/* Out of memory: reported, then an unwind on the block's own thread;
 * elsewhere the failure code in mode 0, else 0x803fc002. */
QVStatus outOfMemory(VEXA_INT *vexa, VEXAC_EXEC *gcb);

/* The encoding's cache entry, filled on first use; 0 or the failing status. */
QVStatus encodingOf(YALDStringContext *ctx, NLScei cei, const YALDStrEncoding **entry);

/* Fills bytes [from, to) of the buffer with the encoding's blank. */
QVStatus blankFill(YALDString *s, QVTSLEN from, QVTSLEN to);

/* Fills a fixed target from its current length up to its maximum length
 * and makes that the current length. */
QVStatus padFixed(YALDString *s);

/* Character null assignment, and the binary one. */
QVStatus nullChar(YALDString *s);
void nullBinary(YALDString *s);

/* The transcoder status of a kernel associative-array operation. */
inline QVStatus hashStatus(QVStatus st)
{
    return st == QVEAA_OK ? 0 : st == QVEAA_NOMEM ? QV_NOMEM : st;
}

} // namespace vexa::strategy

#endif

/*
 * log.h - the 37 named loggers, the level rule and the shape of every log
 * call.  The writers that turn values and traces into lines are in
 * log_writers.h.
 */
#ifndef VEXA_HOST_LOG_H
#define VEXA_HOST_LOG_H

#include "host/host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Positions in the logger array (the name table's indexes). */
enum {
    VEXA_LOG_ROOT = 0,
    VEXA_LOG_OPTIONS = 1,    /* App.Nubrel.YALD.Config.Options */
    VEXA_LOG_SOURCE = 2,     /* App.Nubrel.YALD.Config.Source */
    VEXA_LOG_VERSION = 3,    /* App.Nubrel.YALD.Config.Version */
    VEXA_LOG_CALLS = 4,      /* App.Nubrel.YALD.Runtime.Calls */
    VEXA_LOG_CODEGEN = 5,    /* App.Nubrel.YALD.Runtime.Codegen */
    VEXA_LOG_SQL = 6,        /* App.Nubrel.YALD.Runtime.SQL */
    VEXA_LOG_TIMING = 7,     /* App.Nubrel.YALD.Runtime.Timing */
    VEXA_LOG_MEMORY = 8,     /* App.Nubrel.YALD.Runtime.Memory */
    VEXA_LOG_PUT = 9,        /* App.Nubrel.YALD.Runtime.Put */
    VEXA_LOG_MESSAGES = 10,  /* App.Nubrel.YALD.Runtime.Log: every message by code */
    VEXA_LOG_DEFUSE_ANY = 11,
    VEXA_LOG_DEFUSE_DEF = 12,
    VEXA_LOG_DEFUSE_USE = 13,
    VEXA_LOG_HLIR_CONSFOLD = 14,
    VEXA_LOG_HLIR_CONSPROP = 15,
    VEXA_LOG_HLIR_CSE = 16,
    VEXA_LOG_HLIR_LOWER = 17,
    VEXA_LOG_HLIR_NORM = 18,
    VEXA_LOG_MARSHAL_ANY = 19,
    VEXA_LOG_MARSHAL_READ = 20,
    VEXA_LOG_MARSHAL_WRITE = 21,
    VEXA_LOG_MISC_ANY = 22,
    VEXA_LOG_MISC_CFG = 23,
    VEXA_LOG_MISC_WALK = 24,
    VEXA_LOG_PACKAGE_ANY = 25,
    VEXA_LOG_PARSE_ANY = 26,
    VEXA_LOG_PARSE_BISON = 27,
    VEXA_LOG_PARSE_ERROR = 28,
    VEXA_LOG_PARSE_FLEX = 29,
    VEXA_LOG_STMT_ANY = 30,
    VEXA_LOG_STMT_DCL = 31,
    VEXA_LOG_YALDIP_ANY = 32,
    VEXA_LOG_YALDIP_SQL = 33,
    VEXA_LOG_BIND_ANY = 34,
    VEXA_LOG_BIND_NATIVE = 35,
    VEXA_LOG_QVEDSET_ANY = 36,
    VEXA_LOG_COUNT = 37
};

/* One row of the logger name table; the root logger's name is empty. */
typedef struct VexaLoggerName {
    int64_t index;
    const QVChar *name;
} VexaLoggerName;

extern const VexaLoggerName qved_loggerNames[VEXA_LOG_COUNT];

/* Fills the array: entry 0 the root logger, the others by name (null when
 * the kernel has no such logger).  Once per factory. */
void qved_InitLoggers(QVLogger **loggers);
/* The instance's logger at the index; null for a null instance. */
QVLogger *qved_getLogger(VEXA_INT *vexa, int64_t index);
VEXA_EXPORT QVLogger *qved_getRootLogger(VEXA_INT *vexa);

/* The level rule: the logger's own level when set, else its inherited
 * level when set, decides (taken when not above the line's level); with
 * both 0 the logger's is-enabled operation decides.  A null logger takes
 * nothing. */
int qved_loggerTakes(QVLogger *l, int32_t level);

/* Rendering: from a QVChar format (length 0: NUL-terminated), and by
 * message code.  Null when the kernel renders nothing. */
QVLogMsg *LoggerRender(QVLogger *l, const QVChar *fmt, size_t fmtlen, ...);
QVLogMsg *LoggerRenderV(QVLogger *l, const QVChar *fmt, size_t fmtlen, va_list args);
QVLogMsg *LoggerCapture(QVLogger *l, QVStatus code, ...);

/* The log call: a format message, or a code message, at a level with its
 * source location (either may be null); the logger frees the message. */
void qved_logMsg(QVLogger *l, int32_t level, const char *line, const char *file, QVLogMsg *fmtmsg);
void qved_logCodeMsg(QVLogger *l, int32_t level, const char *line, const char *file,
                     QVLogMsg *codemsg);

/* One line from a QVChar format when the logger takes the level. */
void qved_logf(QVLogger *l, int32_t level, const char *line, const char *file,
               const QVChar *fmt, ...);
void qved_logfV(QVLogger *l, int32_t level, const char *line, const char *file,
                const QVChar *fmt, va_list args);

#define VEXA_STR2_(x) #x
#define VEXA_STR_(x) VEXA_STR2_(x)
#define VEXA_LINE_TEXT VEXA_STR_(__LINE__)
#if defined(__FILE_NAME__)
#define VEXA_FILE_TEXT __FILE_NAME__
#else
#define VEXA_FILE_TEXT __FILE__
#endif
/* VEXA_LOGF(logger, level, VEXA_QV("x=%d"), x): a line with this source location. */
#define VEXA_LOGF(l, level, ...) qved_logf((l), (level), VEXA_LINE_TEXT, VEXA_FILE_TEXT, __VA_ARGS__)

/* Bounded formatting through the kernel formatter into a QVChar buffer.
 * ctx null uses Exported_QVHandle; otherwise ctx is the handle table to use.
 * *outlen is the count written; the caller terminates the text. */
QVStatus qvzFormatBuff(void *ctx, const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap,
                       size_t *outlen, ...);
QVStatus qvzFormatBuffV(void *ctx, const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap,
                        size_t *outlen, va_list args);

#ifdef __cplusplus
}
#endif
#endif

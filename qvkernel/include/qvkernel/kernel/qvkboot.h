/*
 * qvkboot.h - what a host program (the command-line host, tests, benchmarks)
 * calls on the kernel directly: start-up, configuration, registration of
 * in-process extensions and test hooks.  Extensions never call these; they
 * reach the kernel only through the handle table of qvk.h.
 */
#ifndef QVKERNEL_QVKBOOT_H
#define QVKERNEL_QVKBOOT_H

#include <qvkernel/kernel/qvk.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kernel library is built with hidden visibility; only what is marked
 * QVK_API is exported. */
#if defined(__GNUC__)
#define QVK_API __attribute__((visibility("default")))
#else
#define QVK_API
#endif

typedef struct QVKConfig {
    const char *libdir;     /* folder of libvexa.so / libpelto.so; null = YALD_LIBDIR or the build's */
    const char *outdir;     /* folder relative file names resolve under; null = current folder */
    const char *extdir;     /* folder package extensions may be loaded from; null = libdir */
    const char *logconfig;  /* "Name=level;Name=level" or "@file"; null = the YALD_LOG environment variable */
} QVKConfig;

/* Starts the kernel once per process (later calls return the same table). */
QVK_API QVHandle *qvkInit(const QVKConfig *cfg);
QVK_API QVHandle *qvkHandle(void);

/* Settings that may change while running. */
QVK_API void qvkSetOutputDir(const char *dir);
QVK_API const char *qvkOutputDir(void);
QVK_API const char *qvkLibDir(void);
QVK_API const char *qvkExtDir(void);

/* Logging configuration: "A.B.C=4;D=6" sets levels by logger name (the
 * root is "" or "root"; levels are numbers or trace, debug, info, warn,
 * error, off; 0 unsets).  "@path" reads the entries from a file, one or
 * more a line, "#" starting a comment line. */
QVK_API void qvkConfigureLogging(const char *spec);

/* Log sinks: standard error by default; a capture sink collects rendered
 * lines (UTF-8, one per entry, "LEVEL|logger|text") for tests. */
QVK_API void qvkLogCaptureStart(void);
/* Returns the captured text (all lines joined by '\n') and clears it; the
 * caller frees it with free(). */
QVK_API char *qvkLogCaptureTake(void);
QVK_API void qvkLogCaptureStop(void);

/* In-process extensions: the loader finds them by name before looking for a
 * shared library. */
typedef struct QVKExtensionDef {
    const char *name;                /* as loaded, case-insensitive */
    uint64_t major, minor, revision;
    /* interface lookup; may be null (no interfaces) */
    void *(*Interface)(const QVChar *name, size_t len, QVJournal *jnl);
} QVKExtensionDef;
QVK_API QVStatus qvkRegisterExtension(const QVKExtensionDef *def);

/* Services reached through QVHandle.Service. */
QVK_API QVStatus qvkRegisterService(const char *name, void *service);

/* Test hook: the n-th allocation (1-based) from the pool, counted from now,
 * and every one after it, fails; 0 turns the hook off. */
QVK_API void qvkPoolFailAfter(QVPool *pool, uint64_t n);
/* Test hook: pools created from now on under that name (8-bit, exact)
 * fail: fail_create 1 makes the creation itself answer null; otherwise
 * their n-th allocation and every one after it fails (n 0: none).  A null
 * name turns the hook off. */
QVK_API void qvkPoolFailNamed(const char *name, int fail_create, uint64_t n);
/* Number of live blocks and bytes of a pool (for leak checks in tests). */
QVK_API void qvkPoolStats(QVPool *pool, uint64_t *blocks, uint64_t *bytes);
/* Bytes a pool holds from the system: its chunks and large blocks, used or
 * not (for memory figures in benchmarks). */
QVK_API void qvkPoolFootprint(QVPool *pool, uint64_t *bytes);

/* Test hook: the lines a kernel journal holds, "level|text" joined by '\n',
 * taken out of it (as a flush would); the caller frees the text.  Null for
 * a journal the kernel did not make. */
QVK_API char *qvkJournalTake(QVJournal *jnl);

/* Test hook: the version-control record the dispatcher gives for an
 * extension name (case-insensitive) from now on, loaded or not; the texts
 * must outlive their use.  A null record removes the override. */
QVK_API QVStatus qvkSetVerconRecord(const char *name, const QVVerconRecord *fields);

/* Test hooks of the extension loader, by name (case-insensitive): the
 * loader refuses to load the extension (refuse 1) or reports the version
 * given for it (major >= 0).  A null name clears every hook. */
QVK_API void qvkExtensionRefuse(const char *name, int refuse);
QVK_API void qvkExtensionVersionOverride(const char *name, int64_t major, uint64_t minor,
                                         uint64_t revision);

/* Test hook of the sort extension: the n-th batch asked for from now on,
 * by any sorter, fails with QV_IOERROR (n 0: none). */
QVK_API void qvkSortFailBatch(int64_t n);

/* Fixed clock for tests: seconds since 1960-01-01 and zone offset; a NaN
 * seconds value turns the real clock back on. */
QVK_API void qvkSetClock(double seconds1960, double zone_west);

#ifdef __cplusplus
}
#endif
#endif

// Kernel start-up: settings, the handle table and its service lookup.
#include "kernel.h"
#include "runtime/task.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#ifndef YALD_DEFAULT_LIBDIR
// Starts the kernel once and keeps its folder settings. qvkInit stores the configuration and runs
// start through pthread_once, which resolves the library, output and extension folders, fills the
// handle table, starts logging and publishes the table for qvkHandle. Afterwards only the output
// folder changes, under g_settings_lock. Call qvkInit first, as the folders and the published
// pointer are null until start has set them.
#define YALD_DEFAULT_LIBDIR "."
#endif

__attribute__((visibility("hidden"))) QVHandle *Exported_QVHandle;

namespace {

pthread_once_t g_once = PTHREAD_ONCE_INIT;
// Guards g_outdir and g_retired, which can change after start.
pthread_mutex_t g_settings_lock = PTHREAD_MUTEX_INITIALIZER;
const QVKConfig *g_cfg;
QVHandle g_handle;

// Settings are kept as strdup'ed text that is never freed while running, so
// a pointer handed out stays valid after the setting changes.
char *g_libdir;
char *g_outdir;
char *g_extdir;

// Output folders replaced while running stay allocated (and reachable).
struct Retired {
    Retired *next;
    char *text;
};
Retired *g_retired;

char *absolute_or_copy(const char *dir)
{
    char buf[PATH_MAX];
    // realpath fails for a folder that does not exist; the name is then kept as given, so it may
    // stay relative.
    if (dir && realpath(dir, buf))
        return strdup(buf);
    return strdup(dir ? dir : ".");
}

QVStatus handle_format(const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap,
                       size_t *outlen, va_list args)
{
    return qvk_Format(fmt, fmtlen, out, cap, outlen, args);
}

void start()
{
    const QVKConfig *cfg = g_cfg;
    // An empty YALD_LIBDIR (a shell variable set to nothing) names no folder.
    const char *lib = cfg && cfg->libdir ? cfg->libdir : getenv("YALD_LIBDIR");
    g_libdir = absolute_or_copy(lib && *lib ? lib : YALD_DEFAULT_LIBDIR);
    g_outdir = absolute_or_copy(cfg && cfg->outdir ? cfg->outdir : ".");
    // Must come after the library folder, which is its fallback.
    g_extdir = absolute_or_copy(cfg && cfg->extdir ? cfg->extdir : g_libdir);

    QVHandle &h = g_handle;
    h.eye = QVHANDLE_EYE;
    h.version = 1;
    h.PoolCreate = qvk_PoolCreate;
    h.LockCreate = qvk_LockCreate;
    h.CurrentTask = qvk_CurrentTask;
    h.DefaultWait = qvk_DefaultWait;
    h.EventCreate = qvk_EventCreate;
    h.ThreadCreate = qvk_ThreadCreate;
    h.QueueCreate = qvk_QueueCreate;
    h.JournalCreate = qvk_JournalCreate;
    h.FileOpen = qvk_FileOpen;
    h.NamedExists = qvk_NamedExists;
    h.NamedGet = qvk_NamedGet;
    h.NamedSet = qvk_NamedSet;
    h.NamedGetText = qvk_NamedGetText;
    h.Dispatch = qvk_Dispatch;
    h.Format = handle_format;
    h.MessageText = qvk_MessageText;
    h.MessageArgKinds = qvk_MessageArgKinds;
    h.RootLogger = qvk_RootLogger;
    h.GetLogger = qvk_GetLogger;
    h.ExtLoad = qvk_ExtLoad;
    h.Service = qvk_Service;
    h.DefaultJournal = qvk_DefaultJournal;
    h.ThreadCreateEx = qvk_ThreadCreateEx;
    h.SetCleanupHandler = qvk_SetCleanupHandler;
    h.SetExceptionHandler = qvk_SetExceptionHandler;
    h.RaiseException = qvk_RaiseException;
    h.TrackerCreate = qvk_TrackerCreate;

    qvk_LoggingInit(cfg ? cfg->logconfig : nullptr);
    // Set last, so qvkHandle gives null until the table is filled and logging has started.
    Exported_QVHandle = &h;
}

} // namespace

extern "C" QVHandle *qvkInit(const QVKConfig *cfg)
{
    g_cfg = cfg;
    // Later calls return the same table, and their cfg has no effect because start does not run
    // again.
    pthread_once(&g_once, start);
    return &g_handle;
}

extern "C" QVHandle *qvkHandle(void) { return Exported_QVHandle; }

extern "C" void qvkSetOutputDir(const char *dir)
{
    // Resolved before locking, so file system access does not hold up readers.
    char *copy = absolute_or_copy(dir);
    Retired *r = (Retired *)malloc(sizeof(Retired));
    pthread_mutex_lock(&g_settings_lock);
    // Without memory for a node the old text is merely left off the list, not freed, so pointers
    // to it stay good.
    if (r) {
        r->next = g_retired;
        r->text = g_outdir;
        g_retired = r;
    }
    g_outdir = copy; // the previous text is kept: callers may still hold it
    pthread_mutex_unlock(&g_settings_lock);
}

extern "C" const char *qvkOutputDir(void)
{
    // The lock covers only the read of the pointer; the text remains usable after unlocking.
    pthread_mutex_lock(&g_settings_lock);
    const char *d = g_outdir;
    pthread_mutex_unlock(&g_settings_lock);
    return d;
}

extern "C" const char *qvkLibDir(void) { return g_libdir; }
extern "C" const char *qvkExtDir(void) { return g_extdir; }

/*
 * qvk.h - the qv kernel's public interface.
 *
 * The kernel hands every extension it loads one handle table (`QVHandle`).
 * Extensions call the kernel only through that table; every object the
 * kernel returns carries its own operations as the first member, a pointer to
 * an operations table.  The layout of the table and of the objects is fixed
 * here; what lies behind them is the kernel's own.
 *
 * Plain C: generated code and both extensions include it.
 */
#ifndef QVKERNEL_QVK_H
#define QVKERNEL_QVK_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- scalar types -------------------------------------------------------- */

typedef uint32_t QVChar;   /* one UTF-32 code unit of program text */
typedef uint32_t QVStatus; /* 0 is success; codes are compared as int32 where ranges matter */
typedef uint32_t QVFlags;

/* Kernel statuses. */
#define QV_OK            0u
#define QV_NOMEM         0x803fc002u /* out of memory */
#define QV_INVALID       0x803fc003u /* invalid argument or failed initialisation */
#define QV_NOTSUP        0x803fc004u /* not supported */
#define QV_TIMEOUT       0x803fc005u /* a wait timed out */
#define QV_NOTFOUND      0x803fc006u /* named value or object not found */
#define QV_CLOSED        0x803fc007u /* queue closed and empty */
#define QV_CANCELLED     0x803fc008u /* the task was asked to stop */
#define QV_NOWAITOBJ     0x803fc009u /* no wait object available */
#define QV_IOERROR       0x803fc00au /* a file operation failed */
#define QV_DENIED        0x803fc00bu /* refused: path outside the output folder, link, bad name */
#define QV_TRUNCATED     0x803fc00cu /* output did not fit: what fits was written */

/* Encoding id of QVChar text in every call that passes one. */
#define QV_CEI_UTF32     27
#define QV_CEI_UTF8      20

struct QVHandle;
struct QVJournal;

/* ---- pools ---------------------------------------------------------------- */

#define QVM_ZERO          0x80000000u /* allocation flag: zero-fill */
#define QVPOOL_INITSIZE   0x00020000u /* pool flag: initsize is given */
#define QVPOOL_ONETHREAD  0x00040000u /* pool flag: used by one thread at a time; takes no lock */

typedef struct QVPool QVPool;
typedef QVPool *QVPoolh;

typedef struct QVPoolOps {
    void *(*Alloc)(QVPool *pool, size_t size, QVFlags flags);           /* null when exhausted */
    void (*Free)(QVPool *pool, void *block);                             /* null block is a no-op */
    void *(*Realloc)(QVPool *pool, void *block, size_t size, QVFlags flags); /* QVM_ZERO zero-fills growth */
    void (*Destroy)(QVPool *pool);                                       /* frees every block */
} QVPoolOps;

struct QVPool {
    const QVPoolOps *ops;
};

typedef struct QVPoolParms {
    QVFlags flags;              /* QVPOOL_INITSIZE, QVPOOL_ONETHREAD */
    size_t initsize;            /* first chunk size in bytes, with QVPOOL_INITSIZE */
    int32_t numa;               /* NUMA node; ignored */
    struct QVJournal *jnl;      /* may be null */
    const char *name;           /* 8-bit name, for diagnostics */
} QVPoolParms;

/* ---- locks ---------------------------------------------------------------- */

#define QVLOCK_HELD      0x1u /* created held by the calling thread */

#define QVLOCK_EXCLUSIVE 0
#define QVLOCK_SHARED    1

typedef struct QVLock QVLock;
typedef struct QVLockOps {
    QVStatus (*Acquire)(QVLock *lock, int mode); /* QVLOCK_EXCLUSIVE (recursive) or QVLOCK_SHARED; 0 when held */
    QVStatus (*Release)(QVLock *lock);           /* releases the mode the caller holds */
    void (*Destroy)(QVLock *lock);
} QVLockOps;
struct QVLock {
    const QVLockOps *ops;
};
typedef struct QVLockParms {
    QVFlags flags; /* QVLOCK_HELD */
} QVLockParms;

/* ---- events, tasks and waits --------------------------------------------- */

typedef struct QVEvent QVEvent;
typedef struct QVEventOps {
    QVStatus (*Post)(QVEvent *ev);   /* signals; wakes every waiter */
    QVStatus (*Reset)(QVEvent *ev);  /* back to unsignalled */
    int (*IsPosted)(QVEvent *ev);
    void (*Destroy)(QVEvent *ev);
    /* The exit status a thread's end left on the event (ThreadCreateEx):
     * 0 with *status set once the thread has ended, QV_TIMEOUT before. */
    QVStatus (*ExitStatus)(QVEvent *ev, QVStatus *status);
} QVEventOps;
struct QVEvent {
    const QVEventOps *ops;
};

#define QVEVENT_MANUAL_RESET 0x1u
#define QVEVENT_POSTED       0x2u

/* Wait flags */
#define QVWAIT_ANY 0 /* wake when any event is posted; *result = its index */
#define QVWAIT_ALL 1 /* wake when all are posted */
#define QVWAIT_INFINITE (-1)

#define QVTASK_STOP_REQUESTED 1

typedef struct QVTask QVTask;
typedef struct QVTaskOps {
    /* Wait for count events; timeout in milliseconds or QVWAIT_INFINITE.
     * 0 and *result set, QV_TIMEOUT, or QV_CANCELLED when the task is asked to stop. */
    QVStatus (*Wait)(QVTask *task, int32_t count, QVEvent **events, int32_t *result,
                     uint8_t flag, int32_t timeout);
} QVTaskOps;
struct QVTask {
    const QVTaskOps *ops;
    volatile int32_t state; /* QVTASK_STOP_REQUESTED when stop or cancel was requested */
};

/* ---- threads -------------------------------------------------------------- */

typedef QVStatus (*QVThreadEntry)(void *parm);

/* Thread flags of ThreadCreateEx */
#define QVTHREAD_JOINED 0x80000000u /* the creator joins (or destroys) the thread */

/* A thread's cleanup handler runs on the thread when its entry has
 * returned, before the thread's end event is posted; its answer is not
 * read.  An exception handler runs on the thread when a synchronous
 * exception (QVEXC_*) arises there: it answers QVEXC_PASS to pass the
 * exception on (the process's own handling follows) or jumps away itself
 * (QVEXC_HANDLED is what a handler that returns after handling answers:
 * the thread then goes on after RaiseException). */
typedef QVStatus (*QVCleanupHandler)(QVTask *task, void *parm);
typedef QVStatus (*QVExceptionHandler)(QVTask *task, void *parm, int32_t kind);

/* Exception kinds */
#define QVEXC_ACCESS    1 /* a bad memory access (SIGSEGV, SIGBUS) */
#define QVEXC_ILLEGAL   2 /* an illegal instruction (SIGILL) */
#define QVEXC_ARITH     3 /* an arithmetic trap (SIGFPE) */
#define QVEXC_INTERRUPT 8 /* passed on by every handler of this system */
#define QVEXC_TERMINATE 9 /* passed on by every handler of this system */

/* Exception handler answers */
#define QVEXC_HANDLED 2
#define QVEXC_PASS    3

typedef struct QVThread QVThread;
typedef struct QVThreadOps {
    QVStatus (*Join)(QVThread *t, QVStatus *exit_status);  /* waits for the entry to return */
    QVStatus (*RequestStop)(QVThread *t);                  /* sets the thread task's state to 1 */
    void (*Destroy)(QVThread *t);                          /* joins first when still running */
} QVThreadOps;
struct QVThread {
    const QVThreadOps *ops;
    QVTask *task; /* the thread's own task */
};

/* ---- resource tracker ------------------------------------------------------ */

/* What a tracker is given to cancel a piece of work on demand: the eye
 * "nevo", a name, the function that cancels the work and its data. */
typedef struct QVTrackRecord {
    char eye[4];
    uint32_t pad;
    const char *name;
    QVStatus (*cancel)(struct QVTrackRecord *rec);
    void *data;
} QVTrackRecord;

/* Update flags */
#define QVTRACK_DONE   0x4000000u /* the work has ended: it is cancelled no more */
#define QVTRACK_REMOVE 0x8800000u /* Remove: the record goes */

typedef struct QVTracker QVTracker;
typedef struct QVTrackerOps {
    /* Tracks a record; its handle, or null when memory ran out. */
    void *(*Register)(QVTracker *t, QVTrackRecord *rec);
    /* Changes the flags of the record's entry; its handle, or null. */
    void *(*Update)(QVTracker *t, uint32_t flags, QVTrackRecord *rec);
    /* Forgets an entry; 0, or QV_INVALID for an unknown handle. */
    QVStatus (*Remove)(QVTracker *t, void *handle, uint32_t flags);
    /* Calls the cancel function of every record whose work has not ended;
     * the number called.  A Register, Update or Remove waits meanwhile. */
    int32_t (*CancelAll)(QVTracker *t);
    void (*Destroy)(QVTracker *t);
} QVTrackerOps;
struct QVTracker {
    const QVTrackerOps *ops;
};

/* ---- queues --------------------------------------------------------------- */

#define QVQUEUE_FIFO 0

typedef struct QVQueue QVQueue;
typedef struct QVQueueOps {
    QVStatus (*Put)(QVQueue *q, void *item, int32_t timeout);   /* blocks while full */
    QVStatus (*Get)(QVQueue *q, void **item, int32_t timeout);  /* QV_CLOSED once every writer closed and empty */
    QVStatus (*Close)(QVQueue *q);                              /* one writer is done */
    void (*Destroy)(QVQueue *q);
} QVQueueOps;
struct QVQueue {
    const QVQueueOps *ops;
};

/* ---- journals ------------------------------------------------------------- */

typedef struct QVJournal QVJournal;
typedef struct QVJournalOps {
    /* A message by code (fmt null) or by QVChar format (code 0). */
    QVStatus (*MessageToJnl)(QVJournal *j, int32_t level, QVStatus code, const QVChar *fmt,
                             va_list args);
    /* Renders a status with its arguments into buf; *len = QVChars written. */
    QVStatus (*StatusToBuf)(QVJournal *j, QVStatus status, QVChar *buf, size_t cap, size_t *len,
                            va_list args);
    QVStatus (*StatusToJnl)(QVJournal *j, int32_t level, QVStatus status, va_list args);
    void (*Destroy)(QVJournal *j);
    /* Writes what the journal holds to its sink. */
    QVStatus (*Flush)(QVJournal *j);
    /* Renders a QVChar format (fmtlen 0: NUL-terminated) into buf; *len = QVChars written. */
    QVStatus (*MessageToBuf)(QVJournal *j, const QVChar *fmt, size_t fmtlen, QVChar *buf,
                             size_t cap, size_t *len, va_list args);
    /* Appends what another journal holds (arg: that journal); flag 1 empties it afterwards. */
    QVStatus (*Concat)(QVJournal *j, void *arg, uint8_t flag);
    /* Copies every later entry also to the journal a (b reserved, 0). */
    QVStatus (*Tee)(QVJournal *j, void *a, void *b);
    /* Non-zero when the journal holds entries not yet flushed. */
    int (*HasData)(QVJournal *j);
    /* Configuration: QVJNL_CONFIG_LOCALE with an 8-bit locale name as value. */
    QVStatus (*Config)(QVJournal *j, int32_t option, void *value, void *reserved);
} QVJournalOps;
struct QVJournal {
    const QVJournalOps *ops;
};

/* Where a journal's flush sends its lines instead of the log: every line
 * (QVChar text, len QVChars, valid during the call) with its message class,
 * 0 for informational lines (levels 2 to 4), 1 warnings (5), 2 errors (6),
 * 3 for anything above.  The sink's Flush follows the lines. */
typedef struct QVJournalSink QVJournalSink;
struct QVJournalSink {
    QVStatus (*Write)(QVJournalSink *sink, const QVChar *text, size_t len, int32_t msgClass);
    QVStatus (*Flush)(QVJournalSink *sink);
};

/* Journal creation parameters (JournalCreate's parms; null = all zero). */
#define QVJNL_NOLOCK          0x1u     /* the journal takes no lock: its user serialises */
#define QVJNL_CONFIG_LOCALE   0x10000  /* Config option: apply a locale */
typedef struct QVJournalParms {
    QVFlags flags;           /* QVJNL_NOLOCK; other bits are passed on and ignored */
    int32_t size;            /* buffer size hint in QVChars; 0 = default */
    const char *locale;      /* null = the default locale */
    QVJournalSink *sink;     /* null = the log */
    void *reserved[3];
} QVJournalParms;

/* ---- files through a named provider ---------------------------------------- */

typedef struct QVFileAttrs {
    const char *name;   /* 8-bit file name; relative names resolve under the output folder */
    size_t namelen;
    int32_t mode;       /* 0 = read, 1 = create or truncate for writing,
                           2 = append (1 and 2 refuse a file with another link),
                           3 = a new file in place of whatever had the name (the
                           name is removed and created exclusively: no file or
                           link of the name is written through; the form for
                           files written into a folder the system does not own),
                           4 = replace whole on Close (a new file of mode 0600) */
    size_t reclen;      /* record length; 0 = stream */
    int32_t reserved;
} QVFileAttrs;

typedef struct QVFile QVFile;
typedef struct QVFileOps {
    QVStatus (*Write)(QVFile *f, const void *data, size_t len, int32_t count);
    QVStatus (*Read)(QVFile *f, void *data, size_t cap, size_t *len);
    QVStatus (*Close)(QVFile *f);
    void (*Destroy)(QVFile *f);
} QVFileOps;
struct QVFile {
    const QVFileOps *ops;
};

/* ---- named values ----------------------------------------------------------- */

#define QVNAMED_NUMBER 3 /* 8-byte number (int64) */
#define QVNAMED_OBJECT 5 /* object pointer */
#define QVNAMED_TEXT   1 /* NUL-terminated 8-bit text; read with NamedGetText */

/* ---- loggers ------------------------------------------------------------------ */

typedef struct QVLogMsg QVLogMsg; /* a rendered line; owned by whoever logs or frees it */

typedef struct QVLogger QVLogger;
typedef struct QVLoggerOps {
    int (*IsEnabled)(QVLogger *l, int32_t level);
    QVLogMsg *(*Render)(QVLogger *l, const QVChar *fmt, size_t fmtlen, va_list args);
    QVLogMsg *(*RenderCode)(QVLogger *l, QVStatus code, va_list args, int32_t level);
    /* Logs and frees both messages; the three zero words are reserved. */
    void (*Log)(QVLogger *l, int32_t level, int r1, int r2, int r3, const char *line,
                const char *file, int32_t cei, QVLogMsg *fmtmsg, QVLogMsg *codemsg);
    void (*FreeMsg)(QVLogger *l, QVLogMsg *m);
    /* Text of a rendered message (QVChar, not terminated) and its length. */
    const QVChar *(*MsgText)(QVLogMsg *m, size_t *len);
} QVLoggerOps;
struct QVLogger {
    const QVLoggerOps *ops;
    int32_t level;     /* own level; 0 = unset */
    int32_t inherited; /* level inherited from the nearest ancestor with one; 0 = none */
};

/* Log levels */
#define QVLOG_TRACE 2
#define QVLOG_DEBUG 3
#define QVLOG_INFO  4
#define QVLOG_WARN  5
#define QVLOG_ERROR 6

/* ---- extensions ----------------------------------------------------------------- */

typedef struct QVExtension QVExtension;
typedef struct QVExtensionOps {
    QVStatus (*Destroy)(QVExtension *e); /* unloads; 0 */
    QVStatus (*Version)(QVExtension *e, uint64_t *major, uint64_t *minor, uint64_t *revision);
    /* Entry by interface name, or null. */
    void *(*Interface)(QVExtension *e, const QVChar *name, size_t len, QVJournal *jnl);
} QVExtensionOps;
struct QVExtension {
    const QVExtensionOps *ops;
};

/* ---- dispatcher codes ---------------------------------------------------------- */

#define QVDISP_CLOCK        16 /* flags 0x10800000; block: double[2] = seconds since 1960, zone offset (s west of UTC) */
#define QVDISP_VERCON       14 /* flags 0x10000000; block: QVDispVerconBlock */

typedef struct QVDispVerconBlock {
    const QVChar *name;
    size_t namelen;
    void *r1, *r2, *r3;
    void *result; /* out: the version-control record (QVVerconRecord), or null */
} QVDispVerconBlock;

/* Version-control record of a loaded extension: 8-bit texts (null or empty
 * when the kernel has nothing to say), the build time in seconds since
 * 1970, nine spare texts.  The receiver releases it through its destroy
 * operation. */
typedef struct QVVerconRecord QVVerconRecord;
typedef struct QVVerconOps {
    void (*Destroy)(QVVerconRecord *r);
} QVVerconOps;
struct QVVerconRecord {
    const QVVerconOps *ops;
    const char *portdate, *track, *track_addl, *product_name, *script_name, *script_dvd,
        *script_loc, *maintenance, *version, *os_version, *hotfix, *Ihotfix, *description,
        *Idescription, *environment, *build_time;
    int64_t build_epoch;
    const char *expansion[9];
};

/* ---- the handle table ---------------------------------------------------------- */

#define QVHANDLE_EYE 0x51564b31u /* "QVK1" */

typedef struct QVHandle {
    uint32_t eye;
    uint32_t version;

    /* pools */
    QVPool *(*PoolCreate)(const QVPoolParms *parms);

    /* locks */
    QVLock *(*LockCreate)(const QVLockParms *parms, QVJournal *jnl, const char *name);

    /* tasks, events, waits */
    QVTask *(*CurrentTask)(void);     /* the calling thread's task; never null */
    QVTask *(*DefaultWait)(void);     /* default wait object for callers without a task, or null */
    QVEvent *(*EventCreate)(QVFlags flags, const char *name);

    /* threads */
    QVThread *(*ThreadCreate)(QVThreadEntry entry, void *parm, const char *name);

    /* queues: writers that must close before readers see QV_CLOSED, depth in items */
    QVQueue *(*QueueCreate)(int32_t writers, int32_t depth, int32_t kind, const char *name);

    /* journals */
    QVJournal *(*JournalCreate)(const void *parms, int32_t zero, const char *name);

    /* files */
    QVFile *(*FileOpen)(const char *provider, int32_t eight, const QVFileAttrs *attrs);

    /* named values: name in 8-bit text with its length.  Names "OSENV.X" read
     * the environment variable X and cannot be set. */
    int (*NamedExists)(const char *name, size_t len);
    QVStatus (*NamedGet)(const char *name, size_t len, int32_t kind, void *out); /* 0 when found */
    QVStatus (*NamedSet)(const char *name, size_t len, int32_t kind, const void *value);
    /* Text of a named value (environment or text values): 0 when found. */
    QVStatus (*NamedGetText)(const char *name, size_t len, char *out, size_t cap, size_t *outlen);

    /* dispatcher */
    QVStatus (*Dispatch)(int32_t code, void *block, QVFlags flags, struct QVHandle *h);

    /* formatter over QVChar text (directives d u x X lld llu llx f g G s .*s hs P) */
    QVStatus (*Format)(const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap, size_t *outlen,
                       va_list args);

    /* message catalogue: 8-bit text of a code and the kinds of its arguments
     * (a string of directive names separated by commas), or null when unknown. */
    const char *(*MessageText)(QVStatus code);
    const char *(*MessageArgKinds)(QVStatus code);

    /* logging */
    QVLogger *(*RootLogger)(void);
    QVLogger *(*GetLogger)(const QVChar *name, size_t len);

    /* extensions */
    QVExtension *(*ExtLoad)(const QVChar *name, size_t len, QVJournal *jnl);

    /* services added by later layers are reached by name (NLS, table services,
     * host extensions); an unknown name gives null. */
    void *(*Service)(const char *name);

    /* the process's default journal, for reports that have no journal of their own */
    QVJournal *(*DefaultJournal)(void);

    /* threads whose end posts exitEvent (may be null) with the entry's
     * result as the event's exit status; flags QVTHREAD_* */
    QVThread *(*ThreadCreateEx)(QVThreadEntry entry, void *parm, uint32_t flags, QVEvent *exitEvent,
                                const char *name);
    /* the calling thread's cleanup and exception handlers (null removes);
     * 0, or QV_INVALID on a thread the kernel did not start (cleanup) */
    QVStatus (*SetCleanupHandler)(QVCleanupHandler fn, void *parm);
    QVStatus (*SetExceptionHandler)(QVExceptionHandler fn, void *parm);
    /* raises a synchronous exception of a kind on the calling thread: the
     * handler's answer, or QVEXC_PASS when the thread has none */
    QVStatus (*RaiseException)(int32_t kind);

    /* a resource tracker a caller hands its instances (VEXA_PARMS cancelTrack) */
    QVTracker *(*TrackerCreate)(const char *name);
} QVHandle;

#ifdef __cplusplus
}
#endif
#endif

/*
 * kernel.h - declarations shared by the kernel's own source files.
 * Not installed: extensions see only qvk.h, host programs qvkboot.h.
 */
#ifndef QVKERNEL_SRC_KERNEL_H
#define QVKERNEL_SRC_KERNEL_H

#include <qvkernel/kernel/qvkboot.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The kernel's own copy of the handle table pointer, for system sources
 * compiled into the kernel; hidden so it never clashes with an extension's. */
extern QVHandle *Exported_QVHandle;

/* pools */
QVPool *qvk_PoolCreate(const QVPoolParms *parms);

/* formatter: the va_list is consumed through the pointer */
QVStatus qvk_FormatV(const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap, size_t *outlen,
                     va_list *args);
QVStatus qvk_Format(const QVChar *fmt, size_t fmtlen, QVChar *out, size_t cap, size_t *outlen,
                    va_list args);
/* Formats into a malloc'ed QVChar buffer (NUL-terminated); null on failure. */
QVChar *qvk_FormatAlloc(const QVChar *fmt, size_t fmtlen, size_t *outlen, va_list *args);

/* UTF-8 <-> QVChar.  Decoding replaces malformed bytes by U+FFFD.  Both
 * return malloc'ed, NUL-terminated text. */
QVChar *qvk_Utf8ToQV(const char *s, size_t len, size_t *outlen);
char *qvk_QVToUtf8(const QVChar *s, size_t len, size_t *outlen);
size_t qvk_QVLen(const QVChar *s);

/* message catalogue */
const char *qvk_MessageText(QVStatus code);
const char *qvk_MessageArgKinds(QVStatus code);
/* Renders a code with its arguments into a malloc'ed QVChar text; an unknown
 * code renders a line naming the code.  Null only when out of memory. */
QVChar *qvk_RenderCode(QVStatus code, size_t *outlen, va_list *args);

/* logging */
QVLogger *qvk_RootLogger(void);
QVLogger *qvk_GetLogger(const QVChar *name, size_t len);
void qvk_LoggingInit(const char *spec);
/* Writes one finished UTF-8 line to the active sinks. */
void qvk_SinkLine(int32_t level, const char *logger, const char *text, size_t textlen,
                  const char *file, const char *line);

/* registry (registry.cpp) */
void *qvk_Service(const char *name);
const QVKExtensionDef *qvk_FindExtension(const char *name);

/* the rest of the table, one file each */
QVLock *qvk_LockCreate(const QVLockParms *parms, QVJournal *jnl, const char *name);
QVTask *qvk_CurrentTask(void);
QVTask *qvk_DefaultWait(void);
QVEvent *qvk_EventCreate(QVFlags flags, const char *name);
QVThread *qvk_ThreadCreate(QVThreadEntry entry, void *parm, const char *name);
QVQueue *qvk_QueueCreate(int32_t writers, int32_t depth, int32_t kind, const char *name);
QVJournal *qvk_JournalCreate(const void *parms, int32_t zero, const char *name);
QVJournal *qvk_DefaultJournal(void);
QVFile *qvk_FileOpen(const char *provider, int32_t eight, const QVFileAttrs *attrs);
int qvk_NamedExists(const char *name, size_t len);
QVStatus qvk_NamedGet(const char *name, size_t len, int32_t kind, void *out);
QVStatus qvk_NamedSet(const char *name, size_t len, int32_t kind, const void *value);
QVStatus qvk_NamedGetText(const char *name, size_t len, char *out, size_t cap, size_t *outlen);
QVStatus qvk_Dispatch(int32_t code, void *block, QVFlags flags, QVHandle *h);
QVStatus qvk_VerconInfo(QVDispVerconBlock *block);
QVExtension *qvk_ExtLoad(const QVChar *name, size_t len, QVJournal *jnl);

#ifdef __cplusplus
}
#endif
#endif

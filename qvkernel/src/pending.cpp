// Services of the handle table that are not built yet: each reports that it
// is not available.
#include "kernel.h"

QVLock *qvk_LockCreate(const QVLockParms *, QVJournal *, const char *) { return nullptr; }
QVTask *qvk_CurrentTask(void) { return nullptr; }
QVTask *qvk_DefaultWait(void) { return nullptr; }
QVEvent *qvk_EventCreate(QVFlags, const char *) { return nullptr; }
QVThread *qvk_ThreadCreate(QVThreadEntry, void *, const char *) { return nullptr; }
QVQueue *qvk_QueueCreate(int32_t, int32_t, int32_t, const char *) { return nullptr; }
QVJournal *qvk_JournalCreate(const void *, int32_t, const char *) { return nullptr; }
QVFile *qvk_FileOpen(const char *, int32_t, const QVFileAttrs *) { return nullptr; }
int qvk_NamedExists(const char *, size_t) { return 0; }
QVStatus qvk_NamedGet(const char *, size_t, int32_t, void *) { return QV_NOTFOUND; }
QVStatus qvk_NamedSet(const char *, size_t, int32_t, const void *) { return QV_NOTSUP; }
QVStatus qvk_NamedGetText(const char *, size_t, char *, size_t, size_t *) { return QV_NOTFOUND; }
QVExtension *qvk_ExtLoad(const QVChar *, size_t, QVJournal *) { return nullptr; }
QVStatus qvk_VerconInfo(QVDispVerconBlock *block)
{
    block->result = nullptr;
    return QV_NOTFOUND;
}

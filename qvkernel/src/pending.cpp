// Services of the handle table that are not built yet: each reports that it
// is not available.
#include "kernel.h"

QVJournal *qvk_JournalCreate(const void *, int32_t, const char *) { return nullptr; }
QVFile *qvk_FileOpen(const char *, int32_t, const QVFileAttrs *) { return nullptr; }

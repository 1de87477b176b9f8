// The publish block on the log: every field the gateway reads except the
// model formats and the two data lists; the output connect string masked.
#include "indb/publish/publish.h"
#include "indb/check/catalog_lookup.h"

#include "host/log/log.h"
#include "host/text/qvtext.h"

// Writes a publish block to the log at level 4, with the dots before a label showing how deep the
// field lies. Text fields go through LogTextL, which deals with missing and unmeasured texts,
// while the connect string takes a path of its own.
#define QV(s) VEXA_QV(s)

extern "C" {

// A length of 0 means unknown, and the text is then measured up to its null; a null or empty text
// is logged as NULL. With a length given, the text needs no null at its end.
void LogTextL(QVLogger *l, const char *label, int64_t len, const QVChar *text)
{
    if (!text || (len == 0 && zwStrTLen(text) == 0)) {
        VEXA_LOGF(l, 4, QV("%hs <NULL>"), label);
        return;
    }
    if (len == 0)
        len = zwStrTLen(text);
    VEXA_LOGF(l, 4, QV("%hs %.*s"), label, int(len), text);
}

void LogQVIOGParms(QVLogger *l, const qviogyaldparms *b)
{
    if (!b || !qved_loggerTakes(l, 4))
        return;
    VEXA_LOGF(l, 4, QV("qviogyaldparms: 0x%p"), (const void *)b);
    VEXA_LOGF(l, 4, QV(".pubparms"));
    LogTextL(l, "..pathschema", b->pathschemaLen, b->pathschema);
    LogTextL(l, "..name", b->nameLen, b->name);
    VEXA_LOGF(l, 4, QV("..flags %d"), b->pubFlags);
    // No length is passed for this text, so the 0 makes LogTextL measure it.
    LogTextL(l, "..storageVersion", 0, b->storageVersion);
    VEXA_LOGF(l, 4, QV(".pgm"));
    LogTextL(l, "..modelName", b->modelName.len, b->modelName.text);
    LogTextL(l, "..modelPgm", b->modelPgm.len, b->modelPgm.text);
    LogTextL(l, "..modelDataPgm", b->modelDataPgm.len, b->modelDataPgm.text);
    LogTextL(l, "..modelMetadata", b->modelMetadata.len, b->modelMetadata.text);
    LogTextL(l, "..modelOwner", b->modelOwner.len, b->modelOwner.text);
    VEXA_LOGF(l, 4, QV(".inputModel = 0x%p"), (const void *)b->inputModel);
    VEXA_LOGF(l, 4, QV(".tableparms"));
    LogTextL(l, "..dbTableSchema", b->dbTableSchemaLen, b->dbTableSchema);
    LogTextL(l, "..dbTableName", b->dbTableNameLen, b->dbTableName);
    LogTextL(l, "..dbTableIndex", b->dbTableIndexLen, b->dbTableIndex);
    LogTextL(l, "..dbTableOptions", b->dbTableOptionsLen, b->dbTableOptions);
    // A connect string can hold credentials, so it must not go through LogTextL, which prints a
    // text in full. A zero length is logged as NULL here and not measured.
    if (b->outconstr.text && b->outconstr.len)
        qved_logConnStr(l, 4, QV("..outconstr %.*s"), b->outconstr.text, b->outconstr.len);
    else
        LogTextL(l, "..outconstr", 0, nullptr);
    VEXA_LOGF(l, 4, QV("..flags %d"), b->tableFlags);
    VEXA_LOGF(l, 4, QV(".outSelYALDPgm = 0x%p"), (const void *)b->outSelYALDPgm);
    VEXA_LOGF(l, 4, QV(".twoStageParms"));
    VEXA_LOGF(l, 4, QV("..flags %d"), b->twoStageFlags);
    VEXA_LOGF(l, 4, QV("..numDataThreads %d"), b->numDataThreads);
    VEXA_LOGF(l, 4, QV(".oneStageParms"));
    VEXA_LOGF(l, 4, QV("..numThreads %d"), b->numThreads);
}

} // extern "C"

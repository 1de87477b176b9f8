/*
 * vexa.h - the extension factory, the instance life cycle and the
 * interface table.
 */
#ifndef VEXA_DRIVER_VEXA_H
#define VEXA_DRIVER_VEXA_H

#include "core/vexa_int.h"
#include "core/vexa_parms.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The result of a failed initialisation. */
#define VEXA_INIT_FAILED 0x803fc003u

/* -- the factory -- */
VEXA_EXPORT VEXA_EXT *vexa(void *unused, void *owner);
QVStatus VEXAGetReqVersion(VEXA_EXT *ext, uint64_t *major, uint64_t *minor, uint64_t *revision);
QVStatus VEXAGetVersion(VEXA_EXT *ext, uint64_t *major, uint64_t *minor, uint64_t *revision);
QVStatus VEXARealDestroy(VEXA_EXT *ext);
/* 1 when the value of OSENV.YALD_ORVMISSING (len QVChars) forces ORV
 * mode: "1", or "TRUE" in any case, blanks around it allowed.  The value
 * is left-justified in place; *contentLen (may be null) receives its
 * length without the blanks. */
int qved_orvMissingForces(QVChar *value, int64_t len, int64_t *contentLen);

/* -- instances -- */
VEXA_INT *vexaCreate(VEXA_EXT *ext, VEXA_PARMS *parms, void *output, const char *name);
QVStatus VexaInit(VEXA_INT *vexa, VEXA_EXT *ext, VEXA_PARMS *parms, void *output, const char *name);
void VexaDestroyMembers(VEXA_INT *vexa);
/* A zeroed instance record from the factory pool with its own no-reset
 * pool and holder, or null; and its release (holder pool and record). */
VEXA_INT *qved_allocInstance(VEXA_EXT *ext);
void qved_freeInstance(VEXA_EXT *ext, VEXA_INT *vexa);
QVStatus vexaDestroy(VEXA_INT *vexa);

/* -- parameters -- */
void initFromParms(VEXA_INT *vexa, VEXA_PARMS *parms);
void extractParms(VEXA_PARMS *parms, VEXA_INT *vexa);
void qved_Options2Log(QVLogger *logger, int32_t level, const VEXA_PARMS *parms);

/* -- the message sink of the diagnostics journal -- */
typedef struct VexaMessageSink {
    QVJournalSink base;          /* Write: vexaWriteMessage, Flush: vexaFlushErr */
    VEXA_INT *vexa;
} VexaMessageSink;
QVStatus vexaWriteMessage(QVJournalSink *sink, const QVChar *text, size_t len, int32_t msgClass);
QVStatus vexaFlushErr(QVJournalSink *sink);
/* The message code of a journal message class. */
QVStatus qved_messageClassCode(int32_t msgClass);
QVStatus StandAloneErrorMsg(void *diagMgr, const QVChar *sqlstate, uint64_t code, void *handle,
                            int32_t kind, va_list args);

/* -- formats -- */
/* Step 8 of the initialisation: the format object and the user-defined
 * formats; non-zero when there is no format object. */
QVStatus qved_initFormats(VEXA_INT *vexa, VEXA_PARMS *parms);
QVStatus readXMLFromTable(VEXA_INT *vexa, void *dataSource, const QVChar *table, int64_t len);

/* -- the interface table and its accessors -- */
void qved_fillInterface(VEXA_INT *vexa);
QVStatus vexaGenerateUDF(VEXA_INT *vexa, void *arg);
uint64_t vexaReturnsRows(VEXA_INT *vexa);
int32_t vexaReturnsINDB2Phase(VEXA_INT *vexa);
QVStatus vexaCreateMatrixEnv(VEXA_INT *vexa);
void qved_destroyMatrixEnv(VEXA_INT *vexa);
QVStatus vexaSetStoreBuffer(VEXA_INT *vexa, VexaStoreBufferFP fp, void *h);
QVStatus vexaSetThreadInfo(VEXA_INT *vexa, void *threadInfo);
int64_t vexaNumCols(VEXA_INT *vexa, ...);
uint64_t vexaRecordLen(VEXA_INT *vexa);
QVStatus vexaExceptionCode(int32_t number);
void *vexaGetCode(VEXA_INT *vexa);
QVStatus vexaDropTable(VEXA_INT *vexa, void *request);
QVStatus vexaDebugOutput(VEXA_INT *vexa, const QVChar *text, int64_t len);

/* The rename entries are the front end's (frontend/options/options.h).
 * The name record looked up: its text and length. */
typedef struct VexaNameRef {
    const QVChar *text;
    int64_t len;
} VexaNameRef;
struct VexaRename *vexaGetRename(struct VexaRename *list, const VexaNameRef *name);
int32_t vexaGetRenameName(void *list, const void *name, const QVChar **newName, int64_t *newLen);

/* A qveaa table in the instance pool (key kind 12, growth 2, 8-byte
 * values, no limit), or null. */
struct QVEAA *qved_instanceTable(VEXA_INT *vexa, int32_t keySize, int32_t capacity, const char *name);
/* The same in the given pool with the given key kind. */
struct QVEAA *qved_poolTable(VEXA_INT *vexa, QVPool *pool, uint32_t keyKind, int32_t keySize, int32_t capacity,
                             const char *name);
/* A kernel pool by name; flags QVPOOL_INITSIZE and QVPOOL_ONETHREAD pass on. */
QVPool *qved_makePool(const char *name, QVFlags flags);
/* A scratch qveaa table of the instance (key size 8, 8 entries), or null. */
struct QVEAA *MakeHash0(VEXA_INT *vexa);

#ifdef __cplusplus
}
#endif
#endif

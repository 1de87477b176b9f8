// Instances: creation, initialisation in its fixed order, and teardown.
// Every step of the initialisation that yields nothing ends it through one
// exit that releases whatever was made so far.
#include "driver/store/program_cipher.h"
#include "driver/instance/vexa.h"
#include "host/host.h"
#include "frontend/refs/packages.h"

#include <string.h>

#include <initializer_list>

#include <qvkernel/kernel/nls.h>
#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>
#include <qvkernel/tables/qvedcm.h>
#include <qvkernel/runtime/qvefmt.h>
#include <qvkernel/runtime/qvefnc.h>
#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/containers/qveavl.h>
#include <qvkernel/tables/qvevp.h>
#include <qvkernel/runtime/qvexml.h>

#include "core/parm_flags.h"
#include "codegen/rtlink.h"
#include "driver/compile/compile.h"
#include "driver/output/output_tables.h"
#include "driver/store/program_repo.h"
#include "core/pelto_ext.h"
#include "driver/packages/package_load.h"
#include "runtime/qvedset.h"
#include "host/extload.h"
#include "host/fnclib_lookup.h"
#include "driver/packages/plix_program.h"
#include "runtime/vexa_dni.h"
#include "host/kernel_access.h"
#include "host/log/log.h"
#include "values/builtins/string_functions.h"
#include "values/decimal/decimal_runtime.h"

// Creates a VEXA_INT from a factory record and takes it apart again. vexaCreate obtains a
// zero-filled record and VexaInit fills it through initSteps; a failed start and vexaDestroy both
// run VexaDestroyMembers before qved_freeInstance gives the record back. A null field means not
// made yet, so the teardown also works on an instance that stopped partway. The steps build on one
// another: the pool holds the message sink, the sink serves the diagnostics journal, and that
// journal is handed to most of the extension loads. Teardown goes the other way, with extensions,
// journals and pool near its end.
#define QV(s) VEXA_QV(s)

namespace {

// The transcoder tables are indexed by encoding number, so valid indexes run from 0 to 248; 62 and
// 20, filled at the start, both fit.
constexpr int kTranscoderSlots = 249;
constexpr QVFlags kDiagJnlFlags = 0x80810000u;
constexpr QVFlags kDummyJnlFlags = 0x40800000u;

QVLogger *versionLogger(VEXA_INT *v) { return v->ext->loggers[VEXA_LOG_VERSION]; }

// Loads an extension by its 8-bit name with the expected version.
QVExtension *load(VEXA_INT *v, const char *name, int64_t major, uint64_t minor, uint64_t revision,
                  QVJournal *jnl)
{
    // The name is widened into a fixed buffer and passed with its length, so no terminator is
    // stored. A name may have at most 32 characters.
    QVChar qname[32];
    size_t n = strlen(name);
    // The cast through unsigned char keeps a byte above 127 from being sign-extended into the
    // wider character.
    for (size_t i = 0; i < n; i++)
        qname[i] = (unsigned char)name[i];
    return qved_qvExtLoad(qname, n, jnl, major, minor, revision, versionLogger(v));
}

void *interfaceOf(QVExtension *e, const char *name)
{
    // A null extension gives a null interface, so a caller can pass in the result of a load
    // untested and check only the final object.
    if (e == nullptr)
        return nullptr;
    QVChar qname[32];
    size_t n = strlen(name);
    for (size_t i = 0; i < n; i++)
        qname[i] = (unsigned char)name[i];
    return e->ops->Interface(e, qname, n, nullptr);
}

// Clearing the slot makes a second call on it do nothing, and a slot that was never filled is
// skipped. The log line relies on the name passed in, since the extension is gone by then.
void unload(VEXA_INT *v, QVExtension **slot, const char *name)
{
    if (*slot == nullptr)
        return;
    (*slot)->ops->Destroy(*slot);
    *slot = nullptr;
    VEXA_LOGF(versionLogger(v), QVLOG_TRACE, QV("%hs:extension unloaded"), name);
}

QVJournal *makeJournal(const char *name, QVFlags flags, QVJournalSink *sink)
{
    QVJournalParms jp;
    memset(&jp, 0, sizeof jp);
    jp.flags = flags;
    jp.sink = sink;
    return Exported_QVHandle->JournalCreate(&jp, 0, name);
}

QVPool *makePool(const char *name, QVFlags flags) { return qved_makePool(name, flags); }

// Loads an extension into its slot and takes its interface object; false
// when either is missing.
template <typename T>
bool loadInto(VEXA_INT *v, QVExtension **slot, T **object, const char *name, int64_t major, uint64_t minor,
              uint64_t revision, QVJournal *jnl, const char *iface)
{
    *slot = load(v, name, major, minor, revision, jnl);
    *object = static_cast<T *>(interfaceOf(*slot, iface));
    // When only the interface is missing, the slot still holds the loaded extension, and
    // VexaDestroyMembers unloads it from there.
    return *object != nullptr;
}

// Step 6: the first extensions, loaded with the diagnostics journal.
bool loadFirstExtensions(VEXA_INT *v)
{
    QVJournal *j = v->diagJnl;
    // The chain stops at the first failure, so the slots after it stay null and the teardown
    // passes over them.
    if (!loadInto(v, &v->qveaaExt, &v->qveaa, QVEAA_EXT_NAME, 1, 0, 3, j, QVEAA_INTERFACE) ||
        !loadInto(v, &v->qveaiExt, &v->qveai, QVEAI_EXT_NAME, 1, 0, 3, j, QVEAI_INTERFACE) ||
        !loadInto(v, &v->qvstringExt, &v->qvstring, QVSTRING_EXT_NAME, 2, 0, 0, j, QVSTRING_INTERFACE))
        return false;
    // For qvioe, qvcg and qvedp no interface object is taken, so the test is on the load itself.
    v->qvioe = load(v, "qvioe", 5, 2, 1, j);
    if (v->qvioe == nullptr ||
        !loadInto(v, &v->qvequExt, &v->qvequ, QVEQU_EXT_NAME, 1, 1, 0, j, QVEQU_INTERFACE) ||
        !loadInto(v, &v->qvedcmExt, &v->qvedcm, QVEDCM_EXT_NAME, 1, 0, 0, j, QVEDCM_INTERFACE))
        return false;
    v->qvcgExt = load(v, "qvcg", 5, 1, 1, j);
    if (v->qvcgExt == nullptr)
        return false;
    v->qvedpExt = load(v, "qvedp", 5, 1, 1, j);
    return v->qvedpExt != nullptr;
}

// Step 9: qvexml, qveavl, qvesqlb, the buffer set and the environment.
bool loadTableExtensions(VEXA_INT *v)
{
    QVJournal *j = v->diagJnl;
    if (!loadInto(v, &v->qvexmlExt, &v->qvexml, QVEXML_EXT_NAME, 1, 0, 1, nullptr, QVEXML_INTERFACE) ||
        !loadInto(v, &v->qveavlExt, &v->qveavl, QVEAVL_EXT_NAME, 2, 0, 3, j, QVEAVL_INTERFACE) ||
        !loadInto(v, &v->qvesqlbExt, &v->qvesqlb, QVESQLB_EXT_NAME, 1, 1, 1, j, QVESQLB_INTERFACE))
        return false;
    v->bufferSet = v->qvesqlb->ops->CreateSet(v->qvesqlb, "YALD buffer set");
    if (v->bufferSet == nullptr)
        return false;
    // The EnvHandle operation may be absent from the table. The status put in its place is neither
    // of the two accepted below, so a qvedcm without it ends the initialisation.
    QVStatus st = v->qvedcm->ops->EnvHandle != nullptr
                      ? v->qvedcm->ops->EnvHandle(v->qvedcm, &v->envHandle)
                      : 0x80fff8b7u;
    return st == 0 || st == 0x80fff801u;
}

// Step 10: the transcoders of QVChar text into encodings 62 and 20, and
// from them into QVChar text.
bool makeTranscoders(VEXA_INT *v)
{
    size_t bytes = sizeof(QVNlsTranscoder *) * kTranscoderSlots;
    // Zero-filled because destroyTranscoders walks all 249 slots and destroys each one that is not
    // null.
    v->trTable = static_cast<QVNlsTranscoder **>(v->pool->ops->Alloc(v->pool, bytes, QVM_ZERO));
    if (v->trTable == nullptr)
        return false;
    QVNlsTcParms tp;
    memset(&tp, 0, sizeof tp);
    QVNls *nls = v->nls;
    for (QVNlsCei cei : {62, 20}) {
        // A transcoder is stored under the number of its target encoding: text bound for encoding
        // 62 goes through trTable[62].
        v->trTable[cei] = nls->ops->TranscoderCreate(nls, QV_CEI_UTF32, cei, &tp, nullptr);
        if (v->trTable[cei] == nullptr)
            return false;
    }
    // These two run the other way, towards QV_CEI_UTF32, and sit in fields of their own because
    // trTable is indexed by target.
    v->tr62 = nls->ops->TranscoderCreate(nls, 62, QV_CEI_UTF32, &tp, nullptr);
    v->tr20 = nls->ops->TranscoderCreate(nls, 20, QV_CEI_UTF32, &tp, nullptr);
    if (v->tr62 == nullptr || v->tr20 == nullptr)
        return false;
    // No slot of the second table is filled here; the teardown destroys whatever has been put into
    // it by then.
    v->trTable2 = static_cast<QVNlsTranscoder **>(v->pool->ops->Alloc(v->pool, bytes, QVM_ZERO));
    return v->trTable2 != nullptr;
}

// Step 12: qvefnc, the reader's factory, qvevp.
bool loadRunExtensions(VEXA_INT *v)
{
    QVJournal *j = v->diagJnl;
    if (!loadInto(v, &v->qvefncExt, &v->qvefnc, QVEFNC_EXT_NAME, 5, 0, 0, j, QVEFNC_INTERFACE))
        return false;
    v->peltoExt = load(v, "pelto", 5, 1, 1, j);
    // The interface here is a function that yields the factory. After a failed load interfaceOf
    // returns null, the function is not called, and the test on v->pelto below reports the
    // failure.
    auto entry = reinterpret_cast<PeltoEntryFP>(interfaceOf(v->peltoExt, "pelto"));
    v->pelto = entry != nullptr ? entry(nullptr, nullptr) : nullptr;
    return v->pelto != nullptr &&
           loadInto(v, &v->qvevpExt, &v->qvevp, QVEVP_EXT_NAME, 1, 1, 0, j, QVEVP_INTERFACE);
}

// Step 14: the two instance tables and the host stream object.
bool makeTables(VEXA_INT *v)
{
    v->instTable = qved_instanceTable(v, 8, 4096, "YALD instance table");
    if (v->instTable == nullptr)
        return false;
    static const char kSdst[] = "_QVGANT_SDST";
    QVHandle *h = Exported_QVHandle;
    void *sdst = nullptr;
    // This object is optional: if the name does not exist or the lookup fails, v->sdst stays null
    // and initialisation goes on. The length passed is 12, the name without its terminating zero.
    if (h->NamedExists(kSdst, sizeof kSdst - 1) &&
        h->NamedGet(kSdst, sizeof kSdst - 1, QVNAMED_OBJECT, &sdst) == 0)
        v->sdst = sdst;
    v->scratchTable = MakeHash0(v);
    return v->scratchTable != nullptr;
}

// Returns false at the first step that fails and leaves everything made so far in the instance;
// VexaInit does the releasing. ext and pool must be set first, because initFromParms logs through
// the one and allocates from the other.
bool initSteps(VEXA_INT *v, VEXA_EXT *ext, VEXA_PARMS *parms, void *output, const char *name)
{
    // 1. The instance pool and the start time.
    v->ext = ext;
    v->pool = makePool("YALD vexa->pool", 0);
    if (v->pool == nullptr)
        return false;
    v->startTime = qvzdttme();
    VEXA_LOGF(ext->loggers[VEXA_LOG_TIMING], QVLOG_INFO, QV("start time:0:%f"), v->startTime);
    // 2. The parameters.
    initFromParms(v, parms);
    // 3. The interface table.
    if (name != nullptr) {
        // The count includes the terminating zero, so a name of 3 characters takes 4 bytes. With
        // no name given, iface.name stays null, as it does for the child made by
        // vexaCreateMatrixEnv.
        size_t n = strlen(name) + 1;
        v->iface.name = static_cast<char *>(v->pool->ops->Alloc(v->pool, n, 0));
        if (v->iface.name == nullptr)
            return false;
        memcpy(v->iface.name, name, n);
    }
    qved_fillInterface(v);
    // 4. A factory forced into ORV mode turns null semantics off.
    if (qved_pfTest(v, VEXA_PF_ANSIMODE) && ext->forcedOrvMode) {
        qved_pfClear(v, VEXA_PF_ANSIMODE);
        qved_pfSet(v, VEXA_PF_FORCEDORVMODE);
    }
    // 5. The output target, the message sink and the diagnostics journal.
    v->output = output;
    v->sink = static_cast<VexaMessageSink *>(v->pool->ops->Alloc(v->pool, sizeof(VexaMessageSink), QVM_ZERO));
    if (v->sink == nullptr)
        return false;
    // vexaWriteMessage gets only the base part and casts it back to VexaMessageSink to reach the
    // instance, so base has to remain the first member. The sink must be complete before the
    // journal is created on it.
    v->sink->base.Write = vexaWriteMessage;
    v->sink->base.Flush = vexaFlushErr;
    v->sink->vexa = v;
    v->diagJnl = makeJournal("YALD DiagRec Jnl", kDiagJnlFlags, &v->sink->base);
    if (v->diagJnl == nullptr)
        return false;
    // 6. The first host extensions.
    if (!loadFirstExtensions(v))
        return false;
    // 7. NLS and the locale.
    v->nls = static_cast<QVNls *>(Exported_QVHandle->Service(QVNLS_SERVICE));
    if (v->nls == nullptr)
        return false;
    v->numbers = v->nls->ops->LocaleOpen(v->nls, "en_US", 5);
    // initFromParms has already stored the caller's locale. Only if that is null does the en_US
    // locale kept in numbers serve here as well.
    if (v->locale == nullptr)
        v->locale = v->numbers;
    // 8. Formats.
    if (qved_initFormats(v, parms) != 0)
        return false;
    // 9 - 10.
    if (!loadTableExtensions(v) || !makeTranscoders(v))
        return false;
    // 11. The dummy journal.
    v->dummyJnl = makeJournal("dummy_jnlh", kDummyJnlFlags, nullptr);
    if (v->dummyJnl == nullptr)
        return false;
    // 12 - 14.
    if (!loadRunExtensions(v))
        return false;
    if (v->nls->ops->ForEncoding(v->nls, QV_CEI_UTF32, &v->nls27) != 0)
        return false;
    if (!makeTables(v))
        return false;
    // 15. The runtime linkage table; the static execution block is part of
    // the instance record.
    return qved_rtlInitialize(v) == 0;
}

void destroyTranscoders(QVNlsTranscoder **table)
{
    // The table is null when initialisation ended before step 10 allocated it.
    if (table == nullptr)
        return;
    for (int i = 0; i < kTranscoderSlots; i++)
        if (table[i] != nullptr) {
            table[i]->ops->Destroy(table[i]);
            table[i] = nullptr;
        }
}

// Takes the address of the field so that the field itself is cleared and a repeated teardown finds
// nothing to destroy.
void destroyTranscoder(QVNlsTranscoder **t)
{
    if (*t != nullptr)
        (*t)->ops->Destroy(*t);
    *t = nullptr;
}

void destroyTable(QVEAA **t)
{
    if (*t != nullptr)
        (*t)->ops->Destroy(*t);
    *t = nullptr;
}

} // namespace

extern "C" {

QVPool *qved_makePool(const char *name, QVFlags flags)
{
    QVPoolParms pp;
    memset(&pp, 0, sizeof pp);
    // Only these two flags reach the kernel; other bits a caller passes are dropped without an
    // error.
    pp.flags = flags & (QVPOOL_INITSIZE | QVPOOL_ONETHREAD);
    pp.name = name;
    return Exported_QVHandle->PoolCreate(&pp);
}

VEXA_INT *qved_allocInstance(VEXA_EXT *ext)
{
    // The zero fill is what lets VexaDestroyMembers tell made members from those never reached.
    auto *v = static_cast<VEXA_INT *>(ext->pool->ops->Alloc(ext->pool, sizeof(VEXA_INT), QVM_ZERO));
    if (v == nullptr)
        return nullptr;
    // The holder lives inside the very pool it points to, apart from the instance's own pool, so
    // VexaDestroyMembers leaves it alone.
    QVPool *np = makePool("vexa->noreset->pool", 0);
    VexaNoreset *holder =
        np != nullptr ? static_cast<VexaNoreset *>(np->ops->Alloc(np, sizeof(VexaNoreset), QVM_ZERO)) : nullptr;
    // Either failure, of the pool or of the holder, undoes both allocations, so the caller gets a
    // complete record or null.
    if (holder == nullptr) {
        if (np != nullptr)
            np->ops->Destroy(np);
        ext->pool->ops->Free(ext->pool, v);
        return nullptr;
    }
    holder->pool = np;
    holder->ext = ext;
    v->noreset = holder;
    return v;
}

// Frees the record only, so VexaDestroyMembers must have run before on an instance that was
// initialised. Destroying the noreset pool also frees the holder, which was allocated from it.
void qved_freeInstance(VEXA_EXT *ext, VEXA_INT *v)
{
    if (v->noreset != nullptr)
        v->noreset->pool->ops->Destroy(v->noreset->pool);
    ext->pool->ops->Free(ext->pool, v);
}

QVStatus VexaInit(VEXA_INT *v, VEXA_EXT *ext, VEXA_PARMS *parms, void *output, const char *name)
{
    // Static storage starts out zeroed, so a call without parameters runs with zero flags and null
    // callbacks, texts and locale.
    static VEXA_PARMS zeroParms;
    if (initSteps(v, ext, parms != nullptr ? parms : &zeroParms, output, name)) {
        v->threadRunLine = qved_threadRunLine;
        v->runSource = qved_runSource;
        return 0;
    }
    // The members are gone after this but the record is not: the caller still has to pass it to
    // qved_freeInstance, and must not call vexaDestroy on it.
    VexaDestroyMembers(v);
    return VEXA_INIT_FAILED;
}

VEXA_INT *vexaCreate(VEXA_EXT *ext, VEXA_PARMS *parms, void *output, const char *name)
{
    if (ext == nullptr)
        return nullptr;
    VEXA_INT *v = qved_allocInstance(ext);
    if (v == nullptr)
        return nullptr;
    if (VexaInit(v, ext, parms, output, name) != 0) {
        qved_freeInstance(ext, v);
        return nullptr;
    }
    return v;
}

// Accepts an instance in any state of completion. Objects are released before the extensions that
// supplied them, and pointers are nulled as it goes.
void VexaDestroyMembers(VEXA_INT *v)
{
    if (v == nullptr)
        return;
    qvedsetDestroyAll(v);
    qved_destroyChildren(v);
    qved_releaseOuterRepo(v);
    qved_releaseCiphers(v);
    qved_releaseColumnSets(v);
    qved_releaseOutputTables(v);
    destroyTable(&v->instTable);
    destroyTable(&v->scratchTable);
    destroyTranscoders(v->trTable);
    destroyTranscoders(v->trTable2);
    destroyTranscoder(&v->tr62);
    destroyTranscoder(&v->tr20);
    if (v->decimalExt != nullptr)
        qved_DestroyDecimalExt(v);
    qved_caseConvertersDestroy(v);
    qved_dniReleaseWrappers(v);
    qved_plixReleasePrograms(v);
    qved_releaseModule(v);
    qved_fnclibRelease(v);
    destroyTable(reinterpret_cast<QVEAA **>(&v->externOutTable));
    destroyTable(reinterpret_cast<QVEAA **>(&v->externVarTable));
    // The set was created by the qvesqlb object, so it has to go before that extension is unloaded
    // below.
    if (v->bufferSet != nullptr)
        v->bufferSet->ops->Destroy(v->bufferSet);
    v->bufferSet = nullptr;
    // Freeing the environment is a call into qvedcm, which therefore must still be loaded at this
    // point.
    if (v->envHandle != nullptr && v->qvedcm != nullptr)
        v->qvedcm->ops->FreeEnv(v->qvedcm, v->envHandle);
    v->envHandle = nullptr;
    // A format object supplied by the caller is only forgotten here, not destroyed.
    if (v->formatObject != nullptr && !(v->stateWord & VEXA_STATE_CALLER_FORMATS))
        v->formatObject->ops->Destroy(v->formatObject);
    v->formatObject = nullptr;
    // vexaCreateMatrixEnv sets this bit before it loads anything, so an environment that was only
    // partly built is cleaned up too.
    if (v->stateWord & VEXA_STATE_MATRIX_ENV)
        qved_destroyMatrixEnv(v);
    v->nls27 = nullptr; // the kernel's, never released
    qved_rtlDestroy(v);
    qved_releasePackageExtensions(v);
    // The host extensions, in their unloading order.
    if (v->pelto != nullptr)
        v->pelto->DestroyExt(v->pelto);
    v->pelto = nullptr;
    // The pelto object had to be destroyed before this list runs, since its code comes from the
    // pelto extension. Slots still null are skipped, so after an early failure just the loaded
    // extensions go.
    struct {
        QVExtension **slot;
        const char *name;
    } const exts[] = {
        {&v->qvesqlbExt, "qvesqlb"}, {&v->qvioe, "qvioe"},     {&v->qveaiExt, "qveai"},
        {&v->qvequExt, "qvequ"},     {&v->qvefmtExt, "qvefmt"}, {&v->qvstringExt, "qvstring"},
        {&v->qveaaExt, "qveaa"},     {&v->qveavlExt, "qveavl"}, {&v->qvedpExt, "qvedp"},
        {&v->peltoExt, "pelto"},     {&v->qvedcmExt, "qvedcm"}, {&v->qvevpExt, "qvevp"},
        {&v->qvexmlExt, "qvexml"},   {&v->qvefncExt, "qvefnc"}, {&v->qvcgExt, "qvcg"},
        {&v->qviogExt, "qviog"},
    };
    for (const auto &e : exts)
        unload(v, e.slot, e.name);
    // These objects came from the extensions just destroyed and would dangle if kept.
    v->qvesqlb = nullptr;
    v->qviog = nullptr;
    v->qveai = nullptr;
    v->qvequ = nullptr;
    v->qvstring = nullptr;
    v->qveaa = nullptr;
    v->qveavl = nullptr;
    v->qvedcm = nullptr;
    v->qvevp = nullptr;
    v->qvexml = nullptr;
    v->qvefnc = nullptr;
    if (v->dummyJnl != nullptr)
        v->dummyJnl->ops->Destroy(v->dummyJnl);
    v->dummyJnl = nullptr;
    // The journal goes before the pool because the sink it writes through was allocated there. It
    // goes after the extensions because many of them were loaded with it.
    if (v->diagJnl != nullptr)
        v->diagJnl->ops->Destroy(v->diagJnl);
    v->diagJnl = nullptr;
    if (v->pool != nullptr)
        v->pool->ops->Destroy(v->pool);
    v->pool = nullptr;
    // These pointed into the pool just destroyed, so they are reset without being freed. The
    // transcoders listed in the two tables had to be destroyed earlier, while the arrays still
    // existed.
    v->sink = nullptr;
    v->iface.name = nullptr;
    v->trTable = v->trTable2 = nullptr;
    v->vosktdir = nullptr;
    if (v->execPool != nullptr)
        v->execPool->ops->Destroy(v->execPool);
    v->execPool = nullptr;
}

QVStatus vexaDestroy(VEXA_INT *v)
{
    if (v == nullptr)
        return 0;
    VexaDestroyMembers(v);
    // VexaDestroyMembers does not clear ext or noreset, and both are needed for this last step.
    qved_freeInstance(v->ext, v);
    return 0;
}

} // extern "C"

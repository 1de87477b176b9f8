// Creating a reader: its pool, the host extensions it uses, the audit and
// copy of the parameter block, the identifier cases of the connection and
// the reader's two name trees.
#include "pelto/pelto.h"

#include "host/extload.h"

#include <string.h>

// Builds a reader inside a pool of its own and returns it only when every step has passed.
// peltoCreate makes the pool, places the reader in it, loads the extensions, audits and copies the
// parameters, and creates the two name trees, in that order. The steps share the reader's fields:
// the identifier cases, for instance, are read through the connection in the copied parameter
// block. Any failure tears down what exists and stores a status in the caller's block.
#define QV(s) VEXA_QV(s)

extern "C" {

// One extension to load: its name, the version asked for and the reader field that receives it.
struct WantedExtension {
    const char *name;
    uint64_t major, minor, revision;
    QVExtension *PELTO_INT::*slot;
};

static const WantedExtension kExtensions[] = {
    {QVSTRING_EXT_NAME, 2, 0, 0, &PELTO_INT::qvstring},
    {QVEAVL_EXT_NAME, 2, 0, 3, &PELTO_INT::qveavl},
    {QVEQU_EXT_NAME, 1, 1, 0, &PELTO_INT::qvequ},
    {QVEVP_EXT_NAME, 1, 1, 0, &PELTO_INT::qvevp},
};

// Widens the plain name character by character, terminator included. The buffer holds 16, so a
// name in the table may have at most 15 characters; the length passed on leaves the terminator
// out.
static QVExtension *loadOne(const WantedExtension &w, QVJournal *jnl, QVLogger *l)
{
    QVChar name[16];
    size_t n = strlen(w.name);
    for (size_t i = 0; i <= n; i++)
        name[i] = (QVChar)(unsigned char)w.name[i];
    return qved_qvExtLoad(name, n, jnl, (int64_t)w.major, w.minor, w.revision, l);
}

// Gives null for an extension that did not load, so LoadExtensions can ask for each interface
// without testing first. The 15-character limit holds for interface names too.
static void *interfaceOf(QVExtension *e, const char *iface, QVJournal *jnl)
{
    QVChar name[16];
    size_t n = strlen(iface);
    for (size_t i = 0; i <= n; i++)
        name[i] = (QVChar)(unsigned char)iface[i];
    return e != nullptr ? e->ops->Interface(e, name, n, jnl) : nullptr;
}

// Every extension is asked for, even after one is missing.
static int LoadExtensions(PELTO_INT *r, QVJournal *jnl, QVLogger *l)
{
    int ok = 1;
    for (const WantedExtension &w : kExtensions) {
        r->*w.slot = loadOne(w, jnl, l);
        if (r->*w.slot == nullptr)
            ok = 0;
    }
    r->strings = (QVStringFactory *)interfaceOf(r->qvstring, QVSTRING_INTERFACE, jnl);
    r->trees = (QVEAVLFactory *)interfaceOf(r->qveavl, QVEAVL_INTERFACE, jnl);
    // The fetch needs these two; a reader that only describes its inputs
    // does not.
    r->queues = (QVEQUFactory *)interfaceOf(r->qvequ, QVEQU_INTERFACE, jnl);
    r->movers = (QVEVPFactory *)interfaceOf(r->qvevp, QVEVP_INTERFACE, jnl);
    // All four extensions must have loaded, but a null queues or movers interface passes here;
    // peltoFetchAll refuses such a reader with PELTO_ST_NOTSUP. r->nls is tested as well, so the
    // caller has to set it beforehand.
    return ok && r->nls != nullptr && r->strings != nullptr && r->trees != nullptr;
}

// Carries on after a fault so that one run logs every bad parameter. p must not be null;
// InitParameters checks that first.
static QVStatus AuditParms(const PELTO_PARMS *p, QVLogger *l)
{
    PELTO_ENTER(l, "%hs(0x%p,0x%p)", "AuditParms", (const void *)p, (void *)l);
    QVStatus st = 0;
    if (p->conh == nullptr) {
        PELTO_LOG(l, 2, "parms->conh is required");
        st = PELTO_ST_BADARG;
    }
    if (p->diagnosticMsgFP == nullptr) {
        PELTO_LOG(l, 2, "parms->diagnosticMsgFP is required");
        st = PELTO_ST_BADARG;
    }
    if (p->diagnosticMsgH == nullptr) {
        PELTO_LOG(l, 2, "parms->diagnosticMsgH is required");
        st = PELTO_ST_BADARG;
    }
    if (p->action != PELTO_ACTION_SET && p->action != PELTO_ACTION_MERGE) {
        PELTO_LOG(l, 2, "illegal value for action (%d)", (int)p->action);
        st = PELTO_ST_BADARG;
    }
    // This changes the caller's connection and is not merely a test: its dialect attribute is set
    // to 0. If there is no service, the status becomes an invalid handle and is reported as a bad
    // argument.
    const QVTSService *ts = peltoTS();
    QVStatus rc = ts != nullptr ? ts->SetConnectAttr(p->conh, QVTS_ATTRDIALECT, 0, QVTS_IS_UINTEGER)
                                : QVTS_INVALID_HANDLE;
    if (!PELTO_PASSED(rc)) {
        PELTO_LOG(l, 2, "QVTSSetConnectAttr failed for QVTS_ATTRDIALECT (rc=0x%08xU)", (unsigned)rc);
        st = PELTO_ST_BADARG;
    }
    PELTO_RETURNS(l, "AuditParms", st);
    return st;
}

// Reads one identifier case through the connection in r->parms, so the parameter block must have
// been copied already. *out is written only when the status is 0.
static QVStatus readIdentifierCase(PELTO_INT *r, int32_t info, const char *infoName, int32_t *out,
                                   QVLogger *l)
{
    uint32_t v = 0;
    QVStatus st = peltoTS()->GetInfo(r->parms.conh, info, &v, QVTS_IS_UINTEGER, nullptr);
    if (st != 0) {
        PELTO_LOG(l, 2, "QVTSGetInfo/%hs failed", infoName);
        return st;
    }
    *out = (int32_t)v;
    PELTO_LOG(l, 2, "%hs=%s", infoName, IdentifierCaseAsText(*out));
    return 0;
}

static QVStatus InitParameters(PELTO_INT *r, const PELTO_PARMS *p, QVLogger *l)
{
    PELTO_ENTER(l, "%hs(0x%p,0x%p)", "InitParameters", (const void *)p, (void *)l);
    QVStatus st = 0;
    if (p == nullptr) {
        st = PELTO_ST_BADARG;
        PELTO_LOG(l, 3, "parameter block is required");
    } else if ((st = AuditParms(p, l)) != 0) {
        PELTO_LOG(l, 2, "AuditParms failed");
    } else {
        // Copied only after the audit, and before the two reads below, which take the connection
        // from it. The copy is shallow: its pointers still refer to the caller's objects.
        r->parms = *p;
        st = readIdentifierCase(r, QVTS_COLUMN_IDENTIFIER_CASE, "QVTS_COLUMN_IDENTIFIER_CASE",
                                &r->identifierCase, l);
        if (st == 0)
            st = readIdentifierCase(r, QVTS_COLUMN_QUOTED_IDENTIFIER_CASE,
                                    "QVTS_COLUMN_QUOTED_IDENTIFIER_CASE", &r->quotedIdentifierCase, l);
    }
    PELTO_RETURNS(l, "InitParameters", st);
    return st;
}

// The second tree is tried only when the first exists. On failure nothing is undone here;
// peltoCreate destroys the whole reader.
static QVStatus InitOutTabInfo(PELTO_INT *r, QVLogger *l)
{
    PELTO_ENTER(l, "%hs()", "InitOutTabInfo");
    QVStatus st = 0;
    PELTO_LOG(l, 2, "creating byname avl");
    r->outByName = peltoCreateTree(r);
    if (r->outByName == nullptr) {
        PELTO_LOG(l, 2, "failed to create byname avl");
        st = PELTO_ST_NOMEM;
    } else {
        PELTO_LOG(l, 2, "creating byvars avl");
        r->byVarTree = peltoCreateTree(r);
        if (r->byVarTree == nullptr) {
            PELTO_LOG(l, 2, "failed to create byvars avl");
            st = PELTO_ST_NOMEM;
        }
    }
    PELTO_RETURNS(l, "InitOutTabInfo", st);
    return st;
}

// Returns the finished reader, or null with the reason in parms->createStatus.
PELTO_INT *peltoCreate(PELTO_EXT *factory, PELTO_PARMS *parms, QVJournal *jnl, const char *name)
{
    QVLogger *l = peltoFactoryLogger(factory, PELTO_LOG_FACTORY);
    PELTO_ENTER(l, "%hs(0x%p, 0x%p, 0x%p, %hs)", "peltoCreate", (void *)factory, (void *)parms,
                (void *)jnl, name);
    QVStatus st = 0;
    PELTO_INT *r = nullptr;
    QVPoolParms pp;
    memset(&pp, 0, sizeof pp);
    pp.name = "PELTO object pool";
    // The pool comes first because the reader itself is allocated from it.
    QVPool *pool = Exported_QVHandle != nullptr ? Exported_QVHandle->PoolCreate(&pp) : nullptr;
    if (pool == nullptr) {
        st = PELTO_ST_NOPOOL;
        PELTO_LOG(l, 2, "qvPoolCreate failed");
        goto failed;
    }
    r = (PELTO_INT *)pool->ops->Alloc(pool, sizeof(PELTO_INT), QVM_ZERO);
    if (r == nullptr) {
        st = PELTO_ST_NOMEM;
        PELTO_LOG(l, 2, "qvmAlloc failed");
        // There is no reader to hand to peltoDestroy yet, so the pool is destroyed directly and
        // the jump skips the destroy label.
        pool->ops->Destroy(pool);
        goto failed;
    }
    // From here on a failure goes to peltoDestroy with a partly built reader. Its pool and factory
    // are therefore set before the first such jump, and fields not reached yet are still zero from
    // the allocation.
    memcpy(r->head.eye, "nevo", 4);
    r->head.genericDestroy = peltoGenericDestroy;
    r->pool = pool;
    r->factory = factory;
    if (name != nullptr) {
        // The copy includes the terminator and lives in the reader's pool, so the caller's string
        // need not outlive this call.
        r->head.name = (char *)zwMemDup(name, zwStrLen(name) + 1, pool);
        if (r->head.name == nullptr) {
            st = PELTO_ST_NOMEM;
            goto destroy;
        }
    }
    // Must come before LoadExtensions, which fails when this service is null.
    r->nls = (QVNls *)Exported_QVHandle->Service(QVNLS_SERVICE);
    if (!LoadExtensions(r, jnl, l)) {
        st = PELTO_ST_NOMEM;
        PELTO_LOG(l, 2, "LoadExtensions failed");
        goto destroy;
    }
    st = InitParameters(r, parms, l);
    if (!PELTO_PASSED(st)) {
        PELTO_LOG(l, 2, "InitParameters failed");
        goto destroy;
    }
    st = InitOutTabInfo(r, l);
    if (st != 0) {
        PELTO_LOG(l, 2, "InitOutTabInfo failed");
        goto destroy;
    }
    // Runs last, when the reader has its extensions, parameters and trees.
    peltoPostCreateAPI(r);
    PELTO_LOG(l, 3, "%hs returning 0x%p", "peltoCreate", (void *)r);
    return r;

// Falls through into the reporting below, so both kinds of failure log and store the status in one
// place.
destroy:
    peltoDestroy(r);
failed:
    PELTO_LOG(l, 2, "status=0x%08xU", (unsigned)st);
    PELTO_LOG(l, 2, "failed to create instance");
    PELTO_LOG(l, 3, "%hs returning NULL", "peltoCreate");
    // Without a parameter block there is nowhere to store the status, and only the log has it.
    if (parms != nullptr)
        parms->createStatus = st;
    return nullptr;
}

} // extern "C"

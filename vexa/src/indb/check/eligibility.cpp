// Whether a THREAD statement's thread program can run inside the database
// of its input: the gateway is asked what the database can run, and the
// answer becomes the program instance's in-database flags.
#include "indb/indb.h"
#include "indb/check/catalog_lookup.h"
#include "indb/publish/publish.h"

#include <string.h>

#include <qvkernel/tables/qviog.h>

#include "core/parm_flags.h"
#include "core/pelto_ext.h"
#include "core/table_records.h"
#include "frontend/refs/packages.h"
#include "host/extload.h"
#include "host/host.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"

#define QV(s) VEXA_QV(s)

namespace {

// The gateway of the thread instance, loaded on first use.
QVIOGGateway *gatewayOf(VEXA_INT *child)
{
    static const QVChar kName[] = {'q', 'v', 'i', 'o', 'g'};
    static const QVChar kIface[] = {'Q', 'V', 'I', 'O', 'G'};
    if (!child->qviog) {
        if (!child->qviogExt)
            child->qviogExt = qved_qvExtLoad(kName, 5, child->diagJnl, QVIOG_MAJOR, QVIOG_MINOR, QVIOG_REVISION,
                                             qved_getLogger(child, 3));
        if (!child->qviogExt)
            return nullptr;
        child->qviog = static_cast<QVIOGGateway *>(child->qviogExt->ops->Interface(child->qviogExt, kIface, 5,
                                                                                   child->diagJnl));
    }
    if (child->qviog)
        child->qviog->ops->SetJournal(child->qviog, child->diagJnl);
    return child->qviog;
}

void refuse(VEXA_INT *v, QVStatus why)
{
    qvedOutputErr(v, why);
    qvedOutputErr(v, VEXA_MSG_INDB_REFUSED);
    qvedOutputErr(v, VEXA_MSG_INDB_RUNS_HERE);
}

// A thread program that runs here after all: a SET that asked the data
// source for its whole statement reads every input itself again.
void readsEveryInput(VEXA_INT *child)
{
    for (VexaSetList *s = child->setObjects; s; s = s->next) {
        auto *r = s->set ? static_cast<PELTO_INT_HEAD *>(s->set->reader) : nullptr;
        if (r && !(s->set->flags & QVEDSET_ONETABLE))
            r->m.SetStmtAttr(reinterpret_cast<PELTO_INT *>(r), QVTS_ATTR_VORN_REQUESTED, 0, QVTS_IS_UINTEGER);
    }
}

int setCount(VEXA_INT *v)
{
    int n = 0;
    for (VexaSetList *s = v->setObjects; s; s = s->next)
        n += s->set != nullptr;
    return n;
}

// What the check found, logged on its way out.
struct Answer {
    int thread, data, sql, nthreads, localOut;
};

// The check after the gateway connection is open; the connect strings it
// gets are left in *in and *out for the caller to free.
QVStatus checkConnected(comp *c, VEXA_INT *child, QVIOGGateway *gw, QVIOGConnection *conn, QVEDSET *set,
                        int *parallel, Answer *a, QVChar **in, QVChar **out)
{
    VEXA_INT *v = c->vexa;
    QVLogger *l = qved_getLogger(child, VEXA_LOG_YALDIP_ANY);
    QVIOGCaps caps = {0, 0};
    if (conn->ops->Capabilities(conn, &caps) != 0 || caps.valid == 0) {
        refuse(v, VEXA_MSG_INDB_NO_CAPS);
        return VEXA_INDB_REFUSED_STATUS;
    }
    a->thread = (caps.bits & QVIOG_CAP_THREAD) != 0;
    a->sql = (caps.bits & QVIOG_CAP_SQL) != 0;
    a->nthreads = (caps.bits & QVIOG_CAP_NTHREAD) != 0;
    if (!a->thread) {
        refuse(v, VEXA_MSG_INDB_NO_ENGINE);
        return VEXA_INDB_REFUSED_STATUS;
    }
    // A SET that is more than the rows of one table runs there as the
    // reader's query of the whole statement: SQL the database must run.
    if (set && !(set->flags & QVEDSET_ONETABLE) && !a->sql) {
        qvedOutputErr(v, VEXA_MSG_INDB_NOT_WHOLE, set->line, qved_getKeywordByToken(int32_t(set->token)));
        qvedOutputErr(v, VEXA_MSG_INDB_REFUSED);
        qvedOutputErr(v, VEXA_MSG_INDB_RUNS_HERE);
        return VEXA_INDB_REFUSED_STATUS;
    }
    uint32_t runsData = 0;
    if (conn->ops->DataProgramQuery(conn, &runsData, set) != 0)
        runsData = 0;
    a->data = runsData != 0;

    VexaTableInfo *only = qved_tableInfo(c->outputList);
    if (!only || only->next || !only->catalog || !only->catalog->name)
        return 0;
    *in = qved_inputConnStr(child, c);
    if (!*in)
        return 0;
    qved_logConnStr(l, 4, QV("input connect string: %.*s"), *in, zwStrTLen(*in));
    VEXA_LOGF(l, 4, QV("output catalog name: %.*s"), int(only->catalog->namelen), only->catalog->name);
    *out = qved_catalogConnStr(child, c, child->pool, only->catalog->name, only->catalog->namelen);
    if (!*out)
        return 0;
    int64_t outLen = zwStrTLen(*out);
    qved_logConnStr(l, 4, QV("output connect string: %.*s"), *out, outLen);
    v->outConstr = static_cast<QVChar *>(qved_alloc(c, v->pool, size_t(outLen + 1) * sizeof(QVChar), QVM_ZERO));
    memcpy(v->outConstr, *out, size_t(outLen) * sizeof(QVChar));
    v->outConstrLen = int32_t(outLen);

    twocon_h two;
    memset(&two, 0, sizeof two);
    two.in = *in;
    two.inLen = uint32_t(zwStrTLen(*in));
    two.out = *out;
    two.outLen = uint32_t(outLen);
    QVStatus st = gw->ops->Compare(gw, &two);
    if (st != 0)
        return st;
    a->localOut = (two.result & QVIOG_LOCAL_OUT) != 0;
    qved_pfSet(v, VEXA_PF_INDBYALD);
    if (a->data)
        qved_pfSet(v, VEXA_PF_INDB2STAGE);
    if (a->sql)
        qved_pfSet(v, VEXA_PF_INDBSQL);
    if (a->localOut)
        qved_pfSet(v, VEXA_PF_INDBTAB);
    if (parallel)
        *parallel = a->nthreads;
    return 0;
}

void freeText(VEXA_INT *v, QVChar *t)
{
    if (t)
        v->pool->ops->Free(v->pool, t);
}

// The gateway connection of the input (unwindTo: the compile an
// out-of-memory in the catalog lookup unwinds, or none at run time).
QVIOGConnection *openConnection(VEXA_INT *child, comp *unwindTo, QVStatus *status)
{
    *status = 0;
    QVIOGGateway *gw = gatewayOf(child);
    if (!gw) {
        *status = VEXA_MSG_INDB_NO_GATEWAY;
        return nullptr;
    }
    int n = setCount(child);
    if (n != 1) {
        *status = n == 0 ? VEXA_MSG_INDB_NO_SET : VEXA_MSG_INDB_MANY_SETS;
        qvedOutputErr(child, *status);
        return nullptr;
    }
    QVChar *in = qved_inputConnStr(child, unwindTo);
    if (!in)
        return nullptr;
    int64_t inLen = zwStrTLen(in);
    child->indbDriver = InputDriverKind(child, in, inLen);
    if (child->indbDriver == 0) {
        freeText(child, in);
        refuse(child, VEXA_MSG_INDB_NO_ENGINE);
        return nullptr;
    }
    qviogalcon con;
    memset(&con, 0, sizeof con);
    con.kind = 2;
    con.constr = in;
    con.constrLen = uint32_t(inLen);
    *status = gw->ops->Connect(gw, &con);
    freeText(child, in);
    return *status == 0 ? static_cast<QVIOGConnection *>(con.conn) : nullptr;
}

} // namespace

extern "C" {

QVIOGConnection *vexaGetQviogConh(VEXA_INT *child, QVStatus *status)
{
    return openConnection(child, nullptr, status);
}

QVStatus vexaCheckEP(comp *c, VEXA_INT *child, int *parallel)
{
    if (!child)
        return 0;
    QVLogger *l = qved_getLogger(child, VEXA_LOG_YALDIP_ANY);
    VEXA_LOGF(l, 2, QV("entering %hs"), "vexaCheckEP");
    QVStatus st = 0;
    // The text sent to the database is the thread's body: its parameters
    // and their values, and the packages of this process's registry it
    // uses, stay here, so such a thread runs here.
    const auto *parms = static_cast<const VexaThreadParmTable *>(child->threadParmTable);
    const QVString *pkg = child->registeredPackage;
    if ((parms && parms->count > 0) || pkg) {
        if (parms && parms->count > 0)
            qvedOutputErr(c->vexa, VEXA_MSG_INDB_PARAMETERS);
        if (pkg)
            qvedOutputErr(c->vexa, VEXA_MSG_INDB_PACKAGE, int32_t(pkg->length), pkg->text);
        qvedOutputErr(c->vexa, VEXA_MSG_INDB_RUNS_HERE);
        readsEveryInput(child);
        return VEXA_INDB_REFUSED_STATUS;
    }
    QVIOGConnection *conn = openConnection(child, c, &st);
    if (!conn) {
        readsEveryInput(child);
        return st;
    }
    QVIOGGateway *gw = child->qviog;
    Answer a = {0, 0, 0, 0, 0};
    QVChar *inAgain = nullptr, *out = nullptr;
    st = checkConnected(c, child, gw, conn, GetInputFrom(child), parallel, &a, &inAgain, &out);
    freeText(child, inAgain);
    freeText(child, out);
    if (conn)
        conn->ops->Close(conn);
    if (!qved_pfTest(c->vexa, VEXA_PF_INDBYALD))
        readsEveryInput(child);
    VEXA_LOGF(l, 2, QV("runs thread? %d"), a.thread);
    VEXA_LOGF(l, 2, QV("runs data?   %d"), a.data);
    VEXA_LOGF(l, 2, QV("runs sql?    %d"), a.sql);
    VEXA_LOGF(l, 2, QV("numthreads?  %d"), a.nthreads);
    VEXA_LOGF(l, 2, QV("local out?   %d"), a.localOut);
    VEXA_LOGF(l, 2, QV("%hs returns %08x"), "vexaCheckEP", unsigned(st));
    return st;
}

static int sameFolded(const Sym *a, const Sym *b)
{
    if (a->namelen != b->namelen)
        return 0;
    for (int64_t i = 0; i < a->namelen; i++) {
        QVChar x = a->name[i], y = b->name[i];
        x = x >= 'A' && x <= 'Z' ? x + 32 : x;
        y = y >= 'A' && y <= 'Z' ? y + 32 : y;
        if (x != y)
            return 0;
    }
    return 1;
}

void vexaCheckINDBTab(comp *c, VEXA_INT *child)
{
    QVEDSET *set = GetInputFrom(child);
    if (!set || !set->tables || set->tables->next || setCount(child) != 1)
        return;
    VexaTableInfo *only = qved_tableInfo(c->outputList);
    if (!only || only->next)
        return;
    const QVEDSET_TAB *t = set->tables;
    if (!only->catalog || !t->catalog || !sameFolded(only->catalog, t->catalog))
        return;
    const Sym *is = t->schema, *os = only->schema;
    if ((is == nullptr) != (os == nullptr))
        return;
    if (is && (is->namelen != os->namelen || memcmp(is->name, os->name, size_t(is->namelen) * sizeof(QVChar))))
        return;
    qved_pfSet(c->vexa, VEXA_PF_INDBTAB);
}

} // extern "C"

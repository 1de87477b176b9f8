// Publishing a thread program through the in-database gateway: the
// connection and statement, the input, the keys and output lists, the
// publish block, then (unless the rows stay in the database) execute,
// describe, bind and the rows back.
#include "indb/publish/publish.h"

#include <string.h>

#include "core/parm_flags.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/log/log.h"
#include "host/text/qvtext.h"
#include "runtime/qvedset.h"
#include "sema/symtab.h"
#include "host/identifiers/identifiers.h"

// Turns two program texts and the instances' settings into one gateway publish, and brings the
// result rows back when they do not stay in the database. A VexaPublish record travels through the
// steps and holds what they make, so a step that fails just returns its status and vexaPubEnd
// releases the rest. The order matters: the connection yields the statement, the statement yields
// the lists and texts, and the parameter block then points at them. Publish decides, together with
// the block's table name, whether execute, bind and fetch follow.
#define QV(s) VEXA_QV(s)

// Stops the build when one of these masks no longer agrees with its bit number.
static_assert(qved_pfBitNumber(VEXA_PF_IPPAR) == VEXA_PFB_IPPAR &&
                  qved_pfBitNumber(VEXA_PF_IPPASSTHRU) == VEXA_PFB_IPPASSTHRU &&
                  qved_pfBitNumber(VEXA_PF_KEEPMODEL) == VEXA_PFB_KEEPMODEL &&
                  qved_pfBitNumber(VEXA_PF_INDBTAB) == VEXA_PFB_INDBTAB &&
                  qved_pfBitNumber(VEXA_PF_INDB2STAGE) == VEXA_PFB_INDB2STAGE,
              "the publish reads the parameter block's bits by these names");

namespace {

// These arrays have no terminator, and most calls pass their length as a plain number, such as 9
// for kPubName. A changed name needs its count changed at the call too.
constexpr QVChar kPubName[] = {'Y', 'A', 'L', 'D', 'I', 'P', 'P', 'U', 'B'};
constexpr QVChar kModelName[] = {'Y', 'A', 'L', 'D', 'I', 'P', 'M', 'O', 'D', 'E', 'L'};
constexpr QVChar kOwner[] = {'Y', 'A', 'L', 'D', 'I', 'P'};
constexpr QVChar kStorageVersion[] = {'1', '.', '0', '0', ' ', ' ', ' ', ' '};
constexpr QVChar kOrvRowNo[] = {'"', 'o', 'r', 'v', '_', 'r', 'o', 'w', 'n', 'o', '"'};
constexpr QVChar kTraceOpt[] = {'S', 'Q', 'L', '_', 'I', 'P', '_', 'T', 'R', 'A', 'C', 'E'};
constexpr QVChar kTraceAll[] = {'A', 'L', 'L'};
constexpr QVChar kMsgLevel[] = {'M', 'S', 'G', 'L', 'E', 'V', 'E', 'L'};
constexpr QVChar kLevelI[] = {'I'};

// Besides 0, the status 0x80fff801 lets the publish go on. Steps that compare with 0 directly do
// not accept it.
bool passed(QVStatus st) { return st == 0 || st == 0x80fff801u; }

// An inline text of the block: at most cap QVChars, the length beside it.
void inlineText(QVChar *dst, uint32_t *len, size_t cap, const QVChar *src, int64_t n)
{
    if (!src || n < 0)
        n = 0;
    // Longer text is cut without a message: 300 characters with a cap of 257 leave 257. No
    // terminator is written, so a reader must go by the length.
    if (size_t(n) > cap)
        n = int64_t(cap);
    if (n)
        memcpy(dst, src, size_t(n) * sizeof(QVChar));
    *len = uint32_t(n);
}

// Stores the pointer and copies nothing, so the text must live until the gateway is done with the
// block.
void textRef(QVIOGTextRef *r, const QVChar *text, int64_t len)
{
    r->text = text;
    r->len = uint32_t(len > 0 ? len : 0);
}

void option(QVIOGConnection *c, const QVChar *name, uint32_t n, const QVChar *value, uint32_t vn)
{
    QVIOGOptionValue v;
    memset(&v, 0, sizeof v);
    v.len = v.len2 = vn;
    v.text = value;
    c->ops->SetOption(c, name, n, &v, 2, 1);
}

QVEDSET *firstSet(VEXA_INT *v) { return GetInputFrom(v); }

// One BY key, descending where the key is, as an item of the list.
QVStatus keyItem(VexaPublish *p, const QVEDSET_BYKEY *k, QVIOGList *list, int32_t kind)
{
    QVIOGText *t = qved_pubText(p, k->name, k->namelen, 1);
    if (!t)
        return VEXA_MSG_PUB_NO_TEXT;
    // The direction is a flag of the text object and is set before the text goes into the list.
    if (k->descending)
        t->flags |= QVIOG_TEXT_DESCENDING;
    return qved_pubItem(p, list, kind, t);
}

// Partition and order keys of the thread's BY variables (step 6).
QVStatus threadKeys(VexaPublish *p, QVEDSET *set)
{
    VEXA_INT *prog = p->prog, *thread = p->thread;
    uint32_t caps = p->stmt->ops->Capabilities(p->stmt);
    // A statement able to partition switches partitioning on for both instances and reports it. If
    // either instance has the flag already, nothing is changed here and no message is given.
    if ((caps & QVIOG_STMT_CAP_PARTITION) && !qved_pfTest(prog, VEXA_PF_IPPAR) &&
        !qved_pfTest(thread, VEXA_PF_IPPAR)) {
        qvedOutputErr(prog, VEXA_MSG_PUB_PARTITIONED);
        qved_pfSet(prog, VEXA_PF_IPPAR);
        qved_pfSet(thread, VEXA_PF_IPPAR);
    }
    // The first BY key alone is the partition key, while the whole list becomes order keys: BY a b
    // partitions by a and orders by a, then b. The caller has checked that there is at least one
    // key.
    QVEDSET_BYKEY *first = set->byKeys;
    if (qved_pfTest(prog, VEXA_PF_IPPAR) || qved_pfTest(thread, VEXA_PF_IPPAR)) {
        QVIOGText *t = qved_pubText(p, first->name, first->namelen, 0);
        if (!t)
            return VEXA_MSG_PUB_NO_TEXT;
        // Called directly because qved_pubItem would report QV_NOTSUP as a failed add. Here that
        // status gets its own message and the publish goes on with the order keys.
        QVStatus st = p->inputs->ops->AddItem(p->inputs, QVIOG_ITEM_PARTITION, t, nullptr, nullptr);
        if (st == QV_NOTSUP) {
            qvedOutputErr(prog, VEXA_MSG_PUB_NO_PARTITION);
        } else if (st != 0) {
            qvedOutputErr(prog, VEXA_MSG_PUB_ADD_ITEM);
            return st;
        }
    }
    for (QVEDSET_BYKEY *k = set->byKeys; k; k = k->next) {
        QVStatus st = keyItem(p, k, p->inputs, QVIOG_ITEM_ORDER);
        if (st != 0)
            return st;
    }
    // For a MERGE the row number column comes last in the order, so it decides among rows whose BY
    // values are equal.
    if (set->token == QVEDSET_TOKEN_MERGE) {
        QVIOGText *t = qved_pubText(p, kOrvRowNo, 11, 0);
        if (!t)
            return VEXA_MSG_PUB_NO_TEXT;
        return qved_pubItem(p, p->inputs, QVIOG_ITEM_ORDER, t);
    }
    return 0;
}

// The program's own BY variables (step 9).
QVStatus programKeys(VexaPublish *p, QVEDSET *set)
{
    VEXA_INT *prog = p->prog;
    if (qved_pfTest(prog, VEXA_PF_IPPASSTHRU))
        return 0;
    // With a data program in the database, the keys order that program's input. Otherwise they go
    // as BY items behind the columns in the thread's output list.
    bool toData = qved_pfTest(prog, VEXA_PF_INDBTAB) && qved_pfTest(prog, VEXA_PF_INDB2STAGE);
    for (QVEDSET_BYKEY *k = set->byKeys; k; k = k->next) {
        QVStatus st = toData ? keyItem(p, k, p->dataOrder, QVIOG_ITEM_ORDER) : keyItem(p, k, p->outputs, QVIOG_ITEM_BY);
        if (st != 0)
            return st;
    }
    return 0;
}

// The number in where serves the message alone: it tells which of the lists could not be made.
QVIOGList *newList(VexaPublish *p, int32_t where)
{
    QVIOGList *l = p->stmt->ops->NewList(p->stmt);
    if (!l)
        qvedOutputErr(p->prog, VEXA_MSG_PUB_NO_OBJECT, where);
    return l;
}

// Whether a variable of the program retains its value across rows.
bool retains(VEXA_INT *v)
{
    htbl *g = v->globalScope;
    if (!g)
        return false;
    htbl_itr it;
    for (htbl_itr_first(&it, g); it.cur; htbl_itr_next(&it))
        if (it.cur->flags & (VEXA_SYMF_RETAIN | VEXA_SYMF_IRETAIN))
            return true;
    return false;
}

// A table option's text without its surrounding pair (open, close).
void optionText(QVChar *dst, uint32_t *len, size_t cap, const QVChar *src, int64_t n, QVChar open, QVChar close)
{
    // Takes off one outer pair: (cust_id) with length 9 becomes cust_id with length 7. The test
    // for two characters keeps a lone quote, which is both first and last, from giving a negative
    // length.
    if (src && n >= 2 && src[0] == open && src[n - 1] == close) {
        src++;
        n -= 2;
    }
    inlineText(dst, len, cap, src, n);
}

// Step 15: the output stays in the database.
void localOutput(VexaPublish *p, bool retaining, const QVString *dataText)
{
    VEXA_INT *prog = p->prog;
    qviogyaldparms *b = p->parms;
    VEXAC_TABLE_INT *out = prog->outputTables;
    QVEDSET *set = firstSet(p->thread);
    const QVEDSET_TAB *in = set ? set->tables : nullptr;
    if (in && in->schemaName)
        inlineText(b->dbTableSchema, &b->dbTableSchemaLen, 256, in->schemaName, in->schemaLen);
    if (out) {
        inlineText(b->dbTableName, &b->dbTableNameLen, 257, out->name, out->namelen);
        optionText(b->dbTableIndex, &b->dbTableIndexLen, 257, out->partitionKey, out->partitionKeyLen, '(', ')');
        optionText(b->dbTableOptions, &b->dbTableOptionsLen, 256, out->createOpts, out->createOptsLen, '\'', '\'');
    }
    b->tableFlags = QVIOG_TABLE_LOCAL;
    textRef(&b->outconstr, prog->outConstr, prog->outConstrLen);
    // Pass-through is tested first, so it wins when the two-stage flag is set as well.
    if (qved_pfTest(prog, VEXA_PF_IPPASSTHRU)) {
        qvedOutputErr(prog, VEXA_MSG_PUB_WRITTEN_THERE);
    } else if (!qved_pfTest(prog, VEXA_PF_INDB2STAGE)) {
        // The thread still runs inside the database; only its rows are
        // not written there.
        qvedOutputErr(prog, VEXA_MSG_PUB_COME_BACK, set ? set->line : 0);
        // A length of 0 tells publishSteps that the rows come back. It has to be set after the
        // name was copied in above.
        b->dbTableNameLen = 0;
    } else {
        qvedOutputErr(prog, VEXA_MSG_PUB_STAGED_THERE);
        // Retained values get a message when more than one data thread runs.
        if (retaining && prog->indbDataThreads > 1)
            qvedOutputErr(prog, VEXA_MSG_PUB_RETAIN_THREADS);
        textRef(&b->modelDataPgm, dataText->text, dataText->length);
    }
}

// Steps 17 to 19: run the programs and read their rows.
QVStatus runAndFetch(VexaPublish *p)
{
    VEXA_INT *prog = p->prog, *thread = p->thread;
    QVIOGStatement *s = p->stmt;
    QVStatus st = s->ops->Execute(s, qved_pfTest(prog, VEXA_PF_ANSIMODE) ? 0 : 1);
    if (st != 0) {
        qvedOutputErr(prog, VEXA_MSG_PUB_EXECUTE);
        return st;
    }
    int32_t n = 0;
    st = s->ops->ResultColumns(s, &n);
    if (st != 0) {
        qvedOutputErr(prog, VEXA_MSG_PUB_NO_RESULT);
        return st;
    }
    // The result must have as many columns as the output list counted in p, because the bind
    // elements are laid out from the row table and not from the result.
    if (n != p->ncolumns) {
        qvedOutputErr(prog, VEXA_MSG_PUB_RESULT_COUNT);
        return VEXA_MSG_PUB_RESULT_COUNT;
    }
    VEXAC_TABLE_INT *rows = thread->rowsetTable;
    QVIOGBind bind;
    memset(&bind, 0, sizeof bind);
    bind.count = uint32_t(n);
    bind.one = 1;
    bind.recordLength = rows ? uint64_t(rows->reclen) : 0;
    bind.flags |= QVIOG_BIND_FLAGS;
    st = s->ops->Describe(s, &bind);
    if (!passed(st)) {
        qvedOutputErr(prog, VEXA_MSG_PUB_DESCRIBE);
        return st;
    }
    // Room for at least one element, so that a result without columns does not ask for zero bytes.
    size_t bytes = sizeof(QVIOGBindElement) * size_t(n > 0 ? n : 1);
    // Kept in p at once, so that vexaPubEnd frees the elements also when binding or fetching
    // fails.
    p->elements = static_cast<QVIOGBindElement *>(prog->pool->ops->Alloc(prog->pool, bytes, QVM_ZERO));
    if (!p->elements) {
        qvedOutputErr(prog, VEXA_MSG_PUB_NOMEM);
        return QV_NOMEM;
    }
    bind.elements = p->elements;
    // Replaces the column count with the number of elements really filled, which may be smaller.
    bind.count = uint32_t(qved_pubBindElements(rows, p->elements, n));
    st = s->ops->Bind(s, &bind);
    if (!passed(st)) {
        qvedOutputErr(prog, VEXA_MSG_PUB_BIND);
        return st;
    }
    st = s->ops->StartFetch(s, &bind);
    if (!passed(st)) {
        qvedOutputErr(prog, VEXA_MSG_PUB_START_FETCH);
        return st;
    }
    QVIOGFetch f;
    memset(&f, 0, sizeof f);
    f.stmt = s;
    QVEDSET *set = qved_setFromStatement(prog);
    // Rows without BY variables can be handed on block by block; with them, the BY-aware reader
    // takes over.
    if (!set || !set->byKeys)
        return qved_pubFetchPlain(p, &f);
    return qved_INDBGetDataBy(prog, thread, &f);
}

QVStatus publishSteps(VexaPublish *p, const QVString *threadText, const QVString *dataText)
{
    VEXA_INT *prog = p->prog, *thread = p->thread;
    QVEDSET *threadSet = firstSet(thread);
    QVEDSET *progSet = qved_setFromStatement(prog);
    QVStatus st = 0;
    // Stored in p before the check, so a connection that comes with a failing status is still
    // closed at the end.
    p->conn = vexaGetQviogConh(thread, &st);
    if (!p->conn || st != 0) {
        // No connection is a failure also when the step only reported.
        qvedOutputErr(prog, VEXA_MSG_PUB_NO_CONNECTION);
        return st != 0 ? st : VEXA_MSG_PUB_NO_CONNECTION;
    }
    // Set before the statement is opened. A logger on the program instance is enough to ask for
    // the trace, even without the trace flag.
    if (qved_pfTest(prog, VEXA_PF_TRACE) || qved_getLogger(prog, VEXA_LOG_YALDIP_ANY)) {
        option(p->conn, kTraceOpt, 12, kTraceAll, 3);
        option(p->conn, kMsgLevel, 8, kLevelI, 1);
    }
    p->stmt = p->conn->ops->OpenStatement(p->conn, 0);
    if (!p->stmt) {
        qvedOutputErr(prog, VEXA_MSG_PUB_NO_STATEMENT);
        return VEXA_MSG_PUB_NO_STATEMENT;
    }
    if (!(p->inputs = newList(p, 1510)))
        return VEXA_MSG_PUB_NO_OBJECT;
    QVLogger *l = qved_getLogger(prog, VEXA_LOG_YALDIP_ANY);
    if (!IsaOneTableSet(thread)) {
        VEXA_LOGF(l, 4, QV("Using SQL Pushdown"));
        st = qved_pubPushdown(p);
    } else {
        VEXA_LOGF(l, 4, QV("Using Model Interface"));
        st = qved_pubModelInput(p);
    }
    // The input steps may answer the tolerated status 0x80fff801, which a comparison with 0 would
    // turn into a failure.
    if (!passed(st))
        return st;
    if (threadSet && threadSet->byKeys && (st = threadKeys(p, threadSet)) != 0)
        return st;
    // Made in sequence and stored in p, so if the second or third fails, the earlier ones are
    // still released.
    if (!(p->outputs = newList(p, 1654)) || !(p->dataOutputs = newList(p, 1661)) || !(p->dataOrder = newList(p, 1668)))
        return VEXA_MSG_PUB_NO_OBJECT;
    bool passthru = qved_pfTest(prog, VEXA_PF_IPPASSTHRU) != 0;
    bool localTab = qved_pfTest(prog, VEXA_PF_INDBTAB) != 0;
    // The thread's rows go straight into the output table when it is local and passed through; in
    // the other cases they have the rowset's layout.
    VEXAC_TABLE_INT *outTable = localTab && passthru ? prog->outputTables : thread->rowsetTable;
    if ((st = qved_pubOutputList(p, p->outputs, outTable, nullptr)) != 0)
        return st;
    if (progSet && progSet->byKeys && (st = programKeys(p, progSet)) != 0)
        return st;

    // The zeroed block matters: lengths that are not filled in stay 0, and localOutput leaves the
    // table name's length alone when there is no output table.
    p->parms = static_cast<qviogyaldparms *>(prog->pool->ops->Alloc(prog->pool, sizeof(qviogyaldparms), QVM_ZERO));
    if (!p->parms) {
        qvedOutputErr(prog, VEXA_MSG_PUB_NOMEM);
        return QV_NOMEM;
    }
    qviogyaldparms *b = p->parms;
    inlineText(b->name, &b->nameLen, 257, kPubName, 9);
    b->pubFlags = qved_pfTest(prog, VEXA_PF_KEEPMODEL) ? QVIOG_PUB_KEEPMODEL : QVIOG_PUB_DEFAULT;
    memcpy(b->storageVersion, kStorageVersion, sizeof kStorageVersion);
    // Has to run before the block is completed, since it makes the XML that modelFormats points
    // at.
    if ((st = qved_pubFormats(p)) != 0)
        return st;
    textRef(&b->modelName, kModelName, 11);
    textRef(&b->modelPgm, threadText->text, threadText->length);
    textRef(&b->modelOwner, kOwner, 6);
    b->inputModel = p->inputs;
    b->numThreads = int32_t(prog->indbThreads);
    b->dataByList = p->dataOrder;
    b->dataOutList = p->dataOutputs;
    if (p->formatsXml)
        textRef(&b->modelFormats, p->formatsXml->text, p->formatsXml->length);
    if (localTab && qved_pfTest(prog, VEXA_PF_INDB2STAGE) && !passthru) {
        // From here the count describes the data program's columns instead of the thread's.
        p->ncolumns = 0;
        if ((st = qved_pubOutputList(p, p->dataOutputs, prog->outputTables, nullptr)) != 0)
            return st;
    }
    bool retaining = false;
    // With one data thread or none, the one-thread flag is set and numDataThreads stays 0. The
    // symbol scan for retained variables is made for several threads, where its answer is needed.
    if (prog->indbDataThreads <= 1) {
        b->twoStageFlags |= QVIOG_TWOSTAGE_ONE_THREAD;
    } else {
        retaining = retains(prog);
        b->numDataThreads = int32_t(prog->indbDataThreads);
    }
    bool local = false;
    if (localTab) {
        localOutput(p, retaining, dataText);
        // A refused local output (no data program there) comes back here.
        local = b->dbTableNameLen > 0;
    }
    b->outSelYALDPgm = p->outputs;
    LogQVIOGParms(l, b);
    st = p->stmt->ops->Publish(p->stmt, b);
    // QV_NOTSUP is no failure here: the run continues with execute and fetch, even when the output
    // was meant to stay in the database.
    if (st != 0 && st != QV_NOTSUP) {
        qvedOutputErr(prog, VEXA_MSG_PUB_PUBLISH);
        return st;
    }
    if (st == 0 && local)
        return 0; // the rows stay in the database
    return runAndFetch(p);
}

void releaseList(QVIOGList **l)
{
    if (*l)
        (*l)->ops->Destroy(*l);
    *l = nullptr;
}

// Works after a publish that stopped at any step, because members not yet made are null. It needs
// prog, whose pool owns the memory.
void vexaPubEnd(VexaPublish *p)
{
    VEXA_INT *prog = p->prog;
    // The block refers to this text without a copy, so it is freed here, after the publish, and
    // not earlier.
    if (prog->outConstr) {
        prog->pool->ops->Free(prog->pool, prog->outConstr);
        prog->outConstr = nullptr;
        prog->outConstrLen = 0;
    }
    releaseList(&p->inputs);
    releaseList(&p->outputs);
    releaseList(&p->dataOutputs);
    releaseList(&p->dataOrder);
    if (p->elements)
        prog->pool->ops->Free(prog->pool, p->elements);
    if (p->parms)
        prog->pool->ops->Free(prog->pool, p->parms);
    if (p->formatsXml)
        p->formatsXml->ops->Destroy(p->formatsXml);
    // The statement was opened on the connection and is closed before it.
    if (p->stmt)
        p->stmt->ops->Close(p->stmt);
    if (p->conn)
        p->conn->ops->Close(p->conn);
    p->elements = nullptr;
    p->parms = nullptr;
    p->formatsXml = nullptr;
    p->stmt = nullptr;
    p->conn = nullptr;
}

} // namespace

extern "C" {

QVStatus vexaPubINDBYALD(VEXA_INT *prog, VEXA_INT *thread, QVString *threadText, QVString *dataText)
{
    QVLogger *l = qved_getLogger(prog, VEXA_LOG_YALDIP_ANY);
    VEXA_LOGF(l, 2, QV("entering %hs"), "vexaPubINDBYALD");
    VexaPublish p;
    // Zeroed so that vexaPubEnd can tell what was made from what was not.
    memset(&p, 0, sizeof p);
    p.prog = prog;
    p.thread = thread;
    // A missing argument answers QV_INVALID before any step runs. The cleanup still follows when
    // there is a prog, and that includes its output connect string.
    QVStatus st = prog && thread && threadText && dataText ? publishSteps(&p, threadText, dataText) : QV_INVALID;
    if (prog)
        vexaPubEnd(&p);
    VEXA_LOGF(l, 2, QV("exiting %hs"), "vexaPubINDBYALD");
    return st;
}

int32_t IsaOneTableSet(VEXA_INT *v)
{
    QVEDSET *set = GetInputFrom(v);
    return set && (set->flags & QVEDSET_ONETABLE) ? 1 : 0;
}

QVIOGText *qved_pubText(VexaPublish *p, const QVChar *text, int64_t len, int normalise)
{
    QVIOGText *t = p->stmt->ops->NewText(p->stmt);
    if (!t) {
        qvedOutputErr(p->prog, VEXA_MSG_PUB_NO_TEXT);
        return nullptr;
    }
    if (t->ops->Append(t, text, len) != 0) {
        qvedOutputErr(p->prog, VEXA_MSG_PUB_APPEND);
        t->ops->Destroy(t);
        return nullptr;
    }
    // Names that start with a double quote keep their exact spelling, as "orv_rowno" must; an
    // empty text is left alone because it has no first character to test.
    if (normalise && len > 0 && text[0] != '"')
        t->ops->Normalize(t);
    return t;
}

// Reports every status other than 0, so callers just pass it on.
QVStatus qved_pubItem(VexaPublish *p, QVIOGList *list, int32_t kind, QVIOGText *t)
{
    QVStatus st = list->ops->AddItem(list, kind, t, nullptr, nullptr);
    if (st != 0)
        qvedOutputErr(p->prog, VEXA_MSG_PUB_ADD_ITEM);
    return st;
}

} // extern "C"

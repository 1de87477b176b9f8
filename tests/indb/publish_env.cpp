/*
 * Stands up a program instance and a thread instance that share one buffer set, publishes through
 * the scripted gateway, and records what comes back. The constructor wires the instances and
 * points the thread's store callback at keep, which copies each block into got and blockSizes. A
 * test calls threadReads before threadBy or inputOptions, since both write into the SET object it
 * makes, and run installs the gateway script before it publishes. The reader's attribute callback
 * finds the environment through a file-level pointer, so only one PubEnv may be live at a time.
 */
#include "publish_env.h"

#include <gtest/gtest.h>

#include <cstring>

#include <qvkernel/containers/qveaa.h>
#include <qvkernel/containers/qveai.h>
#include <qvkernel/runtime/qvefmt.h>
#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>
#include <qvkernel/tables/qvevp.h>
#include <qvkernel/tables/ts.h>

#include "core/parm_flags.h"
#include "host/names/names.h"
#include "runtime/threads/sort_thread.h"

namespace yaldtest {

std::u32string Q32(const std::string &s) { return q(s); }

// A null pointer reads as "<null>", so a test can tell an absent text from an empty one. n counts
// characters, not bytes.
std::string blockText(const QVChar *t, size_t n) { return t ? u8(t, int64_t(n)) : std::string("<null>"); }

namespace {

// readerAttr ignores its handle argument and is given no other context, so it reaches
// uniqueCatalog and vorn through this pointer. The constructor sets it and the destructor clears
// it.
PubEnv *gEnv;

// Copies the text whole with its terminator or not at all. buflen is in bytes while *outlen is in
// characters without the terminator: "incat" needs (5 + 1) * 4 = 24 bytes and reports 5. A null or
// short buffer still yields the length and status 0.
QVStatus answer(const std::u32string &t, void *value, int32_t buflen, int32_t *outlen)
{
    int32_t n = int32_t(t.size());
    if (value && buflen >= int32_t(sizeof(QVChar)) * (n + 1)) {
        std::memcpy(value, t.data(), sizeof(QVChar) * size_t(n));
        static_cast<QVChar *>(value)[n] = 0;
    }
    if (outlen)
        *outlen = n;
    return 0;
}

QVStatus readerAttr(PELTO_INT *, int32_t attr, void *value, int32_t buflen, int32_t *outlen)
{
    if (attr == QVTS_ATTR_QVSQL_UNIQUE_CATALOG)
        return answer(gEnv->uniqueCatalog, value, buflen, outlen);
    if (attr == QVTS_ATTR_VORN_LEN) {
        // This length counts the terminator, unlike the one answer reports: a text of 3 characters
        // gives 4. An empty text gives 0, not 1.
        uint32_t n = gEnv->vorn.empty() ? 0 : uint32_t(gEnv->vorn.size() + 1);
        std::memcpy(value, &n, sizeof n);
        return 0;
    }
    if (attr == QVTS_ATTR_VORN_TEXT)
        return answer(gEnv->vorn, value, buflen, outlen);
    // Any other attribute gets a nonzero status and leaves value and outlen untouched.
    return 1;
}

// Unpacks rows by fixed offsets that must match the moves set in the constructor: k at 0, name at
// 8, its length at 16, x at 24. h is the PubEnv stored in storeBufferH.
QVStatus keep(void *h, void *block)
{
    auto *e = static_cast<PubEnv *>(h);
    auto *b = static_cast<QVESQLBBlock *>(block);
    auto *meta = static_cast<QVED_BLOCKMETA *>(b->meta);
    // One entry per hand-off, so a test can see how the rows were split into blocks as well as
    // their total.
    e->blockSizes.push_back(size_t(b->recordCount));
    for (uint64_t i = 0; i < b->recordCount; i++) {
        const char *row = static_cast<const char *>(b->data) + i * b->recordLength;
        PubRow r{};
        std::memcpy(&r.k, row, 4);
        int64_t len = 0;
        std::memcpy(&len, row + 16, 8);
        // A negative length becomes an empty name; cast straight to size_t it would be an enormous
        // count.
        r.name.assign(row + 8, size_t(len > 0 ? len : 0));
        std::memcpy(&r.x, row + 24, 8);
        r.byChange = -1;
        // The entry is a pointer to one of the program's BY keys and is turned into its position
        // by comparing addresses. With keys a and b, a pointer to b gives 1; a pointer found
        // nowhere in the list gives the list's length. programBy must have run before blocks with
        // such entries arrive.
        if (meta && meta->byChanges && meta->byChanges[i]) {
            int at = 0;
            for (QVEDSET_BYKEY *k = e->progSet->byKeys; k && k != meta->byChanges[i]; k = k->next)
                at++;
            r.byChange = at;
        }
        e->got.push_back(r);
    }
    // The block goes back only after its rows are copied, and it does so even when handOffAnswer
    // reports a failure to the caller.
    qved_releaseBlock(b);
    return e->handOffAnswer;
}

// Pushes at the head, so the set added last comes first. The node is pool memory and is not freed
// on its own.
void addSet(TestPool &pool, VEXA_INT *v, QVEDSET *set)
{
    auto *node = static_cast<VexaSetList *>(pool.pool->ops->Alloc(pool.pool, sizeof(VexaSetList), QVM_ZERO));
    node->set = set;
    node->next = v->setObjects;
    v->setObjects = node;
}

QVChar *text32(CompEnv &env, const std::string &s) { return env.poolText(q(s)); }

// The name and wname fields share one pool text, and storsize and length take the same size, so
// this fits only columns whose two sizes are equal.
void column(CompEnv &env, Sym &s, const char *name, uint32_t type, int32_t sqltype, int64_t size)
{
    std::memset(&s, 0, sizeof s);
    s.name = text32(env, name);
    s.namelen = int32_t(std::strlen(name));
    s.wname = s.name;
    s.wnamelen = s.namelen;
    s.type = type;
    s.sqltype = sqltype;
    s.storsize = size;
    s.length = size;
    s.cei = type == VEXA_TypeCharString ? 20 : 0;
}

// For a value, pair is the record offset of the indicator or length that goes with it; the
// indicator and length moves themselves carry 0.
VexaMove move(int64_t offset, int64_t length, uint32_t kind, Sym *s, int64_t pair)
{
    VexaMove m{};
    m.offset = offset;
    m.length = length;
    m.kind = kind;
    m.sym = s;
    m.pair = pair;
    return m;
}

} // namespace

PubEnv::PubEnv()
{
    // Set before anything can ask the reader for an attribute.
    gEnv = this;
    prog = env.vexa();
    prog->pool = progPool.pool;
    thread.vexa()->pool = threadPool.pool;
    catlib()->Clear();
    defineCatalog("incat", "DRIVER=TERADATA;DBC=td1;PWD=secret");
    gatewayScript()->ops->Set(gatewayScript(), nullptr);
    reader.m.GetStmtAttr = readerAttr;
    VEXA_INT *t = thread.vexa();
    auto *bf = static_cast<QVESQLBFactory *>(sqlb.interface(QVESQLB_INTERFACE));
    bufs = bf->ops->CreateSet(bf, "publish test buffers");
    // Both instances borrow the same buffer set and the same extension factories, so the
    // destructor clears both pointers but destroys the set once.
    for (VEXA_INT *v : {prog, t}) {
        v->bufferSet = bufs;
        v->qvevp = static_cast<QVEVPFactory *>(evp.interface(QVEVP_INTERFACE));
        v->qvequ = static_cast<QVEQUFactory *>(equ.interface(QVEQU_INTERFACE));
        v->qvstring = stringFactory();
        v->qveaa = static_cast<QVEAAFactory *>(aa.interface(QVEAA_INTERFACE));
        v->qveai = static_cast<QVEAIFactory *>(ai.interface(QVEAI_INTERFACE));
    }
    column(env, cols[0], "k", VEXA_TypeInt, QVTS_INTEGER, 4);
    column(env, cols[1], "name", VEXA_TypeCharString, QVTS_CHAR, 8);
    column(env, cols[2], "x", VEXA_TypeDouble, QVTS_DOUBLE, 8);
    // The first three moves carry values and the last three their companions. In the 40-byte
    // record k takes bytes 0 to 3 with its indicator at 4, name takes 8 to 15 with its length at
    // 16, and x takes 24 to 31 with its indicator at 32. The pair of moves[1] is therefore 16, the
    // offset of moves[4].
    moves[0] = move(0, 4, VEXA_MOVE_V4, &cols[0], 4);
    moves[1] = move(8, 8, VEXA_MOVE_CHAR, &cols[1], 16);
    moves[2] = move(24, 8, VEXA_MOVE_V8, &cols[2], 32);
    moves[3] = move(4, 1, VEXA_MOVE_IND1, &cols[0], 0);
    moves[4] = move(16, 8, VEXA_MOVE_LEN8, &cols[1], 0);
    moves[5] = move(32, 1, VEXA_MOVE_IND1, &cols[2], 0);
    rows.moves = moves;
    rows.nmoves = 6;
    rows.ncols = 3;
    rows.reclen = 40;
    rows.role = VEXA_TROLE_ROWSET;
    // The generator's record length must equal rows.reclen, because keep steps through a block by
    // the block's own recordLength.
    rows.bufgen = t->bufferSet->ops->CreateGenerator(t->bufferSet, "publish test rows", 40, nullptr);
    t->rowsetTable = &rows;
    t->storeBufferFP = keep;
    t->storeBufferH = this;
    prog->indbThreads = 3;
}

// Tears down in dependency order: the generator before the buffer set it came from, and the
// used-format tables before the format object whose records they point to.
PubEnv::~PubEnv()
{
    if (rows.bufgen)
        static_cast<QVESQLBGenerator *>(rows.bufgen)->ops->Destroy(static_cast<QVESQLBGenerator *>(rows.bufgen));
    VEXA_INT *t = thread.vexa();
    for (VEXA_INT *v : {prog, t}) {
        if (v->programHash)
            static_cast<QVEAA *>(v->programHash)->ops->Destroy(static_cast<QVEAA *>(v->programHash));
        v->programHash = nullptr;
    }
    if (formats)
        formats->ops->Destroy(formats);
    t->formatObject = nullptr;
    if (t->qviogExt)
        t->qviogExt->ops->Destroy(t->qviogExt);
    t->qviogExt = nullptr;
    t->qviog = nullptr;
    for (VEXA_INT *v : {prog, t})
        v->bufferSet = nullptr;
    if (bufs)
        bufs->ops->Destroy(bufs);
    // rows, progOut and setPool are declared after the two instances and so are destroyed before
    // them. Clearing these pointers keeps the instances from holding addresses of dead objects.
    thread.vexa()->rowsetTable = nullptr;
    thread.vexa()->setObjects = nullptr;
    prog->setObjects = nullptr;
    prog->outputTables = nullptr;
    catlib()->Clear();
    gEnv = nullptr;
}

// Must come before threadBy and inputOptions. The table chain is built in both modes; only
// QVEDSET_ONETABLE tells a plain table read from a pushed-down query. A null schema leaves
// tab->schema null, giving a two-level name.
void PubEnv::threadReads(bool sql, const char *schema)
{
    threadSet = static_cast<QVEDSET *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(QVEDSET), QVM_ZERO));
    threadSet->token = QVEDSET_TOKEN_SET;
    threadSet->line = 3;
    threadSet->flags = sql ? 0 : QVEDSET_ONETABLE;
    threadSet->reader = &reader;
    threadSet->pool = setPool.pool;
    threadSet->vexa = thread.vexa();
    auto *tab = static_cast<QVEDSET_TAB *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(QVEDSET_TAB), QVM_ZERO));
    auto *info = static_cast<VexaTableInfo *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(VexaTableInfo), QVM_ZERO));
    // Fills in just the name and its length; every other field stays zero from the allocation.
    auto sym = [&](const char *n) {
        auto *s = static_cast<Sym *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(Sym), QVM_ZERO));
        s->name = text32(env, n);
        s->namelen = int32_t(std::strlen(n));
        return s;
    };
    tab->catalog = sym("incat");
    tab->schema = schema ? sym(schema) : nullptr;
    info->table = sym("intab");
    tab->table = info;
    // With a single table, the head and the tail of the list are the same node.
    threadSet->tables = threadSet->lastTable = tab;
    addSet(setPool, thread.vexa(), threadSet);
}

QVEDSET_BYKEY *PubEnv::byKey(const std::string &name)
{
    auto *k = static_cast<QVEDSET_BYKEY *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(QVEDSET_BYKEY), QVM_ZERO));
    k->name = text32(env, name);
    k->namelen = int64_t(name.size());
    return k;
}

// The order of names matters: keep reports a BY change as an index into this list.
void PubEnv::programBy(const std::vector<std::string> &names)
{
    progSet = static_cast<QVEDSET *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(QVEDSET), QVM_ZERO));
    progSet->token = QVEDSET_TOKEN_SET;
    progSet->pool = setPool.pool;
    progSet->vexa = prog;
    // tail points at the link to fill next, so keys keep the order given and an empty list leaves
    // byKeys null.
    QVEDSET_BYKEY **tail = &progSet->byKeys;
    for (const std::string &n : names) {
        *tail = byKey(n);
        tail = &(*tail)->next;
    }
    addSet(setPool, prog, progSet);
}

// A leading '-' marks a descending key and is cut off: "-k" becomes the name k with descending
// set. The list is written from its head, so a second call replaces the first one's keys.
void PubEnv::threadBy(const std::vector<std::string> &names)
{
    QVEDSET_BYKEY **tail = &threadSet->byKeys;
    for (const std::string &n : names) {
        bool desc = n[0] == '-';
        *tail = byKey(desc ? n.substr(1) : n);
        (*tail)->descending = desc;
        tail = &(*tail)->next;
    }
}

htbl *PubEnv::names_(const std::vector<std::string> &list)
{
    htbl *h = qved_allocHash(env.c, env.compPool, 16);
    for (const std::string &n : list)
        symIn(h, n, VEXA_SymVar, VEXA_TypeDouble);
    return h;
}

// Hands back zeroed options already attached to the input table, so the caller just sets the
// fields it needs. Another call attaches a fresh set and drops the earlier settings.
VexaTableOptions *PubEnv::inputOptions()
{
    auto *o = static_cast<VexaTableOptions *>(setPool.pool->ops->Alloc(setPool.pool, sizeof(VexaTableOptions), QVM_ZERO));
    threadSet->tables->table->options = o;
    return o;
}

// A null argument leaves the matching field of progOut as it was.
void PubEnv::localOutput(const char *partitionKey, const char *createOpts)
{
    progOut.name = text32(env, "outtab");
    progOut.namelen = 6;
    if (partitionKey) {
        progOut.partitionKey = text32(env, partitionKey);
        progOut.partitionKeyLen = int64_t(std::strlen(partitionKey));
    }
    if (createOpts) {
        progOut.createOpts = text32(env, createOpts);
        progOut.createOptsLen = int64_t(std::strlen(createOpts));
    }
    // The output shares the thread's moves and its 40-byte record, so rows pass from one to the
    // other in the same layout.
    progOut.moves = moves;
    progOut.nmoves = 6;
    progOut.reclen = 40;
    prog->outputTables = &progOut;
    std::u32string c = q("DRIVER=TERADATA;DBC=td1;UID=w;PASSWORD=pw");
    // The extra zeroed character is the terminator, since the copy below moves only the text
    // itself.
    prog->outConstr = static_cast<QVChar *>(prog->pool->ops->Alloc(prog->pool, (c.size() + 1) * 4, QVM_ZERO));
    std::memcpy(prog->outConstr, c.data(), c.size() * 4);
    prog->outConstrLen = int32_t(c.size());
    qved_pfSet(prog, VEXA_PF_INDBTAB);
}

// The format object is made on first use and shared by later calls, while each call makes a new
// table for v. The destructor destroys one table per instance, so call this once for each. A
// failed ASSERT leaves only this helper; the test goes on.
void PubEnv::useFormats(VEXA_INT *v, const std::string &xml, const std::vector<std::string> &list)
{
    if (!formats) {
        auto *f = static_cast<QVEFMTFactory *>(fmt.interface(QVEFMT_INTERFACE));
        formats = f->ops->Create(f);
        thread.vexa()->formatObject = formats;
    }
    std::u32string x = q(xml);
    ASSERT_EQ(formats->ops->ApplyXML(formats, reinterpret_cast<const QVChar *>(x.data()), int64_t(x.size()), "test",
                                     nullptr),
              0u);
    QVEAAParms p{};
    p.keySize = 128;
    p.capacity = 8;
    p.valueSize = 8;
    p.maxEntries = -1;
    auto *table = v->qveaa->ops->Create(v->qveaa, &p, v->pool, "formats used");
    v->programHash = table;
    for (const std::string &n : list) {
        std::u32string name = q(n);
        const QVEFMTInfo *rec = formats->ops->Find(formats, reinterpret_cast<const QVChar *>(name.data()),
                                                   int64_t(name.size()), nullptr, 5, nullptr);
        ASSERT_NE(rec, nullptr) << n;
        // The key is the whole fixed-size name field, not just the characters in use, and the
        // value is the record's address, which stays owned by formats.
        ASSERT_EQ(table->ops->Add(table, rec->name, sizeof rec->name, &rec, sizeof rec), 0u);
    }
}

QVString *PubEnv::text(const std::string &s)
{
    std::u32string t = q(s);
    return prog->qvstring->ops->Create(prog->qvstring, prog->pool, reinterpret_cast<const QVChar *>(t.data()),
                                       int64_t(t.size()), 0);
}

// Passes two texts that differ in their assignment, x = 1 against y = 2, so a test can tell which
// one reached the gateway. Both are destroyed here whatever the status.
QVStatus PubEnv::publish()
{
    if (threadSet) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(qvedsetKeepNames(threadSet, threadSet->tables), 0u);
    }
    QVString *t = text("yald_options iuo_in_ep;data ORVEP.out; x = 1; enddata;");
    QVString *d = text("yald_options iuo_in_ep;data ORVEP.out; y = 2; enddata;");
    QVStatus st = vexaPubINDBYALD(prog, thread.vexa(), t, d);
    t->ops->Destroy(t);
    d->ops->Destroy(d);
    return st;
}

QVStatus PubEnv::run(const QVIOGScript &s)
{
    gatewayScript()->ops->Set(gatewayScript(), &s);
    return publish();
}

// Reads the errors of the program instance only, in the order they are stored.
std::vector<uint64_t> PubEnv::codes()
{
    std::vector<uint64_t> out;
    for (const ErrorRecord &r : env.inst.errors())
        out.push_back(r.code);
    return out;
}

qviogyaldparms PubEnv::published()
{
    qviogyaldparms b;
    // Zeroed first, so the caller gets defined contents even when the expectation below fails.
    std::memset(&b, 0, sizeof b);
    EXPECT_EQ(gatewayScript()->ops->LastPublished(gatewayScript(), &b), 1);
    return b;
}

// The script's cells point into kValues, names and xValues, so all are sized before an address is
// taken. Another call, or the end of this PubEnv, leaves an earlier script with dangling pointers.
void PubEnv::scriptRows(QVIOGScript *s, const std::vector<int32_t> &ks)
{
    size_t n = ks.size();
    kValues = ks;
    xValues.assign(n, 0);
    names.assign(n, "");
    cells.assign(n * 3, QVIOGScriptCell{});
    for (size_t i = 0; i < n; i++) {
        xValues[i] = 0.5 + double(i);
        names[i] = "row" + std::to_string(i);
        // Cells lie row by row, three to a row. Row 1 fills cells 3 to 5 with its k, "row1" with
        // length 4, and x = 1.5. The first field is 1 for a number and the byte length for a name.
        cells[i * 3 + 0] = {1, &kValues[i], 4};
        cells[i * 3 + 1] = {int64_t(names[i].size()), names[i].data(), uint32_t(names[i].size())};
        cells[i * 3 + 2] = {1, &xValues[i], 8};
    }
    s->cells = cells.data();
    s->rows = int32_t(n);
    s->columns = 3;
    s->resultColumns = -1;
}

} // namespace yaldtest

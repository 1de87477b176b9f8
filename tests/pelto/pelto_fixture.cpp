#include "pelto_fixture.h"

#include <gtest/gtest.h>

#include <qvkernel/qvkboot.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pelto/pelto_hostext.h"
#include "vexa_test_env.h"

namespace peltotest {

namespace {

// ---- a stand-in ordered set: a sorted doubly linked list of the records ----

struct NameKey {
    const QVChar *text;
    int64_t len;
};

QVChar fold(QVChar c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

int compareNames(const NameKey *a, const NameKey *b)
{
    int64_t n = a->len < b->len ? a->len : b->len;
    for (int64_t i = 0; i < n; i++) {
        QVChar x = fold(a->text[i]), y = fold(b->text[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a->len == b->len ? 0 : (a->len < b->len ? -1 : 1);
}

struct ListTree {
    PeltoTree base;
    uint32_t keyOffset;
    void *head;
    int64_t count;
};

PeltoTreeLinks *links(void *r) { return static_cast<PeltoTreeLinks *>(r); }
const NameKey *keyOf(ListTree *t, const void *r)
{
    return reinterpret_cast<const NameKey *>(static_cast<const char *>(r) + t->keyOffset);
}

void *treeFind(PeltoTree *pt, const void *key)
{
    ListTree *t = reinterpret_cast<ListTree *>(pt);
    for (void *r = t->head; r != nullptr; r = links(r)->next)
        if (compareNames(keyOf(t, r), static_cast<const NameKey *>(key)) == 0)
            return r;
    return nullptr;
}

QVStatus treeInsert(PeltoTree *pt, void *record, void **existing)
{
    ListTree *t = reinterpret_cast<ListTree *>(pt);
    if (void *e = treeFind(pt, keyOf(t, record))) {
        if (existing)
            *existing = e;
        return PELTO_TREE_PRESENT;
    }
    void *prev = nullptr, *at = t->head;
    while (at != nullptr && compareNames(keyOf(t, at), keyOf(t, record)) < 0) {
        prev = at;
        at = links(at)->next;
    }
    links(record)->prev = prev;
    links(record)->next = at;
    if (at != nullptr)
        links(at)->prev = record;
    if (prev != nullptr)
        links(prev)->next = record;
    else
        t->head = record;
    t->count++;
    return 0;
}

void *treeFirst(PeltoTree *pt) { return reinterpret_cast<ListTree *>(pt)->head; }
void *treeLast(PeltoTree *pt)
{
    void *r = treeFirst(pt);
    while (r != nullptr && links(r)->next != nullptr)
        r = links(r)->next;
    return r;
}

QVStatus treeRemove(PeltoTree *pt, void *record)
{
    ListTree *t = reinterpret_cast<ListTree *>(pt);
    PeltoTreeLinks *l = links(record);
    if (l->prev != nullptr)
        links(l->prev)->next = l->next;
    else
        t->head = l->next;
    if (l->next != nullptr)
        links(l->next)->prev = l->prev;
    l->next = l->prev = nullptr;
    t->count--;
    return 0;
}

int64_t treeCount(PeltoTree *pt) { return reinterpret_cast<ListTree *>(pt)->count; }
void treeDestroy(PeltoTree *pt) { std::free(pt); }

const PeltoTreeOps kTreeOps = {treeInsert, treeFind, treeFirst, treeLast, treeRemove, treeCount, treeDestroy};

PeltoTree *treeCreate(PeltoTreeFactory *, const PeltoTreeParms *p, QVPool *, const char *)
{
    if (p == nullptr || p->keyKind != PELTO_TREE_KEY_NAME || p->keyOffset < 16)
        return nullptr;
    ListTree *t = static_cast<ListTree *>(std::calloc(1, sizeof(ListTree)));
    if (t != nullptr) {
        t->base.ops = &kTreeOps;
        t->keyOffset = p->keyOffset;
    }
    return &t->base;
}

const PeltoTreeFactoryOps kTreeFactoryOps = {treeCreate};
PeltoTreeFactory kTreeFactory = {&kTreeFactoryOps};

void *treeInterface(const QVChar *name, size_t len, QVJournal *)
{
    static const char kName[] = PELTO_TREE_INTERFACE;
    if (len != sizeof kName - 1)
        return nullptr;
    for (size_t i = 0; i < len; i++)
        if (name[i] != (QVChar)kName[i])
            return nullptr;
    return &kTreeFactory;
}

bool interfaceIs(const QVChar *name, size_t len, const char *want)
{
    size_t n = std::strlen(want);
    if (len != n)
        return false;
    for (size_t i = 0; i < len; i++)
        if (name[i] != (QVChar)want[i])
            return false;
    return true;
}

void *queueInterface(const QVChar *name, size_t len, QVJournal *)
{
    return interfaceIs(name, len, PELTO_QUEUE_INTERFACE) ? testQueueFactory() : nullptr;
}

void *moverInterface(const QVChar *name, size_t len, QVJournal *)
{
    return interfaceIs(name, len, PELTO_MOVER_INTERFACE) ? qvkValueMovers() : nullptr;
}

bool kernelHas(const char *name)
{
    yaldtest::LoadedExtension e(name);
    return e.get() != nullptr;
}

} // namespace

void ensureHostExtensions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static const QVKExtensionDef kDefs[] = {
            {PELTO_TREE_EXT_NAME, 2, 0, 3, treeInterface},
            {PELTO_QUEUE_EXT_NAME, 1, 1, 0, queueInterface},
            {PELTO_MOVER_EXT_NAME, 1, 1, 0, moverInterface},
        };
        for (const QVKExtensionDef &d : kDefs)
            if (!kernelHas(d.name))
                qvkRegisterExtension(&d);
    });
}

// ---- factory, reader, callback -------------------------------------------------------

Factory::Factory()
{
    ensureHostExtensions();
    auto entry = reinterpret_cast<PeltoEntryFP>(lib_.interface(PELTO_ENTRY_NAME));
    if (entry != nullptr)
        factory_ = entry(nullptr, nullptr);
    if (factory_ != nullptr) {
        factory_->loaderExt = lib_.get();
        factory_->loaderUnload = nullptr; // the library object unloads it
    }
}

Factory::~Factory()
{
    if (factory_ != nullptr)
        factory_->DestroyExt(factory_);
}

QVStatus DiagRecorder::callback(void *self, QVTSHandle *h, int32_t kind, int32_t, va_list *)
{
    DiagRecorder *r = static_cast<DiagRecorder *>(self);
    r->calls++;
    r->handles.push_back(h);
    r->kinds.push_back(kind);
    return 0;
}

PELTO_PARMS parmsFor(QVTSHandle *conh, DiagRecorder *rec, uint32_t action)
{
    PELTO_PARMS p;
    std::memset(&p, 0, sizeof p);
    p.conh = conh;
    p.action = action;
    p.diagnosticMsgFP = DiagRecorder::callback;
    p.diagnosticMsgH = rec;
    return p;
}

Reader::Reader(Factory &f, PELTO_PARMS &parms)
    : r_(f.get() != nullptr ? f.get()->create(f.get(), &parms, nullptr, nullptr) : nullptr)
{
}

Reader::~Reader()
{
    if (r_ != nullptr)
        m().Destroy(r_);
}

#define WITH_NAME(call)                                                                                        \
    QVText n = qv(name);                                                                                       \
    return call

QVStatus Reader::addTable(const std::string &name)
{
    WITH_NAME(m().AddTable(r_, n.data(), (int32_t)n.size(), nullptr, 0));
}
QVStatus Reader::addSQL(const std::string &name) { WITH_NAME(m().AddSQL(r_, n.data(), (int32_t)n.size())); }
QVStatus Reader::keep(const std::string &name) { WITH_NAME(m().KeepColumn(r_, n.data(), (int32_t)n.size())); }
QVStatus Reader::drop(const std::string &name) { WITH_NAME(m().DropColumn(r_, n.data(), (int32_t)n.size())); }
QVStatus Reader::inFlag(const std::string &name) { WITH_NAME(m().AddIndsFlag(r_, n.data(), (int32_t)n.size())); }
QVStatus Reader::orderBy(const std::string &name) { WITH_NAME(m().OrderBy(r_, n.data(), (int32_t)n.size())); }
QVStatus Reader::first(const std::string &name) { WITH_NAME(m().AddFirst(r_, n.data(), (int32_t)n.size())); }
QVStatus Reader::last(const std::string &name) { WITH_NAME(m().AddLast(r_, n.data(), (int32_t)n.size())); }
QVStatus Reader::where(const std::string &name) { WITH_NAME(m().WhereClause(r_, n.data(), (int32_t)n.size())); }

QVStatus Reader::rename(const std::string &from, const std::string &to)
{
    QVText a = qv(from), b = qv(to);
    return m().RenameColumn(r_, a.data(), (int32_t)a.size(), b.data(), (int32_t)b.size());
}

int32_t Reader::columnCount()
{
    int32_t n = -1;
    EXPECT_EQ(m().NumResultCols(r_, &n), 0u);
    return n;
}

std::vector<std::string> Reader::columnNames()
{
    std::vector<std::string> names;
    int32_t n = columnCount();
    for (int32_t i = 1; i <= n; i++) {
        PELTO_COLINFO *ci = m().ColumnInfo(r_, (uint32_t)i);
        names.push_back(ci != nullptr ? text(ci->clientname, ci->clientnameLen) : "<none>");
    }
    return names;
}

LogLevels::LogLevels(const char *on) : off_(on) { yaldtest::setLogLevels(on); }

LogLevels::~LogLevels()
{
    for (char &c : off_)
        if (c >= '2' && c <= '6')
            c = '0';
    yaldtest::setLogLevels(off_.c_str());
}

// ---- database ---------------------------------------------------------------------------

Database::Database(Backend b) : conn_(b) {}

Database::~Database()
{
    std::string state;
    for (const std::string &t : tables_)
        conn_.exec("DROP TABLE " + t, &state);
}

void Database::create(const std::string &quotedName, const std::string &columns)
{
    std::string state;
    conn_.exec("DROP TABLE " + quotedName, &state);
    conn_.exec("CREATE TABLE " + quotedName + " (" + columns + ")");
    tables_.push_back(quotedName);
}

void OnBackend::SetUp()
{
    if (GetParam() == Backend::Pg && tstest::pgConnStr() == nullptr)
        GTEST_SKIP() << "YALD_PG_CONNSTR is not set";
    db = std::make_unique<Database>(GetParam());
}

std::unique_ptr<Reader> OnBackend::reader(uint32_t action)
{
    parms = parmsFor(db->dbc(), &diag, action);
    return std::make_unique<Reader>(factory, parms);
}

std::vector<Backend> backends() { return {Backend::SQLite, Backend::Pg}; }

std::string backendName(const testing::TestParamInfo<Backend> &info)
{
    return info.param == Backend::Pg ? "Pg" : "SQLite";
}

std::string text(const QVChar *s, int64_t n) { return s != nullptr ? yaldtest::utf8(s, (size_t)n) : ""; }
std::string text(const QVString *s) { return s != nullptr ? text(s->text, s->length) : "<none>"; }

} // namespace peltotest

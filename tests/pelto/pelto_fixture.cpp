/*
 * Wraps the reader library's C interface in objects that release what they hold. Factory loads the
 * library and obtains the factory from its entry point; a Reader is created from that factory and
 * a parameter block that carries the connection and the diagnostics recorder. The block holds
 * plain pointers, so connection, recorder and factory must outlive the reader. OnBackend keeps
 * these as members and hands out readers for the tests to own, so a reader held in a test body is
 * gone before they are.
 */
#include "pelto_fixture.h"

#include <gtest/gtest.h>

#include <qvkernel/kernel/qvkboot.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pelto/pelto_hostext.h"
#include "vexa_test_env.h"

namespace peltotest {

// ---- factory, reader, callback -------------------------------------------------------

Factory::Factory()
{
    // If the entry point or the factory cannot be had, factory_ stays null and every Reader made
    // from it is null as well.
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
    // Runs before the member lib_ is destroyed, so the library's code is still loaded for the
    // call.
    if (factory_ != nullptr)
        factory_->DestroyExt(factory_);
}

// self is the recorder that parmsFor() put into diagnosticMsgH. Only handle and kind are kept; the
// code and the message arguments are ignored.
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
    // Fields not set below stay zero, so localOnly is off unless a test turns it on.
    std::memset(&p, 0, sizeof p);
    p.conh = conh;
    p.action = action;
    p.diagnosticMsgFP = DiagRecorder::callback;
    p.diagnosticMsgH = rec;
    return p;
}

// A failed creation leaves r_ null. m() reads through r_, so test the object first where creation
// may fail.
Reader::Reader(Factory &f, PELTO_PARMS &parms)
    : r_(f.get() != nullptr ? f.get()->create(f.get(), &parms, nullptr, nullptr) : nullptr)
{
}

Reader::~Reader()
{
    if (r_ != nullptr)
        m().Destroy(r_);
}

// Expands to two statements and uses a parameter called name, so it can only be the whole body of
// such a function. The local n keeps the converted text alive during the call.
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
    // Stays negative if the call fails, so columnNames() then runs its loop zero times.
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
    // Rewrites the level digits in place, so "A.B=3;C=2" becomes "A.B=0;C=0". Every digit from 2
    // to 6 is replaced wherever it stands, so the logger names must not contain any.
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
    // Clears a table left over under the same name. Usually there is none, so the outcome is not
    // looked at.
    conn_.exec("DROP TABLE " + quotedName, &state);
    conn_.exec("CREATE TABLE " + quotedName + " (" + columns + ")");
    tables_.push_back(quotedName);
}

void OnBackend::SetUp()
{
    // Decided before any connection is opened. backends() lists PostgreSQL in any case, so an
    // unconfigured run shows up as skipped tests; db then stays null and the test body does not
    // run.
    if (GetParam() == Backend::Pg && tstest::pgConnStr() == nullptr)
        GTEST_SKIP() << "YALD_PG_CONNSTR is not set";
    db = std::make_unique<Database>(GetParam());
}

std::unique_ptr<Reader> OnBackend::reader(uint32_t action)
{
    // Refills the shared parms member on each call, so changes a test made to it earlier are lost.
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

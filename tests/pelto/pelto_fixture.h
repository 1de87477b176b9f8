// The reader under test: libpelto.so loaded through the kernel's extension
// loader, its factory, readers on a connection of either back end, and a
// diagnostics callback that counts its calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/pelto_ext.h"
#include "counted_blocks.h"
#include "test_extensions.h"
#include "ts_fixture.h"

namespace peltotest {

using tstest::Backend;
using tstest::QVText;
using tstest::qv;


// The loaded library and its factory, destroyed with the object.
class Factory {
  public:
    Factory();
    ~Factory();
    PELTO_EXT *get() const { return factory_; }
    QVExtension *library() const { return lib_.get(); }

  private:
    yaldtest::LoadedExtension lib_{PELTO_EXT_NAME};
    PELTO_EXT *factory_ = nullptr;
};

// Calls of the diagnostics callback.
struct DiagRecorder {
    int calls = 0;
    std::vector<QVTSHandle *> handles;
    std::vector<int32_t> kinds;
    static QVStatus callback(void *self, QVTSHandle *h, int32_t kind, int32_t code, va_list *);
};

// A parameter block on a connection, with the recorder as callback.
PELTO_PARMS parmsFor(QVTSHandle *conh, DiagRecorder *rec, uint32_t action = PELTO_ACTION_SET);

// A reader, destroyed with the object.
class Reader {
  public:
    Reader(Factory &f, PELTO_PARMS &parms);
    ~Reader();
    PELTO_INT *get() const { return r_; }
    const PELTO_METHODS &m() const { return reinterpret_cast<PELTO_INT_HEAD *>(r_)->m; }
    explicit operator bool() const { return r_ != nullptr; }

    // Shortcuts taking UTF-8 names.
    QVStatus addTable(const std::string &name);
    QVStatus addSQL(const std::string &sql);
    QVStatus keep(const std::string &name);
    QVStatus drop(const std::string &name);
    QVStatus rename(const std::string &from, const std::string &to);
    QVStatus inFlag(const std::string &name);
    QVStatus orderBy(const std::string &name);
    QVStatus first(const std::string &name);
    QVStatus last(const std::string &name);
    QVStatus where(const std::string &text);
    QVStatus finalize() { return m().FinalizeTable(r_); }
    int32_t columnCount();
    // Client names of the output columns 1..n after Prepare.
    std::vector<std::string> columnNames();

  private:
    PELTO_INT *r_;
};

// A connection with a few tables, dropped again at the end.
class Database {
  public:
    explicit Database(Backend b);
    ~Database();
    QVTSHandle *dbc() const { return conn_.dbc(); }
    // Creates a table from column definitions; the name is used as given
    // (quote it for the back end yourself).
    void create(const std::string &quotedName, const std::string &columns);
    tstest::Connection &conn() { return conn_; }

  private:
    tstest::Connection conn_;
    std::vector<std::string> tables_;
};

// Back ends to run on: SQLite always, PostgreSQL when configured.
std::vector<Backend> backends();
std::string backendName(const testing::TestParamInfo<Backend> &info);

std::string text(const QVString *s);

// A test on each back end (PostgreSQL cases skip without YALD_PG_CONNSTR).
class OnBackend : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override;
    // A new reader on the database's connection.
    std::unique_ptr<Reader> reader(uint32_t action = PELTO_ACTION_SET);
    // A table name of this process, plain (no quoting needed).
    static std::string tableName(const char *base) { return tstest::uniqueTable(base); }

    std::unique_ptr<Database> db;
    Factory factory;
    DiagRecorder diag;
    PELTO_PARMS parms{};
};
std::string text(const QVChar *s, int64_t n);

} // namespace peltotest

namespace peltotest {

// Logger levels set for the life of the object ("A.B=3;C=2"), off again after.
struct LogLevels {
    explicit LogLevels(const char *on);
    ~LogLevels();
    std::string off_;
};

// What one read delivered: every row as texts ("." for null), the rows of
// each block, the inner queue each block came in, and the status.
struct Delivery {
    QVStatus status = 0;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> blockRows;
    std::vector<int> queueOfBlock;
    int queues = 0;
    bool outerClosed = false;     // the outer queue was closed by the reader
    bool innerAllClosed = true;   // every inner queue was closed
    int64_t blocksLive = 0;       // blocks neither queued nor given back
    int64_t blocksAfterCancel = -1;
};

struct ReadOptions {
    uint32_t rowsPerBlock = 4;
    int cancelAfterBlocks = -1; // sets the cancel word after this many blocks
};

// Binds every output column of a prepared reader (integers as 64-bit,
// doubles, UTF-8 text), executes it and runs FetchAll on a thread of its
// own while this thread drains the queues.
Delivery readAll(Reader &r, const ReadOptions &opts = {});

} // namespace peltotest

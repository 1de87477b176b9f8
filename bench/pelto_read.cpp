// The multi-table reader alone against sqlite3 on the same file, in one
// run:
//   - SET BY of two tables of n rows each (an integer key and four
//     columns), against sqlite3 stepping "... UNION ALL ... ORDER BY k";
//   - MERGE BY of the same tables, against sqlite3 stepping the full outer
//     join ordered by the key (matched by position within a key's rows when
//     keys repeat).
// Two data sets: unique keys (every row a BY group of its own, so every
// row travels in a block and an inner queue of its own, as the queue
// protocol has it for several reading threads), and keys in groups of 500
// rows per table.  Each is read a second time as one reading thread reads
// it (the groups share blocks and one inner queue).
// Both read every column of every row into a row of the same layout.  The
// reader's blocks in flight are counted, to show its memory does not grow
// with the number of rows.
// Usage: bench_pelto_read [rows]
#include "bench_timer.h"

#include <qvkernel/tables/ts.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/pelto_ext.h"
#include "counted_blocks.h"
#include "test_extensions.h"
#include "vexa_test_env.h"

namespace {

using bench::seconds;

std::basic_string<QVChar> qv(const std::string &s) { return {s.begin(), s.end()}; }

const QVTSService *ts;

// The row both sides fill: key, four columns, 8-byte indicators.
struct Row {
    int64_t k, kInd;
    int64_t c1, c1Ind;
    double c2;
    int64_t c2Ind;
    char c3[24];
    int64_t c3Ind;
    int64_t c4, c4Ind;
};

void check(QVStatus st, const char *what)
{
    if (!QVTS_PASSED(st)) {
        std::fprintf(stderr, "%s failed: 0x%08x\n", what, st);
        std::exit(1);
    }
}

void exec(sqlite3 *db, const std::string &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), err);
        std::exit(1);
    }
}

void fill(sqlite3 *db, const char *table, int64_t n, int64_t step, int64_t group)
{
    // Unique keys are the rowid (read in key order without a sort); keys
    // that repeat have an index.
    exec(db, std::string("CREATE TABLE ") + table + (group == 1 ? " (k INTEGER PRIMARY KEY" : " (k INTEGER") +
                 ", c1 INTEGER, c2 DOUBLE PRECISION, c3 VARCHAR(16), c4 INTEGER)");
    exec(db, "BEGIN");
    sqlite3_stmt *s;
    sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table + " VALUES (?,?,?,?,?)").c_str(), -1, &s, nullptr);
    for (int64_t i = 0; i < n; i++) {
        sqlite3_bind_int64(s, 1, i / group * step);
        sqlite3_bind_int64(s, 2, i);
        sqlite3_bind_double(s, 3, i * 0.5);
        std::string t = "text " + std::to_string(i % 1000);
        sqlite3_bind_text(s, 4, t.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 5, -i);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec(db, "COMMIT");
    if (group != 1)
        exec(db, std::string("CREATE INDEX ") + table + "_k ON " + table + " (k, c1)");
}

// sqlite3 on its own: step the query and copy each row into a Row.
int64_t plainLoop(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    int64_t rows = 0, sum = 0;
    Row r;
    while (sqlite3_step(s) == SQLITE_ROW) {
        auto integer = [&](int col, int64_t &v, int64_t &ind) {
            ind = sqlite3_column_type(s, col) == SQLITE_NULL ? -1 : 8;
            v = sqlite3_column_int64(s, col);
        };
        integer(0, r.k, r.kInd);
        integer(1, r.c1, r.c1Ind);
        r.c2Ind = sqlite3_column_type(s, 2) == SQLITE_NULL ? -1 : 8;
        r.c2 = sqlite3_column_double(s, 2);
        const unsigned char *t = sqlite3_column_text(s, 3);
        int n = sqlite3_column_bytes(s, 3);
        r.c3Ind = t == nullptr ? -1 : n;
        if (t != nullptr)
            std::memcpy(r.c3, t, (size_t)(n < 24 ? n : 24));
        integer(4, r.c4, r.c4Ind);
        sum += r.k;
        rows++;
    }
    sqlite3_finalize(s);
    return rows + (sum & 0);
}

struct ReaderRun {
    int64_t rows = 0;
    int64_t peakBlocks = 0;
};

// The reader: prepared, bound to Row, executed and read to its end on a
// reader thread while this thread drains the queues.
ReaderRun readerLoop(PELTO_EXT *f, QVTSHandle *dbc, uint32_t action, const char *a, const char *b,
                     bool oneReader = false)
{
    PELTO_PARMS p;
    std::memset(&p, 0, sizeof p);
    p.conh = dbc;
    p.action = action;
    p.diagnosticMsgFP = [](void *, QVTSHandle *, int32_t, int32_t, va_list *) -> QVStatus { return 0; };
    p.diagnosticMsgH = &p;
    PELTO_INT *r = f->create(f, &p, nullptr, nullptr);
    if (r == nullptr) {
        std::fprintf(stderr, "no reader\n");
        std::exit(1);
    }
    const PELTO_METHODS &m = reinterpret_cast<PELTO_INT_HEAD *>(r)->m;
    auto name = [](const char *s) { return qv(s); };
    auto k = name("k");
    check(m.OrderBy(r, k.data(), (int32_t)k.size()), "OrderBy");
    for (const char *t : {a, b}) {
        auto n = name(t);
        check(m.AddTable(r, n.data(), (int32_t)n.size(), nullptr, 0), "AddTable");
        check(m.FinalizeTable(r), "FinalizeTable");
    }
    check(m.Prepare(r), "Prepare");
    int32_t cols = 0;
    m.NumResultCols(r, &cols);
    std::vector<PELTO_BINDINFO> binds;
    for (int32_t i = 1; i <= cols; i++) {
        PELTO_COLINFO *ci = m.ColumnInfo(r, (uint32_t)i);
        std::string n(ci->clientname, ci->clientname + ci->clientnameLen);
        PELTO_BINDINFO bi;
        std::memset(&bi, 0, sizeof bi);
        bi.ordinal = (uint32_t)i;
        bi.bindtype = QVTS_COL_OUTPUT;
        bi.cei = 20;
        bi.flags = 8;
        if (n == "k" || n == "c1" || n == "c4") {
            bi.ctype = QVTS_C_SBIGINT;
            bi.tlen = 8;
            bi.target = n == "k" ? offsetof(Row, k) : n == "c1" ? offsetof(Row, c1) : offsetof(Row, c4);
        } else if (n == "c2") {
            bi.ctype = QVTS_C_DOUBLE;
            bi.tlen = 8;
            bi.target = offsetof(Row, c2);
        } else {
            bi.ctype = QVTS_C_CHAR;
            bi.tlen = 24;
            bi.target = offsetof(Row, c3);
        }
        bi.len_ind = bi.target + 8 + (n == "c3" ? 16 : 0);
        binds.push_back(bi);
    }
    std::vector<int32_t> statuses(binds.size());
    check(m.SetStmtAttr(r, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER), "row length");
    check(m.BindArray(r, (int32_t)binds.size(), binds.data(), statuses.data(), 0), "BindArray");
    if (oneReader)
        check(m.SetStmtAttr(r, PELTO_ATTR_READING_THREADS, 1, QVTS_IS_UINTEGER), "reading threads");
    check(m.Execute(r), "Execute");

    // The kernel's own blocks (as many rows as they hold) and queues.
    peltotest::CountedGenerator gen(sizeof(Row));
    QVEQUQueue *outer = peltotest::kernelQueue(8);
    if (gen.get() == nullptr || outer == nullptr) {
        std::fprintf(stderr, "no block generator or no queue\n");
        std::exit(1);
    }
    volatile int64_t cancel = 0;
    QVStatus result = 0;
    std::thread reader([&] {
        result = m.FetchAll(r, outer, gen.get(), &cancel);
        // vexa's reader thread closes the outer queue when it ends.
        outer->ops->Close(outer, QVEQU_ANY_WRITER);
    });
    ReaderRun run;
    uint32_t kind;
    void *item;
    int64_t sum = 0;
    while (outer->ops->Get(outer, &kind, &item, QVEQU_WAIT) == 0) {
        QVEQUQueue *inner = static_cast<QVEQUQueue *>(item);
        while (inner->ops->Get(inner, &kind, &item, QVEQU_WAIT) == 0) {
            QVESQLBBlock *blk = static_cast<QVESQLBBlock *>(item);
            const Row *rows = static_cast<const Row *>(blk->data);
            for (uint64_t i = 0; i < blk->recordCount; i++)
                sum += rows[i].k;
            run.rows += (int64_t)blk->recordCount;
            int64_t live = gen.made() - gen.released();
            if (live > run.peakBlocks)
                run.peakBlocks = live;
            blk->Release(blk);
        }
        inner->ops->Destroy(inner);
    }
    reader.join();
    outer->ops->Destroy(outer);
    if (result != QVTS_NO_DATA) {
        std::fprintf(stderr, "FetchAll: 0x%08x\n", result);
        std::exit(1);
    }
    m.Destroy(r);
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    int64_t n = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QVHandle *k = yaldtest::kernel();
    ts = static_cast<const QVTSService *>(k->Service(QVTS_SERVICE_NAME));
    yaldtest::LoadedExtension lib(PELTO_EXT_NAME);
    auto entry = reinterpret_cast<PeltoEntryFP>(lib.interface(PELTO_ENTRY_NAME));
    PELTO_EXT *f = entry != nullptr ? entry(nullptr, nullptr) : nullptr;
    if (ts == nullptr || f == nullptr) {
        std::fprintf(stderr, "no table services or no reader library\n");
        return 1;
    }
    f->loaderExt = lib.get();
    f->loaderUnload = nullptr;

    char dir[] = "/tmp/yald-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    std::string file = std::string(dir) + "/pelto.db";
    sqlite3 *db;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    fill(db, "a", n, 2, 1);
    fill(db, "b", n, 3, 1);
    fill(db, "ga", n, 1, 500);
    fill(db, "gb", n, 1, 500);
    std::printf("rows: %lld per table; key and four columns (2 integers, a double, a text)\n", (long long)n);

    QVTSHandle *env, *dbc;
    ts->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env);
    ts->AllocHandle(QVTS_HANDLE_DBC, env, &dbc);
    auto cs = qv("DRIVER=SQLite3;Database=" + file);
    check(ts->Connect(dbc, cs.data(), (int64_t)cs.size()), "connect");

    struct Data {
        const char *name, *a, *b, *setSql, *mergeSql;
    } sets[] = {
        {"unique keys", "a", "b",
         "SELECT k, c1, c2, c3, c4 FROM a UNION ALL SELECT k, c1, c2, c3, c4 FROM b ORDER BY k",
         "SELECT coalesce(a.k, b.k), coalesce(b.c1, a.c1), coalesce(b.c2, a.c2), coalesce(b.c3, a.c3), "
         "coalesce(b.c4, a.c4) FROM a FULL OUTER JOIN b ON a.k = b.k ORDER BY 1"},
        {"keys in groups of 500", "ga", "gb",
         "SELECT k, c1, c2, c3, c4 FROM ga UNION ALL SELECT k, c1, c2, c3, c4 FROM gb ORDER BY k",
         // Both tables number the rows of a key alike in c1, so matching on
         // it is matching by position within the key.
         "SELECT coalesce(ga.k, gb.k), coalesce(gb.c1, ga.c1), coalesce(gb.c2, ga.c2), coalesce(gb.c3, ga.c3), "
         "coalesce(gb.c4, ga.c4) FROM ga FULL OUTER JOIN gb ON ga.k = gb.k AND ga.c1 = gb.c1 ORDER BY 1, 2"},
    };
    for (const Data &ds : sets) {
        std::printf("%s\n", ds.name);
        for (int round = 0; round < 2; round++) {
            ReaderRun rs, rm;
            int64_t ps = 0, pm = 0;
            double tSet = seconds([&] { rs = readerLoop(f, dbc, PELTO_ACTION_SET, ds.a, ds.b); });
            double tSetPlain = seconds([&] { ps = plainLoop(db, ds.setSql); });
            double tMerge = seconds([&] { rm = readerLoop(f, dbc, PELTO_ACTION_MERGE, ds.a, ds.b); });
            double tMergePlain = seconds([&] { pm = plainLoop(db, ds.mergeSql); });
            std::printf("  round %d\n", round + 1);
            std::printf("    SET BY    reader %7.3f s (%lld rows, at most %lld blocks live)   sqlite3 %7.3f s "
                        "(%lld rows)   ratio %.2f\n",
                        tSet, (long long)rs.rows, (long long)rs.peakBlocks, tSetPlain, (long long)ps,
                        tSet / tSetPlain);
            std::printf("    MERGE BY  reader %7.3f s (%lld rows, at most %lld blocks live)   sqlite3 %7.3f s "
                        "(%lld rows)   ratio %.2f\n",
                        tMerge, (long long)rm.rows, (long long)rm.peakBlocks, tMergePlain, (long long)pm,
                        tMerge / tMergePlain);
            // One reading thread, as a program without thread sets reads:
            // the groups share blocks and one inner queue.
            ReaderRun os, om;
            double tSet1 = seconds([&] { os = readerLoop(f, dbc, PELTO_ACTION_SET, ds.a, ds.b, true); });
            double tMerge1 = seconds([&] { om = readerLoop(f, dbc, PELTO_ACTION_MERGE, ds.a, ds.b, true); });
            std::printf("    SET BY    one reading thread %7.3f s (%lld rows, at most %lld blocks live)   ratio %.2f\n",
                        tSet1, (long long)os.rows, (long long)os.peakBlocks, tSet1 / tSetPlain);
            std::printf("    MERGE BY  one reading thread %7.3f s (%lld rows, at most %lld blocks live)   ratio %.2f\n",
                        tMerge1, (long long)om.rows, (long long)om.peakBlocks, tMerge1 / tMergePlain);
        }
    }
    ts->FreeHandle(env);
    sqlite3_close(db);
    f->DestroyExt(f);
    std::remove(file.c_str());
    rmdir(dir);
    return 0;
}

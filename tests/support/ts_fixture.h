// Small helpers for the table-services tests: QVChar text, a connection to
// either back end, and statement shortcuts.
#pragma once

#include <qvkernel/tables/ts.h>

#include "vexa_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tstest {

using QVText = std::basic_string<QVChar>;

inline QVText qv(const std::string &utf8) {
    std::u32string units = yaldtest::qv(utf8);
    return QVText(units.begin(), units.end());
}

using yaldtest::utf8;
inline std::string utf8(const QVText &s) { return utf8(s.data(), s.size()); }

inline const QVTSService *service() {
    QVHandle *h = yaldtest::kernel();
    return h ? static_cast<const QVTSService *>(h->Service(QVTS_SERVICE_NAME)) : nullptr;
}

/* SQLSTATE (state) or text of the first record of a handle's diagnostics,
 * or "" when there is none. */
inline std::string firstRecord(QVTSHandle *h, bool state) {
    QVChar st[6] = {};
    int32_t native = 0, len = 0;
    QVChar text[600];
    if (service()->GetDiagRec(h, 1, st, &native, text, 600, &len) != 0) return "";
    return state ? utf8(st, 5) : utf8(text, static_cast<size_t>(len < 599 ? len : 599));
}

inline std::string firstState(QVTSHandle *h) { return firstRecord(h, true); }
inline std::string firstText(QVTSHandle *h) { return firstRecord(h, false); }

/* An output column binding: the value at target (tlen bytes), its indicator
 * at lenInd (indSize bytes; 0 means 64 bits), text in encoding cei. */
inline QVTSBindInfo outputColumn(uint32_t ordinal, uint32_t ctype, uint64_t target, int64_t tlen, uint64_t lenInd,
                                 uint32_t indSize = 0, int32_t cei = 0) {
    QVTSBindInfo b{};
    b.ordinal = ordinal;
    b.ctype = ctype;
    b.bindtype = QVTS_COL_OUTPUT;
    b.target = target;
    b.tlen = tlen;
    b.len_ind = lenInd;
    b.flags = indSize;
    b.cei = cei;
    return b;
}

enum class Backend { SQLite, Pg };

inline const char *pgConnStr() { return std::getenv("YALD_PG_CONNSTR"); }

/* One environment with one open connection to the back end under test. */
class Connection {
  public:
    explicit Connection(Backend b) : ts_(service()) {
        EXPECT_EQ(ts_->AllocHandle(QVTS_HANDLE_ENV, nullptr, &env_), 0u);
        EXPECT_EQ(ts_->AllocHandle(QVTS_HANDLE_DBC, env_, &dbc_), 0u);
        QVText cs = b == Backend::Pg ? qv(pgConnStr()) : qv(":memory:");
        QVStatus st = ts_->Connect(dbc_, cs.data(), static_cast<int64_t>(cs.size()));
        EXPECT_TRUE(QVTS_PASSED(st)) << firstText(dbc_);
    }
    ~Connection() {
        if (env_) ts_->FreeHandle(env_);
    }
    QVTSHandle *dbc() const { return dbc_; }
    const QVTSService *ts() const { return ts_; }

    QVTSHandle *stmt() {
        QVTSHandle *s = nullptr;
        EXPECT_EQ(ts_->AllocHandle(QVTS_HANDLE_STMT, dbc_, &s), 0u);
        return s;
    }
    /* Executes text directly on a fresh statement; returns the status. */
    QVStatus exec(const std::string &sql, std::string *state = nullptr) {
        QVTSHandle *s = stmt();
        QVText t = qv(sql);
        QVStatus st = ts_->ExecDirect(s, t.data(), static_cast<int64_t>(t.size()));
        if (state) *state = firstState(s);
        EXPECT_TRUE(state || QVTS_PASSED(st)) << sql << ": " << firstText(s);
        ts_->FreeHandle(s);
        return st;
    }

  private:
    const QVTSService *ts_;
    QVTSHandle *env_ = nullptr;
    QVTSHandle *dbc_ = nullptr;
};

/* A table name no other test process uses at the same time. */
inline std::string uniqueTable(const char *base) {
    static int counter;
    return std::string(base) + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

} // namespace tstest

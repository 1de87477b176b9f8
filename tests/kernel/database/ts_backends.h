// The fixture of the table-services cases that run against both back ends
// (SQLite, and PostgreSQL through ODBC): a connection with a table name of
// its own, the row layout the cases bind, sample rows and the helpers that
// bind and fetch them.
#ifndef YALD_TESTS_TS_BACKENDS_H
#define YALD_TESTS_TS_BACKENDS_H

#include "ts_fixture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tstest {

class TableServices : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::Pg && !pgConnStr()) GTEST_SKIP() << "YALD_PG_CONNSTR is not set";
        conn_ = std::make_unique<Connection>(GetParam());
        ts = conn_->ts();
        table = uniqueTable("tst");
    }
    void TearDown() override {
        if (conn_) {
            std::string state;
            conn_->exec("DROP TABLE " + table, &state);
        }
    }
    bool pg() const { return GetParam() == Backend::Pg; }
    Connection &conn() { return *conn_; }

    /* Prepares text on a new statement. */
    QVTSHandle *prepared(const std::string &sql) {
        QVTSHandle *s = conn().stmt();
        QVText t = qv(sql);
        EXPECT_EQ(ts->Prepare(s, t.data(), static_cast<int64_t>(t.size())), 0u) << firstText(s);
        return s;
    }
    /* The rows of a table where a condition holds (-1 when the query fails). */
    int64_t countWhere(const std::string &t, const std::string &where);
    /* Makes the numbered table of n rows afresh and opens its read. */
    QVTSHandle *openNumberedRead(struct NumberedRead &read, int n);
    /* Makes the table with a column of each declared type and expects each
     * column described with its size (and its type, where one is given). */
    struct DeclaredSize {
        const char *declared;
        uint64_t size;
        int32_t type = 0;
    };
    void expectDescribedSizes(std::span<const DeclaredSize> cases);

    const QVTSService *ts = nullptr;
    std::string table;

  private:
    std::unique_ptr<Connection> conn_;
};

/* The row layout of the fetch tests: values and indicators of every width. */
struct Row {
    int32_t id;
    int8_t idInd;
    double x;
    int16_t xInd;
    QVChar name[40];
    int32_t nameInd;
    int64_t big;
    int64_t bigInd;
};

inline std::vector<QVTSBindInfo> rowBindings() {
    auto el = [](uint32_t ord, uint32_t ctype, size_t off, int64_t len, size_t ind, uint32_t indsize) {
        return outputColumn(ord, ctype, off, len, ind, indsize, QV_CEI_UTF32);
    };
    return {el(1, QVTS_C_SINTEGER, offsetof(Row, id), 4, offsetof(Row, idInd), 1),
            el(2, QVTS_C_DOUBLE, offsetof(Row, x), 8, offsetof(Row, xInd), 2),
            el(3, QVTS_C_QVCHAR, offsetof(Row, name), sizeof(Row::name), offsetof(Row, nameInd), 4),
            el(4, QVTS_C_SBIGINT, offsetof(Row, big), 8, offsetof(Row, bigInd), 8)};
}

/* The four columns of Row laid out column by column, each value and each
 * indicator in an array of its own. */
struct ColumnArrays {
    explicit ColumnArrays(size_t n) : id(n), idInd(n), x(n), xInd(n), name(n), nameInd(n), big(n), bigInd(n) {}
    std::vector<int32_t> id;
    std::vector<int8_t> idInd;
    std::vector<double> x;
    std::vector<int16_t> xInd;
    std::vector<std::array<QVChar, 40>> name;
    std::vector<int32_t> nameInd;
    std::vector<int64_t> big, bigInd;

    /* The columns bound to the arrays: as parameters when input. */
    std::vector<QVTSBindInfo> bindings(bool input) const {
        auto at = [](const void *p) { return reinterpret_cast<uint64_t>(p); };
        auto el = [input](uint32_t ord, uint32_t ctype, uint64_t place, int64_t len, uint64_t ind, uint32_t indsize) {
            QVTSBindInfo b = outputColumn(ord, ctype, place, len, ind, indsize, QV_CEI_UTF32);
            if (input) b.bindtype = QVTS_PARAM_INPUT;
            return b;
        };
        return {el(1, QVTS_C_SINTEGER, at(id.data()), 4, at(idInd.data()), 1),
                el(2, QVTS_C_DOUBLE, at(x.data()), 8, at(xInd.data()), 2),
                el(3, QVTS_C_QVCHAR, at(name.data()), sizeof(Row::name), at(nameInd.data()), 4),
                el(4, QVTS_C_SBIGINT, at(big.data()), 8, at(bigInd.data()), 8)};
    }
};

/* The SQL types DescribeCol gives the first n columns of a statement; a
 * column it cannot describe gives 0. */
inline std::vector<int32_t> describedTypes(const QVTSService *ts, QVTSHandle *s, int32_t n) {
    std::vector<int32_t> types;
    for (int32_t c = 1; c <= n; c++) {
        QVChar name[64];
        int32_t len = 0, type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        EXPECT_EQ(ts->DescribeCol(s, c, name, 64, &len, &type, &size, &digits, &nullable), 0u) << firstText(s);
        types.push_back(type);
    }
    return types;
}

/* Fetches every row of an executed statement, rowset by rowset. */
inline std::vector<Row> fetchAll(const QVTSService *ts, QVTSHandle *s, uint32_t rowset, int *fetches = nullptr) {
    std::vector<Row> rows, block(rowset);
    std::vector<uint32_t> status(rowset);
    uint32_t fetched = 0;
    uint64_t base = reinterpret_cast<uint64_t>(block.data());
    auto b = rowBindings();
    EXPECT_EQ(ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, rowset, QVTS_IS_UINTEGER), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(&base), QVTS_IS_POINTER), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(&fetched), QVTS_IS_POINTER), 0u);
    EXPECT_EQ(ts->SetStmtAttr(s, QVTS_ATTR_ROW_STATUS_PTR, reinterpret_cast<uint64_t>(status.data()), QVTS_IS_POINTER), 0u);
    int n = 0;
    for (;;) {
        std::memset(block.data(), 0x5a, sizeof(Row) * rowset);
        QVStatus st = ts->Fetch(s);
        if (st == QVTS_NO_DATA) break;
        EXPECT_TRUE(QVTS_PASSED(st)) << firstText(s);
        if (!QVTS_PASSED(st)) break;
        n++;
        EXPECT_GE(fetched, 1u);
        EXPECT_LE(fetched, rowset);
        for (uint32_t k = 0; k < fetched; k++) {
            EXPECT_EQ(status[k], static_cast<uint32_t>(QVTS_ROW_SUCCESS));
            rows.push_back(block[k]);
        }
        for (uint32_t k = fetched; k < rowset; k++) EXPECT_EQ(status[k], static_cast<uint32_t>(QVTS_ROW_NOROW));
    }
    if (fetches) *fetches = n;
    return rows;
}

inline int64_t TableServices::countWhere(const std::string &t, const std::string &where) {
    QVTSHandle *q = prepared("SELECT count(*), count(*), 'x', count(*) FROM " + t + " WHERE " + where);
    const bool ran = ts->Execute(q) == 0u;
    auto rows = ran ? fetchAll(ts, q, 1) : std::vector<Row>{};
    ts->FreeHandle(q);
    return rows.size() == 1 ? rows[0].id : -1;
}

inline std::string rowName(const Row &r) { return utf8(r.name, static_cast<size_t>(r.nameInd / 4)); }

/* Rows of the Row layout: id i, x i * 0.25 (null every third row), a
 * non-ASCII name, big -i << 33. */
inline std::vector<Row> sampleRows(int first, int count) {
    std::vector<Row> rows(static_cast<size_t>(count));
    for (int j = 0; j < count; j++) {
        Row &r = rows[static_cast<size_t>(j)];
        int i = first + j;
        r.id = i;
        r.idInd = 4;
        r.x = i * 0.25;
        r.xInd = i % 3 == 0 ? QVTS_NULL_DATA : 8;
        QVText name = qv("Grüße " + std::to_string(i));
        std::memcpy(r.name, name.data(), name.size() * 4);
        r.nameInd = static_cast<int32_t>(name.size() * 4);
        r.big = -(int64_t{i} << 33);
        r.bigInd = 8;
    }
    return rows;
}

inline void expectSampleRows(const std::vector<Row> &back, int count) {
    ASSERT_EQ(back.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        const Row &r = back[static_cast<size_t>(i)];
        EXPECT_EQ(r.id, i);
        if (i % 3 == 0) {
            EXPECT_EQ(r.xInd, QVTS_NULL_DATA);
        } else {
            EXPECT_EQ(r.x, i * 0.25);
        }
        EXPECT_EQ(rowName(r), "Grüße " + std::to_string(i));
        EXPECT_EQ(r.big, -(int64_t{i} << 33));
    }
}

/* Binds the row layout to a block of rows of an executed statement, the
 * count of rows fetched into *fetched; true when every setting passed. */
inline bool bindRowBlock(const QVTSService *ts, QVTSHandle *s, std::vector<Row> &block, uint64_t *base, uint32_t *fetched) {
    *base = reinterpret_cast<uint64_t>(block.data());
    auto b = rowBindings();
    return ts->BindArray(s, static_cast<int64_t>(b.size()), b.data(), nullptr, 0) == 0 &&
           ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_TYPE, sizeof(Row), QVTS_IS_UINTEGER) == 0 &&
           ts->SetStmtAttr(s, QVTS_ATTR_ROW_ARRAY_SIZE, block.size(), QVTS_IS_UINTEGER) == 0 &&
           ts->SetStmtAttr(s, QVTS_ATTR_ROW_BIND_OFFSET_PTR, reinterpret_cast<uint64_t>(base), QVTS_IS_POINTER) == 0 &&
           ts->SetStmtAttr(s, QVTS_ATTR_ROWS_FETCHED_PTR, reinterpret_cast<uint64_t>(fetched), QVTS_IS_POINTER) == 0;
}

/* One value of a row with its indicator after it, for tests of each
 * indicator width. */
struct IndicatedPlace {
    alignas(8) unsigned char value[64];
    alignas(8) unsigned char ind[8];
};

/* v as an indicator of width bytes (0: none). */
inline void putIndicator(unsigned char *ind, int32_t width, int64_t v) {
    if (width == 1) { int8_t x = static_cast<int8_t>(v); std::memcpy(ind, &x, 1); }
    if (width == 2) { int16_t x = static_cast<int16_t>(v); std::memcpy(ind, &x, 2); }
    if (width == 4) { int32_t x = static_cast<int32_t>(v); std::memcpy(ind, &x, 4); }
    if (width == 8) std::memcpy(ind, &v, 8);
}

} // namespace tstest

#endif

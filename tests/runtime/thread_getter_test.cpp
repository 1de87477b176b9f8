// The parent's getter of a thread set on its own: rows put on the set's
// write queue as the sort thread puts them, each bound column moved into
// its variable.  A value never takes more than its variable holds: fixed
// text is cut or padded with the variable's pad character, varying text
// keeps its length, NCHAR pads with blanks and binary with zero bytes;
// null indicators reach the variables; the end of the queue is VEXA_DONE.
#include <gtest/gtest.h>

#include <qvkernel/containers/qvequ.h>
#include <qvkernel/tables/qvesqlb.h>

#include <cstring>
#include <string>
#include <vector>

#include "comp_env.h"
#include "core/vexa_int.h"
#include "core/vexa_threads.h"
#include "core/vexac_exec.h"
#include "host/names/names.h"
#include "runtime/threads/thread_set.h"
#include "test_extensions.h"

using namespace yaldtest;

namespace {

QVEQUFactory *queues()
{
    static LoadedExtension ext(QVEQU_EXT_NAME);
    return static_cast<QVEQUFactory *>(ext.interface(QVEQU_INTERFACE));
}

// The row: four text columns of 8 bytes, an NCHAR column of 3 QVChars, a
// binary column of 4 bytes, an int; then the 8-byte lengths and the int's
// flag byte.
enum : int64_t {
    kFixed = 0, kLong = 8, kVary = 16, kNchar = 24, kBin = 36, kInt = 40,
    kFixedLen = 48, kLongLen = 56, kVaryLen = 64, kNcharLen = 72, kBinLen = 80, kIntInd = 88, kRecLen = 96
};

struct Getter : ::testing::Test {
    CompEnv env;
    LoadedExtension sqlb{QVESQLB_EXT_NAME};
    QVESQLBSet *bufs = nullptr;
    QVESQLBGenerator *gen = nullptr;
    VEXA_THREADSET set{};
    std::vector<VEXA_BOUNDCOL> cols;
    char fixedBuf[4], longBuf[4], varyBuf[16];
    QVChar ncharBuf[5];
    char binBuf[6];
    VEXAC_CHARSTRING fixed{}, cut{}, vary{}, bin{};
    VEXAC_STRING nchar{};
    int32_t value = 0;
    int8_t valueInd = 0;
    VEXAC_EXEC gcb{};

    void SetUp() override
    {
        auto *bf = static_cast<QVESQLBFactory *>(sqlb.interface(QVESQLB_INTERFACE));
        bufs = bf->ops->CreateSet(bf, "getter test buffers");
        gen = bufs->ops->CreateGenerator(bufs, "getter rows", kRecLen, nullptr);
        QVEQUParms p{};
        p.writers = 1;
        p.depth = 4;
        p.kind = QVEQU_KIND_BASE | QVEQU_KIND_ONE_READER | QVEQU_KIND_ONE_WRITER;
        set.writeQueue = queues()->ops->Create(queues(), &p, nullptr, "YALD Sorter Write Queue");
        set.vexa = env.vexa();
        set.n = 1;
        init(fixed, fixedBuf, 4);
        init(cut, longBuf, 4);
        init(vary, varyBuf, 16);
        init(bin, binBuf, 6);
        nchar.s = ncharBuf;
        nchar.maxlen = nchar.alloclen = 5;
        struct Def {
            const char *name;
            uint32_t type;
            bool varying;
            int64_t off, indOff;
            int32_t width;
            void *data, *ind;
        } defs[] = {
            {"fixed", VEXA_TypeCharString, false, kFixed, kFixedLen, 8, &fixed, nullptr},
            {"cut", VEXA_TypeCharString, false, kLong, kLongLen, 8, &cut, nullptr},
            {"vary", VEXA_TypeCharString, true, kVary, kVaryLen, 8, &vary, nullptr},
            {"nchar", VEXA_TypeString, false, kNchar, kNcharLen, 8, &nchar, nullptr},
            {"bin", VEXA_TypeBinary, false, kBin, kBinLen, 8, &bin, nullptr},
            {"value", VEXA_TypeInt, false, kInt, kIntInd, 1, &value, &valueInd},
        };
        cols.resize(std::size(defs));
        for (size_t i = 0; i < cols.size(); i++) {
            const Def &d = defs[i];
            Sym *s = symIn(env.global(), d.name, VEXA_SymVar, d.type, d.type == VEXA_TypeInt ? 4 : 8);
            s->storsize = d.type == VEXA_TypeInt ? 4 : 8;
            if (d.varying)
                s->flags |= VEXA_SYMF_VARYING;
            cols[i] = VEXA_BOUNDCOL{s, i + 1 < cols.size() ? &cols[i + 1] : nullptr, d.off, d.indOff, d.width, '#',
                                    d.data, d.ind};
        }
        set.columns = cols.data();
    }
    void TearDown() override
    {
        set.writeQueue->ops->Destroy(set.writeQueue);
        gen->ops->Destroy(gen);
        bufs->ops->Destroy(bufs);
    }
    static void init(VEXAC_CHARSTRING &d, char *buf, QVTSLEN n)
    {
        d.s = buf;
        d.maxlen = d.alloclen = n;
        std::memset(buf, '?', size_t(n));
    }
    // A row of the block: each text and its length, the int and its flag.
    static void row(char *r, const std::string &f, const std::string &l, const std::string &v, const std::u32string &nc,
                    const std::string &b, int32_t i, int8_t ind, int64_t nullLen = 0)
    {
        auto put = [&](int64_t off, int64_t lenOff, const void *text, int64_t len) {
            std::memcpy(r + off, text, size_t(len));
            int64_t stored = nullLen ? nullLen : len;
            std::memcpy(r + lenOff, &stored, 8);
        };
        put(kFixed, kFixedLen, f.data(), int64_t(f.size()));
        put(kLong, kLongLen, l.data(), int64_t(l.size()));
        put(kVary, kVaryLen, v.data(), int64_t(v.size()));
        put(kNchar, kNcharLen, nc.data(), int64_t(nc.size() * sizeof(QVChar)));
        put(kBin, kBinLen, b.data(), int64_t(b.size()));
        std::memcpy(r + kInt, &i, 4);
        std::memcpy(r + kIntInd, &ind, 1);
    }
    std::string text(const VEXAC_CHARSTRING &d) { return std::string(d.s, size_t(d.curlen < 0 ? 0 : d.curlen)); }
};

TEST_F(Getter, EachColumnTakesNoMoreThanItsVariableHolds)
{
    QVESQLBBlock *b = gen->ops->NewBuffer(gen);
    ASSERT_NE(b, nullptr);
    char *r = static_cast<char *>(b->data);
    row(r, "ab", "abcdef", "xyz", U"q", std::string("\x01\x02", 2), 42, 1);
    row(r + kRecLen, "", "abcd", "", U"stu", std::string(""), 7, -1, -1);
    b->recordCount = 2;
    ASSERT_EQ(set.writeQueue->ops->Put(set.writeQueue, QVEQU_ITEM_BLOCK, b, QVEQU_WAIT), 0u);
    ASSERT_EQ(set.writeQueue->ops->Close(set.writeQueue, QVEQU_ANY_WRITER), 0u);

    qved_threadset(&gcb, &set);
    ASSERT_EQ(gcb.status, 0);
    EXPECT_EQ(text(fixed), "ab##") << "fixed text padded with the variable's pad character";
    EXPECT_EQ(text(cut), "abcd") << "a value longer than the variable is cut to its size";
    EXPECT_EQ(text(vary), "xyz") << "varying text keeps its length";
    EXPECT_EQ(nchar.curlen, 5);
    EXPECT_EQ(std::u32string(reinterpret_cast<const char32_t *>(ncharBuf), 5), U"q    ");
    EXPECT_EQ(text(bin), std::string("\x01\x02\0\0\0\0", 6)) << "binary padded with zero bytes";
    EXPECT_EQ(value, 42);
    EXPECT_EQ(valueInd, 1);
    EXPECT_EQ(binBuf[4], 0) << "nothing past the variable's size is written";

    // Null values: the length words of the strings, the int's flag.
    qved_threadset(&gcb, &set);
    ASSERT_EQ(gcb.status, 0);
    EXPECT_LT(fixed.curlen, 0);
    EXPECT_LT(vary.curlen, 0);
    EXPECT_LT(nchar.curlen, 0);
    EXPECT_EQ(valueInd, -1);
    EXPECT_EQ(value, 42) << "a null leaves the value alone";

    // The end of the rows.
    qved_threadset(&gcb, &set);
    EXPECT_EQ(gcb.status, VEXA_DONE);
    EXPECT_EQ(set.current, nullptr) << "the last block was given back";
}

TEST_F(Getter, EmptyBlocksArePassedOver)
{
    QVESQLBBlock *empty = gen->ops->NewBuffer(gen);
    QVESQLBBlock *b = gen->ops->NewBuffer(gen);
    ASSERT_TRUE(empty && b);
    row(static_cast<char *>(b->data), "w", "w", "w", U"w", "w", 5, 1);
    b->recordCount = 1;
    ASSERT_EQ(set.writeQueue->ops->Put(set.writeQueue, QVEQU_ITEM_BLOCK, empty, QVEQU_WAIT), 0u);
    ASSERT_EQ(set.writeQueue->ops->Put(set.writeQueue, QVEQU_ITEM_BLOCK, b, QVEQU_WAIT), 0u);
    ASSERT_EQ(set.writeQueue->ops->Close(set.writeQueue, QVEQU_ANY_WRITER), 0u);
    qved_threadset(&gcb, &set);
    ASSERT_EQ(gcb.status, 0);
    EXPECT_EQ(value, 5);
    qved_threadset(&gcb, &set);
    EXPECT_EQ(gcb.status, VEXA_DONE);
}

} // namespace

// Publishing through the scripted gateway: every filled offset of the
// publish block for the model and pushdown inputs, local output and two
// stages; the dialect rewrites; the plain read and the BY read across
// block boundaries; and each failure step with every gateway object
// released.
#include <gtest/gtest.h>

#include <cstring>

#include "core/parm_flags.h"
#include "indb/publish/publish.h"
#include "publish_env.h"

using namespace yaldtest;

namespace {

// Copies the bytes out with memcpy, so any offset can be read as any plain type without alignment
// or aliasing trouble. Nothing checks the range: offset plus sizeof(T) must stay inside the block.
template <class T>
T at(const qviogyaldparms &b, size_t offset)
{
    T v;
    std::memcpy(&v, reinterpret_cast<const char *>(&b) + offset, sizeof v);
    return v;
}

// An inline text of the block: the QVChars at offset, their count at lenAt.
std::string inlineAt(const qviogyaldparms &b, size_t offset, size_t lenAt)
{
    // The count is in characters, not bytes. The text at 1032 has its count at 2060, which leaves
    // 1028 bytes between them, or 257 characters of four bytes.
    auto n = at<uint32_t>(b, lenAt);
    return u8(reinterpret_cast<const QVChar *>(reinterpret_cast<const char *>(&b) + offset), n);
}

// A pointer and length pair: whether the pointer is set, and the length.
std::pair<bool, uint32_t> refAt(const qviogyaldparms &b, size_t offset)
{
    // The length sits right behind an eight-byte pointer, so a pair covers 12 bytes from its
    // offset. Callers compare only whether the pointer is set, because its value changes from run
    // to run.
    return {at<const void *>(b, offset) != nullptr, at<uint32_t>(b, offset + 8)};
}

bool has(const std::string &text, const std::string &line) { return text.find(line) != std::string::npos; }

// The zeroed script forces no failure, so a test sets just the fields it wants to bend. The -1 has
// to come after the memset; runs that keep it accept the result columns, while a real count that
// disagrees with the output is refused.
QVIOGScript script()
{
    QVIOGScript s;
    std::memset(&s, 0, sizeof s);
    s.resultColumns = -1;
    return s;
}

// Every byte of the block the publish leaves zero.
void expectZeroOutside(const qviogyaldparms &b, const std::vector<std::pair<size_t, size_t>> &filled)
{
    // Each range is a start and a byte count, with the end excluded. Padding is compared too, so
    // the whole block has to be zeroed before it is filled. The ASSERT leaves only this helper at
    // the first stray byte; the calling test carries on.
    const auto *p = reinterpret_cast<const unsigned char *>(&b);
    for (size_t i = 0; i < sizeof b; i++) {
        bool inside = false;
        for (auto [from, n] : filled)
            inside = inside || (i >= from && i < from + n);
        if (!inside) {
            ASSERT_EQ(p[i], 0u) << "byte " << i;
        }
    }
}

} // namespace

TEST(PublishBlock, ModelInputFillsItsOffsets)
{
    PubEnv e;
    e.threadReads(false, "s1");
    QVIOGScript s = script();
    // The script keeps a pointer to this array, so the array has to live until run returns.
    const char *columns[] = {"k", "name", "x"};
    s.tableColumns = columns;
    s.ntableColumns = 3;
    e.scriptRows(&s, {});
    ASSERT_EQ(e.run(s), 0u);
    qviogyaldparms b = e.published();
    EXPECT_EQ(inlineAt(b, 1032, 2060), "YALDIPPUB");
    EXPECT_EQ(at<int32_t>(b, 2064), 1);
    // There is no count beside this text. Its eight characters, trailing blanks included, take the
    // 32 bytes from 2068 to 2099, and the zero check further down covers what follows them.
    EXPECT_EQ(u8(reinterpret_cast<const QVChar *>(reinterpret_cast<const char *>(&b) + 2068)), "1.00    ");
    EXPECT_EQ(refAt(b, 2112), std::make_pair(true, 11u));
    // 54 is the character count of the program text expected below as modelPgm, from yald_options
    // through the closing enddata;.
    EXPECT_EQ(refAt(b, 2128), std::make_pair(true, 54u));
    EXPECT_EQ(refAt(b, 2192), std::make_pair(true, 6u));
    EXPECT_NE(at<const void *>(b, 2208), nullptr);
    EXPECT_NE(at<const void *>(b, 6376), nullptr);
    EXPECT_NE(at<const void *>(b, 6384), nullptr);
    EXPECT_NE(at<const void *>(b, 6392), nullptr);
    EXPECT_EQ(at<int32_t>(b, 6400), 1);
    EXPECT_EQ(at<int32_t>(b, 6408), 3);
    // The first range joins the 1028 bytes of text to the 4 bytes of its count, and the range at
    // 6376 takes three neighbouring pointers together. A newly filled field must be added here, or
    // its first nonzero byte fails the test.
    expectZeroOutside(b, {{1032, 1028 + 4}, {2064, 4}, {2068, 32}, {2112, 12}, {2128, 12}, {2192, 12},
                          {2208, 8}, {6376, 24}, {6400, 4}, {6408, 4}});
    std::string r = received();
    EXPECT_TRUE(has(r, "opentable incat.s1.intab flags=0\ninput L1 table incat.s1.intab\n")) << r;
    EXPECT_TRUE(has(r, "item L1 kind=0 K\nitem L1 kind=0 NAME\nitem L1 kind=0 X\n")) << r;
    EXPECT_TRUE(has(r, "item L2 kind=0 K\nitem L2 kind=0 NAME\nitem L2 kind=0 X\n")) << r;
    EXPECT_TRUE(has(r, "publish modelPgm=yald_options iuo_in_ep;data ORVEP.out; x = 1; enddata;\n")) << r;
    EXPECT_TRUE(has(r, "publish lists input=L1 out=L2 dataBy=L4 dataOut=L3\n")) << r;
    EXPECT_TRUE(has(r, "execute orv=1\n")) << r;
    EXPECT_EQ(e.openObjects(), 0);
}

// Compared with the model test above, the value at 2064 goes from 1 to 4 and orv from 1 to 0. Both
// flags are set in the same run, so this pins their combined effect, not which flag causes which
// change.
TEST(PublishBlock, KeepModelAndAnsiMode)
{
    PubEnv e;
    e.threadReads(false);
    qved_pfSet(e.prog, VEXA_PF_KEEPMODEL);
    qved_pfSet(e.prog, VEXA_PF_ANSIMODE);
    QVIOGScript s = script();
    e.scriptRows(&s, {});
    ASSERT_EQ(e.run(s), 0u);
    EXPECT_EQ(at<int32_t>(e.published(), 2064), 4);
    EXPECT_TRUE(has(received(), "execute orv=0\n"));
}

// The keep and drop cases end their expected text with the start of list L2. That makes the match
// prove that NAME is gone and that nothing comes after X in the input list. A rename leaves the
// column name as it is and adds the new name as an alias.
TEST(PublishBlock, TableOptionsChooseTheColumnsSent)
{
    struct Case {
        const char *what;
        std::vector<std::string> keep, drop;
        bool rename;
        const char *items;
    } const cases[] = {
        {"rename", {}, {}, true, "item L1 kind=0 K\nitem L1 kind=0 NAME alias=label\nitem L1 kind=0 X\n"},
        {"keep", {"k", "x"}, {}, false, "item L1 kind=0 K\nitem L1 kind=0 X\nlist L2"},
        {"drop", {}, {"name"}, false, "item L1 kind=0 K\nitem L1 kind=0 X\nlist L2"},
    };
    for (const Case &c : cases) {
        PubEnv e;
        e.threadReads(false);
        VexaTableOptions *o = e.inputOptions();
        if (!c.keep.empty())
            o->keep = e.names_(c.keep);
        if (!c.drop.empty())
            o->drop = e.names_(c.drop);
        if (c.rename) {
            // The entry comes from the set's pool and is zeroed, so fields not set below stay
            // zero. Both lengths count characters: 4 for NAME and 5 for label.
            auto *r = static_cast<VexaRename *>(e.setPool.pool->ops->Alloc(e.setPool.pool, sizeof(VexaRename), QVM_ZERO));
            r->oldName = e.env.poolText(q("NAME"));
            r->oldLen = 4;
            r->newName = e.env.poolText(q("label"));
            r->newLen = 5;
            o->renames = r;
        }
        QVIOGScript s = script();
        const char *columns[] = {"k", "name", "x"};
        s.tableColumns = columns;
        s.ntableColumns = 3;
        e.scriptRows(&s, {});
        ASSERT_EQ(e.run(s), 0u) << c.what;
        EXPECT_TRUE(has(received(), c.items)) << c.what << "\n" << received();
    }
}

TEST(PublishBlock, PushdownSendsTheRewrittenQuery)
{
    // The rewrites keep the length of the text: a shorter type name is padded with blanks, so
    // INTEGER and its blank become INT and five blanks, eight characters either way. HIVE also
    // turns double quotes into backquotes. Words inside string literals and comments stay as they
    // are, and the DB2 query goes through unchanged. In each case the query is wrapped in
    // parentheses and followed by YALD.
    struct Case {
        const char *connect;
        const char *query;
        const char *sent;
    } const cases[] = {
        {"DRIVER=HIVE;X=1", "select \"A\" , cast(b as INTEGER ) , cast(c as integer ) , ' \"q\" INTEGER ' from t",
         "input L1 query (select `A` , cast(b as INT     ) , cast(c as INT     ) , ' \"q\" INTEGER ' from t) YALD\n"},
        {"DRIVER=TERADATA", "select cast(v as VARBINARY ) , cast(d as DOUBLE ) n /* DOUBLE */ -- TINYINT \n from t",
         "input L1 query (select cast(v as VARBYTE   ) , cast(d as FLOAT  ) n /* DOUBLE */ -- TINYINT \n from t) YALD\n"},
        {"DRIVER=DB2", "select \"A\" from t", "input L1 query (select \"A\" from t) YALD\n"},
    };
    for (const Case &c : cases) {
        PubEnv e;
        defineCatalog("incat", c.connect);
        e.threadReads(true);
        e.vorn = q(c.query);
        QVIOGScript s = script();
        e.scriptRows(&s, {});
        ASSERT_EQ(e.run(s), 0u) << c.connect;
        EXPECT_TRUE(has(received(), c.sent)) << received();
        EXPECT_EQ(e.openObjects(), 0);
    }
}

TEST(PublishBlock, ThreadByKeysBecomePartitionAndOrderKeys)
{
    PubEnv e;
    e.threadReads(false);
    e.threadBy({"k", "-name"});
    QVIOGScript s = script();
    // The statement has to offer partitioning for this path. The run then sets the IPPAR flag on
    // both the program and the thread, and reports it with one note.
    s.stmtCaps = QVIOG_STMT_CAP_PARTITION;
    e.scriptRows(&s, {});
    ASSERT_EQ(e.run(s), 0u);
    std::string r = received();
    // The first key appears twice, once as the kind 8 item, spelled as written, and again at the
    // head of the kind 9 items, which are in upper case. The minus before name becomes descending
    // and does not reach the item's name.
    EXPECT_TRUE(has(r, "item L1 kind=8 k\nitem L1 kind=9 K\nitem L1 kind=9 NAME descending\n")) << r;
    EXPECT_TRUE(qved_pfTest(e.prog, VEXA_PF_IPPAR));
    EXPECT_TRUE(qved_pfTest(e.thread.vexa(), VEXA_PF_IPPAR));
    EXPECT_EQ(e.codes(), std::vector<uint64_t>{VEXA_MSG_PUB_PARTITIONED});
}

TEST(PublishBlock, LocalOutputStaysInTheDatabase)
{
    PubEnv e;
    e.threadReads(false, "s1");
    e.programBy({"k"});
    e.localOutput("(k)", "'compress'");
    qved_pfSet(e.prog, VEXA_PF_INDB2STAGE);
    QVIOGScript s = script();
    // Rows are scripted although none may arrive: the empty result below then shows that they were
    // left unread, not that there was nothing to read.
    e.scriptRows(&s, {1, 2});
    ASSERT_EQ(e.run(s), 0u);
    qviogyaldparms b = e.published();
    EXPECT_EQ(inlineAt(b, 2216, 3240), "s1");
    EXPECT_EQ(inlineAt(b, 3244, 4272), "outtab");
    EXPECT_EQ(inlineAt(b, 4276, 5304), "k");
    EXPECT_EQ(at<int32_t>(b, 5324), 2);
    // The quotes around the option text given to localOutput are stripped before it is stored.
    EXPECT_EQ(inlineAt(b, 5328, 6352), "compress");
    // 41 is the length of the output connection string with its password. The log test at the end
    // sees the same string only up to PASSWORD=, which is 39 characters.
    EXPECT_EQ(refAt(b, 6360), std::make_pair(true, 41u));
    EXPECT_EQ(refAt(b, 2144), std::make_pair(true, 54u)); // two stages: the data text
    std::string r = received();
    EXPECT_TRUE(has(r, "item L3 kind=0 K\nitem L3 kind=0 NAME\nitem L3 kind=0 X\n")) << r; // data output list
    EXPECT_TRUE(has(r, "item L4 kind=9 K\n")) << r;                                       // data order list
    EXPECT_FALSE(has(r, "execute")) << r;
    EXPECT_TRUE(e.got.empty());
    EXPECT_EQ(e.codes(), std::vector<uint64_t>{VEXA_MSG_PUB_STAGED_THERE});
    EXPECT_EQ(e.prog->outConstr, nullptr); // released with the publish
    EXPECT_EQ(e.openObjects(), 0);
}

TEST(PublishBlock, LocalOutputWithoutTwoStagesIsNotLocal)
{
    PubEnv e;
    e.threadReads(false);
    e.localOutput(nullptr, nullptr);
    QVIOGScript s = script();
    e.scriptRows(&s, {});
    ASSERT_EQ(e.run(s), 0u);
    // 4272 holds the length of the output table name, 6 for outtab in the test above. Zero means
    // that no local output table was named to the database.
    EXPECT_EQ(at<uint32_t>(e.published(), 4272), 0u);
    // The thread runs there all the same: the note says only that its
    // rows come back.
    EXPECT_EQ(e.codes(), std::vector<uint64_t>{VEXA_MSG_PUB_COME_BACK});
}

TEST(PublishBlock, AnUnsupportedPublishStillRunsAndFetches)
{
    PubEnv e;
    e.threadReads(false);
    e.localOutput(nullptr, nullptr);
    qved_pfSet(e.prog, VEXA_PF_INDB2STAGE);
    QVIOGScript s = script();
    // This status is not treated like the failing publish in the failure table. The run falls back
    // to executing and fetching, so the row comes back even though two stages were asked for.
    s.publishStatus = QV_NOTSUP;
    e.scriptRows(&s, {7});
    ASSERT_EQ(e.run(s), 0u);
    ASSERT_EQ(e.got.size(), 1u);
    EXPECT_EQ(e.got[0].k, 7);
}

TEST(PublishBlock, UserFormatsOfBothProgramsGoAsXml)
{
    PubEnv e;
    e.threadReads(false);
    // The definition of $S sits with the thread while its name is listed by the program, so names
    // and definitions of both have to be pooled. BEST is listed but defined in neither text, and
    // it is left out. YN has no type of its own and is sent as numeric.
    e.useFormats(e.thread.vexa(), "<formats><format name=\"YN\" width=\"3\"><value match=\"1\">Yes</value></format>"
                                  "<format name=\"$S\" type=\"character\" width=\"2\"></format></formats>",
                 {"YN", "BEST"});
    e.useFormats(e.prog, "<formats></formats>", {"$S"});
    QVIOGScript s = script();
    e.scriptRows(&s, {});
    ASSERT_EQ(e.run(s), 0u);
    EXPECT_TRUE(has(received(), "publish modelFormats=<formats><format name=\"YN\" type=\"numeric\" width=\"3\">"
                                "<value match=\"1\">Yes</value></format><format name=\"$S\" type=\"character\" "
                                "width=\"2\"></format></formats>\n"))
        << received();
    EXPECT_NE(at<const void *>(e.published(), 2160), nullptr);
}

TEST(PublishRows, PlainReadHandsEveryRowOnInOrder)
{
    PubEnv e;
    e.threadReads(false);
    QVIOGScript s = script();
    s.rowsPerFetch = 2;
    s.emptyFetches = 2; // empty fetches are read past
    e.scriptRows(&s, {5, 6, 7, 8, 9});
    ASSERT_EQ(e.run(s), 0u);
    ASSERT_EQ(e.got.size(), 5u);
    // Five rows at two per fetch give blocks of 2, 2 and 1. The empty fetches hand on no empty
    // block.
    EXPECT_EQ(e.blockSizes, (std::vector<size_t>{2, 2, 1}));
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(e.got[i].k, int32_t(5 + i));
        EXPECT_EQ(e.got[i].name, "row" + std::to_string(i));
        // Halves are exact in binary, so comparing the doubles for equality is sound.
        EXPECT_EQ(e.got[i].x, 0.5 + double(i));
    }
    std::string r = received();
    // Each value is followed by its indicator, and the next value starts at its own alignment. The
    // third column's eight bytes at 24 put its indicator at 32, and the record is rounded up to 40
    // so that the next row's values stay aligned.
    EXPECT_TRUE(has(r, "element col=1 off=0 size=4 ctype=10 ind=4 enc=0 kind=1\n")) << r;
    EXPECT_TRUE(has(r, "element col=2 off=8 size=8 ctype=1 ind=16 enc=20 kind=0\n")) << r;
    EXPECT_TRUE(has(r, "element col=3 off=24 size=8 ctype=6 ind=32 enc=0 kind=1\n")) << r;
    EXPECT_TRUE(has(r, "describe count=3 one=1 reclen=40 flags=6\n")) << r;
    EXPECT_EQ(e.openObjects(), 0);
}

TEST(PublishRows, AnEmptyResultIsASuccessWithNoRows)
{
    // The plain read and the BY read are both tried, since the BY read looks ahead for a next row
    // and here finds not even a first one.
    for (bool by : {false, true}) {
        PubEnv e;
        e.threadReads(false);
        if (by)
            e.programBy({"k"});
        QVIOGScript s = script();
        e.scriptRows(&s, {});
        EXPECT_EQ(e.run(s), 0u);
        EXPECT_TRUE(e.got.empty());
        EXPECT_TRUE(e.codes().empty());
    }
}

TEST(PublishRows, ByReadMarksGroupEndsAcrossBlocks)
{
    PubEnv e;
    e.threadReads(false);
    e.programBy({"k"});
    QVIOGScript s = script();
    s.rowsPerFetch = 3;
    // Blocks [1 1 2] [2 3 3] [4]: the last row of a block looks at the next block.
    e.scriptRows(&s, {1, 1, 2, 2, 3, 3, 4});
    ASSERT_EQ(e.run(s), 0u);
    ASSERT_EQ(e.got.size(), 7u);
    std::vector<int> marks;
    for (const PubRow &r : e.got)
        marks.push_back(r.byChange);
    // A mark is -1 while the next row has the same key, and otherwise the index of the key that
    // changes. The third row, a 2, ends its block, yet gets 0 only because its neighbour in fetch
    // order was compared: the next block opens with another 2, so -1 stands there. The final row
    // has no successor and counts as a change of the outermost key.
    EXPECT_EQ(marks, (std::vector<int>{-1, 0, -1, 0, -1, 0, 0}));
    EXPECT_EQ(e.blockSizes, (std::vector<size_t>{3, 3, 1}));
}

TEST(PublishRows, ByReadWithTwoKeysNamesTheOuterChange)
{
    PubEnv e;
    e.threadReads(false);
    e.programBy({"k", "x"});
    QVIOGScript s = script();
    e.scriptRows(&s, {1, 1, 2}); // x differs in every row
    ASSERT_EQ(e.run(s), 0u);
    std::vector<int> marks;
    for (const PubRow &r : e.got)
        marks.push_back(r.byChange);
    // From the first row to the second k stays 1 and only x changes, which gives index 1. From the
    // second to the third k changes as well, and the outer key wins with 0. The last row ends
    // every group, so it gets 0 too.
    EXPECT_EQ(marks, (std::vector<int>{1, 0, 0}));
}

TEST(PublishRows, ByVariableNotInTheOutputReadsNoRows)
{
    PubEnv e;
    e.threadReads(false);
    e.programBy({"nothere"});
    QVIOGScript s = script();
    e.scriptRows(&s, {1});
    EXPECT_NE(e.run(s), 0u);
    // The order matters: the specific message about the missing variable comes first, then the one
    // that the read as a whole reports.
    EXPECT_EQ(e.codes(), (std::vector<uint64_t>{VEXA_MSG_PUB_BY_MISSING, VEXA_MSG_PUB_BY_MOVER}));
    EXPECT_TRUE(e.got.empty());
    EXPECT_EQ(e.openObjects(), 0);
}

TEST(PublishRows, AFetchThatNeverDeliversEnds)
{
    PubEnv e;
    e.threadReads(false);
    QVIOGScript s = script();
    // With -1 the fetches stay empty without ever signalling an end. The read has to give up by
    // itself, whereas the two empty fetches of the plain read test are passed over.
    s.emptyFetches = -1;
    e.scriptRows(&s, {1});
    EXPECT_EQ(e.run(s), VEXA_MSG_PUB_FETCH);
    EXPECT_EQ(e.codes(), std::vector<uint64_t>{VEXA_MSG_PUB_FETCH});
    EXPECT_EQ(e.openObjects(), 0);
}

TEST(PublishFailures, EachStepFailsAndReleasesEverything)
{
    // The same operation can be reported under different messages. A failing NEW_TEXT gives
    // NO_OBJECT when the input is a query and NO_TEXT when it is a table, so the sql flag is part
    // of the case.
    struct Case {
        uint32_t op;
        uint32_t nth;
        uint64_t message;
        bool sql;
    } const cases[] = {
        {QVIOG_OP_OPEN_STATEMENT, 0, VEXA_MSG_PUB_NO_STATEMENT, false},
        {QVIOG_OP_NEW_LIST, 0, VEXA_MSG_PUB_NO_OBJECT, false},
        {QVIOG_OP_NEW_LIST, 1, VEXA_MSG_PUB_NO_OBJECT, false},
        {QVIOG_OP_NEW_LIST, 3, VEXA_MSG_PUB_NO_OBJECT, false},
        {QVIOG_OP_OPEN_TABLE, 0, VEXA_MSG_PUB_OPEN_TABLE, false},
        {QVIOG_OP_COLUMNS, 0, VEXA_MSG_PUB_NO_COLUMNS, false},
        {QVIOG_OP_COUNT, 0, VEXA_MSG_PUB_NO_COUNT, false},
        {QVIOG_OP_ADD_INPUT, 0, VEXA_MSG_PUB_ADD_INPUT, false},
        {QVIOG_OP_ADD_INPUT, 0, VEXA_MSG_PUB_ADD_INPUT, true},
        {QVIOG_OP_NEW_TEXT, 0, VEXA_MSG_PUB_NO_OBJECT, true},
        {QVIOG_OP_NEW_TEXT, 0, VEXA_MSG_PUB_NO_TEXT, false},
        {QVIOG_OP_APPEND, 0, VEXA_MSG_PUB_APPEND, false},
        {QVIOG_OP_ADD_ITEM, 0, VEXA_MSG_PUB_ADD_ITEM, false},
        {QVIOG_OP_ADD_ITEM, 3, VEXA_MSG_PUB_ADD_ITEM, false},
        {QVIOG_OP_PUBLISH, 0, VEXA_MSG_PUB_PUBLISH, false},
        {QVIOG_OP_EXECUTE, 0, VEXA_MSG_PUB_EXECUTE, false},
        {QVIOG_OP_RESULT_COLUMNS, 0, VEXA_MSG_PUB_NO_RESULT, false},
        {QVIOG_OP_DESCRIBE, 0, VEXA_MSG_PUB_DESCRIBE, false},
        {QVIOG_OP_BIND, 0, VEXA_MSG_PUB_BIND, false},
        {QVIOG_OP_START_FETCH, 0, VEXA_MSG_PUB_START_FETCH, false},
        {QVIOG_OP_FETCH, 1, VEXA_MSG_PUB_FETCH, false},
    };
    for (const Case &c : cases) {
        PubEnv e;
        e.threadReads(c.sql);
        e.vorn = q("select k from t");
        QVIOGScript s = script();
        const char *columns[] = {"k", "name", "x"};
        s.tableColumns = columns;
        s.ntableColumns = 3;
        s.failOp = c.op;
        s.failNth = c.nth;
        s.failStatus = 0x80fff9a1u;
        // One row per fetch spreads the three rows over several fetches, so that the fetch failure
        // strikes after reading has begun.
        s.rowsPerFetch = 1;
        e.scriptRows(&s, {1, 2, 3});
        uint64_t before = e.progPool.blocks();
        EXPECT_NE(e.run(s), 0u) << c.op << "/" << c.nth;
        std::vector<uint64_t> got = e.codes();
        EXPECT_FALSE(got.empty()) << c.op << "/" << c.nth;
        // Calling back() on an empty vector is undefined, and the EXPECT above does not stop the
        // loop, hence the guard. Only the last message is compared, so others may come before it.
        if (!got.empty()) {
            EXPECT_EQ(got.back(), c.message) << c.op << "/" << c.nth;
        }
        EXPECT_EQ(e.openObjects(), 0) << c.op << "/" << c.nth;
        // The run may free blocks that were there before it, so the count may fall but must not
        // rise.
        EXPECT_LE(e.progPool.blocks(), before) << c.op << "/" << c.nth;
    }
}

TEST(PublishFailures, ConnectionAndColumnCountFailures)
{
    {
        PubEnv e;
        e.threadReads(false);
        QVIOGScript s = script();
        s.connectStatus = 0x80fff9a2u;
        // Here run returns the gateway's own status, while the reported message is NO_CONNECTION.
        // For the unknown driver in the next block, the message code itself is returned.
        EXPECT_EQ(e.run(s), 0x80fff9a2u);
        EXPECT_EQ(e.codes(), std::vector<uint64_t>{VEXA_MSG_PUB_NO_CONNECTION});
    }
    {
        PubEnv e; // a driver the gateway does not know: reported, and still a failure
        defineCatalog("incat", "DRIVER=SQLite3");
        e.threadReads(false);
        EXPECT_EQ(e.run(script()), VEXA_MSG_PUB_NO_CONNECTION);
        EXPECT_EQ(e.codes(), std::vector<uint64_t>{VEXA_MSG_PUB_NO_CONNECTION});
    }
    {
        PubEnv e;
        e.threadReads(false);
        QVIOGScript s = script();
        e.scriptRows(&s, {1});
        // Two columns are announced where the output has three, so the mismatch is caught by
        // count.
        s.resultColumns = 2;
        EXPECT_EQ(e.run(s), VEXA_MSG_PUB_RESULT_COUNT);
        EXPECT_EQ(e.codes(), std::vector<uint64_t>{VEXA_MSG_PUB_RESULT_COUNT});
        EXPECT_EQ(e.openObjects(), 0);
    }
    {
        PubEnv e; // the hand-off refuses a block
        e.threadReads(false);
        e.handOffAnswer = 5;
        QVIOGScript s = script();
        e.scriptRows(&s, {1, 2});
        // The refusal value of the hand-off comes back from run unchanged, and the message is
        // reported beside it.
        EXPECT_EQ(e.run(s), 5u);
        EXPECT_EQ(e.codes(), std::vector<uint64_t>{VEXA_MSG_PUB_HANDOFF});
        EXPECT_EQ(e.openObjects(), 0);
    }
}

TEST(PublishLog, TextsAndTheBlockGoToTheLog)
{
    LogCapture log;
    setLogLevels("App.Nubrel.vexa.yaldip.any=2");
    PubEnv e;
    e.threadReads(false);
    e.localOutput(nullptr, nullptr);
    qved_pfSet(e.prog, VEXA_PF_INDB2STAGE);
    QVIOGScript s = script();
    e.scriptRows(&s, {});
    ASSERT_EQ(e.run(s), 0u);
    std::string text;
    // The lines are joined into one text, so the checks below do not depend on which log line
    // holds a field.
    for (const std::string &line : log.takeTexts())
        text += line + "\n";
    EXPECT_TRUE(has(text, "..name YALDIPPUB")) << text;
    EXPECT_TRUE(has(text, "..pathschema <NULL>")) << text;
    EXPECT_TRUE(has(text, "..numThreads 3")) << text;
    EXPECT_TRUE(has(text, "Using Model Interface")) << text;
    // The connection string is logged up to and including PASSWORD=, and the two checks after this
    // one make sure that the password values themselves do not appear anywhere in the captured
    // text.
    EXPECT_TRUE(has(text, "..outconstr DRIVER=TERADATA;DBC=td1;UID=w;PASSWORD=")) << text;
    EXPECT_FALSE(has(text, "PASSWORD=pw")) << text;
    EXPECT_FALSE(has(text, "secret")) << text;
}

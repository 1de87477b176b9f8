// The accessors of the interface table, the matrix environment without its
// extension, and the slots whose work is not built yet.
#include "driver_env.h"

#include <cstring>

#include <qvkernel/containers/qveaa.h>

#include "core/parm_flags.h"
#include "frontend/options/options.h"
#include "frontend/refs/formats.h"
#include "host/fnclib_lookup.h"

#include <qvkernel/streams/qvstream.h>

namespace {

using drivertest::Factory;

TEST(Interface, ExceptionNumbersMapToMessageCodes)
{
    // The last five rows share one code: 0 and -1 below the known numbers, 8 and 9 in the gap
    // between 7 and 10, and 13 past the end. A number without a message of its own falls back to
    // 0x817ff38e.
    const struct {
        int32_t number;
        QVStatus code;
    } cases[] = {{1, 0x817ff266u},  {2, 0x817ff263u},  {3, 0x817ff265u},  {4, 0x817ff2beu}, {5, 0x817ff2bbu},
                 {6, 0x817ff1f6u},  {7, 0x817ff2a8u},  {10, 0x817ff24bu}, {11, 0x817ff304u}, {12, 0x817ff1f5u},
                 {0, 0x817ff38eu},  {8, 0x817ff38eu},  {9, 0x817ff38eu},  {13, 0x817ff38eu}, {-1, 0x817ff38eu}};
    for (const auto &c : cases)
        EXPECT_EQ(vexaExceptionCode(c.number), c.code) << c.number;
}

TEST(Interface, RenamesAreFoundWithoutCase)
{
    std::u32string oldA = U"Alpha", newA = U"first", oldB = U"beta", newB = U"second";
    VexaRename b = {};
    b.oldName = reinterpret_cast<QVChar *>(oldB.data());
    b.oldLen = 4;
    b.newName = reinterpret_cast<QVChar *>(newB.data());
    b.newLen = 6;
    // Copying b first and linking afterwards makes the list a, then b, with b's next still null as
    // the end. The name asked for sits in b, so the search has to get past the head.
    VexaRename a = b;
    a.next = &b;
    a.oldName = reinterpret_cast<QVChar *>(oldA.data());
    a.oldLen = 5;
    a.newName = reinterpret_cast<QVChar *>(newA.data());
    a.newLen = 5;
    std::u32string ask = U"BETA";
    VexaNameRef name = {reinterpret_cast<const QVChar *>(ask.data()), 4};
    const QVChar *text = nullptr;
    int64_t len = -1;
    EXPECT_EQ(vexaGetRenameName(&a, &name, &text, &len), 1);
    // Compares pointers, not characters: the caller receives the list's own text, which lives only
    // as long as the entry does.
    EXPECT_EQ(text, b.newName);
    EXPECT_EQ(len, 6);
    // Both results go back to values no match would give, so a write by the next call would show.
    text = nullptr;
    len = -1;
    EXPECT_EQ(vexaGetRenameName(nullptr, &name, &text, &len), 0) << "an empty list";
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(len, -1) << "the out-parameters are left alone";
    std::u32string other = U"gamma";
    // Five characters, the same length as "Alpha", so equal length alone must not count as a
    // match.
    VexaNameRef miss = {reinterpret_cast<const QVChar *>(other.data()), 5};
    EXPECT_EQ(vexaGetRenameName(&a, &miss, &text, &len), 0);
}

TEST_F(Factory, AccessorsReadAndSetTheInstance)
{
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->iface.numCols(v), 0) << "no extern output table before a compile";
    EXPECT_EQ(v->iface.recordLen(v), 0u);
    EXPECT_EQ(v->iface.getCode(v), nullptr);
    EXPECT_EQ(v->iface.returnsRows(v), 0u);
    v->ioFlags |= VEXA_IO_RETURNS_ROWS;
    EXPECT_NE(v->iface.returnsRows(v), 0u);
    int h = 0;
    // Only the address of h matters here and below; it stands for a caller's handle and its value
    // is never read.
    EXPECT_EQ(v->iface.setStoreBuffer(v, nullptr, &h), 0u);
    EXPECT_EQ(v->storeBufferH, &h);
    EXPECT_EQ(v->iface.setThreadInfo(v, &h), 0u);
    EXPECT_EQ(v->threadInfo, &h);
    EXPECT_TRUE(v->stateWord & VEXA_STATE_THREAD_INFO);

    const unsigned stage = VEXA_PF(1, 0x02), tab = VEXA_PF(1, 0x40), pass = VEXA_PF(2, 0x02);
    // The first row is the one combination that gives phase 1: stage and tab on, pass off. Each
    // other row changes one of the three flags and must give 0.
    const struct {
        bool stage, tab, pass;
        int32_t phase;
    } cases[] = {{true, true, false, 1}, {true, true, true, 0}, {true, false, false, 0}, {false, true, false, 0}};
    for (const auto &c : cases) {
        // The instance is shared by all the rows, so flags set for one row would carry over into
        // the next without these clears.
        qved_pfClear(v, stage);
        qved_pfClear(v, tab);
        qved_pfClear(v, pass);
        if (c.stage)
            qved_pfSet(v, stage);
        if (c.tab)
            qved_pfSet(v, tab);
        if (c.pass)
            qved_pfSet(v, pass);
        EXPECT_EQ(v->iface.returnsINDB2Phase(v), c.phase) << c.stage << c.tab << c.pass;
    }
    vexaDestroy(v);
}

TEST_F(Factory, WithoutTheMatrixExtensionNoEnvironmentIsMade)
{
    qvkExtensionRefuse("qvmatrix", 1); // whatever another test registered
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    // Status 2 means the extension could not be had; matrix_test.cpp gets 4 from the same slot
    // when the extension loads but the compile fails. The state bit is set in both cases, so it
    // records that the environment was asked for, not that it exists.
    EXPECT_EQ(v->iface.createMatrixEnv(v), 2u);
    EXPECT_TRUE(v->stateWord & VEXA_STATE_MATRIX_ENV);
    EXPECT_EQ(v->matrixChild, nullptr);
    EXPECT_EQ(v->matrixExt, nullptr);
    vexaDestroy(v);
    EXPECT_EQ(blocks(), baseline);
}

TEST_F(Factory, SlotsWithNothingToWorkOnFail)
{
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->iface.generateUDF(v, nullptr), 8u) << "no score XML";
    // Nothing compiled: no block can be made.
    VEXAC_EXEC *gcb = reinterpret_cast<VEXAC_EXEC *>(&gcb);
    EXPECT_NE(v->iface.createExec(v, &gcb, nullptr, nullptr), 0u);
    // gcb was set to its own address beforehand, so a null here shows that the failing createExec
    // cleared it. destroyExec then has to accept a pointer to null and still return 0.
    EXPECT_EQ(gcb, nullptr);
    EXPECT_EQ(v->iface.destroyExec(v, &gcb), 0u);
    QVEAA *scratch = MakeHash0(v);
    ASSERT_NE(scratch, nullptr);
    // The table belongs to whoever asked for it, and is destroyed while the instance that made it
    // still exists.
    scratch->ops->Destroy(scratch);
    vexaDestroy(v);
}

// A debugger channel that keeps what is written to it, or refuses it.
struct OutputChannel {
    // Must stay the first member: write gets a QVStream pointer and casts it back to
    // OutputChannel, which works only while both have the same address.
    QVStream base{&kOps};
    std::string bytes;
    bool refuse = false;
    static QVStatus write(QVStream *s, const void *p, int64_t *len, int32_t, int64_t *moved, void *)
    {
        auto *c = reinterpret_cast<OutputChannel *>(s);
        if (c->refuse)
            return 0x803fc003u;
        c->bytes.append(static_cast<const char *>(p), static_cast<size_t>(*len));
        // The count of bytes moved is optional, so a null pointer is skipped.
        if (moved)
            *moved = *len;
        return 0;
    }
    static constexpr QVStreamOps kOps{nullptr, &OutputChannel::write};
};

TEST_F(Factory, DebugOutputSendsTheTextsLengthThenItsBytes)
{
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    const std::u32string text = U"x=3 ok";
    const QVChar *qv = reinterpret_cast<const QVChar *>(text.data());
    // The instance has no debug block yet, and the slot treats that as success, not as an error.
    EXPECT_EQ(v->iface.debugOutput(v, qv, 6), 0u) << "without a debugger nothing is sent";

    v->cei = 20; // CHAR data in UTF-8, the encoding the debugger gets the text in
    OutputChannel channel;
    VexaDebugBlock debug{};
    debug.output = &channel.base;
    v->debug = &debug;
    EXPECT_EQ(v->iface.debugOutput(v, qv, 6), 0u);
    // The record is the length in decimal, a newline, then the bytes: six characters of plain
    // ASCII make "6", and no terminator follows the text.
    EXPECT_EQ(channel.bytes, "6\nx=3 ok");
    // The channel appends, so without this the next record would be compared together with the
    // first.
    channel.bytes.clear();
    EXPECT_EQ(v->iface.debugOutput(v, qv, 0), 0u);
    EXPECT_EQ(channel.bytes, "0\n") << "an empty text is a record of no bytes";

    channel.refuse = true;
    EXPECT_EQ(v->iface.debugOutput(v, qv, 6), 2u) << "a failing channel unwinds to the slot itself";
    EXPECT_FALSE(recorder.reported(0x817ff361u)) << "the slot's block is quiet";
    // The debug block and the channel are locals of this test; the instance lets go of them before
    // it is torn down.
    v->debug = nullptr;
    vexaDestroy(v);
}

} // namespace

namespace {

using drivertest::Factory;

TEST_F(Factory, TheFrontEndFindsFormatsAndFunctionsThroughTheInstance)
{
    VexaParentCon pc = {};
    const std::u32string xml = U"<formats><format name='grade'/></formats>";
    pc.userFormats = reinterpret_cast<const QVChar *>(xml.data());
    pc.userFormatsLen = (int64_t)xml.size();
    parms.parentCon = &pc;
    VEXA_INT *v = create();
    ASSERT_NE(v, nullptr);
    // The rows cover a built-in format asked for in lower case, an empty name that yields F, a
    // format from the user XML found in another case, and a miss. Names come back in upper case
    // however they were asked for or declared.
    const struct {
        const char32_t *name;
        const char *found; // null: not found
    } cases[] = {{U"best", "BEST"}, {U"", "F"}, {U"Grade", "GRADE"}, {U"nosuch", nullptr}};
    for (const auto &c : cases) {
        std::u32string n = c.name;
        const VexaHostFormat *f = qved_formatServiceFind(v, reinterpret_cast<const QVChar *>(n.data()),
                                                         (int64_t)n.size(), 0, nullptr);
        if (c.found == nullptr)
            EXPECT_EQ(f, nullptr);
        else
            ASSERT_NE(f, nullptr) << c.found;
        // In the "nosuch" row f is null, and its name must not be read.
        if (f != nullptr) {
            EXPECT_EQ(yaldtest::utf8(f->name), c.found);
        }
    }
    const std::u32string fn = U"soundex";
    EXPECT_EQ(qved_fnclibLookup(v, reinterpret_cast<const QVChar *>(fn.data()), 7), nullptr);
    EXPECT_NE(v->qvefnc, nullptr) << "the library is there and knows no function of that name";
    vexaDestroy(v);
}

} // namespace

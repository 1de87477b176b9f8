// The sort extension: key kinds in their value order, stability in memory
// and across merged runs, batches and refusals.
#include <gtest/gtest.h>

#include <qvkernel/containers/qvesort.h>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <set>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_extensions.h"

using yaldtest::LoadedExtension;

namespace {

QVESortFactory *factory()
{
    // Loaded on the first call and kept until the program exits, so the tests share one factory.
    static LoadedExtension ext(QVESORT_EXT_NAME);
    return static_cast<QVESortFactory *>(ext.interface(QVESORT_INTERFACE));
}

QVESorter *makeSorter(uint32_t reclen, uint64_t limit = 0, uint32_t batch = 3)
{
    QVESortParms p{};
    p.memLimit = limit;
    p.inputs = 1;
    p.inRecordLength = p.outRecordLength = reclen;
    p.batchRecords = batch;
    // A nonzero start means Create has to write the success code itself.
    QVStatus st = 1;
    QVESorter *s = factory()->ops->Create(factory(), &p, nullptr, &st);
    EXPECT_EQ(st, 0u);
    return s;
}

// An indWidth of 0 gives a key without an indicator, so its field is ordered by value even in
// records that another key would treat as null.
QVESortKey key(uint32_t kind, uint32_t off, uint32_t len, uint32_t indOff = 0, uint32_t indWidth = 0,
               bool desc = false, uint32_t encoding = 0)
{
    QVESortKey k{};
    k.kind = kind;
    k.offset = off;
    k.length = len;
    k.indOffset = indOff;
    k.indWidth = indWidth;
    k.descending = desc ? 1 : 0;
    k.encoding = encoding;
    return k;
}

// Sorts the records (added in blocks of `block`) and answers them in the
// order the batches give them.
std::vector<std::string> sortRecords(const std::vector<QVESortKey> &keys, const std::vector<std::string> &recs,
                                     uint64_t limit = 0, uint32_t block = 5)
{
    // The first record sets the length for all of them, so recs must not be empty and its records
    // must be equally long.
    uint32_t reclen = uint32_t(recs.at(0).size());
    QVESorter *s = makeSorter(reclen, limit);
    const QVESorterOps *ops = s->ops;
    for (const QVESortKey &k : keys)
        EXPECT_EQ(ops->AddKey(s, &k), 0u);
    // The sorter takes its calls in this order: keys, EndKeys, Init, then OpenInput.
    EXPECT_EQ(ops->EndKeys(s), 0u);
    EXPECT_EQ(ops->Init(s), 0u);
    QVESortSession *in = nullptr;
    EXPECT_EQ(ops->OpenInput(s, &in), 0u);
    for (size_t i = 0; i < recs.size(); i += block) {
        std::string data;
        // The last block may be short: 12 records in blocks of 5 go in as 5, 5 and 2.
        size_t n = std::min<size_t>(block, recs.size() - i);
        for (size_t j = 0; j < n; j++)
            data += recs[i + j];
        QVESortInput b{};
        // data is gone after this pass of the loop, so the sorter can't rely on the caller's
        // buffer once Add has returned.
        b.count = uint32_t(n);
        b.data = data.data();
        EXPECT_EQ(ops->Add(in, &b), 0u);
    }
    EXPECT_EQ(ops->End(in, QVESORT_END_INPUT), 0u);
    std::vector<std::string> out;
    // Output ends either with a null batch or with one marked as last, which still carries records
    // to copy.
    for (;;) {
        QVESortBatch *b = nullptr;
        EXPECT_EQ(ops->NextBatch(s, &b), 0u);
        if (!b)
            break;
        EXPECT_LE(b->count, 3u);
        // Records lie stride bytes apart, which need not equal reclen, so the step and the copied
        // length are kept separate.
        for (uint32_t i = 0; i < b->count; i++)
            out.emplace_back(static_cast<const char *>(b->first) + i * b->stride, reclen);
        // Read before GiveBack, because the batch belongs to the sorter again afterwards.
        bool last = b->state == QVESORT_BATCH_LAST;
        EXPECT_EQ(ops->GiveBack(s, b), 0u);
        if (last)
            break;
    }
    EXPECT_EQ(ops->Destroy(s), 0u);
    return out;
}

// A record: a text value of up to 15 bytes with its 8-byte length, then a
// one-byte tag.
std::string textRec(const std::string &v, char tag, int64_t len = -2)
{
    // Bytes 0 to 15 hold the text padded with zeros, 16 to 23 the length, and byte 24 the tag. A
    // len of -2 means the real size of v, while -1 makes the value null.
    std::string r(24, '\0');
    std::memcpy(&r[0], v.data(), v.size());
    int64_t n = len == -2 ? int64_t(v.size()) : len;
    std::memcpy(&r[16], &n, 8);
    r.push_back(tag);
    return r;
}

// The tag is the last byte of a record, so one short string shows the whole output order.
std::string tags(const std::vector<std::string> &recs)
{
    std::string t;
    for (const std::string &r : recs)
        t += r.back();
    return t;
}

} // namespace

TEST(Qvesort, DecimalTextSortsByValueAndEqualValuesKeepTheirOrder)
{
    std::vector<std::string> recs = {textRec("10.5", 'a'), textRec("9.25", 'b'), textRec("-3", 'c'),
                                     textRec("-10", 'd'), textRec("0", 'e'), textRec("0.000", 'f'),
                                     textRec("1E2", 'g'), textRec("100", 'h'), textRec("  7 ", 'i'),
                                     textRec("", 'j', -1), textRec("-0.5", 'k'), textRec(".5", 'l')};
    // The 8-byte length at offset 16 serves as the indicator. Record j has -1 there and sorts as
    // null, whereas an empty text with length 0 would not be marked so.
    QVESortKey k = key(QVESORT_KEY_COLLATE, 0, 16, 16, 8);
    EXPECT_EQ(tags(sortRecords({k}, recs)), "jdckeflibagh") << "null first, then by value";
    // Simply reversing the ascending result would give "hgabilfekcdj". The pairs g, h (both 100)
    // and e, f (both 0) must keep their input order instead, and the null moves to the end.
    k.descending = 1;
    EXPECT_EQ(tags(sortRecords({k}, recs)), "ghabilefkcdj") << "descending: equal values still in input order";
}

TEST(Qvesort, TextSortsInCodePointOrderWhateverItsEncoding)
{
    // Windows-1252: the euro sign (byte 0x80) is U+20AC, after y-diaeresis (0xFF).
    std::vector<std::string> cp = {textRec("\x80", 'a'), textRec("\xff", 'b'), textRec("z", 'c'), textRec("", 'd')};
    // Comparing raw bytes would give "dcab", since 0x80 is below 0xFF. By code point the order is
    // empty, U+007A, U+00FF, U+20AC.
    EXPECT_EQ(tags(sortRecords({key(QVESORT_KEY_TEXT, 0, 16, 16, 8, false, 29)}, cp)), "dcba");
    // QVChar text: U+FFFD before U+1F600, a value before its extensions.
    auto u32 = [](std::u32string s, char tag) {
        // Each character takes four bytes and the stored length counts bytes, so "ab" has length
        // 8.
        std::string r(reinterpret_cast<const char *>(s.data()), s.size() * 4);
        return textRec(r, tag);
    };
    std::vector<std::string> q = {u32(U"\U0001F600", 'a'), u32(U"\uFFFD", 'b'), u32(U"ab", 'c'), u32(U"a", 'd')};
    // Comparing UTF-16 units would put U+1F600 first of the two, because its leading surrogate
    // 0xD83D is below 0xFFFD.
    EXPECT_EQ(tags(sortRecords({key(QVESORT_KEY_TEXT, 0, 16, 16, 8, false, 27)}, q)), "dcba");
    // Bytes: a zero byte inside a value is a character like any other.
    std::vector<std::string> b = {textRec(std::string("a\0b", 3), 'a'), textRec("a", 'b'), textRec("a\x01", 'c')};
    // "a" is a prefix of both others and comes first, then the second byte decides, 0 before 1.
    EXPECT_EQ(tags(sortRecords({key(QVESORT_KEY_TEXT, 0, 16, 16, 8)}, b)), "bac");
}

TEST(Qvesort, NumbersSortByWidthAndValueWithNullsFirstOrLast)
{
    // The integer sits at offset 0, the float at 2, the indicator at 6 and the tag at 7. The float
    // is unaligned there, hence memcpy.
    auto rec = [](int16_t i, float f, int8_t ind, char tag) {
        std::string r(8, '\0');
        std::memcpy(&r[0], &i, 2);
        std::memcpy(&r[2], &f, 4);
        r[6] = char(ind);
        r[7] = tag;
        return r;
    };
    std::vector<std::string> recs = {rec(300, 1.5f, 1, 'a'), rec(-300, -0.0f, 1, 'b'), rec(5, 0.0f, -88, 'c'),
                                     rec(-1, -2.0f, 1, 'd'), rec(0, 1e30f, -1, 'e')};
    // Indicators -88 and -1 both rank before any value and tie, so c stays ahead of e although its
    // integer 5 is larger than 0. Then come -300, -1 and 300.
    EXPECT_EQ(tags(sortRecords({key(QVESORT_KEY_INTEGER, 0, 2, 6, 1)}, recs)), "cebda")
        << "null and missing values are equal and first";
    EXPECT_EQ(tags(sortRecords({key(QVESORT_KEY_REAL, 2, 4, 6, 1, true)}, recs)), "abdce")
        << "descending: -0 after 1.5, nulls last";
    // No indicator is named, so c and e now count by value: -2, -0, +0, 1.5, 1e30. The two zeros
    // tie and keep input order, b before c.
    EXPECT_EQ(tags(sortRecords({key(QVESORT_KEY_REAL, 2, 4)}, recs)), "dbcae") << "-0 equals +0";
}

TEST(Qvesort, MergedRunsGiveTheStableSortOfTheWholeInput)
{
    // The fixed seed gives the same records on every run.
    std::mt19937 g(99);
    std::vector<std::string> recs;
    for (int i = 0; i < 20000; i++) {
        std::string r(40, '\0');
        // Keys run from -25 to 24, so 20000 records give about 400 for each key and stability is
        // really tested.
        int32_t k = int32_t(g() % 50) - 25;
        std::memcpy(&r[0], &k, 4);
        // The input position makes each record unique, so comparing whole records exposes two
        // equal keys that changed places.
        uint32_t seq = uint32_t(i);
        std::memcpy(&r[4], &seq, 4);
        recs.push_back(r);
    }
    std::vector<std::string> want = recs;
    // Strictly greater matches the descending key and leaves equal keys in input order, which
    // makes this the reference result.
    std::stable_sort(want.begin(), want.end(), [](const std::string &a, const std::string &b) {
        int32_t x, y;
        std::memcpy(&x, a.data(), 4);
        std::memcpy(&y, b.data(), 4);
        return x > y;
    });
    // 32 KiB hold a few hundred records: dozens of runs, merged in passes.
    EXPECT_EQ(sortRecords({key(QVESORT_KEY_INTEGER, 0, 4, 0, 0, true)}, recs, 32 * 1024, 97), want);
    // The same records without the small limit must give the identical result. Blocks of 97 don't
    // divide 20000, so the last one holds 18.
    EXPECT_EQ(sortRecords({key(QVESORT_KEY_INTEGER, 0, 4, 0, 0, true)}, recs, 0, 97), want);
}

TEST(Qvesort, RefusesWhatItCannotOrder)
{
    QVESorter *s = makeSorter(16);
    const QVESorterOps *ops = s->ops;
    QVESortKey bad = key(QVESORT_KEY_INTEGER, 0, 3);
    EXPECT_EQ(ops->AddKey(s, &bad), QV_INVALID) << "no integer of three bytes";
    bad = key(99, 0, 4);
    EXPECT_EQ(ops->AddKey(s, &bad), QV_INVALID) << "an unknown kind";
    bad = key(QVESORT_KEY_TEXT, 0, 4, 0, 3);
    EXPECT_EQ(ops->AddKey(s, &bad), QV_INVALID) << "an indicator of three bytes";
    // Bytes 12 to 19 would be needed, but the record ends at 16. AddKey accepts the key because
    // its kind and width are valid, and the range is checked in EndKeys.
    QVESortKey past = key(QVESORT_KEY_DOUBLE, 12, 8);
    EXPECT_EQ(ops->AddKey(s, &past), 0u);
    EXPECT_EQ(ops->EndKeys(s), QV_INVALID) << "a key past the record's end";
    EXPECT_EQ(ops->Destroy(s), 0u);

    s = makeSorter(16);
    ops = s->ops;
    QVESortKey k = key(QVESORT_KEY_COLLATE, 0, 8);
    EXPECT_EQ(ops->AddKey(s, &k), 0u);
    EXPECT_EQ(ops->EndKeys(s), 0u);
    QVESortSession *in = nullptr;
    // This refusal does no lasting harm: Init and a second OpenInput succeed on the same sorter.
    EXPECT_EQ(ops->OpenInput(s, &in), QV_INVALID) << "before Init";
    EXPECT_EQ(ops->Init(s), 0u);
    EXPECT_EQ(ops->OpenInput(s, &in), 0u);
    QVESortBatch *b = nullptr;
    EXPECT_EQ(ops->NextBatch(s, &b), QV_INVALID) << "the input has not ended";
    // Four characters and twelve zero bytes fill the 16-byte record, and the key reads the first
    // eight.
    std::string rec = "12x4" + std::string(12, '\0');
    QVESortInput blk{};
    blk.count = 1;
    blk.data = rec.data();
    EXPECT_EQ(ops->Add(in, &blk), QV_INVALID) << "text that is no number";
    // Abandoning the input itself succeeds, but the sorter remembers the bad record and Destroy
    // reports it.
    EXPECT_EQ(ops->End(in, QVESORT_ABANDON), 0u);
    EXPECT_EQ(ops->Destroy(s), QV_INVALID) << "the first failure";

    QVESortParms p{};
    p.inRecordLength = 8;
    p.outRecordLength = 9;
    // Starts at the success code, so the check below passes only if Create writes the refusal.
    QVStatus st = 0;
    EXPECT_EQ(factory()->ops->Create(factory(), &p, nullptr, &st), nullptr);
    EXPECT_EQ(st, QV_INVALID);
}

// The spill file of a sort that outgrows its memory is closed on exec, so
// the system C compiler and the in-database child never inherit it.
TEST(Qvesort, ItsSpillFileIsClosedOnExec)
{
    // Collects the descriptors a child process would inherit, leaving out the one that reads the
    // directory. If fcntl fails, its -1 has the FD_CLOEXEC bit set, so that number is left out
    // too.
    auto inheritable = [] {
        std::set<int> fds;
        if (DIR *d = opendir("/proc/self/fd")) {
            while (dirent *e = readdir(d)) {
                int fd = atoi(e->d_name);
                if (e->d_name[0] != '.' && fd != dirfd(d) && !(fcntl(fd, F_GETFD) & FD_CLOEXEC))
                    fds.insert(fd);
            }
            closedir(d);
        }
        return fds;
    };
    // Descriptors the test program already had open are part of this set, so only newly
    // inheritable ones make the comparisons fail.
    const std::set<int> before = inheritable();
    QVESorter *s = makeSorter(40, 32 * 1024);
    const QVESortKey k = key(QVESORT_KEY_INTEGER, 0, 4);
    ASSERT_EQ(s->ops->AddKey(s, &k), 0u);
    ASSERT_EQ(s->ops->EndKeys(s), 0u);
    ASSERT_EQ(s->ops->Init(s), 0u);
    QVESortSession *in = nullptr;
    ASSERT_EQ(s->ops->OpenInput(s, &in), 0u);
    std::string data(40 * 100, '\0');
    // 200 blocks of 100 records at 40 bytes are 800000 bytes against a limit of 32768, so the
    // sorter can't keep them all in memory.
    for (int i = 0; i < 200; i++) {
        QVESortInput b{};
        b.count = 100;
        b.data = data.data();
        ASSERT_EQ(s->ops->Add(in, &b), 0u);
    }
    EXPECT_EQ(inheritable(), before) << "with runs spilled";
    ASSERT_EQ(s->ops->End(in, QVESORT_END_INPUT), 0u);
    // Checked again because ending the input may start merging and open further descriptors.
    EXPECT_EQ(inheritable(), before) << "while merging";
    // Destroy must succeed even though no batch was ever fetched.
    EXPECT_EQ(s->ops->Destroy(s), 0u);
}

// Stored programs: the row checksum and base32, the ciphers and the text
// encoding, malformed tables and files, the program repository, and a
// thread program stored in a table and loaded by a data program, on SQLite
// and on PostgreSQL when the test server is there.
#include "driver_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "core/vexac_exec.h"
#include "driver/exec/exec.h"
#include "driver/store/program_cipher.h"
#include "driver/store/program_load.h"
#include "driver/store/program_repo.h"
#include "driver/store/stored_format.h"
#include "frontend/refs/packages.h"
#include "ts_fixture.h"

namespace {

using drivertest::Factory;
using tstest::Backend;

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Decodes text; nullopt-like: ok false on failure.
bool decode(const std::string &text, std::string *out, uint64_t cap = 64)
{
    std::vector<uint8_t> buf(cap + 1, 0);
    uint64_t n = 0;
    auto in = bytes(text);
    if (!qvedBase32UTFToBinary(in.data(), in.size(), int64_t(in.size()), buf.data(), cap, &n))
        return false;
    out->assign(reinterpret_cast<const char *>(buf.data()), size_t(n));
    return true;
}

std::string encode(const std::string &plain)
{
    std::vector<QVChar> out(size_t(qved_base32Length(int64_t(plain.size()))));
    qved_base32Encode(reinterpret_cast<const uint8_t *>(plain.data()), int64_t(plain.size()), out.data());
    return std::string(out.begin(), out.end());
}

TEST(StoredFormat, Rfc4648VectorsRoundTrip)
{
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""},           {"f", "MY======"},         {"fo", "MZXQ===="},         {"foo", "MZXW6==="},
        {"foob", "MZXW6YQ="}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI======"},
    };
    for (const auto &[plain, text] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(encode(plain), text);
        if (*text) {
            std::string back;
            ASSERT_TRUE(decode(text, &back));
            EXPECT_EQ(back, plain);
        }
    }
}

TEST(StoredFormat, MalformedBase32Fails)
{
    std::string out;
    const char *bad[] = {"MZXW6YT",   // unpadded, not a multiple of 8
                         "MZXW6YQ",   // 7 characters, no padding
                         "MZ=====",   // a padding count that means nothing
                         "mzxw6ytb",  // characters outside the alphabet
                         "MZXW6YT1",  // 1 is not in it
                         "MZXW6YTB========"}; // padding after a full group
    for (const char *t : bad) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(decode(t, &out));
    }
    EXPECT_FALSE(decode("MZXW6YTB", &out, 4)) << "more bytes than the buffer holds";
    EXPECT_TRUE(decode("========", &out));
    EXPECT_EQ(out, "");
    uint64_t n = 0;
    uint8_t b[8];
    EXPECT_FALSE(qvedBase32UTFToBinary(reinterpret_cast<const uint8_t *>("MY======"), 0, 8, b, 8, &n));
    EXPECT_FALSE(qvedBase32UTFToBinary(reinterpret_cast<const uint8_t *>("MY======"), 8, 0, b, 8, &n));
}

TEST(StoredFormat, ChecksumOfBlanksAndOfAlphabet)
{
    std::vector<QVChar> cell(200, ' ');
    double h = 1;
    for (int i = 0; i < 200; i++)
        h = std::fmod(h * 37 - 1, 68719476619.0);
    EXPECT_EQ(VEXAMakeCheckSum(cell.data(), 200, 1.0), h);
    EXPECT_EQ(VEXAMakeCheckSum(cell.data(), 0, 7.0), 7.0);
    cell[0] = 'B'; // position 1
    EXPECT_EQ(VEXAMakeCheckSum(cell.data(), 1, 2.0), 2.0 * 37 + 1);
    EXPECT_NE(VEXAMakeCheckSum(cell.data(), 200, 1.0), h);
}

// The cipher and the stored forms on one instance.
class StoredCipher : public Factory {
protected:
    void SetUp() override
    {
        Factory::SetUp();
        v = create();
        ASSERT_NE(v, nullptr);
    }
    void TearDown() override
    {
        unsetenv("YALD_PROGRAM_KEY");
        if (v)
            vexaDestroy(v);
        Factory::TearDown();
    }
    QVString *text(const std::string &s)
    {
        tstest::QVText q = tstest::qv(s);
        return v->qvstring->ops->Create(v->qvstring, v->pool, q.data(), int64_t(q.size()), 0);
    }
    struct Stored {
        std::string base32, material;
        int32_t cipherLen = 0;
        uint8_t v11 = 0;
    };
    // With a table name, the text is bound to it as a thread's.
    Stored store(const std::string &program, bool orv, const char *boundTo = nullptr)
    {
        Stored s;
        QVString *t = text(program);
        if (boundTo) {
            tstest::QVText name = tstest::qv(boundTo);
            QVString *bound = qved_bindStoredText(v, v->pool, 2, name.data(), int64_t(name.size()), t);
            t->ops->Destroy(t);
            t = bound;
        }
        QVChar *b32 = nullptr, material[200];
        uint64_t size = 0, written = 0;
        int32_t mlen = 0;
        EXPECT_EQ(qvedEncryptProgram(v, v->pool, t, &b32, &size, material, &mlen, &s.cipherLen, &s.v11, &written,
                                     nullptr, orv ? 1 : 0),
                  0);
        if (b32) {
            s.base32.assign(b32, b32 + written / sizeof(QVChar));
            v->pool->ops->Free(v->pool, b32);
        }
        s.material.assign(material, material + mlen);
        t->ops->Destroy(t);
        return s;
    }
    // 0 with the plain text, else the reader's status.
    QVStatus load(const Stored &s, std::string *plain)
    {
        QVString *out = nullptr;
        auto m = bytes(s.material);
        auto b = bytes(s.base32);
        QVStatus st = qved_decodeStored(v, v->pool, s.v11, m.data(), int64_t(m.size()), b.data(), int64_t(b.size()),
                                        s.cipherLen, nullptr, 0, 1, &out);
        if (st == 0) {
            *plain = tstest::utf8(tstest::QVText(out->text, out->text + out->length));
            out->ops->Destroy(out);
        }
        return st;
    }
    VEXA_INT *v = nullptr;
};

TEST_F(StoredCipher, BothCiphersRoundTripAndEveryStoreDiffers)
{
    const std::string program = "thread t / ; method run(); put 'caf\xc3\xa9'; end; endthread;";
    for (bool orv : {false, true}) {
        SCOPED_TRACE(orv ? "ORVPROPRIETARY" : "AES");
        Stored a = store(program, orv), b = store(program, orv);
        EXPECT_EQ(a.v11, orv ? 0 : 1);
        EXPECT_EQ(a.material.empty(), orv);
        if (!orv) {
            EXPECT_GE(a.material.size(), 20u);
            EXPECT_LE(a.material.size(), 24u);
            EXPECT_EQ(a.material.find_first_not_of("0123456789"), std::string::npos);
        }
        EXPECT_NE(a.base32, b.base32) << "a fresh nonce every time";
        EXPECT_EQ(int64_t(a.base32.size()), qved_base32Length(a.cipherLen));
        std::string plain;
        ASSERT_EQ(load(a, &plain), 0u);
        EXPECT_EQ(plain, program);
    }
}

TEST_F(StoredCipher, TamperingTruncationAndAWrongKeyFail)
{
    Stored s = store("data d; method run(); put 'x'; end; enddata;", false);
    std::string plain;
    for (size_t at : {size_t(0), s.base32.size() / 2, size_t(s.cipherLen * 8 / 5 - 1)}) {
        Stored t = s;
        t.base32[at] = t.base32[at] == 'A' ? 'B' : 'A';
        EXPECT_NE(load(t, &plain), 0u) << "changed at " << at;
    }
    Stored shortText = s;
    shortText.cipherLen -= 5;
    shortText.base32.resize(size_t(qved_base32Length(shortText.cipherLen)));
    EXPECT_NE(load(shortText, &plain), 0u);
    Stored otherMaterial = s;
    otherMaterial.material[0] = otherMaterial.material[0] == '1' ? '2' : '1';
    EXPECT_NE(load(otherMaterial, &plain), 0u);
    setenv("YALD_PROGRAM_KEY", "ANOTHERKEYOFTWENTYAB", 1);
    EXPECT_NE(load(s, &plain), 0u) << "a different stored-program key";
    unsetenv("YALD_PROGRAM_KEY");
    EXPECT_EQ(load(s, &plain), 0u);
}

TEST_F(StoredCipher, TwoInstancesOnOneTaskShareTheFactoryHandle)
{
    VEXA_INT *w = create();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(qvedLoadCipher(v, VEXA_CIPHER_AES), 0u);
    ASSERT_EQ(qvedLoadCipher(w, VEXA_CIPHER_AES), 0u);
    EXPECT_NE(v->aesHandle, nullptr);
    EXPECT_EQ(v->aesHandle, w->aesHandle);
    EXPECT_EQ(ext->aesCipher, v->aesHandle);
    ASSERT_EQ(qvedLoadCipher(w, VEXA_CIPHER_ORV), 0u);
    EXPECT_NE(w->orvHandle, w->aesHandle);
    vexaDestroy(w);
    // The handle outlives the instance: the factory releases it.
    std::string plain;
    Stored s = store("data d; enddata;", false);
    EXPECT_EQ(load(s, &plain), 0u);
}

// The factory's cached handle serves its owning task only: an instance
// driven from another thread makes a handle of its own, which it releases,
// and enciphers and deciphers with it.
TEST_F(StoredCipher, AnInstanceOnAnotherTaskMakesItsOwnHandle)
{
    ASSERT_EQ(qvedLoadCipher(v, VEXA_CIPHER_AES), 0u);
    void *own = v->aesHandle;
    void *theirs = nullptr;
    bool roundTrip = false;
    std::thread other([&]() {
        VEXA_INT *w = create();
        if (!w)
            return;
        if (qvedLoadCipher(w, VEXA_CIPHER_AES) == 0)
            theirs = w->aesHandle;
        QVString *t = w->qvstring->ops->Create(w->qvstring, w->pool, nullptr, 0, 0);
        static const QVChar kText[] = {'d', 'a', 't', 'a', ' ', 'd', ';'};
        t->ops->Replace(t, kText, 7, 27);
        QVChar *b32 = nullptr, material[200];
        uint64_t size = 0, written = 0;
        int32_t mlen = 0, clen = 0;
        uint8_t v11 = 0;
        if (qvedEncryptProgram(w, w->pool, t, &b32, &size, material, &mlen, &clen, &v11, &written, nullptr, 0) == 0) {
            std::string b(b32, b32 + written / sizeof(QVChar)), m(material, material + mlen);
            QVString *out = nullptr;
            roundTrip = qved_decodeStored(w, w->pool, v11, reinterpret_cast<const uint8_t *>(m.data()), int64_t(m.size()),
                                          reinterpret_cast<const uint8_t *>(b.data()), int64_t(b.size()), clen, nullptr, 0,
                                          1, &out) == 0 &&
                        out->length == 7;
            if (out)
                out->ops->Destroy(out);
            w->pool->ops->Free(w->pool, b32);
        }
        t->ops->Destroy(t);
        vexaDestroy(w);
    });
    other.join();
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(theirs, own);
    EXPECT_EQ(ext->aesCipher, own);
    EXPECT_TRUE(roundTrip);
}

// Cells of a stored-program table, as the reader places them.
struct Table {
    std::vector<QVChar> cells;
    int64_t rows = 0;
    void add(const std::string &text)
    {
        cells.resize(size_t(rows + 1) * 200, ' ');
        for (size_t i = 0; i < text.size() && i < 200; i++)
            cells[size_t(rows) * 200 + i] = (unsigned char)text[i];
        rows++;
    }
};

TEST_F(StoredCipher, MalformedTablesFailCleanly)
{
    Stored s = store("thread t / ; endthread;", false, "t");
    auto table = [&](const std::string &header, const std::string &version, const std::string &len,
                     const std::string &material, const std::string &b32) {
        Table t;
        t.add(header);
        t.add(version);
        t.add(len);
        if (!material.empty())
            t.add(material);
        for (size_t i = 0; i < b32.size(); i += 200)
            t.add(b32.substr(i, 200));
        return t;
    };
    const std::string len = std::to_string(s.cipherLen);
    struct Case {
        const char *what;
        Table t;
        uint64_t message;
    } cases[] = {
        {"good", table("YALD_STORED_PROGRAM", "1.1", len, s.material, s.base32), 0},
        {"header", table("YALD_STORED_PROGRAX", "1.1", len, s.material, s.base32), VEXA_MSG_SP_HEADER},
        {"version", table("YALD_STORED_PROGRAM", "1.2", len, s.material, s.base32), VEXA_MSG_SP_VERSION},
        {"long version", table("YALD_STORED_PROGRAM", "1.10", len, s.material, s.base32), VEXA_MSG_SP_VERSION},
        {"no key material", table("YALD_STORED_PROGRAM", "1.1", len, "", s.base32), 0},
        {"huge length", table("YALD_STORED_PROGRAM", "1.1", "99999999999999", s.material, s.base32), 0},
        {"length not a number", table("YALD_STORED_PROGRAM", "1.1", "12x", s.material, s.base32), 0},
        {"wrong length", table("YALD_STORED_PROGRAM", "1.1", std::to_string(s.cipherLen + 1), s.material, s.base32), 0},
        {"lower case", table("YALD_STORED_PROGRAM", "1.1", len, s.material, "a" + s.base32.substr(1)), 0},
        {"no base32 row", table("YALD_STORED_PROGRAM", "1.1", len, s.material, ""), 0},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        QVString *out = nullptr;
        static const QVChar kT[] = {'t'};
        QVStatus st = qved_decodeStoredRows(v, v->pool, k.t.cells.data(), k.t.rows, kT, 1, 2, &out);
        if (std::string(k.what) == "good") {
            ASSERT_EQ(st, 0u);
            EXPECT_EQ(tstest::utf8(tstest::QVText(out->text, out->text + out->length)), "thread t / ; endthread;");
            out->ops->Destroy(out);
            continue;
        }
        EXPECT_EQ(st, 2u);
        EXPECT_EQ(out, nullptr);
        if (k.message) {
            EXPECT_TRUE(recorder.reported(k.message));
        }
    }
    QVString *out = nullptr;
    EXPECT_EQ(qved_decodeStoredRows(v, v->pool, nullptr, 0, nullptr, 0, 2, &out), 2u);
}

TEST_F(StoredCipher, AesRowsLoadOnlyUnderTheTableAndKindTheyWereStoredFor)
{
    const std::string program = "thread evens / ; endthread;";
    // The rows of one stored text as its table holds them.
    auto tableOf = [](const Stored &s) {
        Table t;
        t.add("YALD_STORED_PROGRAM");
        t.add(s.v11 ? "1.1" : "1.0");
        t.add(std::to_string(s.cipherLen));
        if (s.v11)
            t.add(s.material);
        for (size_t i = 0; i < s.base32.size(); i += 200)
            t.add(s.base32.substr(i, 200));
        return t;
    };
    struct Case {
        const char *what, *storedAs, *readAs;
        uint32_t kind;
        bool orv, loads;
    } cases[] = {
        {"its own table", "evens", "evens", 2, false, true},
        {"the name written another way", "evens", "\"EVENS\"", 2, false, true},
        {"another table", "odds", "evens", 2, false, false},
        {"a name that begins like it", "evens", "evens2", 2, false, false},
        {"another kind", "evens", "evens", 1, false, false},
        {"stored without a binding", nullptr, "evens", 2, false, false},
        {"the proprietary form, which binds nothing", nullptr, "evens", 2, true, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Table t = tableOf(store(program, k.orv, k.storedAs));
        tstest::QVText name = tstest::qv(k.readAs);
        QVString *out = nullptr;
        QVStatus st = qved_decodeStoredRows(v, v->pool, t.cells.data(), t.rows, name.data(), int64_t(name.size()),
                                            k.kind, &out);
        if (!k.loads) {
            EXPECT_EQ(st, 2u);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_EQ(st, 0u);
        EXPECT_EQ(tstest::utf8(tstest::QVText(out->text, out->text + out->length)), program);
        out->ops->Destroy(out);
    }
}

TEST_F(StoredCipher, RepositoryKeepsTheSameTextAndReplacesAnother)
{
    void *repo = CreateProgramRepo(v);
    ASSERT_NE(repo, nullptr);
    QVPool *rp = qved_programRepoPool(repo);
    tstest::QVText cat = tstest::qv("work"), tab = tstest::qv("pkg");
    QVString *one = v->qvstring->ops->Create(v->qvstring, rp, cat.data(), 4, 0);
    QVString *two = v->qvstring->ops->Create(v->qvstring, rp, tab.data(), 3, 0);
    EXPECT_EQ(SaveToProgramRepo(nullptr, repo, cat.data(), 4, tab.data(), 3, 1, one), 0);
    EXPECT_EQ(SaveToProgramRepo(nullptr, repo, cat.data(), 4, tab.data(), 3, 1, one), 0);
    EXPECT_EQ(qved_programRepoFind(repo, cat.data(), 4, tab.data(), 3), one);
    EXPECT_EQ(SaveToProgramRepo(nullptr, repo, cat.data(), 4, tab.data(), 3, 2, two), 0);
    EXPECT_EQ(qved_programRepoFind(repo, cat.data(), 4, tab.data(), 3), two);
    auto *r = static_cast<VexaProgramRepo *>(repo);
    EXPECT_EQ(r->first, r->last) << "one entry";
    EXPECT_EQ(r->first->kind, 2u);
    EXPECT_EQ(qved_programRepoFind(repo, tab.data(), 3, cat.data(), 4), nullptr);
    qvedDestroyProgramRepo(repo);
}

std::string readOutput(const std::string &name, bool join)
{
    std::string path = std::string(qvkOutputDir()) + "/" + name, text, line;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return "<none>";
    char buf[4096];
    while (std::fgets(buf, sizeof buf, f)) {
        line = buf;
        if (join && !line.empty() && line.back() == '\n')
            line.pop_back();
        text += line;
    }
    std::fclose(f);
    return text;
}

TEST_F(StoredCipher, FilesRoundTripAndRefuseWhatIsNotTheirs)
{
    const std::string name = "stored_file_" + std::to_string(getpid()) + ".txt";
    const std::string program = "data d; method run(); put 'a;b'; x = 1; end; enddata;";
    v->scorecode = text(name);
    QVString *src = text(program);
    for (const char *method : {"AES", "orv"}) {
        SCOPED_TRACE(method);
        v->encryptMethod = text(method);
        ASSERT_EQ(v->iface.encryptFile(v, src), 0u);
        struct stat st;
        ASSERT_EQ(stat((std::string(qvkOutputDir()) + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::string stored = readOutput(name, true);
        EXPECT_EQ(stored.rfind("YALD_STORED_PROGRAM", 0), 0u);
        v->decryptInput = text(stored);
        QVString *out = text("");
        ASSERT_EQ(v->iface.decryptFile(v, out), 0u);
        EXPECT_EQ(tstest::utf8(tstest::QVText(out->text, out->text + out->length)), program);
        // A changed character, a cut text and an unknown version fail.
        for (const std::string &bad : {stored.substr(0, stored.size() - 1) + (stored.back() == 'A' ? "B" : "A"),
                                       stored.substr(0, stored.size() / 2),
                                       "YALD_STORED_PROGRAM2.0" + stored.substr(22), std::string("YALD")}) {
            v->decryptInput = text(bad);
            EXPECT_EQ(v->iface.decryptFile(v, out), 2u);
        }
    }
    // Without a method the text goes in plain lines, a quoted ";" inside
    // its string.
    v->encryptMethod = text("des");
    ASSERT_EQ(v->iface.encryptFile(v, src), 0u);
    EXPECT_EQ(readOutput(name, false),
              "data d;\n method run();\n put 'a;b';\n x = 1;\n end;\n enddata;\n");
    // A file name with a path component is refused.
    v->scorecode = text("../" + name);
    EXPECT_EQ(v->iface.encryptFile(v, src), 2u);
    std::remove((std::string(qvkOutputDir()) + "/" + name).c_str());
}

// Plain lines break at a ";" and, once 70 characters stand on the line,
// at a blank; the character that ended a line counts toward the next.
TEST_F(StoredCipher, PlainLinesBreakAtABlankOnceSeventyCharactersStand)
{
    const std::string name = "plain_lines_" + std::to_string(getpid()) + ".txt";
    v->scorecode = text(name);
    v->encryptMethod = text("des");
    const std::string x69(69, 'x'), z69(69, 'z'), q68 = "'" + std::string(66, 'q') + "'";
    struct Case {
        std::string program, lines;
    } cases[] = {
        {x69 + " y;", x69 + " y;\n"},
        {std::string(70, 'x') + " y;", std::string(70, 'x') + " \ny;\n"},
        {"a;" + z69 + " w;", "a;\n" + z69 + " \nw;\n"},
        {"a;" + std::string(68, 'z') + " w;", "a;\n" + std::string(68, 'z') + " w;\n"},
        {"a;" + q68 + "z w;", "a;\n" + q68 + "z \nw;\n"},
    };
    for (const Case &k : cases) {
        QVString *src = text(k.program);
        ASSERT_EQ(v->iface.encryptFile(v, src), 0u);
        EXPECT_EQ(readOutput(name, false), k.lines) << k.program;
        src->ops->Destroy(src);
    }
    std::remove((std::string(qvkOutputDir()) + "/" + name).c_str());
}

// A stored-program file's text is taken apart without trusting any
// number or separator in it: every malformed form fails with 2 and reads
// nothing outside the text.
TEST_F(StoredCipher, MalformedFilesFailCleanly)
{
    const std::string program = "data d; enddata;";
    Stored aes = store(program, false), orv = store(program, true);
    auto file = [](const std::string &version, const std::string &len, const std::string &chars,
                   const std::string *material, const std::string &b32) {
        return "YALD_STORED_PROGRAM" + version + len + "|" + chars + "|" + (material ? *material + "|" : "") + b32;
    };
    const std::string alen = std::to_string(aes.cipherLen), achars = std::to_string(aes.base32.size());
    const std::string olen = std::to_string(orv.cipherLen), ochars = std::to_string(orv.base32.size());
    const std::string badMaterial = "12ab5678901234567890";
    struct Case {
        const char *what;
        std::string text;
        QVStatus status;
        uint64_t message;
    } cases[] = {
        {"AES", file("1.1", alen, achars, &aes.material, aes.base32), 0, 0},
        {"proprietary", file("1.0", olen, ochars, nullptr, orv.base32), 0, 0},
        {"empty", "", 2, 0},
        {"the header only", "YALD_STORED_PROGRAM", 2, 0},
        {"another header", "YALD_STORED_PROGRAX" + file("1.0", olen, ochars, nullptr, orv.base32).substr(19), 2,
         VEXA_MSG_SP_HEADER},
        {"another version", file("2.0", olen, ochars, nullptr, orv.base32), 2, VEXA_MSG_SP_VERSION},
        {"no fields", "YALD_STORED_PROGRAM1.0", 2, 0},
        {"no separator", "YALD_STORED_PROGRAM1.0" + olen + ochars + orv.base32, 2, 0},
        {"a length that is not a number", file("1.0", "12x", ochars, nullptr, orv.base32), 2, 0},
        {"a huge length", file("1.0", "99999999999", ochars, nullptr, orv.base32), 2, 0},
        {"a wrong length", file("1.0", std::to_string(orv.cipherLen + 5), ochars, nullptr, orv.base32), 2, 0},
        {"more base32 than the text",
         file("1.0", olen, std::to_string(orv.base32.size() + 100), nullptr, orv.base32), 2, 0},
        {"no base32", file("1.0", olen, "0", nullptr, ""), 2, 0},
        {"a cut text", file("1.0", olen, ochars, nullptr, orv.base32.substr(0, orv.base32.size() - 3)), 2, 0},
        {"a character outside base32",
         file("1.0", olen, ochars, nullptr, "a" + orv.base32.substr(1)), 2, 0},
        {"key material that is not digits", file("1.1", alen, achars, &badMaterial, aes.base32),
         2, 0},
        {"no key material", file("1.1", alen, achars, nullptr, aes.base32), 2, 0},
        {"a field past its reach", "YALD_STORED_PROGRAM1.0" + std::string(300, '1') + "|" + ochars + "|" + orv.base32,
         2, 0},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        recorder.clear();
        v->decryptInput = text(k.text);
        QVString *out = text("");
        EXPECT_EQ(vexaDecrypt(v, out), k.status);
        if (k.status == 0) {
            EXPECT_EQ(tstest::utf8(tstest::QVText(out->text, out->text + out->length)), program);
        }
        if (k.message) {
            EXPECT_TRUE(recorder.reported(k.message));
        }
        out->ops->Destroy(out);
    }
}

void *giveConnection(void *h) { return h; }

// A data source and the road the writer takes on it: rows added in bulk,
// or one INSERT a row where the source offers no bulk addition.
struct Road {
    Backend backend;
    bool bulk;
};

// Stored-program tables written by one compile and read by another.
class StoredTables : public Factory, public ::testing::WithParamInterface<Road> {
protected:
    void SetUp() override
    {
        if (GetParam().backend == Backend::Pg && !tstest::pgConnStr())
            GTEST_SKIP() << "YALD_PG_CONNSTR names no PostgreSQL server";
        Factory::SetUp();
        conn = new tstest::Connection(GetParam().backend);
        thread = tstest::uniqueTable("squares");
        input = tstest::uniqueTable("nums");
        output = tstest::uniqueTable("sq_out");
        ASSERT_EQ(conn->exec("CREATE TABLE " + input + " (x DOUBLE PRECISION)"), 0u);
        ASSERT_EQ(conn->exec("INSERT INTO " + input + " VALUES (1), (2), (3)"), 0u);
        parms.cei = 20;
        parms.outcei = 20;
    }
    void TearDown() override
    {
        unsetenv("QVTS_TEST_NO_BULK_ADD");
        unsetenv("QVTS_TEST_FAIL_BULK_ROW");
        if (conn != nullptr) {
            for (const std::string &t : {thread, input, output}) {
                std::string state;
                conn->exec("DROP TABLE " + t, &state);
            }
            for (const std::string &t : scratch) {
                std::string state;
                conn->exec("DROP TABLE " + t, &state);
            }
            delete conn;
            Factory::TearDown();
        }
    }
    VEXA_INT *instance()
    {
        VEXA_INT *v = create();
        if (v) {
            v->getConHandleFP = giveConnection;
            v->getConHandleH = conn->dbc();
        }
        return v;
    }
    QVStatus compile(VEXA_INT *v, const std::string &text)
    {
        return v->iface.compileString(v, text.data(), (int32_t)text.size());
    }
    // Compiles a program that stores itself, on this test's road; the
    // compile result.
    QVStatus store(const std::string &text)
    {
        VEXA_INT *w = instance();
        if (!w)
            return 99;
        if (!GetParam().bulk)
            setenv("QVTS_TEST_NO_BULK_ADD", "1", 1);
        QVStatus st = compile(w, text);
        unsetenv("QVTS_TEST_NO_BULK_ADD");
        vexaDestroy(w);
        return st;
    }
    std::string threadText(const std::string &opts = "")
    {
        return "thread " + thread + " / " + opts + ";\n dcl double sq;\n method run();\n  set " + input +
               ";\n  sq = x * x;\n  output _rowset_;\n end;\nendthread;\n";
    }
    QVStatus run(VEXA_INT *v) { return drivertest::runProgram(v, nullptr); }
    double sumOf(const std::string &sql)
    {
        QVTSHandle *s = conn->stmt();
        tstest::QVText q = tstest::qv(sql);
        double n = -1;
        int64_t ind = 0;
        QVTSBindInfo b = tstest::outputColumn(1, QVTS_C_DOUBLE, reinterpret_cast<uint64_t>(&n), 8,
                                              reinterpret_cast<uint64_t>(&ind));
        if (QVTS_PASSED(conn->ts()->ExecDirect(s, q.data(), (int64_t)q.size()))) {
            EXPECT_EQ(conn->ts()->BindArray(s, 1, &b, nullptr, 0), 0u);
            EXPECT_TRUE(QVTS_PASSED(conn->ts()->Fetch(s)));
        }
        conn->ts()->FreeHandle(s);
        return n;
    }
    // A table name the test drops at its end.
    std::string table(const char *base)
    {
        scratch.push_back(tstest::uniqueTable(base));
        return scratch.back();
    }
    // The text a stored-program table holds, read back by the reader (0
    // with the text, else its status).
    QVStatus readBack(VEXA_INT *v, const std::string &name, uint32_t kind, std::string *text)
    {
        tstest::QVText n = tstest::qv(name);
        QVString *out = nullptr;
        QVStatus st = vexaLoadProgramFromTable(v, static_cast<void *>(conn->dbc()), (const QVChar *)nullptr,
                                               int64_t(0), (const QVChar *)nullptr, int64_t(0), n.data(),
                                               int64_t(n.size()), (const QVString *)nullptr, int(kind), &out,
                                               (void *)nullptr, (void *)nullptr, (void *)nullptr, 0);
        if (st == 0 && out) {
            *text = tstest::utf8(tstest::QVText(out->text, out->text + out->length));
            out->ops->Destroy(out);
        }
        return st;
    }
    tstest::Connection *conn = nullptr;
    std::string thread, input, output;
    std::vector<std::string> scratch;
};

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

TEST_P(StoredTables, AStoredThreadLoadsAndRuns)
{
    for (const char *cipher : {"", "orv"}) {
        double rowsBefore = 0;
        SCOPED_TRACE(*cipher ? cipher : "aes");
        // The second store replaces the first, with the proprietary cipher.
        ASSERT_EQ(store(threadText(*cipher ? "encrypt=orv overwrite=yes" : "encrypt=aes")), 0u);
        EXPECT_TRUE(recorder.reported(VEXA_MSG_SP_STORED));
        EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + thread + " WHERE ORV_ROWID_ = 2 AND ORV_TEXTTHREAD_ LIKE '" +
                        (*cipher ? "1.0" : "1.1") + "%'"),
                  1.0);
        EXPECT_EQ(sumOf("SELECT MIN(ORV_ROWID_) FROM " + thread), 1.0);

        VEXA_INT *r = instance();
        ASSERT_NE(r, nullptr);
        std::string data = "data " + output + ";\n dcl thread " + thread + " t;\n method run();\n  set from t;\n" +
                           " end;\nenddata;\n";
        ASSERT_EQ(compile(r, data), 0u) << (recorder.messages().empty() ? "" : recorder.messages().back().text);
        EXPECT_EQ(run(r), (QVStatus)VEXA_DONE);
        vexaDestroy(r);
        EXPECT_EQ(sumOf("SELECT SUM(sq) FROM " + output), 14.0);
        std::string state;
        conn->exec("DROP TABLE " + output, &state);
        rowsBefore = sumOf("SELECT COUNT(*) FROM " + thread);
        if (!*cipher) {
            // A second store without OVERWRITE= fails and keeps the first.
            EXPECT_NE(store(threadText()), 0u);
            EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + thread), rowsBefore);
        }
    }
}

TEST_P(StoredTables, ADamagedRowIsRefused)
{
    ASSERT_EQ(store(threadText()), 0u);
    ASSERT_EQ(conn->exec("UPDATE " + thread + " SET ORV_CHECKSUM_ = ORV_CHECKSUM_ + 1 WHERE ORV_ROWID_ = 5"), 0u);
    VEXA_INT *r = instance();
    std::string data = "data " + output + ";\n dcl thread " + thread + " t;\n method run();\n  set from t;\n" +
                       " end;\nenddata;\n";
    EXPECT_NE(compile(r, data), 0u);
    EXPECT_TRUE(recorder.reported(VEXA_MSG_SP_CHECKSUM));
    vexaDestroy(r);
}

// Every kind of program stored with each cipher it can choose reads back
// as the text compiled: a thread and a package with AES (version 1.1) and
// the proprietary cipher (1.0), a STORED PROGRAM data program with the
// default one (its encrypt= is a data-source option).  The thread's name
// is written in upper case and read in lower case.
TEST_P(StoredTables, EveryKindAndCipherReadsBack)
{
    // Long enough that the base32 text takes several cells.
    const std::string filler = " /* " + std::string(260, 'x') + " */\n";
    std::string threadName = table("sq"), packageName = table("pkg"), programName = table("prog"),
                crlfName = table("sqcr");
    auto upperOf = [](std::string n) {
        for (char &ch : n)
            ch = char(std::toupper((unsigned char)ch));
        return n;
    };
    std::string upper = upperOf(threadName);
    struct Case {
        const char *what;
        uint32_t kind;
        std::string name, text;
        bool aes;
    } cases[] = {
        {"thread, AES", 2, threadName,
         "thread " + upper + " / encrypt=aes;\n dcl double sq;\n" + filler + " method run();\n  set " + input +
             ";\n  sq = x * x;\n  output _rowset_;\n end;\nendthread;",
         true},
        {"package, proprietary", 1, packageName,
         "package " + packageName + " / encrypt=orv;\n" + filler +
             " method two() returns double;\n  return 2;\n end;\nendpackage;",
         false},
        {"data program, proprietary", 3, programName,
         "stored program " + programName + ";\ndata _null_;\n" + filler + " method init();\n  put 'x';\n end;\nenddata;",
         false},
        // Line breaks of CR LF and of a lone CR come back as written.
        {"thread with CR LF breaks, AES", 2, crlfName,
         "thread " + upperOf(crlfName) + " / encrypt=aes;\r\n dcl double sq;\r" + filler + " method run();\r\n  set " +
             input + ";\r\n  sq = x * x;\r\n  output _rowset_;\r\n end;\r\nendthread;",
         true},
    };
    static const char *const kColumn[] = {"", "ORV_TEXTPACKAGE_", "ORV_TEXTTHREAD_", "ORV_TEXTPROGRAM_"};
    for (Case &k : cases) {
        for (bool again : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (again ? ", replaced" : ""));
            std::string text = k.text;
            if (again) {
                // The second store replaces the first under the other cipher.
                k.aes = !k.aes && k.kind != 3;
                size_t at = text.find(';');
                std::string opts = std::string(k.aes ? "encrypt=aes" : k.kind == 3 ? "" : "encrypt=orv") +
                                   " overwrite=yes";
                if (text.find(" / ") != std::string::npos && text.find(" / ") < at)
                    text = text.substr(0, text.find(" / ")) + " / " + opts + text.substr(at);
                else
                    text = text.substr(0, at) + " / " + opts + text.substr(at);
            }
            ASSERT_EQ(store(text), 0u) << (recorder.messages().empty() ? "" : recorder.messages().back().text);
            EXPECT_TRUE(recorder.reported(VEXA_MSG_SP_STORED));
            const std::string col = kColumn[k.kind];
            EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + k.name + " WHERE ORV_ROWID_ = 2 AND " + col + " LIKE '" +
                            (k.aes ? "1.1" : "1.0") + "%'"),
                      1.0);
            const double cipherLen =
                sumOf("SELECT CAST(TRIM(" + col + ") AS DOUBLE PRECISION) FROM " + k.name + " WHERE ORV_ROWID_ = 3");
            const int64_t cells = (qved_base32Length(int64_t(cipherLen)) + 199) / 200;
            EXPECT_GE(cells, 2);
            EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + k.name), double((k.aes ? 4 : 3) + cells));
            EXPECT_EQ(sumOf("SELECT MAX(ORV_ROWID_) FROM " + k.name), double((k.aes ? 4 : 3) + cells));
            VEXA_INT *r = instance();
            std::string back;
            ASSERT_EQ(readBack(r, k.name, k.kind, &back), 0u);
            EXPECT_EQ(trimmed(back), trimmed(text));
            // Another kind's column is not there.
            EXPECT_EQ(readBack(r, k.name, k.kind == 2 ? 1 : 2, &back), 2u);
            vexaDestroy(r);
        }
    }
}

// A store that would replace a program and fails part way leaves the
// program it would have replaced, whole.
TEST_P(StoredTables, AFailedReplacementKeepsTheOldProgram)
{
    if (!GetParam().bulk)
        GTEST_SKIP() << "the failure hook serves the bulk addition";
    ASSERT_EQ(store(threadText()), 0u);
    VEXA_INT *r = instance();
    std::string before, after;
    ASSERT_EQ(readBack(r, thread, 2, &before), 0u);
    const double rows = sumOf("SELECT COUNT(*) FROM " + thread);
    setenv("QVTS_TEST_FAIL_BULK_ROW", "2", 1);
    EXPECT_NE(store(threadText("encrypt=orv overwrite=yes")), 0u);
    EXPECT_TRUE(recorder.reported(VEXA_MSG_SP_NOT_STORED));
    unsetenv("QVTS_TEST_FAIL_BULK_ROW");
    EXPECT_EQ(sumOf("SELECT COUNT(*) FROM " + thread), rows);
    ASSERT_EQ(readBack(r, thread, 2, &after), 0u);
    EXPECT_EQ(after, before);
    vexaDestroy(r);
}

// OVERWRITE= on a name that holds no table drops nothing and stores.
TEST_P(StoredTables, OverwriteOnANewNameStores)
{
    ASSERT_EQ(store(threadText("overwrite=yes")), 0u)
        << (recorder.messages().empty() ? "" : recorder.messages().back().text);
    VEXA_INT *r = instance();
    std::string back;
    EXPECT_EQ(readBack(r, thread, 2, &back), 0u);
    vexaDestroy(r);
}

// Damaged tables fail with the reader's status and no more: row numbers
// out of their range, repeated or missing, values that are not there, a
// checksum that does not fit, a changed cell with a fitting checksum.  A
// table whose rows arrive last to first reads as well as one in order.
TEST_P(StoredTables, DamagedTablesFailCleanly)
{
    ASSERT_EQ(store(threadText("encrypt=aes")), 0u);
    ASSERT_EQ(sumOf("SELECT COUNT(*) FROM " + thread), 6.0) << "four rows of head, two of base32";
    const bool pg = GetParam().backend == Backend::Pg;
    const std::string col = "ORV_TEXTTHREAD_";
    // A cell of a row with the checksum that fits it.
    auto setCell = [&](const std::string &t, int row, const std::string &cell) {
        tstest::QVText q = tstest::qv(cell);
        q.resize(200, ' ');
        char sum[64];
        std::snprintf(sum, sizeof sum, "%.17g", VEXAMakeCheckSum(q.data(), 200, double(row)));
        return "UPDATE " + t + " SET " + col + " = '" + cell + "', ORV_CHECKSUM_ = " + sum +
               " WHERE ORV_ROWID_ = " + std::to_string(row);
    };
    std::string good;
    VEXA_INT *probe = instance();
    ASSERT_EQ(readBack(probe, thread, 2, &good), 0u);
    vexaDestroy(probe);
    struct Case {
        const char *what;
        std::function<std::vector<std::string>(const std::string &)> damage;
        QVStatus status;
        uint64_t message;
    } cases[] = {
        {"rows last to first", [](const std::string &) { return std::vector<std::string>{}; }, 0, 0},
        {"row number 0",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 0 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"negative row number",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = -5 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"huge row number",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 1e300 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"row number past the rows",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 999999 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"fractional row number",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 5.5 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"repeated row number",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_ROWID_ = 4 WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"a missing row",
         [](const std::string &t) { return std::vector<std::string>{"DELETE FROM " + t + " WHERE ORV_ROWID_ = 5"}; }, 2, 0},
        {"three rows",
         [](const std::string &t) { return std::vector<std::string>{"DELETE FROM " + t + " WHERE ORV_ROWID_ > 3"}; }, 2, 0},
        {"no cell",
         [&](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET " + col + " = NULL WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"no checksum",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_CHECKSUM_ = NULL WHERE ORV_ROWID_ = 5"}; },
         2, 0},
        {"a checksum that is not a number",
         [&](const std::string &t) {
             return std::vector<std::string>{"UPDATE " + t + " SET ORV_CHECKSUM_ = " +
                                             (pg ? "'NaN'" : "NULL") + " WHERE ORV_ROWID_ = 5"};
         },
         2, 0},
        {"a wrong checksum",
         [](const std::string &t) { return std::vector<std::string>{"UPDATE " + t + " SET ORV_CHECKSUM_ = ORV_CHECKSUM_ + 1 WHERE ORV_ROWID_ = 6"}; },
         2, VEXA_MSG_SP_CHECKSUM},
        {"another header", [&](const std::string &t) { return std::vector<std::string>{setCell(t, 1, "YALD_STORED_PROGRAX")}; }, 2,
         VEXA_MSG_SP_HEADER},
        {"another version", [&](const std::string &t) { return std::vector<std::string>{setCell(t, 2, "1.2")}; }, 2,
         VEXA_MSG_SP_VERSION},
        {"a longer version", [&](const std::string &t) { return std::vector<std::string>{setCell(t, 2, "1.10")}; }, 2,
         VEXA_MSG_SP_VERSION},
        {"a changed character",
         [&](const std::string &t) {
             return std::vector<std::string>{setCell(t, 5, std::string(200, 'A'))};
         },
         2, 0},
        {"other key material", [&](const std::string &t) { return std::vector<std::string>{setCell(t, 4, "12345678901234567890")}; }, 2,
         0},
        {"a row more",
         [&](const std::string &t) {
             return std::vector<std::string>{"INSERT INTO " + t + " SELECT 7, ORV_CHECKSUM_, " + col + " FROM " + t +
                                                 " WHERE ORV_ROWID_ = 6",
                                             setCell(t, 7, "AAAAAAAA")};
         },
         2, 0},
    };
    // Each case damages the rows in the program's own table (an AES text
    // loads only from the table it was stored in), remade from the rows
    // as stored.
    const std::string stored = table("stored");
    const std::string columns = " (ORV_ROWID_ DOUBLE PRECISION, ORV_CHECKSUM_ DOUBLE PRECISION, " + col + " CHAR(200))";
    ASSERT_EQ(conn->exec("CREATE TABLE " + stored + columns), 0u);
    ASSERT_EQ(conn->exec("INSERT INTO " + stored + " SELECT * FROM " + thread), 0u);
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        recorder.clear();
        const std::string &copy = thread;
        ASSERT_EQ(conn->exec("DROP TABLE " + copy), 0u);
        ASSERT_EQ(conn->exec("CREATE TABLE " + copy + columns), 0u);
        ASSERT_EQ(conn->exec("INSERT INTO " + copy + " SELECT * FROM " + stored + " ORDER BY ORV_ROWID_ DESC"), 0u);
        for (const std::string &sql : k.damage(copy))
            ASSERT_EQ(conn->exec(sql), 0u) << sql;
        VEXA_INT *r = instance();
        std::string back;
        EXPECT_EQ(readBack(r, copy, 2, &back), k.status);
        if (k.status == 0) {
            EXPECT_EQ(back, good);
        }
        if (k.message) {
            EXPECT_TRUE(recorder.reported(k.message));
        }
        vexaDestroy(r);
    }
}

// A stored thread or package whose text ends without its end statement
// is kept with one: the thread's record, the package's text in the
// data program's repository.
TEST_P(StoredTables, ATextWithoutItsEndIsKeptWithOne)
{
    std::string text = threadText();
    text = text.substr(0, text.rfind("endthread;"));
    ASSERT_EQ(store(text), 0u) << (recorder.messages().empty() ? "" : recorder.messages().back().text);
    std::string package = table("noend");
    ASSERT_EQ(store("package " + package + ";\n method two() returns double;\n  return 2;\n end;\n"), 0u)
        << (recorder.messages().empty() ? "" : recorder.messages().back().text);
    VEXA_INT *r = instance();
    const std::string data = "data " + output + ";\n dcl thread " + thread + " t;\n dcl package " + package +
                             " p();\n dcl double z;\n method run();\n  set from t;\n  z = p.two();\n end;\nenddata;\n";
    ASSERT_EQ(compile(r, data), 0u) << (recorder.messages().empty() ? "" : recorder.messages().back().text);
    auto endsWith = [](const QVString *t, const std::string &end) {
        std::string s = t ? tstest::utf8(tstest::QVText(t->text, t->text + t->length)) : "";
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    bool threadKept = false;
    for (VexaLoadedProgram *p = r->children; p; p = p->next)
        if (p->text)
            threadKept = endsWith(p->text, "  endthread;  ");
    EXPECT_TRUE(threadKept);
    auto *repo = static_cast<VexaProgramRepo *>(r->programRepo);
    ASSERT_NE(repo, nullptr);
    ASSERT_NE(repo->first, nullptr);
    EXPECT_EQ(repo->first->kind, 1u);
    EXPECT_TRUE(endsWith(repo->first->text, "  endpackage;  "));
    vexaDestroy(r);
}

std::string backendName(const ::testing::TestParamInfo<Road> &info)
{
    return info.param.backend == Backend::Pg ? "Pg" : "SQLite";
}

INSTANTIATE_TEST_SUITE_P(Bulk, StoredTables,
                         ::testing::Values(Road{Backend::SQLite, true}, Road{Backend::Pg, true}), backendName);
INSTANTIATE_TEST_SUITE_P(Insert, StoredTables,
                         ::testing::Values(Road{Backend::SQLite, false}, Road{Backend::Pg, false}), backendName);

} // namespace

// Stored programs: the ciphers and the text encoding, the factory handle of
// the cipher extension, malformed tables, the program repository, and the
// stored-program files.
#include "driver_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "driver/store/program_cipher.h"
#include "driver/store/program_load.h"
#include "driver/store/program_repo.h"
#include "driver/store/stored_format.h"
#include "ts_fixture.h"

namespace {

using drivertest::Factory;

std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Splits a round trip in two: store() enciphers a program into plain C++ strings and load()
// deciphers them. Between the two a test can alter the pieces, change the key in the environment
// or lay the pieces out as table rows. Both work on the one instance v.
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
        // The key is cleared here as well as in the tests, because a failed ASSERT leaves a test
        // early and would otherwise pass its key on to the next one.
        unsetenv("YALD_PROGRAM_KEY");
        // SetUp may have failed to make the instance, and a test instance has to go before the
        // factory that the base class takes down.
        if (v)
            vexaDestroy(v);
        Factory::TearDown();
    }
    // The string is made in the instance's pool, so it must not be used once v is destroyed.
    QVString *text(const std::string &s)
    {
        tstest::QVText q = tstest::qv(s);
        return v->qvstring->ops->Create(v->qvstring, v->pool, q.data(), int64_t(q.size()), 0);
    }
    // cipherLen is the length of the cipher before it is written as base32, so it is smaller than
    // base32.size(). v11 is 1 for the AES form and 0 for the proprietary one, whose material is
    // empty.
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
            // Binding gives back a new string, so the first one is destroyed here and the bound
            // one at the end of the function.
            QVString *bound = qved_bindStoredText(v, v->pool, 2, name.data(), int64_t(name.size()), t);
            t->ops->Destroy(t);
            t = bound;
        }
        QVChar *b32 = nullptr, material[200];
        uint64_t size = 0, written = 0;
        int32_t mlen = 0;
        // This has to be an EXPECT, as an ASSERT cannot be used in a function that returns a
        // value. After a failure b32 may still be null, hence the test that follows.
        EXPECT_EQ(qvedEncryptProgram(v, v->pool, t, &b32, &size, material, &mlen, &s.cipherLen, &s.v11, &written,
                                     nullptr, orv ? 1 : 0),
                  0);
        if (b32) {
            // The written size is in bytes and is divided down to characters. Base32 letters and
            // digits fit in a char, so narrowing them loses nothing.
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
        // The text is copied out and the string destroyed on success alone; after a failure *plain
        // keeps what it held before.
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
    // The two bytes of the accented letter are one character in UTF-8, so the round trip also
    // covers the conversion of text outside ASCII.
    const std::string program = "thread t / ; method run(); put 'caf\xc3\xa9'; end; endthread;";
    for (bool orv : {false, true}) {
        SCOPED_TRACE(orv ? "ORVPROPRIETARY" : "AES");
        Stored a = store(program, orv), b = store(program, orv);
        EXPECT_EQ(a.v11, orv ? 0 : 1);
        // The proprietary form carries no key material, while the AES form carries 20 to 24
        // decimal digits. The table and file layouts below drop the field for the same reason.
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
    // Takes the first character, the middle one and the last that holds five full bits. With a
    // cipher of 52 bytes, 52 * 8 / 5 is 83, so index 82 is changed; the character after it would
    // hold a single bit.
    for (size_t at : {size_t(0), s.base32.size() / 2, size_t(s.cipherLen * 8 / 5 - 1)}) {
        Stored t = s;
        // The replacement always differs from the old character and stays within the base32
        // alphabet, so the failure must come from the deciphered content and not from the check on
        // characters.
        t.base32[at] = t.base32[at] == 'A' ? 'B' : 'A';
        EXPECT_NE(load(t, &plain), 0u) << "changed at " << at;
    }
    Stored shortText = s;
    // Five bytes are exactly eight base32 characters, so the shortened text still agrees with its
    // length and a plain length check would let it through.
    shortText.cipherLen -= 5;
    shortText.base32.resize(size_t(qved_base32Length(shortText.cipherLen)));
    EXPECT_NE(load(shortText, &plain), 0u);
    Stored otherMaterial = s;
    // The changed material is still all digits, so it passes as well formed and fails because it
    // is the wrong material.
    otherMaterial.material[0] = otherMaterial.material[0] == '1' ? '2' : '1';
    EXPECT_NE(load(otherMaterial, &plain), 0u);
    setenv("YALD_PROGRAM_KEY", "ANOTHERKEYOFTWENTYAB", 1);
    EXPECT_NE(load(s, &plain), 0u) << "a different stored-program key";
    unsetenv("YALD_PROGRAM_KEY");
    // Loading once more without the key shows that the stored text was good all along, and that
    // the key is looked up at each load and not kept by the instance.
    EXPECT_EQ(load(s, &plain), 0u);
}

// A given stored-program key keys the proprietary form too: with a key set,
// a text of that form loads only if it was made under the key, so rows
// cannot be slipped into a table under the keyless form; texts stored
// without a key still load while none is set.
TEST_F(StoredCipher, AGivenKeyKeysTheProprietaryFormToo)
{
    const std::string program = "thread t / ; method run(); put 'x'; end; endthread;";
    struct Case {
        const char *storedUnder, *loadedUnder;
        bool loads;
    };
    // Covers no key and a key on both sides, a key missing on either side, and two different keys.
    // Only the rows where both sides agree may load.
    const Case cases[] = {
        {nullptr, nullptr, true},
        {nullptr, "ANOTHERKEYOFTWENTYAB", false},
        {"ANOTHERKEYOFTWENTYAB", "ANOTHERKEYOFTWENTYAB", true},
        {"ANOTHERKEYOFTWENTYAB", nullptr, false},
        {"ANOTHERKEYOFTWENTYAB", "YETANOTHERKEYOFTWENTY", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.storedUnder ? k.storedUnder : "(none)") + " -> " +
                     (k.loadedUnder ? k.loadedUnder : "(none)"));
        auto useKey = [](const char *key) {
            if (key)
                setenv("YALD_PROGRAM_KEY", key, 1);
            else
                unsetenv("YALD_PROGRAM_KEY");
        };
        useKey(k.storedUnder);
        Stored s = store(program, true);
        // The form is marked 0 even when a key was set, so the stored pieces do not tell whether
        // one was used; the load has to fail on the content.
        ASSERT_EQ(s.v11, 0);
        useKey(k.loadedUnder);
        std::string plain;
        if (k.loads) {
            ASSERT_EQ(load(s, &plain), 0u);
            EXPECT_EQ(plain, program);
        } else {
            EXPECT_NE(load(s, &plain), 0u);
        }
    }
}

TEST_F(StoredCipher, AKeyOfAnyLengthIsTakenWhole)
{
    // Keys of every length, those past any buffer among them, encipher
    // under themselves: only the same key reads the text back, never the
    // default.
    for (bool orv : {false, true})
    for (size_t length : {size_t(1), size_t(20), size_t(255), size_t(256), size_t(5000)}) {
        SCOPED_TRACE(std::string(orv ? "ORVPROPRIETARY " : "AES ") + std::to_string(length));
        const std::string key(length, 'K');
        setenv("YALD_PROGRAM_KEY", key.c_str(), 1);
        Stored s = store("data d; method run(); put 'x'; end; enddata;", orv);
        std::string plain;
        EXPECT_EQ(load(s, &plain), 0u);
        // The second key is the first with one more of the same letter. Were the key cut at its
        // old length or anywhere before it, both would be equal and the text would still load.
        setenv("YALD_PROGRAM_KEY", (key + "K").c_str(), 1);
        EXPECT_NE(load(s, &plain), 0u) << "a longer key";
        unsetenv("YALD_PROGRAM_KEY");
        EXPECT_NE(load(s, &plain), 0u) << "the default key";
    }
}

// The first instance to load the cipher leaves its handle with the factory and the second picks
// that one up. The two kinds of cipher keep separate handles.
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
    // The instance goes while v and the factory still hold the same handle, and the round trip
    // below would fail if it had taken the handle with it.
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
    // The handle is cached from the test's own thread first, so the factory already has one when
    // the other thread asks.
    ASSERT_EQ(qvedLoadCipher(v, VEXA_CIPHER_AES), 0u);
    void *own = v->aesHandle;
    void *theirs = nullptr;
    bool roundTrip = false;
    // The thread reports through theirs and roundTrip, which are read after the join. If it gives
    // up early they keep their first values and the checks below fail.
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
            // The length is looked at after the status, since out is still null when decoding
            // fails. The 7 is the length of kText.
            roundTrip = qved_decodeStored(w, w->pool, v11, reinterpret_cast<const uint8_t *>(m.data()), int64_t(m.size()),
                                          reinterpret_cast<const uint8_t *>(b.data()), int64_t(b.size()), clen, nullptr, 0,
                                          1, &out) == 0 &&
                        out->length == 7;
            if (out)
                out->ops->Destroy(out);
            w->pool->ops->Free(w->pool, b32);
        }
        t->ops->Destroy(t);
        // The instance is destroyed on the thread that drove it, while the factory's own handle
        // stays in place for the check below.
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
    // One flat array, row after row, 200 characters to a row and no terminators: the first
    // character of the third row is at index 400.
    std::vector<QVChar> cells;
    int64_t rows = 0;
    void add(const std::string &text)
    {
        // Growing the array fills the new row with blanks, so a short text is padded; anything
        // past 200 characters is dropped.
        cells.resize(size_t(rows + 1) * 200, ' ');
        for (size_t i = 0; i < text.size() && i < 200; i++)
            cells[size_t(rows) * 200 + i] = (unsigned char)text[i];
        rows++;
    }
};

TEST_F(StoredCipher, MalformedTablesFailCleanly)
{
    // Bound to the name t as kind 2, because every case is read back with that name and kind and
    // the good one has to succeed.
    Stored s = store("thread t / ; endthread;", false, "t");
    // Lays the rows out in the order the reader expects: header, version, length, key material,
    // then the base32 in slices. A text of 450 characters takes three rows of 200, 200 and 50.
    // Empty material leaves its row out altogether.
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
    // A message of 0 means that no particular message is checked. The version "1.10" begins with a
    // good version and must still be refused, so the whole cell counts.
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
        // Every malformed table gives the same status, and out must still be null so that a caller
        // has nothing to release.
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
        // The version row follows the form, and the material row is there for 1.1 alone; a 1.0
        // table goes straight from the length to the base32.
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
    // The name is compared by meaning, so "EVENS" in quotes matches evens, but as a whole, so
    // evens2 does not. A text without a binding is refused when a table name is given, though its
    // cipher is intact.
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
        // store() binds as kind 2 whatever the case says, so the case that reads with kind 1 is
        // the one where the kinds differ.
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
    // The repository hands back the very pointers it was given, so the texts are made in its own
    // pool and live as long as it does.
    QVPool *rp = qved_programRepoPool(repo);
    tstest::QVText cat = tstest::qv("work"), tab = tstest::qv("pkg");
    QVString *one = v->qvstring->ops->Create(v->qvstring, rp, cat.data(), 4, 0);
    QVString *two = v->qvstring->ops->Create(v->qvstring, rp, tab.data(), 3, 0);
    EXPECT_EQ(SaveToProgramRepo(nullptr, repo, cat.data(), 4, tab.data(), 3, 1, one), 0);
    // Saving the pointer that is already there must leave it usable: a replace that destroyed the
    // old text first would leave the entry pointing at a dead string.
    EXPECT_EQ(SaveToProgramRepo(nullptr, repo, cat.data(), 4, tab.data(), 3, 1, one), 0);
    EXPECT_EQ(qved_programRepoFind(repo, cat.data(), 4, tab.data(), 3), one);
    EXPECT_EQ(SaveToProgramRepo(nullptr, repo, cat.data(), 4, tab.data(), 3, 2, two), 0);
    EXPECT_EQ(qved_programRepoFind(repo, cat.data(), 4, tab.data(), 3), two);
    auto *r = static_cast<VexaProgramRepo *>(repo);
    EXPECT_EQ(r->first, r->last) << "one entry";
    EXPECT_EQ(r->first->kind, 2u);
    // The catalog and table names are swapped, so a search that ran the two together or ignored
    // their order would fail here.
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
    // A line longer than the buffer arrives in pieces. They are appended in turn, and only the
    // piece that ends in a newline loses it when joining.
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
    // The process id keeps runs that share the output directory from writing over each other's
    // file.
    const std::string name = "stored_file_" + std::to_string(getpid()) + ".txt";
    const std::string program = "data d; method run(); put 'a;b'; x = 1; end; enddata;";
    v->scorecode = text(name);
    QVString *src = text(program);
    // The method name is taken in either case, as "orv" shows. The second pass writes over the
    // file of the first.
    for (const char *method : {"AES", "orv"}) {
        SCOPED_TRACE(method);
        v->encryptMethod = text(method);
        ASSERT_EQ(v->iface.encryptFile(v, src), 0u);
        struct stat st;
        ASSERT_EQ(stat((std::string(qvkOutputDir()) + "/" + name).c_str(), &st), 0);
        // The file must be readable and writable by its owner alone, whatever the umask of the
        // process.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::string stored = readOutput(name, true);
        EXPECT_EQ(stored.rfind("YALD_STORED_PROGRAM", 0), 0u);
        // decryptInput takes the stored text itself and not a file name, so the lines are joined
        // before they are handed over.
        v->decryptInput = text(stored);
        QVString *out = text("");
        ASSERT_EQ(v->iface.decryptFile(v, out), 0u);
        EXPECT_EQ(tstest::utf8(tstest::QVText(out->text, out->text + out->length)), program);
        // A changed character, a cut text and an unknown version fail.
        for (const std::string &bad : {stored.substr(0, stored.size() - 1) + (stored.back() == 'A' ? "B" : "A"),
                                       stored.substr(0, stored.size() / 2),
                                       "YALD_STORED_PROGRAM2.0" + stored.substr(22), std::string("YALD")}) {
            // For the unknown version, 22 characters are dropped: the 19 of the header and the 3
            // of the version, both of which are then put back with 2.0.
            v->decryptInput = text(bad);
            EXPECT_EQ(v->iface.decryptFile(v, out), 2u);
        }
    }
    // Without a method the text goes in plain lines, a quoted ";" inside
    // its string.
    v->encryptMethod = text("des");
    ASSERT_EQ(v->iface.encryptFile(v, src), 0u);
    // The blank after each ";" is kept and opens the next line, which is why all lines but the
    // first begin with one.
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
    // The first pair breaks at 70 characters and not at 69. After "a;" the ";" counts as one, so
    // 69 more reach 70 and break while 68 do not. In the last case the quoted text is 68
    // characters with its quotes, the z makes 69 and the ";" 70, so quoted characters count too.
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
        // Each case writes the same file again, so the exact comparison also shows that nothing of
        // the previous text is left behind.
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
    // The header, version and length run together without a separator; a bar follows the length,
    // the base32 count and the material. The material is a pointer so that null can leave out both
    // the field and its bar.
    auto file = [](const std::string &version, const std::string &len, const std::string &chars,
                   const std::string *material, const std::string &b32) {
        return "YALD_STORED_PROGRAM" + version + len + "|" + chars + "|" + (material ? *material + "|" : "") + b32;
    };
    const std::string alen = std::to_string(aes.cipherLen), achars = std::to_string(aes.base32.size());
    const std::string olen = std::to_string(orv.cipherLen), ochars = std::to_string(orv.base32.size());
    // Twenty characters, a length that real material can have, so the letters in it are the one
    // thing wrong.
    const std::string badMaterial = "12ab5678901234567890";
    // Most cases change one field and keep the others true. The wrong length still has the right
    // base32 count, and the cut text is three characters shorter than its count says.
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
        // Messages of earlier cases are dropped, so the one looked for has to come from this text.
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

} // namespace

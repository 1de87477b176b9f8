// The ciphers of stored programs (qveeam): the handles an instance holds,
// the encoding of a program text into its stored form and the decoding
// back, shared by the table and the file forms.
#include "driver/store/program_cipher.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include <qvkernel/runtime/qveeam.h>
#include <qvkernel/kernel/utf8.h>

#include "core/comp.h"
#include "core/table_records.h"
#include "core/vexa_int.h"
#include "driver/store/program_load.h"
#include "driver/store/stored_format.h"
#include "host/extload.h"
#include "host/host.h"
#include "host/log/log.h"
#include "host/text/qvtext.h"

namespace {

// The two parameters of the proprietary cipher: writer and reader agree.
constexpr uint64_t kOrvParm1 = 0x59414c44u;
constexpr uint64_t kOrvParm2 = 0x53544f52u;
constexpr int64_t kMaxCipher = int64_t(1) << 28;

const QVChar kAes[] = {'A', 'E', 'S', 0};
const QVChar kOrv[] = {'O', 'R', 'V', 'P', 'R', 'O', 'P', 'R', 'I', 'E', 'T', 'A', 'R', 'Y', 0};

void *&slot(VEXA_INT *v, uint32_t kind) { return kind == VEXA_CIPHER_AES ? v->aesHandle : v->orvHandle; }
void *&cached(VEXA_EXT *e, uint32_t kind) { return kind == VEXA_CIPHER_AES ? e->aesCipher : e->orvCipher; }

QVEEAMCipher *handle(VEXA_INT *v, uint32_t kind) { return static_cast<QVEEAMCipher *>(slot(v, kind)); }

QVEEAMFactory *factory(VEXA_INT *v)
{
    static const QVChar kIface[] = {'Q', 'V', 'E', 'E', 'A', 'M', 0};
    QVExtension *e = v->ext ? v->ext->cipherExt : nullptr;
    return e ? static_cast<QVEEAMFactory *>(e->ops->Interface(e, kIface, 6, nullptr)) : nullptr;
}

// The stored-program key: the setting, else the environment, else the
// default (*given false).  Anyone who can read it can read every stored
// program.  A key is taken whole, however long (a long one must not quietly
// become the default); the caller wipes and frees it.  Null when memory ran
// out.
char *programKey(size_t *len, bool *given = nullptr)
{
    static const char *const kNames[] = {"YALD.PROGRAM_KEY", "OSENV.YALD_PROGRAM_KEY"};
    const QVHandle *h = Exported_QVHandle;
    if (given)
        *given = true;
    for (const char *name : kNames) {
        if (!h)
            break;
        char probe[1];
        size_t n = 0;
        const QVStatus st = h->NamedGetText(name, std::strlen(name), probe, sizeof probe, &n);
        if ((st != QV_OK && st != QV_TRUNCATED) || n == 0)
            continue;
        auto *key = static_cast<char *>(std::malloc(n + 1));
        if (!key)
            return nullptr;
        size_t got = 0;
        if (h->NamedGetText(name, std::strlen(name), key, n + 1, &got) == QV_OK && got == n) {
            *len = n;
            return key;
        }
        std::memset(key, 0, n + 1);
        std::free(key);
    }
    if (given)
        *given = false;
    const size_t n = sizeof VEXA_PROGRAM_KEY_DEFAULT - 1;
    auto *key = static_cast<char *>(std::malloc(n + 1));
    if (!key)
        return nullptr;
    std::memcpy(key, VEXA_PROGRAM_KEY_DEFAULT, n + 1);
    *len = n;
    return key;
}

// The proprietary cipher's parameters.  Where a stored-program key is
// given it keys this cipher too, so that with a key set a text of either
// form loads only if it was made under that key (rows cannot be slipped
// in under the keyless form); without one the cipher keeps its built-in
// key material, and texts stored so still load.
bool setOrvParms(QVEEAMCipher *c)
{
    size_t klen = 0;
    bool given = false;
    char *key = programKey(&klen, &given);
    if (!key)
        return false;
    QVEEAMOrvKeyedParms p = {{kOrvParm1, kOrvParm2, 3}, reinterpret_cast<const uint8_t *>(key), int64_t(klen)};
    bool ok = given ? c->ops->SetParms(c, &p, sizeof p) == 0 : c->ops->SetParms(c, &p.parms, sizeof p.parms) == 0;
    std::memset(key, 0, klen);
    std::free(key);
    return ok;
}

bool setAesParms(QVEEAMCipher *c, const uint8_t *material, int64_t len)
{
    size_t klen = 0;
    char *key = programKey(&klen);
    if (!key)
        return false;
    QVEEAMAesParms p = {};
    p.key = reinterpret_cast<const uint8_t *>(key);
    p.keylen = int64_t(klen);
    p.material = material;
    p.materiallen = len;
    p.one = 1;
    bool ok = c->ops->SetParms(c, &p, sizeof p) == 0;
    std::memset(key, 0, klen);
    std::free(key);
    return ok;
}

// Key material: decimal digits of random 16-bit numbers, at least 20.
int32_t makeMaterial(VEXA_INT *v, QVChar *out)
{
    QVEEAMFactory *f = factory(v);
    int32_t n = 0;
    while (n < 20) {
        uint16_t r = 0;
        if (!f || f->ops->Random(f, &r, sizeof r) != 0)
            return 0;
        char d[8];
        int k = std::snprintf(d, sizeof d, "%d", int(r));
        for (int i = 0; i < k; i++)
            out[n++] = QVChar((unsigned char)d[i]);
    }
    return n;
}

} // namespace

extern "C" {

uint8_t *qved_utf8Of(QVPool *pool, const QVChar *text, int64_t len, int64_t *outLen)
{
    if (len < 0 || len > kMaxCipher)
        return nullptr;
    auto *b = static_cast<uint8_t *>(pool->ops->Alloc(pool, size_t(len) * 4 + 1, 0));
    if (!b)
        return nullptr;
    int64_t n = len ? zwQVCharToUtf8(text, len, reinterpret_cast<char *>(b)) : 0;
    b[n] = 0;
    *outLen = n;
    return b;
}

QVStatus qvedLoadCipher(VEXA_INT *v, uint32_t kind)
{
    if (!v || !v->ext || kind > VEXA_CIPHER_ORV)
        return 1;
    VEXA_EXT *e = v->ext;
    QVTask *task = Exported_QVHandle->CurrentTask();
    if (!e->cipherExt) {
        if (!e->extlock || e->extlock->ops->Acquire(e->extlock, QVLOCK_EXCLUSIVE) != 0)
            return 1;
        if (!e->cipherExt) {
            static const QVChar kName[] = {'q', 'v', 'e', 'e', 'a', 'm', 0};
            e->cipherExt = qved_qvExtLoad(kName, 6, nullptr, 0, 3, 0, e->loggers[VEXA_LOG_VERSION]);
            e->cipherTask = task;
        }
        e->extlock->ops->Release(e->extlock);
        if (!e->cipherExt)
            return 1;
    }
    if (slot(v, kind))
        return 0;
    VEXA_INT *first = v->firstComp ? v->firstComp->vexa : nullptr;
    if (first && first != v && slot(first, kind)) {
        slot(v, kind) = slot(first, kind);
        return 0;
    }
    if (task == e->cipherTask && cached(e, kind)) {
        slot(v, kind) = cached(e, kind);
        return 0;
    }
    QVEEAMFactory *f = factory(v);
    QVEEAMCreate rec = {kind == VEXA_CIPHER_AES ? kAes : kOrv, kind == VEXA_CIPHER_AES ? 3 : 14, 0};
    QVEEAMCipher *c = f ? f->ops->Create(f, &rec, kind == VEXA_CIPHER_AES ? v->dummyJnl : v->diagJnl) : nullptr;
    if (!c)
        return 1;
    if (kind == VEXA_CIPHER_ORV) {
        if (!setOrvParms(c)) {
            c->ops->Release(c);
            return 1;
        }
    }
    slot(v, kind) = c;
    uint32_t bit = kind == VEXA_CIPHER_AES ? 2u : 1u;
    if (task == e->cipherTask && !cached(e, kind))
        cached(e, kind) = c; // the factory releases it
    else
        v->ownedCiphers |= bit;
    if (first && first != v && !slot(first, kind))
        slot(first, kind) = c;
    return 0;
}

void qved_releaseCiphers(VEXA_INT *v)
{
    for (uint32_t kind : {VEXA_CIPHER_ORV, VEXA_CIPHER_AES}) {
        uint32_t bit = kind == VEXA_CIPHER_AES ? 2u : 1u;
        if ((v->ownedCiphers & bit) && slot(v, kind))
            handle(v, kind)->ops->Release(slot(v, kind));
        slot(v, kind) = nullptr;
    }
    v->ownedCiphers = 0;
}

int qvedEncryptProgram(VEXA_INT *v, QVPool *pool, const QVString *text, QVChar **base32, uint64_t *base32Size,
                       QVChar *material, int32_t *materialLen, int32_t *cipherLen, uint8_t *version11,
                       uint64_t *base32Bytes, const VexaTableInfo *table, uint8_t proprietary)
{
    *base32 = nullptr;
    *base32Size = 0;
    *cipherLen = 0;
    *version11 = 0;
    *base32Bytes = 0;
    *materialLen = 0;
    int64_t plen = 0;
    uint8_t *plain = text ? qved_utf8Of(pool, text->text, text->length, &plen) : nullptr;
    if (!plain)
        return 1;
    uint8_t *mat = nullptr;
    auto done = [&](int r) {
        pool->ops->Free(pool, plain);
        if (mat)
            pool->ops->Free(pool, mat);
        return r;
    };
    uint32_t kind = proprietary ? VEXA_CIPHER_ORV : VEXA_CIPHER_AES;
    if (qvedLoadCipher(v, kind) != 0) {
        if (!proprietary) {
            const VEXAC_TABLE_INT *out = table ? table->out : nullptr;
            if (out)
                qvedOutputErr(v, VEXA_MSG_SP_NO_AES, int32_t(out->namelen), out->name);
            else
                qvedOutputErr(v, VEXA_MSG_SP_NO_AES_FILE);
        }
        return done(1);
    }
    QVEEAMCipher *c = handle(v, kind);
    if (proprietary && !setOrvParms(c))
        return done(1);
    if (!proprietary) {
        int32_t n = makeMaterial(v, material);
        int64_t mlen = 0;
        mat = n ? qved_utf8Of(pool, material, n, &mlen) : nullptr;
        if (!mat || !setAesParms(c, mat, mlen))
            return done(1);
        *materialLen = n;
    }
    uint8_t *ct = nullptr;
    int32_t clen = 0;
    if (c->ops->Encrypt(c, plain, plen, &ct, &clen) != 0 || clen < 1)
        return done(1);
    *version11 = proprietary ? 0 : 1;
    int64_t chars = qved_base32Length(clen);
    auto *b = static_cast<QVChar *>(pool->ops->Alloc(pool, size_t(chars) * sizeof(QVChar), 0));
    if (!b)
        return done(1);
    qved_base32Encode(ct, clen, b);
    *base32 = b;
    *base32Size = uint64_t(chars) * sizeof(QVChar);
    *base32Bytes = *base32Size;
    *cipherLen = clen;
    return done(0);
}

QVStatus qved_decodeStored(VEXA_INT *v, QVPool *pool, int version11, const uint8_t *material, int64_t materialLen,
                           const uint8_t *base32, int64_t base32Len, int64_t cipherLen, const QVChar *table,
                           int64_t tableLen, int fileMessages, QVString **out)
{
    *out = nullptr;
    // The stated length must agree with the text: base32 of n bytes has
    // qved_base32Length(n) characters, so no size is taken on trust.
    if (cipherLen < 1 || cipherLen > kMaxCipher || base32Len != qved_base32Length(cipherLen))
        return 2;
    auto *bin = static_cast<uint8_t *>(pool->ops->Alloc(pool, size_t(cipherLen), QVM_ZERO));
    if (!bin)
        return 0x817ff30au;
    uint64_t got = 0;
    auto done = [&](QVStatus r) {
        pool->ops->Free(pool, bin);
        return r;
    };
    if (!qvedBase32UTFToBinary(base32, uint64_t(base32Len), base32Len, bin, uint64_t(cipherLen), &got) ||
        int64_t(got) != cipherLen)
        return done(2);
    uint32_t kind = version11 ? VEXA_CIPHER_AES : VEXA_CIPHER_ORV;
    if (qvedLoadCipher(v, kind) != 0) {
        if (version11 && fileMessages)
            qvedOutputErr(v, VEXA_MSG_SP_NO_AES_FILE);
        else if (version11)
            qvedOutputErr(v, VEXA_MSG_SP_NO_AES, int32_t(tableLen), table);
        return done(2);
    }
    QVEEAMCipher *c = handle(v, kind);
    if (version11 ? !material || !setAesParms(c, material, materialLen) : !setOrvParms(c))
        return done(2);
    uint8_t *plain = nullptr;
    int64_t plen = 0;
    if (c->ops->Decrypt(c, bin, cipherLen, &plain, &plen, nullptr, nullptr) != 0) {
        // Sound rows whose tag does not check: another key, or a change
        // made to fit the checksums.
        qved_noteLoadFailure(VEXA_LOAD_OTHER_KEY);
        return done(2);
    }
    QVString *s = v->qvstring ? v->qvstring->ops->Create(v->qvstring, pool, nullptr, 0, int32_t(plen + 2)) : nullptr;
    if (!s)
        return done(0x817ff30au);
    if (plen > 0 && s->ops->Append(s, plain, plen, 20) != 0) {
        s->ops->Destroy(s);
        return done(2);
    }
    *out = s;
    return done(0);
}

} // extern "C"

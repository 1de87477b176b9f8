// The cipher extension "qveeam" over OpenSSL's EVP interface: AES-256-GCM
// with a key derived by HKDF-SHA256 (qveeam.h).  Every ciphertext carries a
// fresh random nonce and its tag, and decryption checks the tag.
#include "qvkernel/runtime/qveeam.h"

#include "containers/qveaa_array.h"
#include "registry.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Encrypts and decrypts byte blocks with AES-256-GCM under a key derived from the caller's
// parameters. The factory creates a cipher by algorithm name; setParms must succeed before encrypt
// or decrypt will run, and the name chosen at creation decides which parameter layouts it accepts.
// Both directions write into one buffer owned by the cipher, so a result lasts only until the next
// call that reuses the buffer or until release.
constexpr int kKeyLen = 32;
// Also keeps lengths within the int that EVP takes and within encrypt's int32_t outlen.
constexpr int64_t kMaxText = int64_t(1) << 30; // a stored program never comes near
// Enters each derived key as the HKDF info: changing a byte makes existing ciphertexts
// undecryptable.
const char kInfo[] = "yald stored program";

struct Cipher {
    // Must stay first: of() casts the interface pointer straight to Cipher.
    QVEEAMCipher base;
    bool orv = false;
    bool keyed = false;
    unsigned char key[kKeyLen] = {};
    std::vector<uint8_t> out;
};

Cipher *of(QVEEAMCipher *c) { return reinterpret_cast<Cipher *>(c); }

bool derive(const uint8_t *ikm, size_t ikmlen, const uint8_t *salt, size_t saltlen, unsigned char *key)
{
    EVP_PKEY_CTX *k = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    size_t len = kKeyLen;
    // The chain stops at the first step that fails, and the context is freed either way;
    // EVP_PKEY_CTX_free accepts null.
    bool ok = k && EVP_PKEY_derive_init(k) > 0 && EVP_PKEY_CTX_set_hkdf_md(k, EVP_sha256()) > 0 &&
              EVP_PKEY_CTX_set1_hkdf_salt(k, salt, int(saltlen)) > 0 &&
              EVP_PKEY_CTX_set1_hkdf_key(k, ikm, int(ikmlen)) > 0 &&
              EVP_PKEY_CTX_add1_hkdf_info(k, reinterpret_cast<const unsigned char *>(kInfo),
                                          int(sizeof kInfo - 1)) > 0 &&
              EVP_PKEY_derive(k, key, &len) > 0 && len == size_t(kKeyLen);
    EVP_PKEY_CTX_free(k);
    return ok;
}

void release(void *self)
{
    Cipher *c = of(static_cast<QVEEAMCipher *>(self));
    // The key is wiped before its memory goes back to the heap; a plain memset just before delete
    // could be optimized away.
    OPENSSL_cleanse(c->key, sizeof c->key);
    delete c;
}

QVStatus setParms(QVEEAMCipher *h, const void *block, int64_t size)
{
    Cipher *c = of(h);
    // Cleared first, so a failed change of parameters leaves the cipher refusing work instead of
    // using the old key.
    c->keyed = false;
    if (!block)
        return 1;
    if (c->orv) {
        static const uint8_t kIkm[] = "ORVPROPRIETARY";
        const uint8_t *ikm = kIkm;
        size_t ikmlen = sizeof kIkm - 1;
        // The block's size tells the two layouts apart; the keyed one brings its own key input.
        if (size == int64_t(sizeof(QVEEAMOrvKeyedParms))) {
            auto *k = static_cast<const QVEEAMOrvKeyedParms *>(block);
            if (!k->key || k->keylen < 1)
                return 1;
            ikm = k->key;
            ikmlen = size_t(k->keylen);
        } else if (size != int64_t(sizeof(QVEEAMOrvParms))) {
            return 1;
        }
        // Both layouts are read through this type, so p1 and p2 must sit at the same offsets in
        // each.
        auto *p = static_cast<const QVEEAMOrvParms *>(block);
        uint8_t salt[8];
        // Most significant byte first on every machine: p1 = 0x01020304 gives salt bytes 01 02 03
        // 04, and p2 fills the last four.
        for (int i = 0; i < 4; i++) {
            salt[i] = uint8_t(p->p1 >> (24 - 8 * i));
            salt[4 + i] = uint8_t(p->p2 >> (24 - 8 * i));
        }
        c->keyed = derive(ikm, ikmlen, salt, sizeof salt, c->key);
    } else {
        if (size != int64_t(sizeof(QVEEAMAesParms)))
            return 1;
        auto *p = static_cast<const QVEEAMAesParms *>(block);
        if (!p->key || p->keylen < 1 || !p->material || p->materiallen < 1 || p->materiallen > 256)
            return 1;
        c->keyed = derive(p->key, size_t(p->keylen), p->material, size_t(p->materiallen), c->key);
    }
    return c->keyed ? 0 : 1;
}

QVStatus encrypt(QVEEAMCipher *h, const uint8_t *in, int64_t inlen, uint8_t **out, int32_t *outlen)
{
    Cipher *c = of(h);
    if (!c->keyed || !out || !outlen || inlen < 0 || inlen > kMaxText || (!in && inlen))
        return 1;
    try {
        // The layout is nonce, ciphertext, tag. GCM adds no padding, so a 5-byte text gives 5
        // bytes of ciphertext. The input must not point into an earlier result of this cipher,
        // which is overwritten here.
        c->out.assign(size_t(inlen) + QVEEAM_NONCE_LEN + QVEEAM_TAG_LEN, 0);
    } catch (...) {
        return QV_NOMEM;
    }
    uint8_t *nonce = c->out.data(), *body = nonce + QVEEAM_NONCE_LEN, *tag = body + inlen;
    // GCM must not use one nonce twice under the same key, so each call draws a new one and gives
    // up if that fails.
    if (RAND_bytes(nonce, QVEEAM_NONCE_LEN) != 1)
        return 1;
    EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
    int n = 0, f = 0;
    bool ok = x && EVP_EncryptInit_ex(x, EVP_aes_256_gcm(), nullptr, c->key, nonce) == 1 &&
              (inlen == 0 || EVP_EncryptUpdate(x, body, &n, in, int(inlen)) == 1) &&
              EVP_EncryptFinal_ex(x, body + n, &f) == 1 &&
              EVP_CIPHER_CTX_ctrl(x, EVP_CTRL_GCM_GET_TAG, QVEEAM_TAG_LEN, tag) == 1;
    EVP_CIPHER_CTX_free(x);
    if (!ok)
        return 1;
    *out = c->out.data();
    *outlen = int32_t(c->out.size());
    return 0;
}

QVStatus decrypt(QVEEAMCipher *h, const uint8_t *in, int64_t inlen, uint8_t **out, int64_t *outlen, void *,
                 void *)
{
    Cipher *c = of(h);
    if (!c->keyed || !in || !out || !outlen || inlen < QVEEAM_NONCE_LEN + QVEEAM_TAG_LEN || inlen > kMaxText)
        return 1;
    int64_t n = inlen - QVEEAM_NONCE_LEN - QVEEAM_TAG_LEN;
    try {
        // The extra byte gives even an empty text a real buffer; outlen leaves it out.
        c->out.assign(size_t(n) + 1, 0);
    } catch (...) {
        return QV_NOMEM;
    }
    const uint8_t *nonce = in, *body = in + QVEEAM_NONCE_LEN, *tag = body + n;
    EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
    int w = 0, f = 0;
    // DecryptUpdate writes plain text before it is verified. The tag set after it is checked by
    // DecryptFinal, so the bytes count only once that succeeds.
    bool ok = x && EVP_DecryptInit_ex(x, EVP_aes_256_gcm(), nullptr, c->key, nonce) == 1 &&
              (n == 0 || EVP_DecryptUpdate(x, c->out.data(), &w, body, int(n)) == 1) &&
              EVP_CIPHER_CTX_ctrl(x, EVP_CTRL_GCM_SET_TAG, QVEEAM_TAG_LEN, const_cast<uint8_t *>(tag)) == 1 &&
              EVP_DecryptFinal_ex(x, c->out.data() + w, &f) == 1;
    EVP_CIPHER_CTX_free(x);
    if (!ok) {
        // Plain text that failed the tag check must not linger in the buffer.
        OPENSSL_cleanse(c->out.data(), c->out.size());
        return 1;
    }
    *out = c->out.data();
    *outlen = n;
    return 0;
}

const QVEEAMCipherOps kCipherOps = {release, encrypt, decrypt, setParms};

bool named(const QVEEAMCreate *r, const char *ascii)
{
    size_t n = std::strlen(ascii);
    if (!r->name || r->namelen != int64_t(n))
        return false;
    for (size_t i = 0; i < n; i++)
        if (r->name[i] != QVChar((unsigned char)ascii[i]))
            return false;
    return true;
}

QVEEAMCipher *create(QVEEAMFactory *, const QVEEAMCreate *rec, QVJournal *)
{
    if (!rec)
        return nullptr;
    bool orv = named(rec, "ORVPROPRIETARY");
    if (!orv && !named(rec, "AES"))
        return nullptr;
    Cipher *c = new (std::nothrow) Cipher();
    if (!c)
        return nullptr;
    c->base.ops = &kCipherOps;
    c->orv = orv;
    return &c->base;
}

QVStatus random(QVEEAMFactory *, void *out, int64_t len)
{
    if (!out || len < 0 || len > INT32_MAX)
        return 1;
    return RAND_bytes(static_cast<unsigned char *>(out), int(len)) == 1 ? 0 : 1;
}

const QVEEAMFactoryOps kFactoryOps = {create, random};
QVEEAMFactory gFactory = {&kFactoryOps};

void *qveeamInterface(const QVChar *name, size_t len, QVJournal *)
{
    return qvk::eaa::interfaceIs(name, len, QVEEAM_INTERFACE) ? &gFactory : nullptr;
}

const QVKExtensionDef kQveeamExtension = {QVEEAM_EXT_NAME, QVEEAM_MAJOR, QVEEAM_MINOR, QVEEAM_REVISION,
                                          qveeamInterface};

} // namespace

QVK_REGISTER_EXTENSION(kQveeamExtension)

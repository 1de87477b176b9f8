/*
 * qveeam.h - the cipher extension "qveeam": named ciphers for the texts of
 * stored programs.
 *
 * Load it by name through QVHandle.ExtLoad and ask for the interface
 * "QVEEAM", which answers the cipher factory.  Two methods exist:
 *   "AES"            AES-256-GCM.  The key is derived with HKDF-SHA256 from
 *                    the parameter block's key (input key material) and its
 *                    key material (salt).  A ciphertext is a random 12-byte
 *                    nonce, the encrypted bytes and the 16-byte tag; decrypt
 *                    verifies the tag and fails on any change.
 *   "ORVPROPRIETARY" the same construction, keyed by a fixed salt made from
 *                    the block's two 32-bit parameters.
 * Parameters must be set before encrypt or decrypt.  Output buffers are
 * the handle's own and stay valid until the next call or the release.
 * A handle is used by one thread at a time.
 *
 * Plain C.
 */
#ifndef QVKERNEL_QVEEAM_H
#define QVKERNEL_QVEEAM_H

#include <qvkernel/kernel/qvk.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVEEAM_EXT_NAME "qveeam"
#define QVEEAM_INTERFACE "QVEEAM"
#define QVEEAM_MAJOR 0
#define QVEEAM_MINOR 3
#define QVEEAM_REVISION 0

#define QVEEAM_NONCE_LEN 12
#define QVEEAM_TAG_LEN 16

/* What create is given. */
typedef struct QVEEAMCreate {
    const QVChar *name;  /* "AES" or "ORVPROPRIETARY" */
    int64_t namelen;     /* 3 or 14 */
    int64_t zero;
} QVEEAMCreate;

/* The AES parameter block (56 bytes). */
typedef struct QVEEAMAesParms {
    const uint8_t *key;       /* the stored-program key */
    int64_t keylen;
    const uint8_t *material;  /* the per-program key material (UTF-8 digits) */
    int64_t materiallen;
    int64_t zero1, zero2;
    int32_t one;
    int32_t pad;
} QVEEAMAesParms;

/* The proprietary parameter block (24 bytes). */
typedef struct QVEEAMOrvParms {
    uint64_t p1, p2;   /* the two 32-bit parameters */
    uint64_t three;
} QVEEAMOrvParms;

/* The proprietary block with a key (40 bytes): the key takes the place of
 * the cipher's built-in key material, so only a holder of the key makes
 * or reads texts of it. */
typedef struct QVEEAMOrvKeyedParms {
    QVEEAMOrvParms parms;
    const uint8_t *key;
    int64_t keylen;
} QVEEAMOrvKeyedParms;

typedef struct QVEEAMCipher QVEEAMCipher;
typedef struct QVEEAMCipherOps {
    void (*Release)(void *self);
    /* 0 on success; *out is the handle's buffer. */
    QVStatus (*Encrypt)(QVEEAMCipher *c, const uint8_t *in, int64_t inlen, uint8_t **out, int32_t *outlen);
    QVStatus (*Decrypt)(QVEEAMCipher *c, const uint8_t *in, int64_t inlen, uint8_t **out, int64_t *outlen,
                        void *unused1, void *unused2);
    /* Non-zero on failure (wrong block size or content). */
    QVStatus (*SetParms)(QVEEAMCipher *c, const void *block, int64_t size);
} QVEEAMCipherOps;
struct QVEEAMCipher {
    const QVEEAMCipherOps *ops;
};

typedef struct QVEEAMFactory QVEEAMFactory;
typedef struct QVEEAMFactoryOps {
    QVEEAMCipher *(*Create)(QVEEAMFactory *f, const QVEEAMCreate *rec, QVJournal *jnl);
    /* len bytes from the cryptographic random generator; 0 on success. */
    QVStatus (*Random)(QVEEAMFactory *f, void *out, int64_t len);
} QVEEAMFactoryOps;
struct QVEEAMFactory {
    const QVEEAMFactoryOps *ops;
};

#ifdef __cplusplus
}
#endif
#endif

/*
 * program_cipher.h - the ciphers of stored programs: loading the handles
 * an instance needs, turning a program text into its stored form and back.
 */
#ifndef VEXA_DRIVER_PROGRAM_CIPHER_H
#define VEXA_DRIVER_PROGRAM_CIPHER_H

#include "core/base.h"

#include <qvkernel/kernel/qvk.h>
#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VexaTableInfo;

#define VEXA_CIPHER_AES 0u
#define VEXA_CIPHER_ORV 1u

/* The default of the stored-program key (the setting YALD.PROGRAM_KEY or
 * the environment variable YALD_PROGRAM_KEY). */
#define VEXA_PROGRAM_KEY_DEFAULT "TOVARINEKSLUMPADHOGE"

QVStatus qvedLoadCipher(VEXA_INT *vexa, uint32_t kind);
/* Releases the cipher handles this instance owns. */
void qved_releaseCiphers(VEXA_INT *vexa);

int qvedEncryptProgram(VEXA_INT *vexa, QVPool *pool, const QVString *text, QVChar **base32, uint64_t *base32Size,
                       QVChar *material, int32_t *materialLen, int32_t *cipherLen, uint8_t *version11,
                       uint64_t *base32Bytes, const struct VexaTableInfo *table, uint8_t proprietary);

/* Decodes base32 (UTF-8 bytes) and deciphers it; the plain text goes into
 * a new QVString of pool.  0, 2 on failure, or 0x817ff30a without memory.
 * A version "1.1" text needs its key material (UTF-8). */
QVStatus qved_decodeStored(VEXA_INT *vexa, QVPool *pool, int version11, const uint8_t *material,
                           int64_t materialLen, const uint8_t *base32, int64_t base32Len, int64_t cipherLen,
                           const QVChar *table, int64_t tableLen, int fileMessages, QVString **out);

/* UTF-8 of QVChar text into a buffer of pool (NUL-terminated); null when
 * memory ran out. */
uint8_t *qved_utf8Of(QVPool *pool, const QVChar *text, int64_t len, int64_t *outLen);

int WriteIt(VEXA_INT *vexa, const QVString *text, QVFile *file);
QVStatus vexaEncrypt(VEXA_INT *vexa, const QVString *text);
QVStatus vexaDecrypt(VEXA_INT *vexa, QVString *out);
/* The interface slots: (instance, program text) and (instance, output
 * string or null). */
QVStatus vexaEncryptFile(VEXA_INT *vexa, ...);
QVStatus vexaDecryptFile(VEXA_INT *vexa, ...);

#ifdef __cplusplus
}
#endif
#endif

/*
 * stored_format.h - the encoded forms of a stored program: the row
 * checksum, base32 and the layout constants shared by the table and the
 * file forms.
 */
#ifndef VEXA_DRIVER_STORED_FORMAT_H
#define VEXA_DRIVER_STORED_FORMAT_H

#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_SP_HEADER "YALD_STORED_PROGRAM"
#define VEXA_SP_HEADER_LEN 19
#define VEXA_SP_CELL 200          /* characters of a text cell */
#define VEXA_SP_ROW 840           /* bytes of a row of the row buffer */
#define VEXA_SP_CELL_OFFSET 40    /* the cell within a row */
#define VEXA_SP_GROW 204800       /* the reader's buffer grows by 256 cells */
#define VEXA_SP_MAX_ROWS 1000000  /* rows a stored program may have */

#define VEXA_MSG_SP_STORED       0x817ff131u /* (kind, table, catalog, table) */
#define VEXA_MSG_SP_NOT_STORED   0x817ff237u /* (catalog, table) */
#define VEXA_MSG_SP_NAME_CUT     0x817ff4e9u /* (table, kept length, kept name) */
#define VEXA_MSG_SP_BULK_ADD     0x817ff21au /* (table) */
#define VEXA_MSG_SP_CHECKSUM     0x817ff212u
#define VEXA_MSG_SP_HEADER       0x817ff213u
#define VEXA_MSG_SP_VERSION      0x817ff216u
#define VEXA_MSG_SP_NO_AES       0x817ff1f7u /* (table) */
#define VEXA_MSG_SP_NO_AES_FILE  0x817ff1f8u
#define VEXA_MSG_SP_REPO_LOOKUP  0x817ff3c3u /* (table) */
#define VEXA_MSG_SP_NO_CONN      0x817ff33bu
#define VEXA_MSG_SP_INTERNAL     0x817ff2b8u /* (function) */
#define VEXA_MSG_SP_MODE         0x817ff0cdu /* (mode, kind, table, mode) */

/* The checksum of a cell: count characters, started from the row number. */
double VEXAMakeCheckSum(const QVChar *cell, int64_t count, double start);
/* Decodes base32 text given as bytes; 1 with the byte count in *outLen. */
int qvedBase32UTFToBinary(const uint8_t *in, uint64_t inSize, int64_t inLen, uint8_t *out, uint64_t outCapacity,
                          uint64_t *outLen);
/* A decimal number of 1 to maxDigits digits and nothing else; 1 with
 * the value in *out. */
int qved_parseCount(const QVChar *text, int64_t n, int64_t maxDigits, int64_t *out);
/* Characters of the base32 text of len bytes. */
int64_t qved_base32Length(int64_t len);
/* Writes the base32 text of len bytes (qved_base32Length characters). */
void qved_base32Encode(const uint8_t *in, int64_t len, QVChar *out);

#ifdef __cplusplus
}
#endif
#endif

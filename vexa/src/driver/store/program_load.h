/*
 * program_load.h - reading stored threads and packages back: the table
 * reader, the compile of a stored text and the loader the front end calls.
 */
#ifndef VEXA_DRIVER_PROGRAM_LOAD_H
#define VEXA_DRIVER_PROGRAM_LOAD_H

#include "core/comp.h"

#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VexaLoadedProgram;

/* SELECT of the three columns of a stored-program table, each name an SQL
 * identifier; a QVString of the no-reset pool, or null. */
QVString *createProgramQuery(VEXA_INT *vexa, const QVChar *cat, int64_t catLen, const QVChar *schema,
                             int64_t schemaLen, const QVChar *table, int64_t tableLen, const QVString *options,
                             uint32_t kind);

/* The slots take, after the instance: connection (void *), catalog
 * (const QVChar *), its length (int64_t), schema, its length, table, its
 * length, options (const QVString *), then
 *   vexaLoadProgramFromTable: kind (int), out text (QVString **), a, b, c
 *     (void *), flag (int);
 *   vexaCompileStoredProgram: source out string (QVString *), kind (int),
 *     journal (void *), a, b, c (void *). */
QVStatus vexaLoadProgramFromTable(VEXA_INT *vexa, ...);
QVStatus vexaCompileStoredProgram(VEXA_INT *vexa, ...);
QVStatus vexaCompileStoredProgramQVString(VEXA_INT *vexa, QVString *text);

/* Decodes the rows of a stored-program table (cells of 200 characters
 * placed by row number, n rows); 0 with the text, else 2 or 0x817ff30a.
 * An AES text must carry the binding of the kind and the table it is read
 * from (qved_bindStoredText), which is taken off. */
QVStatus qved_decodeStoredRows(VEXA_INT *vexa, QVPool *pool, const QVChar *cells, int64_t nrows,
                               const QVChar *table, int64_t tableLen, uint32_t kind, QVString **out);

/* The text an AES stored program enciphers: its binding (the kind, 1
 * package, 2 thread or 3 data program, and the table's name as the
 * lookup normalises it, its length first) on a line before the program
 * text, so that rows moved to another table or kind fail their tag check
 * as any other change does.  A new QVString of pool, or null. */
QVString *qved_bindStoredText(VEXA_INT *vexa, QVPool *pool, uint32_t kind, const QVChar *table, int64_t tableLen,
                              const QVString *text);

struct VexaLoadedProgram *qvedLoadStoredProgram(comp *c, Sym *table, uint32_t kind);

/* Why the last table load of this thread failed: not found (the table
 * could not be read), damaged (rows, layout, checksum, binding) or
 * enciphered under another key (the cipher's check failed); 0 after a
 * load that succeeded. */
#define VEXA_LOAD_NOT_FOUND 1u
#define VEXA_LOAD_DAMAGED   2u
#define VEXA_LOAD_OTHER_KEY 3u
uint32_t qved_lastLoadFailure(void);
void qved_noteLoadFailure(uint32_t reason);

#ifdef __cplusplus
}
#endif
#endif

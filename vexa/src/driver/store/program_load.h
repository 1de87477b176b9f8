/*
 * program_load.h - reading stored threads and packages back: the table
 * reader, the compile of a stored text and the loader the front end calls.
 */
#ifndef VEXA_DRIVER_PROGRAM_LOAD_H
#define VEXA_DRIVER_PROGRAM_LOAD_H

#include "core/comp.h"

#include <qvkernel/qvstring.h>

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
 * placed by row number, n rows); 0 with the text, else 2 or 0x817ff30a. */
QVStatus qved_decodeStoredRows(VEXA_INT *vexa, QVPool *pool, const QVChar *cells, int64_t nrows,
                               const QVChar *table, int64_t tableLen, QVString **out);

struct VexaLoadedProgram *qvedLoadStoredProgram(comp *c, Sym *table, uint32_t kind);

#ifdef __cplusplus
}
#endif
#endif

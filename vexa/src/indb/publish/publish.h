/*
 * publish.h - what the steps of a publish through the in-database gateway
 * share: the objects one publish makes (all released at its end) and the
 * steps themselves.  Every frame here is plain: an unwind of the
 * in-database thread may cross them.
 */
#ifndef VEXA_INDB_PUBLISH_PUBLISH_H
#define VEXA_INDB_PUBLISH_PUBLISH_H

#include <qvkernel/tables/qviog.h>

#include "indb/indb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message codes of the publish. */
#define VEXA_MSG_PUB_NO_CONNECTION 0x817ff3a9u
#define VEXA_MSG_PUB_NO_STATEMENT  0x817ff3aau
#define VEXA_MSG_PUB_NO_OBJECT     0x817ff3abu /* (location) */
#define VEXA_MSG_PUB_ADD_INPUT     0x817ff3acu
#define VEXA_MSG_PUB_NO_TABLE      0x817ff3adu
#define VEXA_MSG_PUB_OPEN_TABLE    0x817ff3aeu
#define VEXA_MSG_PUB_NO_COLUMNS    0x817ff3afu
#define VEXA_MSG_PUB_NO_COUNT      0x817ff3b0u
#define VEXA_MSG_PUB_NO_TEXT       0x817ff3b1u
#define VEXA_MSG_PUB_APPEND        0x817ff3b2u
#define VEXA_MSG_PUB_ADD_ITEM      0x817ff3b3u
#define VEXA_MSG_PUB_NO_PARTITION  0x817ff3b4u
#define VEXA_MSG_PUB_NO_NAME       0x817ff3b5u
#define VEXA_MSG_PUB_WRONG_TASK    0x817ff3b6u
#define VEXA_MSG_PUB_FORMATS       0x817ff3b7u
#define VEXA_MSG_PUB_PUBLISH       0x817ff3b8u
#define VEXA_MSG_PUB_EXECUTE       0x817ff3b9u
#define VEXA_MSG_PUB_NO_RESULT     0x817ff3bau
#define VEXA_MSG_PUB_RESULT_COUNT  0x817ff3bbu
#define VEXA_MSG_PUB_DESCRIBE      0x817ff3bcu
#define VEXA_MSG_PUB_BIND          0x817ff3bdu
#define VEXA_MSG_PUB_START_FETCH   0x817ff3beu
#define VEXA_MSG_PUB_HANDOFF       0x817ff3bfu
#define VEXA_MSG_PUB_FETCH         0x817ff3c0u
#define VEXA_MSG_PUB_MOVED         0x817ff3c1u
#define VEXA_MSG_PUB_WRITTEN_THERE 0x817ff134u
#define VEXA_MSG_PUB_STAGED_THERE  0x817ff135u
#define VEXA_MSG_PUB_COME_BACK     0x817ff13cu /* (line) the output is written here after all */
#define VEXA_MSG_PUB_RETAIN_THREADS 0x817ff1aau
#define VEXA_MSG_PUB_PARTITIONED   0x817ff1acu
#define VEXA_MSG_PUB_BY_MISSING    0x817ff21fu /* (BY name, table name) */
#define VEXA_MSG_PUB_BY_MOVER      0x817ff233u
#define VEXA_MSG_PUB_NOMEM         0x817ff30au

/* Fetches in a row that deliver no rows before a read gives up. */
#define VEXA_PUB_MAX_EMPTY_FETCHES 1000

/* One publish: everything it made, released by vexaPubEnd. */
typedef struct VexaPublish {
    VEXA_INT *prog;              /* the program instance */
    VEXA_INT *thread;            /* the thread instance */
    QVIOGConnection *conn;
    QVIOGStatement *stmt;
    QVIOGList *inputs, *outputs, *dataOutputs, *dataOrder;
    qviogyaldparms *parms;       /* program instance pool */
    int32_t ncolumns;            /* columns of the last output list built */
    QVIOGBindElement *elements;  /* program instance pool */
    QVString *formatsXml;
} VexaPublish;

/* The gateway connection of the thread instance's input; *status 0, or the
 * failing status (null connection). */
QVIOGConnection *vexaGetQviogConh(VEXA_INT *thread, QVStatus *status);

/* A text object holding the text, normalised unless it begins with a
 * double quote when normalise is set; null after a reported failure. */
QVIOGText *qved_pubText(VexaPublish *p, const QVChar *text, int64_t len, int normalise);
/* Adds an item; the status (reported as 0x817ff3b3 unless quiet). */
QVStatus qved_pubItem(VexaPublish *p, QVIOGList *list, int32_t kind, QVIOGText *t);

/* The inputs: the pushed-down query or the input table with its columns. */
QVStatus qved_pubPushdown(VexaPublish *p);
QVStatus qved_pubModelInput(VexaPublish *p);
/* Rewrites a pushed-down query for the driver's dialect in place, outside
 * string literals and comments. */
void qved_pubDialect(QVChar *query, int64_t len, int32_t driver);

/* 1 when a column of the variable's type carries an 8-byte length as its
 * indicator (character, binary and decimal types), 0 for a 1-byte one. */
int qved_pubLengthIndicator(const struct Sym *s);
/* One bind element a column of the row layout (at most n): the count. */
int32_t qved_pubBindElements(const struct VEXAC_TABLE_INT *rows, QVIOGBindElement *e, int32_t n);
/* The output columns of a table as list items; counts them in p. */
QVStatus qved_pubOutputList(VexaPublish *p, QVIOGList *list, struct VEXAC_TABLE_INT *table, void *renames);
/* The user-defined formats both programs use, as XML in p->formatsXml
 * (null when there are none). */
QVStatus qved_pubFormats(VexaPublish *p);

/* Result rows back: without BY variables block by block, with them
 * through qved_INDBGetDataBy. */
QVStatus qved_pubFetchPlain(VexaPublish *p, QVIOGFetch *f);
QVStatus qved_INDBGetDataBy(VEXA_INT *prog, VEXA_INT *thread, QVIOGFetch *f);

#ifdef __cplusplus
}
#endif
#endif

/*
 * plode_score.h - score code of the older step language: the score input
 * record the host's parser hands over, the score XML reader that fills its
 * variable description, the translation into a yald program with its side
 * files, and the DB2 scoring functions written from the score XML alone.
 *
 * The record is laid out by the host; the offsets below are checked.
 */
#ifndef VEXA_INDB_PLODE_SCORE_H
#define VEXA_INDB_PLODE_SCORE_H

#include <stddef.h>
#include <stdint.h>

#include "core/base.h"
#include "driver/compile/indb_calls.h"

#include <qvkernel/kernel/qvk.h>
#include <qvkernel/kernel/qvstring.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of the score reader and translator. */
#define VEXA_MSG_SCORE_IN_OUT_SAME   0x817ff3a0u /* (name length, name) */
#define VEXA_MSG_SCORE_TOO_MANY_IN   0x817ff3a1u /* (limit) */
#define VEXA_MSG_SCORE_EXTRA_VARS    0x817ff3a4u /* (part, announced count) */
#define VEXA_MSG_SCORE_ENCODING      0x817ff3a5u /* (length, text) */
#define VEXA_MSG_SCORE_LOCALE        0x817ff3a6u /* (length, text) */
#define VEXA_MSG_SCORE_COUNT_LARGE   0x817ff3cbu /* (count, limit) */
#define VEXA_MSG_SCORE_NO_NAME       0x817ff3cau /* (position) */
#define VEXA_MSG_SCORE_LENGTH        0x817ff385u /* (length, limit) */
#define VEXA_MSG_SCORE_BAD_NAME      0x817ff4c0u /* (part, position) */

/* The end status of a well-formed parse. */
#define VEXA_SCORE_XML_DONE 0x803fc064u
/* Announced counts above this (or below 0) are refused: no array is made. */
#define VEXA_SCORE_MAX_VARS 100000
/* The longest character variable a score declares; a length outside 1 to
 * this stops the parse. */
#define VEXA_SCORE_MAX_LENGTH 32767

/* State word bits of the reader. */
enum {
    SX_PARMLIST = 0x1, SX_INPUT = 0x2, SX_OUTPUT = 0x4, SX_ELEMENT = 0x8, SX_ORIGIN = 0x10, SX_TYPE = 0x20,
    SX_V10 = 0x40, SX_V61 = 0x80, SX_PRODUCER = 0x100, SX_VERSION = 0x200, SX_VARIABLE = 0x400,
    SX_VARNAME = 0x800, SX_PRODNAME = 0x1000, SX_V62 = 0x2000, SX_LOCALE = 0x4000, SX_ENCODING = 0x8000,
    SX_VNAME = 0x10000
};
/* Producer word bits. */
enum { SX_DELVIX = 0x1, SX_TABRIX = 0x2, SX_UNKNOWN_VERSION = 0x4 };

/* One variable of the score XML (zeroed when its array is made). */
typedef struct ScoreXmlVar {
    int32_t index;  /* the index attribute, -1 when absent or not a number */
    uint32_t type;  /* 1 numeric, 2 character, 0 not given */
    int32_t length; /* 8 unless given */
    uint32_t keep;  /* 1, or 0 for keep="false" */
    QVString *name;
} ScoreXmlVar;

/* An attribute as the reader's start handler takes it: texts with their
 * lengths in bytes. */
typedef struct ScoreXmlAttr {
    const QVChar *name;
    int64_t nameBytes;
    const QVChar *value;
    int64_t valueBytes;
} ScoreXmlAttr;

struct ScoreXmlCtx;
typedef int32_t (*ScoreXmlCharDataFP)(struct ScoreXmlCtx *, const QVChar *, int64_t, int32_t);
typedef int32_t (*ScoreXmlEndFP)(struct ScoreXmlCtx *, const QVChar *, int64_t);
typedef int32_t (*ScoreXmlStartFP)(struct ScoreXmlCtx *, const QVChar *, int64_t, int32_t, const ScoreXmlAttr *);

/* The reader context: the handler record first, then what the reader
 * fills.  Two of the spare words hold the capacities of the arrays, so
 * that no entry beyond the announced count is ever written. */
typedef struct ScoreXmlCtx {
    ScoreXmlCharDataFP charData; /*   0 */
    void *handlerSpare[3];       /*   8 */
    ScoreXmlEndFP endElem;       /*  32 */
    ScoreXmlStartFP startElem;   /*  40 */
    int64_t inCapacity;          /*  48: entries of the input array */
    int64_t outCapacity;         /*  56 */
    uint64_t spare[3];           /*  64 */
    VEXA_INT *instance;          /*  88 */
    uint64_t host;               /*  96 */
    uint32_t state;              /* 104 */
    uint32_t producer;           /* 108 */
    int32_t inIndex;             /* 112: -1 before the first; a count after the parse */
    int32_t outIndex;            /* 116 */
    QVString *encoding;          /* 120 */
    QVString *locale;            /* 128 */
    ScoreXmlVar *inVars;         /* 136 */
    ScoreXmlVar *outVars;        /* 144 */
} ScoreXmlCtx;

/* Records of the score input; every name is a QVString. */
typedef struct PlodeTypeRec {
    int32_t type; /* 1 numeric, else character */
    int32_t length;
} PlodeTypeRec;
typedef struct PlodeDeclVar {
    uint32_t flags; /* PLODE_DV_* */
    int32_t length;
    struct PlodeDeclVar *next;
    QVString *name;
} PlodeDeclVar;
typedef struct PlodeDeclGroup {
    uint64_t reserved;
    PlodeTypeRec *type;
    PlodeDeclVar *vars;
    struct PlodeDeclGroup *next;
} PlodeDeclGroup;
typedef struct PlodeLocalName {
    uint32_t flags; /* PLODE_LN_COVERED */
    uint32_t pad;
    struct PlodeLocalName *next;
    QVString *name;
} PlodeLocalName;
typedef struct PlodeArrayDecl {
    uint64_t reserved[2];
    QVString *name;
    QVString *dimension;
    QVString *initial;       /* null: none */
    PlodeTypeRec *elemType;  /* null: numeric */
    struct PlodeArrayDecl *next;
} PlodeArrayDecl;
typedef struct PlodeMethodArg {
    QVString *name;
    struct PlodeMethodArg *next;
    PlodeTypeRec *type;
} PlodeMethodArg;
typedef struct PlodeHashCall {
    QVString *object;
    QVString *method;
    PlodeMethodArg *args;
} PlodeHashCall;

enum { PLODE_DV_LOCAL = 0x1, PLODE_DV_DUPLICATE = 0x2, PLODE_LN_COVERED = 0x4 };

/* The score input record.  The host hash tables (qveaa) hold pointers:
 * hashMethods to PlodeHashCall, typeHash (keyed by a name's QVChar text)
 * to a PlodeTypeRec-shaped pair, packageHashes to records whose first word
 * is the object's name. */
typedef struct PlodeScoreInput {
    QVPool *pool;              /*   0 */
    uint8_t hostArea0[12];     /*   8 */
    int32_t linkCount;         /*  20 */
    uint8_t hostArea1[128];    /*  24 */
    VEXA_INT *instance;        /* 152 */
    QVString *globalText;      /* 160 */
    uint8_t hostArea2[16];     /* 168 */
    QVString *runText;         /* 184 */
    QVString *programText;     /* 192 */
    PlodeLocalName *localNames;/* 200 */
    PlodeArrayDecl *arrays;    /* 208 */
    PlodeDeclGroup *declGroups;/* 216 */
    PlodeDeclGroup *localGroups;/* 224 */
    ScoreXmlCtx xml;           /* 232 */
    void *hashMethods;         /* 384 */
    void *typeHash;            /* 392 */
    void *packageHashes;       /* 400 */
} PlodeScoreInput;

#ifdef __cplusplus
static_assert(sizeof(ScoreXmlVar) == 24, "a score XML variable is 24 bytes");
static_assert(sizeof(ScoreXmlCtx) == 152, "the reader context is 152 bytes");
static_assert(offsetof(ScoreXmlCtx, endElem) == 32 && offsetof(ScoreXmlCtx, startElem) == 40 &&
                  offsetof(ScoreXmlCtx, instance) == 88 && offsetof(ScoreXmlCtx, state) == 104 &&
                  offsetof(ScoreXmlCtx, inIndex) == 112 && offsetof(ScoreXmlCtx, encoding) == 120 &&
                  offsetof(ScoreXmlCtx, inVars) == 136,
              "reader context layout");
static_assert(offsetof(PlodeDeclGroup, type) == 8 && offsetof(PlodeDeclGroup, vars) == 16 &&
                  offsetof(PlodeDeclGroup, next) == 24,
              "declaration group layout");
static_assert(offsetof(PlodeDeclVar, length) == 4 && offsetof(PlodeDeclVar, next) == 8 &&
                  offsetof(PlodeDeclVar, name) == 16,
              "declared variable layout");
static_assert(offsetof(PlodeLocalName, next) == 8 && offsetof(PlodeLocalName, name) == 16, "local name layout");
static_assert(offsetof(PlodeArrayDecl, name) == 16 && offsetof(PlodeArrayDecl, dimension) == 24 &&
                  offsetof(PlodeArrayDecl, initial) == 32 && offsetof(PlodeArrayDecl, elemType) == 40 &&
                  offsetof(PlodeArrayDecl, next) == 48,
              "array declaration layout");
static_assert(offsetof(PlodeMethodArg, next) == 8 && offsetof(PlodeMethodArg, type) == 16, "method argument layout");
static_assert(offsetof(PlodeHashCall, method) == 8 && offsetof(PlodeHashCall, args) == 16, "hash method call layout");
static_assert(offsetof(PlodeScoreInput, linkCount) == 20 && offsetof(PlodeScoreInput, instance) == 152 &&
                  offsetof(PlodeScoreInput, globalText) == 160 && offsetof(PlodeScoreInput, runText) == 184 &&
                  offsetof(PlodeScoreInput, programText) == 192 && offsetof(PlodeScoreInput, localNames) == 200 &&
                  offsetof(PlodeScoreInput, arrays) == 208 && offsetof(PlodeScoreInput, declGroups) == 216 &&
                  offsetof(PlodeScoreInput, localGroups) == 224 && offsetof(PlodeScoreInput, xml) == 232 &&
                  offsetof(PlodeScoreInput, hashMethods) == 384 && offsetof(PlodeScoreInput, typeHash) == 392 &&
                  offsetof(PlodeScoreInput, packageHashes) == 400,
              "score input layout");
#endif

/* -- the score XML reader -- */
int32_t XMLStartElem(ScoreXmlCtx *x, const QVChar *name, int64_t nameBytes, int32_t nattrs,
                     const ScoreXmlAttr *attrs);
int32_t XMLEndElem(ScoreXmlCtx *x, const QVChar *name, int64_t nameBytes);
int32_t XMLCharData(ScoreXmlCtx *x, const QVChar *text, int64_t bytes, int32_t flag);
/* The format 6.x part of the handlers (lengths in bytes); a status other
 * than 0 (memory ran out) stops the parse. */
int32_t XML_V6_CommonStart(ScoreXmlCtx *x, const QVChar *name, int64_t len, int32_t nattrs,
                           const ScoreXmlAttr *attrs);
int32_t XML_V6_CommonEnd(ScoreXmlCtx *x, const QVChar *name, int64_t len);
/* Zeroed memory of pool (flags as the pool takes them); null after
 * reporting 0x803fc002. */
void *plode_alloc(VEXA_INT *vexa, QVPool *pool, size_t size, uint32_t flags);
/* The input variable with the index, else the first one (null: none). */
ScoreXmlVar *GetXMLInParm(ScoreXmlCtx *x, int32_t index);

/* Parses the instance's score XML into the context (cleared first; the
 * host word given): 0; 8 without scorexml or when the parse does not end
 * well formed; 0x817ff30a when memory ran out.  The indices are counts
 * afterwards. */
QVStatus qved_scoreXmlParse(VEXA_INT *vexa, ScoreXmlCtx *x, uint64_t host);

/* -- the translation -- */
/* vexa1b, the translation the compile driver calls, is declared in
 * driver/compile/indb_calls.h. */
/* 0, or 0x817ff30a when a record could not be made. */
QVStatus AnalyzeDecs(PlodeScoreInput *x);
QVStatus GeneratePlode(PlodeScoreInput *x);
QVStatus GenMethods(PlodeScoreInput *x);
/* XML.txt: the format and the producer of the score XML. */
QVStatus qved_writeXmlTxt(PlodeScoreInput *x);
QVStatus DumpProgram(PlodeScoreInput *x);

/* -- DB2 scoring functions -- */
QVStatus qvedudf(VEXA_INT *vexa, const QVString *callerText);

#ifdef __cplusplus
}
#include <string>
namespace udf {
class LineFile;
}
/* Generic.txt from the score XML's variables (the published-method form is
 * the C entry of the same name). */
QVStatus GenGenericTxt(PlodeScoreInput *x);
/* One DB2 function per output variable into the file; 0, or 2 when a
 * write failed.  text goes into each function's runtime start call. */
QVStatus GenerateUDFCode(PlodeScoreInput *x, udf::LineFile &f, const std::string &text);
#endif
#endif

/*
 * indb.h - running a thread program inside the database: whether it can
 * (the eligibility check of the THREAD statement and the compile driver's
 * veto), the input's connect string and database driver, and the masking
 * of connect strings for the log.
 */
#ifndef VEXA_INDB_INDB_H
#define VEXA_INDB_INDB_H

#include <stdint.h>

#include "core/comp.h"
#include "core/vexa_int.h"
#include "codegen/indb_calls.h"
#include "driver/compile/indb_calls.h"
#include "frontend/compile_services.h"
#include "runtime/qvedset.h"
#include "sema/walk/walk.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_INDB_NO_SET        0x817ff141u
#define VEXA_MSG_INDB_PARAMETERS    0x817ff142u
#define VEXA_MSG_INDB_PACKAGE       0x817ff14bu /* (package name) */
#define VEXA_MSG_INDB_MANY_SETS     0x817ff13bu
#define VEXA_MSG_INDB_NO_ENGINE     0x817ff152u
#define VEXA_MSG_INDB_NO_CATALOG    0x817ff153u
#define VEXA_MSG_INDB_NOT_WHOLE     0x817ff154u /* (line, statement keyword) */
#define VEXA_MSG_INDB_REFUSED       0x817ff137u
#define VEXA_MSG_INDB_RUNS_HERE     0x817ff138u
#define VEXA_MSG_INDB_NO_CAPS       0x817ff1a8u
#define VEXA_MSG_INDB_NO_GATEWAY    0x817ff3c5u
#define VEXA_MSG_INDB_SQLSTMT       0x817ff140u
#define VEXA_MSG_INDB_HTTP          0x817ff13fu
#define VEXA_MSG_INDB_HASH          0x817ff139u
#define VEXA_INDB_REFUSED_STATUS    0x803fc004u
#define VEXA_MSG_INDB_NO_THREAD_HDR 0x817ff3cdu
#define VEXA_MSG_INDB_NO_DATA_HDR   0x817ff3ccu
#define VEXA_MSG_INDB_TEXT_NOMEM    0x817ff3c2u
#define VEXA_MSG_INDB_NO_TEXTS      0x817ff3a7u /* the in-database thread: a program text was not built */
#define VEXA_MSG_INDB_PUBLISH       0x817ff3a8u /* the in-database thread: the publish failed */

/* A database driver the in-database gateway knows: code, name length, name. */
typedef struct VexaDriverName {
    uint32_t code;
    uint32_t len;
    QVChar name[9];
} VexaDriverName;
/* Ends with a record of code 0. */
extern const VexaDriverName driverLUT[];

/* The payload of the hash-package walk of qved_INDBAllowed. */
typedef struct VexaHashSearch {
    comp *c;
    struct PackageRec *pkg;
    int found;
} VexaHashSearch;

/* The input connect string of the instance's first SET statement
 * (NUL-terminated, instance pool; the caller frees it), or null. */
QVChar *GetInputConStr(VEXA_INT *v);
int32_t InputDriverKind(VEXA_INT *v, const QVChar *text, int64_t len);
uint32_t FindInitializedHash(Expr *e, visitor *vis);
void vexaCheckINDBTab(comp *c, VEXA_INT *child);
QVEDSET *GetInputFrom(VEXA_INT *v);
/* The statement of the data program's SET FROM (its BY list), or null when
 * its SET FROM has no BY: never another SET of the program.  An instance
 * without a thread set answers its one SET (GetInputFrom). */
QVEDSET *qved_setFromStatement(VEXA_INT *v);

/* The statement scanner over program text: the first statement at or after
 * p (blanks and comments passed over), and the statement after the one at
 * p; end when there is none. */
const QVChar *FirstStmt(const QVChar *p, const QVChar *end);
const QVChar *NextStmt(const QVChar *p, const QVChar *end);
/* The program text to run inside the database: the body of the thread
 * program (thread 1) or the data program (thread 0) in text, as a data
 * program writing ORVEP.out, after the packages saved in inst's program
 * repository and the options line.  Null after a reported failure. */
QVString *CreateINDBYALDStr(VEXA_INT *prog, VEXA_INT *inst, const QVString *text, int thread);

/* Publishes the thread text and the data text through the gateway and,
 * unless the output stays in the database, hands the rows that come back
 * to the thread instance's store-buffer callback: 0, or the failing
 * step's status (reported on prog). */
QVStatus vexaPubINDBYALD(VEXA_INT *prog, VEXA_INT *thread, QVString *threadText, QVString *dataText);
/* 1 when the instance's first SET statement reads exactly one table. */
int32_t IsaOneTableSet(VEXA_INT *v);
/* The user formats of the name array as XML in xml, through the format
 * service extension qvezunsv: 0 or its status. */
QVStatus qvzun_utfmtxml(VEXA_INT *thread, QVJournal *jnl, QVString *xml, uint64_t *word, QVChar *names,
                        int32_t count);
/* The publish block and one labelled text on the logger (level 4). */
void LogQVIOGParms(QVLogger *l, const struct qviogyaldparms *b);
void LogTextL(QVLogger *l, const char *label, int64_t len, const QVChar *text);

/* The in-database run of a thread set: the body of the in-database thread
 * (the entries the generated prologue and epilogue call are declared in
 * codegen/indb_calls.h). */
QVStatus qved_runINDBYALD(void *record);

/* A copy of a connect string for the log, the values of PWD, PASSWORD and
 * of every key holding PASS or TOKEN masked: its length, at most cap. */
int64_t qved_maskConnStr(const QVChar *text, int64_t len, QVChar *out, int64_t cap);

#ifdef __cplusplus
}
#endif
#endif

/*
 * set_stmt.h - the SET, MERGE, SET FROM and OUTPUT statements: the
 * statement objects they make, the inputs they hand to those objects, the
 * thread sets of SET FROM and the output checks of OUTPUT.
 */
#ifndef VEXA_FRONTEND_SET_STMT_H
#define VEXA_FRONTEND_SET_STMT_H

#include "core/comp.h"
#include "core/vexa_threads.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_MERGE_OPTION      0x817ff3e8u /* (line, "INDSNAME=" or "INDSNUM=") */
#define VEXA_MSG_MERGE_NO_BY       0x817ff3e9u /* (line) */
#define VEXA_MSG_INDSNAME_TYPE     0x817ff3ecu /* (line, variable) */
#define VEXA_MSG_INDSNUM_TYPE      0x817ff3edu /* (line, variable) */
#define VEXA_MSG_NOT_A_THREAD      0x817ff2d2u /* (variable) */
#define VEXA_MSG_THREAD_NOT_FOUND  0x817ff2deu /* (line, thread type, variable) */
#define VEXA_MSG_COLUMN_NOT_VAR    0x817ff373u /* (symbol) */
#define VEXA_MSG_COLUMN_TYPE       0x817ff39au /* (line, variable, column type, variable type) */
#define VEXA_MSG_RUNS_IN_DATABASE  0x817ff136u
#define VEXA_MSG_THREADS_IGNORED   0x817ff1a9u
#define VEXA_MSG_HANDLES_LOST      0x817ff342u /* (program name) */
#define VEXA_MSG_NOT_AN_OUTPUT     0x817ff36du /* (table name) */
#define VEXA_MSG_SET_OBJECT        0x817ff360u
#define VEXA_MSG_INCONSISTENT      0x817ff2b8u /* (length, function name) */
#define VEXA_MSG_BY_NOT_INBOUND    0x817ff21du /* (line, name) */
#define VEXA_MSG_SHORT_SQL         0x817ff256u
#define VEXA_MSG_SETFROM_IN_THREAD 0x817ff305u
#define VEXA_MSG_ZERO_THREADS      0x817ff306u
#define VEXA_MSG_TOO_MANY_THREADS  0x817ff0c5u /* (limit) */
/* The most threads one SET FROM starts. */
#define VEXA_THREADS_MAX           1024
#define VEXA_MSG_NO_FIRST_LAST     0x817ff30bu /* (name) */
#define VEXA_MSG_SECOND_SETFROM    0x817ff3f1u

/* The options of a SET or MERGE statement, in the order of the five words
 * of the parser's value. */
typedef struct VexaSetOptions {
    const QVChar *where;        /* WHERE SQL text */
    const QVChar *indsName;     /* INDSNAME= variable name */
    const QVChar *indsNum;      /* INDSNUM= variable name */
    VarnameNode *by;
    VarnameNode *partitionBy;   /* accepted, not used */
} VexaSetOptions;

Stmt *StartInputStmt(comp *c, uint32_t token);
void CompleteInputStmt(comp *c, Stmt *stmt, ArgNode *sources, const VexaSetOptions *options);
void ThreadStmt(comp *c, Stmt *stmt);
void CompleteOutputStmt(comp *c, Stmt *stmt, ArgNode *tables);
/* The creation call of a SET or MERGE object: hands the pending BY list and
 * the inputs to the statement object and compiles it.  *flags is set to 0. */
QVStatus qved_compmeth(comp *c, Stmt *call, uint32_t *flags);

/* An argument naming a table (null table: a null expression, DATAERR). */
ArgNode *qved_tableArg(comp *c, Sym *table);
/* A table named as an input of SET or MERGE with the options written after
 * it: they belong to this input alone. */
ArgNode *qved_inputTableArg(comp *c, Sym *table, TableOpt *options);
/* An SQL text as a data source. */
ArgNode *qved_rawSqlInput(comp *c, const QVChar *sql);
/* SET FROM: the Thread statement (or, when MERGE and SET FROM compile as
 * SET, the start of a SET), and its completion. */
Stmt *qved_setFromStart(comp *c);
void qved_setFromComplete(comp *c, Stmt *stmt, const QVChar *thread, uint32_t nthreads,
                          VarnameNode *by);
/* THREADS=n; 0 and a count past VEXA_THREADS_MAX report.  Without it,
 * the instance's default count. */
uint32_t qved_threadsCount(comp *c, const QVChar *text);
uint32_t qved_defaultThreads(comp *c);

#ifdef __cplusplus
}
#endif
#endif

/*
 * sql_helpers.h - the thin layer over the kernel's table services for the
 * statements the system runs itself: prepare, execute and execute directly
 * with a line on the SQL logger for each, the instance settings forwarded as
 * statement attributes, and the statement life cycle of SQLSUB and SQLEXEC.
 */
#ifndef VEXA_HOST_SQL_HELPERS_H
#define VEXA_HOST_SQL_HELPERS_H

#include "core/vexa_int.h"
#include "core/vexac_exec.h"

#include <qvkernel/kernel/qvstring.h>
#include <qvkernel/tables/ts.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of the helpers. */
#define QVED_MSG_NO_STMT          0x817ff359u /* statement not allocated */
#define QVED_MSG_CHILD_FLAGS      0x817ff35fu /* child driver flags refused (argument: the flags) */
#define QVED_MSG_NULL_BEHAVIOR    0x817ff20au
#define QVED_MSG_MEM_LIMIT        0x817ff210u
#define QVED_MSG_XCODE_WARN       0x817ff3c9u
#define QVED_MSG_OUTPUT_NTS       0x817ff31cu
#define QVED_MSG_BUF_WRITE_VOIDS  0x817ff207u
#define QVED_ATTR_REFUSED         0x803fc009u /* a forwarder's answer when the attribute was refused */

/* Logged operations (SQL logger): prepare, execute directly, execute. */
QVStatus qved_qvtsPrepareTextL(VEXA_INT *vexa, QVTSHandle *stmt, const QVChar *text, int32_t len);
QVStatus qved_qvtsPrepareText(VEXA_INT *vexa, QVTSHandle *stmt, const QVChar *text);
QVStatus qved_qvtsPrepare(VEXA_INT *vexa, QVTSHandle *stmt, QVString *sql);
QVStatus qved_qvtsExecDirect(VEXA_INT *vexa, QVTSHandle *stmt, QVString *sql);
QVStatus qved_qvtsExecDirectText(VEXA_INT *vexa, QVTSHandle *stmt, const QVChar *text, int64_t len);
QVStatus qved_qvtsExecute(VEXA_INT *vexa, QVTSHandle *stmt);

/* The instance settings as statement attributes: each 0 or QVED_ATTR_REFUSED. */
QVStatus qved_fwdChildDriverFlags(VEXA_INT *vexa, QVTSHandle *stmt);
QVStatus qved_fwdNullOrMiss(VEXA_INT *vexa, QVTSHandle *stmt);
QVStatus qved_fwdMemLimit(VEXA_INT *vexa, QVTSHandle *stmt);
QVStatus qved_fwdXcodeWarn(VEXA_INT *vexa, QVTSHandle *stmt);
QVStatus qved_fwdStmtAttr(VEXA_INT *vexa, QVTSHandle *stmt);

/* A statement on the handle (null: the program's connection), set up. */
QVTSHandle *qved_qvtsAllocStmt(VEXA_INT *vexa, QVTSHandle *handle);

/* SQLSUB and SQLEXEC: allocate, prepare, execute, free. */
QVTSHandle *qved_SQLAllocStmt(VEXA_INT *vexa);
QVStatus qved_SQLPrepare(VEXA_INT *vexa, QVString *sql, QVTSHandle *stmt);
QVStatus qved_SQLExecute(VEXA_INT *vexa, VEXAC_EXEC *gcb, QVString *sql, QVTSHandle *stmt);
QVStatus qved_SQLFreeStmt(VEXA_INT *vexa, QVTSHandle *stmt);

#ifdef __cplusplus
}
#endif
#endif

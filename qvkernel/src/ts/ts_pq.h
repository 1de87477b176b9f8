/*
 * A PostgreSQL connection of the ODBC back end may add and read rows in
 * bulk through libpq beside the driver, on sessions of their own of the
 * same user on the same database: the rows of a bulk addition go to the server
 * as one COPY ... FROM STDIN in text, and the rows of a query come as one
 * COPY ... TO STDOUT of another such session.  Everything else, and every connection that
 * cannot take this way, goes through the driver.
 *
 * The way is taken only where it gives the same result as the driver's
 * array insert: the connection is in autocommit (the rows of its COPYs
 * are committed together when the connection ends its transaction, at
 * the end of the run that adds them, or before a statement runs on the
 * driver's session: tsPqLinkEndTran, tsPqLinkSettle), every
 * column's values travel as text the same way, and the table is seen from
 * the second session.  A call that cannot be made so, or that the server
 * refuses, adds no row: the caller then adds the rows through the driver,
 * which reports a refused row as it always does.
 */
#ifndef QVKERNEL_TS_PQ_H
#define QVKERNEL_TS_PQ_H

#include "ts/ts_convert.h"
#include "ts/ts_internal.h"

#include <cstdint>

struct TSPqLink;
struct TSPqCopy;

/* The libpq settings of an ODBC connection string of PostgreSQL, or null
 * when the string holds keys libpq cannot follow (a data source name,
 * driver options) or names no server: such a connection does all its work
 * through the driver.  The session itself is opened on first use. */
TSPqLink *tsPqLinkOf(const QVChar *connstr, int64_t len);
void tsPqLinkFree(TSPqLink *link);
/* Adds the notices and warnings the server sent on the session since they
 * were last taken to h's diagnostics (tsDiagNote): whether there were any. */
bool tsPqTakeNotices(TSPqLink *link, TSHandle *h);

/* Adds the rows of one bulk addition of a cursor (its bound columns, its
 * row array) to the table named by QVTS_ATTR_BULK_TABLE.  The rows of the
 * statement's calls go into one COPY, kept open from call to call, so that
 * the server takes them while the program makes the next ones; it ends
 * with the statement's bulk addition (tsPqCopyEnd), when the columns are
 * bound afresh, or when the session serves anything else.  The table is
 * always one the run made, so a row the server refuses fails the table
 * whole, as a refused row does anyway: the failure comes with a later call
 * or the end.  *copy keeps what a statement's calls share (made on first
 * use). */
enum TSPqCopyResult {
    TS_PQ_COPY_ADDED,     /* every row of the call was sent */
    TS_PQ_COPY_NOT_TAKEN, /* none was: the caller adds them its own way */
    TS_PQ_COPY_FAILED,    /* rows of this or an earlier call did not reach the table (diagnostic on cursor) */
};
int tsPqCopyRows(TSPqLink *link, TSHandle *cursor, TSPqCopy **copy);
/* Ends the statement's open COPY: 0 when the server took every row sent,
 * else QVTS_ERROR after adding its diagnostic to h. */
QVStatus tsPqCopyEnd(TSPqCopy *copy, TSHandle *h);
/* Ends the statement's open COPY and drops its rows (a statement closed
 * or freed before its bulk addition ended). */
void tsPqCopyAbandon(TSPqCopy *copy);
/* Ends whatever COPY is open on the session (its outcome kept with its
 * statement) and commits the session's transaction, so that the driver's
 * own session waits for no lock of it: called before a statement runs
 * there. */
void tsPqLinkSettle(TSPqLink *link);
/* The rows of every COPY of the session go into one transaction of the
 * session, so that rows of a run the server ends (a lost session, a
 * restart) are never half there.  A COPY the server does not take, or
 * the rows of a statement that never reached the end of its bulk
 * addition, roll the transaction back: every statement with rows in it is
 * told so by its next call or the end of its bulk addition.  Ends the
 * transaction: with commit, commits it (QVTS_ERROR with a diagnostic on h
 * when the server did not), otherwise rolls it back. */
QVStatus tsPqLinkEndTran(TSPqLink *link, TSHandle *h, bool commit);
void tsPqCopyFree(TSPqCopy *copy);

/* The type modifiers of the result columns of a query without parameters
 * (UTF-8 text), from the server's own description of it, which runs
 * nothing: mods[i] for column i + 1, -1 where the column has none (a
 * numeric column declared without precision and scale); unsizedText[i]
 * (when asked) tells a character column declared without a size (text,
 * varchar or bpchar without a length) or a value of another type that the
 * driver reads as text of a size it guesses (json, xml, interval); money[i]
 * (when asked) a money column, whose text carries a currency sign and
 * separators of the server's locale.  The count of columns described, or
 * -1 when the server could not describe the query. */
int32_t tsPqColumnModifiers(TSPqLink *link, const char *sql, int32_t *mods, bool *unsizedText, bool *money, int32_t n);

/* Reads of queries.  The query runs whole on the session as a COPY of its
 * rows (in binary or text, without parallel workers), its rows received
 * as the program reads them, while the session holds the query's lock on
 * its tables.  When the session must serve another command (another read
 * opens on it, its column modifiers are asked) and whenever a statement is
 * about to run on a driver's own session (tsPqHoldReads), which would
 * otherwise wait for that lock for good if the program that waits for it
 * also waits for the read, the rest of the rows are received at once into
 * an unnamed file of the read's own, and the read gives them from there.
 * A read ended before its last row ends its session (the server stops
 * sending; the next use opens one afresh).  One session serves every read
 * of the connection, one of them streaming at a time.  A read is opened
 * only for a query whose every result column is of a type read here
 * (integers, floating and exact numbers, text): the others, and a query
 * the server refuses (the driver then reports it), run through the driver. */
struct TSPqRead;

/* Opens the read of a query without parameters (UTF-8 text).  True when it
 * ran; false when nothing ran and the caller runs it through the driver. */
bool tsPqReadOpen(TSPqLink *link, const char *sql, TSPqRead **read);

/* The number of result columns. */
int32_t tsPqReadColumns(const TSPqRead *read);

/* The type modifiers of the result columns, as tsPqColumnModifiers gives
 * them for the read's query: the count of columns described. */
int32_t tsPqReadColumnModifiers(const TSPqRead *read, int32_t *mods, bool *unsizedText, bool *money, int32_t n);

/* The name of result column col (1-based), UTF-8; empty when there is none. */
const char *tsPqReadColumnName(const TSPqRead *read, uint32_t col);

/* Whether values of result column col (1-based) are read into the C type
 * here as the driver reads them. */
bool tsPqReadTakes(const TSPqRead *read, uint32_t col, uint32_t ctype);

/* Makes the next rowset of at most n rows ready: its row count (fewer than
 * n only at the end, 0 past it), -1 after adding a diagnostic to h, or
 * TS_PQ_READ_REFUSED when the query failed on the server before any of its
 * rows was handed out: nothing was added to h, and the caller runs the
 * query through the driver instead, which reports the failure its own way. */
constexpr int64_t TS_PQ_READ_REFUSED = -2;
int64_t tsPqReadNext(TSPqRead *read, TSHandle *h, uint64_t n);

/* The value of column col (1-based) of row k of the ready rowset, for a C
 * type tsPqReadTakes accepts; false for text too long to be a number of a
 * number's C type. */
bool tsPqReadValue(const TSPqRead *read, uint64_t k, uint32_t col, uint32_t ctype, TSValue *v);

/* Ends the read (the server forgets its rows) and frees it; null is fine. */
void tsPqReadClose(TSPqRead *read);

/* Makes every read of the process whose query still streams on its
 * session keep the rest of its rows and hold no lock: called before a
 * statement runs on a driver's session, which might need a lock a read
 * holds. */
void tsPqHoldReads();

#endif

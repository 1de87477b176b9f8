/*
 * qvedb2.h - the scoring runtime a DB2 scoring function calls: it takes
 * the function's inputs as parameter records, runs the score and hands
 * back the outputs.  Every call takes the scratchpad's data area first.
 * Include qvcsparm.h before it.
 */
#ifndef QVEDB2_H
#define QVEDB2_H

#ifdef __cplusplus
extern "C" {
#endif

struct parmdata;
struct VEXAC_CHARSTRING;

/* What one run of the score gives: its outputs in output order. */
struct PACKET {
    int nin;
    int nout;
    struct parmdata *in;
    struct parmdata *out;
};

/* The SQLSTATE a function sets when the runtime could not start. */
#define SQL_STATE_38553 "38553"

/* 0 when the runtime is ready for the score; otherwise qvedb_rc says why. */
int qvedb_init(char *scratch, int nin, int nout, const char *text, int flags, int partition);
/* 0 ready; below 0 initialisation failed; 1 boot failed (qvedb_errmsg);
 * 2 no handle; 3 no string extension; 4 no journal. */
int qvedb_rc(char *scratch);
const char *qvedb_errmsg(char *scratch);
/* Points *in and *out at the runtime's input and output records. */
void qvedb_initnorm(char *scratch, struct parmdata **in, struct parmdata **out);
/* The record indicator of a numeric input from its database indicator. */
int qvedb_ind(char *scratch, short ind);
/* A character input, or NULL when the runtime cannot take it. */
struct VEXAC_CHARSTRING *qvedb_inchar(char *scratch, const char *text);
/* A buffer for a character output of the length, or NULL. */
struct VEXAC_CHARSTRING *qvedb_outchar(char *scratch, int length);
/* Runs the score on the inputs set. */
struct PACKET *qvedb_run(char *scratch);
/* A character output's length (below 0 for null) and its text. */
int qvedb_strl(struct VEXAC_CHARSTRING *s);
char *qvedb_strp(struct VEXAC_CHARSTRING *s);
/* Releases the runtime at the last call. */
void qvedb_final(char *scratch);

#ifdef __cplusplus
}
#endif
#endif

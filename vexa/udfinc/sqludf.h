/*
 * sqludf.h - DB2's SQL function interface as generated functions use it:
 * parameter style SQL, where each argument comes by address with a null
 * indicator (-1 null, 0 a value), the result is written through its own
 * address and indicator, and the trailing arguments carry the SQLSTATE,
 * the function's names, the message text, the scratchpad and the call
 * type.
 */
#ifndef SQLUDF_H
#define SQLUDF_H

#define SQLUDF_SQLSTATE_LEN 5
#define SQLUDF_FQNAME_LEN 256
#define SQLUDF_SPECNAME_LEN 128
#define SQLUDF_MSGTEXT_LEN 70
#define SQLUDF_SCRATCHPAD_LEN 100

typedef double SQLUDF_DOUBLE;
typedef char SQLUDF_VARCHAR;
typedef short SQLUDF_NULLIND;
typedef int SQLUDF_CALL_TYPE;

struct sqludf_scratchpad {
    int length;
    char data[SQLUDF_SCRATCHPAD_LEN];
};

#define SQLUDF_TRAIL_ARGS                                                                                  \
    char *sqludf_sqlstate, char *sqludf_fname, char *sqludf_fspecname, char *sqludf_msgtext
#define SQLUDF_TRAIL_ARGS_ALL                                                                              \
    SQLUDF_TRAIL_ARGS, struct sqludf_scratchpad *sqludf_scratchpad, SQLUDF_CALL_TYPE *sqludf_call_type

/* The trailing arguments by their short names. */
#define SQLUDF_STATE sqludf_sqlstate
#define SQLUDF_FNAME sqludf_fname
#define SQLUDF_FSPEC sqludf_fspecname
#define SQLUDF_MSGTX sqludf_msgtext
#define SQLUDF_SCRAT sqludf_scratchpad
#define SQLUDF_CALLT (*sqludf_call_type)

/* Call types of a function with a scratchpad and a final call. */
#define SQLUDF_FIRST_CALL (-1)
#define SQLUDF_NORMAL_CALL 0
#define SQLUDF_FINAL_CALL 1

/* What the database tells a function declared with DBINFO (the fields the
 * generated functions read). */
typedef struct sqludf_dbinfo {
    unsigned short dbnamelen;
    char dbname[128];
    unsigned short authidlen;
    char authid[128];
    unsigned short dbpartitionnum;
} SQLUDF_DBINFO;

#endif

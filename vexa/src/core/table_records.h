/*
 * table_records.h - the records of the tables a program names: the table
 * options recorded on a table's symbol, the catalog record, the output
 * table record and the table information hung on a table symbol.  The
 * front end makes them; semantic analysis, the code generator and the
 * output-table services read them.
 */
#ifndef VEXA_CORE_TABLE_RECORDS_H
#define VEXA_CORE_TABLE_RECORDS_H

#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A RENAME= entry (instance program pool). */
typedef struct VexaRename {
    struct VexaRename *next;
    QVChar *oldName;            /* normalised */
    int64_t oldLen;
    QVChar *oldWritten;
    int64_t oldWrittenLen;
    QVChar *newName;            /* normalised */
    int64_t newLen;
    QVChar *newWritten;
    int64_t newWrittenLen;
} VexaRename;

/* The table options of a table symbol (program pool). */
typedef struct VexaTableOptions {
    htbl *drop;                 /* names of DROP= */
    htbl *keep;                 /* names of KEEP= */
    VexaRename *renames;
    uint8_t overwrite;
    QVString *dsOptions;        /* data-source options text */
    Sym *inVar;                 /* IN= variable */
} VexaTableOptions;

/* Catalog record: the connection through which its tables are read. */
typedef struct VexaCatalogInfo {
    void *conn;                 /* a table-services handle */
} VexaCatalogInfo;

/* Output roles of a table (VEXAC_TABLE_INT.role) */
#define VEXA_TROLE_OUTPUT  0x01u
#define VEXA_TROLE_ROWSET  0x04u
#define VEXA_TROLE_NULL    0x08u
#define VEXA_TROLE_ANY     (VEXA_TROLE_OUTPUT | VEXA_TROLE_ROWSET | VEXA_TROLE_NULL)

/* Output table record; the output-table services fill the rest when they
 * create the tables. */
typedef struct VEXAC_TABLE_INT {
    QVChar *name;               /* the table name; an SQL input's text */
    int64_t namelen;
    uint8_t role;               /* VEXA_TROLE_* */
    struct VEXAC_TABLE_INT *next; /* the instance's output tables */
    QVChar *partitionKey;
    int64_t partitionKeyLen;
    QVChar *createOpts;         /* NUL-terminated */
    int64_t createOptsLen;
    /* -- output tables -- */
    void *columns;              /* the column set (a qveavl tree of VexaColumnNode), or null */
    uint32_t ncolumns;          /* the columns counted into it */
    /* -- made by the output-table services, read by the row writer -- */
    void *connection;           /* table-services connection of the table's catalog */
    struct VEXA_INT *instance;
    uint32_t flags;             /* VEXA_OUTF_* */
    void *statement;            /* the bulk-insert statement, or null */
    void *bufgen;               /* the row-block generator (qvesqlb) */
    int64_t reclen;             /* bytes of one row */
    int32_t ncols;              /* columns of the row */
    struct VexaMove *moves;
    int32_t nmoves;
    int32_t (*writer)(struct VEXAC_TABLE_INT *t, struct VEXAC_EXEC *gcb, char *row);
    uint32_t *rowStatus;        /* one status a row of the last bulk insert */
    int32_t rowStatusCap;
    int64_t rowsStored;
    struct VexaOutSlot *slots;  /* one a thread */
    int32_t *users;
    struct VexaMove **threadMoves; /* the moves of each thread of a thread program, or null */
    int32_t nslots;             /* the threads the slots serve */
    QVChar *sqlName;            /* the qualified name the rows go to as SQL text (NUL-terminated), for a drop */
    int64_t sqlNameLen;
    uint8_t writeFailed;        /* a bulk insert of this run failed */
    uint8_t dropDeferred;       /* the failed write's table would not go then: it is dropped at the run's end */
    uint8_t complete;           /* an earlier run stored all of its rows */
    uint8_t ranToEnd;           /* the run's term ended well */
    uint8_t runOwned;           /* the table (or the run's own in its place) is this run's until it ends */
    uint8_t placing;            /* the run's table taking the old one's place: 0 not begun, 1 dropped and
                                 * renamed in its connection's open transaction, 2 committed there */
    uint8_t autocommitWas;      /* on the table that began its connection's replacements: 1, or 2 where the
                                 * connection committed each statement before; 0 otherwise */
    /* A data source's table is written under a name of the run's own
     * (sqlName) and takes the place of the table only when the run ends
     * well; the run's table is dropped otherwise. */
    QVChar *finalName;          /* the table's own qualified name as SQL text, or null */
    int64_t finalNameLen;
    QVChar *renameText;         /* ALTER TABLE run's table RENAME TO the table's name */
    int64_t renameTextLen;
    QVChar *dropText;           /* DROP TABLE of the table the run replaces (OVERWRITE=YES) */
    int64_t dropTextLen;
    /* The name messages give the table: schema.table where the program
     * named its schema (two schemas' tables of one name read apart), or
     * null for the name alone. */
    QVChar *shownName;
    int64_t shownNameLen;
} VEXAC_TABLE_INT;

/* The table's name as messages give it, with its length. */
static inline const QVChar *qved_tableShownName(const VEXAC_TABLE_INT *t, int32_t *len)
{
    *len = (int32_t)(t->shownName ? t->shownNameLen : t->namelen);
    return t->shownName ? t->shownName : t->name;
}

/* Table information flags */
#define VEXA_TINFO_SQL      0x1u  /* the input is SQL text */
#define VEXA_TINFO_ONELEVEL 0x4u  /* the name had one level: the default catalog */

/* Table information, hung on a table symbol. */
typedef struct VexaTableInfo {
    uint32_t flags;             /* VEXA_TINFO_* */
    VEXAC_TABLE_INT *out;
    struct VexaTableInfo *next; /* the tables of one output list */
    void *spare;                /* the code generator: the table's handle name (ObjInfo) */
    Sym *catalog;
    Sym *schema;                /* or null */
    Sym *table;
    struct VexaTableOptions *options; /* table options, or null */
    /* -- SET and MERGE -- */
} VexaTableInfo;

/* The table information of a table symbol, or null. */
static inline VexaTableInfo *qved_tableInfo(const Sym *table)
{
    return table ? (VexaTableInfo *)table->info : (VexaTableInfo *)0;
}

#ifdef __cplusplus
}
#endif
#endif

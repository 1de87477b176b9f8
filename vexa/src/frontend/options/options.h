/*
 * options.h - compile options written in the program: the words of the
 * yald_options statement, and table options (the package-wide ones applied
 * to the compile, the table-wide ones recorded on the table's symbol, where
 * output tables and SET and MERGE read them).
 */
#ifndef VEXA_FRONTEND_OPTIONS_H
#define VEXA_FRONTEND_OPTIONS_H

#include "core/comp.h"
#include "core/table_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_BAD_OPTION_WORD  0x817ff192u /* (word) */
#define VEXA_MSG_AES_UNAVAILABLE  0x817ff1a2u
#define VEXA_MSG_KEEP_AND_DROP    0x817ff24du /* (first name of the refused list) */
#define VEXA_MSG_TWO_IN_VARS      0x817ff3f0u /* (table name) */
#define VEXA_MSG_OPTIONS_APPEND   0x817ff366u /* (17, "applyTableOptions") */
#define VEXA_MSG_PLIX_NO_TABLE    0x817ff31au /* (line, "lang", "plix", "table") */
#define VEXA_MSG_OPTION_NO_SQL    0x817ff01au /* (line, option, table name) */
/* A plix text holds at most this many bytes in the instance encoding. */
#define VEXA_PLIX_TEXT_BYTES      4096

/* Table-option kinds (TableOpt.kind) */
enum {
    VEXA_TOPT_TEXT = 0,         /* host string: name, "=" and the value */
    VEXA_TOPT_DROP = 1,         /* list of variable-name nodes */
    VEXA_TOPT_KEEP = 2,         /* list of variable-name nodes */
    VEXA_TOPT_RENAME = 3,       /* list of VexaRename */
    VEXA_TOPT_OVERWRITE = 4,    /* 0 or 1 */
    VEXA_TOPT_DBOPTS = 5,       /* host string */
    VEXA_TOPT_ENCRYPT = 6,      /* 1 the proprietary method, 0 AES */
    VEXA_TOPT_LANG = 7,         /* a package language */
    VEXA_TOPT_EXT = 8,          /* host string */
    VEXA_TOPT_IN = 9,           /* the IN= variable */
    VEXA_TOPT_TABLE = 10,       /* host string */
    VEXA_TOPT_PARTITION = 11,   /* host string */
    VEXA_TOPT_CREATE = 12       /* host string */
};

/* The value of an option node by its kind. */
static inline uintptr_t qved_toptNumber(const TableOpt *o) { return (uintptr_t)o->value; }
static inline QVString *qved_toptString(const TableOpt *o) { return (QVString *)o->value; }

/* One word of a yald_options statement. */
void yald_decodeOption(comp *c, const QVChar *word);
/* The package-wide effects of a list; returns the list. */
TableOpt *applyGlobalOptions(comp *c, TableOpt *list);
/* Records the table-wide options on the table's symbol; with freeList set
 * the list's nodes are freed. */
void applyTableOptions(comp *c, Sym *table, TableOpt *list, int freeList);
void destroyOptionsList(comp *c, TableOpt *list);
/* A table named as an input of SET or MERGE: a copy of the table's record
 * that carries this mention's options alone, so that neither an output of
 * the same name nor another input of it shares them; the list is freed.
 * Null when the symbol is no table. */
VexaTableInfo *qved_inputMention(comp *c, Sym *table, TableOpt *list);
/* The table options of a table symbol, or null. */
VexaTableOptions *qved_tableOptions(const Sym *table);

/* -- parser: option nodes and yald_options settings -- */
#define VEXA_MSG_OPTION_SETTING 0x817ff193u /* (name, value) */
/* A table-option node from a name and a value, or null after a report; the
 * second form is an option written as a name alone. */
TableOpt *createTableOption(comp *c, const QVChar *name, int64_t nameLen, const QVChar *value,
                            int64_t valueLen);
TableOpt *createTableOption1(comp *c, const QVChar *name, int64_t nameLen);
/* A name=value setting of a yald_options statement. */
void yald_optionSetting(comp *c, const QVChar *name, int64_t nameLen, const QVChar *value,
                        int64_t valueLen);

/* Table options that stand for no SQL of the data sources (data-source
 * options, an unknown option, PARTITION_KEY=, DBCREATE_TABLE_OPTS=) are
 * refused where the table would reach SQL: 1 after a message naming the
 * option and the table (and the compile marked failed), 0 when there is
 * none. */
int qved_refuseOptionsWithoutSql(comp *c, const VexaTableInfo *info);

#ifdef __cplusplus
}
#endif
#endif

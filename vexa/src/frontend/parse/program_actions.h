/*
 * program_actions.h - the actions of the source-structure rules: programs,
 * packages, threads, stored programs, table lists and option lists.  The
 * grammar calls these; each runs only while no error flag is set.
 */
#ifndef VEXA_FRONTEND_PROGRAM_ACTIONS_H
#define VEXA_FRONTEND_PROGRAM_ACTIONS_H

#include "frontend/parse/parse_value.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_KEEPLIST_REFUSED 0x817ff2f2u
#define VEXA_MSG_CSOURCE_FEATURE  0x817ff238u /* (feature) */
#define VEXA_MSG_PREFIX_RESERVED  0x817ff2a6u /* (line) */
#define VEXA_MSG_REQUIRED_BODY    0x817ff2d4u /* (package name) */
#define VEXA_MSG_SC_IN_OPTIONS    0x817ff331u /* (line) */

int32_t zq_len(const QVChar *text);
/* Reports a code with its arguments and sets SEMERR. */
void zq_report(comp *c, QVStatus code, ...);
/* With CSOURCE: reports that the feature is not available in C source. */
void zq_csource(comp *c, const char *feature);

Stmt *zq_keepList(comp *c, VarList *vars);
VarList *zq_kvar(comp *c, QVChar *name, VarList *next);
/* Appends a program's statement to the program list; the statement. */
Stmt *zq_program(comp *c, Stmt *s);
void zq_noEndStatement(comp *c);
void zq_clearLabels(comp *c);
void zq_dropStatement(comp *c, int32_t kind, Sym *table);
void zq_threadName(comp *c, QualifiedName *name);
void zq_threadHeader(comp *c, QualifiedName *name, SList *parms, TableOpt *options);
QualifiedName *zq_typeName(comp *c, QualifiedName *name);
void zq_prefix(comp *c, const QVChar *prefix);
void zq_dataHeader(comp *c, DclThread *stored, Sym *tables);
DclThread *zq_storedProgram(comp *c, QualifiedName *name, TableOpt *options);
void zq_storedProgramName(comp *c, QualifiedName *name);
void zq_packageFullName(comp *c, QualifiedName *name);
void zq_packageHeader(comp *c, QualifiedName *name, TableOpt *options);
Stmt *zq_package(comp *c, Stmt *body);
void zq_requireStart(comp *c);
Stmt *zq_require(comp *c);
void zq_packagePrologue(comp *c, Stmt *dcls);
Stmt *zq_packageBody(comp *c, Stmt *dcls, Stmt *methods);
Sym *zq_globalOption(comp *c, Sym *tables, QVChar *name, struct QVString *value);
Sym *zq_defaultOutput(comp *c);
Sym *zq_linkTables(comp *c, Sym *first, Sym *rest);
Sym *zq_rowset(comp *c);
Sym *zq_nullTable(comp *c);
Sym *zq_tableOpts(comp *c, Sym *table, TableOpt *options);
TableOpt *zq_commonOption(comp *c, struct QVString *name, struct QVString *value);
Sym *zq_compoundTable(comp *c, QualifiedName *name);
Sym *zq_plainTable(comp *c, QVChar *name);
Sym *zq_dropTarget(comp *c, QualifiedName *name, TableOpt *options);
void zq_optionsBegin(comp *c);
TableOpt *zq_optionsEnd(comp *c, TableOpt *list);
TableOpt *zq_scInOptions(comp *c);
/* The error token in an option list: the offending token (the look-ahead)
 * becomes option text; the accumulator. */
TableOpt *zq_unknownOption(comp *c);
TableOpt *zq_parenOption(comp *c, TableOpt *inner);
TableOpt *zq_listOption(comp *c, uint32_t kind, void *list);
int64_t zq_dropKeep(comp *c, int64_t kind);
VarnameNode *zq_identList(comp *c, VarnameNode *first, VarnameNode *tail);
VarnameNode *zq_rangeEnd(VarnameNode *end, VarnameNode *rest);
VarnameNode *zq_identEnt(comp *c, QVChar *name);
struct VexaRename *zq_renameEnt(comp *c, QVChar *oldName, QVChar *newName);
void *zq_linkFirst(void *node, void *next);
QVChar *zq_optionText(comp *c, QVChar *text, int quoted);
struct QVString *zq_optionValue(comp *c, QVChar *text);
struct QVString *zq_unknownValue(comp *c, TableOpt *t);
extern const QVChar zq_equalsText[];

#ifdef __cplusplus
}
#endif
#endif

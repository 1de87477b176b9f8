/*
 * tree_dump.h - a statement list and its expressions as indented text, one
 * node a line, two blanks per level: a debugging aid, and what front-end
 * tests compare trees by.
 *
 * A statement line is its kind, "line" and its source line, then the flags
 * set; an expression line is its kind, the operator or symbol it names, and
 * ": type" once typed.  The parts of a node follow one level deeper, each
 * under a label line ("cond:", "then:", ...) where a node has several.
 */
#ifndef VEXA_FRONTEND_TREE_DUMP_H
#define VEXA_FRONTEND_TREE_DUMP_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives each line (UTF-8, with its line feed). */
typedef void (*VexaDumpSink)(void *ctx, const char *text, size_t len);

void qved_dumpStmtList(const Stmt *first, int32_t indent, VexaDumpSink sink, void *ctx);
void qved_dumpExpr(const Expr *e, int32_t indent, VexaDumpSink sink, void *ctx);
/* The dump as lines of a logger at a level. */
void qved_logTree(QVLogger *l, int32_t level, const Stmt *first);

#ifdef __cplusplus
}
#endif
#endif

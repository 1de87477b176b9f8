/*
 * varlists.h - variable lists and numbered ranges (x1-x9), constant-list
 * and RETAIN items, and the small list helpers of the grammar.
 */
#ifndef VEXA_FRONTEND_VARLISTS_H
#define VEXA_FRONTEND_VARLISTS_H

#include "core/comp.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXA_MSG_RANGE_DIGIT_START 0x817ff2ebu /* (name) */
#define VEXA_MSG_RANGE_NO_NUMBER   0x817ff2efu /* (name) */
#define VEXA_MSG_RANGE_PREFIXES    0x817ff2eau /* (prefix 1, prefix 2) */

/* 1 when the two names form a numbered range; their numbers and the length
 * of the first name's prefix (with both quotes when quoted).  0 after a
 * reported error. */
int ExpandCommon(comp *c, const QVChar *first, const QVChar *second, int64_t *n1, int64_t *n2,
                 int64_t *prefixLen);
/* One variable-list node per number of the range, both ends included,
 * counting down when the first is larger.  Numbers keep the width they
 * were written with (x01-x03 gives x01, x02, x03). */
VarList *Expand(comp *c, const QVChar *first, const QVChar *second);
/* The variables of a range, found or made in the current scope or an
 * outer one and checked for a scalar variable list; null after an error. */
VarList *qved_rangeVars(comp *c, const QVChar *first, const QVChar *second);

/* Lists linked through their first field. */
void *mergeLists(void *a, void *b);
/* mergeLists for a list that grows at its end one part at a time: *tail
 * holds a's last node (or null when not known) and is moved to the new
 * last node, so the list grows in time linear in its length. */
void *appendToList(void *a, void **tail, void *b);
void *qved_LastVarlist(void *list);
uint32_t qved_LengthVarlist(const void *list);

ConsItem *AllocConsList(comp *c, int32_t repeat, Expr *value);
ConsItem *AllocConsListNested(comp *c, int32_t repeat, ConsItem *list);
RetainItem *AllocRitem(comp *c, uint32_t kind, void *payload);
ScopeQual *AllocScope(comp *c, uint32_t kind, Sym *obj);
VarnameNode *qved_allocVarnameNode(comp *c, QVChar *text, uint32_t len);
VarnameNode *qved_allocVarnameNodeFlag(comp *c, QVChar *text, uint32_t len, uint32_t flag);
/* A copy of a NUL-terminated text in the compile pool. */
QVChar *zq_strdup(comp *c, const QVChar *text);
/* A NUL-terminated copy of len QVChars of text from the pool. */
QVChar *qved_textDup(comp *c, QVPool *pool, const QVChar *text, int64_t len);

#ifdef __cplusplus
}
#endif
#endif

/*
 * parse_value.h - what the generated parser tables and rule actions share
 * with the engine that runs them: the five-word semantic value, the
 * engine state an action may touch, and the table vectors.
 */
#ifndef VEXA_FRONTEND_PARSE_VALUE_H
#define VEXA_FRONTEND_PARSE_VALUE_H

#include "core/comp.h"
#include "core/zq_gram.h"

#ifdef __cplusplus
extern "C" {
#endif

struct QVString;

/* Semantic value: five 64-bit words.  Tokens and nearly every rule use
 * word 0 only, read through the member naming what it holds. */
typedef struct ZqValue {
    union {
        void *p;
        int64_t n;
        QVChar *text;
        QualifiedName *name;
        Sym *sym;
        Stmt *stmt;
        VarList *vl;
        VarnameNode *vn;
        TableOpt *topt;
        struct QVString *str;
        DclThread *dcl;
        SList *slist;
        /* -- declarations and expressions -- */
        Expr *e;
        struct TypeRec *type;
        ArgNode *arg;
        ConsItem *cons;
        ExprList *el;
        WhenNode *when;
        struct ArrayRec *arr;
        struct ArrayBound *bound;
        RetainItem *ri;
        ScopeQual *scope;
    };
    int64_t w[4];
} ZqValue;
#define YYSTYPE ZqValue

/* Look-ahead marker: no token read. */
#define ZQ_EMPTY (-2)

/* Engine state that the error-recovery action changes. */
typedef struct ZqEngine {
    int32_t errStatus;  /* tokens to shift before errors are reported again */
    int32_t token;      /* look-ahead token code, ZQ_EMPTY when none */
} ZqEngine;

/* In an action: the error is handled (errors are reported again at once),
 * and the look-ahead token is dropped. */
#define yyerrok (yyeng->errStatus = 0)
#define yyclearin (yyeng->token = ZQ_EMPTY)

/* The tables, 16-bit signed, as the parser generator made them (their
 * sizes are in zq_gram.h).  Rule numbers in the tables are one above the
 * grammar's: the generator's start rule is the tables' rule 1. */
#pragma GCC visibility push(hidden)
extern const int16_t zq_translate[], zq_rline[], zq_pact[], zq_defact[], zq_pgoto[];
extern const int16_t zq_defgoto[], zq_table[], zq_check[], zq_stos[], zq_r1[], zq_r2[];
extern const char *const zq_tname[];
/* One byte per table rule: 1 when zq_action has an action for it. */
extern const uint8_t *const zq_ruleHasAction;

/* Runs the action of table rule yyn (yyvsp the value stack top) into yyval;
 * 0 when the rule has none. */
#ifdef __cplusplus
int zq_action(int yyn, comp *c, ZqEngine *yyeng, ZqValue *yyvsp, ZqValue &yyval);
#endif
#pragma GCC visibility pop

/* The same tables for tests and tools outside the library. */
typedef struct ZqTables {
    const int16_t *translate, *pact, *defact, *pgoto, *defgoto, *table, *check, *r1, *r2;
} ZqTables;
const ZqTables *zq_parserTables(void);

#ifdef __cplusplus
}
#endif
#endif

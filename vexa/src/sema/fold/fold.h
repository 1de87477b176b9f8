/*
 * fold.h - constant folding: operators over numeric literals become
 * literals, conversions of literals to a character type become character
 * literals.  Folding computes in 32-bit and 64-bit integers and doubles,
 * exactly as the generated code would, and writes the result back as the
 * text of an ordinary literal.
 */
#ifndef VEXA_SEMA_FOLD_H
#define VEXA_SEMA_FOLD_H

#include "core/comp.h"
#include "core/sym.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses of the fold arithmetic. */
#define VEXA_FOLD_OK         0x00000000u
#define VEXA_FOLD_OK_INFO    0x80fff801u
#define VEXA_FOLD_FAILED     0x80fff802u
#define VEXA_FOLD_NOT_FOLDED 0x80fff8b8u /* the operator is left for run time */

/* Messages of folding. */
#define VEXA_MSG_FOLD_FAILED     0x817ff301u /* (line) */
#define VEXA_MSG_FOLD_OVERFLOW   0x817ff321u /* (text length, text, type length, type name) */
#define VEXA_MSG_FOLD_DBZ_DOUBLE 0x817ff263u
#define VEXA_MSG_FOLD_DBZ_INT    0x817ff2bbu

/* The value a fold gave a literal: type VEXA_TypeInt, BigInt or Double. */
typedef struct LiteralValue {
    uint32_t type;
    union {
        int32_t i;
        int64_t b;
        double d;
    } v;
} LiteralValue;

/* One fold: the arithmetic type, the operands and the result.  overflow is
 * set when an integer result does not fit the arithmetic type (the result
 * then holds the wrapped value). */
typedef struct FoldRecord {
    uint32_t type;
    double dresult;
    LiteralValue left, right, result;
    int overflow;
} FoldRecord;

/* Runs one binary operator of the record's type; the result lands in
 * rec->result (comparisons give INT).  VEXA_FOLD_NOT_FOLDED for operators
 * folding leaves alone and for a division by zero under DBZ_IGNORE. */
QVStatus bfold_doBinArith(comp *c, FoldRecord *rec, uint32_t op);
/* The operators bfold_doBinArith dispatches to, one each. */
QVStatus bfold_doBinAdd(comp *c, FoldRecord *rec);
QVStatus bfold_doBinSub(comp *c, FoldRecord *rec);
QVStatus bfold_doBinMult(comp *c, FoldRecord *rec);
QVStatus bfold_doBinDiv(comp *c, FoldRecord *rec);
QVStatus bfold_doBinGt(comp *c, FoldRecord *rec);
QVStatus bfold_doBinLt(comp *c, FoldRecord *rec);
QVStatus bfold_doBinLe(comp *c, FoldRecord *rec);
QVStatus bfold_doBinGe(comp *c, FoldRecord *rec);
QVStatus bfold_doBinNe(comp *c, FoldRecord *rec);
QVStatus bfold_doBinEqEq(comp *c, FoldRecord *rec);
QVStatus bfold_doBinOr(comp *c, FoldRecord *rec);
QVStatus bfold_doBinAnd(comp *c, FoldRecord *rec);

/* Runs fn(parm) with an arithmetic trap of the calling thread caught by
 * FPExceptionHandler: 1 when it ran to its end, 0 when a trap ended it. */
int qved_foldGuarded(comp *c, void (*fn)(void *), void *parm);
/* The exception handler of qved_foldGuarded: interrupts and terminations
 * pass on, any other exception jumps back out of the guarded operation. */
QVStatus FPExceptionHandler(QVTask *task, void *parm, int32_t kind);

/* A new Scalar of the folded literal, the Scalar of the missing value "."
 * when the fold fails, or null when the operator is not folded. */
Expr *qved_BinaryFold(comp *c, uint32_t op, Expr *left, Expr *right);
Expr *qved_UnaryFold(comp *c, uint32_t op, Expr *operand);

/* The folding pass over a statement list, bottom-up; returns the list. */
Stmt *qved_ConsFold(Stmt *list, comp *c);
/* The per-expression rewrite of the pass (visitor post-action). */
uint32_t FoldExprPost(Expr *e, struct visitor *v);

/* Folding's own operand rules: the literal's value in an arithmetic type
 * (0 when it has none), and the arithmetic type of two operand types (0
 * when folding leaves them to run time). */
int qved_foldOperandValue(const Sym *s, uint32_t type, LiteralValue *out);
uint32_t qved_foldArithmeticType(uint32_t a, uint32_t b);
/* 1 when the folding pass turns the conversion e (of a numeric or character
 * literal to a character type) into a character literal: typing gives such a
 * conversion no temporary. */
int qved_conversionFolds(const Expr *e);
/* 1 when folding the expression tree as it stands would report something
 * (an integer or floating overflow, a division by zero): nothing is
 * changed or reported. */
int qved_FoldWouldReport(comp *c, Expr *e);
/* The same for every expression of a statement, nested lists included. */
int qved_FoldWouldReportStmt(comp *c, Stmt *s);

/* The shortest text that reads back to exactly this double, with a point or
 * an exponent so that it reads as a double. */
int qved_doubleLiteralText(double d, char *buf, size_t cap);

#ifdef __cplusplus
}
#endif
#endif

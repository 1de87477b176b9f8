// Statements built from templates: "( ASGN t v )" assigns v to t,
// "( INCR t n )" adds n to t.  The compiler's own statements (the row
// counters) are written this way.
#include "sema/expand/expand.h"

#include "frontend/build/build_expr.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

// Reads one small template in parentheses and builds the assignment it stands for.
// qved_stmtInflate sets up the compile state and the loggers, and eatStmt goes through the text
// from left to right with helpers that skip blanks, measure tokens and look up operands. The
// statement is built only after the closing parenthesis has been found, so a fault leaves the
// result null. Linking the statement into a method is left to the caller.
constexpr QVChar kBlank = 0x20;

const QVChar *blanks(const QVChar *p)
{
    while (*p == kBlank)
        p++;
    return p;
}

// The token at p: its length (0 at the end or at a parenthesis).
int64_t token(const QVChar *p)
{
    int64_t n = 0;
    while (p[n] && p[n] != kBlank && p[n] != '(' && p[n] != ')')
        n++;
    return n;
}

bool isWord(const QVChar *p, int64_t n, const char *word)
{
    int64_t i = 0;
    for (; i < n && word[i]; i++)
        if (p[i] != (QVChar)(unsigned char)word[i])
            return false;
    // Both texts must end together: INC stops with a letter of INCR left over, and INCREM stops at
    // 4 with n at 6, so neither matches.
    return i == n && !word[i];
}

// The symbol an operand names, and the text after it; null at a fault.
Sym *operand(InflateContext *ctx, const QVChar *&p)
{
    p = blanks(p);
    int64_t n = token(p);
    VEXA_LOGF(ctx->read, 2, VEXA_QV("token: %.*s"), (int)n, p);
    // A missing operand, as in "( INCR _N )", gives an empty token at the closing parenthesis and
    // so null without a lookup.
    Sym *s = n ? qved_symfnd(ctx->scope, p, n, 1) : nullptr;
    VEXA_LOGF(ctx->read, 2, VEXA_QV("found symbol: %p"), (void *)s);
    p += n;
    return s;
}

QVLogger *marshalLogger(VEXA_INT *vexa, int64_t index)
{
    QVLogger *l = qved_getLogger(vexa, index);
    return l ? l : qved_getLogger(vexa, VEXA_LOG_MARSHAL_ANY);
}

} // namespace

extern "C" {

const QVChar *eatStmt(const QVChar *text, InflateContext *ctx, Stmt **result)
{
    comp *c = ctx->c;
    *result = nullptr;
    const QVChar *p = blanks(text);
    if (*p != '(')
        return nullptr;
    VEXA_LOGF(ctx->read, 2, VEXA_QV("lit: %s"), VEXA_QV("("));
    p = blanks(p + 1);
    int64_t n = token(p);
    VEXA_LOGF(ctx->read, 2, VEXA_QV("token: %.*s"), (int)n, p);
    VEXA_LOGF(ctx->read, 2, VEXA_QV("stmt kind: %.*s"), (int)n, p);
    bool incr = isWord(p, n, "INCR");
    if (!incr && !isWord(p, n, "ASGN"))
        return nullptr;
    p += n;
    // Each call moves p past its operand, so the order matters: for "( INCR _N 1 )" the target is
    // _N and the other operand is 1.
    Sym *target = operand(ctx, p);
    Sym *other = operand(ctx, p);
    if (!target || !other)
        return nullptr;
    p = blanks(p);
    if (*p != ')')
        return nullptr;

    Expr *value;
    if (incr) {
        // The target is also the left operand, so "( INCR _N 1 )" assigns _N + 1 to _N. The sum
        // takes its type and length from the target.
        value = qved_bexpr(c, VEXAC_ExprSumAdd);
        value->left.expr = qved_cexpr(c, target);
        value->right.expr = qved_cexpr(c, other);
        value->temp = qved_allocTemp(c, value, value->left.expr->type, VEXA_SymTemp);
        value->type = target->type;
        value->length = target->length;
    } else {
        value = qved_cexpr(c, other);
    }
    auto *s = static_cast<Stmt *>(qved_alloc(c, c->pool, sizeof(Stmt), QVM_ZERO));
    s->kind = VEXAC_StmtAssign;
    s->flags = VEXAC_STMT_GENERATED;
    s->u.assign.target = target;
    s->u.assign.value = value;
    *result = s;
    return blanks(p + 1);
}

Stmt *qved_stmtInflate(comp *c, htbl *scope, MethodRec *method, const QVChar *text)
{
    MethodRec *keptMethod = c->curMethod;
    int32_t keptLine = c->line, keptDebugLine = c->debugLine;
    c->curMethod = method;
    c->line = 0;
    c->debugLine = 0;
    InflateContext ctx{c, scope, marshalLogger(c->vexa, VEXA_LOG_MARSHAL_READ),
                       marshalLogger(c->vexa, VEXA_LOG_MARSHAL_WRITE)};
    VEXA_LOGF(ctx.read, 2, VEXA_QV("input: %s"), text);
    Stmt *s = nullptr;
    // The returned position is not needed for a single template; a fault shows in s staying null.
    eatStmt(text, &ctx, &s);
    c->curMethod = keptMethod;
    c->line = keptLine;
    c->debugLine = keptDebugLine;
    return s;
}

} // extern "C"

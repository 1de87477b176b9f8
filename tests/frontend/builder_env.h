// A compile context for the tree-builder tests (the shared compile fixture
// with the string extension bound, the current scope the global one), and
// helpers that read messages and render expression trees as text.
#pragma once

#include <string>
#include <vector>

#include "comp_env.h"
#include "run_env.h"

#include "core/comp.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace yaldtest {

inline std::u32string qv(const char *s) { return q(s); }
inline std::string narrow(const QVChar *t, int64_t n) { return u8(t, n); }

struct BuilderEnv {
    BuilderEnv() : c(*env.c)
    {
        env.vexa()->qvstring = stringFactory();
        c.line = 7;
        env.inst.clearErrors();
    }

    std::vector<uint64_t> codes() const
    {
        std::vector<uint64_t> out;
        for (auto &e : env.inst.errors())
            out.push_back(e.code);
        return out;
    }
    std::vector<ErrorRecord> errors() const { return env.inst.errors(); }
    bool semerr() const { return (c.flags & VEXAC_SEMERR) != 0; }

    Sym *var(const char *name, uint32_t kind = VEXA_SymVar, uint32_t type = VEXA_TypeNone)
    {
        std::u32string n = qv(name);
        return qved_symlkp(VEXAC_CURSCOPE(&c), (const QVChar *)n.c_str(), (int64_t)n.size(), kind,
                           type, 0, 1);
    }
    Sym *literal(const char *text, uint32_t type = VEXA_TypeInt)
    {
        std::u32string n = qv(text);
        return qved_symlkp(VEXAC_GLOBALSCOPE(&c), (const QVChar *)n.c_str(), (int64_t)n.size(),
                           VEXA_SymLiteral, type, 0, 0);
    }

    CompEnv env;
    comp &c;
};

inline const char *opText(uint32_t op)
{
    switch (op) {
    case VEXAC_ExprPlus: return "+";
    case VEXAC_ExprMinus: return "-";
    case VEXAC_ExprNot: return "not ";
    case VEXAC_ExprAdd: return "+";
    case VEXAC_ExprSub: return "-";
    case VEXAC_ExprMult: return "*";
    case VEXAC_ExprDiv: return "/";
    case VEXAC_ExprGt: return ">";
    case VEXAC_ExprLt: return "<";
    case VEXAC_ExprLe: return "<=";
    case VEXAC_ExprGe: return ">=";
    case VEXAC_ExprNe: return "!=";
    case VEXAC_ExprEqEq: return "==";
    case VEXAC_ExprOr: return " or ";
    case VEXAC_ExprAnd: return " and ";
    case VEXAC_ExprPow: return "**";
    default: return "?";
    }
}

// Compact infix text of an expression tree; a Scalar with USETEMP shows a
// '!'.
inline std::string exprText(const Expr *e)
{
    if (!e)
        return "null";
    switch (e->kind) {
    case VEXAC_ExprScalar:
        return narrow(e->u.sym->name, e->u.sym->namelen) +
               ((e->flags & VEXAC_EXPR_USETEMP) ? "!" : "");
    case VEXAC_ExprUnOp:
        return std::string(opText(e->u.op)) + exprText(e->left.expr);
    case VEXAC_ExprBinOp:
        return "[" + exprText(e->left.expr) + opText(e->u.op) + exprText(e->right.expr) + "]";
    case VEXAC_ExprParen:
        return "(" + exprText(e->u.expr) + ")";
    case VEXAC_ExprConvert:
        // Conversions come from typing (RETAIN values are checked at once);
        // the text shows the value the builders made, without the
        // parentheses a conversion puts around an operator.
        return exprText(e->u.expr && e->u.expr->kind == VEXAC_ExprParen ? e->u.expr->u.expr
                                                                        : e->u.expr);
    default:
        return "kind" + std::to_string(e->kind);
    }
}

} // namespace yaldtest

/*
 * Runs the front end and the typing walk on source text, and turns the outcome into plain values
 * and strings that tests can compare. The constructor supplies the factories, pools and scopes the
 * parser works with; parse then builds the statement lists in c, and check or type walks them
 * afterwards. Each of these steps runs under runCompArmed, so an unwinding compile comes back as a
 * status. Messages gather in env.inst, where codes reads them and clear drops them. typed and args
 * call each other to print an expression tree.
 */
#include "sema_env.h"

#include <gtest/gtest.h>

#include <qvkernel/containers/qveaa.h>

#include "frontend/parse/parse_engine.h"
#include "test_extensions.h"
#include "values/builtin_table.h"

namespace yaldtest {

namespace {

// The array extension the instance loads at its start, for the process.
QVEAAFactory *arrayFactory()
{
    // Loaded on the first call and kept until the process ends, so the factory pointer outlives
    // each Program that holds it.
    static LoadedExtension eaa{QVEAA_EXT_NAME};
    return static_cast<QVEAAFactory *>(eaa.interface(QVEAA_INTERFACE));
}

} // namespace

Program::Program()
{
    VEXA_INT *v = env.vexa();
    v->qvstring = stringFactory();
    v->qveaa = arrayFactory();
    v->packagePool = env.programPool.pool;
    v->programPool = env.programPool.pool;
    qved_pfSet(v, VEXA_PF_STANDALONE);
    qved_pfSet(v, VEXA_PF_IPOFF);
    // Fills only the empty slots and keeps scopes that are already there. The loop variable is a
    // reference to the slot, as a copy would leave the array unchanged.
    for (htbl *&scope : c->scopes)
        if (!scope)
            scope = qved_allocHash(c, env.compPool, 64);
    // Drops whatever the setup reported, so codes starts out empty.
    env.inst.clearErrors();
}

// True says only that nothing unwound. The parser's own result goes to rc and its messages to
// codes, so a caller interested in syntax errors must look there. The length passed on counts
// characters, not bytes.
bool Program::parse(const std::string &source)
{
    std::u32string t = q(source);
    QVChar *text = env.poolText(t);
    // The leading colons are needed: inside this class a plain parse would name the member
    // function.
    QVStatus st = runCompArmed(c, [&] { rc = ::parse(c, text, (int64_t)t.size(), nullptr); });
    return st == 0;
}

bool Program::parseRun(const std::string &decls, const std::string &body)
{
    return parse("data _null_; " + decls + " method run(); " + body + " end; enddata;");
}

// Looks in the method scope first and then in the global one; null when neither has the name. The
// symbol's info is cast without looking at its kind, so the name must be that of a method.
MethodRec *Program::method(const char *name)
{
    std::u32string n = q(name);
    Sym *m = qved_symfnd(c->scopes[VEXAC_SCOPE_METHOD], (const QVChar *)n.c_str(), (int64_t)n.size(), 0);
    if (!m)
        m = qved_symfnd(VEXAC_GLOBALSCOPE(c), (const QVChar *)n.c_str(), (int64_t)n.size(), 0);
    return m ? static_cast<MethodRec *>(m->info) : nullptr;
}

// Null for an unknown method and for an empty body alike.
Stmt *Program::body(const char *name)
{
    MethodRec *m = method(name);
    return m ? m->first : nullptr;
}

Sym *Program::global(const char *name)
{
    std::u32string n = q(name);
    return qved_symfnd(VEXAC_GLOBALSCOPE(c), (const QVChar *)n.c_str(), (int64_t)n.size(), 0);
}

std::vector<uint64_t> Program::codes() const
{
    std::vector<uint64_t> out;
    for (auto &e : env.inst.errors())
        out.push_back(e.code);
    return out;
}

// The flags go together with the messages; if they stayed, a later look at them would still show
// the earlier error. The parsed program is left as it is.
void Program::clear()
{
    env.inst.clearErrors();
    c->flags &= ~(VEXAC_SEMERR | VEXAC_NOCODEGEN);
}

// Makes the method current for the walk and restores the former one even after unwinding, since
// runCompArmed returns in both cases. A missing method ends only this function, not the calling
// test.
void Program::check(const char *name)
{
    MethodRec *m = method(name);
    ASSERT_NE(m, nullptr) << name;
    MethodRec *saved = c->curMethod;
    c->curMethod = m;
    QVStatus st = runCompArmed(c, [&] {
        // next is read after the statement has been walked, so statements the walk inserts behind
        // it are visited too.
        for (Stmt *s = m->first; s; s = s->next)
            WalkStmt(c, s);
    });
    c->curMethod = saved;
    EXPECT_EQ(st, 0u);
}

void Program::type(Expr *e)
{
    QVStatus st = runCompArmed(c, [&] { WalkExpr(c, e); });
    EXPECT_EQ(st, 0u);
}

// VEXA_TypeDouble becomes Double; a name without the prefix is returned whole.
std::string typeName(uint32_t type)
{
    std::string n = u8(enumnameType(type));
    const std::string prefix = "VEXA_Type";
    return n.compare(0, prefix.size(), prefix) == 0 ? n.substr(prefix.size()) : n;
}

namespace {

// Unary and binary forms share a sign, so + stands for both ExprPlus and ExprAdd; typed tells them
// apart by the brackets around a binary operation.
const char *opText(uint32_t op)
{
    switch (op) {
    case VEXAC_ExprPlus: case VEXAC_ExprAdd: return "+";
    case VEXAC_ExprMinus: case VEXAC_ExprSub: return "-";
    case VEXAC_ExprNot: return "not ";
    case VEXAC_ExprMult: return "*";
    case VEXAC_ExprDiv: return "/";
    case VEXAC_ExprSumAdd: return "+:";
    case VEXAC_ExprAsgn: return "=";
    case VEXAC_ExprGt: return ">";
    case VEXAC_ExprLt: return "<";
    case VEXAC_ExprLe: return "<=";
    case VEXAC_ExprGe: return ">=";
    case VEXAC_ExprNe: return "!=";
    case VEXAC_ExprEqEq: return "==";
    case VEXAC_ExprOr: return "|";
    case VEXAC_ExprAnd: return "&";
    case VEXAC_ExprPow: return "**";
    case VEXAC_ExprMin: return "<>";
    case VEXAC_ExprMax: return "><";
    case VEXAC_ExprConcat: return "||";
    case VEXAC_ExprTrimcat: return "!!";
    default: return "?";
    }
}

std::string args(const ArgNode *a)
{
    std::string out;
    // An empty out marks the first argument, which works because typed gives at least one
    // character for each expression, null included.
    for (; a; a = a->next)
        out += (out.empty() ? "" : ",") + typed(a->expr);
    return out;
}

} // namespace

// Recurses from the outside in. For an int assigned 2.5 it gives Int(2.5:Double): the conversion's
// name is already its type, so it has no suffix, and parentheses have none either.
std::string typed(const Expr *e)
{
    if (!e)
        return "null";
    std::string t = ":" + typeName(e->type);
    switch (e->kind) {
    case VEXAC_ExprScalar: return symName(e->u.sym) + t;
    case VEXAC_ExprConvert: return typeName(e->type) + "(" + typed(e->u.expr) + ")";
    case VEXAC_ExprParen: return "(" + typed(e->u.expr) + ")";
    case VEXAC_ExprUnOp: return std::string(opText(e->u.op)) + typed(e->left.expr) + t;
    case VEXAC_ExprBinOp:
        return "[" + typed(e->left.expr) + opText(e->u.op) + typed(e->right.expr) + "]" + t;
    case VEXAC_ExprFunc: {
        const FuncRef *f = e->u.func;
        // The name comes from the signature if there is one, else from the host's record, else it
        // is a question mark.
        std::string name = f && f->sig ? u8(f->sig->cname, f->sig->cnamelen)
                           : f && f->host && f->host->rec ? u8(f->host->rec->name, f->host->rec->nlen)
                                                          : "?";
        return name + "(" + args(f ? f->args : nullptr) + ")" + t;
    }
    case VEXAC_ExprMeth:
        return symName(e->u.sym) + "(" + args(static_cast<const ArgNode *>(e->args.ptr)) + ")" + t;
    // The subscripts are not shown, so two elements of one array print alike.
    case VEXAC_ExprArr: return symName(e->u.sym) + "[]" + t;
    default: return "kind" + std::to_string(e->kind) + t;
    }
}

} // namespace yaldtest

// The folding pass: operators over numeric literals become the literal of
// their value, conversions of literals to a character type become character
// literals, array subscripts get their temporaries and numeric literal
// arguments of library functions are put into theirs.
#include "sema/fold/fold.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vexa_int.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/log/log.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"
#include "sema/typing/typing.h"
#include "sema/walk/walk.h"

namespace {

QVLogger *foldLogger(comp *c) { return qved_getLogger(c->vexa, VEXA_LOG_HLIR_CONSFOLD); }

Expr *bare(Expr *e)
{
    while (e && e->kind == VEXAC_ExprParen && e->u.expr)
        e = e->u.expr;
    return e;
}

bool isNumericLiteral(Expr *e) { return qved_numericConstantOp(bare(e)) != 0; }
bool isStringLiteral(Expr *e) { return qved_stringConstantOp(bare(e)) != 0; }

// "__THREADID" and the other literals named with two underscores stand for
// values known only at run time.
bool reservedName(const Sym *s) { return s->namelen > 2 && s->name[0] == '_' && s->name[1] == '_'; }

bool isReservedLiteral(Expr *e)
{
    Expr *b = bare(e);
    return isNumericLiteral(b) && reservedName(b->u.sym);
}

std::string asciiOf(const QVChar *t, int64_t n)
{
    std::string s;
    for (int64_t i = 0; i < n; i++) {
        if (t[i] > 0x7f)
            return {};
        s += (char)t[i];
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

bool readInt64(const std::string &s, int64_t &out)
{
    if (s.empty())
        return false;
    const char *b = s.data(), *e = b + s.size();
    if (*b == '+')
        b++;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

bool readDouble(const std::string &s, bool single, double &out)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    out = single ? (double)std::strtof(s.c_str(), &end) : std::strtod(s.c_str(), &end);
    return end && *end == 0 && std::isfinite(out);
}

// The operand's value in the arithmetic type: the value a fold gave it when
// of that type, else read from its text as the run time would convert it.
bool operandValue(const Sym *s, uint32_t type, LiteralValue &out)
{
    out.type = type;
    const auto *lv = static_cast<const LiteralValue *>(s->litval);
    if (lv && lv->type == type) {
        out = *lv;
        return true;
    }
    std::string text = asciiOf(s->name, s->namelen);
    bool integral = s->type >= VEXA_TypeTinyInt && s->type <= VEXA_TypeBigInt;
    int64_t i = 0;
    if (type == VEXA_TypeDouble) {
        if (lv && lv->type == VEXA_TypeInt) {
            out.v.d = (double)lv->v.i;
            return true;
        }
        if (lv && lv->type == VEXA_TypeBigInt) {
            out.v.d = (double)lv->v.b;
            return true;
        }
        if (integral) {
            if (!readInt64(text, i))
                return false;
            out.v.d = (double)i;
            return true;
        }
        return readDouble(text, s->type == VEXA_TypeReal, out.v.d);
    }
    if (lv && lv->type == VEXA_TypeInt && type == VEXA_TypeBigInt) {
        out.v.b = lv->v.i;
        return true;
    }
    if (!integral || !readInt64(text, i))
        return false;
    if (type == VEXA_TypeBigInt)
        out.v.b = i;
    else
        out.v.i = (int32_t)(uint32_t)(uint64_t)i; // only the low 32 bits count
    return true;
}

bool isFloating(uint32_t t) { return t == VEXA_TypeReal || t == VEXA_TypeDouble; }

// The arithmetic type of two literal operands: 0 when folding cannot
// compute in the run time's own arithmetic (decimals, NUMERIC).
uint32_t arithmeticType(uint32_t a, uint32_t b)
{
    auto integral = [](uint32_t t) { return t >= VEXA_TypeTinyInt && t <= VEXA_TypeBigInt; };
    if ((!integral(a) && !isFloating(a)) || (!integral(b) && !isFloating(b)))
        return 0;
    if (isFloating(a) || isFloating(b))
        return VEXA_TypeDouble;
    if (a == VEXA_TypeBigInt || b == VEXA_TypeBigInt)
        return VEXA_TypeBigInt;
    return VEXA_TypeInt;
}

QVChar *poolText(comp *c, const char *s, size_t n)
{
    auto *t = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * (n + 1), 0));
    for (size_t i = 0; i < n; i++)
        t[i] = (QVChar)(unsigned char)s[i];
    t[n] = 0;
    return t;
}

// The literal of a folded value, in the global scope, with the value hung
// on it.  A value that does not fit its type is reported and fails the
// compile; the literal is made all the same.
Expr *literalOf(comp *c, const LiteralValue &value, int overflow, int32_t line)
{
    char buf[100];
    int n = 0;
    switch (value.type) {
    case VEXA_TypeDouble: n = qved_doubleLiteralText(value.v.d, buf, sizeof buf); break;
    case VEXA_TypeInt: n = std::snprintf(buf, sizeof buf, "%d", value.v.i); break;
    default: n = std::snprintf(buf, sizeof buf, "%lld", (long long)value.v.b); break;
    }
    QVChar *text = poolText(c, buf, (size_t)n);
    if (overflow) {
        qvedOutputTypeOverflow(c->vexa, (int32_t)value.type, n, text, 0);
        c->flags |= VEXAC_SEMERR;
    }
    Sym *lit = qved_symlkp(VEXAC_GLOBALSCOPE(c), text, n, VEXA_SymLiteral, value.type,
                           qved_NumericTypeSize(value.type), 0);
    if (lit->storsize == 0 && lit->type == value.type) {
        TypeRec t;
        qved_initType(c, (int32_t)value.type, &t);
        t.length = qved_NumericTypeSize(value.type);
        qved_symSetTypeNoAdjustEncoding(c, lit, &t);
    }
    if (!lit->litval) {
        auto *lv = static_cast<LiteralValue *>(qved_alloc(c, c->pool, sizeof(LiteralValue), QVM_ZERO));
        *lv = value;
        lit->litval = lv;
    }
    lit->flags |= VEXA_SYMF_CONS;
    return qved_newScalar(c, lit, line, c->curMethod);
}

// A fold that was tried and failed after reporting why.
Expr *failedFold(comp *c)
{
    qvedOutputErrLine(c, VEXA_MSG_FOLD_FAILED, c->line);
    if (!c->litMissing) {
        // The missing value "." of the global scope: a DOUBLE that is no constant.
        static const QVChar dot[] = {'.', 0};
        c->litMissing = qved_LiteralSymbol(c, dot, 1, VEXA_TypeDouble, 0, 0);
    }
    return qved_newScalar(c, c->litMissing, c->line, c->curMethod);
}

// The Scalar of the result, or null for "leave it to run time".
Expr *finishFold(comp *c, QVStatus st, const FoldRecord &rec)
{
    if (st == VEXA_FOLD_NOT_FOLDED)
        return nullptr;
    if (st != VEXA_FOLD_OK && st != VEXA_FOLD_OK_INFO)
        return failedFold(c);
    return literalOf(c, rec.result, rec.overflow, c->line);
}

// ---- character literals of converted literals ----------------------------

bool toCharType(uint32_t t)
{
    return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeString;
}

// Whether the text is ASCII; *trailing tells whether it ends in a blank or
// tab, *printing whether it has any other character.
bool asciiText(const QVChar *t, int64_t n, bool *trailing, bool *printing)
{
    *trailing = *printing = false;
    for (int64_t i = 0; i < n; i++) {
        if (t[i] > 0x7f)
            return false;
        *trailing = t[i] == ' ' || t[i] == '\t';
        *printing = *printing || !*trailing;
    }
    return true;
}

// Whether folding turns the conversion e into a character literal (and so
// reads no temporary): what foldConversion replaces, without building it.
bool conversionFolds(const Expr *e)
{
    const Expr *in = e->u.expr;
    while (in && in->kind == VEXAC_ExprParen && in->u.expr)
        in = in->u.expr;
    if (!in || !toCharType(e->type))
        return false;
    if (!qved_numericConstantOp(in) && !qved_stringConstantOp(in))
        return false;
    const Sym *s = in->u.sym;
    // Its name is not its value: the text comes at run time.
    if (qved_numericConstantOp(in) && reservedName(s))
        return false;
    if (isFloating(s->type)) {
        LiteralValue v;
        return operandValue(s, VEXA_TypeDouble, v);
    }
    bool trailing, printing;
    if (!asciiText(s->name, s->namelen, &trailing, &printing))
        return false;
    // A character literal keeps its text whole; digits lose trailing blanks.
    return qved_typeIsChar(s->type) ? !trailing : printing;
}

// A literal symbol made (after the scope held `before` symbols) with the
// same text as `from` takes from's text and gives its own copy back.
void shareText(htbl *scope, Sym *made, uint32_t before, const Sym *from)
{
    if ((uint32_t)made->seen <= before || made->wname == from->wname || made->name != made->wname ||
        made->wnamelen != from->wnamelen || made->namelen != from->namelen || from->name != from->wname ||
        std::memcmp(made->wname, from->wname, sizeof(QVChar) * (size_t)from->wnamelen) != 0)
        return;
    scope->pool->ops->Free(scope->pool, made->wname);
    made->name = made->wname = from->wname;
}

void foldConversion(comp *c, Expr *e)
{
    if (!conversionFolds(e))
        return;
    Expr *lit = bare(e->u.expr);
    const Sym *s = lit->u.sym;
    Sym *chr;
    if (qved_typeIsChar(s->type)) {
        // The literal's own text, quotes included, names the new literal,
        // which a new symbol then shares: a long text is held once.
        htbl *g = VEXAC_GLOBALSCOPE(c);
        uint32_t before = g->nsyms;
        chr = qved_LiteralSymbol(c, s->name, s->namelen, e->type, (int32_t)e->cei, 0);
        shareText(g, chr, before, s);
        VEXA_LOGF(foldLogger(c), 2, VEXA_QV("replacing conversion of a character literal"));
    } else {
        std::string text;
        if (isFloating(s->type)) {
            LiteralValue v;
            operandValue(s, VEXA_TypeDouble, v);
            char buf[64];
            std::snprintf(buf, sizeof buf, "'%.16g'", v.v.d);
            text = buf;
        } else {
            text = asciiOf(s->name, s->namelen);
            text.insert(text.begin(), '\'');
            text.push_back('\'');
        }
        QVChar *t = poolText(c, text.data(), text.size());
        chr = qved_LiteralSymbol(c, t, (int64_t)text.size(), e->type, (int32_t)e->cei, 0);
        VEXA_LOGF(foldLogger(c), 2, VEXA_QV("replacing conversion of literal (%hs)"), text.c_str());
    }
    uint32_t kept = e->flags & (VEXAC_EXPR_VISITED | VEXAC_EXPR_MARKED);
    *e = *lit;
    e->u.sym = chr;
    e->type = chr->type;
    e->length = chr->length;
    e->temp = nullptr;
    e->flags = (e->flags & ~(VEXAC_EXPR_VISITED | VEXAC_EXPR_MARKED)) | kept;
}

// E becomes the folded value, keeping its temporary and, as an argument
// passed by its null state (MISSING of any scalar), that state; a value of
// another type than E's goes through a conversion to E's type.
void replaceByFold(comp *c, Expr *e, Expr *result)
{
    if (result->type != e->type && e->type != VEXA_TypeNone) {
        result = CheckTypeAndConvert(c, result, e->type, 0, VEXA_CEI_DEFAULT);
        // Typing gives a conversion that folds no temporary: it folds here.
        if (result->kind == VEXAC_ExprConvert && !result->temp)
            foldConversion(c, result);
    }
    Sym *temp = e->temp;
    int32_t line = e->line;
    const uint32_t keep = VEXAC_EXPR_VISITED | VEXAC_EXPR_MARKED | VEXAC_EXPR_INDPARM | VEXAC_EXPR_NOCONVERT;
    uint32_t kept = e->flags & keep;
    *e = *result;
    e->temp = temp;
    e->line = line;
    e->flags = (e->flags & ~keep) | kept;
}

// Numeric literal arguments of a library function, also in parentheses
// (a folded operand), are assigned to the argument's temporary, which the
// call then reads and writes.
void literalArgsToTemps(comp *c, Expr *e)
{
    FuncRef *f = e->u.func;
    if (!f || f->sig || !f->host || !f->host->rec || !f->host->rec->h)
        return;
    for (ArgNode *a = f->args; a; a = a->next) {
        Expr *arg = a->expr;
        if (!arg || !isNumericLiteral(arg))
            continue;
        // In parentheses the literal is a folded operator, which keeps the
        // operator's temporary.
        Expr *lit = bare(arg);
        if (arg != lit && !lit->temp)
            continue;
        Sym *temp = arg->temp ? arg->temp : lit->temp ? lit->temp : qved_allocTemp(c, arg, arg->type, VEXA_SymTemp);
        arg->temp = nullptr;
        lit->temp = nullptr;
        Expr *target = qved_newScalar(c, temp, arg->line, arg->method);
        Expr *asg = qved_newBinary(c, VEXAC_ExprAsgn, target, arg);
        asg->type = arg->type;
        asg->length = arg->length;
        asg->temp = temp;
        asg->flags |= VEXAC_EXPR_VISITED;
        a->expr = asg;
    }
}

void subscriptTemps(comp *c, Expr *e)
{
    for (ExprList *l = e->left.list; l; l = l->next)
        if (l->expr && !l->expr->temp)
            l->expr->temp = qved_allocTemp(c, l->expr, VEXA_TypeInt, VEXA_SymTemp);
}

} // namespace

extern "C" {

int qved_doubleLiteralText(double d, char *buf, size_t cap)
{
    auto r = std::to_chars(buf, buf + cap - 3, d);
    size_t n = (size_t)(r.ptr - buf);
    bool plain = std::isfinite(d);
    for (size_t i = 0; i < n && plain; i++)
        if (buf[i] == '.' || buf[i] == 'e')
            plain = false;
    if (plain) {
        buf[n++] = '.';
        buf[n++] = '0';
    }
    buf[n] = 0;
    return (int)n;
}

Expr *qved_BinaryFold(comp *c, uint32_t op, Expr *left, Expr *right)
{
    Expr *l = bare(left), *r = bare(right);
    FoldRecord rec{};
    rec.type = arithmeticType(l->u.sym->type, r->u.sym->type);
    if (!rec.type || !operandValue(l->u.sym, rec.type, rec.left) ||
        !operandValue(r->u.sym, rec.type, rec.right))
        return nullptr;
    return finishFold(c, bfold_doBinArith(c, &rec, op), rec);
}

Expr *qved_UnaryFold(comp *c, uint32_t op, Expr *operand)
{
    const Sym *s = bare(operand)->u.sym;
    FoldRecord rec{};
    rec.type = arithmeticType(s->type, s->type);
    if (!rec.type || !operandValue(s, rec.type, rec.left))
        return nullptr;
    LiteralValue &v = rec.left, &out = rec.result;
    out.type = rec.type;
    switch (op) {
    case VEXAC_ExprPlus: out = v; break;
    case VEXAC_ExprMinus:
        if (rec.type == VEXA_TypeDouble)
            out.v.d = 0.0 - v.v.d;
        else if (rec.type == VEXA_TypeInt)
            rec.overflow = __builtin_sub_overflow(0, v.v.i, &out.v.i);
        else
            rec.overflow = __builtin_sub_overflow((int64_t)0, v.v.b, &out.v.b);
        break;
    case VEXAC_ExprNot: {
        bool zero = rec.type == VEXA_TypeDouble ? v.v.d == 0.0
                    : rec.type == VEXA_TypeInt  ? v.v.i == 0
                                                : v.v.b == 0;
        out.type = VEXA_TypeInt;
        out.v.i = zero ? 1 : 0;
        break;
    }
    default: return nullptr;
    }
    return finishFold(c, VEXA_FOLD_OK, rec);
}

uint32_t FoldExprPost(Expr *expr, visitor *v)
{
    comp *c = static_cast<comp *>(v->payload);
    Expr *e = bare(expr);
    if (!e)
        return 0;
    Sym *keptTemp = e->temp;
    bool binary = e->kind == VEXAC_ExprBinOp && e->left.expr && e->right.expr;
    bool unary = e->kind == VEXAC_ExprUnOp && e->left.expr;
    if ((binary && (isReservedLiteral(e->left.expr) || isReservedLiteral(e->right.expr))) ||
        (unary && isReservedLiteral(e->left.expr)))
        return 0;
    if (e->kind == VEXAC_ExprConvert && e->u.expr &&
        (isNumericLiteral(e->u.expr) || isStringLiteral(e->u.expr))) {
        foldConversion(c, e);
    } else if ((binary && isStringLiteral(e->left.expr) && isStringLiteral(e->right.expr)) ||
               (unary && isStringLiteral(e->left.expr))) {
        // Operators on texts are left to run time.
    } else if ((binary && isNumericLiteral(e->left.expr) && isNumericLiteral(e->right.expr)) ||
               (unary && isNumericLiteral(e->left.expr))) {
        int32_t keptLine = c->line;
        c->line = bare(e->left.expr)->line;
        Expr *r = binary ? qved_BinaryFold(c, e->u.op, e->left.expr, e->right.expr)
                         : qved_UnaryFold(c, e->u.op, e->left.expr);
        c->line = keptLine;
        if (r) {
            VEXA_LOGF(foldLogger(c), 3, VEXA_QV("folded %hs operator %d"),
                      binary ? "binary" : "unary", (int)e->u.op);
            replaceByFold(c, e, r);
            return 0;
        }
    } else if (e->kind == VEXAC_ExprArr) {
        subscriptTemps(c, e);
    } else if (e->kind == VEXAC_ExprFunc) {
        literalArgsToTemps(c, e);
    }
    if (!(e->kind == VEXAC_ExprScalar && e->u.sym && e->u.sym->kind == VEXA_SymLiteral))
        e->temp = keptTemp;
    return 0;
}

Stmt *qved_ConsFold(Stmt *list, comp *c)
{
    QVLogger *l = foldLogger(c);
    VEXA_LOGF(l, 2, VEXA_QV("ConsFold begins"));
    visitor v{};
    v.exprPost = FoldExprPost;
    v.payload = c;
    qved_VisitStmtRange(list, nullptr, &v);
    VEXA_LOGF(l, 2, VEXA_QV("ConsFold ends"));
    return list;
}

} // extern "C"

// The operand rules of folding, for the fold probe.
extern "C" int qved_foldOperandValue(const Sym *s, uint32_t type, LiteralValue *out)
{
    return operandValue(s, type, *out) ? 1 : 0;
}

extern "C" uint32_t qved_foldArithmeticType(uint32_t a, uint32_t b) { return arithmeticType(a, b); }

extern "C" int qved_conversionFolds(const Expr *e) { return e && conversionFolds(e) ? 1 : 0; }

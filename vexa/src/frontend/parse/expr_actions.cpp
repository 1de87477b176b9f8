// Actions of the expression rules.
#include "frontend/parse/expr_actions.h"
#include "frontend/parse/syntax_errors.h"

#include "core/vexa_int.h"
#include "frontend/build/arrays.h"
#include "frontend/build/build_calls.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/build_stmt.h"
#include "frontend/build/declarations.h"
#include "frontend/refs/formats.h"
#include "frontend/scan/literals.h"
#include "frontend/build/native_calls.h"
#include "frontend/refs/packages.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"
#include "host/identifiers/identifiers.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "sema/literal_range.h"
#include "sema/symtab.h"

namespace {

// Builds expression nodes, and the argument, index and WHEN lists that hang from them, out of the
// parts a grammar rule has read. The usual path is to look a name up in the scopes of the compile
// context, hand the text to a builder, release the text and return the node. Errors are reported
// with a message and then qved_semerr, and the action still returns, so the parser has a value to
// go on with. Integers are range-checked in two steps, first by zq_integer and then by
// zq_intLiteral, which relies on the first.
bool isArraySym(const Sym *s) { return s->kind == VEXA_SymArr || s->kind == VEXA_SymParmArr; }

// A variable reference: the whole array for an array, else a Scalar.  A
// symbol found already in scope is the one a lookup there would give.
Expr *reference(comp *c, htbl *scope, Sym *found, const QVChar *name)
{
    // Only a symbol that was found can be an array here; an unknown name goes on to the scalar
    // path.
    if (found && isArraySym(found))
        return WholeArrayExpr(c, found);
    Expr *e = found ? ScalarExpr(c, found)
                    : ScalarExpression(c, scope, name, VEXA_SymVar, VEXA_TypeDouble, 15);
    // A symbol still undefined at its first use becomes a double. The node exists already, so its
    // type and length are taken again from the symbol to keep the two in step.
    if (e && e->u.sym && !(e->u.sym->flags & VEXA_SYMF_DEFINED)) {
        qved_symSetTypeDouble(c, e->u.sym);
        e->type = e->u.sym->type;
        e->length = e->u.sym->length;
    }
    return e;
}

} // namespace

extern "C" {

void zq_free(comp *c, void *p)
{
    // Null is accepted, so optional texts can be passed without a test.
    if (p)
        c->pool->ops->Free(c->pool, p);
}

Expr *zq_expression(comp *c, Expr *e)
{
    // Outside a method there is nothing to mark.
    if (c->curMethod)
        c->curMethod->state |= VEXAC_METH_HASEXPR;
    return e;
}

Expr *zq_notIn(comp *c, Expr *tested, ConsItem *list)
{
    Expr *n = qved_uexpr(c, VEXAC_ExprNot);
    n->left.expr = InExpression(c, tested, list);
    return n;
}

// Builds a call of the function "like" with two arguments, or three when there is an escape. NOT
// LIKE is the same call under a NOT node.
Expr *zq_like(comp *c, Expr *value, Expr *pattern, Expr *escape, int negated)
{
    ArgNode *args = zq_arg(c, value);
    args->next = zq_arg(c, pattern);
    if (escape)
        args->next->next = zq_arg(c, escape);
    QVChar name[8];
    Expr *call = FunctionExpression(c, qved_asciiText(name, "like"), args);
    return negated ? UnaryOp(c, VEXAC_ExprNot, call) : call;
}

Expr *zq_csourceExpr(comp *c, Expr *e, const char *feature)
{
    // The expression comes back whether or not an error was reported, so zq_intLiteral and
    // zq_nstring pass null and use only the check.
    if (qved_optCsource(c)) {
        QVChar text[48];
        qvedOutputErr(c->vexa, VEXA_MSG_NOT_IN_CSOURCE, qved_asciiText(text, feature));
        qved_semerr(c);
    }
    return e;
}

Expr *zq_paren(comp *c, Expr *inner)
{
    // Parentheses keep a node of their own around inner instead of vanishing from the tree.
    Expr *p = qved_pexpr(c);
    p->u.expr = inner;
    return p;
}

Expr *zq_nullExpr(comp *c) { return qved_cexpr(c, qved_nullLiteral(c)); }

// Resolves a name in three steps: the current scope, then the method's own scope if the name is
// among the local names, then the global scope.
Expr *zq_idexpr(comp *c, QVChar *name)
{
    int64_t len = qved_textLen(name);
    Expr *e;
    if (Sym *s = qved_symfnd(VEXAC_CURSCOPE(c), name, len, 1)) {
        e = reference(c, VEXAC_CURSCOPE(c), s, name);
    } else if (c->scopes[VEXAC_SCOPE_LOCALNAMES] &&
               qved_symfnd(c->scopes[VEXAC_SCOPE_LOCALNAMES], name, len, 0) && c->curMethod &&
               c->curMethod->scope) {
        htbl *local = c->curMethod->scope;
        // This lookup may find nothing; reference then passes the name and the method's scope on
        // to ScalarExpression.
        e = reference(c, local, qved_symfnd(local, name, len, 0), name);
    } else {
        e = reference(c, VEXAC_GLOBALSCOPE(c), nullptr, name);
    }
    zq_free(c, name);
    return e;
}

Expr *zq_thisexpr(comp *c, QVChar *name)
{
    // Starts at the global scope and never asks the current one, unlike zq_idexpr.
    Sym *s = qved_symlkp(VEXAC_GLOBALSCOPE(c), name, qved_textLen(name), VEXA_SymVar, VEXA_TypeDouble,
                         8, 1);
    if (!(s->flags & VEXA_SYMF_DEFINED))
        qved_symSetTypeDouble(c, s);
    zq_free(c, name);
    return ScalarExpr(c, s);
}

Sym *zq_firstlast(comp *c, QVChar *name, int last)
{
    Sym *by = qved_dclFirstLast(c, name, qved_textLen(name), last);
    // Released before the tests below, so both ways out have given the name back.
    zq_free(c, name);
    if (!by)
        return nullptr;
    auto *rec = static_cast<FirstLastRec *>(by->info);
    // Null also when the symbol has no record yet, so callers must allow for it.
    return rec ? (last ? rec->last : rec->first) : nullptr;
}

// Marks a whole-array reference as an indexed one with an empty index for each bound: two bounds
// give a list of two nodes whose expressions are not set here. A null symbol, or one that is no
// array, keeps the plain result of WholeArrayExpr.
Expr *zq_allElements(comp *c, Sym *array)
{
    Expr *e = WholeArrayExpr(c, array);
    if (array && isArraySym(array) && array->info) {
        e->flags |= VEXAC_EXPR_ARRAY;
        auto *a = static_cast<ArrayRec *>(array->info);
        // tail is the link to fill next, first the list head and then each node's next, so the
        // first node needs no special case.
        ExprList **tail = &e->left.list;
        for (ArrayBound *b = a->bounds; b; b = b->next) {
            *tail = AllocExprList(c);
            tail = &(*tail)->next;
        }
    }
    return e;
}

ExprList *zq_index(comp *c, Expr *e)
{
    ExprList *n = AllocExprList(c);
    n->expr = e;
    return n;
}

ArgNode *zq_arg(comp *c, Expr *e)
{
    ArgNode *a = AllocArg(c);
    a->expr = e;
    return a;
}

Expr *zq_system(comp *c, QVChar *name, ArgNode *args)
{
    Expr *e = FunctionExpression(c, name, args);
    zq_free(c, name);
    return e;
}

Expr *zq_methexpr(comp *c, QualifiedName *name, ArgNode *args, int attribute)
{
    const QVChar *object = name->s1 ? name->s1 : name->cmp;
    const QVChar *method = qved_nameLast(name);
    Expr *e;
    // Reading an attribute is a call of its getter: for "size" the method called is "get_size".
    // args is not used on this path.
    if (attribute) {
        QVChar buf[264];
        createGetSetName(buf, 264, "get_", method, qved_textLen(method));
        e = MethodCall(c, object, buf, nullptr, 1);
    } else {
        e = MethodCall(c, object, method, args, 0);
    }
    // object and method point into name, so it can go only after the call is built.
    FreeName(c, name);
    return e;
}

Expr *zq_call(comp *c, QVChar *name, ArgNode *args)
{
    Expr *e = nullptr;
    htbl *methods = c->scopes[VEXAC_SCOPE_METHOD];
    // The program's own methods come first, so a method hides a function of the same name. The
    // function is also tried when qved_mexpr yields nothing.
    if (Sym *m = methods ? qved_symfnd(methods, name, qved_textLen(name), 0) : nullptr)
        e = qved_mexpr(c, nullptr, m, args);
    if (!e)
        e = FunctionExpression(c, name, args);
    zq_free(c, name);
    return e;
}

Expr *zq_putCall(comp *c, ArgNode *value, QVChar *format, int justify)
{
    Expr *f = FormatExpression(c, format);
    // justify holds the bit from zq_justify; 0 changes nothing, and without a resolved format it
    // is dropped.
    if (f->u.fmt)
        f->u.fmt->flags |= justify;
    // Overwrites the link, so value must be a single argument and not the head of a longer list.
    value->next = zq_arg(c, f);
    QVChar name[4];
    Expr *e = FunctionExpression(c, qved_asciiText(name, "PUT"), value);
    zq_free(c, format);
    return e;
}

Expr *zq_nullCall(comp *c, ArgNode *arg)
{
    // The flag is set before the call is built, so that the builder already sees it.
    if (arg && arg->expr)
        arg->expr->flags |= VEXAC_EXPR_INDPARM;
    QVChar name[8];
    return FunctionExpression(c, qved_asciiText(name, "NULL"), arg);
}

Expr *zq_sql(comp *c, QVChar *text)
{
    int64_t n = qved_textLen(text);
    // The first and last characters are replaced, not added to, so the text must arrive with its
    // delimiters: abc between any two delimiters becomes "abc" in double quotes.
    if (n >= 1) {
        text[0] = '"';
        text[n - 1] = '"';
    }
    Expr *lit = LiteralExpression(c, text, VEXA_TypeString, VEXA_SYMF_NATIONAL);
    QVChar name[8];
    Expr *e = FunctionExpression(c, qved_asciiText(name, "SQLSUB"), zq_arg(c, lit));
    zq_free(c, text);
    return e;
}

// Unlike zq_system, this takes a constant C string and so has no text to release.
Expr *zq_keywordCall(comp *c, const char *keyword, ArgNode *args)
{
    QVChar name[24];
    return FunctionExpression(c, qved_asciiText(name, keyword), args);
}

Expr *zq_new(comp *c, ScopeQual *scope, QualifiedName *clsName, ArgNode *args)
{
    // A reference to the slot itself, so a table created here stays in the context for later
    // lookups.
    htbl *&classes = c->scopes[VEXAC_SCOPE_CLASS];
    if (!classes)
        classes = qved_allocHash(c, c->pool, 256);
    const QVChar *full = clsName->cmp ? clsName->cmp : qved_nameLast(clsName);
    Sym *cls = qved_symlkp(classes, full, qved_textLen(full), VEXA_SymVar, VEXA_TypeNone, 0, 1);
    // Must come before cls->info is read, since the package record tested below is found there.
    LoadPackage(c, cls, clsName, nullptr);
    Sym *ctor = nullptr;
    auto *pkg = static_cast<PackageRec *>(cls->info);
    if (pkg && pkg->program && pkg->methods) {
        // The class is looked up by its full name, but the constructor by the last part alone.
        // ctor stays null when the package has no such method.
        const QVChar *own = qved_nameLast(clsName);
        ctor = qved_symfnd(pkg->methods, own, qved_textLen(own), 0);
        ConstructDNI(c, pkg);
    } else {
        qvedOutputErr(c->vexa, VEXA_MSG_NO_PACKAGE_PROG, cls->namelen, cls->name);
        qved_semerr(c);
    }
    // Built after an error too, with a null constructor, so the parse still gets an expression.
    Expr *e = qved_nexpr(c, cls, ctor, args, VEXAC_CURSCOPE(c));
    if (scope) {
        e->newMark = (int16_t)scope->kind;
        e->left.sym = scope->obj;
    }
    FreeName(c, clsName);
    return e;
}

QVChar *zq_numberFormat(comp *c, QVChar *number)
{
    int64_t n = qved_textLen(number);
    // Room for the "F", the n characters and the end mark: "8.2" has n = 3, takes 5 units and
    // becomes "F8.2".
    auto *t = static_cast<QVChar *>(qved_alloc(c, c->pool, sizeof(QVChar) * (size_t)(n + 2), 0));
    t[0] = 'F';
    for (int64_t i = 0; i < n; i++)
        t[i + 1] = number[i];
    t[n + 1] = 0;
    zq_free(c, number);
    return t;
}

int zq_justify(comp *c, QVChar *letter)
{
    int64_t n = qved_textLen(letter);
    n = qved_NormalizeAllIdents(letter, n);
    int just = 0;
    if (n == 1) {
        // Only lower-case letters are listed, so a capital depends on the normalization above. The
        // values are separate bits because zq_putCall ORs them into the format's flags.
        switch (letter[0]) {
        case 'l': just = 1; break;
        case 'c': just = 2; break;
        case 'r': just = 4; break;
        default: break;
        }
    }
    // Reached for an unknown letter, an empty text or a longer word; the caller gets 0.
    if (!just) {
        qvedOutputErr(c->vexa, VEXA_MSG_BAD_JUSTIFY, (int)n, letter);
        qved_semerr(c);
    }
    zq_free(c, letter);
    return just;
}

Expr *zq_select(comp *c, Expr *selector, WhenNode *whens, Expr *otherwise)
{
    Expr *e = qved_expr(c, VEXAC_ExprSel);
    e->left.expr = selector;
    e->right.ptr = whens;
    e->args.expr = otherwise;
    return e;
}

WhenNode *zq_whenExprList(WhenNode *first, WhenNode *rest)
{
    LastWhen(first)->next = rest;
    return first;
}

WhenNode *zq_whenExprResult(WhenNode *whens, Expr *result)
{
    // Only the last node of the list carries the result: in "when (1, 2) x" it sits on the node
    // for 2, and a reader at 1 must follow next to find it. So the result has to be attached
    // before zq_whenExprList joins further WHENs on.
    LastWhen(whens)->spare = result;
    return whens;
}

WhenNode *zq_whenExpr(comp *c, Expr *cond, WhenNode *next)
{
    WhenNode *w = AllocWhen(c);
    w->when.expr = cond;
    w->next = next;
    return w;
}

Expr *zq_numLiteral(comp *c, QVChar *text)
{
    Expr *e = LiteralExpression(c, text, VEXA_TypeDouble, 0);
    zq_free(c, text);
    return e;
}

Expr *zq_intLiteral(comp *c, QVChar *text)
{
    Expr *e;
    // The limit is that of a 32-bit signed integer: 5 becomes an INT, 3000000000 a BIGINT.
    if (!qved_IntOverflow(c, text, 0x7fffffffu)) {
        e = LiteralExpression(c, text, VEXA_TypeInt, 0);
    } else {
        // Beyond 64 bits was reported when the integer was read.
        zq_csourceExpr(c, nullptr, "big integers_");
        e = LiteralExpression(c, text, VEXA_TypeBigInt, 0);
    }
    zq_free(c, text);
    return e;
}

Expr *zq_decLiteral(comp *c, QVChar *text)
{
    int64_t n = qved_textLen(text);
    Sym *s = DecimalSym(c, text, n);
    if (!s) {
        // The message leaves out the first three characters: a text of 10 shows the last 7, and
        // one of three or fewer shows nothing.
        qvedOutputErr(c->vexa, VEXA_MSG_BAD_DECIMAL_LIT, (int)(n > 3 ? n - 3 : 0),
                      n > 3 ? text + 3 : text + n);
        qved_semerr(c);
    }
    Expr *e = qved_cexpr(c, s);
    zq_free(c, text);
    return e;
}

// A CHAR literal whose text is not all ASCII counts in characters, as a
// CHAR variable of the same encoding does, when that encoding takes more
// than one byte a character: its bytes are not its characters.
static bool multibyteCharLiteral(comp *c, const QVChar *text, int64_t n)
{
    bool ascii = true;
    for (int64_t i = 0; i < n && ascii; i++)
        ascii = text[i] < 0x80;
    if (ascii)
        return false;
    // Asks what type a CHAR variable would get: if the adjustment turns it into VEXA_TypeString,
    // the literal must follow.
    TypeRec t;
    qved_initType(c, VEXA_TypeCharString, &t);
    qved_adjustEncoding(c, &t);
    return t.type == VEXA_TypeString;
}

Expr *zq_stringLiteral(comp *c, QVChar *text, int national)
{
    int64_t n = qved_textLen(text);
    // n still counts the two delimiters, so abc in quotes is checked as 5.
    EnforceLiteralStringLength(c, n);
    if (n >= 1) {
        // Either kind of quote is brought to the single quote before the literal is built.
        text[0] = '\'';
        text[n - 1] = '\'';
    }
    Expr *e;
    if (national)
        e = LiteralExpression(c, text, VEXA_TypeString, VEXA_SYMF_NATIONAL);
    else if (multibyteCharLiteral(c, text, n))
        e = LiteralExpression(c, text, VEXA_TypeString, 0);
    else
        e = LiteralExpression(c, text, VEXA_TypeCharString, 0);
    zq_free(c, text);
    return e;
}

Expr *zq_binLiteral(comp *c, QVChar *text)
{
    Expr *e = LiteralExpression(c, text, VEXA_TypeBinary, 0);
    zq_free(c, text);
    return e;
}

Expr *zq_dateTimeLiteral(comp *c, QVChar *text, uint32_t type)
{
    Expr *e = DateTimeExpr(c, text, type);
    zq_free(c, text);
    return e;
}

QVChar *zq_number(comp *c, QVChar *text)
{
    // Only reports; the text goes back unchanged and still has to be released by whoever uses it.
    if (qved_DoubleOverflow(c, text)) {
        qvedOutputTypeOverflow(c->vexa, VEXA_TypeDouble, qved_textLen(text), text, 0);
        qved_semerr(c);
    }
    return text;
}

QVChar *zq_integer(comp *c, QVChar *text)
{
    // The limit is 2^63 - 1. zq_intLiteral counts on this check and does not report such a value
    // again.
    if (qved_IntOverflow(c, text, 0x7fffffffffffffffu)) {
        qvedOutputTypeOverflow(c->vexa, VEXA_TypeBigInt, qved_textLen(text), text, 0);
        qved_semerr(c);
    }
    return text;
}

QVChar *zq_nstring(comp *c, QVChar *text)
{
    zq_csourceExpr(c, nullptr, "nchars");
    return text;
}

QVChar *zq_missingText(comp *c)
{
    static const QVChar dot[] = {'.', 0};
    // A copy, since the receiver may release it with zq_free, which must never be given the static
    // array.
    return zq_strdup(c, dot);
}

QVChar *zq_keywordName(comp *c, QVChar *text)
{
    // The word operators (ge, ne, and, ...) may name things; the symbol
    // spellings of the comparisons share their tokens but never do.
    const bool word = text && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
    // A null text counts as no word and yields an empty name after the error.
    if (!word) {
        vexa_yyerrorNotAName(c, text);
        static const QVChar none[] = {0};
        return zq_strdup(c, text ? text : none);
    }
    return zq_strdup(c, text);
}

QVChar *zq_identifier(comp *c, QVChar *text)
{
    // One underscore is allowed: "_x" passes and "__x" is reported. The text is returned in both
    // cases.
    if (text && text[0] == '_' && text[1] == '_') {
        qvedOutputErr(c->vexa, VEXA_MSG_RESERVED_NAME, c->line);
        qved_semerr(c);
    }
    return text;
}

} // extern "C"

// Function calls of built-in and host functions, IN tests, PUT items and
// method calls on objects and threads.
#include "frontend/build/build_calls.h"

#include <cstring>
#include <initializer_list>

#include "core/vexa_int.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_opts.h"
#include "frontend/build/varlists.h"
#include "frontend/build/build_stmt.h"
#include "frontend/refs/formats.h"
#include "host/fnclib_lookup.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "frontend/compile_services.h"
#include "sema/symtab.h"
#include "values/builtin_table.h"

namespace {

bool equalsWord(const QVChar *t, int64_t n, const char *word)
{
    int64_t i = 0;
    for (; word[i]; i++)
        if (i >= n || t[i] != (unsigned char)word[i])
            return false;
    return i == n;
}

// The first row named like this without regard to case; rows of the
// C-source set count only in C-source mode.
const FuncSig *builtinRow(const QVChar *name, int64_t len, bool csource)
{
    for (const FuncSig *r = yaldfsigs; r->namelen; r++) {
        if ((r->flags & VEXA_FSIG_CSOURCE) && !csource)
            continue;
        if (qved_textEqualNoCase(r->name, r->namelen, name, len))
            return r;
    }
    return nullptr;
}

void refuse(comp *c, int64_t len, const QVChar *name)
{
    qvedOutputErr(c->vexa, VEXA_MSG_FUNCTION_NAME, (int)len, name);
    qved_semerr(c);
}

// The host function table of the instance: one record per name ever asked
// for, kept for the instance's life.
VEXAC_FUNC_H *hostFunction(comp *c, const QVChar *name, int64_t len)
{
    VEXA_INT *v = c->vexa;
    if (!v)
        return nullptr;
    if (!v->hostFuncs)
        v->hostFuncs = qved_allocHash(c, v->pool ? v->pool : c->pool, 256);
    htbl *table = v->hostFuncs;
    table->c = c; // the compile that uses the table now
    if (Sym *s = qved_symfnd(table, name, len, 0))
        if (s->info)
            return static_cast<VEXAC_FUNC_H *>(s->info);

    QVChar asked[VEXA_FUNCNAME_MAX + 2];
    int64_t alen = len;
    for (int64_t i = 0; i < len; i++)
        asked[i] = name[i];
    asked[alen] = 0;
    struct QVFncStr_S *h = qved_fnclibLookup(v, asked, alen);
    if (!h) {
        asked[alen++] = '#';
        asked[alen] = 0;
        // A name that needed the "#" is kept under it: its record (and
        // the counts of its errors) serves every later call.
        if (Sym *s = qved_symfnd(table, asked, alen, 0))
            if (s->info)
                return static_cast<VEXAC_FUNC_H *>(s->info);
        h = qved_fnclibLookup(v, asked, alen);
    }
    QVPool *pool = qved_progPool(c);
    auto *rec = static_cast<VEXAC_FUNC_H *>(qved_alloc(c, pool, sizeof(VEXAC_FUNC_H), QVM_ZERO));
    rec->num = (int32_t)table->nsyms;
    rec->name = qved_textDup(c, pool, asked, alen);
    rec->nlen = (int32_t)alen;
    rec->h = h;
    Sym *s = qved_symlkp(table, asked, alen, VEXA_SymLiteral, VEXA_TypeFunc, 0, 0);
    s->info = rec;
    return rec;
}

Expr *lookupCall(comp *c, const QVChar *name, ArgNode *args, bool allowInternal)
{
    int64_t len = qved_textLen(name);
    Expr *e = qved_fexpr(c, nullptr);
    if (len > VEXA_FUNCNAME_MAX) {
        refuse(c, len, name);
        return e;
    }
    const QVChar *look = name;
    int64_t llen = len;
    if (len >= 2 && name[0] == '"' && name[len - 1] == '"') {
        look = name + 1;
        llen = len - 2;
    }
    auto *ref = static_cast<FuncRef *>(qved_alloc(c, c->pool, sizeof(FuncRef), QVM_ZERO));
    ref->sig = builtinRow(look, llen, qved_optCsource(c) != 0);
    uint32_t flags = ref->sig ? ref->sig->flags : 0;
    if (ref->sig) {
        QVChar lower[8];
        if (qved_textEqualNoCase(look, llen, qved_asciiText(lower, "dmran"), 5))
            c->flags |= VEXAC_NONDETERM;
    }
    if ((!ref->sig || (flags & VEXA_FSIG_HOSTLIB)) && !qved_optCsource(c)) {
        VEXAC_FUNC_H *rec = hostFunction(c, look, llen);
        if (rec && rec->h) {
            // A random function makes the program's results vary from run to run.
            if (rec->h->descriptor && (rec->h->descriptor->flags & QVFNC_NONDETERM))
                c->flags |= VEXAC_NONDETERM;
            auto *node =
                static_cast<HostFuncNode *>(qved_alloc(c, c->pool, sizeof(HostFuncNode), QVM_ZERO));
            node->rec = rec;
            ref->host = node;
        }
    }
    if (!ref->sig && !ref->host) {
        c->pool->ops->Free(c->pool, ref);
        refuse(c, len, name);
        return e;
    }
    if (ref->sig && (flags & VEXA_FSIG_INTERNAL) && !allowInternal)
        refuse(c, len, name);
    ref->args = args;
    e->u.func = ref;
    return e;
}

ArgNode *argOf(comp *c, Expr *e)
{
    ArgNode *a = AllocArg(c);
    a->expr = e;
    return a;
}

Expr *wrap(comp *c, const char *fn, Expr *inner)
{
    QVChar name[8];
    return FunctionExpression(c, qved_asciiText(name, fn), argOf(c, inner));
}

// The functions of any number of arguments whose value is the same when a
// run of their last arguments is replaced by the function of that run.
bool nestsItsArguments(const QVChar *name)
{
    int64_t len = qved_textLen(name);
    QVChar word[8];
    for (const char *w : {"max", "min", "sum", "cats"})
        if (qved_textEqualNoCase(name, len, qved_asciiText(word, w), int64_t(std::strlen(w))))
            return true;
    return false;
}

// Arguments a call of such a function takes before the rest go to an inner
// call of it: each argument may take a few arguments of the C call, and a
// C compiler takes a few hundred.
constexpr int32_t kArgumentsPerCall = 64;

} // namespace

extern "C" {

Expr *FunctionExpression(comp *c, const QVChar *name, ArgNode *args)
{
    if (nestsItsArguments(name)) {
        int32_t n = 1;
        ArgNode *last = args;
        for (; last && last->next && n < kArgumentsPerCall - 1; last = last->next) n++;
        if (last && last->next && last->next->next) {
            ArgNode *rest = last->next;
            last->next = argOf(c, FunctionExpression(c, name, rest));
        }
    }
    return lookupCall(c, name, args, false);
}

Expr *FunctionExpressionInternal(comp *c, const QVChar *name, ArgNode *args)
{
    return lookupCall(c, name, args, true);
}

Expr *InExpression(comp *c, Expr *tested, ConsItem *constants)
{
    ExprList *values = ExpandConsList(c, constants);
    FreeConsList(c, constants);
    ArgNode *head = argOf(c, tested), *tail = head;
    while (values) {
        ExprList *next = values->next;
        tail->next = argOf(c, values->expr);
        tail = tail->next;
        c->pool->ops->Free(c->pool, values);
        values = next;
    }
    QVChar name[4];
    return FunctionExpression(c, qved_asciiText(name, "in"), head);
}

Expr *PutExpression(comp *c, Expr *value, Expr *format)
{
    ArgNode *args = argOf(c, value);
    args->next = argOf(c, format);
    QVChar name[4];
    Expr *call = FunctionExpression(c, qved_asciiText(name, "PUT"), args);
    if (format && (format->flags & VEXAC_EXPR_FMT_COLON)) {
        call = wrap(c, "TRIM", wrap(c, "LEFT", call));
        call->flags |= VEXAC_EXPR_FMT_COLON | VEXAC_EXPR_FMT_DELIM;
    }
    if (format && format->u.fmt && (qved_formatFlags(format) & 64))
        call->flags |= VEXAC_EXPR_FMT_BINOUT;
    return call;
}

Expr *MethodCall(comp *c, const QVChar *object, const QVChar *method, ArgNode *args,
                 int attribute)
{
    int64_t olen = qved_textLen(object), mlen = qved_textLen(method);
    Sym *obj = qved_symfnd(VEXAC_CURSCOPE(c), object, olen, 1);
    if (obj && obj->type == VEXA_TypeThread) {
        auto *info = static_cast<ThreadObjInfo *>(obj->info);
        Sym *m = (info && info->scope) ? qved_symfnd(info->scope, method, mlen, 0) : nullptr;
        if (!m) {
            qvedOutputErr(c->vexa, VEXA_MSG_NO_THREAD_METHOD, (int)mlen, method);
            qved_semerr(c);
        }
        return qved_texpr(c, obj, m, args);
    }
    if (!obj || obj->type != VEXA_TypeObj) {
        qvedOutputErr(c->vexa, VEXA_MSG_NO_OBJECT, c->line, (int)olen, object);
        qved_semerr(c);
    }
    if (!qved_validObject(obj))
        return qved_mexpr(c, obj, nullptr, args);
    Sym *cls = static_cast<ObjInfo *>(obj->info)->cls;
    if (!cls || !cls->info) {
        qvedOutputErr(c->vexa, VEXA_MSG_NO_OBJECT, c->line, (int)olen, object);
        qved_semerr(c);
        return qved_mexpr(c, obj, nullptr, args);
    }
    if (qved_textEqualNoCase(method, mlen, cls->name, cls->namelen)) {
        qvedOutputErr(c->vexa, VEXA_MSG_METHOD_IS_CLASS, (int)mlen, method);
        qved_semerr(c);
        return qved_mexpr(c, obj, nullptr, args);
    }
    Sym *m = packageFindFunctionSym(cls->info, c, method, mlen);
    if (equalsWord(method, mlen, "delete"))
        return qved_delexpr(c, obj, m, args);
    if (m)
        return qved_mexpr(c, obj, m, args);
    if (attribute && mlen > 4)
        qvedOutputErr(c->vexa, VEXA_MSG_NO_ATTRIBUTE, (int)(mlen - 4), method + 4);
    else
        qvedOutputErr(c->vexa, VEXA_MSG_NO_METHOD, (int)mlen, method);
    qved_semerr(c);
    return qved_mexpr(c, obj, nullptr, args);
}

} // extern "C"

// Wrapper methods of a host-extension package: one yald method per method
// the extension describes, whose body calls the extension's method with
// the parameters.
#include "frontend/refs/packages.h"

#include <cstdio>

#include "core/vexa_int.h"
#include "frontend/build/arrays.h"
#include "frontend/build/build_expr.h"
#include "frontend/build/build_stmt.h"
#include "values/decimal/decimal_link.h"
#include "frontend/build/methods.h"
#include "frontend/refs/qualified_names.h"
#include "frontend/build/varlists.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/text/qvtext.h"
#include "host/run/rtpool.h"
#include "sema/symtab.h"

namespace {

// Default length of a character or binary return value.
constexpr int64_t kExtReturnLength = 200;

// A counted name that borrows its text from the instance, so it must not be used after packageName
// is gone.
struct PkgName {
    int32_t len;
    const QVChar *text;
};

PkgName packageName(comp *c)
{
    const QVString *p = c->vexa ? c->vexa->packageName : nullptr;
    // Without an instance or a name the result is an empty text of length 0, so messages can print
    // it with no null test.
    return p ? PkgName{(int32_t)p->length, p->text} : PkgName{0, VEXA_QV("")};
}

bool isCharOrBinaryCode(int32_t t)
{
    // These codes get the default length as return values, and as in_out parameters they bring a
    // message when a length is described.
    switch (t) {
    case QVTS_CHAR: case QVTS_VARCHAR: case QVTS_WCHAR: case QVTS_WVARCHAR:
    case QVTS_BINARY: case QVTS_VARBINARY: case -12:
        return true;
    default:
        return false;
    }
}

bool enableDecimal(comp *c)
{
    // Zero means decimal support is there. Otherwise the compile is marked as failed, and since
    // both callers here ignore the result, the type is still filled in.
    if (qved_compileEnableDecimal(c->vexa) == 0)
        return true;
    c->flags |= VEXAC_SEMERR;
    return false;
}

// The class of a package-typed value: split, found or made, loaded.
Sym *extClass(comp *c, const QVChar *dotted)
{
    QualifiedName *n = nameCreateFromString(c, dotted);
    htbl *&classes = c->scopes[VEXAC_SCOPE_CLASS];
    if (!classes)
        classes = qved_allocHash(c, c->pool, 256);
    // The class is looked up by the cmp text of the split name. LoadPackage is called even when
    // the class was in the table before.
    Sym *cls = qved_symlkp(classes, n->cmp, zwStrTLen(n->cmp), VEXA_SymClass, VEXA_TypeNone, 0, 1);
    LoadPackage(c, cls, n, nullptr);
    return cls;
}

// The type of a described parameter; false when its code has no yald form.
bool parmType(comp *c, const VexaExtParm *p, TypeRec *t)
{
    // Tested before the type code, which is not read for such a parameter.
    if (p->flags & VEXA_XPARM_VARINFO) {
        qved_initType(c, VEXA_TypeVarinfo, t);
        t->length = 0;
        return true;
    }
    qved_initType(c, qved_qvtsType2vexaType(c->vexa, p->sqltype), t);
    if (qved_qvtsTypeIsVarying(p->sqltype))
        t->flags |= VEXA_SYMF_VARYING;
    bool inout = p->flags & VEXA_XPARM_INOUT;
    // A described length of 0 means none was given: an in_out parameter then stays at 0 and any
    // other gets 0x7fffffff. A given length, say 40, is used for both.
    int64_t open = p->length ? p->length : (inout ? 0 : 0x7fffffff);
    switch (p->sqltype) {
    case -12: t->length = 8; break;
    case QVTS_VARCHAR: t->length = open; t->cei = c->vexa->cei; break;
    case QVTS_WVARCHAR: t->length = open; t->cei = 27; break;
    case QVTS_VARBINARY: t->length = open; break;
    case QVTS_WCHAR: t->length = p->length; t->cei = 27; break;
    case QVTS_CHAR: t->length = p->length; t->cei = c->vexa->cei; break;
    case QVTS_BINARY: t->length = p->length; break;
    // For the integer codes the length is a count of decimal digits: the largest SMALLINT, 32767,
    // has 5.
    case QVTS_TINYINT: t->length = 3; break;
    case QVTS_SMALLINT: t->length = 5; break;
    case QVTS_INTEGER: case QVTS_TYPE_DATE: t->length = 10; break;
    case QVTS_REAL: t->length = 9; break;
    case QVTS_DOUBLE: t->length = 15; break;
    case QVTS_BIGINT: case QVTS_TYPE_TIME: case QVTS_TYPE_TIMESTAMP: t->length = 19; break;
    case QVTS_DECIMAL: case QVTS_NUMERIC:
        t->length = 0;
        t->scale = 0;
        enableDecimal(c);
        break;
    default:
        return false;
    }
    return true;
}

// The type of the return value; false after a report.
bool returnType(comp *c, const VexaExtMethod *d, TypeRec *t)
{
    int32_t code = d->retSqlType;
    // The package code is handled before the general conversion. A description without a class
    // name gives an object type whose class is null.
    if (code == QVTS_YALD_PACKAGE) {
        qved_initType(c, VEXA_TypeObj, t);
        t->cls = d->retClass ? extClass(c, d->retClass) : nullptr;
        return true;
    }
    qved_initType(c, code == QVTS_TYPE_NULL ? VEXA_TypeNone : qved_qvtsType2vexaType(c->vexa, code), t);
    if (qved_qvtsTypeIsVarying(code))
        t->flags |= VEXA_SYMF_VARYING;
    switch (code) {
    case QVTS_TINYINT: case QVTS_SMALLINT: case QVTS_INTEGER: case QVTS_BIGINT: case QVTS_REAL:
    case QVTS_DOUBLE:
        t->length = qved_NumericTypeSize((uint32_t)t->type);
        return true;
    case QVTS_DECIMAL: case QVTS_NUMERIC:
        t->length = 0;
        t->scale = 0;
        enableDecimal(c);
        return true;
    case QVTS_TYPE_NULL: t->length = 0; return true;
    case QVTS_TYPE_DATE: t->length = 10; return true;
    case QVTS_TYPE_TIME: t->length = 8; return true;
    case QVTS_TYPE_TIMESTAMP: t->length = 19; return true;
    default:
        if (isCharOrBinaryCode(code)) {
            // No length is read from the description for a character or binary result, so the
            // fixed default is used.
            t->length = kExtReturnLength;
            return true;
        }
        // For a code without a yald form, t keeps what the conversion gave. The caller carries on
        // with it, and the SEMERR flag is what records the failure.
        PkgName pk = packageName(c);
        qvedOutputErr(c->vexa, VEXA_MSG_EXT_RETURN_TYPE, code, (int32_t)d->namelen, d->name, pk.len, pk.text);
        c->flags |= VEXAC_SEMERR;
        return false;
    }
}

// The parameters of one method, in order; the list ends at a refused
// in_out parameter.
SList *extParms(comp *c, const VexaExtMethod *d)
{
    // tail points at the link to be filled next, so the first node needs no special case and a
    // skipped parameter leaves no gap.
    SList *first = nullptr, **tail = &first;
    uint32_t pkgParms = 0;
    PkgName pk = packageName(c);
    bool returns = d->retSqlType != QVTS_TYPE_NULL;
    for (const VexaExtParm *p = d->parms; p; p = p->next) {
        bool inout = p->flags & VEXA_XPARM_INOUT;
        Sym *s = nullptr;
        if (p->sqltype == QVTS_YALD_PACKAGE) {
            TypeRec t;
            qved_initType(c, VEXA_TypeObj, &t);
            // For a package parameter the described name is the class, so the parameter gets a
            // made-up name. The counter moves for package parameters only: the first is __p1 even
            // if it comes third in the list.
            t.cls = extClass(c, p->name);
            char buf[24];
            int n = std::snprintf(buf, sizeof buf, "__p%u", ++pkgParms);
            QVChar name[24];
            // Runs up to and including n, so the NUL is copied too; createParm finds the length by
            // looking for it.
            for (int i = 0; i <= n; i++)
                name[i] = (QVChar)(unsigned char)buf[i];
            s = createParm(c, inout ? VEXA_SYMF_BYREF : 0, 0, &t, name, nullptr);
            if (s) s->flags |= VEXA_SYMF_GENERATED;
        } else {
            htbl *scope = VEXAC_CURSCOPE(c);
            // Asked before the lookup below, which would hand back the existing symbol and put one
            // symbol in the list twice. The repeated parameter is left out.
            if (Sym *old = qved_symfnd(scope, p->name, p->namelen, 0)) {
                qvedSymOutputErr(c, VEXA_MSG_PARM_TWICE, old);
                c->flags |= VEXAC_SEMERR;
                continue;
            }
            TypeRec t;
            if (!parmType(c, p, &t)) {
                // Only this parameter is dropped. The loop goes on, so problems with later
                // parameters are reported in the same compile.
                qvedOutputErr(c->vexa, VEXA_MSG_EXT_PARM_TYPE, p->sqltype, (int32_t)p->namelen, p->name,
                              (int32_t)d->namelen, d->name, pk.len, pk.text);
                c->flags |= VEXAC_SEMERR;
                continue;
            }
            bool array = p->flags & VEXA_XPARM_ARRAY;
            s = qved_symlkp(scope, p->name, p->namelen, array ? VEXA_SymParmArr : VEXA_SymParm,
                            VEXA_TypeNone, 0, 0);
            if (inout) {
                // A method that returns a value may not have such a parameter as well. The loop is
                // left before a node is made, so the list holds just the parameters that came
                // earlier.
                if (returns) {
                    qvedOutputErr(c->vexa, VEXA_MSG_EXT_INOUT_RET, (int32_t)d->namelen, d->name, pk.len,
                                  pk.text, qved_TypeText(&t), (int32_t)p->namelen, p->name);
                    c->flags |= VEXAC_SEMERR;
                    break;
                }
                s->flags |= VEXA_SYMF_BYREF;
                // Only a message: the compile is not marked as failed and the parameter is made as
                // described.
                if (isCharOrBinaryCode(p->sqltype) && p->length)
                    qvedOutputErr(c->vexa, VEXA_MSG_EXT_INOUT_LEN, (int32_t)d->namelen, d->name, pk.len,
                                  pk.text, (int32_t)p->namelen, p->name, qved_QVTSTypeText(p->sqltype),
                                  (int32_t)p->length);
            }
            if (array) {
                ArrayRec *arr = AllocArray(c, 0);
                if (p->flags & VEXA_XPARM_VARARRAY)
                    arr->flags |= VEXA_ARRF_ALIAS;
                // The record has to hang on the symbol first, since qved_ArrBoundCheck is handed
                // only the symbol.
                s->info = arr;
                qved_ArrBoundCheck(c, s, 0);
                s->flags |= VEXA_SYMF_BYREF;
            }
            qved_symSetTypeNoAdjustEncoding(c, s, &t);
            s->flags |= VEXA_SYMF_DECLARED;
        }
        SList *node = AllocSlist(c);
        node->u.sym = s;
        *tail = node;
        tail = &node->next;
    }
    return first;
}

// The body: the extension's method called with the parameters.
Stmt *extBody(comp *c, MethodRec *m, const TypeRec *ret)
{
    ArgNode *args = nullptr, **tail = &args;
    // Reads m->parms rather than the list extParms returned, so MethodName must have run before.
    for (SList *p = m->parms; p; p = p->next) {
        ArgNode *a = AllocArg(c);
        a->expr = p->u.sym->kind == VEXA_SymParmArr ? WholeArrayExpr(c, p->u.sym) : qved_cexpr(c, p->u.sym);
        *tail = a;
        tail = &a->next;
    }
    // The call names the wrapper's own symbol, which MethodName has stored in m->sym.
    Expr *call = qved_mexpr(c, nullptr, m->sym, args);
    // A constructor needs the second test: FlagSpecialMeth has turned its return type from none
    // into the package's object, so the type alone would choose a return statement.
    bool plain = ret->type == VEXA_TypeNone || (m->kindFlags & VEXAC_MKIND_CTOR);
    Stmt *s = AllocStmt(c, plain ? VEXAC_StmtVoid : VEXAC_StmtReturn);
    if (plain) {
        s->u.voids.expr = call;
    } else {
        s->u.ret.value = call;
        s->u.ret.method = m;
    }
    return s;
}

} // namespace

extern "C" {

Stmt *createMethods4Ext(comp *c)
{
    Stmt *first = nullptr, *last = nullptr;
    for (VexaExtMethod *d = c->extMethods; d; d = d->next) {
        Stmt *st = AllocStmt(c, VEXAC_StmtMethod);
        if (last) {
            last->next = st;
            st->prev = last;
        } else {
            first = st;
        }
        last = st;
        c->curStmt = st;
        MethodRec *m = &st->u.method;
        // Opened before the parameters are read, because extParms enters them in the current
        // scope. The PopScope at the end of the pass closes it.
        PushScope(c, &m->scope);
        m->kindFlags |= VEXAC_MKIND_EXTENSION;
        m->extMethod = d;
        QVChar *name = qved_textDup(c, c->pool, d->name, d->namelen);
        // createParm reads this for its message about in_out lengths. It is cleared after the body
        // is built, so a later header is not reported under this name.
        c->methHeaderName = name;

        SList *parms = extParms(c, d);
        TypeRec ret;
        returnType(c, d, &ret);
        // The order matters: FlagSpecialMeth may change ret for a constructor, MethodName then
        // records symbol and parameters, and SetupMethReturn makes the return variable from the
        // final ret. extBody relies on all three.
        FlagSpecialMeth(c, st, name, d->namelen, &ret);
        MethodName(c, st, name, d->namelen, parms, &ret);
        SetupMethReturn(c, st, &ret);
        Stmt *body = extBody(c, m, &ret);
        m->first = m->last = body;
        c->methHeaderName = nullptr;
        PopScope(c);
    }
    return first;
}

} // extern "C"

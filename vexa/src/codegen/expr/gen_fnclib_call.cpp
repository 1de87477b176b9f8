/*
 * gen_fnclib_call.cpp - calls of functions of the host function library:
 * one block per call that fills the call site's parameter block (numbers
 * by address, texts as X_STRINGs), calls the function record's entry in the
 * form its descriptor gives, checks the status and sets the result's
 * indicator, or the text result's length and blank fill.
 */
#include <string.h>

#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_call.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "core/fnclib.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "sema/sema_messages.h"

namespace {

bool ansi(comp *c) { return qved_pfTest(c->vexa, VEXA_PF_ANSIMODE) != 0; }

QVPool *sitePool(comp *c) { return c->vexa->execPool ? c->vexa->execPool : c->vexa->pool; }

// The instance's index from function number to function handle, made at
// the first library call of each compile.
void buildIndex(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (v->fnclibIndexed == c) return;
    v->fnclibIndexed = c;
    const htbl *funcs = v->hostFuncs;
    uint32_t n = funcs ? funcs->nsyms : 0;
    QVPool *pool = sitePool(c);
    auto **index = static_cast<VEXAC_FUNC_H **>(pool->ops->Alloc(pool, sizeof(VEXAC_FUNC_H *) * (n + 1), QVM_ZERO));
    if (index && funcs) {
        for (uint32_t b = 0; b < funcs->nbuckets; b++)
            for (Sym *s = funcs->buckets[b]; s; s = s->next)
                if (auto *fn = static_cast<VEXAC_FUNC_H *>(s->info); fn && uint32_t(fn->num) < n) index[fn->num] = fn;
    }
    v->staticExec.vexa_fnch = index;
}

// The call site's parameter block: access 1, the count in a leading entry
// of type 0x88, then one entry per argument.
FNCPAR *siteBlock(comp *c, uint32_t site, int32_t argc)
{
    VEXA_INT *v = c->vexa;
    if (!v->fnclibSites || site >= v->fnclibSiteCount) return nullptr;
    QVPool *pool = sitePool(c);
    auto *p = static_cast<FNCPAR *>(pool->ops->Alloc(pool, sizeof(FNCPAR) + sizeof(FNCARG) * size_t(argc), QVM_ZERO));
    if (!p) return nullptr;
    p->access = 1;
    p->par[0].type = char(FNCARG_COUNT);
    p->par[0].loc.argc = argc;
    v->fnclibSites[site] = p;
    return p;
}

bool isTextArgument(uint32_t t)
{
    return t == VEXA_TypeYALDChar || t == VEXA_TypeCharString || t == VEXA_TypeString;
}

// Whether the function is named the lower-case ASCII word (any case).
bool named(const VEXAC_FUNC_H *fn, const char *word)
{
    int32_t len = int32_t(strlen(word)), i = 0;
    if (fn->nlen != len) return false;
    while (i < len && (fn->name[i] | 0x20) == QVChar(word[i])) i++;
    return i == len;
}

// The random functions whose state is streaminit's: rand, uniform, and ran
// followed by a distribution's suffix.
bool sharesSeed(const VEXAC_FUNC_H *fn)
{
    static const char *const names[] = {"rand",   "uniform", "ranbin", "rancau", "ranexp", "rangam",
                                        "rannor", "ranpoi",  "rantbl", "rantri", "ranuni"};
    for (const char *name : names)
        if (named(fn, name)) return true;
    return false;
}

// After streaminit: every random function of the program takes its state.
void copySeedState(comp *c, const VEXAC_FUNC_H *init)
{
    const htbl *funcs = c->vexa->hostFuncs;
    for (uint32_t b = 0; funcs && b < funcs->nbuckets; b++)
        for (Sym *s = funcs->buckets[b]; s; s = s->next)
            if (auto *fn = static_cast<VEXAC_FUNC_H *>(s->info); fn && fn->h && sharesSeed(fn))
                GenByFormat(c, "__QVFNC_COPY_PERS(%d, %d);\n", int(fn->num), int(init->num));
}

// A number argument: its value, a missing value for a null one, by address.
void numberArgument(comp *c, FNCARG *slot, Expr *a, uint32_t site, int32_t i, bool oneNumeric)
{
    Sym *v = a->temp ? a->temp : qved_exprSymbol(a);
    slot->type = char(FNCARG_NUMBER | (qved_constantTree(a) ? FNCARG_CONST : 0));
    if (!v) return;
    GenByFormat(c, "%V=_ARG(%V, %I,_ind2dblmiss(%I));\n", v, v, v, v);
    GenUniqLabel(c, nullptr);
    if (!oneNumeric) GenByFormat(c, "__QVFNC_ARG_FLOC(%d,%d) = &%V;\n", int(site), int(i), v);
}

// A text argument: an empty or null text goes as one blank of length 0.
void textArgument(comp *c, FNCARG *slot, Expr *a, uint32_t site, int32_t i)
{
    Sym *s = qved_exprSymbol(a);
    slot->type = char(FNCARG_TEXT | (qved_constantTree(a) ? FNCARG_CONST : 0));
    if (!s) return;
    if (s->kind == VEXA_SymLiteral && s->info) s = static_cast<Sym *>(s->info);
    const int st = int(site);
    const char *cap = a->length > 65535 ? "_TRUNC64K" : "";
    GenByFormat(c, "if (%V->curlen <= 0) \n  {\n", s);
    GenByFormat(c, "__QVFNC_ARG_TLOC(%d,%d)->curlen = 0;\n", st, int(i));
    GenByFormat(c, "__QVFNC_ARG_TLOC(%d,%d)->maxlen = 1;\n", st, int(i));
    GenByFormat(c, "_gpdv->__blnk = QVCHAR(' ');\n");
    GenByFormat(c, "__QVFNC_ARG_TLOC(%d,%d)->data = &_gpdv->__blnk;\n", st, int(i));
    GenByFormat(c, "}");
    GenByFormat(c, "\nelse\n  {\n");
    GenByFormat(c, "{\n");
    GenByFormat(c, "__QVFNC_ARG_TLOC(%d,%d)->curlen = %s(%V->curlen);\n", st, int(i), cap, s);
    GenByFormat(c, "__QVFNC_ARG_TLOC(%d,%d)->maxlen = %s(%V->curlen);\n", st, int(i), cap, s);
    GenByFormat(c, "__QVFNC_ARG_TLOC(%d,%d)->data = %V->s;\n", st, int(i), s);
    GenByFormat(c, "}\n");
    GenByFormat(c, "}\n");
}

// The entry call: "rc=form(__QVFNC_H(n)," up to the result argument.
void callHead(comp *c, const VEXAC_FUNC_H *fn, uint32_t site, bool oneNumeric, Sym *first)
{
    const QVFncDescriptor *d = fn->h->descriptor;
    if (oneNumeric) {
        GenByFormat(c, "%s=qvfncFunction_1NA(", "__qvfnc_rc");
        GenByFormat(c, "__QVFNC_H(%d),", int(fn->num));
        if (first) GenByFormat(c, "%V", first);
        return;
    }
    GenByFormat(c, "%s=", "__qvfnc_rc");
    GenByFormat(c, "%s", (d->flags & QVFNC_ALT_ENTRY) ? "qvfncFunction_zun" : "qvfncFunction_qv");
    GenByFormat(c, "(__QVFNC_H(%d),__QVFNC_PAR(%d)", int(fn->num), int(site));
}

void errorCheck(comp *c, const VEXAC_FUNC_H *fn, uint32_t site)
{
    GenByFormat(c, "if (__ERRORCHK_QVFNC(%H,%d,%d,%s))\n", c, int(fn->num), int(site), "__qvfnc_rc");
}

void numberResult(comp *c, const VEXAC_FUNC_H *fn, uint32_t site, bool oneNumeric, Sym *first, Sym *r)
{
    callHead(c, fn, site, oneNumeric, first);
    GenByFormat(c, ",&%V,NULL);\n", r);
    GenUniqLabel(c, nullptr);
    if (named(fn, "streaminit")) copySeedState(c, fn);
    errorCheck(c, fn, site);
    GenByFormat(c, "  %I=QVTS_MISSING;\n", r);
    GenByFormat(c, "else if (ZMISS(%V))\n", r);
    GenByFormat(c, "  %I=_dblmiss2ind(%V);\n", r, r);
    GenByFormat(c, "else\n");
    GenByFormat(c, "  %I=%L;\n", r, int(r->type));
}

// A text result into the call site's result symbol: the function writes
// into its buffer; a failed call leaves a VARYING result empty (null in
// ANSI mode) and a fixed-length one blank.
void textResult(comp *c, Expr *call, const VEXAC_FUNC_H *fn, uint32_t site, Sym *s)
{
    uint32_t t = s->type;
    GenByFormat(c, "%s", t == VEXA_TypeString ? "_SGROW(" : "_CSGROW(");
    if (call->flags & VEXAC_EXPR_RES_UNK)
        GenByFormat(c, "%V,MACUSHORT);\n", s);
    else
        GenByFormat(c, "%V,%lld);\n", s, (long long)call->length);
    GenByFormat(c, "__QVFNC_RETXSTR.data = %V->s;\n", s);
    GenByFormat(c, "__QVFNC_RETXSTR.curlen = _TRUNC64K(%N->curlen);\n", s);
    GenByFormat(c, "__QVFNC_RETXSTR.maxlen = _TRUNC64K(%N->alloclen);\n", s);
    callHead(c, fn, site, false, nullptr);
    GenByFormat(c, ",&__QVFNC_RETXSTR,NULL);\n");
    errorCheck(c, fn, site);
    if (s->flags & VEXA_SYMF_VARYING) {
        GenByFormat(c, "  %V", s);
        GenByFormat(c, ansi(c) ? "->curlen=QVTS_NULL_DATA;\n" : "->curlen=0;\n");
        GenByFormat(c, "else\n");
        GenByFormat(c, "  %V->curlen=__QVFNC_RETXSTR.curlen;\n", s);
        return;
    }
    const char *fill = (t == VEXA_TypeBinary || t == VEXA_TypeCharString) ? "  _fb(' '," : "  _ft(QVCHAR(' '),";
    GenByFormat(c, "%s%V->s,%V->maxlen);\n", fill, s, s);
    GenByFormat(c, "else\n");
    GenByFormat(c, "%s%V->s+__QVFNC_RETXSTR.curlen,%V->curlen-__QVFNC_RETXSTR.curlen);\n", fill, s, s);
}

} // namespace

extern "C" {

void qved_allocFnclibSites(comp *c)
{
    VEXA_INT *v = c->vexa;
    if (v->hostCallCounter == 0 || (v->fnclibSites && v->fnclibSiteCount >= v->hostCallCounter)) return;
    QVPool *pool = sitePool(c);
    auto **sites = static_cast<FNCPAR **>(pool->ops->Alloc(pool, sizeof(FNCPAR *) * v->hostCallCounter, QVM_ZERO));
    if (!sites) return;
    for (uint32_t i = 0; v->fnclibSites && i < v->fnclibSiteCount; i++) sites[i] = v->fnclibSites[i];
    v->fnclibSites = sites;
    v->fnclibSiteCount = v->hostCallCounter;
}

void GenFuncExpr_qvfnc(comp *c, Expr *call)
{
    FuncRef *ref = call->u.func;
    HostFuncNode *host = ref ? ref->host : nullptr;
    VEXAC_FUNC_H *fn = host ? host->rec : nullptr;
    if (!fn || !fn->h || !fn->h->descriptor) return;
    buildIndex(c);
    const QVFncDescriptor *d = fn->h->descriptor;
    const bool oneNumeric = (d->flags & QVFNC_ONE_NUMERIC) && !(d->flags & QVFNC_ALT_ENTRY);
    int32_t argc = 0;
    for (ArgNode *a = ref->args; a; a = a->next) argc++;
    const uint32_t site = host->number;
    FNCPAR *block = siteBlock(c, site, argc);
    if (!block) return;
    GenByFormat(c, "{\n");
    c->indent += 2;
    GenByFormat(c, "QVStatus %s;\n", "__qvfnc_rc");
    Sym *first = nullptr;
    int32_t i = 1;
    for (ArgNode *a = ref->args; a; a = a->next, i++) {
        Expr *e = a->expr;
        if (!e) continue;
        if (e->type == VEXA_TypeDouble) {
            numberArgument(c, &block->par[i], e, site, i, oneNumeric);
            if (i == 1) first = e->temp ? e->temp : qved_exprSymbol(e);
        } else if (isTextArgument(e->type)) {
            textArgument(c, &block->par[i], e, site, i);
        } else {
            int32_t n = fn->nlen > 1 && fn->name[fn->nlen - 1] == '#' ? fn->nlen - 1 : fn->nlen;
            qvedOutputErr(c->vexa, VEXA_MSG_FNC_ARG_TYPE, int(n), fn->name);
            c->indent -= 2;
            return;
        }
    }
    Sym *r = call->temp;
    if (r && qved_cgIsPlainNumber(call->type))
        numberResult(c, fn, site, oneNumeric, first, r);
    else if (host->result)
        textResult(c, call, fn, site, host->result);
    call->flags |= VEXAC_EXPR_NOSEMI;
    c->indent -= 2;
    GenByFormat(c, "}\n");
}

} // extern "C"

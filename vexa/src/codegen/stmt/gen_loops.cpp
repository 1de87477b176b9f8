/*
 * gen_loops.cpp - DO: the plain block, and the loops with an index (a C
 * for over constant bounds behind a guard that reports empty or invalid
 * bounds), with WHILE (tested before the body) and UNTIL (tested after it,
 * after the continue label), and the cancellation test.
 */
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_control.h"
#include "codegen/unit/gen_types.h"
#include "core/parm_flags.h"
#include "core/vexa_int.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"
#include "host/run/rtpool.h"
#include "host/text/qvtext.h"
#include "sema/sema_text.h"

namespace {

bool csource(comp *c) { return qved_pfTest(c->vexa, VEXA_PF_CSOURCE) != 0; }

bool isDone(const InternedName *n)
{
    static const QVChar done[] = {'_', '_', 'd', 'o', 'n', 'e'};
    return n && qvzseqn(n->text, n->len, done, 6) != 0;
}

bool decimal(const Sym *s) { return qved_cgIsDecimal(s->type) != 0; }
bool integer(const Sym *s) { return qved_cgIsInteger(s->type) != 0; }
bool real(const Sym *s) { return s->type == VEXA_TypeReal || s->type == VEXA_TypeDouble; }

// a OP b by the types of both sides (op: Gt, Lt, Le or Ge).
void compare(comp *c, Sym *a, Sym *b, uint32_t op)
{
    int o = int(op);
    if (decimal(a) && decimal(b))
        GenByFormat(c, "_decsextcomparedecsext(%H,_gcb,%A,%A)%O0", c, a, b, o);
    else if (integer(a) && decimal(b))
        GenByFormat(c, "_icomparedecsext(%H,_gcb,(QVTSBIGINT)%A,%A)%O0", c, a, b, o);
    else if (real(a) && decimal(b))
        GenByFormat(c, "%V%O_decsexttodouble(%H,_gcb,%A)", a, o, c, b);
    else if (decimal(a) && integer(b))
        GenByFormat(c, "_decsextcomparei(%H,_gcb,%A,(QVTSBIGINT)%A)%O0", c, a, b, o);
    else if (decimal(a) && real(b))
        GenByFormat(c, "_decsexttodouble(%H,_gcb,%A)%O%V", c, a, o, b);
    else
        GenByFormat(c, "%V%O%V", a, o, b);
}

enum class Sign { Positive, Negative, Zero };

void signTest(comp *c, Sym *step, Sign sign)
{
    static const char *const dec[] = {"_decsextispositive(%H,%A)", "_decsextisnegative(%H,%A)",
                                      "_decsextiszero(%H,%A)"};
    static const char *const num[] = {"%V > 0", "%V < 0", "%V == 0"};
    int k = int(sign);
    if (decimal(step))
        GenByFormat(c, dec[k], c, step);
    else
        GenByFormat(c, num[k], step);
}

// A constant of the loop: "__YALD_FORLOOP_<part>_<loop number>", typed
// like the part it holds.  It lives only while the header is written.
void loopConstant(Sym *out, QVChar *name, char part, uint32_t loop, const Sym *like)
{
    std::memset(out, 0, sizeof *out);
    char text[64];
    int n = std::snprintf(text, sizeof text, "__YALD_FORLOOP_%c_%u", part, loop);
    for (int i = 0; i <= n; i++) name[i] = QVChar((unsigned char)text[i]);
    out->name = out->wname = name;
    out->namelen = out->wnamelen = n;
    out->kind = VEXA_SymTemp;
    out->type = like->type;
    if (decimal(like)) {
        out->length = like->length;
        out->scale = like->scale;
    }
}

void declareConstant(comp *c, Sym *k, Sym *value)
{
    GenByFormat(c, "const %T %V = %V;\n", int(k->type), int(VEXA_SymVar), k, value);
}

void indexInit(comp *c, Sym *i, Sym *from)
{
    bool parm = i->kind == VEXA_SymParm || i->kind == VEXA_SymParmArr || (i->flags & VEXA_SYMF_RETIND);
    if (decimal(i) && (i->length != 0 || parm)) {
        GenByFormat(c, "_decsextassign(%H,_gcb,%A,%L,", c, from, int(from->type));
        qved_genSymPrecisionScale(c, i);
        GenByFormat(c, ",&%V,&%I)", i, i);
        return;
    }
    // A plain assignment; a decimal index takes the start's scale with it.
    GenByFormat(c, "%V = %V, %J = %L", i, from, i, int(i->type));
}

void increment(comp *c, Sym *i, Sym *by)
{
    if (!by) {
        if (decimal(i)) {
            GenByFormat(c, "_decsextplusplus(%H,_gcb,", c);
            qved_genSymPrecisionScale(c, i);
            GenByFormat(c, ",%A,&%I)", i, i);
        } else {
            GenByFormat(c, "%V++", i);
        }
        return;
    }
    if (decimal(i) && decimal(by)) {
        GenByFormat(c, "_decsextplusequaldecsext(%H,_gcb,", c);
        qved_genSymPrecisionScale(c, i);
        GenByFormat(c, ",%A,&%I,%A)", i, i, by);
    } else if (integer(i) && decimal(by)) {
        GenByFormat(c, "%V = _iplusequaldecsext(%H,_gcb,(QVTSBIGINT)%V,&%I,%A)", i, c, i, i, by);
    } else if (decimal(i) && real(by)) {
        GenByFormat(c, "_decsextplusequalf(%H,_gcb,", c);
        qved_genSymPrecisionScale(c, i);
        GenByFormat(c, ",%A,&%I,(QVTSDOUBLE)%V)", i, i, by);
    } else if (integer(i) && real(by)) {
        // The step the rounding check announced: the whole part of a
        // fractional step, the same way up and down.
        GenByFormat(c, "%V += (QVTSBIGINT)%V", i, by);
    } else {
        GenByFormat(c, "%V += %V", i, by);
    }
}

// Whether an integer index meets a fractional part: the step is then
// checked for rounding before the loop.
bool needsRoundingCheck(const Sym *i, const Sym *from, const Sym *to, const Sym *by)
{
    uint32_t top = i->type;
    for (const Sym *s : {from, to, by})
        if (s->type > top) top = s->type;
    return integer(i) && top >= VEXA_TypeDec && top <= VEXA_TypeDouble;
}

void loopBody(comp *c, Stmt *s)
{
    auto &d = s->u.dos;
    GenByFormat(c, "{\n");
    qved_genBlockPrologue(c, d.scope);
    if (d.whileExpr) GenLoopBreak(c, d.whileExpr, qved_exprInstrs(d.whileExpr), 1);
    qved_genStmt(c, d.body);
    // CONTINUE jumps here, so that UNTIL is still tested.
    if (d.continueLabel) {
        qved_genLabelLine(c, d.continueLabel);
        GenByFormat(c, ";\n");
    }
    if (d.untilExpr) GenLoopBreak(c, d.untilExpr, qved_exprInstrs(d.untilExpr), 0);
    // A loop without WHILE and UNTIL is tested for cancellation once an
    // iteration as well.
    if (!d.whileExpr && !d.untilExpr) qved_genCancelTest(c);
    qved_genBlockEpilogue(c, d.scope);
}

} // namespace

extern "C" {

void qved_genLabelLine(comp *c, const InternedName *name)
{
    int32_t indent = c->indent;
    c->indent = 0;
    if (isDone(name)) {
        GenByFormat(c, "__done:\n");
    } else {
        size_t need = VEXA_ENCODED_NAME_SIZE(name->len);
        auto *buf = static_cast<char *>(qved_alloc(c, c->pool, need, 0));
        qved_encodeNameForCompiler(buf, name->text, name->len);
        GenByFormat(c, "LAB_%s:\n", buf);
    }
    c->indent = indent;
}

void qved_genCancelTest(comp *c)
{
    if (!c->vexa->cancelled) return;
    GenByFormat(c, "if (_iscancel(_gcb->tthread,__cancelled))\n");
    GenByFormat(c, "{\n");
    c->indent += 2;
    GenByFormat(c, "_gcb->status = VEXA_CANCEL;\n");
    GenByFormat(c, "goto __done;\n");
    c->indent -= 2;
    GenByFormat(c, "}\n");
}

void GenLoopBreak(comp *c, Expr *cond, InstrList *list, int isWhile)
{
    Sym *s = qved_exprScalar(cond);
    if (!s) {
        GenLinearExpr(c, list);
        s = qved_exprTemp(cond);
    }
    if (s) {
        // WHILE ends the loop when its condition is null or false, UNTIL
        // when its condition is present and true.
        GenByFormat(c, isWhile ? "if (%I < 0 || !(" : "if (%I >= 0 && ", s);
        qved_genCondTest(c, cond);
        if (isWhile) GenByFormat(c, ")");
        GenByFormat(c, ")\n");
        c->indent += 2;
        GenByFormat(c, "break;\n");
        c->indent -= 2;
    }
    qved_genCancelTest(c);
}

void GenForLoopGuard(comp *c, int32_t line, Sym *from, Sym *to, Sym *by)
{
    GenByFormat(c, "if (");
    if (by) {
        GenByFormat(c, "((%I|%I|%I)<0) \n", from, to, by);
        GenByFormat(c, "    || (");
        compare(c, from, to, VEXAC_ExprGt);
        GenByFormat(c, " && ");
        signTest(c, by, Sign::Positive);
        GenByFormat(c, ")\n");
        GenByFormat(c, "    || (");
        compare(c, from, to, VEXAC_ExprLt);
        GenByFormat(c, " && ");
        signTest(c, by, Sign::Negative);
        GenByFormat(c, ")\n");
        GenByFormat(c, "    || (");
        signTest(c, by, Sign::Zero);
        GenByFormat(c, ")");
    } else {
        GenByFormat(c, "((%I|%I)<0)||(", from, to);
        compare(c, from, to, VEXAC_ExprGt);
        GenByFormat(c, ")");
    }
    GenByFormat(c, ")\n");
    GenByFormat(c, "{\n");
    c->indent += 2;
    GenByFormat(c, "_gcb->status = _doloopmsg(%H, %d,\n", c, line);
    GenByFormat(c, "    %F,%I,\n", from, from);
    GenByFormat(c, "    %F,%I,\n", to, to);
    if (by)
        GenByFormat(c, "    %F,%I", by, by);
    else
        GenByFormat(c, "    (QVTSDOUBLE)1,%d", 8);
    GenByFormat(c, ");\n");
    GenByFormat(c, "if (_gcb->status != 0) goto __done;\n");
    c->indent -= 2;
    GenByFormat(c, "}\n");
    GenByFormat(c, "else\n");
}

void GenForLoopHeader(comp *c, Sym *i, Stmt *loop, Sym *from, Sym *to, Sym *by)
{
    uint32_t number = loop->u.dos.number;
    Sym f, t, b;
    QVChar fname[100], tname[100], bname[100];
    loopConstant(&f, fname, 'f', number, from);
    loopConstant(&t, tname, 't', number, to);
    declareConstant(c, &f, from);
    declareConstant(c, &t, to);
    if (by) {
        loopConstant(&b, bname, 'b', number, by);
        declareConstant(c, &b, by);
        if (needsRoundingCheck(i, from, to, by)) {
            int32_t line = loop->u.dos.by ? loop->u.dos.by->line : loop->line;
            GenByFormat(c, "_gcb->status = _dolooprounding(%H, %d, %F, %{%R%});\n", c, line, &b, i);
            GenByFormat(c, "if (_gcb->status != 0) goto __done;\n");
        }
    }
    GenByFormat(c, "for ( ");
    indexInit(c, i, &f);
    if (!by) {
        // The loop runs while the index is present and not past the stop.
        GenByFormat(c, "\n    ; (%I > 0) && (", i);
        compare(c, i, &t, VEXAC_ExprLe);
        GenByFormat(c, ")\n");
    } else {
        GenByFormat(c, "\n    ; (%I > 0) && ((", i);
        signTest(c, &b, Sign::Negative);
        GenByFormat(c, ")\n");
        GenByFormat(c, "      ? (");
        compare(c, i, &t, VEXAC_ExprGe);
        GenByFormat(c, ")\n");
        GenByFormat(c, "      : (");
        compare(c, i, &t, VEXAC_ExprLe);
        GenByFormat(c, "))\n");
    }
    GenByFormat(c, "    ; ");
    increment(c, i, by ? &b : nullptr);
    GenByFormat(c, " )\n");
}

void qved_genDoStmt(comp *c, Stmt *s)
{
    auto &d = s->u.dos;
    if (!d.index && !d.whileExpr && !d.untilExpr) {
        // A plain block: a scope of its own, run once.
        GenByFormat(c, "{\n");
        c->indent += 2;
        qved_genBlockPrologue(c, d.scope);
        qved_genStmt(c, d.body);
        qved_genBlockEpilogue(c, d.scope);
        c->indent -= 2;
        GenByFormat(c, "}\n");
        return;
    }
    qved_genStmtInstrs(c, s);
    Sym *i = d.index;
    if (i) {
        Sym *from = d.start ? qved_exprSymbol(d.start) : nullptr;
        Sym *to = d.to ? qved_exprSymbol(d.to) : nullptr;
        Sym *by = d.by ? qved_exprSymbol(d.by) : nullptr;
        if (!from || !to || (d.by && !by)) return; // the checks reported the loop
        GenForLoopGuard(c, s->line, from, to, by);
        GenByFormat(c, "{\n");
        c->indent += 2;
        GenForLoopHeader(c, i, s, from, to, by);
    } else {
        GenByFormat(c, "while(1)\n");
    }
    c->indent += 2;
    loopBody(c, s);
    if (i) {
        // An index made null by the body ends the method, and the run
        // with the error status of the report.
        GenByFormat(c, "\n");
        GenByFormat(c, "if (%I<0)\n", i);
        GenByFormat(c, "{\n");
        GenByFormat(c, csource(c) ? "_gcb->status = _doloopiter(%H,(void *)%{%R%});\n"
                                  : "_gcb->status = _doloopiter(%H,%{%R%});\n",
                    c, i);
        GenByFormat(c, "goto __done;\n");
        GenByFormat(c, "}\n");
    }
    c->indent -= 2;
    GenByFormat(c, "}\n");
    if (i) {
        c->indent -= 2;
        GenByFormat(c, "}\n");
    }
}

} // extern "C"

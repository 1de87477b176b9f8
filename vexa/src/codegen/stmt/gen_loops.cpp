/*
 * gen_loops.cpp - DO: the plain block, and the loops with an index (a C
 * for over constant bounds behind a guard that reports empty or invalid
 * bounds), with WHILE (tested before the body) and UNTIL (tested after it,
 * after the continue label), and the cancellation test.  An index loop
 * always ends: an integer index never steps outside its type (the step
 * that would makes it null), and a step that no longer moves a floating or
 * decimal index ends the loop as a zero step does.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_control.h"
#include "codegen/stmt/gen_loop_locals.h"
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

// The largest value of an integer index's type.  The type's minimum is
// the overflow mark, so its range runs from -limit to limit.
const char *limitOf(const Sym *i)
{
    switch (i->type) {
    case VEXA_TypeTinyInt: return "QVTSTINYINT_MAX";
    case VEXA_TypeSmallInt: return "QVTSSMALLINT_MAX";
    case VEXA_TypeInt: return "QVTSSINTEGER_MAX";
    default: return "QVTSBIGINT_MAX";
    }
}

// An integer index starts from a start its type holds; a start outside
// its range is reported as an overflow and leaves the index null, so the
// loop does not run (a plain assignment would wrap).
void integerIndexInit(comp *c, Sym *i, Sym *from)
{
    const char *max = limitOf(i);
    bool floating = real(from);
    if (floating)
        GenByFormat(c, "((%V > -((QVTSDOUBLE)%s + 1.0) && %V < (QVTSDOUBLE)%s + 1.0)", from, max, from, max);
    else
        GenByFormat(c, "(((QVTSBIGINT)%V >= -%s && (QVTSBIGINT)%V <= %s)", from, max, from, max);
    GenByFormat(c, "\n      ? (void)(%V = %V, %J = %L)", i, from, i, int(i->type));
    if (floating)
        GenByFormat(c, "\n      : (void)(_iovflow2(%H,_gcb,%V), %J = QVTS_NULL_DATA))", c, from, i);
    else
        GenByFormat(c, "\n      : (void)(_iovflow(%H,_gcb,(intmax_t)%V), %J = QVTS_NULL_DATA))", c, from, i);
}

// Whether the start of an integer index is checked against the index's
// type: a start outside it leaves the index null before the first round.
bool startChecked(const Sym *i, const Sym *from)
{
    return integer(i) && (real(from) || (integer(from) && from->type > i->type));
}

void indexInit(comp *c, Sym *i, Sym *from)
{
    if (startChecked(i, from)) {
        integerIndexInit(c, i, from);
        return;
    }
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

// Whether the stop lies beyond the range of the integer index's type in
// the step's direction: the loop is then cut short at the type's limit.
void stopBeyondType(comp *c, Sym *i, Sym *to, bool up)
{
    const char *max = limitOf(i);
    if (decimal(to))
        GenByFormat(c, up ? "_icomparedecsext(%H,_gcb,(QVTSBIGINT)%s,%A) < 0"
                          : "_icomparedecsext(%H,_gcb,-(QVTSBIGINT)%s,%A) > 0",
                    c, max, to);
    else if (real(to))
        GenByFormat(c, up ? "%V >= (QVTSDOUBLE)%s + 1.0" : "%V <= -((QVTSDOUBLE)%s + 1.0)", to, max);
    else
        GenByFormat(c, up ? "(QVTSBIGINT)%V > %s" : "(QVTSBIGINT)%V < -%s", to, max);
}

// The step of an integer index taken only when the next value fits the
// index's type; otherwise the index becomes null and the loop ends (a C
// increment would wrap and the loop would never end).  The next value is
// reported as an overflow only when the stop lies beyond the type, that is
// when values the loop asks for are never reached.  A decimal step is
// added into `sum`, a 64-bit place of the loop.  As an expression of the
// header (`leaves` false) the null index ends the loop through the
// header's presence test; as the statement that ends the body (`leaves`
// true) the step that does not fit leaves the loop itself, so that the
// header need only compare the index with the stop.
void integerIncrement(comp *c, Sym *i, Sym *to, Sym *by, Sym *sum, bool leaves, int32_t reportLine)
{
    const char *max = limitOf(i);
    GenByFormat(c, leaves ? "if ((" : "(");
    if (!by) {
        GenByFormat(c, "(QVTSBIGINT)%V < %s", i, max);
    } else if (decimal(by)) {
        GenByFormat(c, "%V = _iplusequaldecsext(%H,_gcb,(QVTSBIGINT)%V,&%I,%A),\n", sum, c, i, i, by);
        GenByFormat(c, "       %I > 0 && %V >= -%s && %V <= %s", i, sum, max, sum, max);
    } else {
        // A double step is cut to its whole part, once it is known to fit
        // 64 bits.
        bool floating = real(by);
        GenByFormat(c, "(%V > 0)\n        ? (", by);
        if (floating) GenByFormat(c, "%V < 9223372036854775808.0 && ", by);
        GenByFormat(c, "(QVTSBIGINT)%V <= %s - (QVTSBIGINT)%V)\n        : (", i, max, by);
        if (floating) GenByFormat(c, "%V > -9223372036854775808.0 && ", by);
        GenByFormat(c, "(QVTSBIGINT)%V >= -%s - (QVTSBIGINT)%V)", i, max, by);
    }
    GenByFormat(c, leaves ? "))\n  " : ")\n      ? (void)(");
    if (!by)
        GenByFormat(c, "%V++", i);
    else if (decimal(by))
        GenByFormat(c, "%V = %V", i, sum);
    else if (real(by))
        GenByFormat(c, "%V += (QVTSBIGINT)%V", i, by);
    else
        GenByFormat(c, "%V += %V", i, by);
    if (leaves) {
        // The line, when the statement has not stored it, for the report.
        GenByFormat(c, ";\nelse {\n");
        if (reportLine > 0) GenByFormat(c, "  _gcb->line = %d;\n", int(reportLine));
        GenByFormat(c, "  if ((");
    } else {
        GenByFormat(c, ")\n      : (void)((");
    }
    if (!by) {
        stopBeyondType(c, i, to, true);
    } else {
        GenByFormat(c, "(");
        signTest(c, by, Sign::Positive);
        GenByFormat(c, ") ? (");
        stopBeyondType(c, i, to, true);
        GenByFormat(c, ") : (");
        stopBeyondType(c, i, to, false);
        GenByFormat(c, ")");
    }
    GenByFormat(c, leaves ? "))\n    _iovflow2(%H,_gcb,(QVTSDOUBLE)%V + " : ")\n        ? _iovflow2(%H,_gcb,(QVTSDOUBLE)%V + ", c, i);
    if (!by)
        GenByFormat(c, "1.0");
    else if (decimal(by))
        GenByFormat(c, "_decsexttodouble(%H,_gcb,%A)", c, by);
    else
        GenByFormat(c, "(QVTSDOUBLE)%V", by);
    GenByFormat(c, leaves ? ");\n  %J = QVTS_NULL_DATA;\n  break;\n}\n" : ") : (void)0, %J = QVTS_NULL_DATA)", i);
}

// The step of a decimal or floating index (an integer one takes
// integerIncrement).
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
    } else if (decimal(i) && real(by)) {
        GenByFormat(c, "_decsextplusequalf(%H,_gcb,", c);
        qved_genSymPrecisionScale(c, i);
        GenByFormat(c, ",%A,&%I,(QVTSDOUBLE)%V)", i, i, by);
    } else {
        GenByFormat(c, "%V += %V", i, by);
    }
}

// The step of a decimal or floating index, taken only while it moves the
// index: a step finer than a decimal index's scale, or too small for a
// floating index at its magnitude, leaves the index as it was, and the
// loop would never end.  It then ends as for a zero step, with that
// report, and the index is left null.  `before` is the decimal index's
// value before the step (a decimal step that overflows the index has made
// it null already).
void movingIncrement(comp *c, int32_t line, Sym *i, Sym *from, Sym *to, Sym *by, Sym *before)
{
    if (decimal(i)) {
        GenByFormat(c, "(%V = %V, ", before, i);
        increment(c, i, by);
        GenByFormat(c, ",\n       %I < 0 || _decsextcomparedecsext(%H,_gcb,%A,%A) != 0)\n      ? (void)0", i, c, i,
                    before);
    } else {
        GenByFormat(c, "((%T)(%V + ", int(i->type), int(VEXA_SymVar), i);
        if (by)
            GenByFormat(c, "%V", by);
        else
            GenByFormat(c, "1");
        GenByFormat(c, ") != %V)\n      ? (void)(", i);
        increment(c, i, by);
        GenByFormat(c, ")");
    }
    GenByFormat(c, "\n      : (void)(_doloopmsg(%H, %d, %F,%I, %F,%I, (QVTSDOUBLE)0,8), %J = QVTS_NULL_DATA)", c, line,
                from, from, to, to, i);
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

// Whether the step of the index ends the body and leaves the loop itself
// when it does not fit: an integer index whose start cannot leave it null.
// Every way into the header then passes the body's end, where a null
// index ends the run, so the header tests the stop alone.
bool stepEndsBody(const Sym *i, const Sym *from) { return integer(i) && !startChecked(i, from); }

// The sign of a literal step, known as the unit is written.
bool literalStep(const Sym *by) { return by && by->kind == VEXA_SymLiteral && integer(by) && by->namelen > 0; }
bool negativeLiteral(const Sym *by) { return by->name[0] == QVChar('-'); }

// The loop's own constants and place, named by the loop's number, as the
// header declares them.
struct LoopParts {
    Sym f, t, b, p;
    QVChar fname[100], tname[100], bname[100], pname[100];
    bool place;
};

void loopParts(LoopParts *out, Sym *i, uint32_t number, Sym *from, Sym *to, Sym *by)
{
    loopConstant(&out->f, out->fname, 'f', number, from);
    loopConstant(&out->t, out->tname, 't', number, to);
    if (by) loopConstant(&out->b, out->bname, 'b', number, by);
    out->place = integer(i) ? by && decimal(by) : decimal(i);
    if (out->place) {
        loopConstant(&out->p, out->pname, 'p', number, i);
        if (integer(i)) out->p.type = VEXA_TypeBigInt;
    }
}

// The value of an integer literal, when its text is plain digits with an
// optional sign and fits 64 bits.
bool literalValue(const Sym *s, int64_t *out)
{
    if (!s || s->kind != VEXA_SymLiteral || !integer(s) || s->namelen <= 0 || s->namelen > 19) return false;
    int32_t k = 0;
    bool negative = s->name[0] == QVChar('-');
    if (negative || s->name[0] == QVChar('+')) k = 1;
    if (k == s->namelen) return false;
    int64_t v = 0;
    for (; k < s->namelen; k++) {
        QVChar ch = s->name[k];
        if (ch < QVChar('0') || ch > QVChar('9')) return false;
        v = v * 10 + int64_t(ch - QVChar('0'));
    }
    *out = negative ? -v : v;
    return true;
}

// The limitOf value.
int64_t limitValue(const Sym *i)
{
    switch (i->type) {
    case VEXA_TypeTinyInt: return INT8_MAX;
    case VEXA_TypeSmallInt: return INT16_MAX;
    case VEXA_TypeInt: return INT32_MAX;
    default: return INT64_MAX;
    }
}

// Whether the step of 1 always fits: the index is present and not
// assigned by the body, so it is at most the literal stop when the body
// ends, and that stop lies below the type's limit.
bool stepAlwaysFits(comp *c, const Sym *i, const Sym *to, const Sym *by)
{
    int64_t stop = 0;
    return !by && qved_loopIndexKnownPresent(c, i) && literalValue(to, &stop) && stop < limitValue(i);
}

// The step as the statement that ends the body (see integerIncrement).
// Its messages (an index past its type) name the DO; when nothing reads
// the line before the next store otherwise, it is stored for them alone.
void bodyEndStep(comp *c, Sym *i, Stmt *loop, Sym *from, Sym *to, Sym *by, bool lineForReportOnly)
{
    LoopParts parts;
    loopParts(&parts, i, loop->u.dos.number, from, to, by);
    int32_t line = !qved_cgCSource(c) && loop->line > 0 ? loop->line : 0;
    // A decimal step is added by a runtime entry before the test.
    if (by && decimal(by)) lineForReportOnly = false;
    // Inside a loop with locals the line is read by the step's reports alone.
    if (qved_loopLineInHandles(c, loop)) lineForReportOnly = true;
    if (line && !lineForReportOnly) GenByFormat(c, "_gcb->line = %d;\n", int(line));
    if (stepAlwaysFits(c, i, to, by)) {
        GenByFormat(c, "%V++;\n", i);
        return;
    }
    integerIncrement(c, i, &parts.t, by ? &parts.b : nullptr, parts.place ? &parts.p : nullptr, true,
                     lineForReportOnly ? line : 0);
}

void loopBody(comp *c, Stmt *s)
{
    auto &d = s->u.dos;
    GenByFormat(c, "{\n");
    qved_genBlockPrologue(c, d.scope);
    if (d.whileExpr) GenLoopBreak(c, d.whileExpr, qved_exprInstrs(d.whileExpr), 1);
    // An index loop's body ends at the index's checks and step, which store
    // the line before they read it; an UNTIL test or the releases of the
    // body's scope may read it first.
    c->lineStoreFollows = d.index && !d.untilExpr && !(d.scope && d.scope->nsyms) && s->line > 0;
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

void qved_genCancelTest(comp *c)
{
    if (!c->vexa->cancelled) return;
    if (c->loopLocals)
        GenByFormat(c, "if (_CANCELASKED_EVERY(__lvrounds,__lvtask,__lvword))\n");
    else
        GenByFormat(c, "if (_CANCELASKED(_gcb->tthread,__cancelled))\n");
    GenByFormat(c, "{\n");
    c->indent += 2;
    GenByFormat(c, "_gcb->status = VEXA_CANCEL;\n");
    // The loop's statements left the line to their runtime entries.
    if (c->curStmt && qved_loopLineInHandles(c, c->curStmt)) qved_genRunLine(c, c->curStmt);
    qved_genLoopWriteBack(c);
    GenByFormat(c, "goto __done;\n");
    c->indent -= 2;
    GenByFormat(c, "}\n");
}

void GenLoopBreak(comp *c, Expr *cond, InstrList *list, int isWhile)
{
    if (qved_condInline(c, cond, list)) {
        // WHILE ends the loop when its condition is not true, UNTIL when it is.
        GenByFormat(c, isWhile ? "if (!" : "if (");
        qved_genCondTruth(c, cond);
        GenByFormat(c, ")\n");
        c->indent += 2;
        GenByFormat(c, "break;\n");
        c->indent -= 2;
        qved_genCancelTest(c);
        return;
    }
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
    LoopParts parts;
    loopParts(&parts, i, loop->u.dos.number, from, to, by);
    Sym *f = &parts.f, *t = &parts.t, *b = by ? &parts.b : nullptr, *p = parts.place ? &parts.p : nullptr;
    declareConstant(c, f, from);
    declareConstant(c, t, to);
    if (by) {
        declareConstant(c, b, by);
        if (needsRoundingCheck(i, from, to, by)) {
            int32_t line = loop->u.dos.by ? loop->u.dos.by->line : loop->line;
            GenByFormat(c, "_gcb->status = _dolooprounding(%H, %d, %F, %{%R%});\n", c, line, b, i);
            GenByFormat(c, "if (_gcb->status != 0) goto __done;\n");
        }
    }
    // A place of the loop: the 64-bit sum of an integer index and its
    // decimal step, or the value a decimal index had before its step.
    if (p) GenByFormat(c, "%T %V;\n", int(p->type), int(VEXA_SymVar), p);
    GenByFormat(c, "for ( ");
    indexInit(c, i, f);
    bool stepAtEnd = stepEndsBody(i, from);
    // The loop runs while the index is present and not past the stop; an
    // index whose step ends the body is present here.
    GenByFormat(c, stepAtEnd ? "\n    ; (" : "\n    ; (%I > 0) && (", i);
    int64_t stop = 0;
    if (!by && integer(i) && literalValue(to, &stop)) {
        // A literal stop is compared as it is, not loaded from its constant.
        compare(c, i, to, VEXAC_ExprLe);
    } else if (!by || (literalStep(by) && !negativeLiteral(by))) {
        compare(c, i, t, VEXAC_ExprLe);
    } else if (literalStep(by)) {
        compare(c, i, t, VEXAC_ExprGe);
    } else {
        GenByFormat(c, "(");
        signTest(c, b, Sign::Negative);
        GenByFormat(c, ")\n");
        GenByFormat(c, "      ? (");
        compare(c, i, t, VEXAC_ExprGe);
        GenByFormat(c, ")\n");
        GenByFormat(c, "      : (");
        compare(c, i, t, VEXAC_ExprLe);
        GenByFormat(c, ")");
    }
    GenByFormat(c, ")\n    ; ");
    if (!stepAtEnd) {
        // The step's messages (an index past its type) name the DO.
        if (!qved_cgCSource(c) && loop->line > 0 && !qved_loopLineInHandles(c, loop))
            GenByFormat(c, "_gcb->line = %d, ", int(loop->line));
        if (integer(i))
            integerIncrement(c, i, t, b, p, false, 0);
        else
            movingIncrement(c, loop->line, i, f, t, b, p);
    }
    GenByFormat(c, " )\n");
}

void qved_genDoStmt(comp *c, Stmt *s)
{
    auto &d = s->u.dos;
    // Whether what follows the DO stores the line before anything reads it.
    int follows = c->lineStoreFollows;
    c->lineStoreFollows = 0;
    if (!d.index && !d.whileExpr && !d.untilExpr) {
        // A plain block: a scope of its own, run once.
        GenByFormat(c, "{\n");
        c->indent += 2;
        qved_genBlockPrologue(c, d.scope);
        c->lineStoreFollows = follows && !(d.scope && d.scope->nsyms);
        qved_genStmt(c, d.body);
        qved_genBlockEpilogue(c, d.scope);
        c->indent -= 2;
        GenByFormat(c, "}\n");
        return;
    }
    // A loop inside one with locals leaves its line to its runtime entries.
    if (!qved_loopLineInHandles(c, s)) qved_genRunLine(c, s);
    qved_genStmtInstrs(c, s);
    LoopLocals locals;
    bool localsOpen = false;
    Sym *i = d.index;
    if (i) {
        Sym *from = d.start ? qved_exprSymbol(d.start) : nullptr;
        Sym *to = d.to ? qved_exprSymbol(d.to) : nullptr;
        Sym *by = d.by ? qved_exprSymbol(d.by) : nullptr;
        if (!from || !to || (d.by && !by)) return; // the checks reported the loop
        GenForLoopGuard(c, s->line, from, to, by);
        GenByFormat(c, "{\n");
        c->indent += 2;
        localsOpen = qved_loopLocalsOpen(c, s, follows, &locals) != 0;
        GenForLoopHeader(c, i, s, from, to, by);
    } else {
        // The locals live in a block of their own around the loop.
        GenByFormat(c, "{\n");
        c->indent += 2;
        localsOpen = qved_loopLocalsOpen(c, s, follows, &locals) != 0;
        GenByFormat(c, "while(1)\n");
    }
    c->indent += 2;
    // The index is present from the header to the step that ends the body.
    bool present = localsOpen && i && stepEndsBody(i, qved_exprSymbol(d.start));
    if (present) qved_loopIndexPresent(c, i);
    loopBody(c, s);
    if (i) {
        // An index made null by the body ends the method, and the run
        // with the error status of the report.
        GenByFormat(c, "\n");
        GenByFormat(c, "if (%I<0)\n", i);
        GenByFormat(c, "{\n");
        qved_genRunLine(c, s); // the report names the DO, not the body's last statement
        GenByFormat(c, qved_cgCSource(c) ? "_gcb->status = _doloopiter(%H,(void *)%{%R%});\n"
                                  : "_gcb->status = _doloopiter(%H,%{%R%});\n",
                    c, i);
        GenByFormat(c, "goto __done;\n");
        GenByFormat(c, "}\n");
        Sym *from = qved_exprSymbol(d.start), *to = qved_exprSymbol(d.to);
        Sym *by = d.by ? qved_exprSymbol(d.by) : nullptr;
        // A WHILE test reads the line the step leaves it.
        if (stepEndsBody(i, from)) bodyEndStep(c, i, s, from, to, by, follows && !d.whileExpr);
    }
    if (present) qved_loopIndexPresent(c, nullptr);
    c->indent -= 2;
    GenByFormat(c, "}\n");
    if (localsOpen) qved_loopLocalsClose(c, &locals);
    c->indent -= 2;
    GenByFormat(c, "}\n");
}

} // extern "C"

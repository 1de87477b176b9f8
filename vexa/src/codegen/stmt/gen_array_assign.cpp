/*
 * gen_array_assign.cpp - whole-array assignment: an array set from a list
 * of values (surplus values dropped, missing ones null), from another
 * array (element by element in linear order, converted to the target's
 * type, the rest null), or every element set to null.
 */
#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_array.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/stmt/gen_array_assign.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "sema/instr/instr.h"

namespace {


// Writes the C text for one whole-array assignment. The entry point resolves the target and any
// source array, opens a block holding an indicator pointer when the elements are scalar, then lets
// the list or array writer fill the leading elements and the null filler take the rest. The list
// writer reports how many elements it covered, which is where the filler starts; after an array
// copy the source's count is the start instead. Counts known here are settled while generating,
// others become tests in the emitted C.
ArrayRec *arrayOf(const Sym *s) { return s ? static_cast<ArrayRec *>(s->info) : nullptr; }


// The array node under conversions and dereferences of the source.
Expr *sourceArray(Expr *e)
{
    // Anything but a conversion, parenthesis or unary operator on the way down gives null, as does
    // an empty operand; the caller then writes nothing for the statement.
    while (e && e->kind != VEXAC_ExprArr) {
        if (e->kind == VEXAC_ExprConvert || e->kind == VEXAC_ExprParen)
            e = e->u.expr;
        else if (e->kind == VEXAC_ExprUnOp)
            e = e->left.expr;
        else
            return nullptr;
    }
    return e;
}

// The statement's instructions: those of the values.  The whole-array
// reference of the target computes nothing here.
void valueInstrs(comp *c, Stmt *s)
{
    InstrList *list = qved_stmtInstrs(s);
    for (uint32_t i = 0; list && i < list->count; i++) {
        Expr *e = list->items[i];
        // An array node without a subscript list is a whole-array reference and is skipped, while
        // an element reference has a list and is still generated.
        if (!e || (e->kind == VEXAC_ExprArr && !e->left.list)) continue;
        // A one-item view into the statement's own list, so the skipped entries drop out without
        // the list being copied or changed.
        InstrList one = {&list->items[i], 1, 1};
        GenLinearExpr(c, &one);
    }
}

// Writes one assignment per value and returns in `written` the number of elements covered. A null
// list entry takes no element, because `i` advances only past real values.
void listForm(comp *c, Stmt *s, Sym *t, const ArrayRec *rec, int32_t *written)
{
    valueInstrs(c, s);
    bool runtime = qved_arrUnknownSize(t);
    uint32_t type = qved_arrElementType(t);
    const char *prefix = qved_arrIsAlias(t) ? "*" : "";
    const char *addr = qved_arrIsAlias(t) ? "" : "&";
    int32_t i = 0;
    for (auto *l = static_cast<ExprList *>(s->u.arrayAssign.source); l; l = l->next) {
        Expr *v = l->expr;
        if (!v) continue;
        // With a known count of 3, five values stop here at i = 3 and nothing is left to fill; two
        // values leave written = 2, so element 2 is filled with null later.
        if (!runtime && uint32_t(i) >= rec->count) break;
        if (runtime) {
            // The count is known only when the emitted code runs, so each value gets its own
            // bounds test and a surplus one is skipped there.
            GenByFormat(c, "if (%d<", i);
            qved_genArrayCount(c, t);
            GenByFormat(c, ")\n  {\n");
            c->indent += 4;
        }
        if (qved_cgIsScalar(type)) {
            Sym *sv = qved_exprSymbol(v);
            // A null value passes on only its indicator; the element's old data stays, which is
            // harmless as the negative indicator marks it null.
            GenByFormat(c, "if (%I<0)\n  %s%I%Z=%I;\n", sv, prefix, t, rec, i, sv);
            GenByFormat(c, "else\n  {\n");
            c->indent += 4;
            if (qved_cgIsDecimal(type)) {
                // The decimal entry receives the target's precision and scale and sets both data
                // and indicator, so it needs their addresses. An alias element already is a
                // pointer, hence no "&" for it.
                GenByFormat(c, "_decsextassign(%H,_gcb,%A,%I,", c, sv, sv);
                qved_genSymPrecisionScale(c, t);
                GenByFormat(c, ",%s%V%Z,%s%I%Z);\n", addr, t, rec, i, addr, t, rec, i);
            } else {
                GenByFormat(c, "%s%I%Z=%L;\n", prefix, t, rec, i, int(type));
                GenByFormat(c, "%s%V%Z=", prefix, t, rec, i);
                // A value folded to a literal (-1) keeps the temporary its
                // operator had, which nothing computes: the literal serves.
                if (Sym *vt = qved_exprTemp(v)) {
                    GenByFormat(c, "%V;\n", vt);
                } else {
                    if (qved_cgIsDateTime(type)) GenByFormat(c, "*");
                    GenScalar(c, v);
                    GenByFormat(c, ";\n");
                }
            }
            c->indent -= 4;
            GenByFormat(c, "  }\n");
        } else if (qved_cgIsString(type)) {
            qved_genStringMove(c, type);
            qved_genOperand(c, v);
            GenByFormat(c, ",%s%V%Z);\n", addr, t, rec, i);
        }
        GenUniqLabel(c, nullptr);
        if (runtime) {
            c->indent -= 4;
            GenByFormat(c, "  }\n");
        }
        i++;
    }
    *written = i;
}

// Array from array, in linear element order over the shorter of the two.
void arrayForm(comp *c, Stmt *s, Sym *t, const ArrayRec *trec, Sym *src, const ArrayRec *srec)
{
    uint32_t tt = qved_arrElementType(t), st = qved_arrElementType(src);
    // Block copies need both arrays to hold their elements directly, which an alias does not, and
    // the same scalar type on both sides. For decimals the target's length and scale must also be
    // no smaller: length 12 into length 10 goes to the loop below.
    bool plain = !qved_arrIsAlias(t) && !qved_arrIsAlias(src) && tt == st && qved_cgIsScalar(tt) &&
                 (!qved_cgIsDecimal(tt) || (t->length >= src->length && t->scale >= src->scale));
    if (plain) {
        // Indicators and data are separate arrays, so each is copied by itself. Both copies use
        // the smaller count, so a source of 5 into a target of 3 moves 3 elements.
        GenByFormat(c, "_memcpy(%I, %I, _MIN(", t, src);
        qved_genArrayCount(c, t);
        GenByFormat(c, ",");
        qved_genArrayCount(c, src);
        GenByFormat(c, ")*%L);\n", int(VEXA_TypeInd8));
        GenByFormat(c, "_memcpy(%N, %N, _MIN(", t, src);
        qved_genArrayCount(c, t);
        GenByFormat(c, ",");
        qved_genArrayCount(c, src);
        GenByFormat(c, ")*%L);\n", int(tt));
        return;
    }
    (void)s;
    const char *tp = qved_arrIsAlias(t) ? "*" : "";
    const char *sp = qved_arrIsAlias(src) ? "*" : "";
    // The braces keep `__larri` local, so several such loops can stand in one generated function.
    GenByFormat(c, "{\n");
    c->indent += 2;
    GenByFormat(c, "int __larri;\n");
    GenByFormat(c, "for (__larri = 0; __larri < _MIN(");
    qved_genArrayCount(c, t);
    GenByFormat(c, ",");
    qved_genArrayCount(c, src);
    GenByFormat(c, "); ++__larri)\n  {\n");
    c->indent += 4;
    if (qved_cgIsScalar(tt) && qved_cgIsScalar(st) && !qved_cgIsDecimal(tt) && !qved_cgIsDecimal(st) &&
        qved_cgIsDateTime(tt) == qved_cgIsDateTime(st)) {
        // Scalars of other numeric types: the value converted; a null element
        // becomes the target type's null (missing for a Double).
        GenByFormat(c, "int8_t __larrind = %s(&%I%Z)[__larri];\n", sp, src, srec, 0);
        // The present indicator is written anew for the target's type instead of copied, since the
        // same %L directive depends on the type it is given.
        GenByFormat(c, "%s(&%I%Z)[__larri] = __larrind < 0 ? %M : %L;\n", tp, t, trec, 0, int(tt), int(tt));
        // Data is converted only for a present element; the data behind a null one is never read.
        GenByFormat(c, "if (__larrind >= 0) %s(&%V%Z)[__larri] = (%T)%s(&%V%Z)[__larri];\n", tp, t, trec, 0,
                    int(tt), int(VEXA_SymVar), sp, src, srec, 0);
    } else if (qved_cgIsString(tt) && qved_cgIsString(st)) {
        qved_genStringMove(c, tt);
        GenByFormat(c, "%s&%V%Z + __larri, %s&%V%Z + __larri);\n", qved_arrIsAlias(src) ? "*" : "", src, srec, 0,
                    qved_arrIsAlias(t) ? "*" : "", t, trec, 0);
    } else {
        qved_cgPending(c, "array assignment between these element types");
    }
    c->indent -= 4;
    GenByFormat(c, "  }\n");
    c->indent -= 2;
    GenByFormat(c, "}\n");
}

// Elements from `start` (a number, or the source's count) to the end: null.
void fillNull(comp *c, Sym *t, const ArrayRec *rec, int32_t start, Sym *startCount)
{
    uint32_t type = qved_arrElementType(t);
    // After an array copy the start is the source's count: 3 into 5 nulls elements 3 and 4, and a
    // source longer than the target makes the loop run zero times.
    auto from = [&]() {
        if (startCount)
            qved_genArrayCount(c, startCount);
        else
            GenByFormat(c, "%d", start);
    };
    const char *prefix = qved_arrIsAlias(t) ? "*" : "";
    if (qved_cgIsScalar(type)) {
        // For scalars only the indicators are set. The loop uses `__larrindPtr`, which the caller
        // must have declared in an enclosing block; for an alias it steps over pointers and the
        // prefix adds the second dereference.
        GenByFormat(c, "for(__larrindPtr=&%I%Z+", t, rec, 0);
        from();
        GenByFormat(c, "; __larrindPtr<&%I%Z+", t, rec, 0);
        qved_genArrayCount(c, t);
        GenByFormat(c, "; ++__larrindPtr)\n  %s*__larrindPtr = %M;\n", prefix, int(type));
    } else if (qved_cgIsString(type)) {
        GenByFormat(c, "{\n");
        c->indent += 2;
        GenByFormat(c, "int __larri;\n");
        GenByFormat(c, "for(__larri=");
        from();
        GenByFormat(c, "; __larri<");
        qved_genArrayCount(c, t);
        GenByFormat(c, "; ++__larri)\n  ");
        // Strings are set to null by a library call on each element, chosen by the base type, with
        // the binary form as the remaining case.
        const char *call = qved_cgIsStrategy(qved_cgStringBase(type)) ? "_YALDNullToStr("
                           : qved_cgStringBase(type) == VEXA_TypeCharString ? "_nulltocstr("
                           : qved_cgStringBase(type) == VEXA_TypeString     ? "_nulltostr("
                                                                             : "_nulltobstr(";
        GenByFormat(c, "%s", call);
        if (!qved_cgCSource(c) && !qved_cgIsStrategy(qved_cgStringBase(type))) GenByFormat(c, "%H,", c);
        GenByFormat(c, "%s(&%V%Z + __larri));\n", qved_arrIsAlias(t) ? "*" : "", t, rec, 0);
        c->indent -= 2;
        GenByFormat(c, "}\n");
    }
}

} // namespace

extern "C" {

// Form 0 is a value list and form 1 an array source; with any other form no writer runs, `written`
// stays 0 and the whole target is set to null. The early returns must stay ahead of the opening
// brace, or the emitted block would be left unclosed.
void qved_genArrayAssignStmt(comp *c, Stmt *s)
{
    auto &a = s->u.arrayAssign;
    Sym *t = a.target ? a.target->u.sym : nullptr;
    const ArrayRec *rec = arrayOf(t);
    if (!t || !rec) return;
    Expr *srcNode = a.form == 1 ? sourceArray(static_cast<Expr *>(a.source)) : nullptr;
    Sym *src = srcNode ? srcNode->u.sym : nullptr;
    const ArrayRec *srec = arrayOf(src);
    // Assigning an array to itself changes nothing, so no code is written.
    if (a.form == 1 && src == t) return;
    if (a.form == 1 && !srec) return;
    uint32_t type = qved_arrElementType(t);
    bool scalar = qved_cgIsScalar(type);
    if (scalar) {
        GenByFormat(c, "  {\n");
        c->indent += 4;
        // Declared for every scalar target, with one more pointer level for an alias, whose
        // indicator entries are themselves pointers.
        GenByFormat(c, "%T __larrindPtr = &%I%Z;\n", int(VEXA_TypeInd8),
                    int(qved_arrIsAlias(t) ? VEXA_SymPointerPointer : VEXA_SymPointer), t, rec, 0);
    }
    int32_t written = 0;
    if (a.form == 0)
        listForm(c, s, t, rec, &written);
    else if (a.form == 1)
        arrayForm(c, s, t, rec, src, srec);
    bool runtime = qved_arrUnknownSize(t);
    if (a.form == 1) {
        // The fill is left out only when both counts are known and the source is long enough. The
        // 0 is ignored here, because a given source symbol supplies the start.
        if (runtime || qved_arrUnknownSize(src) || srec->count < rec->count) fillNull(c, t, rec, 0, src);
    } else if (runtime || uint32_t(written) < rec->count) {
        // With a run-time count, `written` may exceed the real size: 4 values into 2 elements
        // start the fill at 4, past the end, and it does nothing.
        fillNull(c, t, rec, written, nullptr);
    }
    if (scalar) {
        c->indent -= 4;
        GenByFormat(c, "  }\n");
    }
}

} // extern "C"

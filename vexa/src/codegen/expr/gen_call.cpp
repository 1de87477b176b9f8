/*
 * gen_call.cpp - calls of built-in functions: the call of the row's C name
 * with its arguments in the form the row's C prototype declares (see
 * rtlink_builtins.cpp), the result into the node's temporary with its
 * indicator, and the inline generators of the array-bound functions
 * (ndims, lbound, hbound, dim).
 */
#include "codegen/cg_csource.h"
#include "codegen/codegen.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_array.h"
#include "codegen/expr/gen_call.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/rtlink.h"
#include "codegen/unit/gen_types.h"
#include "core/arrayrec.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers_syms.h"
#include "sema/symtab.h"
#include "values/builtin_table.h"

namespace {

// Writes built-in function calls as C text. GenFuncExpr reads the signature row of the call, hands
// inline rows to their own generator, and otherwise prints the C name, the leading context
// arguments and then each argument through argument(). A plain-number result is assigned to the
// node's temporary and followed by a statement that sets its indicator; a decimal or BIGINT result
// instead passes addresses into the call. The array-bound functions all go through genBound, which
// takes a printer for the one part that differs. Operands are named through their symbols here, so
// their own instructions must already have been written.
bool ansi(comp *c) { return qved_pfTest(c->vexa, VEXA_PF_ANSIMODE) != 0; }

// Used for results and arguments alike: a type that passes this test is assigned from the call's
// return value, or handed over by value.
bool valueResult(uint32_t t) { return qved_cgIsPlainNumber(t) != 0; }

// A whole array: its storage, its indicators for scalar elements, and its
// element count.
void wholeArray(comp *c, Expr *a)
{
    // Prints "&array, &indicators, count", or "&array, count" when the elements are not scalars.
    // The count comes last and may be a parameter name rather than a number when the caller sets
    // the size.
    Expr *b = qved_bareExpr(a); // also in parentheses
    Sym *array = b ? b->u.sym : nullptr;
    auto *rec = array ? static_cast<ArrayRec *>(array->info) : nullptr;
    if (!rec) return;
    GenByFormat(c, "&%V%Z", array, rec, 0);
    if (qved_cgIsScalar(qved_arrElementType(array))) GenByFormat(c, ", &%I%Z", array, rec, 0);
    GenByFormat(c, ", ");
    qved_genArrayCount(c, array);
}

// The null state of an argument, for rows that test it themselves.
void nullState(comp *c, Expr *a)
{
    Sym *s = qved_exprSymbol(a);
    if (!s) return;
    GenByFormat(c, "(");
    // A string has its null state in its curlen field and an object in the value itself; the other
    // types have a separate indicator. A string literal with an info symbol is read through that
    // symbol, the same one GenScalar prints.
    if (qved_cgIsString(a->type)) {
        Sym *v = s->kind == VEXA_SymLiteral && s->info ? static_cast<Sym *>(s->info) : s;
        GenByFormat(c, "%V->curlen", v);
    } else if (a->type == VEXA_TypeObj) {
        GenByFormat(c, "%V", s);
    } else {
        GenByFormat(c, "%I", s);
    }
    GenByFormat(c, ")");
}

// Argument i of the C prototype, given the row's C types.
void argument(comp *c, const FuncSig *row, Expr *call, Expr *a, int32_t i, bool exactBigInt)
{
    const FuncSigTypes &cs = row->csig;
    // Arguments past the declared list reuse the last declared type, which serves variadic rows.
    // With argc 2, argument 5 takes args[1]; with argc 0 the index falls back to args[0].
    int32_t ct = i < cs.argc && i < VEXA_FSIG_ARGS_MAX ? cs.args[i] : cs.args[cs.argc > 0 ? cs.argc - 1 : 0];
    if (ct == VEXA_TypeFormat || a->kind == VEXAC_ExprFormat) {
        // A format: its temporary, else the format slot.
        qved_genOperand(c, a);
        return;
    }
    Sym *s = qved_exprSymbol(a);
    if (!s) return;
    // This test must come before the type tests: a whole array has the type of its elements and
    // would otherwise be passed as a single value.
    if (a->flags & VEXAC_EXPR_ARRAY) {
        wholeArray(c, a);
        return;
    }
    if (a->flags & VEXAC_EXPR_INDPARM) {
        nullState(c, a);
        return;
    }
    uint32_t t = a->type;
    bool passInd = (row->flags & VEXA_FSIG_PASSIND) != 0;
    bool dateResult = qved_cgIsDateTime(uint32_t(cs.result));
    // The indicator of a BIGINT argument goes along only if the row has the BIGINT flag, and not
    // for the first argument of a variadic row.
    bool bigInd = ct == VEXA_TypeBigInt && (row->flags & VEXA_FSIG_BIGINT) &&
                  !(i == 0 && (row->flags & VEXA_FSIG_VARIADIC));
    if (qved_cgIsByAddress(t)) {
        // By address, then the indicator: its address for a date result's
        // target, its value otherwise.
        GenByFormat(c, "&%V", s);
        if (i == 0 && dateResult)
            GenByFormat(c, ", &%J", s);
        else
            GenByFormat(c, ", (QVTSINTEGER)%I", s);
        return;
    }
    if (valueResult(t)) {
        // Under the exact PUT entry a BIGINT keeps its integer value and takes its indicator
        // separately, so it never goes through the double-based _ARG form below.
        if (exactBigInt && t == VEXA_TypeBigInt) {
            GenByFormat(c, "%V, (QVTSINTEGER)%I", s, s);
        } else if (passInd || bigInd) {
            GenByFormat(c, "%V, %s%I", s, bigInd ? "" : "(QVTSINTEGER)", s);
        } else if ((a->flags & VEXAC_EXPR_NOTNULL) || (s->kind == VEXA_SymLiteral && !qved_symIsMiss(s->name, s->namelen))) {
            // A value that cannot be null needs no indicator: the node is marked not null, or it
            // is a literal other than the missing one.
            GenByFormat(c, "%V", s);
        } else {
            // The C function sees one number only, so _ARG receives the value, the indicator and
            // the double missing value that stands for that indicator.
            GenByFormat(c, "(_ARG(%V,%I,_ind2dblmiss(%I)))", s, s, s);
        }
        return;
    }
    if (t == VEXA_TypeVarinfo) {
        GenByFormat(c, "%V", s);
        return;
    }
    (void)call;
    qved_genOperand(c, a);
}

// After a numeric result: its indicator from the value the function gave.
void numericIndicator(comp *c, Sym *r)
{
    // Only a double can hold NaN, the one value that differs from itself, so r != r detects a
    // missing result. In that case both the value and the indicator are set; otherwise control
    // reaches the plain indicator assignment after the colon.
    if (r->type == VEXA_TypeDouble) {
        GenByFormat(c, "((%V)!=(%V))?(%V=%I=", r, r, r, r);
        if (ansi(c))
            GenByFormat(c, "QVTS_NULL_DATA):");
        else
            GenByFormat(c, "_dblmiss2ind(%V)):", r);
    }
    GenByFormat(c, "(%I=%L)", r, int(r->type));
}

// The array-bound functions share one shape; only the bound printer differs.
typedef void (*BoundPrinter)(comp *c, Sym *array, const ArrayBound *b);

const ArrayRec *arrayRecord(const Sym *array) { return static_cast<const ArrayRec *>(array->info); }

void GenArrNumbounds(comp *c, Sym *array, const ArrayBound *)
{
    GenByFormat(c, "%d", int(arrayRecord(array)->ndims));
}

void GenArrBndLow(comp *c, Sym *, const ArrayBound *b) { GenByFormat(c, "%d", b->low); }

void GenArrBndHigh(comp *c, Sym *array, const ArrayBound *b) { qved_genArrayUpperBound(c, array, b); }

void GenArrBndNumelem(comp *c, Sym *array, const ArrayBound *b)
{
    // The spaces around the minus matter for negative bounds: low -2 and high 5 give "(5 - -2 +
    // 1)", which is 8, where "5--2" would not parse as a subtraction.
    if (qved_arrUnknownSize(array))
        qved_genNumelemName(c, array);
    else
        GenByFormat(c, "(%d - %d + 1)", b->high, b->low);
}

void genBound(comp *c, Expr *call, BoundPrinter printBound)
{
    FuncRef *ref = call->u.func;
    Sym *r = call->temp;
    // The array, also in parentheses.
    Expr *arg = ref && ref->args ? qved_bareExpr(ref->args->expr) : nullptr;
    Sym *array = arg && (arg->kind == VEXAC_ExprArr || arg->kind == VEXAC_ExprScalar) ? arg->u.sym : nullptr;
    auto *rec = array ? static_cast<ArrayRec *>(array->info) : nullptr;
    if (!r || !rec || !rec->bounds) return;
    Expr *dimArg = ref->args->next ? ref->args->next->expr : nullptr;
    int type = int(r->type);
    // Without a dimension argument the first bound answers for the array. The number of dimensions
    // does not depend on one, so that printer always takes this path.
    if (!dimArg || printBound == GenArrNumbounds) {
        GenByFormat(c, "%V=(", r);
        printBound(c, array, rec->bounds);
        GenByFormat(c, ");\n");
        GenByFormat(c, "%I=%L;\n", r, type);
        // The statements above already end in semicolons; the flag makes GenLinearExpr add just a
        // newline after this node.
        call->flags |= VEXAC_EXPR_NOSEMI;
        return;
    }
    Sym *d = qved_exprSymbol(dimArg);
    if (!d) return;
    // The dimension is a run-time value, so its null state and range are tested in the generated
    // code before it selects a bound.
    GenByFormat(c, "if (%I >= 0 && 1 <= %V && %V <= %d)\n", d, d, d, int(rec->ndims));
    GenByFormat(c, "  {\n");
    c->indent += 4;
    GenByFormat(c, "%V=(", r);
    int32_t k = 1;
    const ArrayBound *b = rec->bounds;
    // Builds a chain of conditionals over all bounds but the last, which needs no test because the
    // guard has fixed the range. For upper bounds 3 and 5 and dimension d, the text is "r=(d == 1
    // ? 3 : 5);".
    for (; b && b->next; b = b->next, k++) {
        GenByFormat(c, "%V == %d ? ", d, k);
        printBound(c, array, b);
        GenByFormat(c, " : ");
    }
    if (b) printBound(c, array, b);
    GenByFormat(c, ");\n");
    GenByFormat(c, "%I=%L;\n", r, type);
    c->indent -= 4;
    GenByFormat(c, "  }\n");
    GenByFormat(c, "else\n");
    GenByFormat(c, "  {\n");
    c->indent += 4;
    // Saved C source cannot hold a pointer of this process, so it passes length 0 and NULL for the
    // name. Otherwise the address of a copy that lives as long as the module is printed. A null
    // dimension is reported as -1.
    if (qved_cgCSource(c))
        GenByFormat(c, "_arrdim(%H,_gcb,0,NULL,(%I<0?-1:%V));\n", c, d, d);
    else
        GenByFormat(c, "_arrdim(%H,_gcb,%d,%p,(%I<0?-1:%V));\n", c, int(array->namelen),
                    qved_cgRunText(c, array->name, array->namelen), d, d);
    GenByFormat(c, "%I=%M;\n", r, type);
    c->indent -= 4;
    GenByFormat(c, "  }\n");
    call->flags |= VEXAC_EXPR_NOSEMI;
}

} // namespace

extern "C" {

void GenFuncExpr(comp *c, Expr *call)
{
    FuncRef *ref = call->u.func;
    const FuncSig *row = ref ? ref->sig : nullptr;
    if (!row) return;
    // An inline row's impl must have the signature (comp *, Expr *), since it is cast to that and
    // called; the generator then writes the entire text, including the result.
    if (row->flags & VEXA_FSIG_INLINE) {
        if (row->impl)
            reinterpret_cast<void (*)(comp *, Expr *)>(row->impl)(c, call);
        else
            qved_cgPending(c, "this inline built-in function");
        return;
    }
    Sym *r = call->temp;
    const FuncSigTypes &cs = row->csig;
    bool byValue = r && valueResult(call->type);
    bool bigResult = (row->flags & VEXA_FSIG_BIGINT) && cs.result == VEXA_TypeBigInt;
    if (byValue) GenByFormat(c, "%V=(", r);
    // PUT of a BIGINT with a number format takes the value whole.
    const char *exact = qved_bigIntPutEntry(row);
    // One BIGINT argument is enough to select the exact entry, and the choice then affects how
    // every BIGINT argument is written.
    bool exactBigInt = false;
    for (ArgNode *a = ref->args; exact && a; a = a->next)
        exactBigInt |= a->expr && a->expr->type == VEXA_TypeBigInt;
    if (exactBigInt)
        GenByFormat(c, "%s(", exact);
    else
        GenByFormat(c, "%.S(", int(row->cnamelen), row->cname);
    const char *sep = "";
    if (row->flags & VEXA_FSIG_GCB) {
        GenByFormat(c, "_gcb");
        sep = ",";
    }
    // Decimal rows take the context first and then, for a decimal result, the addresses of the
    // target value and its indicator, so nothing is assigned from the return value.
    if (row->flags & VEXA_FSIG_DECIMAL) {
        GenByFormat(c, "%s%H,_gcb", sep, c);
        if (r && qved_cgIsDecimal(uint32_t(cs.result))) GenByFormat(c, ",&%V,&%J", r, r);
        // The function sets the indicator of a BIGINT result through this address, which is why no
        // indicator statement follows the call further down.
        sep = ",";
    } else if (bigResult && r) {
        GenByFormat(c, "%s&%J", sep, r);
        sep = ",";
    }
    int32_t i = 0;
    for (ArgNode *a = ref->args; a; a = a->next, i++) {
        // An empty argument prints no separator, but i still advances, so later arguments keep
        // their prototype positions.
        if (!a->expr) continue;
        GenByFormat(c, "%s", sep);
        sep = ",";
        argument(c, row, call, a->expr, i, exactBigInt);
    }
    GenByFormat(c, ")");
    if (!byValue) return;
    GenByFormat(c, ")");
    if (bigResult) return;
    // Ends the assignment so that the indicator can be a second statement reading the stored
    // value. The last semicolon is left to the caller: "r=(f(x));" is followed by "(ind=...)"
    // without one.
    GenByFormat(c, ";\n");
    GenUniqLabel(c, nullptr);
    numericIndicator(c, r);
}

// These four entries have the signature GenFuncExpr expects of an inline row and differ only in
// the printer they pass on.
void qved_genArrNumDim(comp *c, Expr *call) { genBound(c, call, GenArrNumbounds); }
void qved_genArrBndLow(comp *c, Expr *call) { genBound(c, call, GenArrBndLow); }
void qved_genArrBndHigh(comp *c, Expr *call) { genBound(c, call, GenArrBndHigh); }
void qved_genArrBndDim(comp *c, Expr *call) { genBound(c, call, GenArrBndNumelem); }

} // extern "C"

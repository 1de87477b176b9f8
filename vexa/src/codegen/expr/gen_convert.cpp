/*
 * gen_convert.cpp - the instruction of a conversion node: the operand's
 * value in the target type into the node's temporary and indicator.  A
 * constant numeric operand is range-checked while the unit is written;
 * a pair of types with no conversion stops the compile.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "codegen/cg_csource.h"
#include "codegen/emit.h"
#include "codegen/expr/gen_expr.h"
#include "codegen/unit/gen_types.h"
#include "core/parm_flags.h"
#include "host/host.h"
#include "host/identifiers/identifiers.h"
#include "host/identifiers/identifiers_syms.h"
#include "host/names/names.h"

namespace {

// Writes the C text that converts one operand into the temporary and indicator of a conversion
// node. GenConvert reduces both types to their base, picks a family by the target type, and passes
// numbers, decimals and text to a helper while handling objects, dates and variable information
// itself. The helpers choose a macro or runtime entry by the source type and print its arguments
// in the order that entry takes. Constant numbers are checked during generation. A constant out of
// range or an unsupported pair reports a message and leaves through qved_ljmp_comp, so text
// already written for the unit may be incomplete at that point.
bool isFloat(uint32_t t) { return t == VEXA_TypeReal || t == VEXA_TypeDouble; }
bool isNumber(uint32_t t) { return qved_cgIsInteger(t) || isFloat(t); }

// Callers rely on this not returning: they use the chosen entry straight afterwards without
// another check. The endless loop keeps the noreturn promise even if the compiler does not know
// that the jump never comes back.
[[noreturn]] void unsupported(comp *c, Expr *e, Expr *x)
{
    qvedOutputErr(c->vexa, VEXA_MSG_CG_CONVERT, e->line, qved_TypeTextExpr(x), qved_TypeTextExpr(e));
    qved_ljmp_comp(c, 2);
    for (;;) {}
}

void operand(comp *c, Expr *x)
{
    // Prefers the temporary, because its value has already been computed; printing the expression
    // again would repeat its work.
    if (qved_exprTemp(x))
        GenByFormat(c, "%A", qved_exprTemp(x));
    else
        GenByFormat(c, "%E", x);
}

// The literal's value, read from its text: false when it does not fit a
// 64-bit integer (integer targets) or a double.
bool literalValue(const Sym *lit, bool integerTarget, long double &out)
{
    std::string text;
    for (int32_t i = 0; i < lit->namelen; i++) text += char(lit->name[i]);
    // strtoll and strtod set errno on failure but do not clear it on success, so an old ERANGE
    // would otherwise reject a good literal.
    errno = 0;
    char *end = nullptr;
    // The literal's own type selects the parser, not the target, so an integer literal bound for a
    // double is still read as a 64-bit integer first.
    if (qved_cgIsInteger(lit->type)) {
        long long v = std::strtoll(text.c_str(), &end, 10);
        if (errno == ERANGE) return false;
        out = (long double)v;
        return true;
    }
    double d = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || !std::isfinite(d)) return false;
    // Casting a double outside the 64-bit range to long long is undefined, so the range is tested
    // first. The upper limit is 2^63, which a double holds exactly and long long does not, hence
    // the strict comparison.
    if (integerTarget && !(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
    // The cast drops the fraction toward zero before the limit is tested: 126.7 for a TINYINT
    // becomes 126 and is accepted, while 127.0 stays 127 and is refused.
    out = integerTarget ? (long double)(long long)d : (long double)d;
    return true;
}

// Constants must lie two above the C type's minimum and one below its
// maximum: the run-time macros use the extremes as overflow marks.
long double integerLimit(uint32_t t)
{
    // One symmetric limit serves both ends: for TINYINT the range is -126 to 126, that is -128
    // plus two and 127 minus one.
    switch (t) {
    case VEXA_TypeTinyInt: return 126;
    case VEXA_TypeSmallInt: return 32766;
    case VEXA_TypeInt: return 2147483646;
    default: return 9223372036854775806.0L;
    }
}

void checkConstant(comp *c, Expr *e, Sym *lit)
{
    long double v = 0;
    bool ok = literalValue(lit, qved_cgIsInteger(e->type), v);
    // The narrower limit applies to integer targets only; for a floating target it is enough that
    // the literal could be read. For SMALLINT, 32766 passes and 32767 stops the compile.
    if (ok && qved_cgIsInteger(e->type)) {
        long double lim = integerLimit(e->type);
        ok = v >= -lim && v <= lim;
    }
    if (ok) return;
    // The current statement's line is preferred, with the node's own line as the fallback outside
    // a statement.
    int32_t line = c->curStmt ? c->curStmt->line : e->line;
    qvedOutputConvOverflow(c->vexa, int32_t(e->type), int32_t(lit->type), lit->namelen, lit->name, line);
    qved_ljmp_comp(c, 2);
}

void numberFromNumber(comp *c, Expr *e, Expr *x, Sym *t, Sym *s)
{
    uint32_t to = e->type, from = x->type;
    bool constant = qved_numericConstantOp(x) != 0;
    // Must run before the macro is chosen: the _CONST_NOOF forms are used for integer constants on
    // the strength of this check.
    if (constant) checkConstant(c, e, s);
    const char *macro = nullptr;
    switch (to) {
    // In the integer cases a floating source decides first, so a floating constant still uses the
    // _F2 macro; the constant form applies to integer sources alone.
    case VEXA_TypeTinyInt: macro = isFloat(from) ? "_F2TI(" : constant ? "_N2TI_CONST_NOOF(" : "_N2TI("; break;
    case VEXA_TypeSmallInt: macro = isFloat(from) ? "_F2SI(" : constant ? "_N2SI_CONST_NOOF(" : "_N2SI("; break;
    case VEXA_TypeInt: macro = isFloat(from) ? "_F2I(" : constant ? "_2I_CONST_NOOF(" : "_N2I("; break;
    case VEXA_TypeBigInt: macro = isFloat(from) ? "_F2BI(" : constant ? "_N2BI_CONST_NOOF(" : "_N2BI("; break;
    case VEXA_TypeReal: macro = "_N2F("; break;
    default: macro = constant ? "_N2D_CONST(" : "_N2D("; break;
    }
    // The macros share one argument order: target value, source value, target indicator, source
    // indicator, then the type's mark. Only the last argument differs, being %H for integer
    // targets and the %M mark for floating ones.
    GenByFormat(c, "%s%V,%V,%I,%I,%L,", macro, t, s, t, s, int(t->type));
    if (qved_cgIsInteger(to))
        GenByFormat(c, "%H)", c);
    else
        GenByFormat(c, "%M)", int(to));
}

void numberFromOther(comp *c, Expr *e, Expr *x, Sym *t, Sym *s)
{
    uint32_t to = e->type, from = qved_cgStringBase(x->type);
    // A null source has no value to convert, so only the indicator is written and the temporary's
    // value is left as it was.
    if (from == VEXA_TypeNull) {
        GenByFormat(c, "%I=%M", t, int(t->type));
        return;
    }
    // Past the null case, BIGINT and DOUBLE are the only numeric targets with entries here; a
    // string converted straight to INT, for example, stops the compile.
    if (to != VEXA_TypeBigInt && to != VEXA_TypeDouble) unsupported(c, e, x);
    bool big = to == VEXA_TypeBigInt;
    if (qved_cgIsDecimal(from)) {
        GenByFormat(c, "(%N=%s(", t, big ? "_decsexttoi" : "_decsexttof");
        // In C source mode the entries are written without the context arguments. The other
        // branches, the decimal target and the text entries follow the same rule, though the
        // position of _gcb varies.
        if (!qved_cgCSource(c)) GenByFormat(c, "%H,_gcb, ", c);
        operand(c, x);
        GenByFormat(c, ",%I,&%I))", s, t);
    } else if (from == VEXA_TypeYALDChar) {
        // This entry delivers its value through an address instead of returning it, so a comma
        // expression ends with the target to give the whole text a value.
        GenByFormat(c, "(%s(", big ? "_YALDStrToInt" : "_YALDStrToFloat");
        operand(c, x);
        GenByFormat(c, ",&%N,&%I),%N)", t, t, t);
    } else if (from == VEXA_TypeCharString) {
        GenByFormat(c, "(%N=%s(", t, big ? "_cstrtoi" : "_cstrtof");
        if (!qved_cgCSource(c)) GenByFormat(c, "_gcb, %H,", c);
        operand(c, x);
        GenByFormat(c, ",&%I))", t);
    } else if (from == VEXA_TypeString) {
        GenByFormat(c, "(%N=%s(", t, big ? "_strtoi" : "_strtof");
        if (!qved_cgCSource(c)) GenByFormat(c, "%H,", c);
        operand(c, x);
        GenByFormat(c, ",&%I))", t);
    } else {
        unsupported(c, e, x);
    }
}

void decimalTarget(comp *c, Expr *e, Expr *x, Sym *t, Sym *s)
{
    uint32_t from = qved_cgStringBase(x->type);
    const char *entry = nullptr;
    int32_t scale = 52;
    // The source type fixes both the entry and the scale: an integer or null source gives scale 0,
    // the others keep 52.
    if (qved_cgIsInteger(from)) entry = "_itodecsext(", scale = 0;
    else if (isFloat(from)) entry = "_ftodecsext(";
    else if (from == VEXA_TypeCharString) entry = "_cstrtodecsext(";
    else if (from == VEXA_TypeString) entry = "_strtodecsext(";
    else if (from == VEXA_TypeNull) entry = "_nulltodecsext(", scale = 0;
    else unsupported(c, e, x);
    // This changes the temporary's symbol while generating; it is not part of the emitted call, so
    // code generated later sees the new scale.
    t->scale = scale;
    GenByFormat(c, "%s", entry);
    if (!qved_cgCSource(c)) GenByFormat(c, "%H,", c);
    GenByFormat(c, "_gcb,");
    if (from != VEXA_TypeNull) {
        operand(c, x);
        GenByFormat(c, ",");
        // Numbers carry their null state in a separate indicator and must pass it; strings hold it
        // in themselves and pass the operand alone.
        if (isNumber(from) || qved_cgIsDateTime(from)) GenByFormat(c, "%I,", s);
    }
    GenByFormat(c, "&%V,&%I)", t, t);
}

// The returned text includes the opening parenthesis and, for some entries, a leading _gcb, so the
// caller continues directly with the next argument. Null means that there is no conversion. The
// flag selects between the two text targets.
const char *toTextEntry(comp *c, uint32_t from, bool string)
{
    bool cs = qved_cgCSource(c);
    if (qved_cgIsInteger(from)) return string ? "_itostr(" : cs ? "_itocstr(" : "_itocstr(_gcb,";
    if (qved_cgIsDecimal(from)) return string ? "_decsexttostr(" : "_decsexttocstr(";
    if (isFloat(from)) return string ? "_dtostr(" : cs ? "_dtocstr(" : "_dtocstr(_gcb,";
    if (from == VEXA_TypeYALDChar || from == VEXA_TypeYALDBinary)
        return string ? "_YALDStrToVEXAStr(" : "_YALDStrToVEXACStr(";
    // For the two text sources the flag is not consulted: the source type alone decides the
    // direction.
    if (from == VEXA_TypeCharString) return "_cstrtostr(_gcb,";
    if (from == VEXA_TypeString) return "_strtocstr(_gcb,";
    if (from == VEXA_TypeNull) return string ? "_nulltostr(" : "_nulltocstr(";
    if (from == VEXA_TypeDate) return string ? "_datetostr(" : "_datetocstr(_gcb,";
    if (from == VEXA_TypeTime) return string ? "_timetostr(" : "_timetocstr(_gcb,";
    if (from == VEXA_TypeTimeStamp) return string ? "_timestamptostr(" : "_timestamptocstr(_gcb,";
    if (from == VEXA_TypeBinary) return string ? "_bstrtostr(" : "_bstrtocstr(";
    return nullptr;
}

void textTarget(comp *c, Expr *e, Expr *x, Sym *t, Sym *s)
{
    uint32_t to = qved_cgStringBase(e->type), from = qved_cgStringBase(x->type);
    // These sources keep their null state in an indicator, which has to follow the operand in the
    // argument list.
    bool numeric = isNumber(from) || qved_cgIsDecimal(from) || qved_cgIsDateTime(from);
    // The YALD entries take no context arguments in either mode: only the operand, its indicator
    // if it has one, and the target.
    if (to == VEXA_TypeYALDChar) {
        const char *entry = qved_cgIsInteger(from) ? "_YALDIntToStr" : isFloat(from) ? "_YALDFloatToStr"
                            : from == VEXA_TypeCharString ? "_YALDVEXACStrToStr"
                            : from == VEXA_TypeString     ? "_YALDVEXAStrToStr"
                            : from == VEXA_TypeNull       ? "_YALDNullToStr"
                                                          : nullptr;
        if (!entry) unsupported(c, e, x);
        GenByFormat(c, "%s(", entry);
        if (from != VEXA_TypeNull) {
            operand(c, x);
            if (numeric) GenByFormat(c, ",%I", s);
            GenByFormat(c, ",");
        }
        GenByFormat(c, "%V)", t);
        return;
    }
    if (to == VEXA_TypeBinary || to == VEXA_TypeYALDBinary) {
        if (from == VEXA_TypeNull) {
            GenByFormat(c, to == VEXA_TypeBinary ? "_nulltobstr(" : "_YALDNullToStr(");
            if (to == VEXA_TypeBinary && !qved_cgCSource(c)) GenByFormat(c, "%H,", c);
            GenByFormat(c, "%V)", t);
        } else if (to == VEXA_TypeBinary && from == VEXA_TypeYALDBinary) {
            operand(c, x);
            GenByFormat(c, ",%V)", t);
        } else if (!(to == VEXA_TypeYALDBinary && from == VEXA_TypeYALDBinary)) {
            unsupported(c, e, x);
        }
        return;
    }
    const char *entry = toTextEntry(c, from, to == VEXA_TypeString);
    if (!entry) unsupported(c, e, x);
    GenByFormat(c, "%s", entry);
    // Comes after any _gcb already in the entry. An integer to a character string gives
    // "_itocstr(_gcb,%H,x,ind,t)", or "_itocstr(x,ind,t)" in C source mode. Sources of the YALD
    // types take no such argument.
    if (!qved_cgCSource(c) && from != VEXA_TypeYALDChar && from != VEXA_TypeYALDBinary) GenByFormat(c, "%H,", c);
    if (from == VEXA_TypeNull) {
        GenByFormat(c, "%V)", t);
        return;
    }
    // A decimal's text depends on its precision and scale, so these are passed ahead of the
    // operand, after a _gcb that is written in both modes.
    if (qved_cgIsDecimal(from)) {
        GenByFormat(c, "_gcb,");
        qved_genPrecisionScale(c, x);
        GenByFormat(c, ",");
    }
    operand(c, x);
    if (numeric) GenByFormat(c, ",%I", s);
    GenByFormat(c, ",%V)", t);
}

} // namespace

extern "C" {

void GenConvert(comp *c, Expr *e)
{
    Expr *x = e->u.expr;
    Sym *t = e->temp;
    // Without an operand or a temporary nothing is written, since every form below stores into the
    // temporary.
    if (!x || !t) return;
    Sym *s = qved_exprSymbol(x);
    // Both types are reduced to their base for the dispatch, while the helpers receive the nodes
    // and read the exact types themselves.
    uint32_t to = qved_cgStringBase(e->type), from = qved_cgStringBase(x->type);
    if (isNumber(to)) {
        if (isNumber(from))
            numberFromNumber(c, e, x, t, s);
        else
            numberFromOther(c, e, x, t, s);
    } else if (qved_cgIsDecimal(to)) {
        decimalTarget(c, e, x, t, s);
    } else if (qved_cgIsString(to)) {
        textTarget(c, e, x, t, s);
    } else if (to == VEXA_TypeObj) {
        if (from != VEXA_TypeObj && from != VEXA_TypeNull) unsupported(c, e, x);
        if (qved_exprTemp(x)) {
            GenByFormat(c, "_objupdate(%H, &%V, %V)", c, t, qved_exprTemp(x));
        } else {
            // The target's old reference is handed to _objdec before the assignment, because
            // afterwards it would be overwritten. The comma operator keeps both steps in one
            // expression.
            GenByFormat(c, "(_objdec(%H, &%V), %V=", c, t, t);
            GenScalar(c, x);
            GenByFormat(c, ")");
        }
    } else if (qved_cgIsDateTime(to)) {
        // Null is the sole source accepted for a date, time or timestamp, and it changes just the
        // indicator.
        if (from != VEXA_TypeNull) unsupported(c, e, x);
        GenByFormat(c, "%I=%M", t, int(t->type));
    } else if (to == VEXA_TypeVarinfo) {
        GenByFormat(c, "%V=", t);
        if (x->kind == VEXAC_ExprScalar && x->u.sym) {
            // With the global-declaration flag set the record is named directly; otherwise it is
            // reached through _gpdv.
            GenByFormat(c, "&%s__%R_varinfo", (c->flags & VEXAC_GLOBALDEC) ? "" : "_gpdv->", x->u.sym);
        } else if (x->kind == VEXAC_ExprArr && x->args.sym) {
            GenByFormat(c, "%V", x->args.sym);
        }
    } else {
        unsupported(c, e, x);
    }
}

} // extern "C"
